// "О программе": the program's name, version, date, purpose and platform.
#pragma once

#include <wx/wx.h>

namespace jibgui {

class AboutBox final : public wxDialog {
 public:
  explicit AboutBox(wxWindow* parent);
  wxStaticText* Platform = nullptr;
};

}  // namespace jibgui
