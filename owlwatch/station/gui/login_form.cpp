/*
 * Asks for login and password and reports the result through callbacks. Each attempt goes to
 * LoginTry; a failure leaves the dialog open with a red message, a success calls on_success and
 * then closes it. Cancelling calls on_quit only if nobody is logged in.
 */
#include "login_form.h"

#include <wx/sizer.h>

#include "session_state.h"
#include "ui_dialogs.h"

TLoginForm::TLoginForm(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, W("Авторизация"), wxDefaultPosition, wxDefaultSize, wxCAPTION) {
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, wxID_ANY, W("Логин:")), 0, wxALIGN_CENTER_VERTICAL);
  LoginEdit = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(180, -1));
  grid->Add(LoginEdit, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, W("Пароль:")), 0, wxALIGN_CENTER_VERTICAL);
  Password = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(180, -1), wxTE_PASSWORD | wxTE_PROCESS_ENTER);
  grid->Add(Password, 1, wxEXPAND);
  LabMSG = new wxStaticText(this, wxID_ANY, "");
  LabMSG->SetForegroundColour(*wxRED);
  LabMSG->SetFont(LabMSG->GetFont().Bold());
  OKBtn = new wxButton(this, wxID_OK, W("Войти"));
  CancelBtn = new wxButton(this, wxID_CANCEL, W("Отмена"));
  OKBtn->SetDefault();
  SetEscapeId(wxID_CANCEL);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(OKBtn, 0, wxRIGHT, 8);
  buttons->Add(CancelBtn, 0);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxEXPAND | wxALL, 12);
  top->Add(LabMSG, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
  top->Add(buttons, 0, wxEXPAND | wxALL, 12);
  SetSizerAndFit(top);
  Centre(wxBOTH);
  // The handlers do not call Skip, so wxDialog's own handling of wxID_OK does not run; it would
  // close the dialog even after a failed login.
  OKBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OKBtnClick(); });
  CancelBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelBtnClick(); });
  Password->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OKBtnClick(); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CancelBtnClick(); });
}

void TLoginForm::FormShow() {
  Password->Clear();
  LabMSG->SetLabel("");
  LoginEdit->SetFocus();
}

void TLoginForm::Login_msg(const std::string& text) {
  LabMSG->SetLabel(W(text));
  FitToContent(*this);
  // Refresh and Update paint the text at once, so it is visible while on_success is still running.
  LabMSG->Refresh();
  LabMSG->Update();
}

// The code reaches the caller only from a modal dialog; otherwise the window is just hidden.
void TLoginForm::Finish(int code) {
  if (IsModal())
    EndModal(code);
  else
    Hide();
}

void TLoginForm::OKBtnClick() {
  const std::string login = U(LoginEdit->GetValue());
  const std::string password = U(Password->GetValue());
  const TLoginOutcome r = LoginTry(login, password);
  // The field is emptied after each attempt, failed or not.
  Password->Clear();
  if (!r.ok) {
    Login_msg(LOGIN_FAIL_TEXT);
    return;
  }
  Login_msg("авторизован...");
  // Runs before Finish, so its work is done when ShowModal returns.
  if (on_success) on_success(r);
  Finish(wxID_OK);
}

void TLoginForm::CancelBtnClick() {
  Finish(wxID_CANCEL);
  if (!LOGGED_IN && on_quit) on_quit();
}
