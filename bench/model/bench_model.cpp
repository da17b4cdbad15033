// Memory of a full node table: 2000 nodes, 22 boards each with their dictionaries'
// parameters and value texts set, as after a first complete poll. Each scenario runs in
// its own process and prints its resident memory (target: at most 200 MB).
//
//   bench_model                 all scenarios
//   bench_model mix|worst|udp   one scenario
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "mib_dict.h"

#include "../common/bench_map.h"
#include "../common/bench_util.h"

namespace {

using bench::status_kb;

void fill_from_dictionaries(bool worst) {
  for (int n = 1; n <= DEV_MAX; ++n) {
    T3UDev& d = DEVS[n];
    DEV_CLEAR_FULL(d);
    d.Used = true;
    d.Poll = true;
    d.DevType = NK_3U;
    d.Name = "Узел " + std::to_string(n);
    d.Thr.IP = "10.1." + std::to_string(n / 250) + "." + std::to_string(n % 250);
    bench::fill_chassis_slots(d, n, worst);
  }
}

// UDP kinds: names and units come from the outside decoder, not from a dictionary.
void fill_udp() {
  for (int n = 1; n <= DEV_MAX; ++n) {
    T3UDev& d = DEVS[n];
    DEV_CLEAR_FULL(d);
    d.Used = true;
    d.Poll = true;
    d.DevType = NK_2U;
    d.Thr.IP = "10.2." + std::to_string(n / 250) + "." + std::to_string(n % 250);
    d.Thr.Trakt = n % 100;
    for (int k = 1; k <= SLOT_MAX; ++k) {
      TSLOTS& s = d.Slots[k];
      s.Present = true;
      s.Name = "Плата типа " + std::to_string(k % 7);
      s.ParCount = 40;
      for (int i = 1; i <= s.ParCount; ++i) {
        TSLOT_PARAMS& p = s.Params[i];
        p.SetTexts("Параметр " + std::to_string((k % 7) * 100 + i), i % 3 ? "В" : "мА", "");
        p.Value = bench::value_text(i + k);
      }
    }
  }
}

int run(const std::string& scenario) {
  MIBs_INIT();
  bench::poll_every_dictionary_entry();
  const long before = status_kb("VmRSS:");
  const auto t0 = std::chrono::steady_clock::now();
  if (scenario == "udp")
    fill_udp();
  else
    fill_from_dictionaries(scenario == "worst");
  const auto t1 = std::chrono::steady_clock::now();

  long params = 0;
  for (const T3UDev& d : DEVS)
    for (const TSLOTS& s : d.Slots) params += s.ParCount;

  // One poll tick of every node (each node ticks every pause, 500 ms by default).
  const auto t2 = std::chrono::steady_clock::now();
  for (int n = 1; n <= DEV_MAX; ++n) DEV_INC_TICK(n, DEVS[n]);
  const auto t3 = std::chrono::steady_clock::now();
  // The node window takes a copy of the shown node every second.
  T3UDev copy = DEVS[1];
  const auto t4 = std::chrono::steady_clock::now();

  const double ms_fill = std::chrono::duration<double, std::milli>(t1 - t0).count();
  const double ms_tick = std::chrono::duration<double, std::milli>(t3 - t2).count();
  const double us_copy = std::chrono::duration<double, std::micro>(t4 - t3).count();
  std::printf("%-6s nodes=%d params=%ld rss_before=%.1f MB rss=%.1f MB peak=%.1f MB fill=%.0f ms "
              "tick_all=%.2f ms copy_node=%.0f us pool=%zu\n",
              scenario.c_str(), DEV_MAX, params, before / 1024.0, status_kb("VmRSS:") / 1024.0,
              status_kb("VmHWM:") / 1024.0, ms_fill, ms_tick, us_copy, ParTextPoolSize());
  (void)copy;
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return run(argv[1]);
  return bench::run_each_in_child({"mix", "worst", "udp"}, [](const char* s) { return run(s); });
}
