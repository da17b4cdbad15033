/*
 * Checks how work passes from worker threads to the thread that drains a queue: call() blocks
 * until its item has run or the queue shuts down, while post() only queues. The tests drain
 * ManualQueue themselves; LoopQueue is served by a thread inside run().
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "main_queue.h"

using namespace plat;

TEST(ManualQueue, CallWaitsForTheMainThread) {
  ManualQueue q;
  std::atomic<int> value{0};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    EXPECT_TRUE(q.call([&] { value = 42; }));
    returned = true;
  });
  while (q.pending() == 0) std::this_thread::yield();
  // The item is queued but not drained, so the worker must still be blocked.
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(q.drain(), 1u);
  worker.join();
  EXPECT_EQ(value.load(), 42);
}

TEST(ManualQueue, CallOnTheMainThreadRunsAtOnce) {
  ManualQueue q;
  int v = 0;
  EXPECT_TRUE(q.call([&] { v = 1; }));
  EXPECT_EQ(v, 1);
}

TEST(ManualQueue, ShutdownReleasesWaitingWorkers) {
  ManualQueue q;
  // Starts as true, so false can only come from call().
  std::atomic<bool> result{true};
  std::thread worker([&] { result = q.call([] {}); });
  while (q.pending() == 0) std::this_thread::yield();
  q.shutdown();
  worker.join();
  EXPECT_FALSE(result.load());
  EXPECT_FALSE(q.post([] {}));
}

TEST(ManualQueue, AThrowingItemDoesNotStopTheRest) {
  ManualQueue q;
  int v = 0;
  q.post([] { throw 1; });
  q.post([&] { v = 2; });
  EXPECT_EQ(q.drain(), 2u);
  EXPECT_EQ(v, 2);
}

TEST(LoopQueue, ServesWorkersUntilStopped) {
  LoopQueue q;
  std::atomic<int> sum{0};
  std::thread main([&] { q.run(); });
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&] {
      for (int k = 0; k < 100; ++k) q.call([&] { sum += 1; });
    });
  for (auto& w : workers) w.join();
  // Each call waited for its item, so after the joins all 4 x 100 additions are done.
  q.stop();
  main.join();
  EXPECT_EQ(sum.load(), 400);
}
