// A date field that shows dates as the journals and the staff write them
// (dd.mm.yyyy), whatever the process locale, with a calendar that drops down to pick one.
// It stands in for the stock date picker, whose text follows the locale: a pick sends
// wxEVT_DATE_CHANGED from this window as the stock one does. Shared by the station and
// the journal viewer; it depends on wx only, on no other platform code. Main thread
// only; the parent owns it.
#pragma once

#include <wx/combo.h>
#include <wx/datetime.h>
#include <wx/panel.h>

#include <string>

namespace plat {

class DatePicker : public wxPanel {
 public:
  DatePicker(wxWindow* parent, const wxDateTime& date);

  // Shows the date; sends no event.
  void SetValue(const wxDateTime& date);
  wxDateTime GetValue() const { return date_; }
  // The text on show.
  wxString GetText() const { return combo_->GetValue(); }

  // "dd.mm.yyyy" of a date (empty for an invalid one).
  static std::string DateText(const wxDateTime& date);

 private:
  friend class CalendarPopup;
  // A date picked in the calendar: shown, and announced.
  void Pick(const wxDateTime& date);

  wxComboCtrl* combo_ = nullptr;
  wxDateTime date_;
};

}  // namespace plat
