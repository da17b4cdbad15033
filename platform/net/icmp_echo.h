// One ICMP echo to an IPv4 address, without a shell: an ICMP datagram socket where the
// system lets this user have one (net.ipv4.ping_group_range), else a raw ICMP socket
// (needs root or CAP_NET_RAW).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace plat {

enum class EchoResult {
  Reply,      // the host answered
  Timeout,    // no answer within the time
  Error,      // no socket could be opened, or the echo could not be sent
};

// Sends one echo request without payload to addr (host byte order) and waits up to
// timeout_ms for its reply. abort (may be nullptr) ends the wait early (Timeout).
// err (may be nullptr) receives the reason of an Error; datagram (may be nullptr) tells
// whether an ICMP datagram socket was used (else a raw one).
EchoResult icmp_echo(uint32_t addr, int timeout_ms, const std::atomic<bool>* abort = nullptr,
                     std::string* err = nullptr, bool* datagram = nullptr);

}  // namespace plat
