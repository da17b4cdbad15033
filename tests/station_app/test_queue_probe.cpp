// The main-queue probe of the benches: off without its environment variable; on, every
// job it posted and the queue ran becomes a line "<posted ms> <waited ms>", the wait
// being how long the job sat in the queue.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "queue_probe.h"

namespace {

TEST(QueueProbe, OffWithoutTheVariable) {
  ::unsetenv(QueueProbe::ENV);
  plat::ManualQueue q;
  EXPECT_EQ(QueueProbe::FromEnvironment(q), nullptr);
  ::setenv(QueueProbe::ENV, "", 1);
  EXPECT_EQ(QueueProbe::FromEnvironment(q), nullptr);
  ::unsetenv(QueueProbe::ENV);
}

TEST(QueueProbe, WritesTheWaitOfEveryJobThatRan) {
  const auto file = std::filesystem::temp_directory_path() / ("queue-probe-" + std::to_string(::getpid()) + ".txt");
  std::filesystem::remove(file);
  plat::ManualQueue q;
  const double before = std::chrono::duration<double, std::milli>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
  {
    ::setenv(QueueProbe::ENV, file.c_str(), 1);
    auto probe = QueueProbe::FromEnvironment(q);
    ::unsetenv(QueueProbe::ENV);
    ASSERT_NE(probe, nullptr);
    // The main thread is busy for 60 ms: the jobs queued meanwhile waited.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    q.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    q.drain();
  }
  std::ifstream in(file);
  double posted = 0, waited = 0, longest = 0;
  int lines = 0;
  while (in >> posted >> waited) {
    ++lines;
    EXPECT_GE(posted, before);
    EXPECT_GE(waited, 0.0);
    longest = std::max(longest, waited);
  }
  EXPECT_GE(lines, 3);
  EXPECT_GE(longest, 30.0);
  std::filesystem::remove(file);
}

}  // namespace
