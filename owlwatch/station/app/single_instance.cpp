#include "single_instance.h"

#include <unistd.h>
#include <wx/defs.h>
#include <wx/snglinst.h>

#include <cstdio>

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
}  // namespace

std::string SingleInstance::NameFor(const std::string& prog_dir) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(Fnv1a(prog_dir)));
  return std::string("owlwatch-") + buf;
}

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::Acquire(const std::string& prog_dir, std::function<void()> on_raise) {
  const std::string name = NameFor(prog_dir);
  std::string dir, err;
  if (!plat::local_runtime_dir(dir, &err)) {
    mLog("single instance: " + err, true);
    dir.clear();
  }
  checker_ = std::make_unique<wxSingleInstanceChecker>();
  if (!checker_->Create(name + ".lock", dir)) {
    // No lock could be made: this copy runs rather than none.
    mLog("single instance: no lock", true);
    return true;
  }
  const std::string sock = plat::local_socket_path(name + ".raise", &err);
  if (checker_->IsAnotherRunning()) {
    checker_.reset();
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
  checker_.reset();
}
