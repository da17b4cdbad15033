/*
 * Runs real programs to check exit codes, captured output, argument passing, the timeout and
 * failed starts.
 */
#include <gtest/gtest.h>

#include "proc/spawn.h"

TEST(Spawn, RunsWithoutAShellAndReportsTheEnd) {
  auto r = plat::run_process({"sh", "-c", "printf 'a b'; echo err >&2; exit 3"});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 3);
  // Both streams end up in one output; printf writes no line end, so err follows "a b" directly.
  EXPECT_EQ(r.output, "a berr\n");

  // Arguments are passed as they are: no word splitting, no expansion.
  r = plat::run_process({"printf", "%s|", "$HOME", "a b", ";ls"});
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.output, "$HOME|a b|;ls|");

  r = plat::run_process({"/no/such/program"});
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.error.empty());

  plat::RunOptions quick;
  quick.timeout_ms = 200;
  // The sleep far outlasts the 200 ms limit.
  r = plat::run_process({"sleep", "5"}, quick);
  EXPECT_TRUE(r.timed_out);
  EXPECT_FALSE(r.ok());

  EXPECT_GT(plat::start_process({"true"}), 0);
  EXPECT_EQ(plat::start_process({"/no/such/program"}), -1);
}
