// The login form TLoginForm ("Авторизация"): login name and password, a red message
// line, "Войти" and "Отмена". The rules are LoginTry's; the form shows their outcome
// and hands a success to the main window (which starts the station on the first one).
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

#include "login.h"

class TLoginForm : public wxDialog {
 public:
  explicit TLoginForm(wxWindow* parent);

  // Before every showing: password and message emptied, focus on the login name (which
  // stays from the last time).
  void FormShow();
  // "Войти".
  void OKBtnClick();
  // "Отмена": after the first login only closes the form; before it ends the program.
  void CancelBtnClick();
  // A progress text in the message line, painted at once.
  void Login_msg(const std::string& text);

  // What a success does besides the session state: first = start the station.
  std::function<void(const TLoginOutcome&)> on_success;
  // Cancel before any login.
  std::function<void()> on_quit;

  wxTextCtrl* LoginEdit;
  wxTextCtrl* Password;
  wxStaticText* LabMSG;
  wxButton* OKBtn;
  wxButton* CancelBtn;

 private:
  void Finish(int code);
};
