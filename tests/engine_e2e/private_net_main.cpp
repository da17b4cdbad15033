// Test main: moves the process into a new network namespace with only the loopback
// interface up, then runs the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "private_net.h"
#include "private_network.h"

namespace {
bool g_private = false;
}  // namespace

namespace e2e {
bool private_network() { return g_private; }
}  // namespace e2e

int main(int argc, char** argv) {
  std::string err;
  g_private = test_support::enter_private_network(&err);
  if (!g_private) std::fprintf(stderr, "note: no network namespace of our own (%s); tests that need one skip\n", err.c_str());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
