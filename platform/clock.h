// Injected time source: the engine and the station never read the system clock
// directly, so tests can step time by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace plat {

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall time (UTC instant).
  virtual std::chrono::system_clock::time_point now() const = 0;
  // Monotonic milliseconds, for pauses and deadlines.
  virtual int64_t steady_ms() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
  int64_t steady_ms() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point start = std::chrono::system_clock::time_point{} +
                                                                     std::chrono::seconds(1'800'000'000))
      : wall_(start) {}
  std::chrono::system_clock::time_point now() const override {
    std::lock_guard lk(mu_);
    return wall_;
  }
  int64_t steady_ms() const override { return steady_.load(); }
  void advance(std::chrono::milliseconds d) {
    std::lock_guard lk(mu_);
    wall_ += d;
    steady_ += d.count();
  }
  void set_wall(std::chrono::system_clock::time_point t) {
    std::lock_guard lk(mu_);
    wall_ = t;
  }

 private:
  mutable std::mutex mu_;
  std::chrono::system_clock::time_point wall_;
  std::atomic<int64_t> steady_{0};
};

// The clock of the running program (a SystemClock unless a test sets another).
Clock& default_clock();
void set_default_clock(Clock* clock);  // nullptr restores the system clock

}  // namespace plat
