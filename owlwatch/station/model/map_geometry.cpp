#include "map_geometry.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// u(t) = (-sin t, cos t), w(t) = (cos t, sin t).
TPoint Offset(TPoint p, double t, double along_w, double along_u) {
  const double dx = along_w * std::cos(t) - along_u * std::sin(t);
  const double dy = along_w * std::sin(t) + along_u * std::cos(t);
  return {p.x + RoundEven(dx), p.y + RoundEven(dy)};
}

}  // namespace

int RoundEven(double v) {
  // Not nearbyint: that follows the process's rounding mode.
  const double r = v - std::floor(v) == 0.5 ? 2.0 * std::round(v / 2.0) : std::round(v);
  return int(r);
}

double getAngle(TPoint p1, TPoint p2) {
  const int dx = p1.x - p2.x, dy = p1.y - p2.y;
  double l;
  if (dx == 0) l = 0;
  else if (dy == 0) l = kPi / 2;
  else l = std::atan2(std::abs(double(dx)), std::abs(double(dy)));
  if (dx > 0) return dy <= 0 ? l : kPi - l;
  return dy <= 0 ? -l : kPi + l;
}

TPoint getNewCoord(TPoint p1, TPoint p2, double s) {
  const double dx = p1.x - p2.x, dy = p1.y - p2.y;
  double ox, oy;
  if (std::abs(dx) > std::abs(dy)) {
    ox = s;
    oy = s * std::abs(dy) / std::abs(dx);
  } else if (dy != 0) {
    oy = s;
    ox = s * std::abs(dx) / std::abs(dy);
  } else {
    ox = oy = s;
  }
  return {RoundEven(dx > 0 ? p1.x - ox : p1.x + ox), RoundEven(dy > 0 ? p1.y - oy : p1.y + oy)};
}

TPoint calcCoords(int cx, int cy, double r, int px, int py) {
  const int dx = px - cx, dy = py - cy;
  const double t = dx == 0 ? kPi / 2 : std::atan(std::abs(double(dy)) / std::abs(double(dx)));
  const double x = dx > 0 ? cx + r * std::cos(t) : cx - r * std::cos(t);
  const double y = dy > 0 ? cy + r * std::sin(t) : cy - r * std::sin(t);
  return {RoundEven(x), RoundEven(y)};
}

TShape DrawLine(TPoint a, TPoint b) { return {TShape::Line, false, {a, b}}; }

TShape DrawTriangle(TPoint p, bool filled, double t) {
  return {TShape::Polygon, filled, {Offset(p, t, -5, 10), Offset(p, t, 5, 10), p}};
}

std::vector<TShape> DrawArrow(TPoint p, double t) {
  return {DrawLine(Offset(p, t, -5, 9), p), DrawLine(p, Offset(p, t, 5, 10))};
}

std::vector<TShape> DrawPacific(TPoint p, double t) {
  const TPoint a = Offset(p, t, -5, 9), b = Offset(p, t, 5, 10);
  // Integer division toward zero, as the arm ends are summed with twice the tip.
  const TPoint q{(2 * p.x + (a.x - p.x) + (b.x - p.x)) / 2, (2 * p.y + (a.y - p.y) + (b.y - p.y)) / 2};
  return DrawArrow(q, t + kPi);
}

TShape DrawRound(TPoint p, double) { return {TShape::Ellipse, false, {{p.x - 5, p.y - 5}, {p.x + 5, p.y + 5}}}; }

std::vector<TShape> LinkShapes(int v, TPoint ci, TPoint cj, int wi, int wj) {
  std::vector<TShape> out;
  if (v == 0) return out;
  out.push_back(DrawLine(ci, cj));
  const double a = getAngle(ci, cj), b = a + kPi;
  TPoint ei = getNewCoord(ci, cj, wi / 2), ej = getNewCoord(cj, ci, wj / 2);
  auto add = [&](std::vector<TShape> s) { out.insert(out.end(), s.begin(), s.end()); };
  switch (v) {
    case 2: out.push_back(DrawTriangle(ej, true, b)); add(DrawPacific(ei, a)); break;
    case 3: out.push_back(DrawTriangle(ej, false, b)); add(DrawPacific(ei, a)); break;
    case 4: out.push_back(DrawTriangle(ej, true, b)); break;
    case 5: out.push_back(DrawTriangle(ej, false, b)); break;
    case 6: out.push_back(DrawRound(getNewCoord(ej, ei, 5), b)); break;
    case 7: case 70: add(DrawArrow(ei, a)); add(DrawArrow(ej, b)); break;
    case 20: out.push_back(DrawTriangle(ei, true, a)); add(DrawPacific(ej, b)); break;
    case 30: out.push_back(DrawTriangle(ei, false, a)); add(DrawPacific(ej, b)); break;
    case 40: out.push_back(DrawTriangle(ei, true, a)); break;
    case 50: out.push_back(DrawTriangle(ei, false, a)); break;
    case 60: out.push_back(DrawRound(getNewCoord(ei, ej, 5), a)); break;
    default: break;  // 1, 10: the line only
  }
  return out;
}

TSize ResizeTImage(TSize, int width, int height) { return {width, height}; }

TPoint LabelPlace(int c, const TMapCtl& plate, int label_w, int label_h) {
  const double angle = (c % 10) * 36.0 * kPi / 180.0;
  const int r = plate.Width / 2 + 5 + label_w / 2;
  const int rs = RoundEven(r * std::sin(angle)), rc = RoundEven(r * std::cos(angle));
  return {plate.Left + 15 + rs - r + label_w / 2, plate.Top + rc + label_h / 2};
}

TPoint ClampToCircle(TPoint c, TPoint m, double limit) {
  const double dx = m.x - c.x, dy = m.y - c.y;
  if (std::sqrt(dx * dx + dy * dy) <= limit) return m;
  return calcCoords(c.x, c.y, limit, m.x, m.y);
}

int LabelRadius(const TMapCtl& plate, int label_w) { return plate.Width / 2 + label_w / 2 + 5; }
