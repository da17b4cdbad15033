// Test main that first moves the process into a network namespace of its own, so that the
// simulated modules on 127.0.0.x:6876 and the loopback broadcasts of one test never meet
// those of another test running at the same time. Where no namespace can be made the
// tests run on the shared loopback with addresses derived from the process id.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "private_net.h"
#include "private_network.h"

namespace {

bool g_private = false;

}  // namespace

namespace jibtest {

bool private_network() { return g_private; }

std::string loopback_host(int n) {
  if (g_private) return "127.0.0." + std::to_string(n);
  return "127." + std::to_string(100 + ::getpid() % 100) + "." + std::to_string(::getpid() / 100 % 250) + "." +
         std::to_string(n);
}

}  // namespace jibtest

int main(int argc, char** argv) {
  // JIBCRAFT_TEST_SHARED_NET=1 runs on the shared loopback, to try that path by hand.
  const char* shared = std::getenv("JIBCRAFT_TEST_SHARED_NET");
  g_private = !(shared && *shared == '1') && test_support::enter_private_network();
  if (!g_private) std::fprintf(stderr, "note: no private network namespace; using the shared loopback\n");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
