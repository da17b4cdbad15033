// What the tests on a display of their own share: code run later from whatever event
// loop is running then (a modal dialog's), a real click through the X server's test
// extension, and a picture of the whole screen kept in the build folder.
#pragma once

#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "gui_support.h"

namespace gui_test {

// openbox manages the display of this run.
extern bool g_window_manager;

// Runs fn once, ms from now, inside the event loop running then.
class Later : public wxTimer {
 public:
  Later(int ms, std::function<void()> fn) : fn_(std::move(fn)) { StartOnce(ms); }
  void Notify() override { fn_(); }

 private:
  std::function<void()> fn_;
};

// Pumps until ready() or ms have passed; ready() at the end.
inline bool PumpUntil(const std::function<bool()>& ready, int ms = 3000) {
  for (int waited = 0; waited < ms && !ready(); waited += 20) pump(20);
  return ready();
}

// The pointer moved to the middle of w and its left button pressed and released, as
// the X server delivers a user's click: to whatever window is on top there.
inline void Click(wxWindow& w) {
  const wxRect r = w.GetScreenRect();
  wxUIActionSimulator sim;
  sim.MouseMove(r.GetX() + r.GetWidth() / 2, r.GetY() + r.GetHeight() / 2);
  pump(150);
  sim.MouseClick();
  pump(300);
}

// The whole screen as name.png in the build folder (for a person to look at).
inline void Screenshot(const std::string& name) {
  pump(100);
  const std::string file =
      std::string(OW_TEST_ARTEFACTS) + "/" + name + (g_window_manager ? "_openbox" : "_bare") + ".png";
  if (std::system(("import -window root '" + file + "' >/dev/null 2>&1").c_str()) != 0)
    std::cerr << "no screenshot (import missing)\n";
}

}  // namespace gui_test
