/*
 * Stores the engine's reports in lists and answers questions about them by plain searches. Reports
 * arrive with a device record, which NodeOf turns into a node number.
 */
#include "recording_notify.h"

namespace test_support {

void RecordingNotify::WriteErrorLog_ALR(T3UDev& dev, int slot, int level, TDateTime, const std::string& text, bool) {
  events.push_back({NodeOf(dev), slot, level, text});
}

void RecordingNotify::Thr_Panel_Destroy(int node) {
  destroyed.push_back(node);
  DEV_CLEAR_FULL(DEVS[node]);
  DEV_BUFS[node] = TBUFS{};
}

// Compares addresses, not contents, so a copy of a record gives 0.
int RecordingNotify::NodeOf(const T3UDev& dev) {
  for (int n = 1; n <= DEV_MAX; ++n)
    if (&DEVS[n] == &dev) return n;
  return 0;
}

std::vector<std::string> RecordingNotify::texts(int node) const {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (e.node == node) out.push_back(e.text);
  return out;
}

int RecordingNotify::count(int level, const std::string& text) const {
  int c = 0;
  for (const NotifyEvent& e : events) c += e.level == level && e.text == text ? 1 : 0;
  return c;
}

}  // namespace test_support
