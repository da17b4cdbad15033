// The alarm side under the load of a full station (2000 nodes):
//   grid   a million alarm events into the alarm grid rows: time per event, memory
//   alarm  alarm events filed in the alarm log (a file open, append, close each)
//   stat   the statistics dump of 2000 chassis with 22 boards each
// Each scenario runs in its own process and prints its figures.
//
//   bench_alarm_side                 all scenarios
//   bench_alarm_side grid|alarm|stat one scenario
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "alarm_desk.h"
#include "cfg_globals.h"
#include "mib_dict.h"

#include "../common/bench_util.h"

namespace {

using bench::status_kb;

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Fixed answers, so a scenario needs neither a map nor a logged-in user. Group names come from
// Trakt modulo 60: node 61 answers "Группа 1", the same as node 1, so the nodes share 60 names.
class Host : public journals::StationHost {
 public:
  std::string GroupName(const T3UDev& d) const override { return "Группа " + std::to_string(d.Thr.Trakt % 60); }
  std::string AreaName(const T3UDev&) const override { return "Область 1"; }
  std::string CurrentUser() const override { return "---"; }
  bool Closing() const override { return false; }
};

const TBrdKind kMix[SLOT_MAX] = {BRD_VQ48D, BRD_VQ48D, BRD_NX01, BRD_DK01,  BRD_DK01, BRD_DK02, BRD_DK02, BRD_JL08,
                                 BRD_JL08,  BRD_JL08,  BRD_HJ08, BRD_HK08,  BRD_HJ08, BRD_HK08, BRD_WG04, BRD_UH04,
                                 BRD_TB04,  BRD_ZC220, BRD_YM01, BRD_YM400, BRD_FW04, BRD_FW12};

// Resets nodes 1 to DEV_MAX; index 0 is left alone, as nodes and slots are counted from 1 here.
// Without boards the slots stay as DEV_CLEAR_FULL leaves them.
void fill_nodes(bool boards) {
  for (int n = 1; n <= DEV_MAX; ++n) {
    T3UDev& d = DEVS[n];
    DEV_CLEAR_FULL(d);
    d.Used = true;
    d.Poll = true;
    d.DevType = NK_3U;
    d.Name = "Узел " + std::to_string(n);
    d.Thr.IP = "10.1." + std::to_string(n / 250) + "." + std::to_string(n % 250);
    d.Thr.Trakt = n;
    if (!boards) continue;
    for (int k = 1; k <= SLOT_MAX; ++k) {
      TSLOTS& s = d.Slots[k];
      s.Present = true;
      // Shifts the mix by one board per node: slot 1 takes kMix[1] on node 1 and kMix[2] on node
      // 2. The kind has to be set before MIB_ADD_TO_SLOT, which is not passed it, and ParCount is
      // read only after that call.
      s.BrdKind = kMix[(k - 1 + n) % SLOT_MAX];
      s.Name = SLOT_GET_BRDNAME(s.BrdKind);
      MIB_ADD_TO_SLOT(d, n, k, false);
      for (int i = 1; i <= s.ParCount; ++i) s.Params[i].Value = i % 3 ? "48.1" : "Норма";
    }
  }
}

int run(const std::string& scenario) {
  // The process id in the name keeps scenarios running in separate processes out of each other's
  // files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("owl-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  CFG_SET_DEFAULTS();
  CFG_LOG_FOLDER = dir.string() + "/";
  Host host;
  journals::Journals j(host);
  journals::AlarmDesk desk(host, j);
  const TDateTime t = Now();
  static const char* kTexts[] = {"Нет связи с устройством", "Связь с устройством восстановлена", "LOS", "AIS",
                                 "Авария питания", "SLIP"};

  if (scenario == "grid") {
    fill_nodes(false);
    // Taken after the nodes are filled, so the growth printed below leaves their memory out.
    const long before = status_kb("VmRSS:");
    const int events = 1'000'000;
    const auto t0 = Clock::now();
    for (int e = 0; e < events; ++e) {
      const int n = 1 + e % DEV_MAX;
      // The stamp moves on by one second every 50 events: e / 50 is an integer division, and
      // 86400.0 turns seconds into a fraction of a day. Event 120 gets t plus 2 s, the numbers 5
      // and 0, and the first text.
      desk.WriteErrorLog_ALR(DEVS[n], e % 23, e % 3, t + (e / 50) / 86400.0, kTexts[e % 6], false);
    }
    const double ms = ms_since(t0);
    const auto t1 = Clock::now();
    std::size_t chars = 0;
    for (std::size_t r = 0; r < 40; ++r)  // a screenful read by the grid view
      for (int c = 0; c < journals::kAlarmColumns; ++c) chars += desk.grid().Cell(r, c).size();
    const double us_screen = ms_since(t1) * 1000;
    std::printf("grid   events=%d insert=%.2f us/event rows=%zu texts=%zu model=%.1f MB rss_growth=%.1f MB "
                "(%.0f B/row) screen_read=%.1f us (%zu bytes)\n",
                events, ms * 1000 / events, desk.grid().size(), desk.grid().pool_size(),
                desk.grid().memory_bytes() / 1048576.0, (status_kb("VmRSS:") - before) / 1024.0,
                (status_kb("VmRSS:") - before) * 1024.0 / events, us_screen, chars);
  } else if (scenario == "alarm") {
    fill_nodes(false);
    // Fifty times fewer events than in grid, since the last argument is true here and each event
    // also costs a file open and close.
    const int events = 20'000;
    const auto t0 = Clock::now();
    for (int e = 0; e < events; ++e) {
      const int n = 1 + e % DEV_MAX;
      desk.WriteErrorLog_ALR(DEVS[n], e % 23, e % 3, t, kTexts[e % 6], true);
    }
    const double ms = ms_since(t0);
    std::printf("alarm  events=%d filed=%.1f us/event (grid row + alarm log line, file opened and closed each)\n",
                events, ms * 1000 / events);
  } else if (scenario == "stat") {
    // The dictionaries have to be ready before fill_nodes(true), which fills the slots' parameters
    // from them.
    MIBs_INIT();
    fill_nodes(true);
    long params = 0;
    for (const T3UDev& d : DEVS)
      for (const TSLOTS& s : d.Slots) params += s.ParCount;
    const long before = status_kb("VmRSS:");
    // The high-water mark does not fall when memory is freed, so growth is counted from the larger
    // of this and the current figure: only a peak above what was reached before the dump shows up.
    const long peak_before = status_kb("VmHWM:");
    const auto t0 = Clock::now();
    const bool ok = j.SaveTimerTimer();
    const double ms = ms_since(t0);
    std::uintmax_t bytes = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir / "log")) bytes += f.file_size();
    std::printf("stat   nodes=%d lines=%ld ok=%d dump=%.0f ms (%.2f us/line) file=%.1f MB peak_growth=%.1f MB "
                "rss_before=%.1f MB\n",
                DEV_MAX, params, ok, ms, ms * 1000 / double(params), bytes / 1048576.0,
                (status_kb("VmHWM:") - std::max(before, peak_before)) / 1024.0, before / 1024.0);
  }
  std::filesystem::remove_all(dir);
  // run_each_in_child leaves the child through _exit, which does not flush stdio; without this the
  // figures would be lost when stdout is a pipe or a file.
  std::fflush(stdout);
  return 0;
}

}  // namespace

// Without an argument each scenario gets a forked child, so DEVS and the memory figures start
// afresh; a named one runs in this process.
int main(int argc, char** argv) {
  if (argc > 1) return run(argv[1]);
  return bench::run_each_in_child({"grid", "alarm", "stat"}, [](const char* s) { return run(s); });
}
