/*
 * Walks the system's interface list until one entry qualifies; a list that cannot be read counts
 * as no network.
 */
#include "net/net_presence.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace plat {

bool network_alive() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool alive = false;
  for (ifaddrs* p = list; p && !alive; p = p->ifa_next) {
    // ifa_addr is null for an interface without an address, so it is tested before the family is
    // read.
    if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET) continue;
    const unsigned flags = p->ifa_flags;
    if ((flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
    alive = true;
  }
  ::freeifaddrs(list);
  return alive;
}

}  // namespace plat
