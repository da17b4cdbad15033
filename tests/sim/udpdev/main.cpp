// udpdev: simulated KV-2U, KV-1U, UPS and TP devices on loopback addresses. See README.md.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "udpdev_sim.h"

namespace {

// sig_atomic_t is a type that a signal handler may write portably. The main loop tests the flag on
// each pass, and "quit" sets it too.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

struct Step {
  double at = 0;
  std::string line;
};

// Each line is a time in seconds, a space and a command: "2.5 silent KEY on" runs 2.5 s after the
// loop's start. Blank lines, '#' lines and lines without a space are skipped, and a file that
// cannot be opened gives no steps. Times must ascend, because main stops at the first step not yet
// due.
std::vector<Step> ReadScript(const std::string& path) {
  std::vector<Step> steps;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    steps.push_back({std::atof(line.substr(0, sp).c_str()), line.substr(sp + 1)});
  }
  return steps;
}

int Usage() {
  std::fprintf(stderr,
               "usage: udpdev --dev ip[:port]/trakt-pair:kind [--dev ...] [--script FILE]\n"
               "              [--delivery plain|split N|join|noise|corrupt]\n"
               "kind: 2U, 1U, UPS or TP; addresses in 127.0.0.0/8 only\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  udpdev::UdpDevSim sim;
  std::string script, delivery;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i on to the option's value, or ends the program with the usage text when there is
    // none.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) std::exit(Usage());
      return argv[++i];
    };
    if (a == "--dev") {
      std::string err;
      if (!sim.add(next(), &err)) {
        std::fprintf(stderr, "udpdev: %s\n", err.c_str());
        return 2;
      }
    } else if (a == "--script") {
      script = next();
    } else if (a == "--delivery") {
      delivery = next();
      if (delivery == "split" && i + 1 < argc) delivery += " " + std::string(argv[++i]);
    } else {
      return Usage();
    }
  }
  if (sim.keys().empty()) return Usage();
  std::string err;
  if (!sim.start(&err)) {
    std::fprintf(stderr, "udpdev: %s\n", err.c_str());
    return 1;
  }
  // Applied before the ready lines, so a client that waits for them meets the chosen mode from its
  // first request.
  if (!delivery.empty()) sim.command("delivery " + delivery);
  // The keys are read again after start, so a device given port 0 is listed with its real port.
  for (const std::string& k : sim.keys()) std::printf("ready %s\n", k.c_str());
  std::fflush(stdout);

  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<Step> steps = script.empty() ? std::vector<Step>{} : ReadScript(script);
  std::size_t next_step = 0;
  const auto t0 = std::chrono::steady_clock::now();
  bool stdin_open = true;
  std::string pending;
  while (!g_stop) {
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    while (next_step < steps.size() && steps[next_step].at <= now) sim.command(steps[next_step++].line);
    // After end of input poll would return at once each time, so the loop sleeps instead of
    // spinning.
    if (!stdin_open) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    pollfd p{0, POLLIN, 0};
    // The 50 ms limit keeps script steps and the stop flag served while no input arrives.
    if (::poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) {
      stdin_open = false;  // keep serving until a signal
      continue;
    }
    // A read may end in the middle of a line, so the unfinished part stays in pending for the next
    // one.
    pending.append(buf, std::size_t(n));
    std::size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (line == "quit") {
        g_stop = 1;
        break;
      }
      std::string reply;
      sim.command(line, &reply);
      if (!reply.empty()) {
        std::fputs(reply.c_str(), stdout);
        std::fflush(stdout);
      }
    }
  }
  sim.stop();
  return 0;
}
