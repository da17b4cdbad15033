// A message box that closes itself: the last way the daily task's result is shown when
// neither a notification service nor a box in a unit of its own is there. GUI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/timer.h>

namespace gleanix {

class TimedMessageBox : public wxDialog {
 public:
  TimedMessageBox(wxWindow* parent, const wxString& text, const wxString& caption, int seconds);

 private:
  void OnTick(wxTimerEvent&);
  void ShowLeft();

  wxStaticText* left_ = nullptr;
  wxTimer timer_;
  int seconds_;
};

}  // namespace gleanix
