/*
 * Pins the preview's arithmetic with tables of exact results: the reduction that fits an image
 * into a frame, the part a scrolled window asks for, the steps through the zoom list, and the way
 * from a mouse point back to the image. Rectangles are written top, left, bottom, right and points
 * vertical before horizontal, so the order of the literals matters.
 */
#include <gtest/gtest.h>

#include "PreviewGeometry.h"

namespace {

struct FitCase {
  int width, height;
  double frameWidth, frameHeight;
  int fit, asked;
};

// The side that needs more reduction decides, rounded up: 10400 columns in 802 take 13, though 100
// rows would fit unreduced. limitZoom moves 13 to 14 and 15 to 16 and keeps its result between 1
// and 30000.
TEST(PreviewFit, DivisorAndLimits) {
  const FitCase cases[] = {
      {3000, 2000, 802, 602, 4, 4},
      {10400, 100, 802, 602, 13, 14},
      {12000, 100, 802, 602, 15, 16},
      {50000, 10, 802, 602, 63, 63},
      {700, 500, 802, 602, 1, 1},
      {100, 80, 0, 0, 100, 100},  // no frame yet: one device pixel, no division by zero
      {100, 80, 2, 1, 100, 100},
      {0, 0, 802, 602, 1, 1},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(fitDivisor(c.width, c.height, c.frameWidth, c.frameHeight), c.fit);
    EXPECT_EQ(limitZoom(c.fit), c.asked);
  }
  EXPECT_EQ(limitZoom(0), 1);
  EXPECT_EQ(limitZoom(40000), 30000);
}

TEST(PreviewWindow, FitAsksForTheWholeScaledRectangle) {
  VPoint scroll{5, 5};
  // The window is measured in reduced pixels: 3000 / 4 = 750 columns and 2000 / 4 = 500 rows.
  const ProxyWindow w = proxyWindow({0, 0, 2000, 3000}, ZOOM_FIT, 1, 802, 602, scroll);
  EXPECT_EQ(w.zoom, 4);
  EXPECT_EQ(rectWidth(w.in), 750);
  EXPECT_EQ(rectHeight(w.in), 500);
  EXPECT_EQ(w.in.left, 0);
  EXPECT_EQ(scroll.h, 0);  // nothing to scroll: clamped to the zero margin
  EXPECT_EQ(scroll.v, 0);
}

struct WindowCase {
  int scrollIn, scrollOut, left, right;
};

TEST(PreviewWindow, SelectionCentredAndScrollClamped) {
  // The selection starts at column 1000 and is 2000 wide, so a 600 pixel frame leaves (2000 - 600)
  // / 2 = 700 on each side. Unscrolled, the window starts at 1000 + 700 = 1700; a scroll of 1000
  // is cut to 700, which ends it exactly at 3000.
  const WindowCase cases[] = {
      {0, 0, 1700, 2300},
      {1000, 700, 2400, 3000},
      {-1000, -700, 1000, 1600},
      {-50, -50, 1650, 2250},
  };
  for (const WindowCase& c : cases) {
    VPoint scroll{0, c.scrollIn};
    const ProxyWindow w = proxyWindow({0, 1000, 400, 3000}, 1, 1, 600, 600, scroll);
    EXPECT_EQ(scroll.h, c.scrollOut);
    EXPECT_EQ(w.in.left, c.left);
    EXPECT_EQ(w.in.right, c.right);
    EXPECT_EQ(w.in.top, 0);  // the whole height fits
    EXPECT_EQ(w.in.bottom, 400);
  }
}

TEST(PreviewWindow, MagnificationShrinksTheVisibleWindow) {
  VPoint scroll{0, 0};
  // At 4x the frame shows 400 / 4 = 100 columns and 200 / 4 = 50 rows, centred from (1000 - 100) /
  // 2 = 450 and (1000 - 50) / 2 = 475.
  const ProxyWindow w = proxyWindow({0, 0, 1000, 1000}, 1, 4, 400, 200, scroll);
  EXPECT_EQ(w.in.left, 450);
  EXPECT_EQ(w.in.right, 550);
  EXPECT_EQ(w.in.top, 475);
  EXPECT_EQ(w.in.bottom, 525);
}

TEST(ZoomCombo, EntriesAndSeparators) {
  struct Case {
    int entry, previous, taken, zoom, magnification, zoomIn, zoomOut;
  };
  // Entry 10 is a separator, stepped over in the direction of travel: to 11 from 9, to 9 from 11.
  // A button state is 1 where the list ends in that direction, otherwise -1.
  const Case cases[] = {
      {10, 9, 11, 1, 1, -1, -1},  {10, 11, 9, 1, 2, -1, -1},   {0, 1, 0, 1, 32, 1, -1},
      {2, 1, 2, 1, 12, -1, -1},   {8, 7, 8, 1, 3, -1, -1},     {13, 12, 13, 3, 1, -1, -1},
      {23, 22, 23, 14, 1, -1, -1}, {24, 23, 24, 16, 1, -1, 1}, {25, 24, 25, 16, 1, -1, 1},
      {26, 25, 26, ZOOM_FIT, 1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const int taken = resolveZoomEntry(c.entry, c.previous);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(zoomForEntry(taken).zoom, c.zoom);
    EXPECT_EQ(zoomForEntry(taken).magnification, c.magnification);
    EXPECT_EQ(zoomButtonStates(taken).zoomIn, c.zoomIn);
    EXPECT_EQ(zoomButtonStates(taken).zoomOut, c.zoomOut);
  }
}

TEST(ZoomButtons, NewEntry) {
  struct Case {
    int entry;
    bool zoomIn, shift, control;
    int zoom, magnification, expected;
  };
  // While entry 26 (Fit) is current, the step starts from the divisor passed as zoom, because the
  // entry itself names no scale.
  const Case cases[] = {
      {26, true, false, false, 4, 1, 13},    // fit 4 in: 33 %
      {26, false, false, false, 4, 1, 15},   // fit 4 out: 20 %
      {26, false, false, false, 16, 1, 24},
      {26, true, false, false, 1, 1, 10},    // the separator; the combo passes it upward
      {26, true, false, false, 40, 1, 24},   // a fit beyond the list
      {26, false, false, false, 40, 1, 26},
      {12, true, false, false, 2, 1, 11},
      {12, false, false, false, 2, 1, 13},
      {11, false, false, true, 1, 1, 24},    // Control at 100 %: 6 %
      {11, false, true, false, 1, 1, 26},    // Shift: Fit
      {5, false, true, false, 1, 6, 11},     // magnified: 100 %
      {14, true, true, false, 4, 1, 11},     // reduced: 100 %
      {11, true, false, true, 1, 1, 0},      // else the largest magnification
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.entry << (c.zoomIn ? " in" : " out"));
    EXPECT_EQ(zoomButtonEntry(c.entry, c.zoomIn, c.shift, c.control, c.zoom, c.magnification),
              c.expected);
  }
}

TEST(PreviewMouse, WindowPointToImage) {
  // A 200 x 100 point view at (10, 20) on a 2x screen: frame 400 x 200 device pixels.
  PreviewMapping m{10, 20, 100, 2.0, 400, 200, 1, 100, 300, 0, 50};
  double x = 10, y = 120;  // the top-left corner
  previewMouseLocation(m, x, y);
  EXPECT_DOUBLE_EQ(x, -150);  // 100 columns centred in 400
  EXPECT_DOUBLE_EQ(y, 50);    // rows shown in part start at the band's origin
  // The call overwrites x and y, so both are set again. The view's y runs upward: 70 lies 50
  // points below the top edge at 120, which gives 50 * 2 + 50 = 150.
  x = 110;
  y = 70;
  previewMouseLocation(m, x, y);
  EXPECT_DOUBLE_EQ(x, 50);
  EXPECT_DOUBLE_EQ(y, 150);
}

TEST(PreviewShown, MarginsCentreTheOutput) {
  // 100 columns at 3x leave (802 - 300) / 2 = 251 on the left; 300 rows would need 900 and are cut
  // to 602 without a margin.
  const ShownArea a = shownArea(100, 300, 3, 802, 602);
  EXPECT_EQ(a.width, 300);
  EXPECT_EQ(a.left, 251);
  EXPECT_EQ(a.height, 602);
  EXPECT_EQ(a.top, 0);
}

}  // namespace
