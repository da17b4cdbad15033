// Test main that first moves the process into a network namespace of its own, so that the
// simulated modules on 127.0.0.x:6876 and the loopback broadcasts of one test never meet
// those of another test running at the same time. Where no namespace can be made the
// tests run on the shared loopback with addresses derived from the process id.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "private_net.h"

namespace {

bool g_private = false;

bool write_proc(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ::close(fd);
  return ok;
}

bool loopback_up() {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
  if (ok) {
    ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  }
  ::close(s);
  return ok;
}

bool enter_private_network() {
  if (::unshare(CLONE_NEWNET) != 0) {
    const auto uid = ::getuid();
    const auto gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    write_proc("/proc/self/setgroups", "deny");
    write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  }
  return loopback_up();
}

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
  g_private = !(shared && *shared == '1') && enter_private_network();
  if (!g_private) std::fprintf(stderr, "note: no private network namespace; using the shared loopback\n");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
