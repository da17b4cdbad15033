// The application object: builds the main window and, when the program was started
// with any argument, collects once and ends.
#pragma once

#include <wx/app.h>

namespace gleanix {

class MainFrame;

class GUIApp : public wxApp {
 public:
  bool OnInit() override;

  // Status for the process after the collection of a start with an argument.
  int TaskExitCode() const { return taskExitCode_; }
  bool RanTask() const { return ranTask_; }
  // Started only to show a daily run's result.
  bool ResultOnly() const { return resultOnly_; }

 private:
  int taskExitCode_ = 0;
  bool ranTask_ = false;
  bool resultOnly_ = false;
};

}  // namespace gleanix
