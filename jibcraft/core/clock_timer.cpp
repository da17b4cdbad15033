#include "clock_timer.h"

namespace jib {

void ClockTimer::Restart(int interval_ms) {
  interval_ = interval_ms;
  due_ = clock_.steady_ms() + interval_ms;
  enabled_ = true;
}

bool ClockTimer::FireIfDue(const std::function<void()>& tick) {
  if (!enabled_ || clock_.steady_ms() < due_) return false;
  due_ = clock_.steady_ms() + interval_;  // the next period, unless the tick restarts or stops it
  tick();
  return true;
}

}  // namespace jib
