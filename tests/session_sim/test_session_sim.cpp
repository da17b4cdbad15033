#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "answers.h"
#include "chassis_sim/simulator.h"
#include "http_api.h"
#include "session.h"
#include "session_cycle.h"
#include "session_fake_chassis.h"
#include "session_test_support.h"

namespace {

using namespace sesstest;
using nlohmann::json;

constexpr int kNode = 11;
const char* const kAddress = "127.0.0.2";

class SimSession : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Every parameter of every board is polled.
    for (int k = 1; k <= BRD_KINDS; ++k)
      for (int i = 1; i <= MIB_PARS[k].Count; ++i) MIB_PARS[k].Names[i].PollDef = 1;
    curl_ = curl_easy_init();
    d = &chassis(kNode, kAddress, "Стойка");
  }
  void TearDown() override {
    curl_easy_cleanup(curl_);
    if (sim) sim->stop();
    EngineFixture::TearDown();
  }

  // Starts one chassis on a free port of 127.0.0.2 that checks request targets against
  // the session's own limit.
  void start(json chassis) {
    chassis["address"] = kAddress;
    json doc = {{"server", {{"port", 0}, {"max_target", API_TARGET_MAX}}}, {"chassis", json::array({chassis})}};
    chassis_sim::Options opt;
    opt.clock = &clock;
    sim = std::make_unique<chassis_sim::Simulator>(chassis_sim::Scenario::from_json(doc), opt);
    std::string err;
    ASSERT_TRUE(sim->start(&err)) << err;
    d->Login = chassis.value("login", "admin");
  }

  static size_t on_data(char* p, size_t n, size_t m, void* ud) {
    static_cast<std::string*>(ud)->append(p, n * m);
    return n * m;
  }

  // One poll: the next request of the session, sent to the chassis (on its test port) the
  // way the poll thread sends it, the answer handed back. Returns the command asked.
  std::string poll() {
    std::string url;
    for (int i = 0; i < 1000 && url.empty(); ++i) url = PAK_SET_CMD(kNode, *d);
    EXPECT_FALSE(url.empty());
    const std::string base = std::string("http://") + kAddress;
    EXPECT_EQ(url.rfind(base, 0), 0u);
    const std::string wire = sim->url(0) + url.substr(base.size());
    std::string body;
    curl_easy_setopt(curl_, CURLOPT_URL, wire.c_str());
    curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl_, CURLOPT_USERAGENT, API_USER_AGENT);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, 3000L);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl_);
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK)
      PAK_GET_INF(kNode, *d, false, "");
    else
      PAK_GET_INF_HTTP(kNode, *d, status, body);
    return request_cmd(url);
  }

  std::vector<std::string> polls(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(poll());
    return out;
  }

  // Polls until the session is back at the board list; returns the commands on the way.
  std::vector<std::string> until_board(int limit = 200) {
    std::vector<std::string> out;
    for (int i = 0; i < limit; ++i) {
      out.push_back(poll());
      if (out.back() == "board") return out;
    }
    ADD_FAILURE() << "no board request within " << limit;
    return out;
  }

  std::unique_ptr<chassis_sim::Simulator> sim;
  T3UDev* d = nullptr;

 private:
  CURL* curl_ = nullptr;
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(SimSession, FullChassisCycle) {
  const std::string password = "p\"w\\d&x+y;z пароль";
  start({{"password", password},
         {"boards", "full"},
         {"alarms", json::array({{{"slot", 8}, {"name", "Потеря сигнала"}, {"oid", ".4.8.11.0"}, {"prio", 1}}})}});
  d->Pass = password;

  EXPECT_EQ(polls(4), (V{"login", "ntplist", "board", "alarms"}));
  EXPECT_TRUE(d->Thr.LoggedIn);
  EXPECT_EQ(d->Slots[1].BrdKind, BRD_NX01);
  EXPECT_EQ(d->Slots[8].BrdKind, BRD_DK01);
  EXPECT_EQ(d->Slots[22].BrdKind, BRD_YM650);
  for (int k = 1; k <= SLOT_MAX; ++k) EXPECT_TRUE(d->Slots[k].Present) << k;
  ASSERT_EQ(notify.events.size(), 1u);
  EXPECT_EQ(notify.events[0].text, "Потеря сигнала");
  EXPECT_EQ(notify.events[0].slot, 8);

  // Names, port counters and every value, then the board list again.
  const V pass = until_board();
  EXPECT_EQ(std::count(pass.begin(), pass.end(), "getMIBOverride"), 2);  // TB-04 and ZC-220
  EXPECT_EQ(std::count(pass.begin(), pass.end(), "portstat"), 1);
  EXPECT_GT(std::count(pass.begin(), pass.end(), "snmpget"), 1);  // too many OIDs for one request
  EXPECT_EQ(d->Slots[9].Params[1].Comment().empty(), false);

  for (const chassis_sim::LogEntry& e : sim->log()) {
    EXPECT_EQ(e.status, 200) << e.target << " " << e.note;
    EXPECT_NE(e.note, "wrong password");
  }
  const chassis_sim::ChassisStats st = sim->stats(0);
  EXPECT_EQ(st.logins, 1u);
  EXPECT_EQ(st.not_logged_in, 0u);
  EXPECT_EQ(st.too_long, 0u);

  // Every polled parameter with an OID was read (answered or with its status).
  for (int k = 2; k <= SLOT_MAX; ++k) {
    const TSLOTS& s = d->Slots[k];
    for (int i = 1; i <= s.ParCount; ++i) {
      if (!s.Params[i].OID().empty()) {
        EXPECT_TRUE(s.Params[i].Read) << k << " " << i << " " << s.Params[i].OID();
      }
    }
  }
  EXPECT_EQ(d->Slots[1].Params[2].Value, "1000M/FD");

  // The alarm clears on the chassis: one "Норма" line at the next alarm list.
  sim->clear_alarms(0);
  EXPECT_EQ(poll(), "alarms");
  ASSERT_EQ(notify.events.size(), 2u);
  EXPECT_EQ(notify.events[1].level, 0);
  EXPECT_EQ(notify.norma, 1);
}

TEST_F(SimSession, WrongPasswordAndExpiredSession) {
  start({{"password", "right"}, {"boards", json::array({{{"slot", 3}, {"name", "TB-04"}}})}});
  d->Pass = "wrong";
  EXPECT_EQ(polls(3), (V{"login", "login", "login"}));
  EXPECT_FALSE(d->Thr.LoggedIn);
  ASSERT_EQ(notify.events.size(), 1u);
  EXPECT_EQ(notify.events[0].text, "Ошибка аутентификации");

  d->Pass = "right";
  EXPECT_EQ(polls(4), (V{"login", "ntplist", "board", "alarms"}));
  sim->expire_sessions(0);
  EXPECT_EQ(polls(4), (V{"getMIBOverride", "login", "ntplist", "board"}));
  EXPECT_EQ(notify.events.size(), 1u);
}

TEST_F(SimSession, BrokenAnswersAndSilentValues) {
  start({{"boards", json::array({{{"slot", 3}, {"name", "TB-04"}, {"values", {{".6.2.1.0", nullptr}}}}})}});
  EXPECT_EQ(polls(5), (V{"login", "ntplist", "board", "alarms", "getMIBOverride"}));
  // A sensor the chassis never answers: three tries in the pass, then the board list.
  EXPECT_EQ(until_board(), (V{"snmpget", "snmpget", "snmpget", "board"}));
  EXPECT_FALSE(d->Slots[3].Params[2].Read);

  for (const char* bad : {"html", "http500", "truncated", "empty"}) {
    sim->set_faults(0, chassis_sim::faults_from_json({{"bad_answer", bad}, {"only", "snmpget"}}));
    EXPECT_EQ(polls(4), (V{"alarms", "snmpget", "board", "alarms"})) << bad;
    EXPECT_TRUE(d->Thr.LoggedIn) << bad;
    sim->set_faults(0, {});
    EXPECT_EQ(until_board(), (V{"snmpget", "snmpget", "snmpget", "board"})) << bad;
  }
  EXPECT_TRUE(d->LinkOK);
}

TEST_F(SimSession, DeviceClockAhead) {
  start({{"boards", "none"}, {"clock_skew_s", 151}});
  EXPECT_EQ(polls(2), (V{"login", "ntplist"}));
  ASSERT_EQ(notify.events.size(), 1u);
  EXPECT_EQ(notify.events[0].text, "Расхождение в системном времени");
}
