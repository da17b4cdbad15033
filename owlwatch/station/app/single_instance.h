// One running station per program folder. The first copy holds an advisory lock
// (flock) on the program folder itself and listens on a local socket; a second copy
// finds the lock taken, knocks on the socket (the first copy then brings its window
// forward) and ends without opening any window.
//
// The lock is on the folder, not on a file in it (a file could be deleted while the
// station runs, and a second copy would then start) nor in a runtime folder, so a copy
// started through a symlink, another path or with another runtime folder meets the same
// lock. The socket's name comes from the folder's canonical path. Only a folder that
// cannot be opened falls back to a lock file in the private runtime folder.
//
// Acquire and Release: the main thread; on_raise runs on the listener's thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "proc/local_socket.h"

class SingleInstance {
 public:
  SingleInstance();
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when no other copy runs on this program folder; on_raise is then called (on the
  // listener's thread) whenever a later copy asks for the window. False when another
  // copy runs: it has been asked to come forward.
  bool Acquire(const std::string& prog_dir, std::function<void()> on_raise);
  // Stops listening and gives the lock up.
  void Release();

  // The instance name for a program folder ("owlwatch-" + a hash of its canonical path).
  static std::string NameFor(const std::string& prog_dir);

 private:
  int lock_fd_ = -1;
  plat::LocalListener listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};
