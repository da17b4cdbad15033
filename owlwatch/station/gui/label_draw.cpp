/*
 * Paints the labels of the group map with font entry 1, using ready text bitmaps. A parameter
 * label is one bitmap that fills its whole box, while a statistic label is a filled rectangle with
 * one transparent bitmap per line on top.
 */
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
  const wxColour fg = MapFontColour(1);
  // An empty line draws nothing but still moves down: "A\r\rB" with a line height of 15 puts B 30
  // below A. The <= allows a final CR, after which the rest is an empty string.
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t cr = text.find('\r', from);
    const std::string line = text.substr(from, cr == std::string::npos ? std::string::npos : cr - from);
    if (!line.empty()) dc.DrawBitmap(TextBitmap(line, 1, int(FONTS[1].Size), fg), left, top, true);
    if (cr == std::string::npos) break;
    from = cr + 1;
    top += line_h;
  }
}
}  // namespace

void DrawParamLabels(wxDC& dc) {
  const wxColour fg = MapFontColour(1);
  const int size = int(FONTS[1].Size);
  for (const TParamLabel& l : PARAM_LABELS) {
    if (!l.Lbl.Visible || !l.Lbl.Exists) continue;
    // The width was measured in this font: the text fills the box.
    dc.DrawBitmap(TextBitmap(l.Lbl.Text, 1, size, fg, l.Past ? &kPast : &kNormal, std::max(l.Lbl.Width, 4), l.Lbl.Height),
                  l.Lbl.Left, l.Lbl.Top, false);
  }
}

void DrawStatLabel(wxDC& dc, const TMapCtl& c) {
  if (!c.Visible || c.Text.empty()) return;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(kInfoBk));
  dc.DrawRectangle(c.Left, c.Top, c.Width, c.Height);
  DrawLines(dc, c.Text, c.Left, c.Top + 2, int(FONTS[1].Size) + 5);
}

void DrawLabelCircle(wxDC& dc, const TMapCtl& circle) {
  // The transparent brush keeps the map visible inside the circle.
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.SetPen(wxPen(wxColour(128, 128, 128), 1, wxPENSTYLE_DOT));
  dc.DrawEllipse(circle.Left, circle.Top, circle.Width, circle.Height);
}
