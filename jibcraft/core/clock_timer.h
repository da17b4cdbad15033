// A request timer that runs off an injected clock instead of a window's event loop: the
// owner asks it to fire when its time has come. Tests step a manual clock through it;
// headless runs poll it against the system clock.
#pragma once

#include <cstdint>
#include <functional>

#include "clock.h"
#include "main_form.h"

namespace jib {

class ClockTimer final : public Timer {
 public:
  explicit ClockTimer(const plat::Clock& clock) : clock_(clock) {}

  void Restart(int interval_ms) override;
  void Stop() override { enabled_ = false; }
  bool Enabled() const override { return enabled_; }
  int Interval() const { return interval_; }
  // Clock time of the next tick (meaningful while enabled).
  int64_t DueMs() const { return due_; }
  // Runs tick once when the timer is enabled and its time has come; true when it ran.
  bool FireIfDue(const std::function<void()>& tick);

 private:
  const plat::Clock& clock_;
  bool enabled_ = false;
  int interval_ = 0;
  int64_t due_ = 0;
};

}  // namespace jib
