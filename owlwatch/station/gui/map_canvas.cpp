/*
 * Draws the area map or the group map from the model's global arrays and turns mouse events into
 * selection and plate moves. Rebuild settles positions and the scrollable size and then asks for a
 * repaint; Draw does the painting for both the window and Render. A press, a drag and a release
 * share left_down_, press_node_ or press_group_, frame_ and MAP_DRAGGED: PressAt picks the plate,
 * DragTo moves just the frame, and ReleaseAt writes the new place into the model. OnMouse offers
 * these events to hooks_ first, so a label can take them before a plate does.
 */
#include "map_canvas.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <tuple>

#include "add_form_model.h"
#include "images.h"
#include "label_draw.h"
#include "link_draw.h"
#include "map_fonts.h"
#include "mlog.h"
#include "param_labels.h"
#include "station_settings.h"
#include "ui_dialogs.h"

// One cache serves all canvases. ShowMapImage reads a file only when its path is not here, so a
// picture changed on disk shows up after PIC_Load is called for it again.
std::map<std::string, wxBitmap> TMapCanvas::pictures_;

namespace {

// Splits 0xRRGGBB into its bytes: 0xFF8000 gives red 255, green 128, blue 0.
wxColour C(uint32_t rgb) { return wxColour((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); }

const wxColour kSkyBlue(166, 202, 240);
const wxColour kBtnFace(240, 240, 240);

// Sets err only on failure. The file test takes an error code, so a path that cannot be examined
// ends as "not found" instead of an exception.
bool LoadImageQuiet(const std::string& path, wxImage& img, std::string& err) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    err = "файл не найден";
    return false;
  }
  wxLogNull quiet;  // failures are reported by the caller
  if (!img.LoadFile(W(path), wxBITMAP_TYPE_ANY) || !img.IsOk()) {
    err = "формат изображения не распознан";
    return false;
  }
  return true;
}

}  // namespace

TMapCanvas::TMapCanvas(wxWindow* parent, bool area_map, MapCanvasHost* host)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE),
      area_map_(area_map),
      host_(host) {
  // wxAutoBufferedPaintDC in OnPaint needs this style; the background is then painted by Draw
  // alone, without a separate erase that would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(area_map ? kSkyBlue : kBtnFace);
  SetScrollRate(10, 10);
  Bind(wxEVT_PAINT, &TMapCanvas::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &TMapCanvas::OnMouse, this);
  Bind(wxEVT_LEFT_UP, &TMapCanvas::OnMouse, this);
  Bind(wxEVT_MOTION, &TMapCanvas::OnMouse, this);
  Bind(wxEVT_LEFT_DCLICK, &TMapCanvas::OnMouse, this);
  Bind(wxEVT_RIGHT_DOWN, &TMapCanvas::OnMouse, this);
}

// Plates are moved inside and labels measured before the extents are taken, because grow reads
// their final places and sizes. The map is at least 100 by 100, and 20 pixels stay free beyond the
// farthest item: a plate at Left 300 with Width 50 makes the map at least 370 wide.
void TMapCanvas::Rebuild() {
  if (area_map_) KeepGroupPlatesInside(CUR_AREA);
  else KeepNodePlatesInside(CUR_GROUP);
  if (!area_map_) MeasureShownLabels();
  int w = 100, h = 100;
  auto grow = [&](const TMapCtl& c) {
    if (!c.Exists || !c.Visible) return;
    w = std::max(w, c.Left + c.Width + 20);
    h = std::max(h, c.Top + c.Height + 20);
  };
  if (area_map_) {
    if (CUR_AREA >= 0 && CUR_AREA < int(AREAS.size()))
      for (int g : AREAS[std::size_t(CUR_AREA)].Groups) {
        grow(GROUPS[std::size_t(g)].Plate);
        grow(GROUPS[std::size_t(g)].NameLabel);
      }
  } else {
    if (CUR_GROUP >= 0 && CUR_GROUP < int(GROUPS.size()))
      for (int n : GROUPS[std::size_t(CUR_GROUP)].Nodes) {
        grow(NODE_CTLS[n].Plate);
        grow(NODE_CTLS[n].NameLabel);
        grow(NODE_CTLS[n].StatLabel);
      }
    for (const auto& l : PARAM_LABELS) grow(l.Lbl);
    // The map also covers the whole background picture, so all of it can be scrolled into view
    // even where no plate stands.
    if (bg_.IsOk()) {
      w = std::max(w, bg_.GetWidth());
      h = std::max(h, bg_.GetHeight());
    }
  }
  SetVirtualSize(w, h);
  Refresh(false);
}

// The cache entry is replaced only after a successful load; on failure an earlier picture of the
// same path stays.
bool TMapCanvas::PIC_Load(const std::string& path, std::string& err) {
  err.clear();
  wxImage img;
  if (!LoadImageQuiet(path, img, err)) return false;
  pictures_[path] = wxBitmap(img);
  return true;
}

void TMapCanvas::ShowMapImage(int group) {
  // The old background is dropped first, so a group without a picture, an invalid index or a
  // failed load leaves the map plain.
  bg_ = wxBitmap();
  if (group >= 0 && group < int(GROUPS.size())) {
    const std::string& path = GROUPS[std::size_t(group)].BG;
    if (!path.empty()) {
      auto it = pictures_.find(path);
      if (it == pictures_.end()) {
        std::string err;
        std::error_code ec;
        // A missing file changes nothing and reports nothing; a broken one is logged.
        if (std::filesystem::exists(path, ec) && !PIC_Load(path, err)) mLog("Фон " + path + ": " + err);
        // Looking again tells a loaded picture from a missing or broken one. Failures are not
        // stored, so the file is tried again on the next call.
        it = pictures_.find(path);
      }
      if (it != pictures_.end()) bg_ = it->second;
    }
  }
  Rebuild();
}

void TMapCanvas::ScrollToNode(int node) {
  if (node < 1 || node > DEV_MAX) return;
  const TMapCtl& p = NODE_CTLS[node].Plate;
  int ux, uy;
  GetScrollPixelsPerUnit(&ux, &uy);
  const wxPoint view = GetViewStart();
  const wxSize cs = GetClientSize();
  // The view start comes in scroll units and is turned into pixels to compare with the plate;
  // Scroll below takes units again.
  const int vx = view.x * ux, vy = view.y * uy;
  int nx = vx, ny = vy;
  // The two axes are judged apart, and one on which the plate is fully in view keeps its position.
  // With a view of 0 to 400, a plate at Left 500 gives nx = 480, which is 48 units at 10 pixels a
  // unit.
  if (p.Left < vx || p.Left + p.Width > vx + cs.x) nx = std::max(0, p.Left - 20);
  if (p.Top < vy || p.Top + p.Height > vy + cs.y) ny = std::max(0, p.Top - 20);
  if ((nx != vx || ny != vy) && ux > 0 && uy > 0) Scroll(nx / ux, ny / uy);
}

// Gives the node's own icon if it has a path, else the picture of its kind. The returned reference
// may point into icons_; a std::map keeps its elements in place when others are added.
const wxBitmap& TMapCanvas::NodePicture(int n) {
  const T3UDev& d = DEVS[n];
  if (!d.Img.IcoPath.empty()) {
    // The suffix keeps the masked and the opaque form of one file as separate entries.
    auto it = icons_.find(d.Img.IcoPath + (d.Img.IcoTrans ? "|t" : "|o"));
    if (it != icons_.end()) return it->second.IsOk() ? it->second : PlatePicture("ANON_ON");
    wxImage img;
    std::string err;
    wxBitmap b;
    if (LoadImageQuiet(d.Img.IcoPath, img, err)) {
      // A picture without its own alpha channel takes the colour of its bottom left pixel as the
      // transparent one.
      if (d.Img.IcoTrans && !img.HasAlpha())
        img.SetMaskColour(img.GetRed(0, img.GetHeight() - 1), img.GetGreen(0, img.GetHeight() - 1),
                          img.GetBlue(0, img.GetHeight() - 1));
      if (img.GetWidth() > 30 || img.GetHeight() > 30) {
        // The smaller ratio keeps the proportions within 30 by 30: 60 by 40 gives k = 0.5 and 30
        // by 20. The lower bound of 1 matters for thin pictures: 300 by 2 gives k = 0.1 and a
        // height that would round down to 0.
        const double k = std::min(30.0 / img.GetWidth(), 30.0 / img.GetHeight());
        img.Rescale(std::max(1, int(img.GetWidth() * k)), std::max(1, int(img.GetHeight() * k)), wxIMAGE_QUALITY_HIGH);
      }
      b = wxBitmap(img);
    }
    // A failed load is stored too, as an invalid bitmap, so the file is not read again on each
    // paint; ANON_ON is shown in its place.
    it = icons_.emplace(d.Img.IcoPath + (d.Img.IcoTrans ? "|t" : "|o"), b).first;
    return it->second.IsOk() ? it->second : PlatePicture("ANON_ON");
  }
  return PlatePicture(KindPicture(d.DevType));
}

void TMapCanvas::DrawFrames(wxDC& dc, const std::vector<int>& ns) {
  // The state frames of a map take a few looks: one path per look is filled and stroked
  // once, instead of a drawing call per plate.
  struct Look {
    uint32_t brush, pen;
    int width;
    // Looks with equal brush, pen and width compare as the same map key, which is what gathers
    // their shapes into one path.
    bool operator<(const Look& o) const { return std::tie(brush, pen, width) < std::tie(o.brush, o.pen, o.width); }
  };
  std::map<Look, std::vector<const TMapCtl*>> by_look;
  for (int n : ns) {
    const TNodeCtls& c = NODE_CTLS[n];
    if (!c.Plate.Exists || !c.Plate.Visible) continue;
    // The white state replaces only the fill; the pen keeps the colour and width of the node's
    // state.
    const uint32_t brush = host_ && host_->PlateWhite(n) ? 0xFFFFFF : c.ShapeColor;
    by_look[{brush, c.PenColor, c.PenWidth}].push_back(&c.Shape);
  }
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  for (const auto& [look, shapes] : by_look) {
    const wxPen pen(C(look.pen), look.width);
    const wxBrush brush(C(look.brush));
    // A DC without a graphics context has no paths, so the same rounded rectangles are drawn one
    // at a time.
    if (!gc) {
      dc.SetPen(pen);
      dc.SetBrush(brush);
      for (const TMapCtl* s : shapes) dc.DrawRoundedRectangle(s->Left, s->Top, s->Width, s->Height, 6);
      continue;
    }
    wxGraphicsPath path = gc->CreatePath();
    for (const TMapCtl* s : shapes) path.AddRoundedRectangle(s->Left, s->Top, s->Width, s->Height, 6);
    gc->SetPen(pen);
    gc->SetBrush(brush);
    gc->DrawPath(path);
  }
}

void TMapCanvas::DrawNode(wxDC& dc, int n) {
  const TNodeCtls& c = NODE_CTLS[n];
  if (!c.Plate.Exists || !c.Plate.Visible) return;
  const wxBitmap& pic = NodePicture(n);
  // Centres the picture on the plate: a picture 30 wide on a plate 40 wide starts 5 pixels in.
  dc.DrawBitmap(pic, c.Plate.Left + (c.Plate.Width - pic.GetWidth()) / 2,
                c.Plate.Top + (c.Plate.Height - pic.GetHeight()) / 2, true);
  if (c.NameLabel.Visible && !c.NameLabel.Text.empty())
    dc.DrawBitmap(TextBitmap(c.NameLabel.Text, 0, int(std::lround(FONTS[0].Size * MAP_SCALE)), MapFontColour(0)),
                  c.NameLabel.Left, c.NameLabel.Top, true);
}

// Later drawing covers earlier, so the order is the stacking: background, lines, frames, pictures
// with names, labels, and the move frame on top. An invalid current area or group ends the drawing
// early, with drawn_ empty.
void TMapCanvas::Draw(wxDC& dc) {
  drawn_.clear();
  MeasureShownNames();
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  if (area_map_) {
    if (CUR_AREA < 0 || CUR_AREA >= int(AREAS.size())) return;
    const auto& gs = AREAS[std::size_t(CUR_AREA)].Groups;
    DrawGroupConnections(dc, CUR_AREA);
    dc.SetFont(MapFont(0, int(std::lround(FONTS[0].Size * MAP_SCALE))));
    dc.SetTextForeground(MapFontColour(0));
    for (int g : gs) {
      const TStructGr& gr = GROUPS[std::size_t(g)];
      if (!gr.Plate.Visible) continue;
      dc.SetPen(wxPen(C(gr.PenColor), gr.PenWidth));
      dc.SetBrush(wxBrush(C(gr.ShapeColor)));
      dc.DrawRectangle(gr.Shape.Left, gr.Shape.Top, gr.Shape.Width, gr.Shape.Height);
      dc.DrawBitmap(PlatePicture("HOUSE"), gr.Plate.Left, gr.Plate.Top, true);
      if (!gr.NameLabel.Text.empty())
        dc.DrawBitmap(TextBitmap(gr.NameLabel.Text, 0, int(std::lround(FONTS[0].Size * MAP_SCALE)), MapFontColour(0)),
                      gr.NameLabel.Left, gr.NameLabel.Top, true);
      drawn_.push_back(g);
    }
  } else {
    if (bg_.IsOk()) dc.DrawBitmap(bg_, 0, 0, false);
    if (CUR_GROUP < 0 || CUR_GROUP >= int(GROUPS.size())) return;
    const auto& ns = GROUPS[std::size_t(CUR_GROUP)].Nodes;
    DrawConnections(dc, CUR_GROUP, [this](int n) { return PictureWidth(n); });
    dc.SetFont(MapFont(0, int(std::lround(FONTS[0].Size * MAP_SCALE))));
    dc.SetTextForeground(MapFontColour(0));
    // All frames are laid down before the first picture, so where plates overlap no frame covers a
    // neighbour's picture.
    DrawFrames(dc, ns);
    for (int n : ns) {
      DrawNode(dc, n);
      if (NODE_CTLS[n].Plate.Visible) drawn_.push_back(n);
    }
    for (int n : ns) DrawStatLabel(dc, NODE_CTLS[n].StatLabel);
    DrawParamLabels(dc);
    if (hooks_ && hooks_->DragCircle()) DrawLabelCircle(dc, *hooks_->DragCircle());
  }
  if (frame_visible_) {
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(area_map_ ? wxColour(128, 128, 128) : wxColour(0, 128, 128), 2));
    dc.DrawRectangle(frame_);
  }
}

void TMapCanvas::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  DoPrepareDC(dc);
  Draw(dc);
}

wxBitmap TMapCanvas::Render() {
  const wxSize s = GetClientSize();
  // A bitmap needs a positive size, and the client area can be 0 before the window is laid out.
  wxBitmap b(std::max(1, s.x), std::max(1, s.y), 24);
  wxMemoryDC dc(b);
  // Applies the scroll offset as OnPaint does, so the bitmap shows the same part of the map as the
  // window.
  DoPrepareDC(dc);
  Draw(dc);
  return b;
}

int TMapCanvas::NodeAt(const wxPoint& p) const {
  if (area_map_ || CUR_GROUP < 0 || CUR_GROUP >= int(GROUPS.size())) return 0;
  const auto& ns = GROUPS[std::size_t(CUR_GROUP)].Nodes;
  // Searches backwards because the last node is drawn on top: where two plates overlap, the one
  // the user sees is found.
  for (auto it = ns.rbegin(); it != ns.rend(); ++it)
    if (NODE_CTLS[*it].Plate.contains(p.x, p.y)) return *it;
  return 0;
}

int TMapCanvas::GroupAt(const wxPoint& p) const {
  if (!area_map_ || CUR_AREA < 0 || CUR_AREA >= int(AREAS.size())) return -1;
  const auto& gs = AREAS[std::size_t(CUR_AREA)].Groups;
  for (auto it = gs.rbegin(); it != gs.rend(); ++it) {
    const TStructGr& g = GROUPS[std::size_t(*it)];
    // The name counts as a hit too; PressAt tells the two apart.
    if (g.Plate.contains(p.x, p.y) || g.NameLabel.contains(p.x, p.y)) return *it;
  }
  return -1;
}

void TMapCanvas::PressAt(const wxPoint& p, bool left) {
  if (left) MAP_DRAGGED = false;
  left_down_ = left;
  if (area_map_) {
    const int g = GroupAt(p);
    // Only a press on the plate itself arms a drag. A press on the name still selects the group,
    // but press_group_ stays -1 and DragTo ignores the movement.
    press_group_ = g >= 0 && GROUPS[std::size_t(g)].Plate.contains(p.x, p.y) ? g : -1;
    if (g < 0) return;
    if (left && hooks_) hooks_->PlatePress(true, g);
    MainTreeClick({TreeRefKind::Group, g, 0});
    host_->MapSelectionChanged();
    if (left && GROUPS[std::size_t(g)].Plate.contains(p.x, p.y)) {
      const TMapCtl& pl = GROUPS[std::size_t(g)].Plate;
      frame_ = wxRect(pl.Left, pl.Top, 30, 30);
      frame_visible_ = true;
    }
    Refresh(false);
    return;
  }
  const int n = NodeAt(p);
  // Stored even when it is 0, so that a press on empty map clears the previous plate and DragTo
  // has nothing to move.
  press_node_ = n;
  if (n == 0) return;
  if (left && hooks_) hooks_->PlatePress(false, n);
  const TMapCtl& pl = NODE_CTLS[n].Plate;
  if (left) {
    frame_ = wxRect(pl.Left, pl.Top, pl.Width, pl.Height);
    frame_visible_ = !PLATE_DBLCLICKED;
  }
  MainTreeClick({TreeRefKind::Node, n, 0});
  host_->MapSelectionChanged();
  if (left) {
    const T3UDev& d = DEVS[n];
    // A left press on such a node follows its link: the target found becomes the selection in
    // place of the node. Without a target the node stays selected.
    if (d.DevType == NK_OTHER && d.Console.Path == "maplink") {
      const TTreeRef target = FindMapLinkTarget(n);
      if (target.kind != TreeRefKind::None) {
        CUR_DEV = 0;
        MainTreeClick(target);
        host_->MapSelectionChanged();
      }
      host_->FocusTree();
    }
  }
  MapView().TickSoon();
  Refresh(false);
}

void TMapCanvas::DragTo(const wxPoint& p) {
  if (!left_down_ || !MAP_EDIT) return;
  if (area_map_ ? press_group_ < 0 : press_node_ == 0) return;
  MAP_DRAGGED = true;
  const int w = area_map_ ? 30 : NODE_CTLS[press_node_].Plate.Width;
  const int h = area_map_ ? 30 : NODE_CTLS[press_node_].Plate.Height;
  // Centres the frame on the pointer: a plate of 40 by 40 with the pointer at (100, 80) puts the
  // corner at (80, 60). The model is untouched until ReleaseAt.
  frame_ = wxRect(p.x - w / 2, p.y - h / 2, w, h);
  frame_visible_ = true;
  Refresh(false);
}

void TMapCanvas::ReleaseAt(const wxPoint&, bool left) {
  // Kept before the flag is cleared: a release counts as a drop only if its press began on this
  // map and was not taken by a label.
  const bool was_down = left_down_;
  left_down_ = false;
  frame_visible_ = false;
  const bool on_plate = area_map_ ? press_group_ >= 0 : press_node_ != 0;
  if (left && was_down && MAP_DRAGGED && on_plate && MAP_EDIT) {
    int x = frame_.x, y = frame_.y;
    Snap_Coords(x, y);
    if (area_map_) {
      TStructGr& g = GROUPS[std::size_t(press_group_)];
      g.Plate.Left = x;
      g.Plate.Top = y;
      g.NameLabel.Top = y + 31;
      // Centres the name under the plate: x = 100, plate width 30 and name width 50 give 100 + 15
      // - 25 = 90.
      g.NameLabel.Left = x + g.Plate.Width / 2 - g.NameLabel.Width / 2;
      GROUP_SHAPE_SET_COORDS(press_group_);
    } else {
      const int n = press_node_;
      TNodeCtls& c = NODE_CTLS[n];
      // The shift must be taken before the plate gets its new place. The node's labels move by the
      // same amount: a plate going from 100 to 130 takes a label at 90 to 120.
      const int dx = x - c.Plate.Left, dy = y - c.Plate.Top;
      for (auto& l : PARAM_LABELS)
        if (l.DevID == n) {
          l.Lbl.Left += dx;
          l.Lbl.Top += dy;
        }
      c.StatLabel.Left += dx;
      c.StatLabel.Top += dy;
      c.Plate.Left = x;
      c.Plate.Top = y;
      SetCoords(c.Plate, c.NameLabel);
      DEV_SHAPE_SET_COORDS(n);
      T3UDev& d = DEVS[n];
      // The node record holds its own copy of the place, so it has to follow the controls.
      d.Left = x;
      d.Top = y;
      d.StatLabelLeft = c.StatLabel.Left;
      d.StatLabelTop = c.StatLabel.Top;
      host_->PlateDropped(x, y);
    }
  }
  if (on_plate && MAP_EDIT && was_down) MAP_MODIFIED = true;
  MAP_DRAGGED = false;
  // Runs after any release, dropped or not: it repaints without the frame and brings a plate
  // dropped outside back into the map.
  Rebuild();
}

void TMapCanvas::DoubleClickAt(const wxPoint& p) {
  const int n = area_map_ ? 0 : NodeAt(p);
  if (n == 0) return;
  // Set before the callback; while it is true, PressAt does not show the move frame on a node
  // plate.
  PLATE_DBLCLICKED = true;
  if (on_plate_dclick) on_plate_dclick(n);
}

void TMapCanvas::RightClickAt(const wxPoint& p, const wxPoint& screen) {
  if (hooks_ && hooks_->LabelMenu(*this, p, screen)) return;
  if (area_map_) {
    const int g = GroupAt(p);
    if (g < 0) return host_->MapMenu(true, p, screen);
    // The plate's menu acts on the plate clicked: it becomes the selection first.
    MainTreeClick({TreeRefKind::Group, g, 0});
    host_->MapSelectionChanged();
    host_->GroupPlateMenu(g, screen);
  } else {
    const int n = NodeAt(p);
    if (n == 0) return host_->MapMenu(false, p, screen);
    MainTreeClick({TreeRefKind::Node, n, 0});
    host_->MapSelectionChanged();
    Refresh(false);
    host_->NodePlateMenu(n, screen);
  }
}

void TMapCanvas::OnMouse(wxMouseEvent& e) {
  // Plates and labels are stored in map coordinates, so the scroll offset is added before any hit
  // test; only the menu position uses screen coordinates.
  const wxPoint p = CalcUnscrolledPosition(e.GetPosition());
  const wxEventType t = e.GetEventType();
  if (t == wxEVT_LEFT_DOWN) {
    SetFocus();
    if (!(hooks_ && hooks_->LabelPress(*this, p))) PressAt(p, true);
    // With the mouse captured, a release outside the window still arrives here and the drag can
    // end.
    if (!HasCapture()) CaptureMouse();
  } else if (t == wxEVT_MOTION) {
    if (e.LeftIsDown() && !(hooks_ && hooks_->LabelDrag(*this, p))) DragTo(p);
  } else if (t == wxEVT_LEFT_UP) {
    if (HasCapture()) ReleaseMouse();
    if (!(hooks_ && hooks_->LabelRelease(*this))) ReleaseAt(p, true);
  } else if (t == wxEVT_LEFT_DCLICK) {
    DoubleClickAt(p);
  } else if (t == wxEVT_RIGHT_DOWN) {
    RightClickAt(p, ClientToScreen(e.GetPosition()));
  }
  e.Skip(t == wxEVT_LEFT_DOWN);
}
