// chassis-sim: serves simulated KV-3U chassis on loopback addresses until stopped.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "chassis_sim/simulator.h"

using namespace chassis_sim;

namespace {

const char kUsage[] =
    "usage: chassis-sim [options]\n"
    "  --scenario FILE     scenario JSON (chassis, boards, alarms, faults, timeline)\n"
    "  --count N           serve N copies of the scenario's template (default template:\n"
    "                      a full chassis of 22 boards, login admin, empty password)\n"
    "  --base ADDR         first address of the copies (default 127.0.1.1)\n"
    "  --port P            TCP port of every chassis (default 80, 0 = a free port each)\n"
    "  --threads N         worker threads (default 2)\n"
    "  --max-target BYTES  longer request targets get 414 (default 8192)\n"
    "  --log FILE          append every request to FILE (tab-separated, passwords masked)\n"
    "  --control [ADDR:]P  control port for run-time changes (ADDR default 127.0.0.1)\n"
    "  --duration S        stop after S seconds (default: run until SIGINT/SIGTERM)\n"
    "  --report S          print the request rate every S seconds\n"
    "  --quiet             print nothing but errors\n";

// Succeeds only if the whole string is a number within lo..hi; "12x", an empty string or an
// out-of-range value returns false and leaves out unchanged. errno is cleared first because strtol
// reports overflow there and does not reset it on success.
bool to_int(const char* s, long lo, long hi, long& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (errno || !end || *end || end == s || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenario_file, base = "127.0.1.1", log_file, control;
  // -1 marks an option that was not given, since 0 is a valid --count and --port; the scenario's
  // own settings then stay in force. For duration and report, 0 means off.
  long count = -1, port = -1, threads = -1, max_target = -1, duration = 0, report = 0;
  bool quiet = false;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    // Takes the next argument by advancing the loop's own k, captured by reference: for "--count
    // 5" at k = 1 it returns argv[2] and leaves k at 2, so the loop goes on at 3.
    auto value = [&]() -> const char* {
      if (k + 1 >= argc) {
        std::fprintf(stderr, "chassis-sim: %s needs a value\n%s", a.c_str(), kUsage);
        std::exit(2);
      }
      return argv[++k];
    };
    auto number = [&](long lo, long hi) {
      const char* v = value();
      long n = 0;
      if (!to_int(v, lo, hi, n)) {
        std::fprintf(stderr, "chassis-sim: bad value for %s: %s\n", a.c_str(), v);
        std::exit(2);
      }
      return n;
    };
    if (a == "--scenario") scenario_file = value();
    else if (a == "--count") count = number(0, 1 << 20);
    else if (a == "--base") base = value();
    else if (a == "--port") port = number(0, 65535);
    else if (a == "--threads") threads = number(1, 64);
    else if (a == "--max-target") max_target = number(16, 1 << 24);
    else if (a == "--log") log_file = value();
    else if (a == "--control") control = value();
    else if (a == "--duration") duration = number(1, 1L << 30);
    else if (a == "--report") report = number(1, 3600);
    else if (a == "--quiet") quiet = true;
    else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "chassis-sim: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }

  Scenario scenario;
  try {
    if (!scenario_file.empty()) {
      scenario = Scenario::load_file(scenario_file);
    } else {
      // With no scenario file the template is a full chassis, served once unless --count says
      // otherwise.
      scenario.tmpl.boards = full_board_set();
      if (count < 0) count = 1;
    }
    if (count >= 0) {
      // --count replaces the copies the scenario already holds. They have to sit at the end of the
      // list for this trim to work: 5 entries with cloned = 3 shrink to the 2 others before the
      // new copies are appended.
      scenario.chassis.resize(scenario.chassis.size() - std::size_t(scenario.cloned));
      auto more = Scenario::clone(scenario.tmpl, base, int(count));
      scenario.cloned = int(more.size());
      for (auto& c : more) scenario.chassis.push_back(std::move(c));
    }
    scenario.check_addresses();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "chassis-sim: %s\n", e.what());
    return 2;
  }
  if (scenario.chassis.empty()) {
    std::fprintf(stderr, "chassis-sim: no chassis to serve (give --count or a scenario with chassis)\n");
    return 2;
  }
  if (port >= 0) scenario.server.port = int(port);
  if (threads > 0) scenario.server.threads = int(threads);
  if (max_target > 0) scenario.server.max_target = int(max_target);

  // Signals are taken by sigtimedwait below; every thread started later inherits the mask.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

  Options opt;
  opt.log_file = log_file;
  // Read now because the next line moves scenario into the simulator.
  const int worker_threads = scenario.server.threads;
  Simulator sim(std::move(scenario), opt);
  std::string err;
  if (!sim.start(&err)) {
    std::fprintf(stderr, "chassis-sim: %s\n", err.c_str());
    return 1;
  }
  ControlServer ctl(sim);
  if (!control.empty()) {
    std::string addr = "127.0.0.1", p = control;
    // Without a colon the whole text is the port, so "9000" keeps the default address; otherwise
    // the last colon splits address from port.
    if (auto colon = control.rfind(':'); colon != std::string::npos) {
      addr = control.substr(0, colon);
      p = control.substr(colon + 1);
    }
    long cport = 0;
    if (!to_int(p.c_str(), 0, 65535, cport) || !ctl.start(addr, int(cport), &err)) {
      // err is still empty when to_int rejected the port, as ctl.start was then not called, so the
      // message is built here.
      std::fprintf(stderr, "chassis-sim: %s\n", err.empty() ? ("bad --control " + control).c_str() : err.c_str());
      sim.stop();
      return 1;
    }
  }
  if (!quiet) {
    std::printf("chassis-sim: %d chassis, %s .. %s, port %d, %d threads\n", sim.size(), sim.address(0).c_str(),
                sim.address(sim.size() - 1).c_str(), sim.port(0), worker_threads);
    if (!control.empty()) std::printf("chassis-sim: control http://127.0.0.1:%d/\n", ctl.port());
    std::printf("chassis-sim: ready\n");
    // stdout to a pipe or file is block-buffered; without the flush a script waiting for the ready
    // line would not see it yet.
    std::fflush(stdout);
  }

  const auto start = std::chrono::steady_clock::now();
  auto last_report = start;
  uint64_t last_requests = 0;
  while (true) {
    // sigtimedwait returns -1 after 200 ms without a signal, which lets the loop check duration
    // and report; both can run late by about that much.
    timespec ts{0, 200 * 1000 * 1000};
    const int sig = sigtimedwait(&sigs, nullptr, &ts);
    if (sig == SIGINT || sig == SIGTERM) break;
    const auto now = std::chrono::steady_clock::now();
    if (duration > 0 && now - start >= std::chrono::seconds(duration)) break;
    if (report > 0 && now - last_report >= std::chrono::seconds(report)) {
      uint64_t total = 0;
      for (int i = 0; i < sim.size(); ++i) total += sim.stats(i).requests;
      // Divides by the time really elapsed, not by the --report value, because the 200 ms ticks
      // overshoot it: 10300 new requests in 5.15 s print as 2000 requests/s.
      const double secs = std::chrono::duration<double>(now - last_report).count();
      std::printf("chassis-sim: %.0f requests/s (%llu in all)\n", double(total - last_requests) / secs,
                  static_cast<unsigned long long>(total));
      std::fflush(stdout);
      last_requests = total;
      last_report = now;
    }
  }
  // The control thread calls into sim, so it is joined first. Without --control, ctl.stop() finds
  // no thread and returns at once.
  ctl.stop();
  sim.stop();
  if (!quiet) std::printf("chassis-sim: stopped\n");
  return 0;
}
