// 500 simulated chassis collected in one run of the collector, beside a shell loop of
// curl doing the same login and download for every chassis. Prints seconds per node for
// both and their ratio (median of several runs each). Chassis on 127.0.85.1 onwards,
// port 80 (run as root).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "chassis_sim/simulator.h"
#include "core/collect.h"
#include "core/http.h"
#include "proc/spawn.h"

namespace fs = std::filesystem;

namespace {

// Has to agree with the clone count in the scenario text below; main stops when the simulator
// reports another size.
constexpr int kNodes = 500;

// Drops the collector's log lines, so that printing them is not part of the measured time.
class QuietUi : public gleanix::RunUi {
 public:
  void Log(std::string_view) override {}
};

// Sorts its own copy, leaving the caller's order alone; an even count gives the upper middle
// value, v[2] of four.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  // An argument that is not a number reads as 0 and is raised to one run.
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string err;
  if (!chassis_sim::enter_private_network(&err)) std::cerr << "bench_collect: shared network: " << err << "\n";
  auto doc = chassis_sim::json::parse(R"({
    "server": {"port": 80, "threads": 2, "log_capacity": 0},
    "template": {"login": "admin", "password": "secret", "boards": "full"},
    "clone": {"base": "127.0.85.1", "count": 500}})");
  chassis_sim::Simulator sim(chassis_sim::Scenario::from_json(doc));
  if (!sim.start(&err)) {
    std::cerr << "bench_collect: the simulator cannot start: " << err << "\n";
    return 1;
  }
  if (sim.size() != kNodes) {
    std::cerr << "bench_collect: expected " << kNodes << " chassis, got " << sim.size() << "\n";
    return 1;
  }

  // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
  // literal.
  char tmpl[] = "/tmp/bench-collect-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);

  gleanix::GroupList groups(1);
  groups[0].name = "bench";
  for (int i = 0; i < kNodes; ++i) {
    groups[0].nodes.push_back({sim.address(i), "node-" + std::to_string(i), "admin", "secret"});
  }

  // The curl loop: one curl for the login (cookies into a jar) and one for the download.
  const std::string body = gleanix::LoginBody("admin", "secret");
  const fs::path script = dir / "loop.sh";
  {
    // The enclosing block closes the stream at its end, so the script is flushed to disk before
    // bash reads it.
    std::ofstream s(script);
    s << "#!/bin/bash\nset -u\nout=\"$1\"\nmkdir -p \"$out\"\nok=0\n";
    s << "for ip in";
    for (int i = 0; i < kNodes; ++i) s << " " << sim.address(i);
    s << "; do\n";
    s << "  jar=\"$out/jar\"\n";
    // The body sits between single quotes in the script, so it must not contain one itself. A
    // login that fails or takes over a second skips the download, and the node is not counted.
    s << "  curl -s -o /dev/null --noproxy '*' -c \"$jar\" --connect-timeout 1 -m 1 "
         "-H 'Content-Type: application/x-www-form-urlencoded' --data-binary '"
      << body << "' \"http://$ip/api.php\" || continue\n";
    s << "  curl -s --noproxy '*' -b \"$jar\" --connect-timeout 10 -m 10 -o \"$out/$ip.xml\" "
         "\"http://$ip/config.xml\" && ok=$((ok+1))\n";
    // The count is all the script writes to its standard output, and it is read back from
    // pr.output below.
    s << "done\necho $ok\n";
  }

  std::vector<double> ours, loop;
  int ours_ok = 0;
  std::string loop_ok;
  for (int r = 0; r < runs; ++r) {
    // A fresh folder per run and per contender, so neither meets files left by an earlier round.
    const fs::path home = dir / ("gleanix-" + std::to_string(r));
    fs::create_directories(home);
    gleanix::RunCounts counts;
    gleanix::CollectionOrder order;
    order.groups = groups;
    order.counts = &counts;
    order.programFolder = home;
    order.dateText = "2024-03-05";
    QuietUi ui;
    double t0 = now_s();
    gleanix::CollectAll(ui, order);
    ours.push_back(now_s() - t0);
    ours_ok = counts.success;

    plat::RunOptions ro;
    // Ten minutes for the whole loop, which allows 1.2 s per node.
    ro.timeout_ms = 600000;
    t0 = now_s();
    auto pr = plat::run_process({"bash", script.string(), (dir / ("curl-" + std::to_string(r))).string()}, ro);
    loop.push_back(now_s() - t0);
    loop_ok = pr.output;
    while (!loop_ok.empty() && (loop_ok.back() == '\n')) loop_ok.pop_back();
  }
  sim.stop();
  std::error_code ec;
  fs::remove_all(dir, ec);

  // The medians are of whole runs: 5 s over 500 nodes gives 0.010 s per node.
  const double g = median(ours) / kNodes, c = median(loop) / kNodes;
  std::printf("nproc: %u\n", std::thread::hardware_concurrency());
  std::printf("nodes: %d, runs: %d (median)\n", kNodes, runs);
  std::printf("gleanix: %.6f s/node (%d of %d collected)\n", g, ours_ok, kNodes);
  std::printf("curl loop: %.6f s/node (%s of %d collected)\n", c, loop_ok.c_str(), kNodes);
  // For example 0.004 against 0.010 s per node gives 0.400, within the target; a curl time of zero
  // prints 0 instead of dividing by it.
  std::printf("ratio gleanix/curl: %.3f (target <= 0.5)\n", c > 0 ? g / c : 0.0);
  return 0;
}
