// A word of flags one thread sleeps on and other threads set: wake-up by futex.
//
// A condition variable costs the woken thread a second system call on every wake-up:
// it takes its mutex again marked as contended, so its next unlock wakes nobody through
// the kernel. With 2000 poll threads woken a few thousand times a second that call was a
// tenth of their processor time. Here setting a flag costs the setter one wake-up call and
// the sleeper nothing beyond its own wait.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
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

 private:
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

  void futex(int op, int val) {
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), op, val, nullptr, nullptr, 0);
  }

  std::atomic<uint32_t> word_{0};
};

}  // namespace plat
