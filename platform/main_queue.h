// "Run on the main thread": worker threads hand work to the thread that owns the node
// records. call() waits for the work to be done; post() does not. Both refuse work once
// the queue is shut down, so a worker never waits for a main thread that has stopped
// serving it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace plat {

class MainQueue {
 public:
  virtual ~MainQueue() = default;
  // Queues fn for the main thread. False when the queue no longer takes work.
  virtual bool post(std::function<void()> fn) = 0;
  // Runs fn on the main thread and waits until it has run. Called on the main thread it
  // runs fn at once. False (fn not run) when the queue no longer takes work.
  virtual bool call(std::function<void()> fn) = 0;
  virtual bool is_main_thread() const = 0;
};

// A queue drained by hand: the thread that created it (or the one that calls
// set_main_thread) is the main thread; tests call drain() to run what is pending.
class ManualQueue : public MainQueue {
 public:
  ManualQueue();
  ~ManualQueue() override;
  bool post(std::function<void()> fn) override;
  bool call(std::function<void()> fn) override;
  bool is_main_thread() const override;

  void set_main_thread();
  // Runs every pending item (including ones queued while draining); returns how many ran.
  std::size_t drain();
  // Waits up to timeout_ms for at least one item, then drains.
  std::size_t wait_and_drain(int timeout_ms);
  std::size_t pending() const;
  // Refuses new work and wakes every waiting caller (their call() returns false).
  void shutdown();

 private:
  struct Item {
    std::function<void()> fn;
    bool* done = nullptr;  // set for call()
  };
  mutable std::mutex mu_;
  std::condition_variable cv_work_;
  std::condition_variable cv_done_;
  std::deque<Item> items_;
  std::thread::id main_id_;
  bool closed_ = false;
  uint64_t generation_ = 0;
};

// A queue with its own loop: run() serves work on the calling thread until stop().
// Used by headless programs (benchmarks, simulators) that have no window loop.
class LoopQueue : public ManualQueue {
 public:
  void run();
  void stop();

 private:
  std::mutex stop_mu_;
  bool stop_ = false;
};

}  // namespace plat
