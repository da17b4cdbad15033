#include "proc/futex_table.h"

#include <sys/prctl.h>

namespace plat {

namespace {
// Not in the C library's headers yet.
constexpr int kPrFutexHash = 78;
constexpr int kSetSlots = 1;
}  // namespace

bool SizeFutexTableFor(int threads) {
  unsigned long rows = 16;
  while (rows < static_cast<unsigned long>(threads) && rows < (1UL << 16)) rows <<= 1;
  return ::prctl(kPrFutexHash, kSetSlots, rows, 0UL, 0UL) == 0;
}

}  // namespace plat
