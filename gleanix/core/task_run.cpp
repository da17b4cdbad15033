/*
 * Runs one collection without a window and keeps a dated text log of it. RunTaskHeadless gets its
 * order from OrderFromFiles, gives it to CollectAll together with a StreamRunUi that prints and
 * remembers the log, then prints the result and appends both through AppendTaskLog. The window's
 * task run calls AppendTaskLog as well, so the two kinds of run share one log format.
 */
#include "core/task_run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "clock.h"

#include "core/archive.h"
#include "core/safe_file.h"
#include "core/settings.h"
#include "core/task.h"

namespace gleanix {

namespace fs = std::filesystem;

// The node list alone decides the return value. order.counts is left for the caller to set.
bool OrderFromFiles(const std::filesystem::path& programFolder, CollectionOrder& order, std::string* why) {
  Settings s;
  LoadSettings(programFolder, s);
  order.keptCount = s.keptCount;
  order.saveRepeats = s.saveRepeats != 0;
  order.saveFolder = s.saveFolder;
  order.programFolder = programFolder;
  return ReadNodeList(programFolder, order.groups, why);
}

fs::path TaskLogPath(const fs::path& programFolder, const std::string& date) {
  return programFolder / "log" / (date + ".log");
}

bool AppendTaskLog(const fs::path& programFolder, std::string_view text, std::string* err) {
  // The stamp and the file name come from one clock reading, not from two that could fall on
  // either side of midnight.
  const auto now = plat::default_clock().now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "--- start_task %04d-%02d-%02d %02d:%02d:%02d ---\n", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  // A failure here is not reported by itself; what counts is the result of the write below.
  std::error_code ec;
  fs::create_directory(programFolder / "log", ec);
  // A link or a pipe at the log's name is refused: the run neither hangs nor writes
  // through it.
  return WriteRegularFile(TaskLogPath(programFolder, DateText(now)), stamp + std::string(text), true, 0644, err);
}

int RunTaskHeadless(const std::filesystem::path& programFolder, std::ostream& out) {
  CollectionOrder order;
  std::string why, err;
  if (!OrderFromFiles(programFolder, order, &why)) {
    // No run on a list that could not be read: that is no success with 0 of 0 nodes.
    const std::string text = NodeListErrorText(why) + "\n";
    out << text;
    if (!AppendTaskLog(programFolder, text, &err)) out << "Не удалось записать журнал задачи: " << err << "\n";
    out.flush();
    return 1;
  }
  RunCounts counts;
  // The order holds only a pointer, so counts has to outlive CollectAll.
  order.counts = &counts;
  StreamRunUi ui(out);
  RunResult r = CollectAll(ui, order);
  const std::string result = ResultText(counts) + "\n";
  out << result;
  if (!AppendTaskLog(programFolder, ui.Text() + result, &err)) out << "Не удалось записать журнал задачи: " << err << "\n";
  out.flush();
  // The status follows started alone: a run that reached 3 of 10 nodes still ends with 0.
  return r.started ? 0 : 1;
}

bool TaskDueToday() {
  const char* start = std::getenv(kEnvTaskStart);
  const char* days = std::getenv(kEnvTaskDays);
  // The interval can be judged only with both values; without them a start counts as due.
  if (start == nullptr || days == nullptr) return true;
  return TaskDueOn(TodayText(), start, days);
}

}  // namespace gleanix
