// What a run shows in the window: its lines in the log, and the progress dialog with
// Cancel. The dialog stays above the other windows of the program, so that Cancel can
// be reached also in a run started by the daily task, while the main window is still
// being mapped. Used on the GUI thread only; the dialog is owned here and goes with it.
#pragma once

#include <wx/progdlg.h>
#include <wx/textctrl.h>

#include "core/collect.h"

namespace gleanix {

class RunProgress : public RunUi {
 public:
  // stdoutMarks: failure marks go to the standard output (routed into the log by the
  // caller) instead of straight into the log.
  RunProgress(wxWindow* parent, wxTextCtrl* log, bool stdoutMarks);
  ~RunProgress() override;
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;

  void Log(std::string_view text) override;
  void Out(std::string_view text) override;
  void Begin() override;
  bool Step(int value) override;
  void Finish(bool finished) override;
  void End() override;

  wxProgressDialog* Dialog() const { return dialog_; }

 private:
  wxWindow* parent_;
  wxTextCtrl* log_;
  bool stdout_;
  wxProgressDialog* dialog_ = nullptr;
};

}  // namespace gleanix
