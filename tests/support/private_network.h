// A network namespace of the test's own: simulated devices on 127.x.y.z never meet those
// of another test running at the same time, and nothing (not even a name lookup) can
// leave the machine.
#pragma once

#include <string>

namespace test_support {

// Moves the calling process into a new network namespace (inside a new user namespace
// when not root) with only the loopback interface up. Call it before any thread is
// started. False, with error filled, where the system does not allow it.
bool enter_private_network(std::string* error = nullptr);

}  // namespace test_support
