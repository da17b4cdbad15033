// The questions the main window asks. The window asks them through this interface so
// that a test can answer them; the standard form shows the wx dialogs.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

namespace gleanix {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message box; style as for wxMessageBox; returns wxOK, wxCANCEL, wxYES or wxNO.
  virtual int Message(wxWindow* parent, const wxString& text, const wxString& caption, long style) = 0;
  // An open-file dialog; false on Cancel.
  virtual bool OpenFile(wxWindow* parent, const wxString& message, const wxString& folder, const wxString& filter,
                        wxString& path) = 0;
  // A folder dialog; false on Cancel.
  virtual bool ChooseFolder(wxWindow* parent, const wxString& message, const wxString& start, wxString& path) = 0;
  // A text entry dialog; false on Cancel.
  virtual bool AskText(wxWindow* parent, const wxString& message, const wxString& caption, wxString& text) = 0;
  // A number entry dialog; -1 on Cancel.
  virtual long AskNumber(const wxString& message, const wxString& prompt, const wxString& caption, long value,
                         long min, long max) = 0;
  // A desktop notification; false when no notification service took it. A kept one stays
  // on the desktop until the user dismisses it, also after the program has ended.
  virtual bool Notify(wxWindow* parent, const wxString& title, const wxString& text, bool keep) = 0;
  // A message box shown by a process outside this one's unit (see core/result_box.h);
  // false when it could not be started.
  virtual bool DetachedMessage(const wxString& text) = 0;
  // A message box that closes itself after seconds.
  virtual void TimedMessage(wxWindow* parent, const wxString& text, const wxString& caption, int seconds) = 0;
};

class WxDialogs : public Dialogs {
 public:
  int Message(wxWindow* parent, const wxString& text, const wxString& caption, long style) override;
  bool OpenFile(wxWindow* parent, const wxString& message, const wxString& folder, const wxString& filter,
                wxString& path) override;
  bool ChooseFolder(wxWindow* parent, const wxString& message, const wxString& start, wxString& path) override;
  bool AskText(wxWindow* parent, const wxString& message, const wxString& caption, wxString& text) override;
  long AskNumber(const wxString& message, const wxString& prompt, const wxString& caption, long value, long min,
                 long max) override;
  bool Notify(wxWindow* parent, const wxString& title, const wxString& text, bool keep) override;
  bool DetachedMessage(const wxString& text) override;
  void TimedMessage(wxWindow* parent, const wxString& text, const wxString& caption, int seconds) override;
};

}  // namespace gleanix
