// A word of flags one thread sleeps on and other threads set: wake-up by futex.
//
// A condition variable costs the woken thread a second system call on every wake-up:
// it takes its mutex again marked as contended, so its next unlock wakes nobody through
// the kernel. With 2000 poll threads woken a few thousand times a second that call was a
// tenth of their processor time. Here setting a flag costs the setter one wake-up call and
// the sleeper nothing beyond its own wait; a sleeper that knows when its next work is
// due can also sleep until then and be handed the work without any wake-up call.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>

namespace plat {

class WakeBits {
 public:
  // Sets bits and wakes whoever sleeps on them.
  void set(uint32_t bits) {
    word_.fetch_or(bits, std::memory_order_release);
    futex(FUTEX_WAKE_PRIVATE, INT_MAX);
  }

  // Sets bits without waking anyone (the sleeper wakes by itself, or wake() follows);
  // returns the word as it was.
  uint32_t set_quiet(uint32_t bits) { return word_.fetch_or(bits, std::memory_order_acq_rel); }

  // Wakes whoever sleeps on the word.
  void wake() { futex(FUTEX_WAKE_PRIVATE, INT_MAX); }

  // Clears `bit` unless one of `mask` is set; false (nothing cleared) when one is.
  bool clear_unless(uint32_t bit, uint32_t mask) {
    uint32_t w = word_.load(std::memory_order_acquire);
    while (!(w & mask))
      if (word_.compare_exchange_weak(w, w & ~bit, std::memory_order_acq_rel, std::memory_order_acquire)) return true;
    return false;
  }

  // The bits as they are now.
  uint32_t peek() const { return word_.load(std::memory_order_acquire); }

  // Sleeps until one of `mask` is set and returns the word as it was, with the bits of
  // `take` (some of `mask`) cleared in the same step.
  uint32_t wait(uint32_t mask, uint32_t take = 0) {
    for (;;) {
      const uint32_t w = word_.load(std::memory_order_acquire);
      if (w & mask) return take ? word_.fetch_and(~take, std::memory_order_acq_rel) : w;
      futex(FUTEX_WAIT_PRIVATE, int(w));  // returns at once unless the word is still w
    }
  }

  // As wait, but gives up when the steady clock reaches `until`: then none of `mask` is
  // in the word returned and nothing is cleared.
  uint32_t wait_until(uint32_t mask, uint32_t take, std::chrono::steady_clock::time_point until) {
    for (;;) {
      const uint32_t w = word_.load(std::memory_order_acquire);
      if (w & mask) return take ? word_.fetch_and(~take, std::memory_order_acq_rel) : w;
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return w;
      const timespec ts{time_t(left.count() / 1'000'000'000), long(left.count() % 1'000'000'000)};
      futex(FUTEX_WAIT_PRIVATE, int(w), &ts);
    }
  }

 private:
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

  void futex(int op, int val, const timespec* timeout = nullptr) {
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), op, val, timeout, nullptr, 0);
  }

  std::atomic<uint32_t> word_{0};
};

}  // namespace plat
