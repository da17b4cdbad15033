// One running station per program folder. The first copy holds a lock
// (wxSingleInstanceChecker, in the private runtime folder) and listens on a local
// socket; a second copy finds the lock, knocks on the socket (the first copy then brings
// its window forward) and ends without opening any window.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "proc/local_socket.h"

class wxSingleInstanceChecker;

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

  // The instance name for a program folder ("owlwatch-" + a hash of the folder).
  static std::string NameFor(const std::string& prog_dir);

 private:
  std::unique_ptr<wxSingleInstanceChecker> checker_;
  plat::LocalListener listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};
