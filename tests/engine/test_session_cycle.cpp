#include "answers.h"
#include "http_api.h"
#include "session.h"
#include "session_cycle.h"
#include "session_fake_chassis.h"
#include "session_test_support.h"

namespace {

using namespace sesstest;

constexpr int kNode = 7;

class Session : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    d = &chassis(kNode, "127.0.0.2", "Стойка");
    d->Login = "admin";
    d->Pass = fake.password = "secret";
  }
  void TearDown() override {
    ZU_SET_NEXT_OID = nullptr;
    EngineFixture::TearDown();
  }

  // Every parameter of the kind is polled by default.
  static void poll_kind(TBrdKind kind) {
    for (int i = 1; i <= MIB_PARS[kind].Count; ++i) MIB_PARS[kind].Names[i].PollDef = 1;
  }

  // Steps the node's 100 ms poll until a request is due (ms: time it took).
  std::string next_url(int* ms = nullptr) {
    for (int step = 1; step <= 100000; ++step) {
      std::string url = PAK_SET_CMD(kNode, *d);
      if (!url.empty()) {
        if (ms) *ms = step * 100;
        return url;
      }
    }
    return {};
  }

  // One exchange with the fake chassis; returns the command asked.
  std::string exchange() {
    const std::string url = next_url();
    const std::string cmd = request_cmd(url);
    PAK_GET_INF(kNode, *d, true, fake.answer(url));
    return cmd;
  }

  std::vector<std::string> exchanges(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(exchange());
    return out;
  }

  // Logs in and reads the clock: the next request is the board list.
  void log_in() { ASSERT_EQ(exchanges(2), (std::vector<std::string>{"login", "ntplist"})); }

  T3UDev* d = nullptr;
  FakeChassis fake;
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(Session, PauseBetweenRequests) {
  struct Row {
    int sleep_time;
    int sender_time;
    bool window;
    bool poll_all;
    int every_ms;
  };
  const Row rows[] = {
      {0, 500, false, true, 500},     // the default pause
      {250, 500, false, true, 300},   // rounded up to whole 100 ms
      {0, 1200, false, true, 1200},   // from the settings
      {2000, 500, true, true, 500},   // the node shown in the node window
      {2000, 500, true, false, 2000},  // ... unless every parameter is not polled there
  };
  for (const Row& r : rows) {
    DEV_CLEAR_PARAMS(*d);
    d->SleepTime = r.sleep_time;
    CFG_3U_SENDER_TIME = r.sender_time;
    CUR_DEV = r.window ? kNode : 0;
    NODE_WINDOW_VISIBLE = r.window;
    CFG_POLL_ALL = r.poll_all;
    for (int round = 0; round < 3; ++round) {
      int ms = 0;
      ASSERT_FALSE(next_url(&ms).empty());
      EXPECT_EQ(ms, r.every_ms) << r.sleep_time << " " << r.sender_time << " round " << round;
    }
  }
}

TEST_F(Session, CycleOfALoggedInNode) {
  poll_kind(BRD_TB04);
  fake.boards = {{3, "TB-04"}, {5, "TB-04"}};
  EXPECT_EQ(exchanges(7), (V{"login", "ntplist", "board", "alarms", "getMIBOverride", "getMIBOverride", "snmpget"}));
  for (int k : {3, 5})
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(d->Slots[k].Params[i].Read) << k << " " << i;
  EXPECT_EQ(d->Slots[3].Params[1].Comment(), "Дверь");
  EXPECT_EQ(d->Slots[5].Params[2].Comment(), "Пожар");
  // The next pass: names are known, values asked again, all eight sensors in one request.
  EXPECT_EQ(exchanges(5), (V{"board", "alarms", "snmpget", "board", "alarms"}));
  EXPECT_EQ(request_json(fake.targets[9])["varlist"].size(), 8u);
  EXPECT_FALSE(d->Slots[3].Params[1].Read);  // a new value cycle began with the alarm list
}

TEST_F(Session, ChassisWithoutBoardsAlternatesBoardAndAlarms) {
  EXPECT_EQ(exchanges(8), (V{"login", "ntplist", "board", "alarms", "board", "alarms", "board", "alarms"}));
  EXPECT_EQ(fake.targets[2], "/api.php?json={%22cmd%22:%22board%22}");
}

TEST_F(Session, LoginRequestAndItsSecrecy) {
  d->Pass = fake.password = "p\"q\\r&s+t;u";
  DEBUG_MODE = true;
  const std::string url = next_url();
  EXPECT_EQ(url,
            "http://127.0.0.2/login.php?json={%22cmd%22:%22login%22,%22login%22:%22admin%22,%22password%22:"
            "%22p%5C%22q%5C%5Cr%5Cu0026s%5Cu002Bt%5Cu003Bu%22}");
  EXPECT_EQ(d->Thr.LastReq,
            "http://127.0.0.2/login.php?json={%22cmd%22:%22login%22,%22login%22:%22admin%22,%22password%22:%22***%22}");
  const std::string log = mlog_take_pending();
  EXPECT_NE(log.find("SET_CMD: CMDN=0"), std::string::npos);
  EXPECT_EQ(log.find("q%5C"), std::string::npos);
  EXPECT_EQ(log.find("r&s"), std::string::npos);
  EXPECT_EQ(log.find("u0026"), std::string::npos);
  // The chassis reads back exactly the password it knows.
  PAK_GET_INF(kNode, *d, true, fake.answer(url));
  EXPECT_TRUE(d->Thr.LoggedIn);
}

TEST_F(Session, ValuesAskEachOidOnceAndSplitLongLists) {
  poll_kind(BRD_FW04);  // five parameters on one OID
  poll_kind(BRD_DK01);
  fake.boards = {{2, "FW-04"}};
  for (int k = 3; k <= 22; ++k) fake.boards.push_back({k, "DK-01"});
  log_in();
  EXPECT_EQ(exchanges(2), (V{"board", "alarms"}));

  std::multiset<std::string> asked;
  int requests = 0;
  for (;;) {
    const std::string url = next_url();
    const std::string cmd = request_cmd(url);
    if (cmd != "snmpget") {
      EXPECT_EQ(cmd, "board");
      break;
    }
    ++requests;
    const std::string target = url.substr(std::string("http://127.0.0.2").size());
    EXPECT_LE(target.size(), API_TARGET_MAX);
    const nlohmann::json req = request_json(url);
    for (const auto& o : req["varlist"]) asked.insert(o.get<std::string>());
    PAK_GET_INF(kNode, *d, true, fake.answer(url));
  }
  EXPECT_GT(requests, 1);
  EXPECT_EQ(asked.count(".4.2.8.0"), 1u);  // shared by five parameters, listed once
  // Every distinct polled OID of the DK-01 boards exactly once.
  std::set<std::string> distinct;
  for (int i = 1; i <= MIB_PARS[BRD_DK01].Count; ++i) distinct.insert(MIB_PARS[BRD_DK01].Names[i].OID);
  EXPECT_EQ(asked.size(), 1 + 20 * distinct.size());
  for (int k = 3; k <= 22; ++k)
    for (const std::string& oid : distinct) EXPECT_EQ(asked.count(".4." + std::to_string(k) + oid), 1u) << k << oid;
}

TEST_F(Session, UnansweredValueIsGivenUpAfterThreeTries) {
  poll_kind(BRD_TB04);
  fake.boards = {{4, "TB-04"}};
  fake.silent_oids = {".4.4.6.3.1.0"};
  log_in();
  EXPECT_EQ(exchanges(6), (V{"board", "alarms", "getMIBOverride", "snmpget", "snmpget", "snmpget"}));
  EXPECT_EQ(exchanges(4), (V{"board", "alarms", "snmpget", "snmpget"}));
  // The second and third requests of a pass ask only for the missing one.
  const std::size_t n = fake.targets.size();
  EXPECT_EQ(request_json(fake.targets[n - 1])["varlist"], nlohmann::json::array({".4.4.6.3.1.0"}));
  EXPECT_EQ(exchanges(2), (V{"snmpget", "board"}));  // a new pass tries it three times again
  EXPECT_FALSE(d->Slots[4].Params[3].Read);
}

// A value request goes out as the encoded path of its OIDs and LastReq keeps it as sent
// (it holds no password); an OID that is not plain text is escaped as any path text.
TEST_F(Session, ValueRequestIsTheEncodedPathOfItsOids) {
  poll_kind(BRD_TB04);
  fake.boards = {{4, "TB-04"}};
  log_in();
  EXPECT_EQ(exchanges(3), (V{"board", "alarms", "getMIBOverride"}));
  const std::string url = next_url();
  ASSERT_EQ(request_cmd(url), "snmpget");
  const nlohmann::json req = request_json(url);
  std::vector<std::string> oids;
  for (const auto& o : req["varlist"]) oids.push_back(o.get<std::string>());
  ASSERT_EQ(oids.size(), 4u);
  EXPECT_EQ(url, API_URL("127.0.0.2", API_SNMPGET_PATH(oids)));
  EXPECT_EQ(d->Thr.LastReq, url);

  // Unanswered, the same OIDs are asked again; one of them now not plain text.
  const std::string odd = ".6.1&\"x\xd0\x96.0";
  d->Slots[4].Params[1].SetOID(odd);
  const std::string again = next_url();
  std::vector<std::string> expected = oids;
  expected[0] = ".4.4" + odd;
  EXPECT_EQ(again, API_URL("127.0.0.2", API_SNMPGET_PATH(expected)));
  EXPECT_EQ(d->Thr.LastReq, again);
}

TEST_F(Session, LostRequestsOfAPassAreRepeatedUpToThreeTimes) {
  poll_kind(BRD_TB04);
  fake.boards = {{4, "TB-04"}};
  d->Slots[4].HasOverride = true;
  log_in();
  EXPECT_EQ(exchanges(2), (V{"board", "alarms"}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(request_cmd(next_url()), "getMIBOverride");
    PAK_GET_INF(kNode, *d, false, "");
  }
  EXPECT_EQ(request_cmd(next_url()), "snmpget");
  PAK_GET_INF(kNode, *d, false, "");
  EXPECT_EQ(exchanges(3), (V{"snmpget", "board", "alarms"}));
  EXPECT_EQ(exchange(), "getMIBOverride");  // still missing: asked again in the new pass
}

TEST_F(Session, BadAnswersSendTheSessionBackToTheBoardList) {
  poll_kind(BRD_TB04);
  fake.boards = {{4, "TB-04"}};
  fake.silent_oids = {".4.4.6.1.1.0", ".4.4.6.2.1.0", ".4.4.6.3.1.0", ".4.4.6.4.1.0"};
  log_in();
  EXPECT_EQ(exchanges(3), (V{"board", "alarms", "getMIBOverride"}));

  struct Row {
    const char* body;
    long status;
  };
  const Row rows[] = {
      {"<html>Internal error</html>", 200},
      {"{\"error\":\"bad request\",\"cmd\":\"snmpget\"}", 200},
      {"{\"cmd\":\"snmpget\",\"result\":{}}", 404},
      {"{\"cmd\":\"snmpget\",\"result\":{}}", 500},
      {"{\"cmd\":\"snmpget\",\"res", 200},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(request_cmd(next_url()), "snmpget") << r.body;
    PAK_GET_INF_HTTP(kNode, *d, r.status, r.body);
    EXPECT_TRUE(d->Thr.LoggedIn);
    EXPECT_EQ(d->NoAns, 0u);  // the node answered
    EXPECT_EQ(exchanges(2), (V{"board", "alarms"})) << r.body;
  }
}

TEST_F(Session, LostSessionLogsInAgainThenReadsTheClockOnce) {
  log_in();
  EXPECT_EQ(request_cmd(next_url()), "board");
  PAK_GET_INF(kNode, *d, true, "{\"error\":\"not logged in\",\"cmd\":\"board\"}");
  EXPECT_FALSE(d->Thr.LoggedIn);
  EXPECT_EQ(exchanges(4), (V{"login", "ntplist", "board", "alarms"}));
}

TEST_F(Session, WrongPasswordKeepsAskingForTheLogin) {
  fake.password = "other";
  EXPECT_EQ(exchanges(3), (V{"login", "login", "login"}));
  EXPECT_FALSE(d->Thr.LoggedIn);
  ASSERT_EQ(notify.events.size(), 1u);
  EXPECT_EQ(notify.events[0].text, "Ошибка аутентификации");
}

TEST_F(Session, PortCountersOnlyForTheFirstSwitch) {
  poll_kind(BRD_NX01);
  fake.boards = {{2, "NX-01"}, {6, "NX-01"}};
  log_in();
  EXPECT_EQ(exchanges(5), (V{"board", "alarms", "portstat", "board", "alarms"}));
  EXPECT_EQ(d->Slots[2].Params[2].Value, "1000M/FD");
  EXPECT_EQ(d->Slots[6].Params[2].Value, "");
}

TEST_F(Session, UnansweredPortCountersAreGivenUpToo) {
  poll_kind(BRD_NX01);
  fake.boards = {{2, "NX-01"}};
  log_in();
  EXPECT_EQ(exchanges(2), (V{"board", "alarms"}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(request_cmd(next_url()), "portstat");
    PAK_GET_INF(kNode, *d, false, "");
  }
  EXPECT_EQ(request_cmd(next_url()), "board");
}

TEST_F(Session, AfterATrapTheBoardListComesFirst) {
  poll_kind(BRD_TB04);
  fake.boards = {{4, "TB-04"}};
  fake.silent_oids = {".4.4.6.1.1.0"};
  log_in();
  EXPECT_EQ(exchanges(4), (V{"board", "alarms", "getMIBOverride", "snmpget"}));
  SESSION_AFTER_TRAP(kNode, *d);
  EXPECT_EQ(exchanges(3), (V{"board", "alarms", "snmpget"}));

  // On a slow poll period the board request comes 1.5 s after the trap.
  CFG_3U_SENDER_TIME = 5000;
  SESSION_AFTER_TRAP(kNode, *d);
  int ms = 0;
  EXPECT_EQ(request_cmd(next_url(&ms)), "board");
  EXPECT_EQ(ms, 1500);

  // Not logged in: the login still comes first, then the clock.
  SESSION_AFTER_TRAP(kNode, *d);
  d->Thr.LoggedIn = false;
  CFG_3U_SENDER_TIME = 500;
  EXPECT_EQ(exchanges(3), (V{"login", "ntplist", "board"}));
}

TEST_F(Session, ConfigurationReadOnlyAfterTheLogin) {
  static int calls = 0;
  calls = 0;
  ZU_SET_NEXT_OID = [](int, T3UDev&, std::string& path) {
    ++calls;
    path = API_SNMPGET_PATH({".4.5.1.1.0"});
    return true;
  };
  d->CfgReadActive = true;
  EXPECT_EQ(request_cmd(next_url()), "login");
  EXPECT_EQ(calls, 0);
  PAK_GET_INF(kNode, *d, true, "{}");
  const std::string url = next_url();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(request_json(url)["varlist"], nlohmann::json::array({".4.5.1.1.0"}));

  // Without a configuration window the read ends.
  ZU_SET_NEXT_OID = nullptr;
  next_url();
  EXPECT_FALSE(d->CfgReadActive);
}

TEST_F(Session, PingKindsGetTheirAddress) {
  T3UDev& p = DEVS[9];
  p.Used = true;
  p.DevType = NK_OTHER;
  p.Thr.IP = "127.0.0.9";
  EXPECT_EQ(PAK_SET_CMD(9, p), "127.0.0.9");  // never paused
  p.DevType = NK_2U;
  NO_MONITOR = true;
  EXPECT_EQ(PAK_SET_CMD(9, p), "127.0.0.9");
  NO_MONITOR = false;
  EXPECT_EQ(PAK_SET_CMD(9, p), "");
  NO_MONITOR = true;
}

TEST_F(Session, AddressThatIsNoIpv4GetsNoRequest) {
  d->Thr.IP = "evil/host?x";
  for (int i = 0; i < 20; ++i) EXPECT_EQ(PAK_SET_CMD(kNode, *d), "");
  EXPECT_EQ(d->Thr.LastReq, "");
}

TEST_F(Session, StageCaptions) {
  d->CMDN = STG_SNMPGET;
  EXPECT_EQ(fCMD_CAP_GET(*d), "Получение переменных OID");
  d->DevType = NK_REG;
  d->CMDN = STG_LOGIN;
  EXPECT_EQ(fCMD_CAP_GET(*d), "Аутентификация");
  d->DevType = NK_2U;
  EXPECT_EQ(fCMD_CAP_GET(*d), "Опрос");
}

// ---------------------------------------------------------------------------------
// Regenerator nodes
// ---------------------------------------------------------------------------------

TEST_F(Session, RegeneratorNodeNeverSendsAndWaitsForItsBoard) {
  T3UDev& r = DEVS[12];
  r.Used = true;
  r.Poll = true;
  r.DevType = NK_REG;
  r.Thr.IP = "127.0.0.2";
  r.Thr.Slot = 4;
  r.Thr.Trakt = 2;
  r.LinkOK = false;
  CFG_TIMEPOLL_REG = 1;
  CFG_TIMEPOLL_REG_SEC = 600;
  REG_SET_NEW_CYCLE(r);
  REG_LST_ADD(12, r);

  struct Expect {
    TCmdStage stage;
    int pause;
  };
  std::vector<Expect> seen;
  // Steps the regenerator's thread for 100 ms; records each stage change with its pause.
  auto run_ms = [&](int ms) {
    for (int t = 0; t < ms; t += 100) {
      EXPECT_EQ(PAK_SET_CMD(12, r), "");
      if (r.SleepCnt == 0) seen.push_back({r.CMDN, r.SleepTime});
    }
  };
  run_ms(500);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].stage, STG_LOGIN);
  EXPECT_TRUE(r.Thr.LoggedIn);
  EXPECT_TRUE(r.LinkOK);
  EXPECT_EQ(r.Thr.AnsCount, 1);

  run_ms(500 + 500 + 500);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].stage, STG_BOARD);
  EXPECT_FALSE(r.RegNewCycle);
  EXPECT_EQ(seen[2].stage, STG_ALARMS);
  EXPECT_EQ(seen[3].stage, STG_SNMPGET);
  EXPECT_EQ(seen[3].pause, 5000);
  // Entering the value stage asked the board for the regenerator data.
  EXPECT_TRUE(REG_LST[0].Sent);
  EXPECT_EQ(r.RegTry, 0);
  EXPECT_EQ(REG_TIME_VAR6_ELAPSED(r), 20);

  clock.advance(std::chrono::seconds(5));
  run_ms(5000);  // 15 s still to wait: no try yet, 5 s pause
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[4].stage, STG_SNMPGET);
  EXPECT_EQ(seen[4].pause, 5000);
  EXPECT_EQ(r.RegTry, 0);

  clock.advance(std::chrono::seconds(20));
  run_ms(5000);
  EXPECT_EQ(r.RegTry, 1);
  for (int i = 0; i < 4; ++i) run_ms(i == 0 ? 5000 : 30000);
  EXPECT_EQ(r.RegTry, 5);
  EXPECT_FALSE(r.RegDataOK);
  run_ms(30000);
  EXPECT_EQ(r.RegTry, 6);
  EXPECT_TRUE(r.RegDataOK);  // tries used up
  run_ms(30000);
  EXPECT_EQ(seen.back().pause, 3000 * 1000);  // sleeps until the list refresh (3000 s left)
  EXPECT_EQ(r.RegTry, 6);

  // A new cycle of the list brings it back to the board stage.
  REG_SET_NEW_CYCLE(r);
  seen.clear();
  run_ms(3000 * 1000);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].stage, STG_BOARD);
  EXPECT_EQ(seen[0].pause, 500);
}

TEST_F(Session, ParameterListRequestForASlotWithoutOne) {
  fake.boards = {{6, "FW-12"}};
  log_in();
  EXPECT_EQ(exchanges(2), (V{"board", "alarms"}));
  // A slot reported present whose list was never built (nothing in a getMIB answer builds
  // it): asked three times in the pass, then the cycle goes on.
  d->Slots[9].Present = true;
  d->Slots[9].MibAdded = false;
  EXPECT_EQ(exchanges(6), (V{"getMIB", "getMIB", "getMIB", "board", "alarms", "getMIB"}));
  EXPECT_EQ(fake.targets.back(), "/api.php?json={%22cmd%22:%22getMIB%22,%22slot%22:9}");
  EXPECT_EQ(d->MibSlot, 9);
}
