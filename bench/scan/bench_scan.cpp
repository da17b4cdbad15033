// bench_scan [runs]: a scan of 127.88.0.1 .. 127.88.0.254 with the station's settings
// (echo 1000 ms, connect 1000 ms, read 2000 ms, 32 probes at once) in a network
// namespace of its own. Chassis answer on 10 addresses; the other 244 never answer. The
// main thread serves the main queue as the station's would; a ticker thread posts a
// stamped item every 2 ms, and the time each waited before it ran is the main-queue
// latency. Targets: under 12 s, exactly the 10 chassis, latency p99 under 20 ms.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chassis_sim/simulator.h"
#include "ip_scan.h"
#include "main_queue.h"
#include "silent_net.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  std::string err;
  if (!chassis_sim::enter_private_network(&err)) {
    std::fprintf(stderr, "bench_scan: no private network namespace: %s\n", err.c_str());
    return 1;
  }
  const std::vector<int> chassis_octets = {3, 17, 40, 41, 77, 100, 128, 180, 222, 254};
  if (!scan_test::MakeSilentNet("127.88.0", chassis_octets)) {
    std::fprintf(stderr, "bench_scan: cannot route 127.88.0.0/24 (is ip from iproute2 installed?)\n");
    return 1;
  }
  chassis_sim::Scenario sc;
  sc.server.port = 80;
  std::set<std::string> expected;
  for (int o : chassis_octets) {
    chassis_sim::ChassisState c;
    c.address = "127.88.0." + std::to_string(o);
    c.boards = chassis_sim::full_board_set();
    sc.chassis.push_back(c);
    expected.insert(c.address);
  }
  chassis_sim::Simulator sim(std::move(sc));
  if (!sim.start(&err)) {
    std::fprintf(stderr, "bench_scan: simulator: %s\n", err.c_str());
    return 1;
  }

  std::printf("scan of a /24: 10 chassis, 244 silent addresses, nproc %u\n", std::thread::hardware_concurrency());
  int rc = 0;
  for (int run = 0; run < runs; ++run) {
    plat::ManualQueue queue;
    TIpScanner scanner(queue, TScanSettings{});
    TScanRange range;
    ParseScanRange("127.88.0.1", "127.88.0.254", range);
    std::set<std::string> found;
    bool finished = false;
    std::vector<double> latency;
    std::atomic<bool> ticking{true};
    std::thread ticker([&] {
      while (ticking) {
        const auto stamp = Clock::now();
        queue.post([&latency, stamp] { latency.push_back(Ms(Clock::now() - stamp)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    const auto t0 = Clock::now();
    scanner.Start(range, {{}, [&](const std::string& ip) { found.insert(ip); }, [&] { finished = true; }});
    while (!finished && Clock::now() - t0 < std::chrono::seconds(60)) queue.wait_and_drain(5);
    const double seconds = Ms(Clock::now() - t0) / 1000.0;
    ticking = false;
    ticker.join();
    queue.drain();
    const bool exact = found == expected;
    std::printf("run %d: scan %.2f s, found %zu (%s), main-queue latency p50 %.2f ms p99 %.2f ms max %.2f ms\n",
                run + 1, seconds, found.size(), exact ? "exactly the 10" : "WRONG SET", Percentile(latency, 0.5),
                Percentile(latency, 0.99), Percentile(latency, 1.0));
    if (!finished || !exact) rc = 1;
  }
  sim.stop();
  return rc;
}
