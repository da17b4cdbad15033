/*
 * Starts programs with posix_spawnp and sees to it that they are reaped. Both entry points use one
 * helper that sets up the child's descriptors and signals. The waiting one then alternates between
 * the output pipe and the process until the child has ended or its time is up, while the other
 * leaves the wait to a detached thread. Once a child has been reaped, the system may give its
 * process id to another process.
 */
#include "proc/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace plat {

namespace {

// The pointers lead into the caller's strings, so argv must stay alive and unchanged until the
// spawn has returned. The closing nullptr marks the end of the list.
std::vector<char*> make_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// The steady clock keeps a change of the system time from moving a deadline.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Spawns with stdin from /dev/null, stdout and stderr to out_fd (or /dev/null when -1).
int do_spawn(const std::vector<std::string>& argv, int out_fd, int close_fd, pid_t& pid) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) {
    // The actions run in the order they were added, so the pipe is copied to 1 and 2 before its
    // original descriptor is closed.
    posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    posix_spawn_file_actions_adddup2(&fa, out_fd, 2);
    posix_spawn_file_actions_addclose(&fa, out_fd);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  if (close_fd >= 0) posix_spawn_file_actions_addclose(&fa, close_fd);
  // The child keeps 0-2 only: descriptors that libraries opened without close-on-exec
  // (or that another thread opens while the child starts) never reach it.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
#endif

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t def;
  // Ignored signals and the signal mask survive an exec. Without these resets a parent that
  // ignores SIGPIPE or blocks signals would pass that on to the child.
  sigemptyset(&def);
  sigaddset(&def, SIGPIPE);
  sigaddset(&def, SIGCHLD);
  posix_spawnattr_setsigdefault(&attr, &def);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  auto args = make_argv(argv);
  // The error comes back as the return value, not in errno, so callers give rc to strerror.
  int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return rc;
}

void fill_status(ProcessResult& r, int status) {
  if (WIFEXITED(status)) {
    r.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.exit_code = -1;
    r.signal = WTERMSIG(status);
  }
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const RunOptions& opts) {
  ProcessResult r;
  if (argv.empty() || argv[0].empty()) {
    r.error = "no program given";
    return r;
  }
  int fds[2] = {-1, -1};
  if (opts.capture && ::pipe2(fds, O_CLOEXEC) != 0) {
    r.error = std::string("pipe: ") + std::strerror(errno);
    return r;
  }
  pid_t pid = -1;
  int rc = do_spawn(argv, opts.capture ? fds[1] : -1, opts.capture ? fds[0] : -1, pid);
  // While the parent held its own write end, the read end would never report end of file.
  if (opts.capture) ::close(fds[1]);
  if (rc != 0) {
    if (opts.capture) ::close(fds[0]);
    r.error = argv[0] + ": " + std::strerror(rc);
    return r;
  }
  r.started = true;

  const int64_t deadline = opts.timeout_ms > 0 ? now_ms() + opts.timeout_ms : 0;
  bool pipe_open = opts.capture;
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    // Waits are cut into slices of at most 50 ms so that the child's end is noticed even when a
    // grandchild keeps the pipe open and silent.
    int wait_ms = 50;
    if (deadline != 0) {
      int64_t left = deadline - now_ms();
      if (left <= 0) {
        ::kill(pid, SIGKILL);
        r.timed_out = true;
        // The child is not yet reaped, so the id still belongs to it when it is killed; this
        // blocking wait then collects it.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
        break;
      }
      wait_ms = int(std::min<int64_t>(left, 50));
    }
    if (pipe_open) {
      pollfd p{fds[0], POLLIN, 0};
      int n = ::poll(&p, 1, wait_ms);
      if (n > 0) {
        char buf[4096];
        ssize_t got = ::read(fds[0], buf, sizeof buf);
        if (got > 0) {
          // Output beyond the cap is still read and thrown away, or the child would block on a
          // full pipe. With a cap of 1048576 and 1048000 bytes held, a read of 4096 adds 576.
          if (r.output.size() < opts.output_cap) r.output.append(buf, std::min<std::size_t>(std::size_t(got), opts.output_cap - r.output.size()));
        } else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
          // The child may close its output and run on, so from here the loop only sleeps and
          // checks the process.
          pipe_open = false;
        }
      }
    } else {
      ::usleep(useconds_t(std::min(wait_ms, 10)) * 1000);
    }
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) reaped = true;
  }
  if (opts.capture) {
    // Whatever is left in the pipe after the end (a grandchild may still hold it: do
    // not wait for it).
    int fl = ::fcntl(fds[0], F_GETFL);
    ::fcntl(fds[0], F_SETFL, fl | O_NONBLOCK);
    char buf[4096];
    ssize_t got;
    while (pipe_open && (got = ::read(fds[0], buf, sizeof buf)) > 0) {
      if (r.output.size() < opts.output_cap) r.output.append(buf, std::min<std::size_t>(std::size_t(got), opts.output_cap - r.output.size()));
    }
    ::close(fds[0]);
  }
  fill_status(r, status);
  return r;
}

int start_process(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program given";
    return -1;
  }
  pid_t pid = -1;
  int rc = do_spawn(argv, -1, -1, pid);
  if (rc != 0) {
    if (error) *error = argv[0] + ": " + std::strerror(rc);
    return -1;
  }
  // Without this wait the ended child would stay a zombie. It may be reaped even before the caller
  // gets the id.
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

}  // namespace plat
