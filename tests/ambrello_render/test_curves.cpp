// Curve tables and the editor's point operations against the numbers they must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "AMCurves.h"
#include "AMState.h"

using namespace ambrello;

namespace {

// Holds M + 1 entries, since M itself is a valid index; each entry equals its index, which is the
// table of a curve that changes nothing.
std::vector<int> identityTable(int M) {
  std::vector<int> t(size_t(M) + 1);
  std::iota(t.begin(), t.end(), 0);
  return t;
}

// The table is rewritten in place, so it has to start as the identity. As the tests below use
// them, the parameters run: intensity, brightness, shadows, highlights, link, exposure.
std::vector<int> tonal(int M, TonalParams p) {
  auto t = identityTable(M);
  calcTonalCurve2(t.data(), M, p);
  return t;
}

}  // namespace

TEST(Spline, TwoPointsGiveALineWithFlatEnds) {
  const int pts[2][2] = {{20, 40}, {140, 100}};
  std::vector<int> t(160);
  calcSplineCurve(pts, 2, t.data(), 159);
  // Outside the outermost points the table holds the nearest point's output. Between them the
  // slope is 60 / 120, so input 80 gives 40 + 60 / 2 = 70 and input 50 gives 55.
  for (int v = 0; v <= 20; ++v) EXPECT_EQ(t[v], 40) << v;
  for (int v = 140; v <= 159; ++v) EXPECT_EQ(t[v], 100) << v;
  EXPECT_EQ(t[80], 70);
  EXPECT_EQ(t[50], 55);
}

TEST(Spline, PassesThroughItsPointsAndIsSmoothBetween) {
  const int pts[3][2] = {{0, 0}, {80, 120}, {159, 159}};
  std::vector<int> t(160);
  calcSplineCurve(pts, 3, t.data(), 159);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[80], 120);
  EXPECT_EQ(t[159], 159);
  // Natural spline: M1 from the one interior equation, value at 40 by the interval formula.
  const double m1 = (6 * ((39.0 / 79) - (120.0 / 80)) / 159) / 2;
  // Input 40 is halfway through the first interval, so both weights are 0.5. The second derivative
  // is zero at the first point, which is why only b has a cubic term. With m1 about -0.019 the
  // bend adds 7.6 to the straight line's 60, and the cast truncates 67.6 to 67.
  const double a = 0.5, b = 0.5, h = 80;
  EXPECT_EQ(t[40], int(a * 0 + b * 120 + ((b * b * b - b) * m1) * h * h / 6));
  for (int v = 1; v <= 159; ++v) EXPECT_GE(t[v], t[v - 1]) << v;
}

TEST(Spline, RepeatedInputsNeverDivideByZero) {
  const int pts[4][2] = {{0, 0}, {50, 60}, {50, 90}, {159, 159}};
  // The fill of -1 makes an entry that the spline never writes fail the lower bound below.
  std::vector<int> t(160, -1);
  calcSplineCurve(pts, 4, t.data(), 159);
  for (int v : t) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 159);
  }
  // Of two points on one input the first gives the output: 60, not 90.
  EXPECT_EQ(t[50], 60);
}

TEST(TonalCurve, StagePointsFollowTheQuartersOfTheRange) {
  struct Case {
    int M, Q1, Q3, E, E2, H;
  };
  // For M = 255 brightness 100 moves the quarter point to (64, 64 + 32) and the other one to (192
  // - 32, 192). Each range has its own expected numbers because the offsets scale with M.
  for (const Case c : {Case{255, 64, 192, 32, 40, 128}, Case{159, 40, 120, 20, 25, 80}, Case{32768, 8192, 24576, 4096, 5120, 16384}}) {
    SCOPED_TRACE(c.M);
    int p[4][2];
    brightnessPoints(c.M, 100, p);
    EXPECT_EQ(p[1][0], c.Q1);
    EXPECT_EQ(p[1][1], c.Q1 + c.E);
    EXPECT_EQ(p[2][0], c.Q3 - c.E);
    EXPECT_EQ(p[2][1], c.Q3);
    // Shadows 100 pulls the quarter point down by E2 and leaves the upper half alone.
    const auto s = tonal(c.M, {0, 0, 100, 0, 0, 0});
    EXPECT_EQ(s[size_t(c.Q1)], c.Q1 - c.E2);
    // The step grows with the range (3 for 255, 512 for 32768), so the largest table is sampled
    // rather than compared entry by entry.
    for (int v = c.H; v <= c.M; v += std::max(1, c.M / 64)) EXPECT_EQ(s[size_t(v)], v);
    // Highlights 100 lifts the three-quarter point by E2 and leaves the lower half alone.
    const auto h = tonal(c.M, {0, 0, 0, 100, 0, 0});
    EXPECT_EQ(h[size_t(c.Q3)], c.Q3 + c.E2);
    for (int v = 0; v < c.H; v += std::max(1, c.M / 64)) EXPECT_EQ(h[size_t(v)], v);
  }
}

TEST(TonalCurve, BrightnessAtFullRangePutsItsPoints) {
  int p[4][2];
  brightnessPoints(255, 100, p);
  const int want[4][2] = {{0, 0}, {64, 96}, {160, 192}, {255, 255}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p[i][0], want[i][0]);
    EXPECT_EQ(p[i][1], want[i][1]);
  }
  const auto t = tonal(255, {0, 100, 0, 0, 0, 0});
  EXPECT_EQ(t[64], 96);
  EXPECT_EQ(t[160], 192);
  // Negative brightness mirrors the points.
  brightnessPoints(255, -100, p);
  // Input and output change places: (64, 96) becomes (96, 64), and (160, 192) becomes (192, 160).
  EXPECT_EQ(p[1][0], 96);
  EXPECT_EQ(p[1][1], 64);
  EXPECT_EQ(p[2][0], 192);
  EXPECT_EQ(p[2][1], 160);
}

TEST(TonalCurve, Exposure) {
  const auto up = tonal(159, {0, 0, 0, 0, 0, 128});
  // Exposure 128 reaches the top at input 80. Below it the line is truncated to an integer: input
  // 40 gives 159 * 40 / 80 = 79.
  for (int v = 0; v <= 80; ++v) EXPECT_EQ(up[size_t(v)], 159 * v / 80) << v;
  for (int v = 81; v <= 159; ++v) EXPECT_EQ(up[size_t(v)], 159) << v;
  const auto down = tonal(255, {0, 0, 0, 0, 0, -127});
  for (int v = 0; v <= 127; ++v) EXPECT_EQ(down[size_t(v)], 0) << v;
  EXPECT_EQ(down[255], 255);
  // Negative exposure moves the black end to 127 and stretches the remaining 128 steps over the
  // range: 255 * 64 / 128 truncates to 127.
  EXPECT_EQ(down[191], 255 * (191 - 127) / 128);
}

TEST(TonalCurve, IntensityBlendsWithTheIdentity) {
  // Intensity -100 undoes any table; +100 doubles its departure.
  const auto curved = tonal(255, {0, 150, 0, 0, 0, 0});
  const auto none = tonal(255, {-100, 150, 0, 0, 0, 0});
  const auto twice = tonal(255, {100, 150, 0, 0, 0, 0});
  for (int v = 0; v <= 255; ++v) {
    EXPECT_EQ(none[size_t(v)], v);
    // An entry of 130 at input 100 departs by 30, so doubling gives 160. The clamp matters where
    // the doubled departure leaves 0..255.
    EXPECT_EQ(twice[size_t(v)], std::clamp(2 * curved[size_t(v)] - v, 0, 255));
  }
}

TEST(TonalCurve, LinkTakesTheShadowsForTheHighlights) {
  EXPECT_EQ(tonal(255, {0, 0, 50, -20, 1, 0}), tonal(255, {0, 0, 50, 50, 0, 0}));
  // Without the link the two tables must differ; otherwise the equality above would also hold for
  // code that ignores the highlights.
  EXPECT_NE(tonal(255, {0, 0, 50, -20, 0, 0}), tonal(255, {0, 0, 50, 50, 0, 0}));
}

TEST(CurvePoints, DeleteResetsEndsAndRemovesMiddlePoints) {
  int p[16][2] = {{0, 10}, {80, 90}, {159, 150}};
  int n = 3, sel = 0;
  EXPECT_TRUE(deleteCP(p, &n, &sel, 159));
  // An end point is never removed, only put back on its corner, so the count stays at 3.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(p[0][0], 0);
  EXPECT_EQ(p[0][1], 0);
  sel = 2;
  EXPECT_TRUE(deleteCP(p, &n, &sel, 159));
  EXPECT_EQ(p[2][1], 159);
  sel = 1;
  EXPECT_TRUE(deleteCP(p, &n, &sel, 159));
  EXPECT_EQ(n, 2);
  // The index is unchanged but now names the former last point, which moved down from slot 2.
  EXPECT_EQ(sel, 1);
  EXPECT_EQ(p[1][0], 159);
  // A selection of -1 means no point, and the call reports that nothing changed.
  sel = -1;
  EXPECT_FALSE(deleteCP(p, &n, &sel, 159));
}

TEST(CurvePoints, ShellSortOrdersPairs) {
  // The outputs number the pairs in their starting order, so a sort that moved inputs without
  // their outputs would show.
  int p[5][2] = {{90, 1}, {10, 2}, {159, 3}, {0, 4}, {40, 5}};
  sortCPArray(p, 5);
  const int want[5][2] = {{0, 4}, {10, 2}, {40, 5}, {90, 1}, {159, 3}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(p[i][0], want[i][0]);
    EXPECT_EQ(p[i][1], want[i][1]);
  }
}

TEST(CurvePoints, RepairMakesInputsStrictlyIncreasingAndCountsBounded) {
  struct Case {
    std::vector<std::array<int, 2>> in;
    int count;
    std::vector<std::array<int, 2>> want;
  };
  // In order: already valid; out of order; a repeated input, where the first point stays; values
  // outside 0..159, which are clamped; a single point, which becomes the identity; and two points
  // on one input, which become a flat line at the first output.
  const Case cases[] = {
      {{{0, 0}, {159, 159}}, 2, {{0, 0}, {159, 159}}},
      {{{0, 0}, {90, 40}, {60, 70}, {159, 159}}, 4, {{0, 0}, {60, 70}, {90, 40}, {159, 159}}},
      {{{0, 0}, {70, 10}, {70, 99}, {159, 159}}, 4, {{0, 0}, {70, 10}, {159, 159}}},
      {{{-5, 300}, {500, 20}}, 2, {{0, 159}, {159, 20}}},
      {{{30, 30}}, 1, {{0, 0}, {159, 159}}},
      {{{40, 7}, {40, 9}}, 2, {{0, 7}, {159, 7}}},
  };
  for (const Case& c : cases) {
    int p[16][2] = {};
    for (size_t i = 0; i < c.in.size(); ++i) p[i][0] = c.in[i][0], p[i][1] = c.in[i][1];
    int n = c.count;
    repairCurve(p, n);
    // Must be an ASSERT: the loop below indexes the expected points by n.
    ASSERT_EQ(n, int(c.want.size()));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(p[i][0], c.want[size_t(i)][0]) << i;
      EXPECT_EQ(p[i][1], c.want[size_t(i)][1]) << i;
    }
  }
  int p[16][2] = {};
  // The count claims more points than the array has room for. The 16 inputs are already
  // increasing, so only the upper bound on the count can change it.
  int n = 40;
  for (int i = 0; i < 16; ++i) p[i][0] = i * 10, p[i][1] = i;
  repairCurve(p, n);
  EXPECT_EQ(n, 16);
}

TEST(WorkingStateDefaults, IdentityCurvesAndBuiltInBorders) {
  WorkingState s;
  defaultWorkingState(s);
  for (int c = 0; c < kCurves; ++c) {
    EXPECT_EQ(s.cpCount[c], 2);
    EXPECT_EQ(s.cp[c][1][0], 159);
  }
  EXPECT_EQ(s.selective[8][4], 50);
  EXPECT_EQ(s.borders[0][0], 225);
  EXPECT_EQ(s.borders[6][6], 50);
  EXPECT_EQ(s.borders[8][0], 0);
  // A zero-width ramp anywhere in rows 0..7 brings back every built-in row.
  s.borders[3][0] = 111;
  s.borders[7][2] = s.borders[7][3];
  EXPECT_TRUE(checkForBadHueBorders(s));
  EXPECT_EQ(s.borders[3][0], 40);
  EXPECT_EQ(s.borders[7][2], 29);
  EXPECT_FALSE(checkForBadHueBorders(s));
}

namespace {

// Holds the points, count and selection that a CurveEditor works on through pointers. One Grid
// stands for one pointer session: the result of an event depends on those before it, so a drag has
// to follow the move that picks its point.
struct Grid {
  int p[16][2] = {{0, 0}, {80, 80}, {159, 159}};
  int n = 3, sel = -1;
  CurveEditor ed;
  // Pointer at the grid pixel of curve point (x, y).
  CurveEditResult at(int event, int x, int y, bool instant = true, bool shift = false, int request = 0) {
    // Pixel rows run downwards while curve outputs run upwards, hence the subtraction of y.
    return ed.event(event, request, p, &n, &sel, 159, x + kCurveInnerSpace, 159 - 1 + kCurveInnerSpace - y, instant, shift);
  }
};

}  // namespace

TEST(CurveEditor, PointerReadOutAtTheGridCorners) {
  Grid g;
  const auto a = g.ed.event(kCurveMouseMoved, 0, g.p, &g.n, &g.sel, 159, 5, 163, true, false);
  EXPECT_EQ(a.readX, 0);
  EXPECT_EQ(a.readY, 0);
  const auto b = g.ed.event(kCurveMouseMoved, 0, g.p, &g.n, &g.sel, 159, 164, 4, true, false);
  EXPECT_EQ(b.readX, 255);
  EXPECT_EQ(b.readY, 255);
  // The read-out rescales 0..159 to 0..255: 80 * 255 / 159 is 128.3, read as 128.
  EXPECT_EQ(g.at(kCurveMouseMoved, 80, 30).readX, 128);
}

TEST(CurveEditor, HoverPicksTheFirstNearPointUnlessItsRightNeighbourIsCloserInInput) {
  Grid g;
  g.p[1][0] = 70, g.p[1][1] = 70, g.p[2][0] = 78, g.p[2][1] = 70, g.p[3][0] = 159, g.p[3][1] = 159, g.n = 4;
  // Point 1 is near enough at a distance of 6, but its right neighbour is only 2 away and wins. At
  // 71 the distances are 1 and 7, so point 1 keeps the selection.
  g.at(kCurveMouseMoved, 76, 70);
  EXPECT_EQ(g.sel, 2);
  g.at(kCurveMouseMoved, 71, 70);
  EXPECT_EQ(g.sel, 1);
  EXPECT_TRUE(g.at(kCurveMouseMoved, 120, 10).refresh);
  EXPECT_EQ(g.sel, -1);
  // A refresh is asked for only when the selection changes; here it was already -1.
  EXPECT_FALSE(g.at(kCurveMouseMoved, 120, 10).refresh);
}

TEST(CurveEditor, DragKeepsAPointBetweenItsNeighboursOrDeletesIt) {
  struct Case {
    int to;
    int count;
  };
  // The neighbours sit at 0 and 159. A gap of 2 on either side is kept (157 and 2), while a gap of
  // 1 deletes the point (158 and 1).
  for (const Case c : {Case{157, 3}, Case{158, 2}, Case{2, 3}, Case{1, 2}}) {
    Grid g;
    g.at(kCurveMouseMoved, 80, 80);
    ASSERT_EQ(g.sel, 1);
    g.at(kCurveDrag, 80, 80);
    const auto r = g.at(kCurveDrag, c.to, 90);
    EXPECT_EQ(g.n, c.count) << c.to;
    EXPECT_TRUE(r.refresh);
    if (c.count == 3) {
      EXPECT_EQ(g.p[1][0], c.to);
      EXPECT_TRUE(r.render);
    }
  }
  // Instant Preview off renders only while Shift is held.
  Grid g;
  g.at(kCurveMouseMoved, 80, 80);
  g.at(kCurveDrag, 80, 80);
  EXPECT_FALSE(g.at(kCurveDrag, 90, 90, false, false).render);
  EXPECT_TRUE(g.at(kCurveDrag, 95, 90, false, true).render);
  // Shift inverts the setting, so with Instant Preview on it holds the render back.
  EXPECT_FALSE(g.at(kCurveDrag, 96, 90, true, true).render);
}

TEST(CurveEditor, DragAwayFromPointsAddsOneKeepingInputsDistinct) {
  Grid g;
  g.at(kCurveMouseMoved, 40, 120);
  g.at(kCurveDrag, 40, 120);
  ASSERT_EQ(g.n, 4);
  // The new point takes the slot that keeps inputs in order, between 0 and 80, and becomes the
  // selection.
  EXPECT_EQ(g.p[1][0], 40);
  EXPECT_EQ(g.sel, 1);
  g.at(kCurveMouseUp, 40, 120);
  // A point on the input of an end point (far from it) is refused.
  g.at(kCurveMouseMoved, 0, 100);
  g.at(kCurveDrag, 0, 100);
  EXPECT_EQ(g.n, 4);
  g.at(kCurveMouseUp, 0, 100);
  // The first drag step moves a near point without passing its neighbour.
  g.at(kCurveMouseMoved, 80, 80);
  // The neighbour is now the point added at 40, so a jump from 80 to 45 comes close to it without
  // crossing.
  g.at(kCurveDrag, 45, 75);
  for (int i = 1; i < g.n; ++i) EXPECT_GT(g.p[i][0], g.p[i - 1][0]);
}

TEST(CurveEditor, DeleteRequestAndLeavingDuringADrag) {
  Grid g;
  g.at(kCurveMouseMoved, 80, 80);
  // The request arrives with event 0 and acts on the point selected by the preceding move.
  const auto r = g.at(0, 80, 80, true, false, kCurveDeleteRequest);
  EXPECT_EQ(g.n, 2);
  EXPECT_TRUE(r.render);
  Grid h;
  h.at(kCurveMouseMoved, 0, 0);
  h.at(kCurveDrag, 0, 0);
  h.at(kCurveDrag, 0, 30);
  // Leaving in mid-drag has the effect deleteCP has on an end point: a reset to the corner with
  // the count unchanged.
  h.at(kCurveMouseLeft, 0, 30);
  EXPECT_EQ(h.p[0][1], 0);  // the end point went back to its corner
  EXPECT_EQ(h.n, 3);
}
