/*
 * Draws the station's small pictures in code, so no image files are loaded. The helpers in the
 * unnamed namespace each start from the same blank bitmap and paint a box, house, folder or dot on
 * it with a memory DC; the three public functions only choose shape, colours and text. Tree images
 * are told apart by their position in an array, plate pictures by name, and tool glyphs by enum
 * value. Plate pictures are drawn once and kept, while the tree list and the glyphs are drawn anew
 * on each call.
 */
#include "images.h"

#include <wx/dcmemory.h>

#include <map>

namespace {

// The inner block ends the memory DC before the bitmap is handed on. The other helpers open their
// own DC on it at once, and a bitmap can be selected into only one DC at a time.
wxBitmap Blank(int w, int h) {
  wxBitmap b(w, h, 32);
  b.UseAlpha();
  {
    wxMemoryDC dc(b);
    dc.SetBackground(*wxTRANSPARENT_BRUSH);
    dc.SetBrush(wxColour(255, 255, 255));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, w, h);
  }
  return b;
}

// A box with a short text, the common look of the pictures.
wxBitmap Box(int w, int h, const wxColour& fill, const wxColour& ink, const wxString& text, int radius = 3) {
  wxBitmap b = Blank(w, h);
  wxMemoryDC dc(b);
  dc.SetPen(wxPen(ink, 1));
  dc.SetBrush(wxBrush(fill));
  dc.DrawRoundedRectangle(1, 1, w - 2, h - 2, radius);
  if (!text.empty()) {
    // Pictures from 24 pixels wide get 8 point text, smaller ones 6 point, so that a letter still
    // fits into a 16 pixel box.
    wxFont f(wxFontInfo(w >= 24 ? 8 : 6).Bold());
    dc.SetFont(f);
    dc.SetTextForeground(ink);
    const wxSize s = dc.GetTextExtent(text);
    // Centres the text by its measured size: in a 28 x 28 box a text of 12 x 10 starts at (8, 9).
    dc.DrawText(text, (w - s.x) / 2, (h - s.y) / 2);
  }
  return b;
}

// All parts scale with w and h by integer division. For 30 x 30 the wall is 18 x 14 at (6, 14),
// the roof has its corners at (1, 15), (15, 1) and (28, 15), and the door is 6 x 10 at (12, 19).
// The order matters: the roof covers the top edge of the wall, and the door lies over the wall.
wxBitmap House(int w, int h, const wxColour& roof, const wxColour& wall) {
  wxBitmap b = Blank(w, h);
  wxMemoryDC dc(b);
  dc.SetPen(wxPen(wxColour(60, 60, 60)));
  dc.SetBrush(wxBrush(wall));
  dc.DrawRectangle(w / 5, h / 2 - 1, w * 3 / 5, h / 2 - 1);
  dc.SetBrush(wxBrush(roof));
  const wxPoint tri[3] = {{1, h / 2}, {w / 2, 1}, {w - 2, h / 2}};
  dc.DrawPolygon(3, tri);
  dc.SetBrush(wxBrush(wxColour(90, 60, 30)));
  dc.DrawRectangle(w / 2 - w / 10, h - h / 3 - 1, w / 5, h / 3);
  return b;
}

wxBitmap Folder(const wxColour& fill, const wxColour& mark) {
  wxBitmap b = Blank(16, 16);
  wxMemoryDC dc(b);
  dc.SetPen(wxPen(wxColour(90, 70, 20)));
  dc.SetBrush(wxBrush(fill));
  dc.DrawRectangle(1, 3, 7, 3);
  dc.DrawRectangle(1, 5, 14, 9);
  // A default-constructed wxColour is not Ok, which is how a caller asks for a folder without the
  // round mark in its lower right corner.
  if (mark.IsOk()) {
    dc.SetBrush(wxBrush(mark));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawCircle(11, 11, 3);
  }
  return b;
}

wxBitmap Dot(const wxColour& fill, const wxString& text = "") {
  wxBitmap b = Blank(16, 16);
  wxMemoryDC dc(b);
  dc.SetPen(wxPen(wxColour(40, 40, 40)));
  dc.SetBrush(wxBrush(fill));
  dc.DrawCircle(8, 8, 6);
  if (!text.empty()) {
    dc.SetFont(wxFont(wxFontInfo(6).Bold()));
    dc.SetTextForeground(*wxBLACK);
    const wxSize s = dc.GetTextExtent(text);
    dc.DrawText(text, 8 - s.x / 2, 8 - s.y / 2);
  }
  return b;
}

}  // namespace

wxImageList* MakeTreeImages() {
  // The 22 is only the space reserved; Add appends, so the index of an image is its position in
  // the array below. Inserting or removing an entry shifts all later indices, so keep the unused
  // ones in place.
  auto* list = new wxImageList(16, 16, true, 22);
  const wxColour none;
  const wxBitmap imgs[22] = {
      Folder(wxColour(250, 220, 120), none),                     // 0 area
      Dot(wxColour(200, 200, 200)),                              // 1
      Dot(wxColour(200, 200, 200)),                              // 2
      Dot(wxColour(200, 200, 200)),                              // 3
      Box(16, 16, wxColour(220, 220, 220), *wxBLACK, "P"),       // 4 other node
      Box(16, 16, wxColour(170, 210, 255), *wxBLACK, "3"),       // 5 KV-3U
      Dot(wxColour(0, 255, 0)),                                  // 6 slot norma
      House(16, 16, wxColour(180, 60, 40), wxColour(240, 230, 200)),  // 7 group
      Dot(wxColour(255, 0, 0), "!"),                             // 8 alarm
      Dot(wxColour(255, 170, 170), "m"),                         // 9 current alarm masked
      Dot(wxColour(255, 255, 0), "?"),                           // 10 no answer
      Box(16, 16, wxColour(200, 255, 200), *wxBLACK, "U"),       // 11 UDP kinds
      Box(16, 16, wxColour(90, 120, 200), *wxWHITE, "S"),        // 12 root
      Dot(wxColour(200, 200, 200)),                              // 13
      Dot(wxColour(190, 190, 255), "…"),                         // 14 waiting for the first answer
      Dot(wxColour(255, 200, 0), "x"),                           // 15 other past its limit
      Folder(wxColour(250, 220, 120), wxColour(255, 0, 0)),      // 16 area with an alarm
      House(16, 16, wxColour(255, 0, 0), wxColour(255, 200, 200)),  // 17 group in alarm
      Dot(wxColour(160, 160, 255), "A"),                         // 18 anchored
      Dot(wxColour(200, 200, 200)),                              // 19
      Box(16, 16, wxColour(255, 220, 170), *wxBLACK, "R"),       // 20 regenerator
      Dot(wxColour(192, 192, 192), "-"),                         // 21 polling stopped
  };
  for (const auto& b : imgs) list->Add(b);
  return list;
}

// The reference stays valid while the program adds further names, because a std::map does not move
// its elements. The cache has no lock, so calls must not overlap between threads.
const wxBitmap& PlatePicture(const std::string& name) {
  static std::map<std::string, wxBitmap> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  wxBitmap b;
  if (name == "DEV_ON") b = Box(28, 28, wxColour(170, 210, 255), wxColour(0, 0, 90), "3U");
  else if (name == "1U_ON") b = Box(28, 28, wxColour(200, 255, 200), wxColour(0, 80, 0), "1U");
  else if (name == "2U_ON") b = Box(28, 28, wxColour(180, 240, 240), wxColour(0, 80, 80), "2U");
  else if (name == "UPS_ON") b = Box(28, 28, wxColour(255, 240, 170), wxColour(100, 70, 0), "UPS");
  else if (name == "TP_ON") b = Box(28, 28, wxColour(240, 200, 255), wxColour(80, 0, 90), "TP");
  else if (name == "REG_DEF") b = Box(24, 24, wxColour(255, 220, 170), wxColour(120, 60, 0), "R", 8);
  else if (name == "HOUSE") b = House(30, 30, wxColour(180, 60, 40), wxColour(240, 230, 200));
  else b = Box(28, 28, wxColour(225, 225, 225), wxColour(60, 60, 60), "IP", 12);
  return cache.emplace(name, b).first->second;
}

// Background and BackgroundSet share the letter B and differ only in the fill, as LinkOn and
// LinkOff differ only in colour. The blank bitmap at the end serves a value outside the enum.
wxBitmap ToolBitmap(ToolGlyph g) {
  switch (g) {
    case ToolGlyph::MapEdit: return Box(16, 16, wxColour(255, 255, 200), *wxBLACK, "E");
    case ToolGlyph::ShowLabel: return Box(16, 16, wxColour(255, 255, 255), *wxBLACK, "L");
    case ToolGlyph::ExpandMap: return Box(16, 16, wxColour(200, 220, 255), *wxBLACK, "+");
    case ToolGlyph::Background: return Box(16, 16, wxColour(220, 220, 220), *wxBLACK, "B");
    case ToolGlyph::BackgroundSet: return Box(16, 16, wxColour(150, 220, 150), *wxBLACK, "B");
    case ToolGlyph::Scale: return Box(16, 16, wxColour(230, 230, 230), *wxBLACK, "x");
    case ToolGlyph::ClearLog: return Box(16, 16, wxColour(255, 220, 220), *wxBLACK, "C");
    case ToolGlyph::LinkOn: return Dot(wxColour(0, 200, 0));
    case ToolGlyph::LinkOff: return Dot(wxColour(220, 0, 0));
  }
  return Blank(16, 16);
}
