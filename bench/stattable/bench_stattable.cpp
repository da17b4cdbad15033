// The current-parameter table over the worst-case map: 2000 KV-3U chassis in 200 groups,
// every slot a JL-08 with every parameter of its dictionary (about 4 million rows when
// everything is chosen). Prints, as medians over many ticks:
//   - the main thread's work of one 1 s refresh with every node chosen: the check of the
//     map under the choice, the cells of one screen of rows (what the virtual grid asks
//     for when it repaints) and the fitting of the columns; target under 50 ms;
//   - the same with one node chosen; target under 1 ms;
//   - opening the window (lists and rows built) and a rebuild after a change of choice;
//   - resident memory with the map and the table's rows; target under 400 MB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "../common/bench_map.h"
#include "../common/bench_util.h"
#include "cfg_globals.h"
#include "map_model.h"
#include "stat_table_model.h"
#include "text/cp1251.h"

namespace {

using Clock = std::chrono::steady_clock;
using stattable::CheckCascade;
using stattable::StatTableModel;

constexpr long kScreenRows = 50;  // rows of a full-height window

struct CharMeasure : TextMeasure {
  int TextWidth(const std::string& t) const override { return int(plat::utf8_length(t)) * 7; }
};

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// One refresh as the window runs it, with the grid's repaint of one screen of rows.
std::size_t Refresh(StatTableModel& m, long first) {
  static CharMeasure measure;
  m.Tick();
  std::size_t chars = 0;
  const long last = std::min(m.Rows(), first + kScreenRows) - 1;
  for (long r = first; r <= last; ++r)
    for (int c = 0; c < StatTableModel::kCols; ++c) chars += m.Cell(r, c).size();
  const auto w = m.Widths(measure, first, last);
  return chars + std::size_t(w[0]);
}

double MedianTick(StatTableModel& m, int ticks) {
  std::vector<double> ms;
  std::size_t sink = 0;
  for (int i = 0; i < ticks; ++i) {
    // Values change between ticks as the decoders write them.
    for (int n = 1 + i % 10; n <= DEV_MAX; n += 10) DEVS[n].Slots[1 + i % SLOT_MAX].Params[1].Value = bench::value_text(i);
    const long first = m.Rows() > kScreenRows ? (long(i) * 7919 * 50) % (m.Rows() - kScreenRows) : 0;
    const auto t0 = Clock::now();
    sink += Refresh(m, first);
    ms.push_back(Ms(t0, Clock::now()));
  }
  std::sort(ms.begin(), ms.end());
  if (sink == 0) std::printf("(nothing shown)\n");
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/owl-bench-stattable-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  PROG_DIR = dir.string() + "/";
  CFG_SET_DEFAULTS();
  MIBs_INIT();
  bench::poll_every_dictionary_entry();
  MapModelReset();
  LocalPollControl poll;
  SetPollControl(&poll);
  const long rss_empty = bench::status_kb("VmRSS:");

  MapBatch(true);
  AddArea("Область");
  for (int g = 0; g < 200; ++g) {
    Group_Add("Группа " + std::to_string(g + 1), 16, 16, "");
    for (int k = 0; k < 10; ++k) {
      T3UDev rec;
      DEV_CLEAR_FULL(rec);
      rec.Name = "Узел " + std::to_string(g * 10 + k + 1);
      rec.DevType = NK_3U;
      rec.Thr.IP = "10.1." + std::to_string(g) + "." + std::to_string(k + 1);
      CUR_GROUP = g;
      const int n = Thread_Add(rec, false);
      bench::fill_chassis_slots(DEVS[n], n, true);
    }
  }
  MapBatch(false);
  const long rss_map = bench::status_kb("VmRSS:");

  StatTableModel m;
  auto t0 = Clock::now();
  m.cascade().Open();
  auto t1 = Clock::now();
  m.Rebuild();
  auto t2 = Clock::now();
  const long rows_all = m.Rows();
  const long rss_table = bench::status_kb("VmRSS:");
  const double tick_all = MedianTick(m, 41);

  // A change of choice: one parameter less, everything rebuilt.
  const auto t3 = Clock::now();
  m.cascade().Click(CheckCascade::kParams, 1, false);
  m.Rebuild();
  const auto t4 = Clock::now();

  // One node chosen.
  m.cascade().Click(CheckCascade::kNodes, 0, false);
  m.cascade().Click(CheckCascade::kNodes, 1, true);
  m.Rebuild();
  const long rows_one = m.Rows();
  const double tick_one = MedianTick(m, 201);

  std::printf("stattable: %d nodes, %ld rows chosen (all), %ld rows (one node)\n", DEV_MAX, rows_all, rows_one);
  std::printf("  refresh tick, every node chosen: median %.3f ms (target < 50 ms)\n", tick_all);
  std::printf("  refresh tick, one node chosen:   median %.4f ms (target < 1 ms)\n", tick_one);
  std::printf("  open (lists) %.0f ms, rows built %.0f ms, change of choice (lists + rows) %.0f ms\n", Ms(t0, t1),
              Ms(t1, t2), Ms(t3, t4));
  std::printf("  resident: empty %.1f MB, with the map %.1f MB, with the table %.1f MB, peak %.1f MB "
              "(target < 400 MB)\n",
              rss_empty / 1024.0, rss_map / 1024.0, rss_table / 1024.0, bench::status_kb("VmHWM:") / 1024.0);
  SetPollControl(nullptr);
  MapModelReset();
  std::filesystem::remove_all(dir);
  return 0;
}
