// The 500 ms blink of the plates of troubled nodes (AlertTimer). The main tick starts
// it every second; when it fires it runs the desk's blink step once and stops, then
// hands the nodes whose plate frame went white to the map, which repaints them (the
// map reads AlarmDesk::PlateWhite while it draws a plate).
#pragma once

#include <wx/timer.h>

#include <functional>
#include <vector>

#include "alarm_desk.h"

namespace alarmgui {

class AlertTimer : public wxTimer {
 public:
  static constexpr int kIntervalMs = 500;
  using Repaint = std::function<void(const std::vector<int>& nodes)>;

  AlertTimer(journals::AlarmDesk& desk, Repaint repaint = {}) : desk_(desk), repaint_(std::move(repaint)) {}
  // Enables the timer; an enabled timer keeps its running interval.
  void Enable() {
    if (!IsRunning()) StartOnce(kIntervalMs);
  }
  void Disable() { Stop(); }
  void Notify() override {
    Stop();
    const std::vector<int> nodes = desk_.AlertTimerTimer();
    if (repaint_ && !nodes.empty()) repaint_(nodes);
  }

 private:
  journals::AlarmDesk& desk_;
  Repaint repaint_;
};

}  // namespace alarmgui
