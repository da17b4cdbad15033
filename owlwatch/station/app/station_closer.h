// The orderly close of the station by SIGTERM or SIGINT, from the first moment of
// start-up on: the signal only sets a flag; a 200 ms timer (timers run inside every
// modal loop too) then ends the open modal loops one at a time, innermost first, and
// once none is left closes the main window the forced way (its exit line, the decoder
// told to end, the exit wait for the poll threads). Before the main window exists, or
// once it is gone, the main loop is left instead.
//
// Modal dialogs are tracked through wx's modal dialog hook: dialogs with a wx modal loop
// are ended with EndModal(wxID_CANCEL), the toolkit's own message boxes by answering
// them with "cancel", also while the station's own exit runs (a question it asks, such
// as a journal that cannot be written, is answered so the exit goes on). The exit wait
// itself is never cut short. The flag is watched until the main window is gone.
//
// CloseStationWindows closes every top-level window but the one given: windows that
// hang on the main window or the engine must not outlive it (they would keep the
// program alive or use what is gone).
//
// Main thread only (the signal handler only sets the flag).
#pragma once

#include <wx/modalhook.h>
#include <wx/timer.h>

#include <functional>
#include <vector>

class wxFrame;

class StationCloser : public wxModalDialogHook {
 public:
  using FrameFn = std::function<wxFrame*()>;
  explicit StationCloser(FrameFn frame);
  ~StationCloser() override;
  StationCloser(const StationCloser&) = delete;
  StationCloser& operator=(const StationCloser&) = delete;

  // SIGTERM and SIGINT set the close flag from now on.
  static void InstallSignals();
  // The flag (also set by RequestClose).
  static bool Requested();
  static void RequestClose();
  // Forgets a close request (a test that closed one station starts the next).
  static void ForgetRequest();

  // Starts watching for the flag (registers the modal hook, starts the timer).
  void Start();
  void Stop();
  // One step of a requested close, as the timer runs it. True once the main window is
  // gone (or the main loop was asked to end).
  bool Step();
  // Modal dialogs open now, outermost first.
  const std::vector<wxDialog*>& modal_dialogs() const { return modal_; }

  static void CloseStationWindows(wxWindow* keep);

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  void EndModal(wxDialog* dialog);

  FrameFn frame_;
  wxTimer timer_;
  std::vector<wxDialog*> modal_;
  bool registered_ = false;
  bool close_asked_ = false;
};
