// Poll threads, the main-thread rhythm that asks them, and the hand-off of their
// results.
//
// Rhythm: a small ticker thread wakes every 5 ms and, while poll threads exist, posts
// one job to the main queue. That job takes the results the threads have handed in
// since the last one, then asks every thread whose pass is due (a timing wheel of 5 ms
// slots, main thread only): steps 2 and 0 in the thread's name. A thread that got
// something to fetch or to ping is woken by a helper thread (the waker), so the main
// thread makes no wake-up system calls. The passes of the nodes are spread over their
// pause, so every job is small.
//
// Hand-off: a thread puts its result into one shared inbox and goes back to sleep; the
// next ticker job takes it. Only the thread's last report (which it waits for) posts a
// job of its own. So the main thread wakes about 200 times a second however many
// threads there are, and a thread wakes only for its own work.
//
// When the main queue stops taking work (exit), every thread is told and ends; no
// thread ever waits for a main thread that has stopped.
#include "poll_threads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <shared_mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "answers.h"
#include "cfg_globals.h"
#include "http_api.h"
#include "mlog.h"
#include "net/fd_limit.h"
#include "net/http_client.h"
#include "net/icmp_echo.h"
#include "net/net_presence.h"
#include "net/resolve.h"
#include "proc/heap_tuning.h"
#include "notify.h"
#include "poll_hooks.h"
#include "reg_list.h"
#include "session.h"
#include "thr_http.h"

namespace {

constexpr std::size_t kThreadStack = 256 * 1024;
constexpr int kEchoTimeoutMs = 1000;
constexpr int kTickMs = 5;
// Longest a ticker job spends on results, and on results and asks together: the rest
// waits in order for the next job, and the main queue's other work runs in between.
constexpr int kResultBudgetMs = 10;
constexpr int kJobBudgetMs = 15;
constexpr int kPollNice = 5;  // poll threads run a little behind the main thread
// A poll thread sleeps until a little after its next work is expected (kSelfWakeLateMs
// after the time of its last ask plus the interval before that); work handed to it at
// most kSelfWakeMs before that time waits for it instead of waking it. So a request may
// leave up to kSelfWakeMs late, against a pause of hundreds of milliseconds.
constexpr int64_t kSelfWakeMs = 15;
constexpr int64_t kSelfWakeLateMs = 5;
// How often the ticker hands the free pages of the threads' arenas back to the system:
// the holes that the answers leave there stay resident otherwise (some 10 MB at 2000
// nodes). Seldom enough that the few pages taken again between two calls cost nothing.
constexpr int64_t kHeapReturnMs = 10'000;
// The pause after an answer cut at its limit: as long as a silent device holds a node
// (the whole exchange's time limit).
int64_t TooLongBackoffMs() { return API_HttpOptions(nullptr).timeout_ms; }

using Job = TThrHttp::Job;

std::atomic<plat::MainQueue*> g_queue{nullptr};
std::atomic<int> g_alive{0};
// The engine's own session, answer decoding and regenerator list; the UDP line code
// installs its frame extraction and decoder hand-off when it starts.
TPollHooks DefaultHooks() {
  TPollHooks h;
  h.SetCmd = &PAK_SET_CMD;
  h.GetInf = &PAK_GET_INF;
  h.GetInfHttp = &PAK_GET_INF_HTTP;
  h.RegAllDkOff = &REG_ALLDK_OFF;
  return h;
}
TPollHooks g_hooks = DefaultHooks();

// Globals that threads may still touch while the program ends live on the heap and are
// never destroyed.
struct Shared {
  // Held shared while work is posted, exclusively while the queue is replaced: once
  // SetPollQueue(nullptr) has returned, no thread touches the old queue again.
  std::shared_mutex queue_mu;
  // Every live thread, to tell them all when the main queue has closed.
  std::mutex live_mu;
  std::unordered_set<TThrHttp*> live;
  // The ticker.
  std::mutex tick_mu;
  std::condition_variable tick_cv;
  std::atomic<bool> ask_posted{false};
};
Shared& S() {
  static Shared* s = new Shared;
  return *s;
}

// The first time on the grid due, due + period, due + 2 period ... that is after now:
// a late pass keeps its place in the rhythm and missed ones are not made up.
int64_t NextOnGrid(int64_t due, int64_t period, int64_t now) {
  if (due + period > now) return due + period;
  return due + period * ((now - due) / period + 1);
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const char* B(bool v) { return v ? "True" : "False"; }

enum class PostResult { Posted, NoQueue, Closed };

PostResult Post(std::function<void()> fn) {
  std::shared_lock lk(S().queue_mu);
  plat::MainQueue* q = g_queue.load();
  if (!q) return PostResult::NoQueue;
  return q->post(std::move(fn)) ? PostResult::Posted : PostResult::Closed;
}

void CloseAll() {
  std::lock_guard lk(S().live_mu);
  for (TThrHttp* t : S().live) t->QueueClosed();
}

// Results of the threads, taken on the main thread.
class Handoff {
 public:
  // Queues t's job for the main thread. False (not queued) when the main queue is
  // closed or missing.
  // A result the thread does not wait for is only queued: the ticker's next job takes
  // it (within kTickMs), so results cost the main thread no extra wake-ups.
  bool submit(TThrHttp* t, Job job, bool sync) {
    bool need_post = false;
    {
      std::lock_guard lk(mu_);
      inbox_.push_back(Item{t, job, sync});
      if (sync && !scheduled_) need_post = scheduled_ = true;
    }
    if (!need_post) return true;
    if (Post([this] { run(); }) == PostResult::Posted) return true;
    std::vector<Item> dropped;
    {
      std::lock_guard lk(mu_);
      dropped.swap(inbox_);
      scheduled_ = false;
    }
    for (const Item& d : dropped) {
      if (d.t == t || !d.sync) continue;
      d.t->ran = false;
      d.t->done.release();
    }
    CloseAll();
    return false;
  }

  // Waits until the main thread has run t's step; false when it never will.
  bool wait(TThrHttp* t) {
    for (;;) {
      if (t->done.try_acquire_for(std::chrono::milliseconds(300))) return t->ran;
      if (Post([] {}) == PostResult::Posted) continue;
      {
        // The main loop is gone: unless the main thread already holds the step, the
        // thread leaves, and with it every result of its own still queued (the first
        // one of t need not be the step it waits for).
        std::lock_guard lk(mu_);
        const bool queued = std::any_of(inbox_.begin(), inbox_.end(), [&](const Item& i) { return i.t == t && i.sync; });
        if (queued) {
          std::erase_if(inbox_, [&](const Item& i) { return i.t == t; });
          return false;
        }
      }
      t->done.acquire();  // the main thread has it in hand
      return t->ran;
    }
  }

  // A new main queue: results left over from the old one are let go.
  void reset() {
    std::vector<Item> dropped;
    {
      std::lock_guard lk(mu_);
      dropped.swap(inbox_);
      scheduled_ = false;
    }
    for (const Item& d : dropped) {
      if (!d.sync) continue;
      d.t->ran = false;
      d.t->done.release();
    }
  }

  // Main thread: the queued results in one go; with budget_ms > 0 only as many as fit
  // into that time, the rest waiting in order for the next job (the main loop stays
  // responsive when the answers come in faster than they can be decoded).
  void run(int budget_ms = 0) {
    if (running_) return;  // a step that pumps the main loop
    running_ = true;
    struct Release {
      bool& flag;
      ~Release() { flag = false; }
    } release{running_};
    {
      std::lock_guard lk(mu_);
      batch_.swap(inbox_);
      scheduled_ = false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
    const TRegNodeScan regenerators;  // looked up once for all these answers
    std::size_t done_count = 0;
    for (const Item& i : batch_) {
      if (budget_ms > 0 && done_count > 0 && std::chrono::steady_clock::now() > deadline) break;
      ++done_count;
      try {
        i.t->RunOnMain(i.job);
      } catch (const std::exception& e) {
        mLog(std::string("poll step: ") + e.what(), true);
      } catch (...) {
        mLog("poll step: unknown error", true);
      }
      if (i.sync) {
        i.t->ran = true;
        i.t->done.release();  // the thread may be gone from here on
      }
    }
    if (done_count < batch_.size()) {
      std::lock_guard lk(mu_);
      inbox_.insert(inbox_.begin(), batch_.begin() + std::ptrdiff_t(done_count), batch_.end());
    }
    batch_.clear();
  }

 private:
  struct Item {
    TThrHttp* t;
    Job job;
    bool sync;
  };


  std::mutex mu_;
  std::vector<Item> inbox_;
  std::vector<Item> batch_;  // main thread only
  bool running_ = false;     // main thread only
  bool scheduled_ = false;
};

Handoff& H() {
  static Handoff* h = new Handoff;
  return *h;
}

bool DefaultPing(const std::string& host, const std::atomic<bool>& abort) {
  uint32_t addr = 0;
  if (!TranslateStringToTInAddr(host, addr)) return false;
  return plat::icmp_echo(addr, kEchoTimeoutMs, &abort) == plat::EchoResult::Reply;
}

void RaiseFileLimitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    const long n = plat::raise_open_file_limit();
    if (n >= 0 && n < 2 * DEV_MAX + 64)
      mLog("open file limit " + std::to_string(n) + " is low for a full node table", true);
  });
}

}  // namespace

// The passes due, on a timing wheel of kTickMs slots. Main thread only.
class TPollScheduler {
 public:
  void schedule(TThrHttp* t, int64_t due_ms) {
    if (cursor_ < 0) cursor_ = NowMs() / kTickMs - 1;  // nothing is ever due before now
    ++t->token_;
    t->due_ms_ = due_ms;
    wheel_[slot(due_ms)].push_back(Entry{due_ms, t->handle, t->token_});
  }

  // The passes due by now; past the deadline the rest stay due for the next run (the
  // wheel is looked at again from the slot where this one stopped).
  void run(int64_t now, std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max()) {
    const int64_t b = now / kTickMs;
    if (cursor_ < 0) return;  // nothing scheduled yet
    int64_t from = cursor_ + 1;
    if (b - from >= kSlots) from = b - kSlots + 1;
    std::size_t asked = 0;
    for (int64_t k = from; k <= b; ++k) {
      auto& bucket = wheel_[std::size_t(k % kSlots)];
      if (bucket.empty()) continue;
      scratch_.clear();
      scratch_.swap(bucket);
      for (std::size_t i = 0; i < scratch_.size(); ++i) {
        Entry& e = scratch_[i];
        if (e.due > now) {  // a later round, or later within this slot
          wheel_[slot(e.due)].push_back(std::move(e));
          continue;
        }
        if (++asked % 16 == 0 && std::chrono::steady_clock::now() > deadline) {
          // Out of time: this entry and the rest of the slot wait for the next run.
          auto& rest = wheel_[std::size_t(k % kSlots)];
          rest.insert(rest.end(), std::make_move_iterator(scratch_.begin() + std::ptrdiff_t(i)),
                      std::make_move_iterator(scratch_.end()));
          cursor_ = k - 1;
          return;
        }
        TThrHttp* t = e.h->thr.load();
        if (!t || t->token_ != e.token) continue;
        try {
          t->Ask(e.due, now);
        } catch (const std::exception& ex) {
          mLog(std::string("poll step: ") + ex.what(), true);
        } catch (...) {
          mLog("poll step: unknown error", true);
        }
      }
    }
    cursor_ = b - 1;  // the current slot is looked at again: it may fill up still
  }

 private:
  static constexpr int64_t kSlots = 512;
  struct Entry {
    int64_t due;
    std::shared_ptr<TThrHttp::Handle> h;
    uint64_t token;
  };
  static std::size_t slot(int64_t ms) { return std::size_t((ms / kTickMs) % kSlots); }

  std::vector<std::vector<Entry>> wheel_ = std::vector<std::vector<Entry>>(std::size_t(kSlots));
  std::vector<Entry> scratch_;
  int64_t cursor_ = -1;
};

namespace {

TPollScheduler& Sched() {
  static TPollScheduler* s = new TPollScheduler;
  return *s;
}

// Wakes the threads the main thread handed work to. The main thread only lists them and
// gives this thread one signal per asking job; the wake-ups themselves (a system call
// each) are made here, off the main thread.
class Waker {
 public:
  void add(std::shared_ptr<TThrHttp::Handle> h) {  // main thread
    std::lock_guard lk(mu_);
    pending_.push_back(std::move(h));
  }
  void flush() {  // main thread, after an asking job
    {
      std::lock_guard lk(mu_);
      if (pending_.empty() || signaled_) return;
      signaled_ = true;
    }
    cv_.notify_one();
  }
  void run() {
    std::vector<std::shared_ptr<TThrHttp::Handle>> work;
    for (;;) {
      {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [&] { return signaled_; });
        signaled_ = false;
        work.swap(pending_);
      }
      for (auto& h : work) h->wake.wake();
      work.clear();
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<TThrHttp::Handle>> pending_;
  bool signaled_ = false;
};

Waker& Wake() {
  static Waker* w = new Waker;
  return *w;
}

// Posts the asking job every kTickMs while poll threads exist.
void TickerMain() {
  int64_t last_post = 0;
  int64_t last_heap_return = NowMs();
  for (;;) {
    {
      std::unique_lock lk(S().tick_mu);
      S().tick_cv.wait(lk, [] { return g_alive.load() > 0; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
    if (NowMs() - last_heap_return >= kHeapReturnMs) {
      plat::ReturnFreeHeapPages();  // here, not on the main thread
      last_heap_return = NowMs();
    }
    if (S().ask_posted.exchange(true)) {
      // The last one has not run yet: the main thread is busy, or its queue has closed
      // and dropped the job.
      if (NowMs() - last_post > 250) {
        last_post = NowMs();
        if (Post([] {}) == PostResult::Closed) CloseAll();
      }
      continue;
    }
    last_post = NowMs();
    const PostResult r = Post([] {
      S().ask_posted = false;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kJobBudgetMs);
      H().run(kResultBudgetMs);  // the results that came in since the last tick
      Sched().run(NowMs(), deadline);
      Wake().flush();
    });
    if (r == PostResult::Posted) continue;
    S().ask_posted = false;
    if (r == PostResult::Closed) CloseAll();
  }
}

void StartTickerOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::thread([] {
      pthread_setname_np(pthread_self(), "poll-ticker");
      TickerMain();
    }).detach();
    std::thread([] {
      pthread_setname_np(pthread_self(), "poll-waker");
      Wake().run();
    }).detach();
  });
}

}  // namespace

TPollHooks& PollHooks() { return g_hooks; }
void ResetPollHooks() { g_hooks = DefaultHooks(); }

void SetPollQueue(plat::MainQueue* queue) {
  {
    std::unique_lock lk(S().queue_mu);
    g_queue.store(queue);
  }
  H().reset();
  S().ask_posted = false;
}
plat::MainQueue* PollQueue() { return g_queue.load(); }

bool PostToMain(std::function<void()> fn) { return Post(std::move(fn)) == PostResult::Posted; }

int PollThreadsAlive() { return g_alive.load(); }

// ---------------------------------------------------------------------------------
// TThrHttp
// ---------------------------------------------------------------------------------

TThrHttp::TThrHttp(int node, int mode)
    : NodeNum(node), Mode(mode), OnRes(&OnResHTTP), handle(std::make_shared<Handle>()) {
  handle->thr.store(this);
  {
    std::lock_guard lk(S().live_mu);
    S().live.insert(this);
  }
  {
    std::lock_guard lk(S().tick_mu);
    g_alive.fetch_add(1);
  }
  S().tick_cv.notify_all();
  StartTickerOnce();
}

TThrHttp::~TThrHttp() {
  {
    std::lock_guard lk(S().live_mu);
    S().live.erase(this);
  }
  g_alive.fetch_sub(1);
}

// The nodes' passes are spread over the time in which a chassis asks once (its pause, in
// asks of HttpPeriodMs) instead of all falling on the same moment when a map is loaded:
// the main thread then gets a steady trickle of steps and answers, not bursts.
int TThrHttp::FirstOffsetMs() const {
  int spread = PeriodMs();
  if (Mode == NK_3U || Mode == NK_REG) spread *= std::clamp((CFG_3U_SENDER_TIME + 99) / 100, 1, 100);
  const uint32_t h = uint32_t(NodeNum.load()) * 2654435761u;
  return int(h % uint32_t(spread));
}

int TThrHttp::PeriodMs() const {
  const int p = (Mode == NK_3U || Mode == NK_REG) ? g_hooks.HttpPeriodMs : g_hooks.PingPeriodMs;
  return std::max(1, p);
}

bool TThrHttp::StartOsThread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kThreadStack);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t id;
  const auto create = g_hooks.CreateThread ? g_hooks.CreateThread : &pthread_create;
  const int rc = create(&id, &attr, &TThrHttp::ThreadMain, this);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    mLog(NodeNum.load(), "poll thread not started: error " + std::to_string(rc), true);
    return false;
  }
  started_ = true;
  return true;
}

void* TThrHttp::ThreadMain(void* self) {
  auto* t = static_cast<TThrHttp*>(self);
  try {
    t->Execute();
  } catch (...) {
    mLog(t->NodeNum.load(), "poll thread: unexpected error", true);
  }
  t->handle->thr.store(nullptr);
  delete t;
  return nullptr;
}

void TThrHttp::Resume() {
  bool was_paused = false;
  {
    std::lock_guard lk(mu_);
    if (!started_ && !StartOsThread()) return;  // stays paused: nothing could do its work
    was_paused = paused_;
    paused_ = false;
  }
  const bool passes = Mode == NK_3U || Mode == NK_REG || Mode == NK_OTHER || IsUdpKind(Mode);
  if (passes && was_paused && !busy_ && !terminate_.load())
    Sched().schedule(this, NowMs() + PeriodMs() + FirstOffsetMs());
}

void TThrHttp::Suspend() {
  std::lock_guard lk(mu_);
  if (!paused_) {
    paused_ = true;
    ++pause_epoch_;
  }
}

bool TThrHttp::Suspended() const {
  std::lock_guard lk(mu_);
  return paused_;
}

void TThrHttp::Terminate() {
  terminate_.store(true);
  bool orphan = false;
  {
    std::lock_guard lk(mu_);
    if (!started_ && !StartOsThread()) orphan = true;
  }
  handle->wake.set(Handle::kEnd);
  if (orphan) {
    // No thread to report the end: report it from the main thread, so that the node is
    // still removed.
    PostToMain([this] {
      RunOnMain(Job::Final);
      delete this;
    });
  }
}

void TThrHttp::QueueClosed() { handle->wake.set(Handle::kClosed); }

void TThrHttp::SendNotify1() {
  TOnRes f = OnRes.load();
  if (!f) return;
  const int node = NodeNum.load();
  if (node < 0 || node > 65535) {
    mLog("poll step: node number " + std::to_string(node) + " out of range", true);
    return;
  }
  f(this, node, Cmd, Data, Err);
}

// Main thread: one pass is due. Steps 2 and 0 in the thread's name; the thread is woken
// only with something to fetch or to ping.
void TThrHttp::Ask(int64_t due_ms, int64_t now_ms) {
  if (terminate_.load()) return;
  {
    std::lock_guard lk(mu_);
    if (paused_) return;  // Resume asks again
  }
  if (handle->wake.peek() & Handle::kClosed) return;
  const bool http = Mode == NK_3U || Mode == NK_REG;
  bool go = false;
  try {
    Err.clear();
    Cmd = THR_CHECKBUF;
    SendNotify1();
    if (Err.empty()) {
      if (IsUdpKind(Mode) && !NO_MONITOR.load()) {
        // With the decoder program present the node is not pinged: the step only
        // releases the datagrams gathered in the receive buffer.
        Cmd = THR_RECVD;
        SendNotify1();
      } else {
        Cmd = THR_GETCMD;
        SendNotify1();
        go = http ? !Data.empty() : true;
      }
    }
  } catch (const std::exception& e) {
    mLog(NodeNum.load(), std::string("poll step: ") + e.what(), true);
    go = false;
  } catch (...) {
    go = false;
  }
  if (terminate_.load()) return;
  if (go) {
    busy_ = true;
    {
      std::lock_guard lk(mu_);
      busy_epoch_ = pause_epoch_;
    }
    // A thread that wakes by itself within kSelfWakeMs is not woken: the work waits for
    // it (a wake-up call is a system call and an interrupt of another processor).
    const int64_t asked = NowMs();
    handle->asked_ms.store(asked, std::memory_order_relaxed);
    const uint32_t before = handle->wake.set_quiet(Handle::kGo);
    const bool wakes_itself = (before & Handle::kTimed) != 0 &&
                              handle->plan_ms.load(std::memory_order_relaxed) - asked <= kSelfWakeMs;
    if (!wakes_itself) Wake().add(handle);
    return;
  }
  Sched().schedule(this, NextOnGrid(due_ms, PeriodMs(), now_ms));
}

// Main thread: the slow work is done; step 1 unless the thread was paused meanwhile
// (the node was cleared: the answer belongs to the old session) or is ending.
void TThrHttp::TakeResult(int64_t now_ms) {
  busy_ = false;
  sent_ = std::string();
  if (terminate_.load()) return;
  bool paused = false;
  uint64_t epoch = 0;
  {
    std::lock_guard lk(mu_);
    paused = paused_;
    epoch = pause_epoch_;
  }
  if (paused || epoch != busy_epoch_) {
    Data.clear();
    Err.clear();
    Read.reset();
    if (!paused) Sched().schedule(this, NextOnGrid(due_ms_, PeriodMs(), now_ms));
    return;
  }
  Cmd = THR_RECVD;
  try {
    SendNotify1();
    const int node = NodeNum.load();
    if (g_hooks.TakeAtOnce && node >= 1 && node <= DEV_MAX && DEV_THREADS[node] == this) RecvTakeNow(node);
  } catch (const std::exception& e) {
    mLog(NodeNum.load(), std::string("poll step: ") + e.what(), true);
  } catch (...) {
  }
  Read.reset();
  // An answer cut at its limit is a failed exchange that came fast: without a pause the
  // node would download the limit again at every pass.
  const int64_t backoff = TooLong ? TooLongBackoffMs() : 0;
  TooLong = false;
  if (!terminate_.load()) Sched().schedule(this, NextOnGrid(due_ms_, PeriodMs(), now_ms + backoff));
}

void TThrHttp::RunOnMain(Job job) {
  switch (job) {
    case Job::Ask:
      break;
    case Job::Recvd:
      TakeResult(NowMs());
      break;
    case Job::Final:
      Data = "destr";
      Err = "destr";
      SendNotify1();
      Data = "bye bye";
      Err.clear();
      Cmd = THR_END;
      SendNotify1();
      handle->thr.store(nullptr);  // the scheduler forgets the thread
      break;
  }
}

bool TThrHttp::Ping(const std::string& host) {
  auto fn = g_hooks.Ping;
  return fn ? fn(host, terminate_) : DefaultPing(host, terminate_);
}

void TThrHttp::Execute() {
  // The main thread (the window, the decoding) goes first when the processor is short.
  ::setpriority(PRIO_PROCESS, pid_t(::gettid()), kPollNice);
  pthread_setname_np(pthread_self(), ("poll-" + std::to_string(NodeNum.load())).substr(0, 15).c_str());
  const bool http = Mode == NK_3U || Mode == NK_REG;
  bool closed = false;
  constexpr uint32_t kAny = Handle::kGo | Handle::kClosed | Handle::kEnd;
  constexpr uint32_t kTake = Handle::kGo | Handle::kTimed;
  int64_t plan = 0, last_asked = 0;
  for (;;) {
    uint32_t woken = 0;
    const int64_t now = NowMs();
    if (plan > now) {
      // Asleep until the next work is expected; the plan is written before kTimed, which
      // the main thread reads it with.
      handle->plan_ms.store(plan, std::memory_order_relaxed);
      handle->wake.set_quiet(Handle::kTimed);
      woken = handle->wake.wait_until(kAny, kTake, std::chrono::steady_clock::now() + std::chrono::milliseconds(plan - now));
      // Its time passed without work: from here on it has to be woken. Work handed over
      // meanwhile keeps kTimed, and is taken at once.
      if (!(woken & kAny)) {
        handle->wake.clear_unless(Handle::kTimed, kAny);
        woken = handle->wake.wait(kAny, kTake);
      }
    } else {
      woken = handle->wake.wait(kAny, kTake);
    }
    closed = (woken & Handle::kClosed) != 0;
    if (closed || terminate_.load()) break;
    const int64_t asked = handle->asked_ms.load(std::memory_order_relaxed);
    plan = last_asked > 0 && asked > last_asked ? asked + (asked - last_asked) + kSelfWakeLateMs : 0;
    last_asked = asked;
    if (http) {
      if (!http_) {
        http_ = std::make_unique<plat::HttpClient>(API_HttpOptions(&terminate_));
      }
      plat::HttpResult r = http_->get(Data);
      if (r.aborted || terminate_.load()) break;
      HttpStatus = r.status;
      TooLong = r.too_long;
      if (r.ok) {
        Err.clear();
        sent_ = std::move(Data);  // made by the main thread: freed there
        Data = std::move(r.body);
        // Reading the JSON and writing the answer's debug line touch no node: done
        // here, off the main thread.
        Read = std::make_unique<TAnswerRead>(ANSWER_READ(r.status, Data));
        const int node = NodeNum.load();
        if (node >= 1 && node <= DEV_MAX) {
          ANSWER_LOG(node, Data);
          Read->logged = true;
        }
      } else {
        // A failed exchange, an answer cut at its limit included.
        Data.clear();
        Read.reset();
        Err = "no answer";
      }
    } else {
      const bool ok = Ping(Data);
      if (terminate_.load()) break;
      if (ok) {
        Data = "Yes";
        Err.clear();
      } else {
        Data.clear();
        Err = "no answer";
      }
    }
    if (!H().submit(this, Job::Recvd, false)) {
      closed = true;
      break;
    }
  }
  http_.reset();
  if (closed) return;
  if (H().submit(this, Job::Final, true)) H().wait(this);
}

// ---------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------

TThrHttp* TThrHttp_Create(int node, int mode) {
  RaiseFileLimitOnce();
  plat::http_global_init();
  TThrHttp*& slot = DEV_THREADS[node];
  auto* t = new TThrHttp(node, mode);
  slot = t;
  return t;
}

void Thread_ChangeKind(int node, int kind) {
  TThrHttp* old = DEV_THREADS[node];
  const bool was_paused = old ? old->Suspended() : true;
  if (old) {
    old->NodeNum.store(DEV_MAX + 1);  // its last reports are refused and remove nothing
    old->Terminate();
  }
  TThrHttp* t = TThrHttp_Create(node, kind);
  if (!was_paused) t->Resume();
}

void DEV_POLL_ONOFF(int node, T3UDev& dev, int mode) {
  TThrHttp* t = DEV_THREADS[node];
  bool run = false, set = true;
  switch (mode) {
    case 0: run = false; break;
    case 1: run = true; break;
    case 2: run = !dev.Poll; break;
    case 3: run = dev.PollSaved; break;
    default: set = false; break;
  }
  if (set) {
    dev.Poll = run;
    if (t) {
      if (run)
        t->Resume();
      else
        t->Suspend();
    }
  }
  mLog(node, std::string("POLL: ") + B(dev.Poll) + "  Suspded: " + B(!t || t->Suspended()), true);
  if (!dev.Poll) {
    // A deletion under way must survive the clearing, or the node would never go.
    const bool del_req = dev.DelReq, del_started = dev.DelStarted;
    DEV_CLEAR_PARAMS(dev);
    dev.DelReq = del_req;
    dev.DelStarted = del_started;
    // An answer still waiting in the buffer belongs to the old session.
    DEV_BUFS[node].Len = 0;
    DEV_BUFS[node].Buf.clear();
  } else {
    Notify().ClearGroupSurvey(node);
  }
}

void Thread_NeedDest(int node) {
  T3UDev& dev = DEVS[node];  // a number outside 1..DEV_MAX throws
  DEV_POLL_ONOFF(node, dev, 1);
  dev.DelReq = true;
  Notify().SetNodeTreeText(node, "Удаление...");
}

void Thread_DelStart(int node) {
  try {
    mLog(node, "удаление потока...");
    T3UDev& dev = DEVS[node];
    dev.DelStarted = true;
    TThrHttp* t = DEV_THREADS[node];
    if (t) {
      t->Terminate();
    } else {
      mLog(node, "удаление потока: не найден указатель", true);
      // Nothing will report the end: remove the node from the main loop.
      PostToMain([node] {
        if (DEVS[node].Used && DEVS[node].DelStarted && !DEV_THREADS[node]) Notify().Thr_Panel_Destroy(node);
      });
    }
  } catch (...) {
  }
}

bool Thr_Assigned(TThrHttp* thr) {
  if (thr) return false;
  mLog("Thr_term: not assigned", true);
  return true;
}

bool TranslateStringToTInAddr(std::string_view host, uint32_t& addr) { return plat::resolve_ipv4(host, addr); }

bool Pinger(std::string_view host) {
  static const std::atomic<bool> never{false};
  return DefaultPing(std::string(host), never);
}

bool ShowNetworkStatus() { return plat::network_alive(); }
