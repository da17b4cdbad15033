// Programs started by the platform's spawner get descriptors 0-2 only, whatever the
// parent holds open without close-on-exec (a library's pipe, a socket pair, a file, a
// high descriptor number).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "proc/spawn.h"

namespace {

// Descriptors opened the way a careless library opens them: inheritable.
struct InheritableFds {
  int pipe_fds[2] = {-1, -1};
  int pair[2] = {-1, -1};
  int file = -1, high = -1;
  InheritableFds() {
    EXPECT_EQ(::pipe(pipe_fds), 0);
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    file = ::open("/dev/null", O_RDONLY);
    high = ::dup2(file, 251);
    EXPECT_EQ(high, 251);
  }
  ~InheritableFds() {
    for (int fd : {pipe_fds[0], pipe_fds[1], pair[0], pair[1], file, high})
      if (fd >= 0) ::close(fd);
  }
};

std::set<int> FdsOf(int pid) {
  std::set<int> fds;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    fds.insert(std::stoi(e.path().filename().string()));
  return fds;
}

}  // namespace

TEST(Spawn, AStartedProgramSeesOnlyTheStandardDescriptors) {
  InheritableFds leak;
  // A program left running: its descriptors are looked at from here once it runs.
  const int pid = plat::start_process({"sleep", "30"});
  ASSERT_GT(pid, 0);
  std::set<int> fds;
  for (int i = 0; i < 100; ++i) {  // posix_spawn returns once the program runs; be patient anyway
    fds = FdsOf(pid);
    if (fds.size() <= 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGTERM);
  EXPECT_EQ(fds, (std::set<int>{0, 1, 2}));

  // A program waited for, its output captured: the same (the shell tests each number
  // without opening anything itself).
  const plat::ProcessResult r = plat::run_process(
      {"sh", "-c", "for f in $(seq 3 1023); do [ -e /proc/$$/fd/$f ] && echo $f; done; exit 0"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.output, "");
}
