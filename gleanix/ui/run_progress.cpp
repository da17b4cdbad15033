#include "ui/run_progress.h"

#include <wx/app.h>
#include <wx/sizer.h>

#include <iostream>
#include <string>
#include <thread>

#include "ui/log_sink.h"

namespace gleanix {

namespace {
wxString W(std::string_view utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
}  // namespace

ProgressWindow::ProgressWindow(wxWindow* parent, const wxString& title, const wxString& message,
                               std::function<void()> onButton)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSTAY_ON_TOP),
      onButton_(std::move(onButton)) {
  auto* box = new wxBoxSizer(wxVERTICAL);
  message_ = new wxStaticText(this, wxID_ANY, message);
  gauge_ = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(360, -1));
  button_ = new wxButton(this, wxID_ANY, W("Отмена"));
  box->Add(message_, 0, wxEXPAND | wxALL, 12);
  box->Add(gauge_, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
  box->Add(button_, 0, wxALIGN_RIGHT | wxALL, 12);
  SetSizerAndFit(box);
  CentreOnParent();
  button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onButton_(); });
  // The window's close box is its button; the window goes with its run only.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    if (e.CanVeto()) e.Veto();
    onButton_();
  });
}

void ProgressWindow::SetValue(int value) { gauge_->SetValue(value); }

void ProgressWindow::ShowFinished() {
  message_->SetLabel(W("Готово."));
  gauge_->SetValue(100);
  button_->SetLabel(W("Закрыть"));
  button_->Enable();
  button_->SetFocus();
}

void ProgressWindow::ShowCancelling() {
  message_->SetLabel(W("Опрос прерывается после текущего блока..."));
  button_->Disable();
}

RunProgress::RunProgress(wxWindow* parent, wxTextCtrl* log, bool stdoutMarks)
    : parent_(parent), log_(log), stdout_(stdoutMarks) {}

RunProgress::~RunProgress() {
  if (window_ != nullptr) window_->Destroy();
}

void RunProgress::Run(const std::function<void(RunUi&)>& work) {
  wxGUIEventLoop loop;
  loop_ = &loop;
  workDone_ = false;
  waitForClose_ = false;
  cancelled_ = false;
  const bool parentWasEnabled = parent_ != nullptr && parent_->IsEnabled();
  if (parentWasEnabled) parent_->Disable();
  std::thread runner([this, &work] {
    work(*this);
    wxTheApp->CallAfter([this] {
      workDone_ = true;
      MaybeLeave();
    });
  });
  loop.Run();
  runner.join();
  loop_ = nullptr;
  if (window_ != nullptr) {
    window_->Destroy();
    window_ = nullptr;
  }
  if (parentWasEnabled) parent_->Enable();
}

void RunProgress::MaybeLeave() {
  if (workDone_ && !waitForClose_ && loop_ != nullptr && loop_->IsRunning()) loop_->Exit();
}

void RunProgress::OnButton() {
  if (waitForClose_) {
    waitForClose_ = false;
    MaybeLeave();
    return;
  }
  cancelled_ = true;
  if (window_ != nullptr) window_->ShowCancelling();
}

void RunProgress::Log(std::string_view text) {
  wxTheApp->CallAfter([this, t = std::string(text)] { AppendLog(log_, t); });
}

void RunProgress::Out(std::string_view text) {
  wxTheApp->CallAfter([this, t = std::string(text)] {
    if (stdout_) {
      std::cout << t;
      std::cout.flush();
    } else {
      AppendLog(log_, t);
    }
  });
}

void RunProgress::Begin() {
  wxTheApp->CallAfter([this] {
    window_ = new ProgressWindow(parent_, W("Подождите"), W("Проводится опрос"), [this] { OnButton(); });
    window_->Show();
    window_->Raise();
    if (onShow) onShow(*window_);
  });
}

bool RunProgress::Step(int value) {
  wxTheApp->CallAfter([this, value] {
    if (window_ != nullptr && !cancelled_) window_->SetValue(value);
  });
  return !cancelled_;
}

void RunProgress::Finish(bool finished) {
  // A finished pass shows "Готово." and waits for "Закрыть"; after Cancel it closes at once.
  if (!finished) return;
  wxTheApp->CallAfter([this] {
    if (window_ == nullptr) return;
    waitForClose_ = true;
    window_->ShowFinished();
    if (onShow) onShow(*window_);
  });
}

void RunProgress::End() {
  wxTheApp->CallAfter([this] {
    if (window_ != nullptr && !waitForClose_) window_->Hide();
  });
}

}  // namespace gleanix
