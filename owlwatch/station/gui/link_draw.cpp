/*
 * Turns the link tables into shapes and paints them, and corrects plates that lie above or left of
 * the map. Both drawing functions visit each pair of nodes or groups once, collect the shapes of
 * the linked pairs in one vector and paint them together. Line ends come from the plate positions
 * in the model, so the clamping has to run before the drawing, or the lines would lead to the old
 * places.
 */
#include "link_draw.h"

#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include <algorithm>

namespace {
const wxColour kBtnFace(240, 240, 240);

wxPoint P(TPoint p) { return wxPoint(p.x, p.y); }

TPoint Centre(const TMapCtl& c) { return {c.Left + c.Width / 2, c.Top + c.Height / 2}; }
}  // namespace

void DrawShapes(wxDC& dc, const std::vector<TShape>& shapes) {
  for (const TShape& s : shapes) {
    switch (s.kind) {
      case TShape::Line:
        dc.DrawLine(P(s.pts[0]), P(s.pts[1]));
        break;
      case TShape::Polygon: {
        // A polygon is cut to its first 8 points, the size of this array; the batched version
        // takes them all.
        wxPoint pts[8];
        const int n = int(std::min<std::size_t>(s.pts.size(), 8));
        for (int i = 0; i < n; ++i) pts[i] = P(s.pts[std::size_t(i)]);
        dc.SetBrush(s.filled ? *wxBLACK_BRUSH : wxBrush(kBtnFace));
        dc.DrawPolygon(n, pts);
        break;
      }
      case TShape::Ellipse:
        dc.SetBrush(wxBrush(kBtnFace));
        // The two points of an ellipse are opposite corners: (10, 20) and (16, 26) give a width
        // and height of 6.
        dc.DrawEllipse(s.pts[0].x, s.pts[0].y, s.pts[1].x - s.pts[0].x, s.pts[1].y - s.pts[0].y);
        break;
    }
  }
}

// The shapes of many links as three paths stroked or filled once each: a map of a few
// hundred links would otherwise cost a drawing call per stroke.
static void DrawShapesBatched(wxDC& dc, const std::vector<TShape>& shapes) {
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  // Without a graphics context the shapes are drawn one by one, in the order given.
  if (!gc) return DrawShapes(dc, shapes);
  wxGraphicsPath lines = gc->CreatePath(), filled = gc->CreatePath(), open = gc->CreatePath();
  for (const TShape& s : shapes) {
    if (s.kind == TShape::Line) {
      lines.MoveToPoint(s.pts[0].x, s.pts[0].y);
      lines.AddLineToPoint(s.pts[1].x, s.pts[1].y);
    } else if (s.kind == TShape::Polygon) {
      wxGraphicsPath& p = s.filled ? filled : open;
      p.MoveToPoint(s.pts[0].x, s.pts[0].y);
      for (std::size_t i = 1; i < s.pts.size(); ++i) p.AddLineToPoint(s.pts[i].x, s.pts[i].y);
      p.CloseSubpath();
    } else {
      open.AddEllipse(s.pts[0].x, s.pts[0].y, s.pts[1].x - s.pts[0].x, s.pts[1].y - s.pts[0].y);
    }
  }
  // Straight lines of whole pixels: antialiasing would only blur them and costs most of
  // the time of a busy map.
  const wxAntialiasMode aa = gc->GetAntialiasMode();
  gc->SetAntialiasMode(wxANTIALIAS_NONE);
  gc->SetPen(dc.GetPen());
  // The plain lines go first, so that the symbols of all links cover them. The polygons and rings
  // are filled before they are stroked, or the fill would hide the inner half of their outlines.
  gc->StrokePath(lines);
  gc->SetBrush(*wxBLACK_BRUSH);
  gc->FillPath(filled);
  gc->SetBrush(wxBrush(kBtnFace));
  gc->FillPath(open);
  gc->StrokePath(filled);
  gc->StrokePath(open);
  gc->SetAntialiasMode(aa);
}

void DrawConnections(wxDC& dc, int group, const std::function<int(int)>& picture_width) {
  if (group < 0 || group >= int(GROUPS.size())) return;
  std::vector<int> ns;
  for (int n : GROUPS[std::size_t(group)].Nodes)
    if (n >= 1 && n <= DEV_MAX && DEVS[n].Used && NODE_CTLS[n].Plate.Exists && NODE_CTLS[n].Plate.Visible)
      ns.push_back(n);
  // Sorting makes i the smaller node number in every pair, whatever the order in the group: nodes
  // 7, 3, 5 give the pairs (3, 5), (3, 7) and (5, 7). LinkShapes thus gets the two ends in the
  // same order at each redraw.
  std::sort(ns.begin(), ns.end());
  dc.SetPen(wxPen(*wxBLACK, 2));
  std::vector<TShape> shapes;
  for (std::size_t a = 0; a < ns.size(); ++a)
    for (std::size_t b = a + 1; b < ns.size(); ++b) {
      const int i = ns[a], j = ns[b];
      const uint8_t v = DEV_LINKS.get(i, j);
      // A link value of 0 means that the two nodes are not linked.
      if (v == 0) continue;
      auto s = LinkShapes(v, Centre(NODE_CTLS[i].Plate), Centre(NODE_CTLS[j].Plate), picture_width(i), picture_width(j));
      shapes.insert(shapes.end(), s.begin(), s.end());
    }
  DrawShapesBatched(dc, shapes);
}

void DrawGroupConnections(wxDC& dc, int area) {
  if (area < 0 || area >= int(AREAS.size())) return;
  const auto& gs = AREAS[std::size_t(area)].Groups;
  dc.SetPen(wxPen(*wxBLACK, 1));
  std::vector<TShape> lines;
  for (std::size_t a = 0; a < gs.size(); ++a)
    for (std::size_t b = a + 1; b < gs.size(); ++b) {
      const int i = gs[a], j = gs[b];
      // A group number past the link table counts as unlinked and is skipped before the table is
      // read.
      if (i >= GR_LINKS.size() || j >= GR_LINKS.size() || !GR_LINKS.get(i, j)) continue;
      const TMapCtl& pi = GROUPS[std::size_t(i)].Plate;
      const TMapCtl& pj = GROUPS[std::size_t(j)].Plate;
      if (!pi.Visible || !pj.Visible) continue;
      // The offset of 15 is half of the 30 x 30 "HOUSE" picture, so the line runs between the
      // picture centres.
      lines.push_back(DrawLine({pi.Left + 15, pi.Top + 15}, {pj.Left + 15, pj.Top + 15}));
    }
  DrawShapesBatched(dc, lines);
}

// Only negative coordinates are corrected, each axis by itself: (-20, 40) becomes (1, 40), and 0
// stays 0. The new place is also written to DEVS, which holds its own copy, and then the name
// label and the frame follow the plate.
void KeepNodePlatesInside(int group) {
  if (group < 0 || group >= int(GROUPS.size())) return;
  for (int n : GROUPS[std::size_t(group)].Nodes) {
    TNodeCtls& c = NODE_CTLS[n];
    if (!DEVS[n].Used || !c.Plate.Exists || (c.Plate.Left >= 0 && c.Plate.Top >= 0)) continue;
    if (c.Plate.Left < 0) c.Plate.Left = 1;
    if (c.Plate.Top < 0) c.Plate.Top = 1;
    DEVS[n].Left = c.Plate.Left;
    DEVS[n].Top = c.Plate.Top;
    SetCoords(c.Plate, c.NameLabel);
    DEV_SHAPE_SET_COORDS(n);
  }
}

void KeepGroupPlatesInside(int area) {
  if (area < 0 || area >= int(AREAS.size())) return;
  for (int g : AREAS[std::size_t(area)].Groups) {
    TStructGr& gr = GROUPS[std::size_t(g)];
    if (gr.Plate.Left >= 0 && gr.Plate.Top >= 0) continue;
    if (gr.Plate.Left < 0) gr.Plate.Left = 1;
    if (gr.Plate.Top < 0) gr.Plate.Top = 1;
    gr.NameLabel.Top = gr.Plate.Top + 31;
    // Centres the name under the plate: a plate at 1 with width 30 and a name of width 20 give 1 +
    // 15 - 10 = 6.
    gr.NameLabel.Left = gr.Plate.Left + gr.Plate.Width / 2 - gr.NameLabel.Width / 2;
    GROUP_SHAPE_SET_COORDS(g);
  }
}
