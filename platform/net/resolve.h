// Name lookup of IPv4 addresses.
#pragma once

#include <cstdint>
#include <string_view>

namespace plat {

// A dotted IPv4 text is taken as it is; any other text is looked up as a host name
// (the system's resolver; the first IPv4 address of the result). addr is in host byte
// order. False when the text names no IPv4 address.
bool resolve_ipv4(std::string_view host, uint32_t& addr);

}  // namespace plat
