#include "label_draw.h"

#include <wx/brush.h>
#include <wx/pen.h>

#include "map_fonts.h"
#include "station_settings.h"
#include "ui_dialogs.h"

namespace {
const wxColour kNormal(215, 228, 242);  // clGradientInactiveCaption
const wxColour kPast(255, 0, 0);
const wxColour kInfoBk(255, 255, 225);

// Lines of a statistic label are separated by CR.
void DrawLines(wxDC& dc, const std::string& text, int left, int top, int line_h) {
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t cr = text.find('\r', from);
    dc.DrawText(W(text.substr(from, cr == std::string::npos ? std::string::npos : cr - from)), left, top);
    if (cr == std::string::npos) break;
    from = cr + 1;
    top += line_h;
  }
}
}  // namespace

void DrawParamLabels(wxDC& dc) {
  dc.SetFont(MapFont(1));
  dc.SetTextForeground(MapFontColour(1));
  dc.SetPen(*wxTRANSPARENT_PEN);
  const wxBrush normal(kNormal), past(kPast);
  const int char_h = dc.GetCharHeight();
  for (const TParamLabel& l : PARAM_LABELS) {
    if (!l.Lbl.Visible || !l.Lbl.Exists) continue;
    dc.SetBrush(l.Past ? past : normal);
    dc.DrawRectangle(l.Lbl.Left, l.Lbl.Top, std::max(l.Lbl.Width, 4), l.Lbl.Height);
    // The width was measured in this font: the text fills it.
    dc.DrawText(W(l.Lbl.Text), l.Lbl.Left, l.Lbl.Top + (l.Lbl.Height - char_h) / 2);
  }
}

void DrawStatLabel(wxDC& dc, const TMapCtl& c) {
  if (!c.Visible || c.Text.empty()) return;
  dc.SetFont(MapFont(1));
  dc.SetTextForeground(MapFontColour(1));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(kInfoBk));
  dc.DrawRectangle(c.Left, c.Top, c.Width, c.Height);
  DrawLines(dc, c.Text, c.Left, c.Top + 2, int(FONTS[1].Size) + 5);
}

void DrawLabelCircle(wxDC& dc, const TMapCtl& circle) {
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.SetPen(wxPen(wxColour(128, 128, 128), 1, wxPENSTYLE_DOT));
  dc.DrawEllipse(circle.Left, circle.Top, circle.Width, circle.Height);
}
