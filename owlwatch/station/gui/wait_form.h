// The wait window TFormWait: borderless, on top, centred, a caption panel and a memo.
// In modes 0 (exit) and 2 (deleting nodes) its timer asks every node still present to
// go and lists them once a second, and the window closes as soon as none is left (or at
// the deadline). In the other modes whoever opened it closes it.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstdint>
#include <string>

class TFormWait : public wxDialog {
 public:
  explicit TFormWait(wxWindow* parent);
  ~TFormWait() override;

  // Caption by WAIT_MODE, memo emptied, the timer started after 20 ms for modes 0 and 2.
  void FormShow();
  // One step of the timer (also called by tests).
  void WaitTimerTimer();
  // FWaitLogCLR, FWaitLog.
  void FWaitLogCLR();
  void FWaitLog(const std::string& text);
  // Runs the window modally until it closes.
  int Run();
  // Map loading (mode 1): the window shown without a modal loop while the loader runs,
  // each progress line appended (Wait_msg) and painted at least every 50 ms; the loader
  // closes it.
  void BeginLoad();
  void Wait_msg(const std::string& text);
  void EndLoad();

  wxPanel* PanelWait;
  wxStaticText* Caption;
  wxTextCtrl* Memo;
  wxTimer WaitTimer;
  bool timed_out = false;  // the deadline ended the wait
  int deadline_ms;         // the longest wait of modes 0 and 2 (EXIT_DEADLINE_MS)

 private:
  void Finish();
  int64_t started_ms_ = 0;
  int64_t listed_ms_ = -1;  // when the memo last listed the nodes
  int64_t painted_ms_ = 0;
};
