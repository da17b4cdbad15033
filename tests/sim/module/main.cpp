// module_sim: a simulated network module on a loopback address, for trying the
// configurator by hand.
//   module_sim [--ip 127.0.0.2] [--port 6876] [--broadcast 127.255.255.255]
//              [--password PW] [--version N] [--drop N] [--delay MS] [--bad-checksum N]
//              [--short N] [--foreign-ticket] [--duplicate]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "module_sim.h"

namespace {
// The type a signal handler may portably write; volatile makes the waiting loop read it afresh
// each time.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  modsim::SimConfig cfg;
  modsim::Faults faults;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the current option and moves i onto it, so the loop's own ++i then
    // passes over the value. For "--port 6876", i ends on "6876". An option that comes last
    // without its value ends the program with status 2.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--ip") cfg.ip = next();
    else if (a == "--port") cfg.port = uint16_t(std::atoi(next().c_str()));
    else if (a == "--broadcast") cfg.broadcast = next();
    else if (a == "--password") cfg.password = next();
    else if (a == "--version") cfg.version = uint8_t(std::atoi(next().c_str()));
    else if (a == "--drop") faults.drop_requests = std::atoi(next().c_str());
    else if (a == "--delay") faults.delay_ms = std::atoi(next().c_str());
    else if (a == "--bad-checksum") faults.bad_checksum = std::atoi(next().c_str());
    else if (a == "--short") faults.short_replies = std::atoi(next().c_str());
    else if (a == "--foreign-ticket") faults.foreign_ticket = true;
    else if (a == "--duplicate") faults.duplicate = true;
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  // rfind with position 0 can match only at the start, so this is a prefix test. An empty
  // broadcast is allowed, an empty ip is not. It runs before the simulator is started.
  if (cfg.ip.rfind("127.", 0) != 0 || (!cfg.broadcast.empty() && cfg.broadcast.rfind("127.", 0) != 0)) {
    std::fprintf(stderr, "the simulated module only uses addresses in 127.0.0.0/8\n");
    return 2;
  }
  modsim::ModuleSim sim(cfg);
  // Set before start, so the faults already apply to the first request.
  sim.set_faults(faults);
  std::string err;
  if (!sim.start(&err)) {
    std::fprintf(stderr, "module_sim: %s\n", err.c_str());
    return 1;
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::printf("module_sim: %s:%u (version %u)\n", cfg.ip.c_str(), unsigned(cfg.port), unsigned(cfg.version));
  // Into a pipe or file stdout is usually block buffered, and the line would stay unseen while the
  // loop below waits.
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Stopping happens here on the main thread, as the handler only sets a flag.
  sim.stop();
  return 0;
}
