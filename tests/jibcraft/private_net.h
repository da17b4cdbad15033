#pragma once

#include <string>

namespace jibtest {

// True when the tests run in a network namespace of their own.
bool private_network();
// A loopback address for simulated module n (n >= 2): 127.0.0.n in a namespace of our own.
std::string loopback_host(int n);

}  // namespace jibtest
