// The end-to-end tests run in a network namespace of their own: simulated chassis on
// port 80 of 127.0.x.y never meet those of another test, and nothing (not even a name
// lookup) can leave the machine.
#pragma once

namespace e2e {

// True when this process runs in a namespace of its own (else the tests that need one
// skip themselves).
bool private_network();

}  // namespace e2e
