/*
 * Builds the pop-up windows and carries their OK and close events back to the alarm desk.
 * WxAlertPopups::Open creates a dialog on the heap and enters it in live_; its pointer doubles as
 * the handle that Append takes. OnOk reports the acknowledgement first and then closes, while
 * OnClose or the destructor reports the closing, once per dialog.
 */
#include "alert_dialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "own_input.h"
#include "wx_text.h"

namespace alarmgui {

const char* const TOKBottomDlg::kLabel1 = "Нажимая 'ОК', Вы тем самым подтверждаете факт принятия аварии.";
const char* const TOKBottomDlg::kLabel2 =
    "Факт принятия аварии будет отмечен в Журнале, сама авария будет замаскирована";

// Looks one character ahead so that CR LF gives a single line end: "a", CR LF, "b", CR, "c"
// becomes three lines. A lone LF passes through as it is.
wxString MemoText(const std::string& text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      s += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      s += text[i];
    }
  }
  return ToWx(s);
}

TOKBottomDlg::TOKBottomDlg(wxWindow* parent, WxAlertPopups* owner, int node, const wxString& caption,
                           const wxString& text)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP),
      owner_(owner),
      node_(node) {
  auto* top = new wxPanel(this);
  auto* topSizer = new wxBoxSizer(wxHORIZONTAL);
  Picture = new wxStaticBitmap(top, wxID_ANY, wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX));
  Msg = new wxTextCtrl(top, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                       wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL);
  Msg->SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE).FaceName("Courier New")));
  topSizer->Add(Picture, 0, wxALL | wxALIGN_TOP, 8);
  topSizer->Add(Msg, 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 6);
  top->SetSizer(topSizer);

  const int wrap = 500;
  Label1 = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(kLabel1), wxDefaultPosition, wxDefaultSize,
                            wxALIGN_CENTRE_HORIZONTAL);
  Label1->Wrap(wrap);
  Label2 = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(kLabel2), wxDefaultPosition, wxDefaultSize,
                            wxALIGN_CENTRE_HORIZONTAL);
  Label2->Wrap(wrap);
  OKBtn = new wxButton(this, wxID_OK, "OK");
  OKBtn->SetDefault();
  SetAffirmativeId(wxID_OK);

  auto* main = new wxBoxSizer(wxVERTICAL);
  main->Add(top, 1, wxEXPAND);
  main->Add(Label1, 0, wxALIGN_CENTRE_HORIZONTAL | wxLEFT | wxRIGHT | wxTOP, 4);
  main->Add(Label2, 0, wxALIGN_CENTRE_HORIZONTAL | wxLEFT | wxRIGHT | wxTOP, 2);
  main->Add(OKBtn, 0, wxALIGN_CENTRE_HORIZONTAL | wxALL, 6);
  SetSizer(main);
  SetClientSize(528, 196);
  Layout();
  CentreOnScreen();
  // A pop-up opens whatever else is open, often over a modal dialog (a message box, the
  // settings): it must still take the OK.
  TakeInputOfItsOwn(*this);

  // Bound on the button itself and not skipped, so the event does not go on to wxDialog's own
  // handling of wxID_OK.
  OKBtn->Bind(wxEVT_BUTTON, &TOKBottomDlg::OnOk, this);
  Bind(wxEVT_CLOSE_WINDOW, &TOKBottomDlg::OnClose, this);
  // Escape closes without acknowledging, as the close box does.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_CANCEL);
}

TOKBottomDlg::~TOKBottomDlg() {
  // Covers destruction without a close event, for example when the parent window deletes its
  // children.
  if (!gone_ && owner_) owner_->Closed(this);
}

void TOKBottomDlg::AppendText(const std::string& text) {
  Msg->AppendText(MemoText("\r\n" + text));
  Msg->ShowPosition(Msg->GetLastPosition());
}

void TOKBottomDlg::OnOk(wxCommandEvent&) {
  if (owner_) owner_->Ok(this);
  Close(true);
}

void TOKBottomDlg::OnClose(wxCloseEvent&) {
  if (!gone_) {
    // Set before the report, so a close event arriving during Closed() does not report again.
    gone_ = true;
    if (owner_) owner_->Closed(this);
  }
  // Destroy puts off the deletion of a top-level window until pending events are handled, so OnOk,
  // which may still be on the stack, returns into a live object.
  Destroy();
}

WxAlertPopups::~WxAlertPopups() {
  // The dialogs belong to their parent window and may outlive this object; without Detach their
  // later events would call into freed memory.
  for (TOKBottomDlg* d : live_) d->Detach();
}

GuiHandle WxAlertPopups::Open(int node, const std::string& caption, const std::string& text) {
  auto* dlg = new TOKBottomDlg(parent_, this, node, ToWx(caption), MemoText(text));
  live_.insert(dlg);
  dlg->Show();
  return static_cast<GuiHandle>(dlg);
}

void WxAlertPopups::Append(GuiHandle handle, const std::string& text) {
  auto* dlg = static_cast<TOKBottomDlg*>(handle);
  // The pointer is looked up before it is used, so text for a dialog that has already closed is
  // dropped.
  if (live_.count(dlg)) dlg->AppendText(text);
}

void WxAlertPopups::Ok(TOKBottomDlg* dlg) { desk_.OnAlertOk(dlg->node(), static_cast<GuiHandle>(dlg)); }

void WxAlertPopups::Closed(TOKBottomDlg* dlg) {
  // Erasing first makes a repeated report stop here, and the desk is called with the dialog
  // already out of open().
  if (!live_.erase(dlg)) return;
  desk_.OnAlertClosed(dlg->node(), static_cast<GuiHandle>(dlg));
}

}  // namespace alarmgui
