// The engine end to end against simulated chassis: poll threads, the hand-off to a
// hand-driven main loop, the receive timer, the session and the answer decoding, all
// real; the station is a recorder. Each test process has a network namespace of its
// own, so the chassis listen on port 80 of 127.0.0.x like the real ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "chassis_sim/simulator.h"
#include "mib_dict.h"
#include "poll_fixture.h"
#include "private_net.h"
#include "reg_list.h"

using namespace polltest;
using Clock = std::chrono::steady_clock;

namespace {

// Runs the polling engine against simulated chassis and judges it from both ends: the simulator's
// log shows which requests came and in what order, the recording station which events were
// written. StartSim comes first so that the chassis listen before Node switches polling on. Run
// then drives the main loop until a condition holds or time runs out. Tests note last_seq() before
// a change, so that only requests made after it are counted.
const char* const kAlarmName = "Напряжение отсутствует";

// The station records, besides the events, how many answers were missing when each
// event was written.
class CountingNotify : public RecordingNotify {
 public:
  // The base class stores the event first and the count is added straight after, so events[i] and
  // no_ans[i] belong together.
  void WriteErrorLog_ALR(T3UDev& dev, int slot, int level, TDateTime t, const std::string& text, bool f) override {
    RecordingNotify::WriteErrorLog_ALR(dev, slot, level, t, text, f);
    no_ans.push_back(dev.NoAns);
  }
  std::vector<uint32_t> no_ans;
  // Both text and level must match. In these tests level 1 is a trouble appearing and level 0 its
  // end, so the same alarm text is counted separately for each.
  int count(const std::string& text, int level) const {
    return int(std::count_if(events.begin(), events.end(),
                             [&](const Event& e) { return e.text == text && e.level == level; }));
  }
};

class PollE2E : public PollTest {
 protected:
  void SetUp() override {
    // Skips before the base fixture is set up, which is why TearDown returns early under the same
    // condition.
    if (!e2e::private_network()) GTEST_SKIP() << "needs a network namespace of its own";
    PollTest::SetUp();
    SetStationNotify(&station);
    MIBs_INIT();
    MIB_VARS_GETD_CLR_REGS = &REGS_CLEAR_READ;
    // Every parameter of every board is polled.
    for (int k = 1; k <= BRD_KINDS; ++k)
      for (int i = 1; i <= MIB_PARS[k].Count; ++i) MIB_PARS[k].Names[i].PollDef = 1;
    // The registration list is global and would otherwise carry entries from one test into the
    // next.
    REG_LST.clear();
    // One request per 100 ms: the session counts 100 ms per ask, asks come every 20 ms.
    PollHooks().HttpPeriodMs = 20;
    PollHooks().PingPeriodMs = 20;
  }
  void TearDown() override {
    if (!e2e::private_network()) return;
    // Ends the poll threads while the chassis still listen, so no request runs into a simulator
    // that is being stopped.
    PollTest::TearDown();
    // Null in a test that never calls StartSim, such as the one for ping nodes.
    if (sim) sim->stop();
    REG_LST.clear();
  }

  // Chassis at 127.0.0.2, 127.0.0.3, ... with a full set of boards.
  void StartSim(int count = 1, const std::string& password = "") {
    chassis_sim::Scenario sc;
    sc.server.port = 80;
    for (int i = 0; i < count; ++i) {
      chassis_sim::ChassisState c;
      c.address = "127.0.0." + std::to_string(2 + i);
      c.password = password;
      c.boards = chassis_sim::full_board_set();
      sc.chassis.push_back(c);
    }
    sim = std::make_unique<chassis_sim::Simulator>(std::move(sc));
    std::string err;
    ASSERT_TRUE(sim->start(&err)) << err;
  }

  // A polled KV-3U node for chassis i.
  T3UDev& Node(int n, int i = 0, const std::string& password = "") {
    // Must build the address just as StartSim does. The node number n counts from 1, the chassis
    // index i from 0.
    T3UDev& d = Add(n, NK_3U, "127.0.0." + std::to_string(2 + i));
    // Set before the thread exists, because the first request is already the login.
    d.Pass = password;
    TThrHttp_Create(n, NK_3U);
    DEV_POLL_ONOFF(n, d, 1);
    return d;
  }

  // With a value from last_seq(), only the requests logged after that moment are returned; 0 gives
  // the whole log.
  std::vector<std::string> Commands(uint64_t since = 0) const {
    std::vector<std::string> out;
    for (const auto& e : sim->log(since)) out.push_back(e.cmd);
    return out;
  }
  // Counts over all chassis together, not for one of them.
  int CountCmd(const std::string& cmd, uint64_t since = 0) const {
    int n = 0;
    for (const auto& e : sim->log(since))
      if (e.cmd == cmd) ++n;
    return n;
  }
  // Returns false when the time is up, so callers wrap it in ASSERT_TRUE to stop there and not
  // check a state that never came.
  bool Run(const std::function<bool()>& pred, int ms = 15000) { return PumpUntil(pred, ms, true); }

  CountingNotify station;
  std::unique_ptr<chassis_sim::Simulator> sim;
};

TEST_F(PollE2E, SessionRunsLoginClockBoardsAlarmsThenValues) {
  StartSim();
  T3UDev& d = Node(1);
  // The second board request closes one full round, so everything between the two belongs to a
  // single cycle.
  ASSERT_TRUE(Run([&] { return CountCmd("board") >= 2; }));
  const auto cmds = Commands();
  ASSERT_GE(cmds.size(), 5u);
  EXPECT_EQ(cmds[0], "login");
  EXPECT_EQ(cmds[1], "ntplist");
  EXPECT_EQ(cmds[2], "board");
  EXPECT_EQ(cmds[3], "alarms");
  // Then names and values, until the board list comes round again.
  const auto second_board = std::find(cmds.begin() + 3, cmds.end(), "board");
  ASSERT_NE(second_board, cmds.end());
  EXPECT_TRUE(std::any_of(cmds.begin() + 4, second_board, [](const std::string& c) { return c == "snmpget"; }));
  for (auto it = cmds.begin() + 4; it != second_board; ++it)
    EXPECT_TRUE(*it == "snmpget" || *it == "portstat" || *it == "getMIB" || *it == "getMIBOverride") << *it;
  EXPECT_EQ(CountCmd("login"), 1);
  EXPECT_EQ(CountCmd("ntplist"), 1) << "the clock is read once per login";

  EXPECT_TRUE(d.Thr.LoggedIn);
  EXPECT_TRUE(d.LinkOK);
  int present = 0, read = 0;
  for (int s = 1; s <= SLOT_MAX; ++s) {
    if (!d.Slots[s].Present) continue;
    ++present;
    for (int p = 1; p <= d.Slots[s].ParCount; ++p)
      if (d.Slots[s].Params[p].Age < 1000) ++read;  // a value arrived
  }
  EXPECT_EQ(present, 22);
  EXPECT_GT(read, 100) << "values reached the node's parameters";
  EXPECT_TRUE(station.events.empty()) << "a node that answers from the start reports nothing";
}

TEST_F(PollE2E, NewAlarmIsReportedOnceAndItsClearingOnce) {
  StartSim();
  T3UDev& d = Node(1);
  // Waits for an alarm answer without alarms first, so the one raised next is a change and not
  // part of the starting state.
  ASSERT_TRUE(Run([&] { return CountCmd("alarms") >= 1 && d.AlrState == ALRS_NONE; }));

  sim->raise_alarm(0, chassis_sim::Alarm{".4.2.11.0", 2, kAlarmName, 0, 1});
  ASSERT_TRUE(Run([&] { return station.count(kAlarmName, 1) >= 1; }));
  // Taken after the event was seen; the three further alarm answers awaited below still carry the
  // same alarm.
  const uint64_t seq = sim->last_seq();
  ASSERT_TRUE(Run([&] { return CountCmd("alarms", seq) >= 3; }));
  EXPECT_EQ(station.count(kAlarmName, 1), 1) << "the same alarm in later answers is no news";
  EXPECT_EQ(d.AlrState, ALRS_PRESENT);
  ASSERT_EQ(d.Alarms.size(), 1u);
  EXPECT_EQ(d.Alarms[0].Slot, 2);

  sim->clear_alarms(0, 2);
  ASSERT_TRUE(Run([&] { return station.count(kAlarmName, 0) >= 1; }));
  // The same check for the clearing: three more answers without the alarm must not report its end
  // again.
  const uint64_t seq2 = sim->last_seq();
  ASSERT_TRUE(Run([&] { return CountCmd("alarms", seq2) >= 3; }));
  EXPECT_EQ(station.count(kAlarmName, 0), 1);
  EXPECT_EQ(station.count(kAlarmName, 1), 1);
  EXPECT_EQ(d.AlrState, ALRS_NONE);
  EXPECT_EQ(station.norma, 1) << "the last alarm cleared";
}

TEST_F(PollE2E, StoppedChassisLosesTheLinkAtTheFourthFailureAndRegainsIt) {
  StartSim();
  T3UDev& d = Node(1);
  // The link has to be up and polling before the chassis goes, or there would be no loss to
  // report.
  ASSERT_TRUE(Run([&] { return CountCmd("alarms") >= 1; }));
  ASSERT_TRUE(sim->stop_chassis(0));
  ASSERT_TRUE(Run([&] { return station.count(kLost, 1) >= 1; }));
  ASSERT_EQ(station.events.size(), 1u);
  // Slot -1 stands for the node as a whole, as opposed to one board.
  EXPECT_EQ(station.events[0].slot, -1);
  EXPECT_EQ(station.no_ans[0], 3u) << "judged before the 4th failure is counted";
  EXPECT_FALSE(d.LinkOK);
  ASSERT_EQ(station.alerts.size(), 1u);
  EXPECT_NE(station.alerts[0].text.find(kLost), std::string::npos);

  ASSERT_TRUE(sim->start_chassis(0));
  ASSERT_TRUE(Run([&] { return station.count(kUp, 0) >= 1; }));
  // One loss and one return; the failures in between added nothing.
  EXPECT_EQ(station.events.size(), 2u);
  EXPECT_TRUE(d.LinkOK);
  EXPECT_EQ(station.norma, 1);
  // Polling goes on as before.
  const uint64_t seq = sim->last_seq();
  ASSERT_TRUE(Run([&] { return CountCmd("board", seq) >= 2; }));
  EXPECT_EQ(station.count(kLost, 1), 1);
}

TEST_F(PollE2E, WrongPasswordGivesOneEventAndNoSession) {
  StartSim(1, "secret");
  T3UDev& d = Node(1, 0, "wrong");
  // Four refusals are as many as the unanswered requests that cost a stopped chassis its link, so
  // the LinkOK check below shows that refusals are not counted that way.
  ASSERT_TRUE(Run([&] { return sim->stats(0).login_failures >= 4; }));
  EXPECT_EQ(station.count("Ошибка аутентификации", 1), 1);
  EXPECT_EQ(station.events.size(), 1u);
  EXPECT_EQ(sim->stats(0).logins, 0u);
  EXPECT_FALSE(d.Thr.LoggedIn);
  for (const auto& c : Commands()) EXPECT_EQ(c, "login") << "nothing but logins while the password is wrong";
  EXPECT_TRUE(d.LinkOK) << "a refused login is still an answer";
  for (const auto& e : sim->log()) EXPECT_EQ(e.json.find("wrong"), std::string::npos) << "masked in the log";
}

TEST_F(PollE2E, BrokenAnswersAndAnExpiredSessionNeverStopBoardAndAlarmPolling) {
  StartSim();
  T3UDev& d = Node(1);
  // Lets the values phase begin before the faults are set, so they hit a session in full swing.
  ASSERT_TRUE(Run([&] { return CountCmd("snmpget") >= 1; }));

  chassis_sim::Faults f;
  // Spoils the value answers alone; the board list and the alarms stay readable, and their polling
  // must carry on.
  f.bad_answer = "html";
  f.only = "snmpget";
  sim->set_faults(0, f);
  uint64_t seq = sim->last_seq();
  ASSERT_TRUE(Run([&] { return CountCmd("board", seq) >= 3 && CountCmd("alarms", seq) >= 3; }));
  // The engine keeps asking for values and does not give up after the first unreadable page.
  EXPECT_GE(CountCmd("snmpget", seq), 2);
  EXPECT_TRUE(d.LinkOK) << "a page that is not JSON still shows the chassis is there";

  f.bad_answer = "text";
  f.only = "";
  f.every = 2;
  sim->set_faults(0, f);
  seq = sim->last_seq();
  ASSERT_TRUE(Run([&] { return CountCmd("board", seq) >= 3 && CountCmd("alarms", seq) >= 3; }));

  sim->set_faults(0, chassis_sim::Faults{});
  // Only the chassis drops the session. The engine has to notice it from the answers and log in
  // again without being told.
  sim->expire_sessions(0);
  seq = sim->last_seq();
  ASSERT_TRUE(Run([&] { return CountCmd("login", seq) >= 1 && CountCmd("board", seq) >= 3; }));
  EXPECT_TRUE(d.Thr.LoggedIn);
  // Covers the whole test: none of the three disturbances may be taken for a lost link.
  EXPECT_EQ(station.count(kLost, 1), 0);
}

TEST_F(PollE2E, PollingOffAndOnLogsInAnewAndForgetsAlarms) {
  StartSim();
  // Raised before the node exists, so the very first alarm answer already brings it.
  sim->raise_alarm(0, chassis_sim::Alarm{".4.2.11.0", 2, kAlarmName, 0, 1});
  T3UDev& d = Node(1);
  ASSERT_TRUE(Run([&] { return station.count(kAlarmName, 1) == 1; }));
  // The checks that follow come without any pumping, so this call itself must empty the alarm list
  // and end the session.
  DEV_POLL_ONOFF(1, d, 0);
  EXPECT_TRUE(d.Alarms.empty());
  EXPECT_FALSE(d.Thr.LoggedIn);
  // Lets a request that was already under way finish. The 500 ms after that must stay quiet,
  // although polling at one request per 100 ms would have made about five.
  PumpFor(300, true);
  const uint64_t seq = sim->last_seq();
  PumpFor(500, true);
  EXPECT_EQ(sim->last_seq(), seq) << "no request while polling is off";

  DEV_POLL_ONOFF(1, d, 1);
  // The alarm never went away on the chassis. It is reported a second time because switching off
  // emptied the list it is compared with.
  ASSERT_TRUE(Run([&] { return CountCmd("alarms", seq) >= 1 && station.count(kAlarmName, 1) == 2; }));
  const auto cmds = Commands(seq);
  EXPECT_EQ(cmds.front(), "login");
  EXPECT_EQ(station.count(kAlarmName, 0), 0) << "forgotten, not cleared";
}

TEST_F(PollE2E, DeletionAndTheEndOfAllThreadsFinishWhenDevicesNeverAnswer) {
  StartSim(20);
  // Node i + 1 polls chassis i, so nodes 1 to 20 are in use.
  for (int i = 0; i < 20; ++i) Node(i + 1, i);
  ASSERT_TRUE(Run([&] { return CountCmd("alarms") >= 20; }));
  chassis_sim::Faults f;
  f.silent = true;
  for (int i = 0; i < 20; ++i) sim->set_faults(i, f);
  PumpFor(500, true);  // every thread now waits for an answer that never comes

  const auto t0 = Clock::now();
  Thread_NeedDest(1);
  Thread_DelStart(1);
  ASSERT_TRUE(Run([&] { return station.destroyed.size() == 1; }, 5000));
  // Far below the chassis client's 10 s timeout, so the pending request must be broken off and not
  // waited out.
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(3));

  const auto t1 = Clock::now();
  // Thread_NeedDest is called for all 19 nodes before the first Thread_DelStart, so the threads
  // can end side by side. One after another, at up to a second each, they would not fit into the 3
  // s below.
  for (int n = 2; n <= 20; ++n) Thread_NeedDest(n);
  for (int n = 2; n <= 20; ++n) Thread_DelStart(n);
  ASSERT_TRUE(Run([&] { return PollThreadsAlive() == 0; }, 5000));
  EXPECT_LT(Clock::now() - t1, std::chrono::seconds(3));
  EXPECT_EQ(station.destroyed.size(), 20u);
  // The entries in the node table must be free again, not merely without a thread.
  for (int n = 1; n <= 20; ++n) EXPECT_FALSE(DEVS[n].Used);
}

TEST_F(PollE2E, RegeneratorDataRequestRunsBesideTheMainThread) {
  // Space, quote and ampersand have a meaning in a URL or in JSON, so this password gets through
  // only if it is escaped for both.
  StartSim(1, "a b\"c&d");
  // Added without a poll thread, so the log holds nothing but the requests of DKvar6 itself.
  T3UDev& d = Add(1, NK_3U, "127.0.0.2");
  d.Pass = "a b\"c&d";
  d.Slots[8].DataTime = 0;
  // A chassis that answers late: the call returns long before its two answers could.
  chassis_sim::Faults slow;
  // Two answers at 400 ms each take 800 ms, well over the 300 ms allowed for the call.
  slow.delay_ms = 400;
  sim->set_faults(0, slow);
  const auto t0 = Clock::now();
  DKvar6(1, 8, 2);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(300)) << "the main thread does not wait";
  EXPECT_EQ(d.Slots[8].DataTime, 0) << "set only once both requests are over";
  ASSERT_TRUE(Run([&] { return d.Slots[8].DataTime != 0; }, 5000));
  sim->set_faults(0, chassis_sim::Faults{});
  const auto cmds = Commands();
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0], "login");
  EXPECT_EQ(cmds[1], "snmpset");
  EXPECT_EQ(sim->stats(0).logins, 1u) << "the password arrived whole";
  // Slot 8 appears inside the key and the third argument, 2, as the value.
  EXPECT_NE(sim->log()[1].json.find("\".4.8.6.0\":2"), std::string::npos) << sim->log()[1].json;

  // A chassis that is gone: both requests fail, the time is still set.
  ASSERT_TRUE(sim->stop_chassis(0));
  d.Slots[8].DataTime = 0;
  DKvar6(1, 8, 1);
  ASSERT_TRUE(Run([&] { return d.Slots[8].DataTime != 0; }, 5000));

  // An address that is not one: nothing leaves.
  ASSERT_TRUE(sim->start_chassis(0));
  const uint64_t seq = sim->last_seq();
  // The extra characters would turn into a path and a query if the text were pasted into a URL.
  d.Thr.IP = "127.0.0.2/x?";
  d.Slots[8].DataTime = 0;
  DKvar6(1, 8, 1);
  PumpFor(300, true);
  EXPECT_EQ(sim->last_seq(), seq);
  // The time is set here too, so whoever waits for it is released even when no request was made.
  EXPECT_NE(d.Slots[8].DataTime, 0);

  // EXPECT_THROW sees only what is thrown in the calling thread, so slot and node must be checked
  // before the work is handed over.
  EXPECT_THROW(DKvar6(1, 23, 1), std::out_of_range);
  EXPECT_THROW(DKvar6(0, 8, 1), std::out_of_range);
}

TEST_F(PollE2E, PingNodeWhoseNameResolvesToNothing) {
  T3UDev& d = Add(1, NK_OTHER, "no-such-node.invalid");
  TThrHttp_Create(1, NK_OTHER);
  DEV_POLL_ONOFF(1, d, 1);
  ASSERT_TRUE(Run([&] { return station.count(kLost, 1) >= 1; }, 10000));
  // The same rule as for a chassis: three failures are already counted when the fourth reports the
  // loss.
  EXPECT_EQ(station.no_ans[0], 3u);

  T3UDev& up = Add(2, NK_OTHER, "127.0.0.9");
  TThrHttp_Create(2, NK_OTHER);
  DEV_POLL_ONOFF(2, up, 1);
  // Three answers give a false loss or a repeated event time to appear before the checks.
  ASSERT_TRUE(Run([&] { return up.Thr.AnsCount >= 3; }, 10000));
  EXPECT_TRUE(up.LinkOK);
  // The loss of node 1 must not be booked on node 2, and a node that answers from its first ping
  // has nothing to report.
  EXPECT_EQ(station.texts(2).size(), 0u);
}

}  // namespace
