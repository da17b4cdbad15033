/*
 * Runs Xvfb, and openbox when asked, as child processes and points DISPLAY of this process at
 * them. Start learns the display number through a pipe, sets DISPLAY, and only then starts the
 * window manager, which needs it. The pid fields hold -1 when there is no child, and Stop relies
 * on that, so it may be called at any stage and more than once.
 */
#include "private_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "proc/spawn.h"

extern char** environ;

namespace test_support {

namespace {

// Descriptors without close-on-exec (the display number's pipe) are inherited.
int Spawn(const std::vector<std::string>& args, std::string* error) {
  std::vector<char*> argv;
  // The pointers borrow from args, which must outlive the spawn call; the list has to end with a
  // null pointer.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    if (error) *error = args[0] + " could not be started (is it installed?)";
    return -1;
  }
  return pid;
}

// Asks politely, waits up to 100 x 20 ms = 2 s, then kills. Waiting for the child also keeps it
// from staying behind as a zombie.
void End(int& pid) {
  // Needed before kill, where -1 would mean every process this user may signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

PrivateDisplay::~PrivateDisplay() { Stop(); }

bool PrivateDisplay::Start(bool window_manager, std::string* error) {
  // The server writes the number it chose, then a line end, to the descriptor.
  int fds[2];
  // Both ends start as close-on-exec; the flag is then cleared on the write end alone, so the
  // server inherits just that one.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  ::fcntl(fds[1], F_SETFD, 0);
  server_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, error);
  ::close(fds[1]);
  // Our copy of the write end is closed by now, so read returns 0 if the server dies, and the loop
  // ends early.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server_ > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[32];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, std::size_t(n));
  }
  ::close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    // Keeps the message Spawn has already written.
    if (error && error->empty()) *error = "Xvfb did not report its display";
    Stop();
    return false;
  }
  name_ = ":" + number.substr(0, number.find('\n'));
  ::setenv("DISPLAY", name_.c_str(), 1);
  if (!window_manager) return true;
  wm_ = Spawn({"openbox", "--sm-disable"}, error);
  if (wm_ < 0) {
    Stop();
    return false;
  }
  // openbox announces itself on the root window once it manages the screen.
  for (int i = 0; i < 100; ++i) {
    const plat::ProcessResult r = plat::run_process({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
    if (r.ok() && r.output.find("window id") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (error) *error = "openbox did not take the screen";
  Stop();
  return false;
}

void PrivateDisplay::Stop() {
  // The window manager is a client of the server, so it goes first.
  End(wm_);
  End(server_);
}

}  // namespace test_support
