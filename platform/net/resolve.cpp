/*
 * Tries the numeric form first, which needs no resolver, then the system's lookup, which may block
 * for as long as the resolver takes.
 */
#include "net/resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

namespace plat {

bool resolve_ipv4(std::string_view host, uint32_t& addr) {
  if (host.empty() || host.size() > 253) return false;
  // A string_view need not end in a zero byte, which both C calls below rely on.
  const std::string h(host);
  in_addr a{};
  if (::inet_pton(AF_INET, h.c_str(), &a) == 1) {
    addr = ntohl(a.s_addr);
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing each address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(h.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
  bool found = false;
  for (addrinfo* p = res; p; p = p->ai_next) {
    if (p->ai_family == AF_INET && p->ai_addr) {
      addr = ntohl(reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
      found = true;
      break;
    }
  }
  ::freeaddrinfo(res);
  return found;
}

}  // namespace plat
