// The board configuration read end to end: a chassis with an FW-12 board whose
// configuration and state blocks the simulator answers, a configuration table filled by
// the test (the station ships it empty), the node's poll thread and session. The
// progress, the stream display and the window's log lines must follow.
#include <algorithm>
#include <memory>

#include "answers.h"
#include "board_catalogue.h"
#include "board_config_model.h"
#include "chassis_sim/simulator.h"
#include "mib_dict.h"
#include "poll_fixture.h"
#include "private_net.h"
#include "reg_list.h"
#include "session.h"
#include "session_cycle.h"

namespace {

using nlohmann::json;
using polltest::PollTest;

constexpr int kNode = 3;
constexpr int kFw = 5, kFw108 = 9;  // slots
const char* const kAddress = "127.0.0.2";

std::string CfgOid(int n) { return ".20." + std::to_string(n) + ".0"; }
std::string StateOid(int n) { return ".21." + std::to_string(n) + ".0"; }

class BoardConfigRead : public PollTest {
 protected:
  void SetUp() override {
    PollTest::SetUp();
    if (!e2e::private_network()) GTEST_SKIP() << "no network namespace of our own";
    MIBs_INIT();
    RegisterBoardDecoders();
    TPollHooks& h = PollHooks();
    h.SetCmd = &PAK_SET_CMD;
    h.GetInf = &PAK_GET_INF;
    h.GetInfHttp = &PAK_GET_INF_HTTP;
    h.RegAllDkOff = &REG_ALLDK_OFF;
    CFG_3U_SENDER_TIME = 100;
    // Entries 1..16 the configuration blocks of streams 1..16, 17..32 their state blocks.
    TSLOT_MIBPar_CFG_AR& t = MIB_CFG_PARS[BRD_FW12];
    for (int n = 1; n <= 16; ++n) {
      t.Names[n].OID = CfgOid(n);
      t.Names[16 + n].OID = StateOid(n);
    }
    t.Count = 32;
    BoardConfigModel::Install(&zu);
  }
  void TearDown() override {
    PollTest::TearDown();
    BoardConfigModel::Install(nullptr);
    if (sim) sim->stop();
    MIBs_INIT();
    for (TSLOT_MIB_CFG_Par& e : MIB_CFG_PARS[BRD_FW12].Names) e = TSLOT_MIB_CFG_Par{};
  }
  void Start() {
    json values = json::object();
    for (int n = 1; n <= 16; ++n) {
      // Stream n: blocked when odd, TDM position n, n bytes; stream 2 in LOS and AIS
      // with AS 90061 s; stream 16's state block is short.
      values[CfgOid(n)] = json({n % 2, 0, 0, 1, n, 0, n, 0, 0, 0});
      std::vector<int> st = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      if (n == 2) st = {1, 0, 1, 0, 0, 3, 0, 1, 0x5F, 0xCD, 0, 0, 0, 5};
      if (n == 16) st.resize(8);
      values[StateOid(n)] = json(st);
    }
    json fw = {{"slot", kFw}, {"name", "FW-12"}, {"values", values}};
    json fw108 = {{"slot", kFw108}, {"name", "FW-108"}};
    json doc = {{"server", {{"port", 80}}},
                {"chassis", json::array({{{"address", kAddress}, {"boards", json::array({fw, fw108})}}})}};
    sim = std::make_unique<chassis_sim::Simulator>(chassis_sim::Scenario::from_json(doc));
    std::string err;
    ASSERT_TRUE(sim->start(&err)) << err;
    T3UDev& d = Add(kNode, NK_3U, kAddress);
    d.Login = "admin";
    TThrHttp_Create(kNode, NK_3U);
    DEV_POLL_ONOFF(kNode, d, 1);
    ASSERT_TRUE(PumpUntil([&] { return d.Slots[kFw].Present && d.Slots[kFw108].Present; }, 20000, true))
        << "the boards never arrived";
  }
  bool Logged(const std::string& text) const {
    return std::any_of(zu.memo.begin(), zu.memo.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  BoardConfigModel zu;
  std::unique_ptr<chassis_sim::Simulator> sim;
};

TEST_F(BoardConfigRead, Fw12StreamsAreReadOidByOid) {
  Start();
  std::vector<int> progress;
  zu.on_change = [&] {
    if (progress.empty() || progress.back() != zu.progress) progress.push_back(zu.progress);
  };
  ASSERT_TRUE(zu.Show(kNode, kFw));
  EXPECT_EQ(zu.caption, "Плата FW-12");
  EXPECT_TRUE(zu.fw12_visible);
  EXPECT_EQ(zu.rows[0].state, "не прочитано");
  T3UDev& d = DEVS[kNode];
  EXPECT_TRUE(d.CfgReadActive);
  ASSERT_TRUE(PumpUntil([&] { return !d.CfgReadActive; }, 30000, true)) << "the read never ended";

  EXPECT_EQ(zu.progress, 100);
  EXPECT_EQ(zu.status, "Нет операций");
  EXPECT_GE(progress.size(), 10u);  // it grew step by step
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_TRUE(Logged("URI=/api.php?json="));
  EXPECT_TRUE(Logged(" " + CfgOid(3) + "=01000001030003000000"));
  EXPECT_TRUE(Logged("длина строки меньше 14 0000000000000000"));

  const TZuStream& s1 = zu.rows[0];
  EXPECT_TRUE(s1.lock);
  EXPECT_TRUE(s1.format);  // byte 2 is 0
  EXPECT_TRUE(s1.cycle);
  EXPECT_EQ(s1.tdm_pos, 1);
  EXPECT_EQ(s1.num_bytes, 1);
  EXPECT_EQ(s1.state, "OK");
  EXPECT_EQ(s1.last_alarm, "");
  const TZuStream& s2 = zu.rows[1];
  EXPECT_FALSE(s2.lock);
  EXPECT_EQ(s2.tdm_pos, 2);
  EXPECT_EQ(s2.state, "LOS AIS ");
  EXPECT_EQ(s2.last_alarm, "AIS ");
  EXPECT_EQ(s2.as, fUAStime(90061));
  EXPECT_EQ(s2.uas, fUAStime(5));
  EXPECT_EQ(zu.rows[15].state, "не прочитано");  // its state block was too short

  // An answer of another slot is only logged; a read with every OID received ends at
  // the next step.
  zu.GetInfOID(kNode, kFw108, ".8.0", "[1]");
  EXPECT_TRUE(Logged("Ответ от другого слота "));
  d.CfgReadActive = true;
  ASSERT_TRUE(PumpUntil([&] { return !d.CfgReadActive; }, 10000, true));
  EXPECT_TRUE(Logged("Error: Все ОИД уже получены"));

  // The normal poll goes on afterwards.
  const int answers = d.Thr.AnsCount;
  EXPECT_TRUE(PumpUntil([&] { return d.Thr.AnsCount > answers + 3; }, 10000, true));
}

TEST_F(BoardConfigRead, EmptyTableEndsAtOnceAndOtherKindsShowNothing) {
  for (TSLOT_MIB_CFG_Par& e : MIB_CFG_PARS[BRD_FW12].Names) e = TSLOT_MIB_CFG_Par{};
  MIB_CFG_PARS[BRD_FW12].Count = 0;  // as the station ships it
  Start();
  ASSERT_TRUE(zu.Show(kNode, kFw));
  T3UDev& d = DEVS[kNode];
  ASSERT_TRUE(PumpUntil([&] { return !d.CfgReadActive; }, 10000, true));
  EXPECT_TRUE(Logged("Error: Все ОИД уже получены"));
  EXPECT_EQ(std::count_if(zu.memo.begin(), zu.memo.end(),
                          [](const std::string& l) { return l.find("длина строки меньше 10") != std::string::npos; }),
            16) << ::testing::PrintToString(zu.memo);
  EXPECT_EQ(zu.status, "Нет операций");

  ASSERT_TRUE(zu.Show(kNode, kFw108));
  EXPECT_FALSE(zu.fw12_visible);
  ASSERT_TRUE(PumpUntil([&] { return !d.CfgReadActive; }, 10000, true));

  EXPECT_FALSE(zu.Show(kNode, 4));  // no board there: nothing is read
  EXPECT_FALSE(d.CfgReadActive);
}

}  // namespace
