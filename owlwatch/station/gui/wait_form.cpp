/*
 * Shows a wait window in two ways that share one set of controls and clock marks. Run() blocks in
 * a modal loop while WaitTimer calls Check_Close until it reports done or the deadline passes;
 * BeginLoad(), Wait_msg() and EndLoad() keep the window modeless while the caller works on the
 * main thread and lets it paint between steps. Both go through FormShow(), which reads WAIT_MODE,
 * so the mode has to be set before Run().
 */
#include "wait_form.h"

#include <wx/app.h>
#include <wx/sizer.h>

#include "clock.h"
#include "exit_wait.h"
#include "mlog.h"
#include "session_state.h"
#include "ui_dialogs.h"
#include "wxui/on_screen.h"

TFormWait::TFormWait(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, W("Подождите..."), wxDefaultPosition, wxSize(420, 260),
               wxBORDER_SIMPLE | wxSTAY_ON_TOP),
      deadline_ms(EXIT_DEADLINE_MS) {
  SetCursor(*wxHOURGLASS_CURSOR);
  PanelWait = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 40));
  PanelWait->SetBackgroundColour(wxColour(166, 202, 240));
  Caption = new wxStaticText(PanelWait, wxID_ANY, W("Подождите..."));
  Caption->SetForegroundColour(wxColour(0, 0, 128));
  Caption->SetFont(Caption->GetFont().Bold().Larger());
  auto* ps = new wxBoxSizer(wxHORIZONTAL);
  ps->AddStretchSpacer();
  ps->Add(Caption, 0, wxALIGN_CENTER_VERTICAL);
  ps->AddStretchSpacer();
  PanelWait->SetSizer(ps);
  Memo = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                        wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL);
  Memo->SetForegroundColour(wxColour(128, 128, 128));
  Memo->SetFont(wxFont(wxFontInfo(9).FaceName("Arial")));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(PanelWait, 0, wxEXPAND);
  top->Add(Memo, 1, wxEXPAND);
  SetSizer(top);
  Centre(wxBOTH);
  WaitTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { WaitTimerTimer(); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { WaitTimer.Stop(); Finish(); });
  // A load of a small map ends before the display has shown this window.
  plat::KeepShownMarkTrue(*this);
}

TFormWait::~TFormWait() { WaitTimer.Stop(); }

void TFormWait::FWaitLogCLR() { Memo->Clear(); }
void TFormWait::FWaitLog(const std::string& text) { Memo->AppendText(W(text) + "\n"); }

void TFormWait::FormShow() {
  Caption->SetLabel(W(WaitCaption(WAIT_MODE)));
  PanelWait->Layout();
  FWaitLogCLR();
  timed_out = false;
  started_ms_ = plat::default_clock().steady_ms();
  // -1 makes the first timer step list at once instead of WAIT_LIST_MS later.
  listed_ms_ = -1;
  if (WaitChecksNodes(WAIT_MODE)) WaitTimer.StartOnce(20);
}

void TFormWait::WaitTimerTimer() {
  // Replaces FormShow()'s 20 ms one-shot with a repeating timer.
  WaitTimer.Start(WAIT_CHECK_MS);
  const int64_t now = plat::default_clock().steady_ms();
  const bool list = listed_ms_ < 0 || now - listed_ms_ >= WAIT_LIST_MS;
  TCloseCheck c;
  try {
    c = Check_Close(WAIT_MODE, list);
  } catch (const std::exception& e) {
    mLog(std::string("wait: ") + e.what(), true);
  }
  if (list) {
    listed_ms_ = now;
    wxString text;
    for (const auto& l : c.lines) text += W(l) + "\n";
    Memo->ChangeValue(text);
  }
  // With a start at 1000 and deadline_ms 5000, a step at 6000 still waits and one at 6001 is late.
  // A check that is done on a late step does not count as timed out.
  const bool late = now - started_ms_ > deadline_ms;
  if (late && !c.done) {
    timed_out = true;
    mLog("Не завершены потоки: " + std::to_string(Check_Close(WAIT_MODE).lines.size()), true);
  }
  if (c.done || late) {
    WaitTimer.Stop();
    Finish();
  }
}

// EndModal() is valid only during a modal run; the modeless window is just hidden and can be shown
// again.
void TFormWait::Finish() {
  if (IsModal())
    EndModal(wxID_OK);
  else
    Hide();
}

int TFormWait::Run() {
  FormShow();
  return ShowModal();
}

void TFormWait::BeginLoad() {
  WAIT_MODE = 1;
  FormShow();
  Show();
  Raise();
  // Zero makes the last paint look long past, so the empty message below paints the window at
  // once.
  painted_ms_ = 0;
  Wait_msg("");
}

void TFormWait::Wait_msg(const std::string& text) {
  if (!text.empty()) FWaitLog(text);
  const int64_t now = plat::default_clock().steady_ms();
  // After a paint at 1000, a line at 1030 is only appended; the next call from 1050 on shows it
  // too.
  if (now - painted_ms_ < 50) return;
  painted_ms_ = now;
  // Paint and size events only: a click or a key waits until the loader is done, so no
  // command runs in the middle of a load.
  if (wxTheApp) wxTheApp->SafeYieldFor(nullptr, wxEVT_CATEGORY_UI);
}

void TFormWait::EndLoad() {
  if (IsShown() && !IsModal()) Hide();
}
