// TextMeasure in a window's font (a grid's cell font, a map font). Main thread only.
#pragma once

#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/window.h>

#include "text_table.h"
#include "wx_text.h"

class WxTextMeasure : public TextMeasure {
 public:
  WxTextMeasure(wxWindow* window, const wxFont& font) : dc_(window) { dc_.SetFont(font); }
  int TextWidth(const std::string& text) const override {
    wxCoord w = 0, h = 0;
    dc_.GetTextExtent(alarmgui::ToWx(text), &w, &h);
    return int(w);
  }

 private:
  mutable wxClientDC dc_;
};
