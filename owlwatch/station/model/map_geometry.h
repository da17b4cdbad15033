// The geometry of the map's links and labels as pure functions on integer screen points
// (y grows downward): the bearing between two plates, the point where a line leaves a
// plate, the symbols at the ends of a node link, the clamp of a dragged label to its
// circle and the placement of a new label around its plate. Results are rounded to the
// nearest integer with halves to even. The routines return shapes (TShape) instead of
// painting, so the views draw them and tests read them; no state, any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "map_model.h"

// Rounds to the nearest integer, halves to even.
int RoundEven(double v);

// Bearing of p1 seen from p2, clockwise from screen up, in radians.
double getAngle(TPoint p1, TPoint p2);
// Moves from p1 toward p2 by s along the longer axis.
TPoint getNewCoord(TPoint p1, TPoint p2, double s);
// The point at distance r from (cx, cy) toward (px, py).
TPoint calcCoords(int cx, int cy, double r, int px, int py);

// A drawable shape of a link.
struct TShape {
  enum Kind : uint8_t { Line, Polygon, Ellipse } kind = Line;
  bool filled = false;          // polygons: black (true) or button face; ellipses: button face
  std::vector<TPoint> pts;      // line: 2 points; polygon: corners; ellipse: box corners
  bool operator==(const TShape&) const = default;
};

TShape DrawLine(TPoint a, TPoint b);
TShape DrawTriangle(TPoint p, bool filled, double t);
// Two strokes.
std::vector<TShape> DrawArrow(TPoint p, double t);
std::vector<TShape> DrawPacific(TPoint p, double t);
TShape DrawRound(TPoint p, double t);

// Every shape of a node link: ci, cj the plate centres of nodes i < j (content
// coordinates), wi, wj the widths of their plate pictures, v the cell [i][j] of the link
// table. The first shape is the line; v 0 gives nothing.
std::vector<TShape> LinkShapes(int v, TPoint ci, TPoint cj, int wi, int wj);

// A size scaled so that it fits (ResizeTImage keeps the control at the given size; the
// picture is stretched to it).
struct TSize {
  int w = 0, h = 0;
  bool operator==(const TSize&) const = default;
};
TSize ResizeTImage(TSize picture, int width, int height);

// Placement of label number c (counted from 0 over the whole label table) around a
// plate: the angle c x 36 degrees, R = plate width div 2 + 5 + label width div 2.
TPoint LabelPlace(int c, const TMapCtl& plate, int label_w, int label_h);
// The centre of a dragged label: the mouse point m, kept within radius limit of centre c.
TPoint ClampToCircle(TPoint c, TPoint m, double limit);
// The dotted circle shown while a label is dragged: radius plate w div 2 + label w div 2 + 5.
int LabelRadius(const TMapCtl& plate, int label_w);
