/*
 * Hands functions from worker threads to one main thread through a deque guarded by a mutex, with
 * one condition variable for new work and one for finished calls. Draining takes items in order
 * and runs them, then marks those a caller waits for. Shutdown drops what is still queued.
 */
#include "main_queue.h"

#include <chrono>

namespace plat {

ManualQueue::ManualQueue() : main_id_(std::this_thread::get_id()) {}

ManualQueue::~ManualQueue() { shutdown(); }

void ManualQueue::set_main_thread() {
  std::lock_guard lk(mu_);
  main_id_ = std::this_thread::get_id();
}

bool ManualQueue::is_main_thread() const {
  std::lock_guard lk(mu_);
  return std::this_thread::get_id() == main_id_;
}

bool ManualQueue::post(std::function<void()> fn) {
  // Notified under the lock: a poster that has been let go by the main thread must be
  // done with the queue before shutdown() (and so the destructor) gets the lock.
  std::lock_guard lk(mu_);
  if (closed_) return false;
  items_.push_back(Item{std::move(fn), nullptr});
  cv_work_.notify_all();
  return true;
}

bool ManualQueue::call(std::function<void()> fn) {
  // Queued from here, the item would wait for the very thread that waits.
  if (is_main_thread()) {
    fn();
    return true;
  }
  bool done = false;
  std::unique_lock lk(mu_);
  if (closed_) return false;
  items_.push_back(Item{std::move(fn), &done});
  cv_work_.notify_all();
  cv_done_.wait(lk, [&] { return done || closed_; });
  return done;
}

std::size_t ManualQueue::drain() {
  std::size_t ran = 0;
  for (;;) {
    Item item;
    {
      // Held only to take the item, so its function can post more work without deadlock.
      std::lock_guard lk(mu_);
      if (items_.empty()) break;
      item = std::move(items_.front());
      items_.pop_front();
    }
    try {
      item.fn();
    } catch (...) {
      // one failing item never stops the queue
    }
    ++ran;
    // Reached after a throw too, so call() then still returns true.
    if (item.done) {
      std::lock_guard lk(mu_);
      *item.done = true;
      cv_done_.notify_all();
    }
  }
  return ran;
}

std::size_t ManualQueue::wait_and_drain(int timeout_ms) {
  {
    std::unique_lock lk(mu_);
    cv_work_.wait_for(lk, std::chrono::milliseconds(timeout_ms), [&] { return !items_.empty() || closed_; });
  }
  return drain();
}

std::size_t ManualQueue::pending() const {
  std::lock_guard lk(mu_);
  return items_.size();
}

void ManualQueue::shutdown() {
  // Declared outside the locked block, so the dropped functions and their captures are destroyed
  // after the lock is released.
  std::deque<Item> dropped;
  {
    std::lock_guard lk(mu_);
    closed_ = true;
    dropped.swap(items_);
    cv_done_.notify_all();
    cv_work_.notify_all();
  }
}

void LoopQueue::run() {
  set_main_thread();
  for (;;) {
    {
      std::lock_guard lk(stop_mu_);
      if (stop_) break;
    }
    wait_and_drain(50);
  }
  drain();
}

void LoopQueue::stop() {
  {
    std::lock_guard lk(stop_mu_);
    stop_ = true;
  }
  // The empty item wakes the loop at once instead of at its 50 ms timeout.
  post([] {});
}

}  // namespace plat
