/*
 * Classifies an IPv4 address by comparing normalized text with fixed, configured and interface
 * broadcast addresses. Nothing is cached, so environment and interface changes take effect on the
 * next call.
 */
#include "net_targets.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdlib>

#include "convert.h"

namespace jib {

std::string DefaultSearchAddress() {
  const char* v = std::getenv("JIBCRAFT_SEARCH_ADDRESS");
  // The round trip through bytes gives the same spelling IsBroadcastAddress compares against.
  if (v != nullptr && IsIPv4(v)) return BytesToIP(IPToBytes(v));
  return "255.255.255.255";
}

std::vector<std::string> LocalBroadcastAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  // Failure yields an empty list, just as having no broadcast interface does.
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    // The flag is tested first because on Linux this pointer shares storage with a point-to-point
    // peer address.
    if (!(a->ifa_flags & IFF_BROADCAST) || a->ifa_broadaddr == nullptr) continue;
    const auto* sa = reinterpret_cast<const sockaddr_in*>(a->ifa_broadaddr);
    char buf[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &sa->sin_addr, buf, sizeof buf) != nullptr) out.emplace_back(buf);
  }
  ::freeifaddrs(list);
  return out;
}

bool IsBroadcastAddress(std::string_view ip) {
  const Bytes b = IPToBytes(ip);
  const std::string canon = BytesToIP(b);
  if (canon == "255.255.255.255" || canon == "127.255.255.255") return true;
  const auto first = uint8_t(b[0]);
  if (first >= 224 && first <= 239) return true;
  if (canon == DefaultSearchAddress()) return true;
  for (const auto& bc : LocalBroadcastAddresses())
    if (bc == canon) return true;
  return false;
}

}  // namespace jib
