// A display of the test's own: a private Xvfb (1280 x 1024, 24 bits) on a display number
// the server picks itself, optionally with the openbox window manager on it. Tests that
// move the real pointer or depend on a window manager's placement run there, so windows
// of other tests running at the same time never cover theirs. Main thread only; start it
// before the toolkit opens the display.
#pragma once

#include <string>

namespace test_support {

class PrivateDisplay {
 public:
  PrivateDisplay() = default;
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  ~PrivateDisplay();

  // Starts the server (and openbox, waiting until it manages the screen) and points
  // DISPLAY at it. False, with error filled, when a program is missing or fails.
  bool Start(bool window_manager, std::string* error);
  // Ends openbox and the server (also done by the destructor).
  void Stop();
  const std::string& name() const { return name_; }

 private:
  int server_ = -1;
  int wm_ = -1;
  std::string name_;
};

}  // namespace test_support
