// Whether this computer is on a network.
#pragma once

namespace plat {

// True when some interface other than loopback is up, running and has an IPv4 address.
bool network_alive();

}  // namespace plat
