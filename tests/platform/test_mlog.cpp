/*
 * Checks the log's pending text: which lines enter it, how they look, how it is capped and whether
 * it survives several writers. That text, the time text and DEBUG_MODE are shared by all these
 * tests, so each one first takes what is left over and sets its own time and mode.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "mlog.h"

TEST(MLog, OrdinaryLinesOnlyInDebugMode) {
  mlog_take_pending();
  DEBUG_MODE = false;
  mlog_set_time_text("12:00:01");
  // Without the true argument a line is kept only in debug mode.
  mLog(15, "dropped");
  mLog(15, "Error no answer", true);
  EXPECT_EQ(mlog_take_pending(), "12:00:01 [15] Error no answer\r\n");
  DEBUG_MODE = true;
  mLog(15, "THR Notify CMD=0");
  // The apostrophe comes out as ~, and numbers 0 and 2001 get no bracketed tag, unlike 15.
  mLog(0, "it's", true);
  mLog(2001, "x", true);
  EXPECT_EQ(mlog_take_pending(),
            "12:00:01    debug: [15] THR Notify CMD=0\r\n12:00:01 it~s\r\n12:00:01 x\r\n");
  DEBUG_MODE = false;
}

TEST(MLog, PendingTextIsCapped) {
  mlog_take_pending();
  DEBUG_MODE = true;
  mlog_set_time_text("10:00:00");
  const std::string chunk(1000, 'x');
  for (int i = 0; i < 2000; ++i) mLog(1, chunk);
  EXPECT_LE(mlog_pending_size(), MLOG_PENDING_CAP);
  const std::string text = mlog_take_pending();
  EXPECT_EQ(text.substr(0, 9), "10:00:00 ");  // the cut is at a line start
  EXPECT_EQ(text.back(), '\n');
  DEBUG_MODE = false;
}

// Threads write lines while another takes the pending text: every line arrives whole,
// once, in the order its thread wrote it.
TEST(MLog, LinesOfManyThreadsArriveWhole) {
  mlog_take_pending();
  DEBUG_MODE = false;
  mlog_set_time_text("11:00:00");
  constexpr int kThreads = 4, kLines = 500;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([t, &running] {
      for (int i = 0; i < kLines; ++i)
        mLogParts(t + 1, {"line ", std::to_string(i), " \x01", std::string(i % 50, 'x')}, true);
      --running;
    });
  std::string all;
  while (running.load() > 0) all += mlog_take_pending();
  for (auto& w : writers) w.join();
  // Picks up lines written after the loop's last take.
  all += mlog_take_pending();
  // Holds the line number expected next from each writer; writers may interleave, but each one's
  // numbers must run 0, 1, 2 and on.
  int next[kThreads] = {};
  std::size_t pos = 0;
  while (pos < all.size()) {
    const std::size_t end = all.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string line = all.substr(pos, end - pos);
    pos = end + 2;
    int t = 0, i = 0;
    // The result 2 counts only the numbers read, so the full comparison below is what checks the
    // tail.
    ASSERT_EQ(std::sscanf(line.c_str(), "11:00:00 [%d] line %d ~", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 1 && t <= kThreads) << line;
    EXPECT_EQ(i, next[t - 1]++) << line;
    EXPECT_EQ(line, "11:00:00 [" + std::to_string(t) + "] line " + std::to_string(i) + " ~" + std::string(i % 50, 'x'));
  }
  for (int n : next) EXPECT_EQ(n, kLines);
}
