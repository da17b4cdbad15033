// Reads a generated alarm journal of a million lines (about 100 MB) and prints the load
// time beside `wc -l` on the same file in the same run (target: at most twice as long),
// the same load on one thread, the throughput, the resident memory and the time to apply
// filters.
//
//   bench_journal [--lines N] [--runs R] [--threads T] [--file PATH] [--keep]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/grid_model.h"
#include "core/journal.h"
#include "text/cp1251.h"

#include "../common/bench_util.h"

// Benchmarks tally::OpenLog and tally::FillAlarmGrid on one journal file, either given with --file
// or generated into a fresh temporary directory. Each run spawns `wc -l` on the file, loads it
// with the chosen threads, applies the filters to that journal, releases it and loads the file
// again on one thread. Samples gather in vectors across runs and are reduced to medians for the
// report. The memory figures come from run 0 alone, and the order inside a run matters: the peak
// counter is reset and the base read just before the load.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Takes the vector by value so that sorting leaves the caller's samples in run order. An even
// count averages the two middle values: {9, 1, 4, 2} gives (2 + 4) / 2 = 3. An empty list gives 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using bench::status_kb;

// On Linux, writing 5 to clear_refs sets VmHWM back to the current resident size. Without it the
// peak read after the load would still include earlier work, such as generating the file.
void reset_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

// A xorshift generator with a fixed seed, so the same line count yields the same file each time.
// The state must not be zero, since shifts and xors of zero stay zero. Adding or removing a draw
// in generate() changes the values drawn after it.
struct Rng {
  uint64_t s = 0x2545F4914F6CDD1Dull;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return uint32_t(s >> 11);
  }
  // n must not be zero, because it is the divisor.
  uint32_t below(uint32_t n) { return next() % n; }
};

// An alarm journal as the station writes it: CP1251, TAB between fields, CR LF.
void generate(const fs::path& path, long lines) {
  static const char* kModels[] = {"DK-01", "DK-02", "PW-02", "E1-04", "ETH-8", "FXS-8", "SEN-4", "RS-2"};
  // The draw below(18) and the index slot % 8 repeat the lengths of kTexts and kModels by hand, so
  // a change to either table needs its number changed too.
  static const char* kTexts[] = {
      "Нет синхронизации потока E1",  "Потеря сигнала на линии",     "Авария питания -48 В",
      "Вскрытие шкафа",               "Нет связи с устройством",     "Превышение температуры",
      "Коэффициент ошибок выше нормы", "Авария дистанционного питания", "Нет несущей DSL",
      "Авария вентилятора",           "Отказ платы",                 "Низкое напряжение АКБ",
      "Потеря кадровой синхронизации", "Удалённая авария (RAI)",       "Сигнал AIS",
      "Порт Ethernet отключён",       "Датчик задымления",           "Дверь открыта"};
  std::vector<std::string> groups, addresses, names;
  for (int g = 0; g < 60; ++g) groups.push_back("Участок " + std::to_string(g + 1) + (g % 3 ? "-С" : "-Ю"));
  for (int n = 0; n < 2000; ++n) {
    addresses.push_back("10." + std::to_string(n / 250) + "." + std::to_string(n % 250) + "." +
                        std::to_string(1 + n % 200) + (n % 5 == 0 ? "/" + std::to_string(n % 30 + 1) + "-A" : ""));
    names.push_back("КТ71-" + std::to_string(1000 + n) + (n % 2 ? " Южная" : " Заречье"));
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << plat::utf8_to_cp1251(
      "Время\tГруппа\tIP-адрес\tИмя узла\tПлата/Порт\tСостояние\tИмя аварии/Комментарий\r\n");
  Rng rng;
  int64_t second = 0;
  std::string block;
  for (long i = 0; i < lines; ++i) {
    // Each line moves the clock on by 0 to 3 seconds, so several alarms may share a stamp. For
    // second = 90061, day is 1 and t is 3661, which prints as 02.12.2024 01:01:01. The day % 28
    // keeps the day of the month between 1 and 28.
    second += rng.below(4);
    const int64_t day = second / 86400;
    const int t = int(second % 86400);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d.12.2024 %02d:%02d:%02d", int(1 + day % 28), t / 3600, t / 60 % 60, t % 60);
    const uint32_t node = rng.below(2000);
    const uint32_t slot = rng.below(23);
    const uint32_t r = rng.below(100);
    // r splits the lines by level into 45, 45, 8, 1 and 1 percent.
    const char* level = r < 45 ? "Авария" : r < 90 ? "Норма" : r < 98 ? "Несрочно" : r < 99 ? "Переход на резерв"
                                                                                       : "Рассхождение в системном времени";
    std::string line = stamp;
    // Group, address and name all follow from node, so a node keeps the same three values
    // throughout the file.
    line += '\t' + groups[node % 60] + '\t' + addresses[node] + '\t' + names[node] + '\t';
    // Slot 0 stands for a line without a board; slot 9 gives "[9] DK-02", since 9 % 8 is 1.
    line += slot == 0 ? std::string("-") : "[" + std::to_string(slot) + "] " + kModels[slot % 8];
    line += '\t';
    line += level;
    line += '\t';
    line += kTexts[rng.below(18)];
    // Reuses r rather than drawing again; 34 of its 100 values are multiples of 3.
    if (r % 3 == 0) line += " порт " + std::to_string(1 + rng.below(8));
    line += "\r\n";
    block += plat::utf8_to_cp1251(line);
    // Lines collect into blocks of about 1 MiB to keep the number of writes low; the last partial
    // block is written after the loop.
    if (block.size() > (1 << 20)) {
      out << block;
      block.clear();
    }
  }
  out << block;
}

// Processor time of this process, all its threads, in ms.
double cpu_ms() {
  // This clock leaves out child processes, so the time of `wc` does not leak into the load
  // figures.
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Wall time of `wc -l`; its processor time (user and system) in cpu.
double time_wc(const fs::path& path, double& cpu) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Sends the child's standard output to /dev/null so that its count does not mix with the report.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  const std::string file = path.string();
  char* argv[] = {const_cast<char*>("wc"), const_cast<char*>("-l"), const_cast<char*>(file.c_str()), nullptr};
  const auto t0 = Clock::now();
  pid_t pid = 0;
  // When the spawn fails, cpu is left as the caller set it and the time is -1, which the wc > 0
  // checks in the report turn into a ratio of 0.
  if (posix_spawnp(&pid, "wc", &fa, nullptr, argv, environ) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    return -1;
  }
  int st = 0;
  rusage ru{};
  // wait4 reports the usage of this one child, so figures from earlier runs do not add up.
  wait4(pid, &st, 0, &ru);
  const double ms = ms_since(t0);
  cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
        double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  posix_spawn_file_actions_destroy(&fa);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  long lines = 1000000;
  int runs = 5;
  fs::path file;
  bool keep = false;
  tally::ReadOptions opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value but comes last fails its i + 1 < argc test and ends in the
    // usage message. Run and thread counts below 1 become 1.
    if (a == "--lines" && i + 1 < argc) lines = std::atol(argv[++i]);
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--file" && i + 1 < argc) file = argv[++i];
    else if (a == "--threads" && i + 1 < argc) opt.threads = unsigned(std::max(1, std::atoi(argv[++i])));
    else if (a == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: %s [--lines N] [--runs R] [--threads T] [--file PATH.alarms] [--keep]\n", argv[0]);
      return 2;
    }
  }
  fs::path dir;
  if (file.empty()) {
    std::string tmpl = (fs::temp_directory_path() / "bench-journal-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, hence the writable string. A non-empty dir also marks
    // the directory as created here, so a file given with --file is not removed at the end.
    dir = mkdtemp(tmpl.data());
    file = dir / "Alarms_01.12.2024.alarms";
    const auto t0 = Clock::now();
    generate(file, lines);
    std::printf("generated %ld lines in %.0f ms\n", lines, ms_since(t0));
  }
  const double mb = double(fs::file_size(file)) / 1e6;
  std::printf("file: %s, %.1f MB\n", file.c_str(), mb);
  std::printf("nproc: %u, reading threads: %s\n", std::thread::hardware_concurrency(),
              opt.threads ? std::to_string(opt.threads).c_str() : "one per processor");

  // Processor time beside the wall time: it hardly depends on what else the machine runs.
  std::vector<double> wc_cpu, load_cpu, one_cpu;
  std::vector<double> wc_ms, load_ms, one_ms, first_ms, all_ms, group_ms, narrow_ms;
  tally::ReadOptions one_thread = opt;
  one_thread.threads = 1;
  long rss_kb = 0, peak_kb = 0;
  std::size_t records = 0, store_bytes = 0;
  for (int run = 0; run < runs; ++run) {
    double wc_cpu_ms = 0;
    wc_ms.push_back(time_wc(file, wc_cpu_ms));
    wc_cpu.push_back(wc_cpu_ms);
    reset_peak();
    const long base_kb = status_kb("VmRSS:");
    double c0 = cpu_ms();
    auto t0 = Clock::now();
    tally::ReadResult res = tally::OpenLog(file, nullptr, opt);
    load_ms.push_back(ms_since(t0));
    load_cpu.push_back(cpu_ms() - c0);
    if (!res.ok()) {
      std::fprintf(stderr, "reading failed: %s\n", res.error.c_str());
      return 1;
    }
    // j refers to the journal held by res, so it must not be used once res is reset below.
    const tally::Journal& j = *res.journal;
    records = j.size();
    store_bytes = j.memory_bytes();
    // Memory of the first journal of the process: later ones reuse the memory that the
    // ones before them gave back.
    if (run == 0) {
      rss_kb = status_kb("VmRSS:") - base_kb;
      peak_kb = status_kb("VmHWM:") - base_kb;
    }

    // The first fill after opening, then each filter applied again as a user would.
    tally::Filters all;  // as after opening: every record but the unimportant ones
    std::vector<uint32_t> rows;
    t0 = Clock::now();
    tally::FillAlarmGrid(j, all, rows);
    first_ms.push_back(ms_since(t0));
    tally::Filters group = all;
    // Takes the eighth distinct group, or the last one when there are fewer: with 3 values the
    // index is min(7, 2) = 2. The pool must hold at least one value.
    group.set_column(1, std::string(j.pool(1).value(std::min<uint32_t>(7, uint32_t(j.pool(1).size() - 1)))));
    tally::Filters narrow = group;
    narrow.set_column(3, std::string(j.text(0, 3)));
    // The bounds are in milliseconds: 08:00 is 28800000 and 18:00 is 64800000.
    narrow.start_time = 8 * 3600 * 1000;
    narrow.end_time = 18 * 3600 * 1000;
    narrow.show_unimportant = true;
    for (int k = 0; k < 5; ++k) {
      t0 = Clock::now();
      tally::FillAlarmGrid(j, all, rows);
      all_ms.push_back(ms_since(t0));
      t0 = Clock::now();
      tally::FillAlarmGrid(j, group, rows);
      group_ms.push_back(ms_since(t0));
      t0 = Clock::now();
      tally::FillAlarmGrid(j, narrow, rows);
      narrow_ms.push_back(ms_since(t0));
    }
    // Lets go of the first journal before the comparison load, so that the two are not held at
    // once.
    res = {};
    // The same file on one thread, for comparison.
    c0 = cpu_ms();
    t0 = Clock::now();
    const bool one_ok = tally::OpenLog(file, nullptr, one_thread).ok();
    one_ms.push_back(ms_since(t0));
    one_cpu.push_back(cpu_ms() - c0);
    if (!one_ok) return 1;
    std::printf("run %d: wc -l %.1f ms, load %.1f ms, one thread %.1f ms, first fill %.1f ms\n", run + 1,
                wc_ms.back(), load_ms.back(), one_ms.back(), first_ms.back());
  }
  const double wc = median(wc_ms), load = median(load_ms), one = median(one_ms);
  // The slowest of the four medians is the one held against the 100 ms target.
  const double filter = std::max({median(first_ms), median(all_ms), median(group_ms), median(narrow_ms)});
  // The kernel counts in units of 1024 bytes while the file size is in millions of bytes, so this
  // converts to the same unit: 1000 kB becomes 1.024 MB.
  const double rss_mb = rss_kb / 1024.0 * 1.048576, peak_mb = peak_kb / 1024.0 * 1.048576;
  std::printf("\nrecords: %zu, record store %.1f MB\n", records, store_bytes / 1e6);
  std::printf("median of %d runs:\n", runs);
  std::printf("  wc -l            %8.1f ms\n", wc);
  std::printf("  load             %8.1f ms  (%.2f x wc -l, %.0f MB/s)\n", load, wc > 0 ? load / wc : 0,
              mb / (load / 1000));
  std::printf("  load, one thread %8.1f ms  (%.2f x wc -l)\n", one, wc > 0 ? one / wc : 0);
  const double wc_c = median(wc_cpu), load_c = median(load_cpu), one_c = median(one_cpu);
  std::printf("  processor time: wc -l %.1f ms, load %.1f ms (%.2f x), one thread %.1f ms (%.2f x)\n", wc_c, load_c,
              wc_c > 0 ? load_c / wc_c : 0, one_c, wc_c > 0 ? one_c / wc_c : 0);
  std::printf("  first fill       %8.1f ms  (all records after opening, new row list)\n", median(first_ms));
  std::printf("  filter: all      %8.1f ms\n", median(all_ms));
  std::printf("  filter: group    %8.1f ms\n", median(group_ms));
  std::printf("  filter: group+node+time %5.1f ms\n", median(narrow_ms));
  std::printf("  resident after the first load %6.1f MB  (%.2f x file)\n", rss_mb, rss_mb / mb);
  std::printf("  peak while loading it         %6.1f MB  (%.2f x file)\n", peak_mb, peak_mb / mb);
  std::printf("targets: load <= 2 x wc -l: %s; filter < 100 ms: %s; memory <= 2 x file: %s\n",
              load <= 2 * wc ? "met" : "missed", filter < 100 ? "met" : "missed",
              peak_mb <= 2 * mb ? "met" : "missed");
  // Deletes only the directory made by this run, and leaves it in place with --keep.
  if (!dir.empty() && !keep) fs::remove_all(dir);
  return 0;
}
