// Poll threads with a hand-driven main queue: the steps of a pass, the refusal while an
// answer waits, counting of missing answers, pausing, deletion and the end of every
// thread. The HTTP exchanges go to a small server on 127.0.0.1; echoes go to a fake.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "answers.h"
#include "http_api.h"
#include "http_stub.h"
#include "poll_fixture.h"
#include "session.h"

using namespace polltest;
using Clock = std::chrono::steady_clock;

namespace {

std::string g_url;                      // what step 0 hands a KV-3U node
std::vector<std::string> g_answers;     // answers the decoding got, in order
std::vector<std::pair<int, int>> g_steps;  // (node, step) as reported
std::atomic<bool> g_echo_ok{false};
std::atomic<int> g_echoes{0};
std::vector<std::string> g_echo_hosts;
std::mutex g_echo_mu;

std::string StandInSetCmd(int, T3UDev& d) {
  if (d.DevType == NK_3U) return g_url;
  if (d.DevType == NK_REG) return "";
  return std::string(d.Thr.IP);
}

void StandInGetInf(int node, T3UDev& d, bool has_answer, const std::string& text) {
  DEV_CHECK_ANS_OR_NO(node, d);
  if (!has_answer) {
    fInc(d.NoAns);
    return;
  }
  d.NoAns = 0;
  g_answers.push_back(text);
}

bool FakePing(const std::string& host, const std::atomic<bool>&) {
  g_echoes.fetch_add(1);
  std::lock_guard lk(g_echo_mu);
  g_echo_hosts.push_back(host);
  return g_echo_ok.load();
}

void RecordingOnRes(TThrHttp* sender, int node, TThrCmd step, std::string& data, std::string& err) {
  g_steps.push_back({node, int(step)});
  OnResHTTP(sender, node, step, data, err);
}

int Count(int node, int step) {
  int n = 0;
  for (auto [a, b] : g_steps)
    if (a == node && b == step) ++n;
  return n;
}

class PollThreads : public PollTest {
 protected:
  void SetUp() override {
    PollTest::SetUp();
    g_url.clear();
    g_answers.clear();
    g_steps.clear();
    g_echo_ok = false;
    g_echoes = 0;
    g_echo_hosts.clear();
    PollHooks().SetCmd = &StandInSetCmd;
    PollHooks().GetInf = &StandInGetInf;
    PollHooks().GetInfHttp = nullptr;
    PollHooks().Ping = &FakePing;
    PollHooks().HttpPeriodMs = 10;
    PollHooks().PingPeriodMs = 20;
  }

  TThrHttp* Start(int n, TNodeKind kind, const std::string& ip = "127.0.0.1") {
    T3UDev& d = Add(n, kind, ip);
    TThrHttp* t = TThrHttp_Create(n, kind);
    t->OnRes = &RecordingOnRes;
    EXPECT_TRUE(t->Suspended()) << "created paused";
    DEV_POLL_ONOFF(n, d, 1);
    return t;
  }

  // Starts deleting node n the way the station does (request, then the tick) and
  // returns how long it took until the node was removed (or -1).
  long DeleteAndTime(int n) {
    const auto t0 = Clock::now();
    Thread_NeedDest(n);
    Thread_DelStart(n);
    const bool gone =
        PumpUntil([&] { return std::find(notify.destroyed.begin(), notify.destroyed.end(), n) != notify.destroyed.end(); },
                  10000);
    if (!gone) return -1;
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
  }
};

TEST_F(PollThreads, KV3UPassAsksChecksThenRequestsAndHandsTheAnswerOver) {
  std::atomic<int> served{0};
  HttpStub stub([&](const std::string&) { return StubAnswer{StubAnswer::Body, "answer " + std::to_string(++served)}; });
  g_url = stub.url("/api.php?json=%7B%22cmd%22:%22board%22%7D");
  Start(1, NK_3U);
  ASSERT_TRUE(PumpUntil([] { return g_answers.size() >= 3; }, 5000, true));

  EXPECT_EQ(g_answers[0], "answer 1");
  EXPECT_EQ(g_answers[1], "answer 2");
  EXPECT_EQ(g_answers[2], "answer 3");
  EXPECT_EQ(stub.targets()[0], "/api.php?json=%7B%22cmd%22:%22board%22%7D");
  // Every request step follows a buffer check, every received step follows a request.
  for (std::size_t i = 0; i < g_steps.size(); ++i) {
    if (g_steps[i].second == THR_GETCMD) {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(g_steps[i - 1].second, THR_CHECKBUF);
    }
    if (g_steps[i].second == THR_RECVD) {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(g_steps[i - 1].second, THR_GETCMD);
    }
  }
  EXPECT_EQ(g_steps[0], std::make_pair(1, int(THR_CHECKBUF)));
}

TEST_F(PollThreads, NoNewRequestWhileTheAnswerWaitsUnread) {
  std::atomic<int> served{0};
  HttpStub stub([&](const std::string&) { return StubAnswer{StubAnswer::Body, "answer " + std::to_string(++served)}; });
  g_url = stub.url("/api.php");
  PollHooks().TakeAtOnce = false;
  Start(1, NK_3U);
  // The receive timer does not run: the first answer stays in the buffer.
  ASSERT_TRUE(PumpUntil([] { return DEV_BUFS[1].Len > 0; }, 5000));
  const int checks = Count(1, THR_CHECKBUF);
  PumpFor(300);
  EXPECT_EQ(stub.requests(), 1);
  EXPECT_GT(Count(1, THR_CHECKBUF), checks + 5) << "the thread keeps asking";
  EXPECT_EQ(Count(1, THR_GETCMD), 1) << "but is refused each time";
  EXPECT_EQ(DEV_BUFS[1].Buf, "answer 1");

  ASSERT_TRUE(PumpUntil([] { return g_answers.size() >= 2; }, 5000, true));
  EXPECT_EQ(g_answers[0], "answer 1");
  EXPECT_EQ(g_answers[1], "answer 2");
}

TEST_F(PollThreads, AnswersAreTakenAtOnceWithoutTheReceiveTimer) {
  std::atomic<int> served{0};
  HttpStub stub([&](const std::string&) { return StubAnswer{StubAnswer::Body, "answer " + std::to_string(++served)}; });
  g_url = stub.url("/api.php");
  Start(1, NK_3U);
  Start(2, NK_OTHER);
  g_echo_ok = true;
  ASSERT_TRUE(PumpUntil([&] { return g_answers.size() >= 3 && DEVS[2].Thr.AnsCount >= 3; }, 5000, false));
  EXPECT_EQ(g_answers[0], "answer 1");
  EXPECT_EQ(g_answers[2], "answer 3");
  EXPECT_EQ(Count(1, THR_CHECKBUF), Count(1, THR_GETCMD)) << "never refused: the buffer is free by the next ask";
}

TEST_F(PollThreads, MissingAnswersAreCountedAndPollingGoesOn) {
  HttpStub stub([](const std::string&) { return StubAnswer{StubAnswer::Close, ""}; });
  g_url = stub.url("/api.php");
  Start(1, NK_3U);
  ASSERT_TRUE(PumpUntil([] { return DEVS[1].NoAns >= 6; }, 5000, true));
  EXPECT_EQ(notify.texts(1), std::vector<std::string>{kLost}) << "lost once, at the 4th failure";
  EXPECT_GE(stub.requests(), 6);
}

// The engine's own decoding: a chassis answering garbage is lost like a silent one (the
// answers are read on the poll thread, judged on the main thread); polling goes on and
// the first readable answer brings the link back.
TEST_F(PollThreads, GarbageAnswersAreFailedExchanges) {
  PollHooks().GetInf = &PAK_GET_INF;
  PollHooks().GetInfHttp = &PAK_GET_INF_HTTP;
  std::atomic<bool> speaks{false};
  HttpStub stub([&](const std::string&) {
    return StubAnswer{StubAnswer::Body, speaks.load() ? "{\"cmd\":\"snmpset\"}" : "<html>Service Unavailable</html>"};
  });
  g_url = stub.url("/api.php");
  Start(1, NK_3U);
  DEVS[1].Thr.LoggedIn = true;
  ASSERT_TRUE(PumpUntil([] { return DEVS[1].NoAns >= 6; }, 5000, true));
  EXPECT_EQ(notify.texts(1), std::vector<std::string>{kLost}) << "lost once, at the 4th failure";
  EXPECT_EQ(DEVS[1].Thr.AnsCount, 0);
  speaks = true;
  ASSERT_TRUE(PumpUntil([] { return DEVS[1].LinkOK; }, 5000, true));
  EXPECT_EQ(notify.texts(1), (std::vector<std::string>{kLost, kUp}));
  EXPECT_EQ(DEVS[1].NoAns, 0u);
}

// An answer cut at its limit is a failed exchange after which the node waits as long as
// after a silent device, instead of downloading the limit again at every pass.
TEST_F(PollThreads, AnswerOverTheLimitBacksOff) {
  const std::string huge(API_ANSWER_MAX + 1, 'x');
  HttpStub stub([&](const std::string&) { return StubAnswer{StubAnswer::Body, huge}; });
  g_url = stub.url("/api.php");
  Start(1, NK_3U);
  ASSERT_TRUE(PumpUntil([] { return DEVS[1].NoAns >= 1; }, 5000, true));
  PumpFor(1500, true);
  EXPECT_EQ(stub.requests(), 1) << "no second download within the pause (period 10 ms)";
  EXPECT_EQ(DEVS[1].NoAns, 1u);
  EXPECT_TRUE(g_answers.empty());
}

TEST_F(PollThreads, PingNodeLosesAndRegainsItsLink) {
  Start(1, NK_OTHER, "127.0.0.9");
  ASSERT_TRUE(PumpUntil([&] { return !notify.events.empty(); }, 5000, true));
  EXPECT_EQ(notify.texts(1), std::vector<std::string>{kLost});
  EXPECT_EQ(g_echoes.load(), 4) << "lost at the 4th failed echo";
  g_echo_ok = true;
  ASSERT_TRUE(PumpUntil([&] { return notify.events.size() >= 2; }, 5000, true));
  EXPECT_EQ(notify.texts(1), (std::vector<std::string>{kLost, kUp}));
  EXPECT_EQ(g_echoes.load(), 5) << "back at the first reply";
  std::lock_guard lk(g_echo_mu);
  EXPECT_EQ(g_echo_hosts.front(), "127.0.0.9");
}

TEST_F(PollThreads, UdpNodeIsPingedOnlyWithoutTheDecoder) {
  NO_MONITOR = false;
  Start(1, NK_2U);
  DEV_BUFS[1].Buf = "~datagrams~";
  ASSERT_TRUE(PumpUntil([] { return Count(1, THR_RECVD) >= 3; }, 5000, true));
  EXPECT_EQ(g_echoes.load(), 0);
  EXPECT_EQ(Count(1, THR_GETCMD), 0);
  EXPECT_EQ(DEV_BUFS[1].Buf, "~datagrams~") << "released, left for the frame extraction";

  NO_MONITOR = true;
  ASSERT_TRUE(PumpUntil([] { return g_echoes.load() >= 3; }, 5000, true));
}

TEST_F(PollThreads, PollingOffStopsStepsAndClearsTheNode) {
  HttpStub stub([](const std::string&) { return StubAnswer{StubAnswer::Body, "{}"}; });
  g_url = stub.url("/api.php");
  TThrHttp* t = Start(1, NK_3U);
  T3UDev& d = DEVS[1];
  ASSERT_TRUE(PumpUntil([] { return g_answers.size() >= 2; }, 5000, true));
  d.Thr.LoggedIn = true;
  d.CMDN = STG_ALARMS;
  d.Alarms.push_back(TALARMS{0, 1, "Авария", 1, ".1"});

  DEV_POLL_ONOFF(1, d, 2);  // toggle: off
  EXPECT_FALSE(d.Poll);
  EXPECT_TRUE(t->Suspended());
  EXPECT_TRUE(d.Alarms.empty());
  EXPECT_FALSE(d.Thr.LoggedIn);
  EXPECT_EQ(d.CMDN, STG_LOGIN);
  EXPECT_TRUE(d.Used);
  PumpFor(50, true);  // a step under way may still finish
  const std::size_t steps = g_steps.size();
  const int requests = stub.requests();
  PumpFor(300, true);
  EXPECT_EQ(g_steps.size(), steps) << "a paused thread takes no step";
  EXPECT_EQ(stub.requests(), requests);

  notify.survey_cleared.clear();
  DEV_POLL_ONOFF(1, d, 2);  // toggle: on
  EXPECT_TRUE(d.Poll);
  EXPECT_FALSE(t->Suspended());
  EXPECT_EQ(notify.survey_cleared, std::vector<int>{1});
  ASSERT_TRUE(PumpUntil([&] { return stub.requests() > requests; }, 5000, true));

  const std::string log = mlog_take_pending();
  EXPECT_NE(log.find("POLL: False  Suspded: True"), std::string::npos) << log;
  EXPECT_NE(log.find("POLL: True  Suspded: False"), std::string::npos) << log;
}

std::atomic<int> g_throws{0};
void ThrowingOnRes(TThrHttp* sender, int node, TThrCmd step, std::string& data, std::string& err) {
  if (g_throws.fetch_sub(1) > 0) throw std::runtime_error("station failed");
  RecordingOnRes(sender, node, step, data, err);
}

TEST_F(PollThreads, AFailingStepNeverStopsTheNodesPolling) {
  HttpStub stub([](const std::string&) { return StubAnswer{StubAnswer::Body, "{}"}; });
  g_url = stub.url("/api.php");
  TThrHttp* t = Start(1, NK_3U);
  g_throws = 6;  // the first steps of several passes fail
  t->OnRes = &ThrowingOnRes;
  ASSERT_TRUE(PumpUntil([] { return g_answers.size() >= 2; }, 5000, true));
}

TEST_F(PollThreads, RestoringThePollSwitchAfterAMapLoad) {
  T3UDev& on = Add(1, NK_OTHER);
  on.PollSaved = true;
  T3UDev& off = Add(2, NK_OTHER);
  off.PollSaved = false;
  TThrHttp* t1 = TThrHttp_Create(1, NK_OTHER);
  TThrHttp* t2 = TThrHttp_Create(2, NK_OTHER);
  DEV_POLL_ONOFF(1, on, 3);
  DEV_POLL_ONOFF(2, off, 3);
  EXPECT_TRUE(on.Poll);
  EXPECT_FALSE(t1->Suspended());
  EXPECT_FALSE(off.Poll);
  EXPECT_TRUE(t2->Suspended());
}

TEST_F(PollThreads, DeletingAPausedNodeStillEndsItsThread) {
  // Never started, and started then paused.
  Add(1, NK_3U);
  TThrHttp_Create(1, NK_3U);
  Start(2, NK_OTHER);
  PumpFor(100, true);
  DEV_POLL_ONOFF(2, DEVS[2], 0);

  EXPECT_GE(DeleteAndTime(1), 0);
  EXPECT_GE(DeleteAndTime(2), 0);
  EXPECT_EQ(DEV_THREADS[1], nullptr);
  EXPECT_EQ(DEV_THREADS[2], nullptr);
  EXPECT_FALSE(DEVS[1].Used);
  EXPECT_FALSE(DEVS[2].Used);
  ASSERT_EQ(notify.tree_texts.size(), 2u);
  EXPECT_EQ(notify.tree_texts[0].text, "Удаление...");
  EXPECT_TRUE(PumpUntil([] { return PollThreadsAlive() == 0; }, 2000));
}

TEST_F(PollThreads, DeletionFinishesWhenTheDeviceNeverAnswers) {
  HttpStub stub([](const std::string&) { return StubAnswer{StubAnswer::Silent, ""}; });
  g_url = stub.url("/api.php");
  Start(1, NK_3U);
  ASSERT_TRUE(PumpUntil([&] { return stub.requests() >= 1; }, 5000));
  PumpFor(50);
  const long ms = DeleteAndTime(1);
  EXPECT_GE(ms, 0) << "the node was never removed";
  EXPECT_LT(ms, 3000) << "a waiting exchange is cut short";
  EXPECT_TRUE(g_answers.empty());
  EXPECT_TRUE(notify.events.empty()) << "an ended exchange is no missing answer";
}

TEST_F(PollThreads, DeletionDuringTheTickEndsWithoutAThread) {
  Add(1, NK_OTHER);
  DEVS[1].DelReq = true;
  Thread_DelStart(1);
  EXPECT_TRUE(DEVS[1].DelStarted);
  EXPECT_TRUE(PumpUntil([&] { return !notify.destroyed.empty(); }, 2000));
  EXPECT_NE(mlog_take_pending().find("удаление потока: не найден указатель"), std::string::npos);
}

TEST_F(PollThreads, EveryThreadEndsWhenTheMainLoopStops) {
  HttpStub stub([](const std::string&) { return StubAnswer{StubAnswer::Silent, ""}; });
  g_url = stub.url("/api.php");
  for (int n = 1; n <= 20; ++n) Start(n, NK_3U);
  for (int n = 21; n <= 40; ++n) Start(n, NK_OTHER);
  PumpFor(200, true);
  // Every thread is told to end, then the main loop is gone before it serves their
  // last steps. (Told after the shutdown, the threads could already have freed
  // themselves.)
  const auto t0 = Clock::now();
  for (int n = 1; n <= 40; ++n) DEV_THREADS[n]->Terminate();
  queue.shutdown();
  while (PollThreadsAlive() > 0 && Clock::now() - t0 < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(PollThreadsAlive(), 0);
  for (int n = 1; n <= 40; ++n) DEV_THREADS[n] = nullptr;  // freed by themselves
}

TEST_F(PollThreads, ThreadsNotToldToEndStopWithTheMainLoopToo) {
  for (int n = 1; n <= 10; ++n) Start(n, NK_OTHER);
  PumpFor(100, true);
  queue.shutdown();
  const auto t0 = Clock::now();
  while (PollThreadsAlive() > 0 && Clock::now() - t0 < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(PollThreadsAlive(), 0);
  for (int n = 1; n <= 10; ++n) DEV_THREADS[n] = nullptr;
}

TEST_F(PollThreads, KindChangeReplacesTheThreadAndKeepsTheNode) {
  TThrHttp* old = Start(1, NK_OTHER);
  PumpFor(100, true);
  DEVS[1].DevType = NK_REG;
  Thread_ChangeKind(1, NK_REG);
  EXPECT_NE(DEV_THREADS[1], old);
  EXPECT_FALSE(DEV_THREADS[1]->Suspended()) << "runs like the old one";
  ASSERT_TRUE(PumpUntil([] { return PollThreadsAlive() == 1; }, 3000));
  EXPECT_TRUE(notify.destroyed.empty());
  EXPECT_TRUE(DEVS[1].Used);
  EXPECT_NE(mlog_take_pending().find("Error ID 2001"), std::string::npos) << "old reports refused";
  // The new thread asks, but a regenerator never sends a request.
  DEV_THREADS[1]->OnRes = &RecordingOnRes;
  g_steps.clear();
  ASSERT_TRUE(PumpUntil([] { return Count(1, THR_GETCMD) >= 3; }, 3000, true));
  EXPECT_EQ(Count(1, THR_RECVD), 0);
}

TEST_F(PollThreads, UnresolvableHostCountsAsNoAnswer) {
  PollHooks().Ping = nullptr;  // the real echo: an empty address resolves to nothing
  Start(1, NK_OTHER, "");
  ASSERT_TRUE(PumpUntil([] { return DEVS[1].NoAns >= 4; }, 5000, true));
  EXPECT_EQ(notify.texts(1), std::vector<std::string>{kLost});
}

TEST_F(PollThreads, KindWithoutPollingOnlyWaitsToEnd) {
  Start(1, TNodeKind(9));
  PumpFor(100, true);
  EXPECT_TRUE(g_steps.empty());
  EXPECT_GE(DeleteAndTime(1), 0);
  EXPECT_TRUE(PumpUntil([] { return PollThreadsAlive() == 0; }, 2000));
}

int RefuseThread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST_F(PollThreads, ThreadTheSystemRefusesStaysPausedUntilItCanStart) {
  PollHooks().CreateThread = &RefuseThread;
  TThrHttp* t = Start(1, NK_OTHER, "127.0.0.9");
  EXPECT_TRUE(DEVS[1].Poll);
  EXPECT_TRUE(t->Suspended()) << "no thread does its work: it must not look like it polls";
  PumpFor(200, true);
  EXPECT_EQ(g_echoes.load(), 0);
  EXPECT_NE(mlog_take_pending().find("poll thread not started: error " + std::to_string(EAGAIN)), std::string::npos);

  // Switched on again once the system has room: the thread starts and polls.
  PollHooks().CreateThread = nullptr;
  DEV_POLL_ONOFF(1, DEVS[1], 1);
  EXPECT_FALSE(t->Suspended());
  EXPECT_TRUE(PumpUntil([] { return g_echoes.load() >= 2; }, 5000, true));
}

// Taking one of the first results costs the main loop 10 ms here, so that they pile up
// beyond what the ticker may spend in one job. Whatever waits beyond that share is taken
// by the next job, in order, and other work of the main loop gets its turn in between.
constexpr int kSlowResults = 48;
std::atomic<int> g_slow_results{0};
void SlowOnRes(TThrHttp* sender, int node, TThrCmd step, std::string& data, std::string& err) {
  if (step == THR_RECVD) {
    if (g_slow_results.load() < kSlowResults) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    g_slow_results.fetch_add(1);
  }
  RecordingOnRes(sender, node, step, data, err);
}

TEST_F(PollThreads, SlowResultsLeaveTheMainLoopTurnsAndNoneIsLost) {
  constexpr int kNodes = 24;
  g_slow_results = 0;
  for (int n = 1; n <= kNodes; ++n) Start(n, NK_OTHER, "127.0.0." + std::to_string(n))->OnRes = &SlowOnRes;

  // Another main-loop job every millisecond: how many results were taken between two
  // of its turns.
  std::atomic<bool> probing{true};
  // Main thread only; owned by the jobs too, since the last of them run in TearDown.
  const auto seen_ptr = std::make_shared<std::vector<int>>();
  std::vector<int>& seen = *seen_ptr;
  std::thread prober([&probing, seen_ptr, this] {
    while (probing.load()) {
      queue.post([seen_ptr] { seen_ptr->push_back(g_slow_results.load()); });
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const bool all = PumpUntil(
      [] {
        if (g_slow_results.load() < kSlowResults) return false;
        for (int n = 1; n <= kNodes; ++n)
          if (Count(n, THR_RECVD) < 3) return false;
        return true;
      },
      15000, true);
  probing = false;
  prober.join();
  EXPECT_TRUE(all) << "every node's results are taken";
  int largest = 0;  // while the results were slow
  for (std::size_t i = 1; i < seen.size() && seen[i] <= kSlowResults; ++i)
    largest = std::max(largest, seen[i] - seen[i - 1]);
  EXPECT_GT(largest, 0);
  EXPECT_LE(largest, 8) << "results taken in one go while other work waited";
}

}  // namespace
