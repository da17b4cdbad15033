// What a run (a collection or a save-all pass) shows in the window while it works in a
// thread of its own: its lines in the log, and the progress window "Подождите" with its
// Cancel. The run's thread never touches a window: it queues texts and values to the GUI
// thread, which keeps its event loop going meanwhile, so every window repaints and Cancel
// answers while a node is slow. Cancel is taken after the node being polled. The main
// window is disabled for the run's length; other windows of the program stay usable.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <atomic>
#include <functional>

#include "core/collect.h"

namespace gleanix {

// The progress window: a message, a bar 0..100 and one button, "Отмена" while the run
// goes on and "Закрыть" once a save-all pass has finished. Closing it is Cancel.
class ProgressWindow : public wxDialog {
 public:
  ProgressWindow(wxWindow* parent, const wxString& title, const wxString& message,
                 std::function<void()> onButton);
  void SetValue(int value);
  // The finished state: "Готово.", a full bar, the button "Закрыть".
  void ShowFinished();
  void ShowCancelling();
  wxButton* Button() const { return button_; }
  wxStaticText* Message() const { return message_; }
  wxGauge* Gauge() const { return gauge_; }

 private:
  wxStaticText* message_;
  wxGauge* gauge_;
  wxButton* button_;
  std::function<void()> onButton_;
};

class RunProgress : public RunUi {
 public:
  // stdoutMarks: failure marks go to the standard output (routed into the log by the
  // caller) instead of straight into the log.
  RunProgress(wxWindow* parent, wxTextCtrl* log, bool stdoutMarks);
  ~RunProgress() override;
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;

  // GUI thread: runs work(*this) in a thread of its own and returns when it is over and,
  // after a finished save-all pass, when the user has closed the window.
  void Run(const std::function<void(RunUi&)>& work);

  // RunUi, for the run's thread.
  void Log(std::string_view text) override;
  void Out(std::string_view text) override;
  void Begin() override;
  bool Step(int value) override;
  void Finish(bool finished) override;
  void End() override;

  // The window while it is open (GUI thread), for tests.
  ProgressWindow* Window() const { return window_; }
  // Called on the GUI thread when the window has opened and when it shows its finished
  // state (tests look at it, and press its button, then).
  std::function<void(ProgressWindow&)> onShow;

 private:
  void OnButton();
  void MaybeLeave();

  wxWindow* parent_;
  wxTextCtrl* log_;
  bool stdout_;
  ProgressWindow* window_ = nullptr;
  wxGUIEventLoop* loop_ = nullptr;
  std::atomic<bool> cancelled_{false};
  bool workDone_ = false;        // GUI thread
  bool waitForClose_ = false;    // GUI thread: a finished pass waits for "Закрыть"
};

}  // namespace gleanix
