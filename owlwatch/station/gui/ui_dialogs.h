// Message boxes, questions, input boxes and file choosers of the station, behind one
// interface so that tests answer them without a modal loop. The default shows the real
// wx dialogs.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>

enum class Answer { Yes, No, Cancel, Ok };
enum class BoxIcon { Info, Warning, Error, Question };

class UiDialogs {
 public:
  virtual ~UiDialogs() = default;
  virtual void Message(wxWindow* parent, const std::string& text, const std::string& caption, BoxIcon icon);
  // Yes/No (with_cancel: Yes/No/Cancel).
  virtual Answer Ask(wxWindow* parent, const std::string& text, const std::string& caption, bool with_cancel);
  // An input box; false when cancelled.
  virtual bool Input(wxWindow* parent, const std::string& title, const std::string& prompt, std::string& value);
  // File choosers; empty when cancelled.
  virtual std::string OpenFile(wxWindow* parent, const std::string& title, const std::string& filter,
                               const std::string& default_ext);
  virtual std::string SaveFile(wxWindow* parent, const std::string& title, const std::string& filter,
                               const std::string& default_ext);
  // Runs a modal dialog (tests may close it themselves).
  virtual int ShowModal(wxDialog& dialog);
};

// The Yes/No (with_cancel: Yes/No/Cancel) question with its Russian buttons, before it
// is shown.
std::unique_ptr<wxMessageDialog> QuestionDialog(wxWindow* parent, const std::string& text, const std::string& caption,
                                                bool with_cancel);

UiDialogs& Ui();
void SetUi(UiDialogs* ui);  // nullptr restores the real dialogs

// UTF-8 std::string <-> wxString.
inline wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }
inline std::string U(const wxString& s) { return std::string(s.utf8_str()); }

// Lays the window out and gives its client area room for all its content, and at least
// least_client (the size a resizable window opens with). A client size, so that the
// frame a window manager adds takes nothing from the content; the content's size also
// becomes the smallest the user can make the window. Call it again after the content
// changed (a control shown, a longer text, another font).
void FitToContent(wxTopLevelWindow& window, wxSize least_client = wxSize(0, 0));

// The "ОК" and "Отмена" buttons of a dialog, side by side, for the bottom right of its
// layout; ok_id is wxID_OK where the button itself ends the dialog.
wxSizer* OkCancelRow(wxWindow* dialog, wxButton*& ok, wxButton*& cancel, wxWindowID ok_id = wxID_ANY);
