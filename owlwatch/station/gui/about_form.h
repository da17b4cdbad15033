// The About window TFAbout ("О программе"): program name and version; in debug mode a
// box whose button lists the regenerator list and the display fields of every
// parameter that has a value kind.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

class TFAbout : public wxDialog {
 public:
  explicit TFAbout(wxWindow* parent);
  void FormShow();
  // The debug box's listing (each line already prefixed by the time text).
  static std::vector<std::string> DebugListing(const std::string& time_text);
  wxStaticText *LabelName, *LabelVersion;
  wxPanel* PanelDebug;
  wxTextCtrl* MemoDebug;
  wxButton* DebugBtn;
};
