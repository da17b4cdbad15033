#include "ui/run_progress.h"

#include <iostream>

#include "ui/log_sink.h"

namespace gleanix {

RunProgress::RunProgress(wxWindow* parent, wxTextCtrl* log, bool stdoutMarks)
    : parent_(parent), log_(log), stdout_(stdoutMarks) {}

RunProgress::~RunProgress() { delete dialog_; }

void RunProgress::Log(std::string_view text) { AppendLog(log_, text); }

void RunProgress::Out(std::string_view text) {
  if (stdout_) {
    std::cout << text;
    std::cout.flush();
  } else {
    AppendLog(log_, text);
  }
}

void RunProgress::Begin() {
  // It disables only its parent.
  dialog_ = new wxProgressDialog(wxString::FromUTF8("Подождите"), wxString::FromUTF8("Проводится опрос"), 100,
                                 parent_, wxPD_CAN_ABORT);
  dialog_->SetWindowStyleFlag(dialog_->GetWindowStyleFlag() | wxSTAY_ON_TOP);
  dialog_->Raise();
}

bool RunProgress::Step(int value) { return dialog_ == nullptr || dialog_->Update(value); }

void RunProgress::Finish(bool finished) {
  // The finished dialog turns its button into Close and waits for the user.
  if (finished && dialog_ != nullptr) dialog_->Update(100, wxString());
}

void RunProgress::End() {
  if (dialog_ != nullptr) dialog_->Hide();
}

}  // namespace gleanix
