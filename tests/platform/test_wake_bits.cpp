#include "proc/wake_bits.h"

#include <gtest/gtest.h>

#include <thread>

#include "proc/futex_table.h"

namespace {

using plat::WakeBits;

// A bit set before the wait is taken at once; only the bits asked to be taken are
// cleared, so an end or close stays visible to every later wait.
TEST(WakeBits, TakesOnlyTheBitsAskedAndKeepsTheOthers) {
  WakeBits w;
  w.set(1 | 4);
  EXPECT_EQ(w.wait(1 | 2 | 4, 1), 1u | 4u);
  EXPECT_EQ(w.peek(), 4u);
  EXPECT_EQ(w.wait(1 | 4, 1), 4u);  // the end is still there
  EXPECT_EQ(w.peek(), 4u);
}

// A sleeper is woken by a bit set from another thread, and by none other than its own.
TEST(WakeBits, SleeperWakesForItsBitFromAnotherThread) {
  WakeBits w;
  std::atomic<uint32_t> got{0};
  std::thread sleeper([&] { got = w.wait(2, 2); });
  w.set(8);  // not asked for: the sleeper goes on sleeping
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(got.load(), 0u);
  w.set(2);
  sleeper.join();
  EXPECT_EQ(got.load(), 2u | 8u);
  EXPECT_EQ(w.peek(), 8u);
}

// A timed sleeper handed work quietly (no wake-up call) takes it when its time comes;
// one whose time passed without work clears its timed mark, so that from then on work
// comes with a wake-up; a mark is never cleared over work already handed over.
TEST(WakeBits, TimedSleeperTakesQuietWorkAtItsTime) {
  using namespace std::chrono;
  constexpr uint32_t kGo = 1, kTimed = 8;
  WakeBits w;
  w.set_quiet(kTimed);
  EXPECT_EQ(w.wait_until(kGo, kGo | kTimed, steady_clock::now() + milliseconds(5)) & kGo, 0u);  // nothing came
  EXPECT_TRUE(w.clear_unless(kTimed, kGo));
  EXPECT_EQ(w.peek(), 0u);

  w.set_quiet(kTimed);
  std::atomic<uint32_t> got{0};
  const auto start = steady_clock::now();
  std::thread sleeper([&] { got = w.wait_until(kGo, kGo | kTimed, start + milliseconds(40)); });
  std::this_thread::sleep_for(milliseconds(5));
  EXPECT_EQ(w.set_quiet(kGo) & kTimed, kTimed);  // asleep until its time: not woken
  sleeper.join();
  EXPECT_EQ(got.load() & kGo, kGo);
  EXPECT_GE(steady_clock::now() - start, milliseconds(5));
  EXPECT_EQ(w.peek(), 0u);  // work and mark taken together

  w.set_quiet(kTimed | kGo);
  EXPECT_FALSE(w.clear_unless(kTimed, kGo));
  EXPECT_EQ(w.peek(), kTimed | kGo);
}

// A kernel without a table per program refuses; one with it takes any size asked for,
// rounded up. Either way the threads run as before.
TEST(FutexTable, SizingNeverStopsThreadsFromWaking) {
  (void)plat::SizeFutexTableFor(4000);
  WakeBits w;
  std::thread t([&] { w.wait(1, 1); });
  w.set(1);
  t.join();
  EXPECT_EQ(w.peek(), 0u);
}

}  // namespace
