// Addresses that reach more than one module, and the address a search is sent to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jib {

// The search goes to "255.255.255.255". The environment variable JIBCRAFT_SEARCH_ADDRESS,
// when it holds an IPv4 text, names another address (a test bench sends its searches to
// 127.255.255.255 so that they stay on the loopback interface).
std::string DefaultSearchAddress();

// Broadcast addresses of this computer's IPv4 interfaces.
std::vector<std::string> LocalBroadcastAddresses();

// 255.255.255.255, the loopback broadcast 127.255.255.255, a multicast address (224.0.0.0/4), a broadcast address of a local
// interface, or the search address.
bool IsBroadcastAddress(std::string_view ip);

}  // namespace jib
