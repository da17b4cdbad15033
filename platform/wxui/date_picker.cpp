#include "date_picker.h"

#include <wx/calctrl.h>
#include <wx/choice.h>
#include <wx/dateevt.h>
#include <wx/generic/calctrlg.h>
#include <wx/sizer.h>

#include <algorithm>
#include <ctime>
#include <cstdio>

namespace plat {

// The drop-down: a calendar whose every selection is taken at once; a double click or
// Enter closes it. wx's own calendar, not GTK's: its weeks start on Monday whatever the
// system locale, where GTK's would start on Sunday without a Russian one.
class CalendarPopup : public wxGenericCalendarCtrl, public wxComboPopup {
 public:
  explicit CalendarPopup(DatePicker* owner) : owner_(owner) {}

  bool Create(wxWindow* parent) override {
    if (!wxGenericCalendarCtrl::Create(parent, wxID_ANY, wxDefaultDateTime, wxPoint(0, 0), wxDefaultSize,
                                wxCAL_MONDAY_FIRST | wxCAL_SHOW_SURROUNDING_WEEKS | wxBORDER_SIMPLE))
      return false;
    UseStandaloneMonthNames();
    Bind(wxEVT_CALENDAR_SEL_CHANGED, &CalendarPopup::OnSelection, this);
    Bind(wxEVT_CALENDAR_DOUBLECLICKED, &CalendarPopup::OnChosen, this);
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
      if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER || e.GetKeyCode() == WXK_ESCAPE)
        Dismiss();
      else
        e.Skip();
    });
    return true;
  }
  wxWindow* GetControl() override { return this; }
  void SetStringValue(const wxString&) override {}
  wxString GetStringValue() const override {
    return wxString::FromUTF8(DatePicker::DateText(owner_->GetValue()));
  }
  void OnPopup() override {
    if (owner_->GetValue().IsValid()) SetDate(owner_->GetValue());
  }
  wxSize GetAdjustedSize(int minWidth, int, int) override {
    const wxSize best = GetBestSize();
    return wxSize(std::max(best.x, minWidth), best.y);
  }

 private:
  // The month box shows a month by itself: "Декабрь", not the "декабря" of a date.
  void UseStandaloneMonthNames() {
    auto* months = dynamic_cast<wxChoice*>(GetMonthControl());
    if (!months || months->GetCount() != 12) return;
    for (int m = 0; m < 12; ++m) {
      std::tm tm{};
      tm.tm_mon = m;
      tm.tm_mday = 1;
      tm.tm_year = 100;
      char name[64];
      if (std::strftime(name, sizeof name, "%OB", &tm) == 0) continue;
      const wxString text = wxString(name, wxConvLibc).Capitalize();
      if (!text.empty()) months->SetString(unsigned(m), text);
    }
    months->SetSelection(months->GetSelection());  // the box shows its item's new text
  }
  void OnSelection(wxCalendarEvent& e) { owner_->Pick(e.GetDate()); }
  void OnChosen(wxCalendarEvent& e) {
    owner_->Pick(e.GetDate());
    Dismiss();
  }
  DatePicker* owner_;
};

DatePicker::DatePicker(wxWindow* parent, const wxDateTime& date) : wxPanel(parent, wxID_ANY) {
  combo_ = new wxComboCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxCB_READONLY);
  combo_->SetPopupControl(new CalendarPopup(this));
  // Room for "00.00.0000" and the button.
  const wxSize text = combo_->GetTextExtent("00.00.00000");
  combo_->SetMinSize(wxSize(text.x + combo_->GetButtonSize().x + 24, -1));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(combo_, 1, wxEXPAND);
  SetSizer(sizer);
  SetValue(date);
}

std::string DatePicker::DateText(const wxDateTime& date) {
  if (!date.IsValid()) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", int(date.GetDay()), int(date.GetMonth()) + 1, date.GetYear());
  return buf;
}

void DatePicker::SetValue(const wxDateTime& date) {
  date_ = date.IsValid() ? wxDateTime(date.GetDateOnly()) : wxDateTime();
  combo_->SetText(wxString::FromUTF8(DateText(date_)));
}

void DatePicker::Pick(const wxDateTime& date) {
  if (!date.IsValid() || (date_.IsValid() && date.IsSameDate(date_))) return;
  SetValue(date);
  wxDateEvent ev(this, date_, wxEVT_DATE_CHANGED);
  ProcessWindowEvent(ev);
}

}  // namespace plat
