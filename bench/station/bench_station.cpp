// The station itself under full load: the staged owlwatch with a map of N KV-3U nodes
// (default 2000, 200 groups in 10 areas), a fresh program folder (no config.ini: every
// parameter of every board polled, the default pause), logged in as the administrator
// through its login form (xdotool), polling N simulated chassis of 22 boards, everything
// in a network namespace of the bench's own. After a warm-up it counts for a while, then
// ends the station with SIGTERM, then sends the requests the station made through a bare
// libcurl loop for the yardstick.
//
// It prints, each against its target as met / not met: requests/s against the expected,
// main-queue latency p99 (the station's own probe, OWLWATCH_QUEUE_PROBE), resident
// memory, station CPU against bare libcurl making the same requests, the time from
// SIGTERM to the end of the process; and the main thread's CPU.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_station [--nodes N] [--seconds S]
//       [--warmup S] [--sim-threads T] [--owlwatch PATH] [--no-bare] [--keep]
//
// --keep leaves the program folder (its journals, debug output and probe file) in /tmp.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cfg_globals.h"
#include "chassis_sim/simulator.h"
#include "http_api.h"
#include "ini/ini_file.h"
#include "proc/spawn.h"
#include "queue_probe.h"
#include "text/cp1251.h"

#include "../common/bare_curl.h"
#include "../common/bench_util.h"
#include "../common/fresh_station.h"
#include "../common/poll_targets.h"

extern char** environ;

namespace {

using bench::Clock;

struct Args {
  int nodes = 2000;
  int seconds = 120;
  int warmup = 30;
  int sim_threads = 2;
  std::string owlwatch = OW_STAGE_DIR "/owlwatch";
  bool bare = true;
  bool keep = false;
};

int usage() {
  std::fprintf(stderr,
               "usage: bench_station [--nodes N] [--seconds S] [--warmup S] [--sim-threads T] [--owlwatch PATH] "
               "[--no-bare] [--keep]\n(needs a display: run it under xvfb-run)\n");
  return 2;
}

// The map: 10 areas of 20 groups of 10 nodes, every node a KV-3U chassis at its
// simulator's address, administrator login with an empty password.
std::string station_map(const chassis_sim::Simulator& sim) {
  const int n = sim.size();
  const int groups = (n + 9) / 10, areas = (groups + 19) / 20;
  std::string s = "[AreaNodes]\r\n";
  for (int a = 1; a <= areas; ++a) {
    const std::string k = std::to_string(a);
    s += "Name[" + k + "]=Область " + k + "\r\nSurvey[" + k + "]=0\r\n";
  }
  s += "[GroupNodes]\r\nSelected=1\r\n";
  for (int g = 1; g <= groups; ++g) {
    const std::string k = std::to_string(g);
    s += "Name[" + k + "]=Группа " + k + "\r\nTop[" + k + "]=" + std::to_string(16 + (g - 1) % 20 % 8 * 34) +
         "\r\nLeft[" + k + "]=" + std::to_string(16 + (g - 1) % 20 / 8 * 34) + "\r\nParent[" + k + "]=Область " +
         std::to_string((g - 1) / 20 + 1) + "\r\nBG[" + k + "]=\r\nSurvey[" + k + "]=0\r\n";
  }
  s += "[DevNodes]\r\n";
  for (int i = 1; i <= n; ++i) {
    const std::string k = std::to_string(i);
    const int place = (i - 1) % 10;
    s += "IP[" + k + "]=" + sim.address(i - 1) + "\r\nName[" + k + "]=Шасси " + k + "\r\nLogin[" + k +
         "]=admin\r\nPass[" + k + "]=\r\nType[" + k + "]=1\r\nTop[" + k + "]=" + std::to_string(40 + place / 5 * 90) +
         "\r\nLeft[" + k + "]=" + std::to_string(40 + place % 5 * 110) + "\r\nParent[" + k + "]=Группа " +
         std::to_string((i - 1) / 10 + 1) + "\r\n";
  }
  return plat::utf8_to_cp1251(s);
}

uint64_t requests(const chassis_sim::Simulator& sim) {
  uint64_t r = 0;
  for (int i = 0; i < sim.size(); ++i) r += sim.stats(i).requests;
  return r;
}

// CPU seconds of a whole process (user + system).
double process_cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int k = 3; k <= 15 && rest >> field; ++k) {
    if (k == 14) utime = std::stoull(field);
    if (k == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long process_kb(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
  return -1;
}

std::string xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  plat::RunOptions o;
  o.timeout_ms = 10000;
  return plat::run_process(argv, o).output;
}

// The login form's window id, "" while it is not shown. (xdotool's name search does not
// match Cyrillic titles: the station's windows are listed and their names compared.)
std::string login_window() {
  std::istringstream ids(xdotool({"search", "--onlyvisible", "--classname", "owlwatch"}));
  std::string id;
  while (ids >> id) {
    std::string name = xdotool({"getwindowname", id});
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (name == "Авторизация") return id;
  }
  return {};
}

// Logs in as the administrator (empty password, as out of the box) the way a user does:
// the login name typed into the form, Enter. True once the form has gone.
bool log_in(pid_t station, const Clock::time_point deadline) {
  while (Clock::now() < deadline) {
    if (waitpid(station, nullptr, WNOHANG) == station) return false;
    const std::string id = login_window();
    if (id.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    xdotool({"windowfocus", "--sync", id});
    xdotool({"key", "--clearmodifiers", "ctrl+a"});
    xdotool({"type", "--delay", "20", "admin"});
    xdotool({"key", "Return"});
    for (int k = 0; k < 50 && Clock::now() < deadline; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (login_window().empty()) return true;
    }
  }
  return false;
}

// Main-queue waits of the station's probe posted in [from, to).
std::vector<double> probe_waits(const std::filesystem::path& file, Clock::time_point from, Clock::time_point to) {
  const auto epoch_ms = [](Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
  };
  const double a = epoch_ms(from), b = epoch_ms(to);
  std::vector<double> waits;
  std::ifstream in(file);
  double posted = 0, waited = 0;
  while (in >> posted >> waited)
    if (posted >= a && posted < b) waits.push_back(waited);
  return waits;
}

pid_t start_station(const Args& a, const std::filesystem::path& dir) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("OWLWATCH_", 0) != 0) env.push_back(v);
  }
  env.push_back("OWLWATCH_HOME=" + dir.string());
  env.push_back("OWLWATCH_RUNTIME_DIR=" + (dir / "run").string());
  env.push_back(std::string(QueueProbe::ENV) + "=" + (dir / "queue-probe.txt").string());
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string prog = a.owlwatch;
  char* argv[] = {prog.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  const std::string out = (dir / "owlwatch.out").string();
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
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
    } else if (s == "--sim-threads") {
      if (!num(a.sim_threads)) return usage();
    } else if (s == "--owlwatch" && k + 1 < argc) {
      a.owlwatch = argv[++k];
    } else if (s == "--no-bare") {
      a.bare = false;
    } else if (s == "--keep") {
      a.keep = true;
    } else {
      return usage();
    }
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_station: no display (run it under xvfb-run)\n");
    return usage();
  }
  if (plat::run_process({"xdotool", "version"}).exit_code != 0) {
    std::fprintf(stderr, "bench_station: xdotool is needed (scripts/install-deps)\n");
    return 1;
  }
  std::string err;
  if (!chassis_sim::enter_private_network(&err)) {
    std::fprintf(stderr, "bench_station: no network namespace of our own (%s)\n", err.c_str());
    return 1;
  }

  // The settings of a fresh station: what it polls and how often.
  const bench::FreshStationSettings fresh;
  const int pause_ms = (CFG_3U_SENDER_TIME + 99) / 100 * 100;  // poll threads wait in 100 ms steps
  const double expected = double(a.nodes) * 1000.0 / double(pause_ms);

  // The chassis.
  chassis_sim::Scenario scenario;
  scenario.tmpl.boards = chassis_sim::full_board_set();
  scenario.chassis = chassis_sim::Scenario::clone(scenario.tmpl, "127.0.1.1", a.nodes);
  scenario.cloned = a.nodes;
  scenario.server.threads = a.sim_threads;
  scenario.server.log_capacity = std::size_t(a.nodes) * 40;  // the requests of the last ~20 s
  chassis_sim::Simulator sim(std::move(scenario));
  if (!sim.start(&err)) {
    std::fprintf(stderr, "bench_station: the simulator did not start (%s)\n", err.c_str());
    return 1;
  }

  // The program folder: the staged sys folder, the stand-in decoder, the map, no
  // config.ini.
  char tmpl[] = "/tmp/owl-bench-station-run-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  std::filesystem::create_directories(dir / "run");
  std::error_code ec;
  std::filesystem::create_directory_symlink(std::filesystem::path(a.owlwatch).parent_path() / "sys", dir / "sys", ec);
  std::filesystem::create_symlink(FAKE_LINKWATCH_PATH, dir / "Linkwatch", ec);
  plat::write_file_atomic(dir / "default.ini", station_map(sim), 0600);

  const pid_t pid = start_station(a, dir);
  if (pid <= 0) {
    std::fprintf(stderr, "bench_station: cannot start %s\n", a.owlwatch.c_str());
    return 1;
  }
  const auto started = Clock::now();
  if (!log_in(pid, started + std::chrono::seconds(120))) {
    std::fprintf(stderr, "bench_station: could not log in (see %s/owlwatch.out)\n", dir.c_str());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 1;
  }
  const double login_s = std::chrono::duration<double>(Clock::now() - started).count();

  std::this_thread::sleep_for(std::chrono::seconds(a.warmup));
  const uint64_t r0 = requests(sim);
  const double main0 = bench::thread_cpu_seconds(pid, pid), cpu0 = process_cpu_seconds(pid);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(a.seconds));
  const uint64_t r1 = requests(sim);
  const double main1 = bench::thread_cpu_seconds(pid, pid), cpu1 = process_cpu_seconds(pid);
  const auto t1 = Clock::now();
  const long rss_kb = process_kb(pid, "VmRSS:"), hwm_kb = process_kb(pid, "VmHWM:");
  const uint64_t last_seq = sim.last_seq();

  // The end: SIGTERM, and how long until the process is gone.
  const auto e0 = Clock::now();
  kill(pid, SIGTERM);
  int status = 0;
  bool ended = false;
  while (Clock::now() - e0 < std::chrono::seconds(60)) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double exit_s = std::chrono::duration<double>(Clock::now() - e0).count();
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

  // The same requests through bare libcurl: the station's last requests of every chassis.
  std::vector<std::string> login(std::size_t(a.nodes));
  std::vector<std::vector<std::string>> urls(std::size_t(a.nodes));
  for (const chassis_sim::LogEntry& e : sim.log(0)) {
    if (e.chassis < 0 || e.chassis >= a.nodes || e.seq > last_seq) continue;
    if (e.cmd == "login") continue;
    urls[std::size_t(e.chassis)].push_back(API_URL(e.address, e.target));
  }
  for (int i = 0; i < a.nodes; ++i) login[std::size_t(i)] = API_URL(sim.address(i), API_LOGIN_PATH("admin", ""));
  bench::BareFigures bare;
  if (a.bare)
    bare = bench::run_bare_curl(login, urls, pause_ms, 5, std::min(a.seconds, 60),
                                [&] { return process_cpu_seconds(getpid()) - sim.cpu_seconds(); });
  sim.stop();

  const std::vector<double> waits = probe_waits(dir / "queue-probe.txt", t0, t1);
  const double secs = std::chrono::duration<double>(t1 - t0).count();
  const double rate = double(r1 - r0) / secs;
  const double st_per_k = r1 > r0 ? (cpu1 - cpu0) / double(r1 - r0) * 1000.0 : 0;
  const double bare_per_k = bare.polls ? bare.cpu / double(bare.polls) * 1000.0 : 0;
  const double ratio = bare_per_k > 0 ? st_per_k / bare_per_k : 0;
  const double p99 = bench::percentile(waits, 0.99);
  const double rss_mb = double(rss_kb) / 1024.0;
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);

  std::printf("bench_station: owlwatch, %d KV-3U chassis of 22 boards, fresh config.ini (every parameter polled, "
              "pause %d ms), logged in after %.1f s, %d s measured after %d s, nproc %u, load %.2f %.2f %.2f\n",
              a.nodes, pause_ms, login_s, a.seconds, a.warmup, std::thread::hardware_concurrency(), load[0], load[1],
              load[2]);
  std::printf("  requests/s              %9.1f of %.1f expected\n", rate, expected);
  std::printf("  main thread CPU         %9.2f cores\n", (main1 - main0) / secs);
  std::printf("  station CPU             %9.2f cores, %.3f s per 1000 requests\n", (cpu1 - cpu0) / secs, st_per_k);
  std::printf("  main-queue latency      p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu probes)\n",
              bench::percentile(waits, 0.5), p99, bench::percentile(waits, 1.0), waits.size());
  std::printf("  resident memory         %9.1f MB (peak %.1f MB)\n", rss_mb, double(hwm_kb) / 1024.0);
  std::printf("  SIGTERM to exit         %9.2f s%s\n", exit_s, ended ? "" : " (killed after 60 s)");
  if (a.bare)
    std::printf("  bare libcurl            %9.1f requests/s, %.3f s per 1000 requests (%llu failed)\n",
                bare.seconds > 0 ? double(bare.polls) / bare.seconds : 0, bare_per_k,
                static_cast<unsigned long long>(bare.failures));
  bench::print_poll_targets({rate, expected, p99, !waits.empty(), rss_mb, a.nodes, a.bare ? ratio : 0});
  std::printf("  exit within 3 s of SIGTERM:                %5.2f s  %s\n", exit_s, bench::met(ended && exit_s <= 3.0));

  if (a.keep)
    std::printf("program folder kept: %s\n", dir.c_str());
  else
    std::filesystem::remove_all(dir, ec);
  return 0;
}
