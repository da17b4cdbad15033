// TThrHttp: the poll thread of one node. The thread itself only does the slow work (an
// HTTP GET, an ICMP echo); every step is taken on the main thread, where OnRes runs
// with the step and the thread's Data and Err, which the main thread may change.
//
// The rhythm lives on the main thread: every HttpPeriodMs (KV-3U, regenerators) or
// PingPeriodMs (the others) an idle thread is asked, in its name, step 2 (may a request
// go?) and step 0 (which one?). Only when step 0 hands out a URL or an address is the
// thread woken; it does the exchange and hands the result back as step 1 (taken within
// 5 ms), after which the next ask follows one period after the last. A thread with
// nothing to do is never woken, which keeps 2000 threads cheap.
//
// A thread is created paused; its operating system thread starts the first time it
// runs. Suspend/Resume/Terminate are called on the main thread. A terminated thread
// reports its end ("destr", then step 3 "bye bye") and frees itself; the main thread
// drops its reference in that last step (OnResHTTP does).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>

#include "node_model.h"
#include "proc/wake_bits.h"

namespace plat {
class HttpClient;
}
struct TAnswerRead;

class TThrHttp {
 public:
  using TOnRes = void (*)(TThrHttp* sender, int node, TThrCmd step, std::string& Data, std::string& Err);

  // Paused; OnRes is OnResHTTP. Mode = the node kind. Main thread.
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

  // Step fields: written by the thread during its slow work and by the main thread
  // during the steps; never both at once.
  TThrCmd Cmd = THR_GETCMD;
  std::string Data;
  std::string Err;
  long HttpStatus = 0;  // HTTP status of the answer in Data (step 1 of an HTTP exchange)
  // The answer in Data as the thread read it (answers.h), for the receive loop to take;
  // null when not read (no answer, a ping).
  std::unique_ptr<TAnswerRead> Read;
  // Step 1 of an exchange whose answer went past the answer limit: the node waits as
  // long as a silent device would have held it before it asks again.
  bool TooLong = false;

  // --- used by the engine's hand-off and scheduler (poll_threads.cpp) ---
  enum class Job { Ask, Recvd, Final };
  // Outlives the thread: the scheduler's and the waker's way to it. The thread sleeps
  // on its wake bits until it is handed work (kGo), told the main queue has closed
  // (kClosed), or ends (kEnd). kTimed: it sleeps only until plan_ms, when it expects its
  // next work (as long after the last ask as that one was after the one before), so work
  // handed to it shortly before then needs no wake-up call.
  struct Handle {
    static constexpr uint32_t kGo = 1, kClosed = 2, kEnd = 4, kTimed = 8;
    std::atomic<TThrHttp*> thr{nullptr};
    plat::WakeBits wake;
    std::atomic<int64_t> asked_ms{0};  // when the main thread handed over the work (steady ms)
    std::atomic<int64_t> plan_ms{0};   // with kTimed: when the thread wakes by itself
  };
  void RunOnMain(Job job);
  std::binary_semaphore done{0};  // a waited-for step has run
  bool ran = false;
  std::shared_ptr<Handle> handle;
  void QueueClosed();  // the main thread takes no more work: end

 private:
  ~TThrHttp();
  static void* ThreadMain(void* self);
  bool StartOsThread();
  void Execute();
  void SendNotify1();
  void Ask(int64_t due_ms, int64_t now_ms);
  void TakeResult(int64_t now_ms);
  int PeriodMs() const;
  int FirstOffsetMs() const;
  bool Ping(const std::string& host);

  // under mu_
  mutable std::mutex mu_;
  bool paused_ = true;
  bool started_ = false;
  uint64_t pause_epoch_ = 0;
  std::atomic<bool> terminate_{false};

  // main thread only
  bool busy_ = false;           // slow work handed out, its step 1 not yet taken
  uint64_t busy_epoch_ = 0;     // pause epoch when it was handed out
  int64_t due_ms_ = 0;          // when the current pass was due
  uint64_t token_ = 0;          // the ask in force (older schedule entries are stale)

  // The request once sent, handed back to the main thread that made it to be freed
  // there (a free into another thread's heap arena takes that arena's lock against its
  // own thread). Written by the OS thread, freed at the step that takes the result.
  std::string sent_;

  // OS thread only
  std::unique_ptr<plat::HttpClient> http_;

  friend class TPollScheduler;
};
