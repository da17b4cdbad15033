// Polling at full scale: N simulated chassis (default 2000, each with a full set of 22
// boards) polled by the engine the way a station with a fresh program folder polls them
// (config.ini absent: every parameter of every board, the default pause), headless, with
// a LoopQueue as the main thread and the receive timer every 50 ms; then the same request
// load driven by a bare libcurl loop (one thread and one client per chassis, the URLs the
// engine sent).
//
// It prints the request rate against the expected rate, CPU seconds per 1000 polls of
// both and their ratio, the main-queue latency (a probe posted every 10 ms), resident
// memory, and how long ending every poll thread took, and the targets as met / not met:
// rate >= 95 % of expected, main-queue p99 < 50 ms, resident memory <= 300 MB for 2000
// chassis of 22 boards, station CPU <= 1.5 x bare libcurl.
//
//   bench_poll [--nodes N] [--seconds S] [--warmup S] [--pause MS] [--sim-threads T]
//              [--sim PATH] [--no-bare] [--minimal] [--url-log PATH]
//
// --minimal polls no parameter value (every dictionary entry switched off: boards,
// alarms, names and clock only), the mix this bench used to measure. --pause overrides
// the station's default pause. --url-log writes the URLs the station sent in the measured
// window (the first 64 of each node), one "node<TAB>URL" a line.
//
// The simulator runs as a child process (its CPU and memory are not counted), both in
// a network namespace of the bench's own.
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board_catalogue.h"
#include "cfg_globals.h"
#include "chassis_sim/simulator.h"
#include "http_api.h"
#include "main_queue.h"
#include "mib_dict.h"
#include "net/http_client.h"
#include "node_model.h"
#include "notify.h"
#include "poll_hooks.h"
#include "poll_threads.h"
#include "proc/futex_table.h"
#include "proc/heap_tuning.h"
#include "reg_list.h"
#include "thr_http.h"

#include "../common/bare_curl.h"
#include "../common/bench_util.h"
#include "../common/fresh_station.h"
#include "../common/poll_targets.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Args {
  int nodes = 2000;
  int seconds = 60;
  int warmup = 20;
  int pause_ms = 0;  // 0 = the station's default
  int sim_threads = 2;
  std::string sim = CHASSIS_SIM_PATH;
  std::string base = "127.0.1.1";
  bool bare = true;
  bool minimal = false;  // no parameter value polled (else what a fresh station polls: every one)
  std::string url_log;   // where the window's URLs go, one "node<TAB>URL" a line ("" none)
};

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

using bench::status_kb;

// Address of chassis i (0-based) the way the simulator numbers its copies: consecutive
// from base, host octets .0 and .255 skipped.
std::string address(const std::string& base, int i) {
  in_addr a{};
  inet_pton(AF_INET, base.c_str(), &a);
  uint32_t v = ntohl(a.s_addr);
  for (int k = 0; k < i; ++k) {
    ++v;
    while ((v & 0xFF) == 0 || (v & 0xFF) == 255) ++v;
  }
  a.s_addr = htonl(v);
  char buf[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

bool port_open(const std::string& ip) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(80);
  inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// CPU seconds of this process's threads by name: poll threads ("poll-<n>"), the poll
// ticker and waker, the main thread, everything else.
struct ThreadCpu {
  double main = 0, poll = 0, ticker = 0, waker = 0, other = 0;
};
ThreadCpu threads_cpu(pid_t main_tid) {
  ThreadCpu c;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    const pid_t tid = pid_t(std::atoi(e.path().filename().c_str()));
    std::ifstream in(e.path() / "comm");
    std::string name;
    std::getline(in, name);
    const double s = bench::thread_cpu_seconds(getpid(), tid);
    if (tid == main_tid) c.main += s;
    else if (name == "poll-ticker") c.ticker += s;
    else if (name == "poll-waker") c.waker += s;
    else if (name.rfind("poll-", 0) == 0) c.poll += s;
    else c.other += s;
  }
  return c;
}

using bench::percentile;

// ---------------------------------------------------------------------------------
// What the engine does, counted on the main thread
// ---------------------------------------------------------------------------------

struct Counters {
  uint64_t answers = 0;
  uint64_t failures = 0;
};
Counters g_count;               // main thread
bool g_record = false;          // main thread: keep the URLs of the window
std::vector<std::string> g_login_url;          // per node
std::vector<std::vector<std::string>> g_urls;  // per node, in the window (read back after the run)
constexpr std::size_t kUrlsKept = 64;
// The window's URLs go to a file while the station runs: kept in memory they would be
// counted in the station's resident memory (about 140 MB at 2000 chassis).
std::FILE* g_url_file = nullptr;
std::vector<std::size_t> g_urls_kept;  // per node

void KeepUrl(int node, const std::string& url) {
  if (!g_url_file || g_urls_kept[std::size_t(node - 1)] >= kUrlsKept) return;
  ++g_urls_kept[std::size_t(node - 1)];
  const uint32_t head[2] = {uint32_t(node), uint32_t(url.size())};
  std::fwrite(head, sizeof head, 1, g_url_file);
  std::fwrite(url.data(), 1, url.size(), g_url_file);
}

void ReadKeptUrls() {
  if (!g_url_file) return;
  std::rewind(g_url_file);
  uint32_t head[2];
  while (std::fread(head, sizeof head, 1, g_url_file) == 1) {
    std::string url(head[1], '\0');
    if (std::fread(url.data(), 1, url.size(), g_url_file) != url.size()) break;
    if (head[0] >= 1 && head[0] <= g_urls.size()) g_urls[head[0] - 1].push_back(std::move(url));
  }
  std::fclose(g_url_file);
  g_url_file = nullptr;
}

void CountingOnRes(TThrHttp* sender, int node, TThrCmd step, std::string& data, std::string& err) {
  const bool received = step == THR_RECVD;
  if (received) {
    if (err.empty())
      ++g_count.answers;
    else
      ++g_count.failures;
  }
  OnResHTTP(sender, node, step, data, err);
  if (step == THR_GETCMD && !data.empty() && node >= 1 && node <= int(g_urls.size())) {
    if (g_login_url[node - 1].empty() && data.find("/login.php") != std::string::npos) g_login_url[node - 1] = data;
    if (g_record) KeepUrl(node, data);
  }
}

struct Phase {
  double seconds = 0;
  double cpu = 0;
  uint64_t polls = 0;
  uint64_t failures = 0;
};

int usage() {
  std::fprintf(stderr,
               "usage: bench_poll [--nodes N] [--seconds S] [--warmup S] [--pause MS] [--sim-threads T] "
               "[--sim PATH] [--no-bare] [--minimal] [--url-log PATH]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  plat::TuneHeapForManyThreads(argv);  // as the station does: 2000 threads
  plat::SizeFutexTableFor(2 * DEV_MAX);
  Args a;
  for (int k = 1; k < argc; ++k) {
    const std::string s = argv[k];
    auto num = [&](int& out) { return bench::positive_arg(argc, argv, k, out); };
    if (s == "--nodes") {
      if (!num(a.nodes) || a.nodes > DEV_MAX) return usage();
    } else if (s == "--seconds") {
      if (!num(a.seconds)) return usage();
    } else if (s == "--warmup") {
      if (!num(a.warmup)) return usage();
    } else if (s == "--pause") {
      if (!num(a.pause_ms)) return usage();
    } else if (s == "--sim-threads") {
      if (!num(a.sim_threads)) return usage();
    } else if (s == "--sim" && k + 1 < argc) {
      a.sim = argv[++k];
    } else if (s == "--no-bare") {
      a.bare = false;
    } else if (s == "--minimal") {
      a.minimal = true;
    } else if (s == "--url-log" && k + 1 < argc) {
      a.url_log = argv[++k];
    } else if (s == "--poll-all") {
      // what a fresh station polls, now the default
    } else {
      return usage();
    }
  }

  std::string err;
  if (!chassis_sim::enter_private_network(&err)) {
    std::fprintf(stderr, "bench_poll: no network namespace of our own (%s)\n", err.c_str());
    return 1;
  }
  const long fd_limit = [] {
    rlimit l{};
    getrlimit(RLIMIT_NOFILE, &l);
    l.rlim_cur = l.rlim_max;
    setrlimit(RLIMIT_NOFILE, &l);
    return long(l.rlim_cur);
  }();

  // The simulator.
  const std::string count = std::to_string(a.nodes), threads = std::to_string(a.sim_threads);
  std::vector<std::string> sim_args = {a.sim, "--count", count, "--base", a.base, "--threads", threads, "--quiet"};
  std::vector<char*> sim_argv;
  for (auto& s : sim_args) sim_argv.push_back(s.data());
  sim_argv.push_back(nullptr);
  pid_t sim_pid = 0;
  if (posix_spawn(&sim_pid, a.sim.c_str(), nullptr, nullptr, sim_argv.data(), environ) != 0) {
    std::fprintf(stderr, "bench_poll: cannot start %s\n", a.sim.c_str());
    return 1;
  }
  const std::string last = address(a.base, a.nodes - 1);
  const auto sim_deadline = Clock::now() + std::chrono::seconds(60);
  while (!port_open(last) || !port_open(a.base)) {
    if (Clock::now() > sim_deadline || waitpid(sim_pid, nullptr, WNOHANG) == sim_pid) {
      std::fprintf(stderr, "bench_poll: the simulator did not come up\n");
      kill(sim_pid, SIGTERM);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  // The engine, headless, set up as the station sets it up, with a fresh station's
  // settings.
  MIBs_INIT();
  RegisterBoardDecoders();
  MIB_VARS_GETD_CLR_REGS = &REGS_CLEAR_READ;
  const bench::FreshStationSettings fresh;
  if (a.minimal) bench::poll_no_dictionary_entry();
  if (a.pause_ms > 0) CFG_3U_SENDER_TIME = a.pause_ms;
  a.pause_ms = CFG_3U_SENDER_TIME;
  g_login_url.assign(std::size_t(a.nodes), "");
  g_urls.assign(std::size_t(a.nodes), {});
  g_urls_kept.assign(std::size_t(a.nodes), 0);
  if ((a.bare || !a.url_log.empty()) && (g_url_file = std::tmpfile()) != nullptr) std::setvbuf(g_url_file, nullptr, _IOFBF, 1 << 20);
  plat::LoopQueue loop;
  SetPollQueue(&loop);

  std::atomic<bool> timers_run{true};
  std::mutex lat_mu;
  std::vector<double> latencies_ms;
  std::vector<double> recv_ms;  // main thread
  std::atomic<bool> probing{false};
  Phase station;
  long rss_kb = 0, hwm_kb = 0;
  double end_ms = -1;
  int left_alive = -1;
  const pid_t main_tid = gettid();
  double main_cpu = 0, poll_cpu = 0, helper_cpu = 0, other_cpu = 0;

  std::thread controller([&] {
    loop.call([&] {
      for (int n = 1; n <= a.nodes; ++n) {
        T3UDev& d = DEVS[n];
        DEV_CLEAR_FULL(d);
        d.Used = true;
        d.DevType = NK_3U;
        d.Name = "КВ-3У " + std::to_string(n);
        d.Thr.IP = address(a.base, n - 1);
        d.Login = "admin";
        d.Pass = "";
        TThrHttp* t = TThrHttp_Create(n, NK_3U);
        t->OnRes = &CountingOnRes;
        DEV_POLL_ONOFF(n, d, 1);
      }
    });
    std::thread recv_timer([&] {
      while (timers_run.load()) {
        loop.call([&] {
          const auto t0 = Clock::now();
          TimerRecvTimer();
          if (probing.load())
            recv_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    std::thread probe([&] {
      while (timers_run.load()) {
        const auto t0 = Clock::now();
        loop.post([&, t0] {
          if (!probing.load()) return;
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
          std::lock_guard lk(lat_mu);
          latencies_ms.push_back(ms);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });

    std::this_thread::sleep_for(std::chrono::seconds(a.warmup));
    Counters c0;
    loop.call([&] {
      c0 = g_count;
      g_record = true;
    });
    probing = true;
    const ThreadCpu tc0 = threads_cpu(main_tid);
    const double cpu0 = cpu_seconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(a.seconds));
    Counters c1;
    loop.call([&] {
      c1 = g_count;
      g_record = false;
    });
    station.cpu = cpu_seconds() - cpu0;
    const ThreadCpu tc1 = threads_cpu(main_tid);
    main_cpu = tc1.main - tc0.main;
    poll_cpu = tc1.poll - tc0.poll;
    helper_cpu = (tc1.ticker - tc0.ticker) + (tc1.waker - tc0.waker);
    other_cpu = tc1.other - tc0.other;
    station.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    probing = false;
    station.polls = (c1.answers + c1.failures) - (c0.answers + c0.failures);
    station.failures = c1.failures - c0.failures;
    rss_kb = status_kb("VmRSS:");
    hwm_kb = status_kb("VmHWM:");

    // End every poll thread the way the station's exit does.
    const auto e0 = Clock::now();
    loop.call([&] {
      for (int n = 1; n <= a.nodes; ++n) Thread_NeedDest(n);
      for (int n = 1; n <= a.nodes; ++n) Thread_DelStart(n);
    });
    while (PollThreadsAlive() > 0 && Clock::now() - e0 < std::chrono::seconds(60))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left_alive = PollThreadsAlive();
    end_ms = std::chrono::duration<double, std::milli>(Clock::now() - e0).count();

    timers_run = false;
    recv_timer.join();
    probe.join();
    loop.stop();
  });
  loop.run();
  controller.join();
  SetPollQueue(nullptr);

  ReadKeptUrls();
  if (!a.url_log.empty()) {
    // The requests of the window, to compare the station's requests between two builds.
    std::ofstream out(a.url_log);
    for (std::size_t n = 0; n < g_urls.size(); ++n)
      for (const std::string& u : g_urls[n]) out << n + 1 << '\t' << u << '\n';
  }
  bench::BareFigures bare;
  if (a.bare) bare = bench::run_bare_curl(g_login_url, g_urls, ((a.pause_ms + 99) / 100) * 100, 5, a.seconds, cpu_seconds);

  kill(sim_pid, SIGTERM);
  waitpid(sim_pid, nullptr, 0);

  const double pause_eff = double(((a.pause_ms + 99) / 100) * 100) / 1000.0;
  const double expected = double(a.nodes) / pause_eff;
  const double rate = station.seconds > 0 ? double(station.polls) / station.seconds : 0;
  const double st_per_k = station.polls ? station.cpu / double(station.polls) * 1000.0 : 0;
  const double bare_rate = bare.seconds > 0 ? double(bare.polls) / bare.seconds : 0;
  const double bare_per_k = bare.polls ? bare.cpu / double(bare.polls) * 1000.0 : 0;

  std::printf("bench_poll: %d chassis of 22 boards, pause %d ms, %s polled, %d s measured after %d s, nproc %u, "
              "open files %ld\n",
              a.nodes, a.pause_ms, a.minimal ? "no parameter (--minimal)" : "every parameter (fresh config.ini)", a.seconds, a.warmup,
              std::thread::hardware_concurrency(), fd_limit);
  std::printf("  station requests/s      %9.1f of %.1f expected (%.1f %%), %llu failed\n", rate, expected,
              100.0 * rate / expected, static_cast<unsigned long long>(station.failures));
  std::printf("  station CPU             %9.3f s per 1000 polls (%.2f cores)\n", st_per_k,
              station.seconds > 0 ? station.cpu / station.seconds : 0);
  std::printf("  main thread busy        %9.1f %% of its time\n",
              station.seconds > 0 ? 100.0 * main_cpu / station.seconds : 0);
  const double w = station.seconds > 0 ? station.seconds : 1;
  std::printf("  CPU by thread           main %.2f, poll threads %.2f, ticker+waker %.2f, bench %.2f cores\n",
              main_cpu / w, poll_cpu / w, helper_cpu / w, other_cpu / w);
  std::printf("  main-queue latency      p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu probes)\n",
              percentile(latencies_ms, 0.50), percentile(latencies_ms, 0.99), percentile(latencies_ms, 1.0),
              latencies_ms.size());
  std::printf("  receive timer pass      p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", percentile(recv_ms, 0.50),
              percentile(recv_ms, 0.99), percentile(recv_ms, 1.0));
  std::printf("  resident memory         %9.1f MB (peak %.1f MB)\n", double(rss_kb) / 1024.0, double(hwm_kb) / 1024.0);
  std::printf("  end of all poll threads %9.0f ms (%d left)\n", end_ms, left_alive);
  const double ratio = bare_per_k > 0 ? st_per_k / bare_per_k : 0;
  if (a.bare) {
    std::printf("  bare libcurl requests/s %9.1f, %llu failed\n", bare_rate,
                static_cast<unsigned long long>(bare.failures));
    std::printf("  bare libcurl CPU        %9.3f s per 1000 polls (%.2f cores)\n", bare_per_k,
                bare.seconds > 0 ? bare.cpu / bare.seconds : 0);
    std::printf("  CPU ratio station/bare  %9.2f\n", ratio);
  }

  bench::print_poll_targets({rate, expected, percentile(latencies_ms, 0.99), true, double(rss_kb) / 1024.0, a.nodes,
                             a.bare ? ratio : 0});
  return 0;
}
