// The board decoders on the whole KV-3U road: a simulated chassis with a VQ-48D, a
// JL-08 and a DK-01 on port 80 of a loopback address, the node's poll thread, the
// session, the answer decoding and the dispatch. The parameters, their marks and the
// parameter change log lines (all four filters passing) must match the table.
#ifdef HAVE_CHASSIS_SIM

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

#include "answers.h"
#include "board_catalogue.h"
#include "chassis_sim/simulator.h"
#include "mib_dict.h"
#include "poll_fixture.h"
#include "private_net.h"
#include "reg_list.h"
#include "session.h"

namespace {

using nlohmann::json;
using polltest::PollTest;

// Polls a simulated chassis with the real engine and checks the decoded parameters, their marks
// and the change log. SetUp installs the decoders, hooks and filters, which must be in place
// before StartNode switches polling on. StartChassis serves three boards described in JSON, and
// StartNode adds a node at the same address. The test then pumps the main loop until the expected
// rows appear, changes values on the running simulator and waits again.
constexpr int kNode = 5;
const char* const kAddress = "127.0.0.2";
constexpr int kVq = 2, kJl = 4, kDk = 8;  // slots

// A parameter change log line: slot, parameter, and the value it was written with.
using LogLine = std::tuple<int, int, std::string>;

// Collects the change lines in the order they arrive; the test clears them between its stages.
class ChangeLogNotify : public polltest::RecordingNotify {
 public:
  // Copies the parameter's text at the moment of the call, so later polls cannot alter a line
  // already recorded.
  void WriteParamExcel(T3UDev& dev, int slot, int param) override {
    lines.emplace_back(slot, param, dev.Slots[slot].Params[param].Value);
  }
  // The group filter is matched against this name, so it has to be the same text as in
  // CFG_FILTER_GROUP.
  std::string NodeGroupName(int node) override { return node == kNode ? "Группа 1" : ""; }
  std::vector<LogLine> lines;
};

json Bytes(std::vector<int> b) { return json(b); }
// An 18-byte stream state answer of a JL-08.
json StreamState(int state, std::vector<int> code, std::vector<int> as) {
  // The state sits at index 5, then come four bytes of code, four of as and four zeros: 6 + 4 + 4
  // + 4 = 18. Both vectors must therefore hold four bytes, highest first: {0, 0, 1, 2} is read
  // back as 258.
  std::vector<int> b = {0, 0, 0, 0, 0, state};
  b.insert(b.end(), code.begin(), code.end());
  b.insert(b.end(), as.begin(), as.end());
  b.insert(b.end(), {0, 0, 0, 0});
  return json(b);
}

// Owns the recorder and the simulator, both of which the poll thread's work reaches while a test
// runs.
class DecodersOnTheRoad : public PollTest {
 protected:
  void SetUp() override {
    PollTest::SetUp();
    // gtest still calls TearDown after a skip here, so TearDown has to cope with a simulator that
    // was never made.
    if (!e2e::private_network()) GTEST_SKIP() << "no network namespace of our own";
    SetStationNotify(&log);
    MIBs_INIT();
    RegisterBoardDecoders();
    // Kinds and parameters are numbered from 1. Marking all of them as polled keeps the expected
    // rows independent of the catalogue's defaults.
    for (int k = 1; k <= BRD_KINDS; ++k)
      for (int i = 1; i <= MIB_PARS[k].Count; ++i) MIB_PARS[k].Names[i].PollDef = 1;
    TPollHooks& h = PollHooks();
    h.SetCmd = &PAK_SET_CMD;
    h.GetInf = &PAK_GET_INF;
    h.GetInfHttp = &PAK_GET_INF_HTTP;
    h.RegAllDkOff = &REG_ALLDK_OFF;
    CFG_3U_SENDER_TIME = 200;
    CFG_SAVECHANGE = true;
    CFG_FILTER_GROUP = {"Группа 1"};
    // Node name and address joined by a hyphen; it has to agree with the name given in StartNode
    // and with kAddress.
    CFG_FILTER_IP = {"Стойка 1-127.0.0.2"};
    CFG_FILTER_BRD = {"VQ-48D", "JL-08", "DK-01"};
    // One list serves all three boards. A parameter that is checked but not named here, such as
    // slot 2 parameter 1, gets its value but no change line.
    CFG_FILTER_PARAM = {"Исполнение",        "U Вых.",        "Датчик [2]",         "Выходное реле 1",
                        "Отсутствует 12В",   "Состояние потока1", "CODE потока1",    "AS потока1",
                        "Состояние потока3", "Порт 2 LOS",    "Ethernet линк",      "DSL Датчик НРПА",
                        "Состояние E1",      "DSL1 Состояние DSL", "DSL2 Состояние DSL",
                        "DSLA:RemA (авария удаленной стороны)"};
  }
  void TearDown() override {
    PollTest::TearDown();  // ends the poll thread first
    if (sim) sim->stop();
    // The filters are globals; without this they would carry over into the next test of the
    // process.
    CFG_SET_DEFAULTS();
  }

  void StartChassis() {
    // The decoder scales several of these raw numbers: 4805 must come out as 48.05, 2410 as 24.1
    // and 1250 as 1.25.
    json vq = {{"slot", kVq}, {"name", "VQ-48D"}, {"variant", 1},
               {"values",
                {{".5.0", "4805"}, {".6.0", "2410"}, {".7.0", "55"}, {".8.0", "1250"}, {".24.0", "37"},
                 {".9.1.1.0", "0"}, {".9.2.1.0", "1"}, {".22.0", "1"}, {".23.0", "0"}, {".10.0", "0"},
                 {".12.0", "1"}, {".20.0", "0"}}}};
    // Four-byte times are seconds: {0, 0, 0, 61} must show as 1 minute 1 second, and {0, 0, 1, 0},
    // which is 256, as 4 minutes 16 seconds.
    json jl = {{"slot", kJl}, {"name", "JL-08"},
               {"values",
                {{".5.1.1.0", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
                 {".6.1.1.0", StreamState(0, {0, 0, 1, 2}, {0, 0, 0, 61})},
                 {".5.3.1.0", Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
                 {".6.3.1.0", StreamState(0, {0, 0, 0, 0}, {0, 0, 0, 0})},
                 {".6.2.1.0", StreamState(1, {0, 0, 0, 7}, {0, 0, 1, 0})},
                 {".8.2.1.0", "1"}}}};
    // Here a time comes as a plain number: 3600 must show as one hour.
    json dk = {{"slot", kDk}, {"name", "DK-01"},
               {"values",
                {{".10.0", "257"}, {".7.1.1.0", "1"}, {".7.1.4.0", "1"}, {".7.1.8.0", "3600"},
                 {".8.1.7.1.4.0", "2"}, {".8.1.7.2.2.0", "1"}, {".8.1.7.2.4.0", "1"}, {".13.0", "0"}}}};
    json doc = {{"server", {{"port", 80}}},
                {"chassis", json::array({{{"address", kAddress}, {"boards", json::array({vq, jl, dk})}}})}};
    sim = std::make_unique<chassis_sim::Simulator>(chassis_sim::Scenario::from_json(doc));
    std::string err;
    ASSERT_TRUE(sim->start(&err)) << err;
  }

  // Name, address and login are filled in before the thread is created and polling is switched on,
  // so the first request already finds them.
  void StartNode() {
    T3UDev& d = Add(kNode, NK_3U, kAddress);
    d.Name = "Стойка 1";
    d.Login = "admin";
    TThrHttp_Create(kNode, NK_3U);
    DEV_POLL_ONOFF(kNode, d, 1);
  }

  // Refers to the live table, so each call sees what the latest answer left there.
  const TSLOT_PARAMS& P(int slot, int i) { return DEVS[kNode].Slots[slot].Params[i]; }

  struct Row {
    int slot, par;
    std::string value;
    int mark;  // -1: not checked
  };
  // Compares the texts only and reports nothing, as it is run over and over while waiting. Wrong
  // marks show up in Check.
  bool Reached(const std::vector<Row>& rows) {
    for (const Row& r : rows)
      if (P(r.slot, r.par).Value != r.value) return false;
    return true;
  }
  // Uses EXPECT, not ASSERT, so that one run lists all the rows that differ.
  void Check(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      EXPECT_EQ(P(r.slot, r.par).Value, r.value) << "slot " << r.slot << " parameter " << r.par;
      if (r.mark >= 0) {
        EXPECT_EQ(int(P(r.slot, r.par).Mark), r.mark) << "mark of slot " << r.slot << " parameter " << r.par;
      }
    }
  }
  // The order of the lines follows the order of the requests, which is not under test, so both
  // sides are sorted before comparing.
  std::vector<LogLine> Sorted(std::vector<LogLine> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  ChangeLogNotify log;
  std::unique_ptr<chassis_sim::Simulator> sim;
};

}  // namespace

TEST_F(DecodersOnTheRoad, ChassisValuesBecomeParametersMarksAndChangeLines) {
  StartChassis();
  StartNode();

  const std::vector<Row> first = {
      // VQ-48D, variant 1
      {kVq, 1, "48.05", 0},
      {kVq, 2, "75", 0},
      {kVq, 3, "24.1", 0},
      {kVq, 4, "55", 0},
      {kVq, 5, "1.25", 0},
      {kVq, 6, "37", 0},
      {kVq, 7, "Норма", MARK_NORMAL},
      {kVq, 8, "Авария", MARK_ALARM},
      {kVq, 13, "Замкнуто", MARK_CLOSED},
      {kVq, 14, "Разомкнуто", MARK_NORMAL},
      {kVq, 15, "Нет", MARK_QUIET},
      {kVq, 16, "ДА", MARK_ALARM},
      {kVq, 17, "Нет", MARK_QUIET},
      // JL-08
      {kJl, 1, "Разблокирован", 0},
      {kJl, 2, "OK", MARK_NORMAL},
      {kJl, 3, "258", 0},
      {kJl, 4, "0д0ч1м1c", 0},
      {kJl, 5, "0д0ч0м0c", 0},
      {kJl, 10, "LOS", MARK_ALARM},
      {kJl, 11, "7", 0},
      {kJl, 12, "0д0ч4м16c", 0},
      {kJl, 14, "1", 0},
      {kJl, 17, "Блокирован", 0},
      {kJl, 18, "LOCK", MARK_BLOCKED},
      // DK-01
      {kDk, 1, "3", 0},
      {kDk, 2, "LINK UP", MARK_NORMAL},
      {kDk, 3, "Авария", 0},
      {kDk, 4, "Норма", 0},
      {kDk, 5, "1", 0},
      {kDk, 8, "Норма", MARK_NORMAL},
      {kDk, 12, "0д1ч0м0c", 0},
      {kDk, 21, "Активен", MARK_NORMAL},
      {kDk, 31, "Блокирован", 0},
      {kDk, 33, "Активация", MARK_BLOCKED},
      {kDk, 44, "", 0},
  };
  ASSERT_TRUE(PumpUntil([&] { return Reached(first); }, 30000, true)) << "the values never arrived";
  Check(first);
  // RawValue keeps the number behind the shown text: 2 is displayed as "Активен", and 0 in
  // parameter 44 as an empty text.
  EXPECT_EQ(P(kDk, 21).RawValue(), "2");
  EXPECT_EQ(P(kDk, 44).RawValue(), "0");

  // One line per parameter that changed and is named in the filters ("DSLA:RemA" stayed
  // empty, so it changed nothing).
  const std::vector<LogLine> first_lines = {
      {kVq, 2, "75"},          {kVq, 3, "24.1"},         {kVq, 8, "Авария"},      {kVq, 13, "Замкнуто"},
      {kVq, 16, "ДА"},         {kJl, 2, "OK"},           {kJl, 3, "258"},         {kJl, 4, "0д0ч1м1c"},
      {kJl, 14, "1"},          {kJl, 18, "LOCK"},        {kDk, 2, "LINK UP"},     {kDk, 3, "Авария"},
      {kDk, 8, "Норма"},       {kDk, 21, "Активен"},     {kDk, 33, "Активация"},
  };
  // Duplicates count in this comparison, so a parameter logged again by a later poll with an
  // unchanged value would fail it.
  EXPECT_EQ(Sorted(log.lines), Sorted(first_lines));

  // The chassis changes two values and fails one read.
  log.lines.clear();
  sim->set_value(0, kVq, ".12.0", "0");
  sim->set_value(0, kJl, ".6.1.1.0", StreamState(2, {0, 0, 1, 2}, {0, 0, 0, 61}));
  // The value itself stays 1; only the status changes. The error name must then replace the old
  // "Авария" and take its alarm mark away.
  sim->set_value(0, kVq, ".9.2.1.0", {{"value", "1"}, {"status", "genErr"}});
  const std::vector<Row> second = {
      {kVq, 16, "Нет", MARK_QUIET},
      {kJl, 2, "LOF", MARK_ALARM},
      {kVq, 8, "genErr", MARK_NONE},
  };
  ASSERT_TRUE(PumpUntil([&] { return Reached(second); }, 30000, true)) << "the new values never arrived";
  Check(second);
  // The 258 arrives in the same answer as the changed state byte, so this shows that only the
  // changed part moved.
  Check({{kJl, 3, "258", 0}, {kDk, 33, "Активация", MARK_BLOCKED}});
  // A failed read writes no line.
  EXPECT_EQ(Sorted(log.lines), Sorted({{kVq, 16, "Нет"}, {kJl, 2, "LOF"}}));

  // Filters: the same change on a node outside the filtered group writes nothing.
  log.lines.clear();
  // Address, board and parameter filters still match, so a missing line can only be due to the
  // group.
  CFG_FILTER_GROUP = {"Группа 2"};
  // Turns the value back to 1, a real change from "Нет" to "ДА" like the one that was logged at
  // the start.
  sim->set_value(0, kVq, ".12.0", "1");
  ASSERT_TRUE(PumpUntil([&] { return P(kVq, 16).Value == "ДА"; }, 30000, true));
  EXPECT_TRUE(log.lines.empty());
}

#endif  // HAVE_CHASSIS_SIM
