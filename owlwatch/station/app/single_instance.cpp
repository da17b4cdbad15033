#include "single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "mlog.h"

namespace {
uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string Canonical(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::canonical(dir, ec);
  return ec ? std::filesystem::path(dir).lexically_normal().string() : p.string();
}

// The program folder itself is what is locked: a lock file could be deleted under a
// running station, letting a second copy start; the folder cannot go while the station
// runs from it (and a renamed folder keeps its lock).
int OpenFolder(const std::string& dir) { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

int OpenLockFile(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);  // a read-only folder
  return fd;
}
}  // namespace

std::string SingleInstance::NameFor(const std::string& prog_dir) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(Fnv1a(Canonical(prog_dir))));
  return std::string("owlwatch-") + buf;
}

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::Acquire(const std::string& prog_dir, std::function<void()> on_raise) {
  const std::string name = NameFor(prog_dir);
  std::string err;
  lock_fd_ = OpenFolder(Canonical(prog_dir));
  if (lock_fd_ < 0) {
    mLog(std::string("single instance: the program folder cannot be opened: ") + std::strerror(errno), true);
    std::string dir;
    if (plat::local_runtime_dir(dir, &err)) lock_fd_ = OpenLockFile(std::filesystem::path(dir) / (name + ".lock"));
  }
  if (lock_fd_ < 0) {
    // No lock could be made: this copy runs rather than none.
    mLog("single instance: no lock", true);
    return true;
  }
  const std::string sock = plat::local_socket_path(name + ".raise", &err);
  int rc;
  do {
    rc = ::flock(lock_fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool taken = errno == EWOULDBLOCK;
    if (!taken) mLog(std::string("single instance: ") + std::strerror(errno), true);
    ::close(lock_fd_);
    lock_fd_ = -1;
    if (!taken) return true;
    if (!sock.empty()) {
      const int fd = plat::local_connect(sock, &err);
      if (fd >= 0) {
        const char knock = 'R';
        if (::write(fd, &knock, 1) < 0) {
        }
        ::close(fd);
      }
    }
    return false;
  }
  if (!sock.empty() && listener_.open(sock, &err)) {
    thread_ = std::thread([this, on_raise = std::move(on_raise)] {
      while (!stop_.load()) {
        const int fd = listener_.accept(500);
        if (fd < 0) continue;
        ::close(fd);
        if (on_raise && !stop_.load()) on_raise();
      }
    });
  } else {
    mLog("single instance: " + err, true);
  }
  return true;
}

void SingleInstance::Release() {
  stop_.store(true);
  listener_.close();
  if (thread_.joinable()) thread_.join();
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);  // the lock goes with the descriptor
    lock_fd_ = -1;
  }
}
