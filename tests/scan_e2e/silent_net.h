// A /24 of 127.0.0.0/8 where only chosen addresses are this machine's, for the scan's
// tests and bench: inside a private network namespace the /24 is routed out of the
// loopback as if it were a foreign network, so its other addresses stay silent (no echo
// reply, no TCP answer: they time out), while each chosen address gets a local route and
// can be bound by a simulated chassis or answer an echo. Only ever run in a namespace of
// the process's own (the routes would otherwise change the machine's own table).
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace scan_test {

// net24: "127.77.0" (three octets); local_octets: the addresses that answer.
inline bool MakeSilentNet(const std::string& net24, const std::vector<int>& local_octets) {
  std::string cmd = "ip link set lo up && ip route add unicast " + net24 + ".0/24 dev lo table local";
  for (int o : local_octets) cmd += " && ip route add local " + net24 + "." + std::to_string(o) + "/32 dev lo table local";
  return std::system((cmd + " 2>/dev/null").c_str()) == 0;
}

}  // namespace scan_test
