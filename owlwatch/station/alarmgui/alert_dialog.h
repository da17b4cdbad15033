// The alarm pop-up of a node (TOKBottomDlg) and the factory through which the alarm
// desk opens and extends pop-ups.
//
// A pop-up stays on top, centred on the screen, and shows the node's area, group and
// name with the alarm texts in its memo; the user acknowledges with "OK". Closing it
// in any other way does not acknowledge. It is not modal: the station goes on while it
// is open, and further alarms of the node are appended to it. It takes its input
// whatever modal dialog is open beside it (own_input.h).
#pragma once

#include <wx/dialog.h>

#include <set>

#include "alarm_desk.h"

class wxTextCtrl;
class wxButton;
class wxStaticText;
class wxStaticBitmap;

namespace alarmgui {

class WxAlertPopups;

class TOKBottomDlg : public wxDialog {
 public:
  TOKBottomDlg(wxWindow* parent, WxAlertPopups* owner, int node, const wxString& caption, const wxString& text);
  ~TOKBottomDlg() override;

  // CR LF and text at the end of the memo.
  void AppendText(const std::string& text);
  int node() const { return node_; }
  // The pop-ups object is going away: the dialog no longer reports to it.
  void Detach() { owner_ = nullptr; }

  wxStaticBitmap* Picture = nullptr;
  wxTextCtrl* Msg = nullptr;
  wxStaticText* Label1 = nullptr;
  wxStaticText* Label2 = nullptr;
  wxButton* OKBtn = nullptr;

  static const char* const kLabel1;  // "Нажимая 'ОК', Вы тем самым подтверждаете факт принятия аварии."
  static const char* const kLabel2;  // "Факт принятия аварии будет отмечен в Журнале, сама авария будет замаскирована"

 private:
  void OnOk(wxCommandEvent& e);
  void OnClose(wxCloseEvent& e);
  WxAlertPopups* owner_;
  int node_;
  bool gone_ = false;
};

// Opens TOKBottomDlg pop-ups owned by the main window for the alarm desk.
class WxAlertPopups : public journals::AlertPopups {
 public:
  WxAlertPopups(wxWindow* parent, journals::AlarmDesk& desk) : parent_(parent), desk_(desk) {}
  ~WxAlertPopups() override;

  GuiHandle Open(int node, const std::string& caption, const std::string& text) override;
  void Append(GuiHandle dlg, const std::string& text) override;

  // The open pop-ups.
  const std::set<TOKBottomDlg*>& open() const { return live_; }
  // Calls from the dialogs.
  void Ok(TOKBottomDlg* dlg);
  void Closed(TOKBottomDlg* dlg);

 private:
  wxWindow* parent_;
  journals::AlarmDesk& desk_;
  std::set<TOKBottomDlg*> live_;
};

// A memo text as shown (CR LF and lone CR become line ends).
wxString MemoText(const std::string& text);

}  // namespace alarmgui
