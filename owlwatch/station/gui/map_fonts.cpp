#include "map_fonts.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <algorithm>

#include "station_settings.h"
#include "ui_dialogs.h"

wxFont MapFont(int index, int size) {
  index = std::clamp(index, 0, 3);
  const TFontCfg& f = FONTS[std::size_t(index)];
  const int pt = std::max(1, size > 0 ? size : int(f.Size));
  // The last font of each index is kept: the maps ask for it on every paint.
  struct Cached {
    int pt = 0;
    std::string name;
    int style = -1;
    wxFont font;
  };
  static Cached cache[4];
  Cached& c = cache[index];
  if (c.font.IsOk() && c.pt == pt && c.name == f.Name && c.style == int(f.Style)) return c.font;
  wxFontInfo fi(pt);
  if (!f.Name.empty()) fi.FaceName(W(f.Name));
  if (f.Style & fsBold) fi.Bold();
  if (f.Style & fsItalic) fi.Italic();
  if (f.Style & fsUnderline) fi.Underlined();
  if (f.Style & fsStrikeOut) fi.Strikethrough();
  c = {pt, f.Name, int(f.Style), wxFont(fi)};
  return c.font;
}

wxColour MapFontColour(int index) {
  const int32_t c = FONTS[std::size_t(std::clamp(index, 0, 3))].Color;
  if (c < 0 || (uint32_t(c) >> 24) != 0) return *wxBLACK;  // a system colour
  // The settings keep colours as 0x00BBGGRR.
  return wxColour(c & 255, (c >> 8) & 255, (c >> 16) & 255);
}

int MapTextWidth(const std::string& text, int index, int size) {
  // One measuring context for all labels (a map of 2000 names is measured at load); the
  // font is set again only when it changes.
  static wxBitmap bmp(1, 1);
  static wxMemoryDC dc(bmp);
  static int cur_index = -1, cur_size = 0;
  static wxFont cur;
  const wxFont f = MapFont(index, size);
  if (index != cur_index || size != cur_size || !cur.IsSameAs(f)) {
    dc.SetFont(f);
    cur = f;
    cur_index = index;
    cur_size = size;
  }
  return dc.GetTextExtent(W(text)).x;
}
