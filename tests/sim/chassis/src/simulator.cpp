/*
 * Serves many simulated chassis over HTTP, each on its own loopback address, from a few epoll
 * worker threads. Bytes go from read_conn to process, which parses requests, asks the chassis'
 * Device for a Reply, logs it and passes the serialized answer to flush. While the loops run, a
 * worker alone touches its connections, timers and listeners; other threads reach them by tasks
 * through post and call, whereas Device setters are called directly. start opens the listeners
 * before the threads run, and stop ends the timeline before the workers. apply maps JSON
 * operations onto the public methods, also for the timeline.
 */
#include "chassis_sim/simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "clock.h"
#include "device.h"
#include "http.h"

namespace chassis_sim {
namespace {

// The top two bits of an epoll tag tell the kind of source and the other 62 hold a slot index or a
// connection id: listener 5 is 0x4000000000000005, connection 7 is 0x8000000000000007. kTagMask
// splits the two parts again.
constexpr uint64_t kTagListener = 1ull << 62;
constexpr uint64_t kTagConn = 2ull << 62;
constexpr uint64_t kTagWake = 3ull << 62;
constexpr uint64_t kTagMask = 3ull << 62;
constexpr std::size_t kMaxBody = 1 << 20;
constexpr std::size_t kMaxInput = 4 << 20;
constexpr int64_t kDrainMs = 2000;

int64_t steady_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string errno_text(int e) { return std::strerror(e); }

std::string serialize(const Reply& r, bool head_only) {
  std::string s;
  s.reserve(r.body.size() + 192);
  s += "HTTP/1.1 ";
  s += std::to_string(r.status);
  s += ' ';
  s += http::reason(r.status);
  s += "\r\nContent-Type: ";
  s += r.content_type;
  s += "\r\nContent-Length: ";
  s += std::to_string(r.body.size());
  s += r.close ? "\r\nConnection: close\r\n" : "\r\nConnection: keep-alive\r\n";
  if (!r.set_cookie.empty()) {
    s += "Set-Cookie: ";
    s += r.set_cookie;
    s += "\r\n";
  }
  s += "\r\n";
  if (!head_only) s += r.body;
  return s;
}

// Opens a non-blocking listening socket on address:port (port 0 = a free one).
int open_listener(uint32_t addr, int port, int& bound_port, std::string& error) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = "socket: " + errno_text(errno);
    return -1;
  }
  // SO_REUSEADDR lets start_chassis bind the same port again right after stop_chassis, while old
  // connections still linger in TIME_WAIT.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  sa.sin_addr.s_addr = htonl(addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    error = "bind " + format_ipv4(addr) + ":" + std::to_string(port) + ": " + errno_text(errno);
    if (errno == EACCES) error += " (a port below 1024 needs root or CAP_NET_BIND_SERVICE; see unshare -rn)";
    ::close(fd);
    return -1;
  }
  if (::listen(fd, 512) != 0) {
    error = "listen: " + errno_text(errno);
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  bound_port = ntohs(sa.sin_port);
  return fd;
}

// UTC with milliseconds: 1500 ms after the epoch gives 1970-01-01T00:00:01.500Z.
std::string iso_time(std::chrono::system_clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  const time_t secs = time_t(ms / 1000);
  tm tmv{};
  gmtime_r(&secs, &tmv);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
                tmv.tm_hour, tmv.tm_min, tmv.tm_sec, int(ms % 1000));
  return buf;
}

// Tabs separate the fields of a log line and a newline ends it, so neither may occur inside a
// field.
std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return s;
}

json faults_json(const Faults& f) {
  return json{{"silent", f.silent},       {"no_accept", f.no_accept}, {"reset", f.reset},
              {"bad_answer", f.bad_answer}, {"delay_ms", f.delay_ms},   {"only", f.only},
              {"every", f.every},         {"keep_alive", f.keep_alive}};
}

json stats_json(const ChassisStats& s) {
  return json{{"connections", s.connections}, {"requests", s.requests},       {"logins", s.logins},
              {"login_failures", s.login_failures}, {"not_logged_in", s.not_logged_in}, {"commands", s.commands},
              {"snmpget", s.snmpget},         {"saveall", s.saveall},         {"config_downloads", s.config_downloads},
              {"faults", s.faults},           {"too_long", s.too_long}};
}

// Absent boards are left out, and so are the password and the configuration text. "defaults" is
// false because the listed values are already complete: when board_from_json builds a new board
// from them, the model's defaults aren't mixed in.
json state_json(const ChassisState& c) {
  json boards = json::array();
  for (const Board& b : c.boards) {
    if (!b.present) continue;
    json values = json::object();
    for (const auto& [k, v] : b.values) values[k] = v;
    json ov = json::object();
    for (const auto& [k, v] : b.override_names) ov[k] = v;
    boards.push_back({{"slot", b.slot},           {"name", b.name},
                      {"variant", b.variant},     {"comment", b.comment},
                      {"alarm", b.alarm},         {"last_alarm", b.last_alarm},
                      {"last_alarm_time", b.last_alarm_time}, {"defaults", false},
                      {"values", values},         {"override", ov}});
  }
  json alarms = json::array();
  for (const Alarm& a : c.alarms)
    alarms.push_back({{"oid", a.oid}, {"slot", a.slot}, {"name", a.name}, {"start", a.start}, {"prio", a.prio}});
  return json{{"address", c.address}, {"login", c.login}, {"boards", boards}, {"alarms", alarms},
              {"ports", c.ports},     {"faults", faults_json(c.faults)},
              {"session", {{"max_requests", c.session.max_requests}, {"idle_s", c.session.idle_s}}},
              {"clock_skew_s", c.clock_skew_s}, {"config_unauth_status", c.config_unauth_status}};
}

}  // namespace

// One Slot per chassis and one Worker per thread. Slots outlive stop, so a later start finds each
// Device with the state it had.
struct Simulator::Impl {
  struct Slot {
    Slot(ChassisState state, const ServerSettings& server) : device(std::move(state), server) {}
    Device device;
    std::string address;
    uint32_t addr = 0;
    int port = 80;
    int worker = 0;
    int listen_fd = -1;        // owned by the worker once running
    bool accept_paused = false;  // worker only
    std::atomic<bool> running{false};
    std::atomic<int> connections{0};
  };

  // State of one client connection, touched by its worker alone. The bytes of out from out_off on
  // are still to be sent. waiting means an answer lies in delayed until its timer fires, silent
  // that input is thrown away and no answer will come, draining that the sending side is shut and
  // the client's remaining input is being read away.
  struct Conn {
    uint64_t id = 0;
    int fd = -1;
    int chassis = 0;
    std::string peer;
    std::string in, out;
    std::size_t out_off = 0;
    std::string delayed;
    bool delayed_close = false;
    bool want_write = false, close_after_write = false, silent = false, draining = false, waiting = false;
    bool sent_continue = false, peer_eof = false;
    int64_t last_ms = 0, drain_until = 0;
    uint32_t events = 0;
  };

  // An epoll loop with the connections it accepted. While the loop runs, epfd, conns, timers and
  // paused belong to its thread; other threads keep to post, call, wake, stop and cpu_ns.
  struct Worker {
    Impl* impl = nullptr;
    int epfd = -1, evfd = -1;
    std::thread th;
    std::atomic<bool> stop{false};
    bool closed = false;  // under task_mu: the loop has ended, tasks run on the caller
    std::mutex task_mu;
    std::vector<std::function<void()>> tasks;
    std::unordered_map<uint64_t, std::unique_ptr<Conn>> conns;
    // Ids count up and aren't reused, so a timer left over from a closed connection finds nothing
    // in conns. A descriptor number could already belong to a newer client.
    uint64_t next_id = 1;
    using Timer = std::pair<int64_t, uint64_t>;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers;
    std::vector<int> paused;
    int64_t next_sweep = 0, next_idle_check = 0;
    std::atomic<int64_t> cpu_ns{0};  // CPU time of this worker thread so far

    void note_cpu() {
      timespec ts{};
      if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0) cpu_ns.store(int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec);
    }

    void wake() {
      uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(evfd, &one, sizeof one);
    }
    // Queues fn for the loop, or runs it on the caller once the loop has ended. Setting fn to
    // nullptr marks it as queued, since a moved-from std::function has no certain state. It runs
    // outside the lock, so fn may itself post.
    void post(std::function<void()> fn) {
      {
        std::lock_guard lk(task_mu);
        if (!closed) {
          tasks.push_back(std::move(fn));
          fn = nullptr;
        }
      }
      if (fn)
        fn();
      else
        wake();
    }
    // Runs fn on the worker's thread and returns when it's done, so callers may capture locals by
    // reference. On the worker's own thread waiting would block the very loop that has to run the
    // task, so fn runs at once there, as it does when no thread has been started.
    void call(std::function<void()> fn) {
      if (std::this_thread::get_id() == th.get_id() || !th.joinable()) {
        fn();
        return;
      }
      auto done = std::make_shared<std::promise<void>>();
      auto fut = done->get_future();
      post([fn = std::move(fn), done] {
        fn();
        done->set_value();
      });
      fut.wait();
    }
    void run();
    void on_listener(int idx);
    void on_conn(uint64_t id, uint32_t ev);
    void accept_all(int idx);
    // read_conn, process and flush may close the connection and destroy c. Callers that go on
    // afterwards save the id first and look it up in conns again.
    void read_conn(Conn& c);
    void process(Conn& c);
    void flush(Conn& c);
    void set_events(Conn& c);
    void close_conn(Conn& c, bool reset = false);
    void close_listener(int idx);
    void sweep(int64_t now);
  };

  Scenario scenario;
  Options opt;
  std::vector<std::unique_ptr<Slot>> slots;
  std::vector<std::unique_ptr<Worker>> workers;
  std::unordered_map<std::string, int> by_address;
  std::atomic<bool> running{false};
  std::mutex run_mu;

  mutable std::mutex log_mu;
  mutable std::condition_variable log_cv;
  std::deque<LogEntry> log;
  uint64_t seq = 0;
  FILE* log_file = nullptr;
  int64_t last_flush_ms = 0;
  mutable std::atomic<int> log_waiters{0};
  bool log_enabled = true;  // a memory log or a log file is kept (set before the workers start)

  std::thread timeline;
  std::mutex tl_mu;
  std::condition_variable tl_cv;
  bool tl_stop = false;

  // Moves each chassis of the scenario into its own Slot. Addresses aren't checked here: one that
  // can't be parsed leaves addr at 0, which start refuses.
  Impl(Scenario s, Options o) : scenario(std::move(s)), opt(std::move(o)) {
    for (std::size_t i = 0; i < scenario.chassis.size(); ++i) {
      ChassisState& state = scenario.chassis[i];
      // Alarms the scenario gives without a start began when the chassis came up.
      for (Alarm& a : state.alarms) {
        if (a.start != 0) continue;
        // The time is in the chassis' own clock, hence the skew. The board's last alarm is filled
        // in just where it's still empty, so of two such alarms on one slot the first with a name
        // wins.
        a.start = unix_now() + state.clock_skew_s;
        if (a.slot >= 1 && a.slot <= int(state.boards.size()) && state.boards[a.slot - 1].last_alarm.empty()) {
          state.boards[a.slot - 1].last_alarm = a.name;
          state.boards[a.slot - 1].last_alarm_time = a.start;
        }
      }
      const std::string address = state.address;
      auto slot = std::make_unique<Slot>(std::move(state), scenario.server);
      slot->address = address;
      parse_ipv4(address, slot->addr);
      slot->port = scenario.server.port;
      // Keyed by the text as the scenario spells it, so lookups must use the same spelling.
      by_address.emplace(address, int(i));
      slots.push_back(std::move(slot));
    }
    // Each chassis' state now lives in its device alone.
    scenario.chassis.clear();
    scenario.chassis.shrink_to_fit();
  }

  // A clock in the options replaces the system clock for the chassis' time; log entries keep the
  // real time.
  int64_t unix_now() const {
    const auto t = opt.clock ? opt.clock->now() : std::chrono::system_clock::now();
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  }

  // Numbers, writes and stores the entry under one lock, so file and memory show the same order.
  // The line must be written before the entry is moved into log. With a capacity of 3, a fourth
  // entry pushes out number 1 and leaves 2 to 4.
  void add_log(LogEntry&& e) {
    std::lock_guard lk(log_mu);
    e.seq = ++seq;
    if (log_file) {
      const std::string line = format_log_line(e);
      std::fwrite(line.data(), 1, line.size(), log_file);
      std::fputc('\n', log_file);
      const int64_t now = steady_now_ms();
      if (now - last_flush_ms > 500) {
        std::fflush(log_file);
        last_flush_ms = now;
      }
    }
    if (scenario.server.log_capacity > 0) {
      log.push_back(std::move(e));
      while (log.size() > scenario.server.log_capacity) log.pop_front();
    }
    // A waiter counts itself in while holding log_mu, so one that has already scanned the log is
    // seen here and can't miss this entry.
    if (log_waiters.load() > 0) log_cv.notify_all();
  }

  // Brings out lines that add_log left in the buffer when no further request comes to trigger its
  // own flush.
  void flush_log_if_due() {
    std::lock_guard lk(log_mu);
    const int64_t now = steady_now_ms();
    if (log_file && now - last_flush_ms > 500) {
      std::fflush(log_file);
      last_flush_ms = now;
    }
  }

  void log_reply(const Conn& c, const Reply& r, const std::string& method) {
    if (!log_enabled) return;
    LogEntry e;
    e.time = std::chrono::system_clock::now();
    e.chassis = c.chassis;
    e.address = slots[c.chassis]->address;
    e.peer = c.peer;
    e.method = method;
    e.target = r.target;
    e.cmd = r.cmd;
    e.json = r.json;
    e.status = r.kind == Reply::Kind::Answer ? r.status : 0;
    e.note = r.note;
    e.cookie = r.cookie;
    add_log(std::move(e));
  }

  // Turns the "chassis" argument into slot numbers; missing or null means all of them. An unknown
  // one throws before apply has changed anything. Repeats in an array aren't removed, so that
  // chassis is handled twice.
  std::vector<int> targets(const json& op) const {
    std::vector<int> out;
    auto one = [&](const json& t) {
      if (t.is_number_integer()) {
        const int i = t.get<int>();
        if (i < 0 || i >= int(slots.size())) throw std::runtime_error("no chassis number " + std::to_string(i));
        out.push_back(i);
      } else if (t.is_string() && t == "*") {
        for (int i = 0; i < int(slots.size()); ++i) out.push_back(i);
      } else if (t.is_string()) {
        auto it = by_address.find(t.get<std::string>());
        if (it == by_address.end()) throw std::runtime_error("no chassis " + t.get<std::string>());
        out.push_back(it->second);
      } else {
        throw std::runtime_error("\"chassis\" must be an address, a number, \"*\" or an array of them");
      }
    };
    auto it = op.find("chassis");
    if (it == op.end() || it->is_null()) {
      for (int i = 0; i < int(slots.size()); ++i) out.push_back(i);
    } else if (it->is_array()) {
      for (const json& t : *it) one(t);
    } else {
      one(*it);
    }
    return out;
  }

  void run_timeline() {
    std::vector<TimelineEvent> events = scenario.timeline.events;
    std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.at_s < b.at_s; });
    const auto start = std::chrono::steady_clock::now();
    const double period = scenario.timeline.period_s;
    for (long cycle = 0;; ++cycle) {
      for (const TimelineEvent& ev : events) {
        // Due times are counted from the start and not from the event before, so slow operations
        // don't add up to a drift: period 10, at 3 and cycle 2 give 23 s.
        const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(double(cycle) * period + ev.at_s));
        {
          // A true result means stop was asked for, false that the event is due. The inner scope
          // frees tl_mu before apply runs, so stop can set its flag meanwhile.
          std::unique_lock lk(tl_mu);
          if (tl_cv.wait_until(lk, due, [&] { return tl_stop; })) return;
        }
        owner->apply(ev.op);
      }
      // A period of zero or less plays the list once. start creates this thread just for a
      // non-empty list; an empty one with a period would spin here.
      if (period <= 0) return;
    }
  }

  Simulator* owner = nullptr;
  int64_t finished_cpu_ns = 0;  // CPU time of workers of earlier runs
};

// ---------------------------------------------------------------- worker loop

void Simulator::Impl::Worker::run() {
  epoll_event evs[256];
  while (!stop.load()) {
    int64_t now = steady_now_ms();
    // Sleeps until the nearer of sweep and first timer: a sweep in 150 ms and a timer in 40 ms
    // give 40. next_sweep starts at 0, so the first round doesn't wait.
    int64_t wait = std::max<int64_t>(0, next_sweep - now);
    if (!timers.empty()) wait = std::min(wait, std::max<int64_t>(0, timers.top().first - now));
    const int n = ::epoll_wait(epfd, evs, 256, int(std::min<int64_t>(wait, 1000)));
    for (int k = 0; k < n; ++k) {
      const uint64_t tag = evs[k].data.u64;
      switch (tag & kTagMask) {
        case kTagListener: on_listener(int(tag & ~kTagMask)); break;
        case kTagConn: on_conn(tag & ~kTagMask, evs[k].events); break;
        case kTagWake: {
          uint64_t v;
          // Reading sets the counter back to 0; otherwise the level-triggered epoll would report
          // it again at once.
          [[maybe_unused]] auto r = ::read(evfd, &v, sizeof v);
          break;
        }
      }
    }
    std::vector<std::function<void()>> todo;
    {
      std::lock_guard lk(task_mu);
      todo.swap(tasks);
    }
    for (auto& fn : todo) fn();
    now = steady_now_ms();
    while (!timers.empty() && timers.top().first <= now) {
      const uint64_t id = timers.top().second;
      timers.pop();
      auto it = conns.find(id);
      if (it == conns.end()) continue;
      Conn& c = *it->second;
      c.waiting = false;
      c.out += c.delayed;
      c.delayed.clear();
      if (c.delayed_close) c.close_after_write = true;
      flush(c);
      // Requests that arrived during the delay are still in c.in, so they're handled now, unless
      // flush has closed the connection.
      if (conns.count(id)) process(*conns[id]);
    }
    if (now >= next_sweep) sweep(now);
  }
  // Ids are collected first because close_conn erases from conns, which would break the loop's
  // iterator.
  std::vector<uint64_t> ids;
  for (auto& [id, c] : conns) ids.push_back(id);
  for (uint64_t id : ids) close_conn(*conns[id]);
  note_cpu();
  std::vector<std::function<void()>> rest;
  {
    // closed is set under the same lock that takes the last tasks: a task is either in rest or its
    // poster sees closed and runs it, so no call is left waiting.
    std::lock_guard lk(task_mu);
    closed = true;
    rest.swap(tasks);
  }
  for (auto& fn : rest) fn();  // callers waiting on a task are released
}

void Simulator::Impl::Worker::sweep(int64_t now) {
  next_sweep = now + 200;
  note_cpu();
  if (this == impl->workers.front().get()) impl->flush_log_if_due();
  // k moves on just when the entry stays, as erase shifts the next one into its place. A chassis
  // stopped in the meantime loses its entry; a listener paused for lack of descriptors is armed
  // again here and pauses anew if accept still fails.
  for (std::size_t k = 0; k < paused.size();) {
    Slot& s = *impl->slots[paused[k]];
    if (s.listen_fd < 0 || !s.accept_paused) {
      s.accept_paused = false;
      paused.erase(paused.begin() + long(k));
      continue;
    }
    if (!s.device.faults().no_accept) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u64 = kTagListener | uint64_t(paused[k]);
      ::epoll_ctl(epfd, EPOLL_CTL_MOD, s.listen_fd, &ev);
      s.accept_paused = false;
      paused.erase(paused.begin() + long(k));
      continue;
    }
    ++k;
  }
  if (now < next_idle_check) return;
  next_idle_check = now + 1000;
  // A timeout of 0 or less turns the idle check off. Connections with a delayed answer are spared
  // but silent ones aren't, so this ends a silent connection whose client doesn't hang up.
  const int64_t idle_ms = int64_t(impl->scenario.server.idle_timeout_s) * 1000;
  std::vector<uint64_t> doomed;
  for (auto& [id, c] : conns) {
    if (c->draining && now > c->drain_until)
      doomed.push_back(id);
    else if (idle_ms > 0 && !c->waiting && now - c->last_ms > idle_ms)
      doomed.push_back(id);
  }
  for (uint64_t id : doomed) close_conn(*conns[id]);
}

void Simulator::Impl::Worker::on_listener(int idx) {
  Slot& s = *impl->slots[idx];
  if (s.listen_fd < 0) return;
  // The listener is masked because level-triggered epoll would keep reporting the pending clients.
  // The kernel still completes connections into its backlog, so a client gets connected but no
  // answer. sweep arms the listener again once the fault is lifted.
  if (s.device.faults().no_accept) {
    epoll_event ev{};
    ev.events = 0;
    ev.data.u64 = kTagListener | uint64_t(idx);
    ::epoll_ctl(epfd, EPOLL_CTL_MOD, s.listen_fd, &ev);
    if (!s.accept_paused) {
      s.accept_paused = true;
      paused.push_back(idx);
    }
    return;
  }
  accept_all(idx);
}

void Simulator::Impl::Worker::accept_all(int idx) {
  Slot& s = *impl->slots[idx];
  // At most 64 clients per event, so one busy address can't keep the others waiting; epoll reports
  // the rest in the next round.
  for (int k = 0; k < 64; ++k) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(s.listen_fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) {
        // Out of descriptors: stop listening for a moment rather than spin.
        epoll_event ev{};
        ev.data.u64 = kTagListener | uint64_t(idx);
        ::epoll_ctl(epfd, EPOLL_CTL_MOD, s.listen_fd, &ev);
        if (!s.accept_paused) {
          s.accept_paused = true;
          paused.push_back(idx);
        }
      }
      return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<Conn>();
    c->id = next_id++;
    c->fd = fd;
    c->chassis = idx;
    c->peer = format_ipv4(ntohl(peer.sin_addr.s_addr)) + ":" + std::to_string(ntohs(peer.sin_port));
    c->last_ms = steady_now_ms();
    c->events = EPOLLIN | EPOLLRDHUP;
    epoll_event ev{};
    ev.events = c->events;
    ev.data.u64 = kTagConn | c->id;
    if (::epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &ev) != 0) {
      ::close(fd);
      continue;
    }
    s.device.count_connection();
    s.connections.fetch_add(1);
    conns.emplace(c->id, std::move(c));
  }
}

void Simulator::Impl::Worker::on_conn(uint64_t id, uint32_t ev) {
  auto it = conns.find(id);
  if (it == conns.end()) return;
  Conn& c = *it->second;
  if (ev & EPOLLERR) {
    close_conn(c);
    return;
  }
  if (ev & EPOLLOUT) {
    flush(c);
    if (!conns.count(id)) return;
  }
  // A hang-up also goes to read_conn, which takes the remaining bytes before it sees the end of
  // input.
  if (ev & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) read_conn(c);
}

void Simulator::Impl::Worker::read_conn(Conn& c) {
  const uint64_t id = c.id;
  char buf[65536];
  // Up to 16 reads of 64 KiB, so 1 MiB per event, then the other connections get their turn.
  for (int k = 0; k < 16; ++k) {
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n > 0) {
      c.last_ms = steady_now_ms();
      if (c.silent || c.draining) continue;
      c.in.append(buf, std::size_t(n));
      if (c.in.size() > kMaxInput) {
        close_conn(c);
        return;
      }
      continue;
    }
    if (n == 0) {
      c.peer_eof = true;
      break;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    if (errno == EINTR) continue;
    close_conn(c);
    return;
  }
  if (c.peer_eof && (c.silent || c.draining)) {
    close_conn(c);
    return;
  }
  process(c);
  if (!conns.count(id)) return;
  // The client may shut its sending side and still read, so answers not yet sent or still delayed
  // go out first. set_events then stops watching for input, since an ended stream stays readable.
  if (c.peer_eof) {
    if (c.out.size() == c.out_off && !c.waiting) {
      close_conn(c);
      return;
    }
    c.close_after_write = true;
    set_events(c);
  }
}

// Handles the complete requests in c.in one after the other and sends the answers together at the
// end. The loop stops at the first delayed answer, which keeps answers in the order of their
// requests. c may be gone on return.
void Simulator::Impl::Worker::process(Conn& c) {
  Slot& s = *impl->slots[c.chassis];
  const ServerSettings& srv = impl->scenario.server;
  while (!c.waiting && !c.silent && !c.draining && !c.close_after_write && !c.in.empty()) {
    http::Request req;
    const http::ParseResult pr = http::parse_head(c.in, req, std::size_t(srv.max_target), kMaxBody);
    if (pr.state == http::ParseState::NeedMore) break;
    if (pr.state == http::ParseState::Error) {
      Reply r = s.device.refuse(pr.error_status, req.method, req.target, pr.target_len);
      impl->log_reply(c, r, req.method);
      // After a refused head the start of the next request is unknown, so the rest of the input is
      // dropped and the connection ends.
      c.in.clear();
      c.out += serialize(r, false);
      c.close_after_write = true;
      break;
    }
    // With a head of 120 bytes, a body of 30 and 170 bytes in c.in, 150 are taken and 20 stay as
    // the start of the next request. Until the body is complete the head is parsed anew on each
    // arrival; sent_continue keeps the interim answer to one per request.
    const std::size_t total = pr.head_len + req.content_length;
    if (c.in.size() < total) {
      if (req.expect_continue && !c.sent_continue) {
        c.out += "HTTP/1.1 100 Continue\r\n\r\n";
        c.sent_continue = true;
      }
      break;
    }
    req.body.assign(c.in, pr.head_len, req.content_length);
    c.in.erase(0, total);
    c.sent_continue = false;
    Reply r;
    try {
      r = s.device.handle(req, steady_now_ms(), impl->unix_now(), impl->log_enabled);
    } catch (const std::exception& e) {
      // A value set by hand that no answer can carry: say so rather than stop serving.
      r = Reply{};
      r.status = 500;
      r.content_type = "text/plain";
      r.body = std::string("simulator error: ") + e.what() + "\n";
      r.target = loggable_target(req.target);
      r.note = r.body.substr(0, r.body.size() - 1);
    }
    // Logged before the bytes are sent, and for a delayed answer before the delay, so wait_for_log
    // can return ahead of the client's answer.
    impl->log_reply(c, r, req.method);
    if (r.kind == Reply::Kind::Silent) {
      c.silent = true;
      c.in.clear();
      break;
    }
    if (r.kind == Reply::Kind::Reset) {
      // c is destroyed here, so no flush may follow; answers to earlier requests still in c.out
      // are lost with it.
      close_conn(c, true);
      return;
    }
    std::string bytes = serialize(r, req.method == "HEAD");
    if (r.delay_ms > 0) {
      // The serialized answer waits in c.delayed, and run moves it to c.out when the timer fires.
      // Until then the set flag also shields the connection from the idle check.
      c.waiting = true;
      c.delayed = std::move(bytes);
      c.delayed_close = r.close;
      timers.emplace(steady_now_ms() + r.delay_ms, c.id);
      break;
    }
    c.out += bytes;
    if (r.close) c.close_after_write = true;
  }
  flush(c);
}

// Once the client has ended its input, EPOLLIN and EPOLLRDHUP must go, or epoll would return at
// once each round. EPOLLOUT is asked for just while bytes are left over, because an idle socket is
// writable and would wake the loop for nothing.
void Simulator::Impl::Worker::set_events(Conn& c) {
  uint32_t want = (c.peer_eof ? 0u : uint32_t(EPOLLIN | EPOLLRDHUP)) | (c.want_write ? uint32_t(EPOLLOUT) : 0u);
  if (want == c.events) return;
  epoll_event ev{};
  ev.events = want;
  ev.data.u64 = kTagConn | c.id;
  ::epoll_ctl(epfd, EPOLL_CTL_MOD, c.fd, &ev);
  c.events = want;
}

// Sends what the socket takes and leaves the rest for EPOLLOUT: of 100000 bytes with 60000 taken,
// out_off is 60000 and the next call goes on there. When all is out it carries out a pending
// close. c may be gone on return.
void Simulator::Impl::Worker::flush(Conn& c) {
  while (c.out_off < c.out.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error, which closes this connection,
    // instead of a SIGPIPE that would by default end the process.
    const ssize_t n = ::send(c.fd, c.out.data() + c.out_off, c.out.size() - c.out_off, MSG_NOSIGNAL);
    if (n > 0) {
      c.out_off += std::size_t(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 && errno == EINTR) continue;
    close_conn(c);
    return;
  }
  if (c.out_off == c.out.size()) {
    c.out.clear();
    c.out_off = 0;
    c.want_write = false;
    c.last_ms = steady_now_ms();
    if (c.close_after_write && !c.waiting) {
      if (c.peer_eof) {
        close_conn(c);
        return;
      }
      // Close gracefully: no more answers, read what the client still sends, then close.
      ::shutdown(c.fd, SHUT_WR);
      // Closing with unread input would make TCP send a reset, and the client could lose the
      // answer. So input is read away until the client closes or drain_until has passed; clearing
      // close_after_write keeps this step from running twice.
      c.close_after_write = false;
      c.draining = true;
      c.in.clear();
      c.drain_until = steady_now_ms() + kDrainMs;
    }
  } else {
    c.want_write = true;
  }
  set_events(c);
}

// With reset a zero linger time makes close send an RST instead of a normal end. erase destroys c,
// so it comes last and the caller's reference is dead afterwards.
void Simulator::Impl::Worker::close_conn(Conn& c, bool reset) {
  if (reset) {
    linger lg{1, 0};
    ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  }
  ::epoll_ctl(epfd, EPOLL_CTL_DEL, c.fd, nullptr);
  ::close(c.fd);
  impl->slots[c.chassis]->connections.fetch_sub(1);
  conns.erase(c.id);
}

// Must run on the chassis' worker, hence the call in stop_chassis. An entry left in paused is
// dropped by the next sweep.
void Simulator::Impl::Worker::close_listener(int idx) {
  Slot& s = *impl->slots[idx];
  if (s.listen_fd >= 0) {
    ::epoll_ctl(epfd, EPOLL_CTL_DEL, s.listen_fd, nullptr);
    ::close(s.listen_fd);
    s.listen_fd = -1;
  }
  s.accept_paused = false;
  std::vector<uint64_t> ids;
  for (auto& [id, c] : conns)
    if (c->chassis == idx) ids.push_back(id);
  for (uint64_t id : ids) close_conn(*conns[id]);
  s.running.store(false);
}

// ---------------------------------------------------------------- Simulator

Simulator::Simulator(Scenario scenario, Options options) : impl_(std::make_unique<Impl>(std::move(scenario), std::move(options))) {
  impl_->owner = this;
}

Simulator::~Simulator() { stop(); }

// Up to the creation of the threads nothing runs yet, so on an error the fail lambda can close the
// sockets and drop the workers without joining. Calling it while running changes nothing and
// returns true.
bool Simulator::start(std::string* error) {
  std::lock_guard run_lk(impl_->run_mu);
  if (impl_->running.load()) return true;
  Impl& im = *impl_;
  std::string err;
  auto fail = [&](const std::string& what) {
    for (auto& s : im.slots)
      if (s->listen_fd >= 0) {
        ::close(s->listen_fd);
        s->listen_fd = -1;
        s->running.store(false);
      }
    for (auto& w : im.workers) {
      if (w->epfd >= 0) ::close(w->epfd);
      if (w->evfd >= 0) ::close(w->evfd);
    }
    im.workers.clear();
    if (im.log_file) {
      std::fclose(im.log_file);
      im.log_file = nullptr;
    }
    if (error) *error = what;
    return false;
  };
  // Checked again because a Scenario can be built by hand without passing from_json.
  for (const auto& s : im.slots)
    if ((s->addr >> 24) != 127) return fail("chassis address \"" + s->address + "\" is not in 127.0.0.0/8");
  if (im.opt.raise_fd_limit) {
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
      rl.rlim_cur = rl.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &rl);
    }
  }
  if (!im.opt.log_file.empty()) {
    im.log_file = std::fopen(im.opt.log_file.c_str(), "a");
    if (!im.log_file) return fail("cannot open request log " + im.opt.log_file + ": " + errno_text(errno));
    std::setvbuf(im.log_file, nullptr, _IOFBF, 1 << 16);
  }
  im.log_enabled = im.scenario.server.log_capacity > 0 || im.log_file;
  // No more workers than chassis, but at least one: 8 threads and 3 chassis give 3 workers.
  const int nthreads = std::max(1, std::min(im.scenario.server.threads, std::max(1, int(im.slots.size()))));
  for (int t = 0; t < nthreads; ++t) {
    auto w = std::make_unique<Impl::Worker>();
    w->impl = &im;
    w->epfd = ::epoll_create1(EPOLL_CLOEXEC);
    w->evfd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (w->epfd < 0 || w->evfd < 0) {
      // Added to the list first so that fail closes whichever of the two descriptors did open.
      im.workers.push_back(std::move(w));
      return fail("epoll: " + errno_text(errno));
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kTagWake;
    ::epoll_ctl(w->epfd, EPOLL_CTL_ADD, w->evfd, &ev);
    im.workers.push_back(std::move(w));
  }
  for (std::size_t i = 0; i < im.slots.size(); ++i) {
    Impl::Slot& s = *im.slots[i];
    s.worker = int(i % im.workers.size());
    int bound = 0;
    s.listen_fd = open_listener(s.addr, s.port, bound, err);
    if (s.listen_fd < 0) return fail(err);
    // With port 0 every chassis gets a free port of its own, and keeping it here lets a later
    // start_chassis or start ask for the same one.
    s.port = bound;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kTagListener | uint64_t(i);
    ::epoll_ctl(im.workers[s.worker]->epfd, EPOLL_CTL_ADD, s.listen_fd, &ev);
    s.running.store(true);
  }
  for (auto& w : im.workers) w->th = std::thread([w = w.get()] { w->run(); });
  // Set before the timeline starts, since its stop and start operations are refused while running
  // is false.
  im.running.store(true);
  if (!im.scenario.timeline.events.empty()) {
    im.tl_stop = false;
    im.timeline = std::thread([&im] { im.run_timeline(); });
  }
  return true;
}

// The timeline goes first because its operations may post tasks to the workers. All workers are
// told to stop before the first join, so they wind down side by side. Must not be called from a
// worker or the timeline, which would then join itself.
void Simulator::stop() {
  std::lock_guard run_lk(impl_->run_mu);
  Impl& im = *impl_;
  if (!im.running.load()) return;
  if (im.timeline.joinable()) {
    {
      std::lock_guard lk(im.tl_mu);
      im.tl_stop = true;
    }
    im.tl_cv.notify_all();
    im.timeline.join();
  }
  for (auto& w : im.workers) {
    w->stop.store(true);
    w->wake();
  }
  for (auto& w : im.workers)
    if (w->th.joinable()) w->th.join();
  for (auto& s : im.slots) {
    if (s->listen_fd >= 0) ::close(s->listen_fd);
    s->listen_fd = -1;
    s->accept_paused = false;
    s->running.store(false);
  }
  for (auto& w : im.workers) {
    ::close(w->epfd);
    ::close(w->evfd);
    im.finished_cpu_ns += w->cpu_ns.load();
  }
  im.workers.clear();
  {
    std::lock_guard lk(im.log_mu);
    if (im.log_file) {
      std::fclose(im.log_file);
      im.log_file = nullptr;
    }
  }
  im.running.store(false);
}

bool Simulator::running() const { return impl_->running.load(); }

// Running workers publish their time in sweep, so the sum can lag by some 200 ms; finished_cpu_ns
// carries the count over a restart.
double Simulator::cpu_seconds() const {
  std::lock_guard run_lk(impl_->run_mu);
  int64_t ns = impl_->finished_cpu_ns;
  for (const auto& w : impl_->workers) ns += w->cpu_ns.load();
  return double(ns) / 1e9;
}
int Simulator::size() const { return int(impl_->slots.size()); }

int Simulator::index_of(const std::string& address) const {
  auto it = impl_->by_address.find(address);
  return it == impl_->by_address.end() ? -1 : it->second;
}

std::string Simulator::address(int i) const {
  return i >= 0 && i < size() ? impl_->slots[i]->address : std::string();
}

int Simulator::port(int i) const { return i >= 0 && i < size() ? impl_->slots[i]->port : 0; }

std::string Simulator::url(int i) const {
  if (i < 0 || i >= size()) return {};
  const auto& s = *impl_->slots[i];
  return "http://" + s.address + (s.port == 80 ? std::string() : ":" + std::to_string(s.port));
}

// Declares dev for chassis i, or leaves the method with ret when i is out of range, so a bad index
// has no effect. Device is called on the caller's thread while the worker may be in handle, so it
// has to do its own locking.
#define CHASSIS_OR(ret)               \
  if (i < 0 || i >= size()) return ret; \
  Device& dev = impl_->slots[i]->device

void Simulator::raise_alarm(int i, Alarm alarm) {
  CHASSIS_OR();
  dev.raise_alarm(std::move(alarm), impl_->unix_now());
}
int Simulator::clear_alarms(int i, int slot, const std::string& name, const std::string& oid) {
  CHASSIS_OR(0);
  return dev.clear_alarms(slot, name, oid);
}
void Simulator::set_board(int i, const Board& b) {
  CHASSIS_OR();
  dev.set_board(b);
}
void Simulator::remove_board(int i, int slot) {
  CHASSIS_OR();
  dev.remove_board(slot);
}
void Simulator::set_value(int i, int slot, const std::string& short_oid, json value) {
  CHASSIS_OR();
  dev.set_value(slot, short_oid, std::move(value));
}
void Simulator::set_faults(int i, const Faults& f) {
  CHASSIS_OR();
  dev.set_faults(f);
}
Faults Simulator::faults(int i) const {
  if (i < 0 || i >= size()) return {};
  return impl_->slots[i]->device.faults();
}
void Simulator::set_clock_skew(int i, int64_t seconds) {
  CHASSIS_OR();
  dev.set_clock_skew(seconds);
}
void Simulator::set_session_rules(int i, const SessionRules& rules) {
  CHASSIS_OR();
  dev.set_session_rules(rules);
}
void Simulator::expire_sessions(int i) {
  CHASSIS_OR();
  dev.expire_sessions();
}
void Simulator::set_credentials(int i, const std::string& login, const std::string& password) {
  CHASSIS_OR();
  dev.set_credentials(login, password);
}
void Simulator::set_config_xml(int i, std::string text, std::size_t bytes) {
  CHASSIS_OR();
  dev.set_config_xml(std::move(text), bytes);
}
#undef CHASSIS_OR

// The task runs on the worker that owns the listener; when this returns, the listener and the
// chassis' connections are closed. The Device keeps its state, and stopping a stopped chassis also
// returns true.
bool Simulator::stop_chassis(int i) {
  if (i < 0 || i >= size() || !running()) return false;
  Impl::Slot& s = *impl_->slots[i];
  impl_->workers[s.worker]->call([this, i] { impl_->workers[impl_->slots[i]->worker]->close_listener(i); });
  return true;
}

bool Simulator::start_chassis(int i, std::string* error) {
  if (i < 0 || i >= size() || !running()) {
    if (error) *error = "the simulator is not running";
    return false;
  }
  Impl::Slot& s = *impl_->slots[i];
  if (s.running.load()) return true;
  std::string err;
  int bound = 0;
  // Opened on the caller's thread so that a failed bind is reported right here. The worker then
  // takes the descriptor over, as listen_fd is its own while it runs.
  const int fd = open_listener(s.addr, s.port, bound, err);
  if (fd < 0) {
    if (error) *error = err;
    return false;
  }
  Impl::Worker& w = *impl_->workers[s.worker];
  w.call([&] {
    s.listen_fd = fd;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kTagListener | uint64_t(i);
    ::epoll_ctl(w.epfd, EPOLL_CTL_ADD, fd, &ev);
    s.running.store(true);
  });
  return true;
}

bool Simulator::chassis_running(int i) const { return i >= 0 && i < size() && impl_->slots[i]->running.load(); }

ChassisState Simulator::snapshot(int i) const {
  if (i < 0 || i >= size()) return {};
  return impl_->slots[i]->device.snapshot();
}

ChassisStats Simulator::stats(int i) const {
  if (i < 0 || i >= size()) return {};
  return impl_->slots[i]->device.stats();
}

int Simulator::open_connections(int i) const {
  if (i < 0 || i >= size()) return 0;
  return impl_->slots[i]->connections.load();
}

std::vector<LogEntry> Simulator::log(uint64_t since_seq) const {
  std::lock_guard lk(impl_->log_mu);
  std::vector<LogEntry> out;
  for (const LogEntry& e : impl_->log)
    if (e.seq > since_seq) out.push_back(e);
  return out;
}

uint64_t Simulator::last_seq() const {
  std::lock_guard lk(impl_->log_mu);
  return impl_->seq;
}

// seq isn't set back, so numbers a caller kept stay usable as since_seq.
void Simulator::clear_log() {
  std::lock_guard lk(impl_->log_mu);
  impl_->log.clear();
}

// pred runs with log_mu held, so it must not call log, last_seq or another method that takes that
// lock. Just entries still in memory are seen, so with a log capacity of 0 the wait ends in a
// timeout.
bool Simulator::wait_for_log(const std::function<bool(const LogEntry&)>& pred, std::chrono::milliseconds timeout,
                             uint64_t since_seq) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lk(impl_->log_mu);
  impl_->log_waiters.fetch_add(1);
  bool found = false;
  while (true) {
    for (const LogEntry& e : impl_->log)
      if (e.seq > since_seq && pred(e)) {
        found = true;
        break;
      }
    if (found) break;
    // After a wake-up the whole log is scanned again, which also copes with spurious ones. At the
    // deadline one last scan catches an entry added just before the lock was taken back.
    if (impl_->log_cv.wait_until(lk, deadline) == std::cv_status::timeout) {
      for (const LogEntry& e : impl_->log)
        if (e.seq > since_seq && pred(e)) found = true;
      break;
    }
  }
  impl_->log_waiters.fetch_sub(1);
  return found;
}

std::string Simulator::format_log_line(const LogEntry& e) {
  return iso_time(e.time) + '\t' + e.address + '\t' + e.peer + '\t' + one_line(e.method) + '\t' + one_line(e.target) +
         '\t' + std::to_string(e.status) + '\t' + one_line(e.cmd) + '\t' + one_line(e.note) + '\t' + one_line(e.json);
}

// ---------------------------------------------------------------- control operations

json Simulator::apply(const json& op) {
  try {
    if (!op.is_object() || !op.contains("op") || !op["op"].is_string())
      throw std::runtime_error("an operation is an object with \"op\"");
    const std::string name = op["op"].get<std::string>();
    auto need = [&](const char* key) -> const json& {
      auto it = op.find(key);
      if (it == op.end()) throw std::runtime_error(std::string("\"") + name + "\" needs \"" + key + "\"");
      return *it;
    };
    auto int_arg = [&](const char* key, int def) {
      auto it = op.find(key);
      if (it == op.end() || it->is_null()) return def;
      if (!it->is_number_integer()) throw std::runtime_error(std::string("\"") + key + "\" must be an integer");
      return it->get<int>();
    };
    auto str_arg = [&](const char* key) {
      auto it = op.find(key);
      if (it == op.end() || it->is_null()) return std::string();
      if (!it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" must be a text");
      return it->get<std::string>();
    };
    json result = {{"ok", true}};
    if (name == "log") {
      // since and limit page through the log: with entries 1 to 5, since 0 and limit 2 give 1 and
      // 2 while last_seq says 5. To go on without a gap, a client uses the seq of the last entry
      // it got, not last_seq.
      const uint64_t since = op.value("since", uint64_t(0));
      const std::size_t limit = op.value("limit", std::size_t(1000));
      json entries = json::array();
      for (const LogEntry& e : log(since)) {
        if (entries.size() >= limit) break;
        entries.push_back({{"seq", e.seq}, {"time", iso_time(e.time)}, {"address", e.address}, {"peer", e.peer},
                           {"method", e.method}, {"target", e.target}, {"status", e.status}, {"cmd", e.cmd},
                           {"note", e.note}, {"json", e.json}});
      }
      result["entries"] = std::move(entries);
      result["last_seq"] = last_seq();
      return result;
    }
    if (name == "clear_log") {
      clear_log();
      return result;
    }
    const std::vector<int> ts = impl_->targets(op);
    if (name == "status" || name == "snapshot") {
      json list = json::array();
      for (int i : ts) {
        json s = {{"index", i},
                  {"address", address(i)},
                  {"port", port(i)},
                  {"running", chassis_running(i)},
                  {"connections", open_connections(i)},
                  {"stats", stats_json(stats(i))}};
        const ChassisState state = snapshot(i);
        if (name == "snapshot") {
          s["state"] = state_json(state);
        } else {
          s["alarms"] = state.alarms.size();
          s["faults"] = faults_json(state.faults);
          s["clock_skew_s"] = state.clock_skew_s;
        }
        list.push_back(std::move(s));
      }
      result["chassis"] = std::move(list);
      return result;
    }
    if (name == "alarm_raise") {
      const json& aj = need("alarm");
      for (int i : ts) raise_alarm(i, alarm_from_json(aj, 0));
    } else if (name == "alarm_clear") {
      const int slot = int_arg("slot", 0);
      const std::string an = str_arg("name"), oid = str_arg("oid");
      int n = 0;
      for (int i : ts) n += clear_alarms(i, slot, an, oid);
      result["cleared"] = n;
    } else if (name == "board_set") {
      const json& bj = need("board");
      if (!bj.is_object() || !bj.contains("slot")) throw std::runtime_error("\"board\" needs a \"slot\"");
      const int slot = bj["slot"].is_number_integer() ? bj["slot"].get<int>() : 0;
      if (slot < 1 || slot > kSlots) throw std::runtime_error("board slot must be 1..22");
      for (int i : ts) {
        const ChassisState cur = snapshot(i);
        // A slot with neither a present board nor a name gives no base, so board_from_json starts
        // afresh and loads defaults; otherwise the new fields are laid over the present board.
        const Board& old = cur.boards[slot - 1];
        set_board(i, board_from_json(bj, old.present || !old.name.empty() ? &old : nullptr));
      }
    } else if (name == "board_remove") {
      const int slot = int_arg("slot", 0);
      if (slot < 1 || slot > kSlots) throw std::runtime_error("\"slot\" must be 1..22");
      for (int i : ts) remove_board(i, slot);
    } else if (name == "value_set") {
      const int slot = int_arg("slot", 0);
      const std::string oid = str_arg("oid");
      if (slot < 1 || slot > kSlots) throw std::runtime_error("\"slot\" must be 1..22");
      if (oid.empty() || oid[0] != '.') throw std::runtime_error("\"oid\" must be a short OID beginning with \".\"");
      const json& v = need("value");
      // A trial run whose result is thrown away. The JSON has no name, so the result keeps that of
      // probe and no defaults are loaded, and a bad value throws before the first chassis is
      // changed.
      Board probe;
      probe.slot = slot;
      board_from_json(json{{"slot", slot}, {"values", {{oid, v}}}}, &probe);  // checks the value's form
      for (int i : ts) set_value(i, slot, oid, v);
    } else if (name == "faults") {
      const json& fj = need("faults");
      // Laid over each chassis' current faults, so fields not given keep their values;
      // faults_clear is the way back to the defaults.
      for (int i : ts) set_faults(i, faults_from_json(fj, faults(i)));
    } else if (name == "faults_clear") {
      for (int i : ts) set_faults(i, Faults{});
    } else if (name == "clock_skew") {
      const json& v = need("seconds");
      if (!v.is_number_integer()) throw std::runtime_error("\"seconds\" must be an integer");
      for (int i : ts) set_clock_skew(i, v.get<int64_t>());
    } else if (name == "session") {
      const json& sj = need("session");
      for (int i : ts) set_session_rules(i, session_from_json(sj, snapshot(i).session));
    } else if (name == "expire_sessions") {
      for (int i : ts) expire_sessions(i);
    } else if (name == "credentials") {
      for (int i : ts) {
        const ChassisState cur = snapshot(i);
        // contains is asked first so that a missing field keeps the current value, while null or
        // an empty text sets an empty one.
        set_credentials(i, op.contains("login") ? str_arg("login") : cur.login,
                        op.contains("password") ? str_arg("password") : cur.password);
      }
    } else if (name == "config_xml") {
      const json& cj = need("config_xml");
      for (int i : ts) {
        const ChassisState cur = snapshot(i);
        const std::size_t sz = cj.is_object() ? cj.value("size", std::size_t(0)) : 0;
        set_config_xml(i, config_xml_from_json(cj, cur), sz);
      }
    } else if (name == "stop") {
      for (int i : ts) stop_chassis(i);
    } else if (name == "start") {
      for (int i : ts) {
        std::string err;
        // The first failure ends the operation; chassis started before it keep running.
        if (!start_chassis(i, &err)) throw std::runtime_error(err);
      }
    } else {
      throw std::runtime_error("unknown operation \"" + name + "\"");
    }
    result["chassis"] = ts.size();
    return result;
  } catch (const std::exception& e) {
    return json{{"ok", false}, {"error", e.what()}};
  }
}

}  // namespace chassis_sim
