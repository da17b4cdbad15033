#include "core/task_run.h"

#include <cstdlib>

#include "core/archive.h"
#include "core/settings.h"
#include "core/task.h"

namespace gleanix {

CollectionOrder OrderFromFiles(const std::filesystem::path& programFolder) {
  Settings s;
  LoadSettings(programFolder, s);
  CollectionOrder order;
  ReadNodeList(programFolder, order.groups);
  order.keptCount = s.keptCount;
  order.saveRepeats = s.saveRepeats != 0;
  order.saveFolder = s.saveFolder;
  order.programFolder = programFolder;
  return order;
}

int RunTaskHeadless(const std::filesystem::path& programFolder, std::ostream& out) {
  CollectionOrder order = OrderFromFiles(programFolder);
  RunCounts counts;
  order.counts = &counts;
  StreamRunUi ui(out);
  RunResult r = CollectAll(ui, order);
  out << ResultText(counts) << "\n";
  out.flush();
  return r.started ? 0 : 1;
}

bool TaskDueToday() {
  const char* start = std::getenv(kEnvTaskStart);
  const char* days = std::getenv(kEnvTaskDays);
  if (start == nullptr || days == nullptr) return true;
  return TaskDueOn(TodayText(), start, days);
}

}  // namespace gleanix
