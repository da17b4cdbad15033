#include "map_fonts.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <wx/image.h>

#include <algorithm>
#include <unordered_map>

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
  // font is set again only when it changes. Widths are kept per font: names come again
  // with every reload, label values every second.
  static wxBitmap bmp(1, 1);
  static wxMemoryDC dc(bmp);
  static int cur_index = -1, cur_size = 0;
  static wxFont cur;
  struct Known {
    wxFont font;
    int size = 0;
    std::unordered_map<std::string, int> widths;
  };
  static Known known_of[4];
  const wxFont f = MapFont(index, size);
  Known& k = known_of[std::clamp(index, 0, 3)];
  if (k.size != size || !k.font.IsSameAs(f)) {  // another font: the widths are others
    k.widths.clear();
    k.font = f;
    k.size = size;
  }
  auto& known = k.widths;
  if (index != cur_index || size != cur_size || !cur.IsSameAs(f)) {
    dc.SetFont(f);
    cur = f;
    cur_index = index;
    cur_size = size;
  }
  const auto it = known.find(text);
  if (it != known.end()) return it->second;
  if (known.size() > 20000) known.clear();
  const int w = dc.GetTextExtent(W(text)).x;
  known.emplace(text, w);
  return w;
}

const wxBitmap& TextBitmap(const std::string& text, int index, int size, const wxColour& fg, const wxColour* bg,
                           int box_w, int box_h) {
  static std::unordered_map<std::string, wxBitmap> cache;
  std::string key = text;
  key += '\x1f';
  key += std::to_string(index) + "/" + std::to_string(size) + "/" + std::to_string(fg.GetRGB());
  if (bg) key += "/" + std::to_string(bg->GetRGB()) + "/" + std::to_string(box_w) + "x" + std::to_string(box_h);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // Values of labels change every second: the cache starts afresh now and then.
  if (cache.size() > 4000) cache.clear();

  const wxFont font = MapFont(index, size);
  static wxBitmap probe_bmp(1, 1);
  static wxMemoryDC probe(probe_bmp);
  probe.SetFont(font);
  wxCoord tw = 0, th = 0;
  probe.GetTextExtent(W(text), &tw, &th);
  const int w = std::max(1, bg ? std::max(box_w, 1) : int(tw));
  const int h = std::max(1, bg ? std::max(box_h, 1) : int(th));
  wxBitmap bmp(w, h, 24);
  {
    wxMemoryDC dc(bmp);
    dc.SetFont(font);
    dc.SetBackground(wxBrush(bg ? *bg : *wxWHITE));
    dc.Clear();
    dc.SetTextForeground(bg ? fg : *wxBLACK);
    dc.DrawText(W(text), 0, bg ? (h - th) / 2 : 0);
  }
  if (!bg) {
    // Black text on white becomes the alpha of a bitmap in the text's colour.
    wxImage img = bmp.ConvertToImage();
    img.InitAlpha();
    unsigned char* rgb = img.GetData();
    unsigned char* alpha = img.GetAlpha();
    for (int i = 0; i < w * h; ++i) {
      alpha[i] = static_cast<unsigned char>(255 - rgb[3 * i]);
      rgb[3 * i] = fg.Red();
      rgb[3 * i + 1] = fg.Green();
      rgb[3 * i + 2] = fg.Blue();
    }
    bmp = wxBitmap(img, 32);
  }
  return cache.emplace(std::move(key), bmp).first->second;
}
