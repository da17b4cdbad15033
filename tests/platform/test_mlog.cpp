#include <gtest/gtest.h>

#include "mlog.h"

TEST(MLog, OrdinaryLinesOnlyInDebugMode) {
  mlog_take_pending();
  DEBUG_MODE = false;
  mlog_set_time_text("12:00:01");
  mLog(15, "dropped");
  mLog(15, "Error no answer", true);
  EXPECT_EQ(mlog_take_pending(), "12:00:01 [15] Error no answer\r\n");
  DEBUG_MODE = true;
  mLog(15, "THR Notify CMD=0");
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
