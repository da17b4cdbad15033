// Poll threads and the hand-off of their steps to the main thread.
//
// Hand-off: a thread puts itself into one shared inbox and waits on its own semaphore.
// The first entry of an empty inbox posts one drain job to the main queue; that job runs
// the steps of every thread that queued meanwhile, so 2000 threads stepping every 100 ms
// cost the main thread a few wake-ups per tick rather than one per step, and each waiter
// is woken alone. When the main queue stops taking work (exit), every waiting thread is
// let go with "not run" and ends: no thread waits for a main thread that has stopped.
#include "poll_threads.h"

#include <pthread.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "mlog.h"
#include "net/fd_limit.h"
#include "net/http_client.h"
#include "net/icmp_echo.h"
#include "net/net_presence.h"
#include "net/resolve.h"
#include "notify.h"
#include "poll_hooks.h"
#include "thr_http.h"

namespace {

constexpr std::size_t kThreadStack = 256 * 1024;
constexpr int kEchoTimeoutMs = 1000;

std::atomic<plat::MainQueue*> g_queue{nullptr};
// Held shared while work is posted, exclusively while the queue is replaced: once
// SetPollQueue(nullptr) has returned, no thread touches the old queue again.
std::shared_mutex g_queue_mu;
std::atomic<int> g_alive{0};
TPollHooks g_hooks;

const char* B(bool v) { return v ? "True" : "False"; }

}  // namespace

bool PostToMain(std::function<void()> fn);

namespace {

class Handoff {
 public:
  // Queues t for the main thread. False (t not queued) when the main queue is closed.
  bool submit(TThrHttp* t) {
    bool need_post = false;
    {
      std::lock_guard lk(mu_);
      inbox_.push_back(t);
      if (!scheduled_) need_post = scheduled_ = true;
    }
    if (need_post && !PostToMain([this] { run(); })) {
      closed_.store(true);
      std::vector<TThrHttp*> dropped;
      {
        std::lock_guard lk(mu_);
        dropped.swap(inbox_);
        scheduled_ = false;
      }
      for (TThrHttp* d : dropped) {
        if (d == t) continue;
        d->ran = false;
        d->done.release();
      }
      return false;
    }
    return true;
  }

  // A new main queue: steps left over from the old one are let go.
  void reset() {
    std::vector<TThrHttp*> dropped;
    {
      std::lock_guard lk(mu_);
      dropped.swap(inbox_);
      scheduled_ = false;
      closed_.store(false);
      last_probe_.store(0);
    }
    for (TThrHttp* d : dropped) {
      d->ran = false;
      d->done.release();
    }
  }

  // Waits until the main thread has run t's step; false when it never will.
  bool wait(TThrHttp* t) {
    for (;;) {
      if (t->done.try_acquire_for(std::chrono::milliseconds(300))) return t->ran;
      if (queue_alive()) continue;
      {
        std::lock_guard lk(mu_);
        auto it = std::find(inbox_.begin(), inbox_.end(), t);
        if (it != inbox_.end()) {
          inbox_.erase(it);
          return false;
        }
      }
      t->done.acquire();  // the main thread has it in hand
      return t->ran;
    }
  }

 private:
  // Main thread: every queued step in one go.
  void run() {
    {
      std::lock_guard lk(mu_);
      batch_.swap(inbox_);
      scheduled_ = false;
    }
    for (TThrHttp* t : batch_) {
      try {
        t->RunOnMain();
      } catch (const std::exception& e) {
        mLog(std::string("poll step: ") + e.what(), true);
      } catch (...) {
        mLog("poll step: unknown error", true);
      }
      t->ran = true;
      t->done.release();  // t may be gone from here on
    }
    batch_.clear();
  }

  // A queue that takes no more work has been shut down. Probed at most every 250 ms
  // for all waiting threads together.
  bool queue_alive() {
    if (closed_.load()) return false;
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    int64_t last = last_probe_.load();
    if (now - last < 250 || !last_probe_.compare_exchange_strong(last, now)) return true;
    if (PostToMain([] {})) return true;
    closed_.store(true);
    return false;
  }

  std::mutex mu_;
  std::vector<TThrHttp*> inbox_;
  std::vector<TThrHttp*> batch_;  // main thread only
  bool scheduled_ = false;
  std::atomic<bool> closed_{false};
  std::atomic<int64_t> last_probe_{0};
};

Handoff g_handoff;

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

const char* const POLL_USER_AGENT = "Opera/9.80 (Windows NT 6.1; U; ru) Presto/2.10.289 Version/12.00";

TPollHooks& PollHooks() { return g_hooks; }
void ResetPollHooks() { g_hooks = TPollHooks{}; }

void SetPollQueue(plat::MainQueue* queue) {
  {
    std::unique_lock lk(g_queue_mu);
    g_queue.store(queue);
  }
  g_handoff.reset();
}

bool PostToMain(std::function<void()> fn) {
  std::shared_lock lk(g_queue_mu);
  plat::MainQueue* q = g_queue.load();
  return q && q->post(std::move(fn));
}
plat::MainQueue* PollQueue() { return g_queue.load(); }

int PollThreadsAlive() { return g_alive.load(); }

// ---------------------------------------------------------------------------------
// TThrHttp
// ---------------------------------------------------------------------------------

TThrHttp::TThrHttp(int node, int mode) : NodeNum(node), Mode(mode), OnRes(&OnResHTTP) { g_alive.fetch_add(1); }

TThrHttp::~TThrHttp() { g_alive.fetch_sub(1); }

bool TThrHttp::StartOsThread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kThreadStack);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t id;
  const int rc = pthread_create(&id, &attr, &TThrHttp::ThreadMain, this);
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
  delete t;
  return nullptr;
}

void TThrHttp::Resume() {
  std::lock_guard lk(mu_);
  paused_ = false;
  if (!started_) StartOsThread();
  cv_.notify_all();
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
    cv_.notify_all();
  }
  if (orphan) {
    // No thread to report the end: report it from the main thread, so that the node is
    // still removed.
    PostToMain([this] {
      job_ = Job::Final;
      RunOnMain();
      delete this;
    });
  }
}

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

void TThrHttp::RunOnMain() {
  switch (job_) {
    case Job::CheckGet:
      pass_go_ = false;
      Err.clear();
      Cmd = THR_CHECKBUF;
      SendNotify1();
      if (!Err.empty()) return;
      if (IsUdpKind(Mode) && !NO_MONITOR.load()) {
        // With the decoder program present the node is not pinged: the step only
        // releases the datagrams gathered in the receive buffer.
        Err.clear();
        Cmd = THR_RECVD;
        SendNotify1();
        return;
      }
      Err.clear();
      Cmd = THR_GETCMD;
      SendNotify1();
      pass_go_ = true;
      return;
    case Job::Recvd:
      Cmd = THR_RECVD;
      SendNotify1();
      return;
    case Job::Final:
      Data = "destr";
      Err = "destr";
      SendNotify1();
      Data = "bye bye";
      Err.clear();
      Cmd = THR_END;
      SendNotify1();
      return;
  }
}

bool TThrHttp::Handoff(Job job) {
  job_ = job;
  ran = false;
  if (!g_handoff.submit(this)) return false;
  return g_handoff.wait(this);
}

bool TThrHttp::WaitPass(int period_ms) {
  using clock = std::chrono::steady_clock;
  auto& next = next_pass_;
  const auto period = std::chrono::milliseconds(std::max(1, period_ms));
  std::unique_lock lk(mu_);
  auto now = clock::now();
  if (next + period < now) next = now;  // fell behind: keep the rhythm, no burst
  next += period;
  cv_.wait_until(lk, next, [&] { return terminate_.load(); });
  if (paused_ && !terminate_.load()) {
    cv_.wait(lk, [&] { return !paused_ || terminate_.load(); });
    next = clock::now();
  }
  return !terminate_.load();
}

bool TThrHttp::Gate() {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [&] { return !paused_ || terminate_.load(); });
  return !terminate_.load();
}

bool TThrHttp::Ping(const std::string& host) {
  auto fn = g_hooks.Ping;
  return fn ? fn(host, terminate_) : DefaultPing(host, terminate_);
}

void TThrHttp::Execute() {
  ::prctl(PR_SET_TIMERSLACK, 1000000UL);  // 1 ms: let the kernel bunch the wake-ups
  const bool http = Mode == NK_3U || Mode == NK_REG;
  const bool ping = Mode == NK_OTHER || IsUdpKind(Mode);
  bool live = true;  // the main thread still takes steps

  auto epoch = [&] {
    std::lock_guard lk(mu_);
    return pause_epoch_;
  };
  // Step 1 of a pass, unless the thread was paused since the exchange began (the node
  // was cleared meanwhile: the answer belongs to the old session) or is ending.
  auto report = [&](uint64_t began) {
    if (!Gate()) return;
    if (epoch() != began) {
      Data.clear();
      Err.clear();
      return;
    }
    live = Handoff(Job::Recvd);
  };

  while (live && !terminate_.load()) {
    if (http) {
      if (!WaitPass(g_hooks.HttpPeriodMs)) break;
      if (Mode == NK_REG) Err.clear();
      if (!Gate()) break;
      if (!(live = Handoff(Job::CheckGet))) break;
      if (!pass_go_ || Data.empty()) continue;
      const uint64_t began = epoch();
      if (!http_) {
        plat::HttpOptions o;
        o.connect_timeout_ms = 3000;
        o.timeout_ms = 10000;
        o.keepalive_s = 300;
        o.user_agent = POLL_USER_AGENT;
        o.abort = &terminate_;
        http_ = std::make_unique<plat::HttpClient>(o);
      }
      plat::HttpResult r = http_->get(Data);
      if (r.aborted || terminate_.load()) break;
      HttpStatus = r.status;
      if (r.ok) {
        Err.clear();
        Data = std::move(r.body);
      } else {
        Data.clear();
        Err = "no answer";
      }
      report(began);
    } else if (ping) {
      if (!WaitPass(g_hooks.PingPeriodMs)) break;
      if (!Gate()) break;
      if (!(live = Handoff(Job::CheckGet))) break;
      if (!pass_go_) continue;
      const uint64_t began = epoch();
      const bool ok = Ping(Data);
      if (terminate_.load()) break;
      if (ok) {
        Data = "Yes";
        Err.clear();
      } else {
        Data.clear();
        Err = "no answer";
      }
      report(began);
    } else {
      // A kind without polling: the thread only waits to be ended.
      std::unique_lock lk(mu_);
      cv_.wait(lk, [&] { return terminate_.load(); });
    }
  }
  http_.reset();
  if (live) Handoff(Job::Final);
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
