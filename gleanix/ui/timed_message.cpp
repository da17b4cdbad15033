#include "ui/timed_message.h"

#include <wx/button.h>
#include <wx/sizer.h>

namespace gleanix {

TimedMessageBox::TimedMessageBox(wxWindow* parent, const wxString& text, const wxString& caption, int seconds)
    : wxDialog(parent, wxID_ANY, caption), timer_(this), seconds_(seconds) {
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALL, 15);
  left_ = new wxStaticText(this, wxID_ANY, wxString());
  box->Add(left_, 0, wxLEFT | wxRIGHT, 15);
  box->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 15);
  SetSizerAndFit(box);
  ShowLeft();
  Centre(wxBOTH);
  Bind(wxEVT_TIMER, &TimedMessageBox::OnTick, this);
  timer_.Start(1000);
}

void TimedMessageBox::ShowLeft() {
  left_->SetLabel(wxString::FromUTF8("Окно закроется само через ") + wxString::Format("%d", seconds_) +
                  wxString::FromUTF8(" с"));
}

void TimedMessageBox::OnTick(wxTimerEvent&) {
  if (--seconds_ > 0) {
    ShowLeft();
    return;
  }
  timer_.Stop();
  EndModal(wxID_OK);
}

}  // namespace gleanix
