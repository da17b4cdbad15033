// TThrHttp: the poll thread of one node. It only waits and does the slow work (an HTTP
// GET, an ICMP echo); each step is handed to the main thread, where OnRes runs with the
// step and the thread's Data and Err, which the main thread may change.
//
// A thread is created paused; the operating system thread is started the first time it
// runs. Suspend/Resume/Terminate are called on the main thread. A terminated thread
// finishes its pass, reports the end ("destr", then step 3 "bye bye") and frees itself:
// after Terminate the object may vanish at any time once its last step has run, so the
// main thread drops its reference in that step (OnResHTTP does).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>

#include "node_model.h"

namespace plat {
class HttpClient;
}

class TThrHttp {
 public:
  using TOnRes = void (*)(TThrHttp* sender, int node, TThrCmd step, std::string& Data, std::string& Err);

  // Paused; OnRes is OnResHTTP. Mode = the node kind.
  TThrHttp(int node, int mode);
  TThrHttp(const TThrHttp&) = delete;
  TThrHttp& operator=(const TThrHttp&) = delete;

  void Resume();
  void Suspend();
  bool Suspended() const;
  // Asks the thread to end: a paused thread runs again to do so, a running HTTP
  // exchange or echo is cut short.
  void Terminate();
  bool Terminated() const { return terminate_.load(); }

  // The node number the steps report (a kind change sets DEV_MAX + 1 so that the
  // remaining reports of the old thread are refused).
  std::atomic<int> NodeNum;
  const int Mode;
  std::atomic<TOnRes> OnRes;

  // Step fields: written by the thread between steps and by the main thread inside one.
  TThrCmd Cmd = THR_GETCMD;
  std::string Data;
  std::string Err;
  long HttpStatus = 0;  // HTTP status of the answer in Data (step 1 of an HTTP exchange)

  // Main-thread side of a hand-off (used by the hand-off queue).
  void RunOnMain();
  std::binary_semaphore done{0};
  bool ran = false;

 private:
  friend struct TThrHttpAccess;
  ~TThrHttp();
  static void* ThreadMain(void* self);
  bool StartOsThread();
  void Execute();
  void SendNotify1();
  // One hand-off of job_ to the main thread; false when the main thread no longer
  // takes work.
  enum class Job { CheckGet, Recvd, Final };
  bool Handoff(Job job);
  // Waits until the next pass is due (or the thread is resumed after a pause); false
  // when the thread is to end.
  bool WaitPass(int period_ms);
  // Blocks while paused; false when the thread is to end.
  bool Gate();
  bool Ping(const std::string& host);

  Job job_ = Job::CheckGet;
  bool pass_go_ = false;      // CheckGet: the main thread handed a target (step 0 ran)
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool paused_ = true;
  bool started_ = false;
  uint64_t pause_epoch_ = 0;  // + 1 at every pause
  std::atomic<bool> terminate_{false};
  std::unique_ptr<plat::HttpClient> http_;
  std::chrono::steady_clock::time_point next_pass_{};
};
