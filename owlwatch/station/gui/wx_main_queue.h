// The station's main queue: work from other threads (poll threads, UDP readers, the
// decoder link) runs on the window's thread through wx's pending calls. post() never
// waits; call() from another thread waits until the work has run, and returns false at
// once when the queue is shut down meanwhile, so no worker ever waits for a main thread
// that has stopped serving it. Work still pending at shutdown is dropped.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "main_queue.h"

class wxEvtHandler;

class WxMainQueue final : public plat::MainQueue {
 public:
  // Pending calls go to handler (the application object when null). Created on the main
  // thread.
  explicit WxMainQueue(wxEvtHandler* handler = nullptr);
  ~WxMainQueue() override;
  bool post(std::function<void()> fn) override;
  bool call(std::function<void()> fn) override;
  bool is_main_thread() const override;
  // Takes no more work, drops what is pending and wakes every waiting caller.
  void shutdown();
  bool closed() const;

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool closed = false;
  };
  std::shared_ptr<State> st_;
  wxEvtHandler* handler_;
  std::thread::id main_id_;
};
