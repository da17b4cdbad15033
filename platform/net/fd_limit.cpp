/*
 * Lifts the soft descriptor limit to the hard one, which an ordinary user may do.
 */
#include "net/fd_limit.h"

#include <sys/resource.h>

namespace plat {

long raise_open_file_limit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return -1;
  if (lim.rlim_cur < lim.rlim_max) {
    rlimit want = lim;
    want.rlim_cur = lim.rlim_max;
    // A refused change leaves lim untouched, so the old soft limit is returned.
    if (::setrlimit(RLIMIT_NOFILE, &want) == 0) lim = want;
  }
  return lim.rlim_cur == RLIM_INFINITY ? long(1) << 30 : long(lim.rlim_cur);
}

}  // namespace plat
