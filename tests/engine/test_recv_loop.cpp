// The receive side without threads: the steps as OnResHTTP takes them, the receive
// timer's pass over the buffers and the link verdict.
#include <gtest/gtest.h>

#include <stdexcept>

#include "mlog.h"
#include "poll_fixture.h"
#include "session.h"

using namespace polltest;

namespace {

std::vector<std::string> g_answers;
std::vector<int> g_regs_off;
std::vector<std::string> g_sent_frames;
std::string g_next_url;

// The link bookkeeping of the answer decoding: the verdict first, then the count.
void StandInGetInf(int node, T3UDev& d, bool has_answer, const std::string& text) {
  // The verdict sees the count left by the earlier exchanges: at the fourth silence in a row it
  // reads 3, and only afterwards does the count become 4.
  DEV_CHECK_ANS_OR_NO(node, d);
  if (!has_answer) {
    fInc(d.NoAns);
    return;
  }
  // Both counters are written before the possible throw below. DecodingErrorEndsOnlyThatAnswer
  // relies on this order when it expects AnsCount 1 for an answer whose decoding failed.
  fInc(d.Thr.AnsCount);
  d.NoAns = 0;
  if (text == "throw") throw std::runtime_error("bad answer");
  g_answers.push_back(text);
}

std::string StandInSetCmd(int, T3UDev&) {
  if (g_next_url == "throw") throw std::out_of_range("slot");
  return g_next_url;
}

void StandInRegOff(int node, const T3UDev&) { g_regs_off.push_back(node); }

// Frames are written "~...~" without stuffing in these tests.
bool SimpleExtract(std::string& buf, std::string& msg) {
  // Takes the first complete frame including both marks and erases everything up to its closing
  // mark, stray leading bytes too: "xx~ab~~c" yields "~ab~" and leaves "~c". Without a second mark
  // it returns false and leaves the buffer untouched, so a partial frame can be completed later.
  const auto a = buf.find('~');
  if (a == std::string::npos) return false;
  const auto b = buf.find('~', a + 1);
  if (b == std::string::npos) return false;
  msg = buf.substr(a, b - a + 1);
  buf.erase(0, b + 1);
  return true;
}
void RecordFrame(int, const std::string& f) { g_sent_frames.push_back(f); }

// A frame of number in line `number` on channel bit `ch` with a correct check byte.
std::string Frame(int number, int ch, bool good_xor = true) {
  std::string f = "~";
  // Bit 7 carries the channel and the low bits count down from 127: number 3 gives 0x7C on channel
  // 0 and 0xFC on channel 1. Number 1 on channel 0 would give 0x7E, the mark itself, which
  // SimpleExtract would take for the end of the frame.
  f += char((ch << 7) | (127 - number));
  f += char(0x15);
  // The XOR runs over the opening mark, both content bytes and the closing mark. The two marks
  // cancel out, so Frame(3, 0) gets 0x7C ^ 0x15 = 0x69; the bad variant flips the lowest bit and
  // sends 0x68.
  unsigned char x = 0;
  for (unsigned char c : f) x ^= c;
  x ^= '~';  // the closing mark
  f += char(good_xor ? x : x ^ 1);
  f += '~';
  return f;
}

// Plays both sides of the exchange in sequence: Step() stands for a poll thread's report and
// TimerRecvTimer() for the receive timer. A test can therefore look at the buffer between the two.
class RecvLoop : public PollTest {
 protected:
  void SetUp() override {
    PollTest::SetUp();
    g_answers.clear();
    g_regs_off.clear();
    g_sent_frames.clear();
    g_next_url.clear();
    PollHooks().GetInf = &StandInGetInf;
    PollHooks().GetInfHttp = nullptr;
    PollHooks().SetCmd = &StandInSetCmd;
    PollHooks().RegAllDkOff = &StandInRegOff;
    PollHooks().ExtractMsg = &SimpleExtract;
    PollHooks().SendUdpMonitor = &RecordFrame;
  }

  // One step as a poll thread reports it; returns Err as the thread sees it.
  std::string Step(int node, TThrCmd step, std::string& data, std::string err = "") {
    // err is this function's own copy, so the caller gets the verdict only through the return
    // value, while data is a reference and shows the caller the request that was chosen.
    OnResHTTP(nullptr, node, step, data, err);
    return err;
  }
  // No timer pass follows: a failed exchange is counted and judged within the received step
  // itself, unlike an answer, which waits in the buffer.
  void NoAnswer(int node) {
    std::string data;
    Step(node, THR_RECVD, data, "no answer");
  }
  // Runs the timer pass as well, so the answer is already decoded when this returns.
  void Answer(int node, const std::string& body) {
    std::string data = body;
    Step(node, THR_RECVD, data);
    TimerRecvTimer();
  }
};

TEST_F(RecvLoop, RequestStepAsksTheSessionAndSurvivesItsErrors) {
  Add(1, NK_3U);
  std::string data = "old";
  g_next_url = "http://127.0.0.1/api.php?json=%7B%22cmd%22:%22board%22%7D";
  EXPECT_EQ(Step(1, THR_GETCMD, data), "");
  EXPECT_EQ(data, g_next_url);

  g_next_url = "throw";
  data = "old";
  EXPECT_EQ(Step(1, THR_GETCMD, data), "");
  EXPECT_EQ(data, "") << "an error while choosing the request means no request";

  // Out-of-range node numbers are refused and change nothing.
  for (int bad : {0, DEV_MAX + 1, 65535}) {
    // The end step would remove a node if the number were accepted, so an empty notify.destroyed
    // shows the refusal. The data is set anew for each number, and the incoming "x" must come back
    // as an empty error.
    data = "bye bye";
    EXPECT_EQ(Step(bad, THR_END, data, "x"), "");
  }
  EXPECT_TRUE(notify.destroyed.empty());
}

TEST_F(RecvLoop, ReleasedBufferBlocksTheNextRequestUntilTheTimerTakesIt) {
  Add(1, NK_3U);
  std::string data = "{\"cmd\":\"board\"}";
  Step(1, THR_RECVD, data);
  // Len is what marks the buffer as released: 15 is the size of the body. While it is above zero a
  // buffer check is refused, and the timer pass sets it back to 0.
  EXPECT_EQ(DEV_BUFS[1].Len, 15);

  std::string probe = "x";
  EXPECT_EQ(Step(1, THR_CHECKBUF, probe), "buf not processed");
  TimerRecvTimer();
  EXPECT_EQ(DEV_BUFS[1].Len, 0);
  EXPECT_EQ(Step(1, THR_CHECKBUF, probe), "");
  ASSERT_EQ(g_answers.size(), 1u);
  EXPECT_EQ(g_answers[0], "{\"cmd\":\"board\"}");
}

TEST_F(RecvLoop, ReceivedStepFillsTheBufferByKind) {
  struct Case {
    TNodeKind kind;
    bool no_monitor;
    std::string before, data, after;
  };
  const Case cases[] = {
      {NK_3U, false, "old", "answer", "answer"},
      {NK_OTHER, false, "", "Yes", "Yes"},
      {NK_REG, false, "x", "", ""},
      // UDP kinds: gathered datagrams stay, a stale ping result goes.
      {NK_2U, false, "~dgram~", "", "~dgram~"},
      {NK_1U, false, "Yes", "", ""},
      {NK_TP, false, "No", "", ""},
      // Only pinged: the ping result replaces everything.
      {NK_UPS, true, "~dgram~", "Yes", "Yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    Add(1, c.kind);
    NO_MONITOR = c.no_monitor;
    DEV_BUFS[1].Buf = c.before;
    // Content with Len 0 stands for bytes gathered but not yet released; the received step must
    // set Len to the size of whatever it leaves in the buffer.
    DEV_BUFS[1].Len = 0;
    std::string data = c.data;
    Step(1, THR_RECVD, data);
    EXPECT_EQ(DEV_BUFS[1].Buf, c.after);
    EXPECT_EQ(DEV_BUFS[1].Len, int(c.after.size()));
  }
}

TEST_F(RecvLoop, KV3ULinkIsLostAtTheFourthFailureAndBackAtTheFirstAnswer) {
  ResetPollHooks();  // the engine's own answer decoding
  T3UDev& d = Add(1, NK_3U);
  for (int i = 1; i <= 3; ++i) NoAnswer(1);
  EXPECT_TRUE(d.LinkOK);
  EXPECT_TRUE(notify.events.empty());

  // An answer after three failures: the count starts afresh, nothing is reported.
  Answer(1, "{}");
  EXPECT_TRUE(d.LinkOK);
  EXPECT_TRUE(notify.events.empty()) << "an answer never declares the link lost";
  EXPECT_EQ(d.NoAns, 0u);

  for (int i = 1; i <= 3; ++i) NoAnswer(1);
  EXPECT_TRUE(notify.events.empty());
  NoAnswer(1);  // the 4th in a row
  ASSERT_EQ(notify.texts(1), std::vector<std::string>{kLost});
  EXPECT_EQ(notify.events[0].slot, -1);
  EXPECT_EQ(notify.events[0].level, 1);
  EXPECT_FALSE(d.LinkOK);
  NoAnswer(1);
  EXPECT_EQ(notify.events.size(), 1u) << "a lost link is reported once";

  Answer(1, "{}");
  EXPECT_EQ(notify.texts(1), (std::vector<std::string>{kLost, kUp}));
  EXPECT_EQ(notify.events[1].level, 0);
  EXPECT_TRUE(d.LinkOK);
  EXPECT_EQ(notify.norma, 1);
}

// A device that stops speaking the protocol: an answer that is not one JSON object is a
// failed exchange (no reset of the count), so the link is lost after as many of them as
// of silences, with the same event; the next readable answer brings it back.
TEST_F(RecvLoop, KV3UAnswersThatCannotBeReadAreFailedExchanges) {
  ResetPollHooks();  // the engine's own answer decoding
  T3UDev& d = Add(1, NK_3U);
  d.Thr.LoggedIn = true;
  // Each entry fails differently: plain text, HTML, an object cut before its closing brace, valid
  // JSON that is an array, and bytes that are not UTF-8 in front of an object.
  const std::vector<std::string> garbage = {"not json at all", "<html><body>503</body></html>", "{\"cmd\":\"board\"",
                                            "[1,2,3]", "\xff\xfe{}"};
  for (std::size_t i = 0; i < 3; ++i) Answer(1, garbage[i]);
  EXPECT_EQ(d.NoAns, 3u);
  EXPECT_TRUE(d.LinkOK);
  EXPECT_TRUE(notify.events.empty());
  EXPECT_EQ(d.Thr.AnsCount, 0) << "not counted as answers";
  const std::string log = mlog_take_pending();
  EXPECT_NE(log.find("Невозможно распарсить JSON"), std::string::npos);

  Answer(1, garbage[3]);  // the 4th in a row
  ASSERT_EQ(notify.texts(1), std::vector<std::string>{kLost});
  EXPECT_FALSE(d.LinkOK);
  Answer(1, garbage[4]);
  EXPECT_EQ(notify.events.size(), 1u);

  Answer(1, "{}");
  EXPECT_EQ(notify.texts(1), (std::vector<std::string>{kLost, kUp}));
  EXPECT_EQ(d.NoAns, 0u);
  EXPECT_EQ(d.Thr.AnsCount, 1);

  // Mixed with real answers the count starts afresh at each of them.
  for (int round = 0; round < 3; ++round) {
    // The count goes 1, 2, 0 in each round, so six failures in total never become the four in a
    // row that lose the link.
    Answer(1, "garbage");
    Answer(1, "garbage");
    Answer(1, "{}");
  }
  EXPECT_TRUE(d.LinkOK);
  EXPECT_EQ(notify.events.size(), 2u);
}

TEST_F(RecvLoop, PingNodeLostAtTheFourthFailedEchoBackAtTheFirstReply) {
  ResetPollHooks();
  T3UDev& d = Add(1, NK_OTHER);
  for (int i = 1; i <= 3; ++i) NoAnswer(1);
  EXPECT_TRUE(notify.events.empty());
  NoAnswer(1);
  EXPECT_EQ(notify.texts(1), std::vector<std::string>{kLost});
  Answer(1, "Yes");
  EXPECT_EQ(notify.texts(1), (std::vector<std::string>{kLost, kUp}));
  EXPECT_EQ(d.Thr.AnsCount, 1);
  EXPECT_EQ(d.AlrState, ALRS_NONE);
}

TEST_F(RecvLoop, LinkLossForgetsAlarmsMarksRegeneratorsAndRaisesThePopUp) {
  T3UDev& d = Add(7, NK_3U);
  d.Alarms.push_back(TALARMS{0, 3, "Авария питания", 1, ".1"});
  d.AlrState = ALRS_PRESENT;
  d.AlrMasked = true;
  NOW_STAMP_TEXT = "17.12.2026 10:00:00";
  // Three earlier failures are written directly, so the single verdict call below is the one that
  // declares the loss. The fixed time stamp above makes the pop-up text predictable.
  d.NoAns = 3;
  DEV_CHECK_ANS_OR_NO(7, d);
  EXPECT_FALSE(d.LinkOK);
  EXPECT_TRUE(d.Alarms.empty());
  EXPECT_EQ(d.AlrState, ALRS_UNKNOWN);
  EXPECT_FALSE(d.AlrMasked);
  EXPECT_EQ(g_regs_off, std::vector<int>{7});
  ASSERT_EQ(notify.alerts.size(), 1u);
  EXPECT_EQ(notify.alerts[0].node, 7);
  EXPECT_EQ(notify.alerts[0].text, "17.12.2026 10:00:00 Потеря связи с устройством");
  EXPECT_EQ(notify.norma, 0);
}

TEST_F(RecvLoop, VerdictLimitsByKind) {
  CFG_2U_REQ_COUNTER = 5;
  CFG_ALIEN_REQ_COUNTER = 3;
  CFG_3U_REQ_COUNTER = 2;
  struct Case {
    TNodeKind kind;
    uint32_t no_ans;
    bool up;
  };
  // The comparison differs by kind: with these settings a 2U node is lost on reaching its limit of
  // 5 and a pinged one on reaching 3, but a 3U node only above its limit, so 2 is still up and 3
  // is lost.
  const Case cases[] = {
      {NK_2U, 4, true},    {NK_2U, 5, false},  {NK_TP, 5, false},  {NK_OTHER, 2, true},
      {NK_OTHER, 3, false}, {NK_3U, 2, true},  {NK_3U, 3, false},  {TNodeKind(9), 3, false},
      {NK_REG, 1000, true},  // a regenerator's link is kept by its session
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.kind)) + "/" + std::to_string(c.no_ans));
    T3UDev& d = Add(1, c.kind);
    d.NoAns = c.no_ans;
    DEV_CHECK_ANS_OR_NO(1, d);
    EXPECT_EQ(d.LinkOK, c.up);
  }
}

TEST_F(RecvLoop, PendingEndsWithTheFirstVerdict) {
  T3UDev& fresh = Add(1, NK_3U);
  T3UDev& failing = Add(2, NK_3U);
  failing.NoAns = 1;
  T3UDev& dead = Add(3, NK_OTHER);
  dead.NoAns = 3;
  // No buffer holds an answer here, so the timer pass must settle Pending from NoAns alone. A
  // count of 1 is neither clear nor at the limit, which keeps the second node pending until its
  // count is raised to 3.
  TimerRecvTimer();
  EXPECT_FALSE(fresh.Pending) << "NoAns 0 after clearing";
  EXPECT_TRUE(failing.Pending);
  EXPECT_FALSE(dead.Pending) << "the ping limit is reached";
  failing.NoAns = 3;
  TimerRecvTimer();
  EXPECT_FALSE(failing.Pending);
}

TEST_F(RecvLoop, DecodingErrorEndsOnlyThatAnswer) {
  Add(1, NK_3U);
  Add(2, NK_3U);
  std::string a = "throw", b = "{\"ok\":1}";
  // Both answers are released before the one timer pass, so the exception has to be caught per
  // node. The failed answer's buffer is freed too; otherwise every later buffer check of that node
  // would be refused.
  Step(1, THR_RECVD, a);
  Step(2, THR_RECVD, b);
  TimerRecvTimer();
  EXPECT_EQ(g_answers, std::vector<std::string>{"{\"ok\":1}"});
  EXPECT_EQ(DEV_BUFS[1].Len, 0);
  EXPECT_EQ(DEVS[1].Thr.AnsCount, 1) << "what was stored before the error stays";
}

TEST_F(RecvLoop, UdpFramesAreCheckedAndSentByChannel) {
  NO_MONITOR = false;
  struct Case {
    const char* pair;
    int ch;
    bool sent;
  };
  // Pair "A" accepts channel 0, "B" channel 1 and "AB" both. The channel decides only whether a
  // frame is passed on, not whether it counts as an answer.
  const Case cases[] = {{"A", 0, true}, {"A", 1, false}, {"B", 1, true}, {"B", 0, false}, {"AB", 0, true}, {"AB", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pair) + std::to_string(c.ch));
    T3UDev& d = Add(1, NK_2U);
    d.Thr.Trakt = 3;
    d.Thr.Pair = c.pair;
    // Starts above zero so that the reset by a matching frame is visible.
    d.NoAns = 7;
    g_sent_frames.clear();
    DEV_BUFS[1].Buf = Frame(3, c.ch);
    std::string none;
    // A received step without data releases the gathered datagrams; the timer pass then extracts
    // the frames.
    Step(1, THR_RECVD, none);
    TimerRecvTimer();
    EXPECT_EQ(g_sent_frames.size(), c.sent ? 1u : 0u);
    EXPECT_EQ(d.NoAns, 0u) << "a frame of the node's number is an answer on either channel";
  }

  // A bad check byte or a foreign number: dropped, the count goes on.
  T3UDev& d = Add(1, NK_2U);
  d.Thr.Trakt = 3;
  d.NoAns = 7;
  g_sent_frames.clear();
  // The first frame fails on its check byte and the second carries number 4 while the node has 3.
  // Both are consumed, and the lone mark stays.
  DEV_BUFS[1].Buf = Frame(3, 0, false) + Frame(4, 0) + "~";
  std::string none;
  Step(1, THR_RECVD, none);
  TimerRecvTimer();
  EXPECT_TRUE(g_sent_frames.empty());
  EXPECT_EQ(d.NoAns, 7u);
  EXPECT_EQ(DEV_BUFS[1].Buf, "~") << "an incomplete frame waits for the rest";
}

TEST_F(RecvLoop, UdpNodeOnlyPingedShowsNoBoards) {
  NO_MONITOR = true;
  T3UDev& d = Add(1, NK_2U);
  d.Slots[3].Present = true;
  d.AlrState = ALRS_PRESENT;
  d.NoAns = 4;
  Answer(1, "Yes");
  EXPECT_FALSE(d.Slots[3].Present);
  EXPECT_EQ(d.AlrState, ALRS_NONE);
  EXPECT_EQ(d.NoAns, 0u);
}

TEST_F(RecvLoop, EndOfThreadRemovesOnlyTheNodeOfThatThread) {
  Add(1, NK_3U);
  // The two made-up pointers serve as identities only: the end step compares its sender with the
  // node's current thread, so 0x20 is ignored and 0x10 removes the node.
  DEV_THREADS[1] = reinterpret_cast<TThrHttp*>(0x10);  // never dereferenced
  std::string data = "bye bye", no_err;
  OnResHTTP(reinterpret_cast<TThrHttp*>(0x20), 1, THR_END, data, no_err);
  EXPECT_TRUE(notify.destroyed.empty()) << "a former thread of the node removes nothing";
  std::string err;
  OnResHTTP(reinterpret_cast<TThrHttp*>(0x10), 1, THR_END, data, err);
  EXPECT_EQ(notify.destroyed, std::vector<int>{1});
  EXPECT_EQ(DEV_THREADS[1], nullptr);
}

TEST_F(RecvLoop, PasswordsNeverReachTheDebugLog) {
  DEBUG_MODE = true;
  Add(1, NK_3U);
  // The password contains an escaped quote, %5C%22, so the first %22 inside the value is not its
  // end. Masking applies to the logged text alone; data must keep the request unchanged.
  g_next_url = "http://127.0.0.1/login.php?json=%7B%22cmd%22:%22login%22,%22login%22:%22admin%22,"
               "%22password%22:%22s3cr%5C%22et%22%7D";
  std::string data;
  Step(1, THR_GETCMD, data);
  EXPECT_EQ(data, g_next_url) << "the thread still gets the real request";
  const std::string log = mlog_take_pending();
  EXPECT_EQ(log.find("s3cr"), std::string::npos) << log;
  EXPECT_NE(log.find("%22password%22:%22***%22"), std::string::npos) << log;
}

}  // namespace
