// The window layout tests' program: every test runs on a display of its own (Xvfb) under
// the window manager openbox, so that window frames take their real room and the other
// window tests, which share the common test display, never see a window manager come
// and go. Without Xvfb it falls back to the display it was given; without openbox the
// windows go undecorated.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gui_support.h"

namespace gui_test {
bool g_display = false;
}

namespace {

pid_t Spawn(std::vector<std::string> args, const posix_spawn_file_actions_t* files = nullptr) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], files, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Xvfb on the first free display (it names it through a pipe), then openbox on it.
struct PrivateDisplay {
  pid_t server = -1, wm = -1;
  PrivateDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addclose(&files, fds[0]);
    server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                   &files);
    posix_spawn_file_actions_destroy(&files);
    ::close(fds[1]);
    std::string number;
    char c;
    while (server > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
      Stop(server);
      server = -1;
      return;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    wm = Spawn({"openbox"});
    ::usleep(500 * 1000);  // openbox takes the screen before the first window maps
  }
  ~PrivateDisplay() {
    Stop(wm);
    Stop(server);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  PrivateDisplay display;
  return gui_test::RunWindowTests(argc, argv);
}
