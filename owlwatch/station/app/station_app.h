// Start-up and end of the station as a whole, apart from wx's application object (so a
// test can run the same start inside its own application):
//
//   1. one copy per program folder (a second copy asks the first to come forward and
//      ends without opening a window);
//   2. Init: program folder, dictionaries, settings, empty node table and map, session
//      state, local address, trap decoder;
//   3. the main window (hidden), the engine's threads on the window's queue, the other
//      forms, and the login form's creation ("Запуск программы", the 1 s tick, which asks
//      for the login until one succeeds).
#pragma once

#include <memory>
#include <string>

#include "main_frame.h"
#include "queue_probe.h"
#include "single_instance.h"
#include "wx_main_queue.h"

// The work of Init that comes before the main window exists. False (err says what,
// where and why) when the settings file is there but cannot be read: the start stops.
bool StationInit(std::string* err = nullptr);

class StationRun {
 public:
  StationRun() = default;
  ~StationRun();
  // False when another copy runs on this program folder (it was asked to come forward),
  // or when the start failed (failed(): the message was shown and written to standard
  // error).
  bool Start();
  bool failed() const { return failed_; }
  // The window is gone: no thread waits for the queue any more, the lock is given up.
  void Stop();
  TFmain* frame() const { return frame_; }
  WxMainQueue* queue() const { return queue_.get(); }
  // Times a later copy asked this one to come forward.
  int raise_requests() const { return raise_requests_; }

 private:
  void RaiseWindow();
  std::unique_ptr<WxMainQueue> queue_;
  std::unique_ptr<QueueProbe> probe_;  // only when a bench asks for it
  SingleInstance instance_;
  TFmain* frame_ = nullptr;
  int raise_requests_ = 0;
  bool stopped_ = false;
  bool failed_ = false;
};
