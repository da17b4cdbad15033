// The main window's debug panel (shown in the debug mode): a request line with "Send",
// a sample "getMIBOverride" answer with its JSON test, "ButTest", the four buttons that
// move the plates of the selected group, and the openers of the two old journal views.
//
// "Send", the JSON test and the plate moves (a map edit) are the administrator's: their
// handlers check the right themselves, whoever opened the panel. "Send" runs its two requests on a worker thread of the panel (the window
// stays responsive); the worker writes only debug lines (mLog is thread-safe) and is
// stopped and joined when the panel goes. Everything else runs on the main thread. The
// main window owns the panel as a child window and gives it its actions as callbacks.
#pragma once

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class TDebugPanel : public wxPanel {
 public:
  struct Actions {
    std::function<void()> test;                    // "ButTest"
    std::function<void(int dx, int dy)> move;      // "<<", ">>", "^ ", "v "
    std::function<void()> action_log;              // the old activity view (modal)
    std::function<void()> alarm_log;               // the old alarm view
    std::function<bool()> check_admin;             // true for the administrator, else says no
  };
  TDebugPanel(wxWindow* parent, Actions actions);
  ~TDebugPanel() override;

  // DebugBut1Click: GET of the request line, then of its percent-encoded form; the
  // debug lines ">>> s=", "<<<ans=", "URLENCODE >>>s=" (passwords masked). False when
  // refused (no right, a request still running, not an http:// address).
  bool DebugBut1Click();
  // ButTest2Click: the sample answer parsed and its values written as debug lines.
  bool ButTest2Click();
  // "<<", ">>", "^ ", "v ": the plates of the selected group moved by (dx, dy). False
  // when refused (no right).
  bool MoveClick(int dx, int dy);
  // True while "Send" runs.
  bool Sending() const { return sending_; }
  void WaitSend();  // tests: until the worker is done

  wxTextCtrl *EditDebug, *EditDebug2;
  wxButton *DebugBut1, *ButTest2, *ButTest, *ButActionLog, *ButAlarmLog;
  std::vector<wxButton*> MoveButtons;  // "<<", ">>", "^ ", "v "

 private:
  Actions actions_;
  std::thread worker_;
  std::atomic<bool> sending_{false}, abort_{false};
};

// The debug lines of the JSON test for an answer text (empty vector: not a JSON object).
std::vector<std::string> DebugJsonLines(const std::string& answer);
