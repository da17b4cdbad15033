// The geometry of links and labels on tables of points: bearings, the points where a link
// leaves a plate, the symbols of every link kind, the label circle and placement, and the
// rounding of halves to even.
#include <gtest/gtest.h>

#include <numbers>

#include "map_geometry.h"

namespace {
constexpr double kPi = std::numbers::pi;
TShape Poly(bool filled, std::vector<TPoint> p) { return {TShape::Polygon, filled, std::move(p)}; }
TShape Ln(TPoint a, TPoint b) { return {TShape::Line, false, {a, b}}; }
}  // namespace

TEST(MapGeometry, RoundingHalvesGoToEven) {
  struct Case { double v; int r; };
  for (const Case c : {Case{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2}, {2.4999, 2},
                       {2.5001, 3}, {-0.4, 0}, {7.0, 7}})
    EXPECT_EQ(RoundEven(c.v), c.r) << c.v;
}

TEST(MapGeometry, BearingClockwiseFromScreenUp) {
  struct Case { TPoint p1, p2; double angle; };
  const Case cases[] = {
      {{10, 0}, {0, 0}, kPi / 2},        // right
      {{0, -10}, {0, 0}, 0},             // above
      {{0, 10}, {0, 0}, kPi},            // below
      {{-10, 0}, {0, 0}, -kPi / 2},      // left
      {{10, 10}, {0, 0}, 3 * kPi / 4},   // below right
      {{-10, 10}, {0, 0}, 5 * kPi / 4},  // below left
      {{-10, -10}, {0, 0}, -kPi / 4},    // above left
      {{5, 5}, {5, 5}, 0},               // the same point
  };
  for (const Case& c : cases) EXPECT_NEAR(getAngle(c.p1, c.p2), c.angle, 1e-12) << c.p1.x << "," << c.p1.y;
}

TEST(MapGeometry, NewCoordMovesAlongTheLongerAxis) {
  struct Case { TPoint p1, p2; double s; TPoint r; };
  const Case cases[] = {
      {{0, 0}, {100, 0}, 14, {14, 0}},
      {{100, 0}, {0, 0}, 14, {86, 0}},
      {{0, 0}, {30, 40}, 10, {8, 10}},    // 7.5 rounds up to the even 8
      {{0, 0}, {20, 40}, 5, {2, 5}},      // 2.5 rounds down to the even 2
      {{0, 0}, {-20, 40}, 5, {-2, 5}},    // -2.5 to -2
      {{50, 150}, {50, 50}, 14, {50, 136}},
      {{5, 5}, {5, 5}, 3, {8, 8}},        // both offsets s when the points coincide
  };
  for (const Case& c : cases) EXPECT_EQ(getNewCoord(c.p1, c.p2, c.s), c.r) << c.p2.x << "," << c.p2.y;
}

TEST(MapGeometry, CalcCoordsIsThePointAtDistanceRTowardTheTarget) {
  struct Case { int cx, cy; double r; int px, py; TPoint out; };
  const Case cases[] = {
      {0, 0, 10, 30, 40, {6, 8}},   {0, 0, 10, -30, -40, {-6, -8}}, {0, 0, 10, 0, 50, {0, 10}},
      {0, 0, 10, 0, -50, {0, -10}}, {0, 0, 2.5, 1, 0, {2, 0}},      {1, 0, 2.5, 5, 0, {4, 0}},
      {100, 100, 340, 600, 100, {440, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(calcCoords(c.cx, c.cy, c.r, c.px, c.py), c.out) << c.px << "," << c.py;
}

TEST(MapGeometry, TriangleArrowPacificAndRound) {
  EXPECT_EQ(DrawTriangle({100, 100}, true, 0), Poly(true, {{95, 110}, {105, 110}, {100, 100}}));
  EXPECT_EQ(DrawTriangle({100, 100}, false, kPi), Poly(false, {{105, 90}, {95, 90}, {100, 100}}));
  EXPECT_EQ(DrawArrow({100, 100}, 0), (std::vector<TShape>{Ln({95, 109}, {100, 100}), Ln({100, 100}, {105, 110})}));
  // The pacific head: its tip about 9.5 px back along u, pointing away from the point.
  EXPECT_EQ(DrawPacific({100, 100}, 0), (std::vector<TShape>{Ln({105, 100}, {100, 109}), Ln({100, 109}, {95, 99})}));
  EXPECT_EQ(DrawRound({20, 30}, 1.0), (TShape{TShape::Ellipse, false, {{15, 25}, {25, 35}}}));
  EXPECT_EQ(DrawLine({1, 2}, {3, 4}), Ln({1, 2}, {3, 4}));
  EXPECT_EQ(ResizeTImage({64, 64}, 30, 30), (TSize{30, 30}));
}

TEST(MapGeometry, SymbolsOfANodeToTheRightOfTheFirstPick) {
  // Node 3 right of node 5 on one level, picked from 5 to 3 as "ДП --> Транзитный
  // приемник": cell [3][5] holds 20.
  const TPoint c3{215, 115}, c5{115, 115};
  const auto s = LinkShapes(20, c3, c5, 28, 28);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0], Ln(c3, c5));
  // Filled triangle with its tip on node 3's picture edge, pointing into node 3.
  EXPECT_EQ(s[1], Poly(true, {{191, 110}, {191, 120}, {201, 115}}));
  // Arrow head at node 5's edge pointing toward node 3.
  EXPECT_EQ(s[2], Ln({129, 110}, {138, 115}));
  EXPECT_EQ(s[3], Ln({138, 115}, {128, 120}));
}

TEST(MapGeometry, SymbolsByKindOnAVerticalLine) {
  // Two plates 100 px apart on a vertical line: triangles point straight up or down.
  const TPoint top{50, 50}, bottom{50, 150};
  struct Case { int v; std::vector<TShape::Kind> kinds; };
  const Case cases[] = {
      {1, {TShape::Line}},
      {10, {TShape::Line}},
      {2, {TShape::Line, TShape::Polygon, TShape::Line, TShape::Line}},
      {3, {TShape::Line, TShape::Polygon, TShape::Line, TShape::Line}},
      {4, {TShape::Line, TShape::Polygon}},
      {5, {TShape::Line, TShape::Polygon}},
      {6, {TShape::Line, TShape::Ellipse}},
      {7, {TShape::Line, TShape::Line, TShape::Line, TShape::Line, TShape::Line}},
      {70, {TShape::Line, TShape::Line, TShape::Line, TShape::Line, TShape::Line}},
      {20, {TShape::Line, TShape::Polygon, TShape::Line, TShape::Line}},
      {40, {TShape::Line, TShape::Polygon}},
      {50, {TShape::Line, TShape::Polygon}},
      {60, {TShape::Line, TShape::Ellipse}},
  };
  for (const Case& c : cases) {
    const auto s = LinkShapes(c.v, top, bottom, 28, 28);
    std::vector<TShape::Kind> kinds;
    for (const auto& x : s) kinds.push_back(x.kind);
    EXPECT_EQ(kinds, c.kinds) << c.v;
  }
  // 4: filled triangle with its tip on the lower plate's edge, pointing down into it.
  EXPECT_EQ(LinkShapes(4, top, bottom, 28, 28)[1], Poly(true, {{55, 126}, {45, 126}, {50, 136}}));
  // 5 open; 40: the triangle at the upper plate pointing up into it.
  EXPECT_FALSE(LinkShapes(5, top, bottom, 28, 28)[1].filled);
  EXPECT_EQ(LinkShapes(40, top, bottom, 28, 28)[1], Poly(true, {{45, 74}, {55, 74}, {50, 64}}));
  // 6: a ring touching the lower picture's edge on the upper plate's side.
  EXPECT_EQ(LinkShapes(6, top, bottom, 24, 24)[1], (TShape{TShape::Ellipse, false, {{45, 128}, {55, 138}}}));
  EXPECT_TRUE(LinkShapes(0, top, bottom, 28, 28).empty());
}

TEST(MapGeometry, LabelPlacesAroundThePlateAndTheDragCircle) {
  TMapCtl plate;
  plate.Left = plate.Top = 100;
  plate.Width = plate.Height = 30;
  // R = 15 + 5 + 20 = 40.
  EXPECT_EQ(LabelPlace(0, plate, 40, 13), (TPoint{95, 146}));   // below the plate
  EXPECT_EQ(LabelPlace(5, plate, 40, 13), (TPoint{95, 66}));    // above it
  EXPECT_EQ(LabelPlace(1, plate, 40, 13), (TPoint{119, 138}));  // 36 degrees: 23.5.. and 32.3..
  EXPECT_EQ(LabelPlace(10, plate, 40, 13), LabelPlace(0, plate, 40, 13));
  EXPECT_EQ(LabelRadius(plate, 40), 40);
  // A point 500 px away stops on the circle of radius d + 300; a near one stays.
  EXPECT_EQ(ClampToCircle({115, 115}, {615, 115}, 340), (TPoint{455, 115}));
  EXPECT_EQ(ClampToCircle({115, 115}, {150, 150}, 340), (TPoint{150, 150}));
}
