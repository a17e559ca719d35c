/*
 * Turns zoom choices into a pair of reduction divisor and magnification, and turns that pair plus
 * the frame size into the part of the image that is shown. A button press becomes a combo entry,
 * the entry is moved off the separator, and the table gives its two factors. The window arithmetic
 * then scales the filter rectangle, centres and clamps it, and the mouse mapping runs the other
 * way, from window points to image coordinates. Nothing is kept between calls; the clamped scroll
 * offset goes back through a reference.
 */
#include "PreviewGeometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// One row per combo entry; the separators carry the zoom of their neighbour in the table.
constexpr ZoomSetting kZoomTable[kZoomEntries] = {
    {1, 32}, {1, 16}, {1, 12}, {1, 8},  {1, 7},  {1, 6},  {1, 5},  {1, 4},  {1, 3},
    {1, 2},  {1, 1},  {1, 1},  {2, 1},  {3, 1},  {4, 1},  {5, 1},  {6, 1},  {7, 1},
    {8, 1},  {9, 1},  {10, 1}, {11, 1}, {12, 1}, {14, 1}, {16, 1}, {16, 1}, {ZOOM_FIT, 1},
};

constexpr int kZoomSeparator = 10;

// Reductions the buttons step through from "Fit"; position k is entry 10 + k.
constexpr int kButtonZooms[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16};

int clampEntry(int entry) { return std::clamp(entry, 0, kZoomEntries - 1); }

// Ceiling of n / d for positive 32-bit values.
int32_t ceilDiv(int32_t n, int32_t d) { return n / d + (n % d != 0 ? 1 : 0); }

}  // namespace

ZoomSetting zoomForEntry(int entry) { return kZoomTable[clampEntry(entry)]; }

int resolveZoomEntry(int entry, int previous) {
  entry = clampEntry(entry);
  if (entry != kZoomSeparator) return entry;
  // The side the selection came from decides: stepping from 9 onto 10 gives 11, and stepping from
  // 11 onto 10 gives 9.
  return previous < kZoomSeparator ? kZoomSeparator + 1 : kZoomSeparator - 1;
}

ZoomButtonStates zoomButtonStates(int entry) {
  if (entry == 0) return {1, -1};
  if (zoomForEntry(entry).zoom == 16) return {-1, 1};
  return {-1, -1};
}

int zoomButtonEntry(int entry, bool zoomIn, bool shift, bool control, int zoom, int magnification) {
  // With a modifier the press jumps instead of stepping. It stops at 100 % first when the preview
  // is on the other side of it, and goes to the far end on the next press.
  if (shift || control) {
    if (zoomIn) return zoom > 1 ? kZoomEntry100 : 0;
    if (magnification > 1) return kZoomEntry100;
    return shift ? kZoomEntryFit : kZoomEntrySmallest;
  }
  if (entry == kZoomEntryFit) {
    const int* end = std::end(kButtonZooms);
    const int* it = std::find(std::begin(kButtonZooms), end, zoom);
    // A fit finer than every listed reduction: zoom in goes to the smallest one, zoom out stays.
    if (it == end) return zoomIn ? kZoomEntrySmallest : kZoomEntryFit;
    // k counts from 1, so a fit divisor of 4 gives k = 4 and stands for entry 14: zoom in takes
    // 13, zoom out 15. At divisor 1 zoom in yields 10, the separator, which resolveZoomEntry must
    // still pass over.
    const int k = int(it - std::begin(kButtonZooms)) + 1;
    return zoomIn ? kZoomSeparator + k - 1 : std::min(kZoomSeparator + k + 1, kZoomEntrySmallest);
  }
  return clampEntry(entry + (zoomIn ? -1 : 1));
}

int limitZoom(int zoom) {
  zoom = std::clamp(zoom, 1, kZoomMax);
  // Rounding goes up because a larger divisor still fits the frame; a smaller one might not.
  if (zoom == 13 || zoom == 15) ++zoom;
  return zoom;
}

int fitDivisor(int32_t width, int32_t height, double frameWidth, double frameHeight) {
  const int32_t fw = std::max<int32_t>(1, int32_t(frameWidth) - 2);
  const int32_t fh = std::max<int32_t>(1, int32_t(frameHeight) - 2);
  // A side shorter than the frame is divided by itself and gives 1, so fitting never enlarges. A
  // width of 1000 in a frame of 402 gives 1000 / 400, rounded up to 3.
  const int32_t zx = width > 0 ? ceilDiv(width, std::min(width, fw)) : 1;
  const int32_t zy = height > 0 ? ceilDiv(height, std::min(height, fh)) : 1;
  return std::max(zx, zy);
}

ProxyWindow proxyWindow(const VRect& filter, int zoom, int magnification, double frameWidth,
                        double frameHeight, VPoint& scroll) {
  zoom = zoom == ZOOM_FIT
             ? limitZoom(fitDivisor(rectWidth(filter), rectHeight(filter), frameWidth, frameHeight))
             : std::max(zoom, 1);
  magnification = std::max(magnification, 1);
  // The edges are divided, not the size, so the result stays on the host's grid of scaled
  // coordinates: edges 5 and 14 at zoom 4 become 1 and 3.
  VRect in{filter.top / zoom, filter.left / zoom, filter.bottom / zoom, filter.right / zoom};
  const int32_t dw = rectWidth(in), dh = rectHeight(in);
  const int32_t vw = int32_t(frameWidth / magnification), vh = int32_t(frameHeight / magnification);
  // Half the excess is the scroll range to either side. With 500 scaled pixels and 300 visible,
  // scroll runs from -100 to 100 and the left edge moves by 0 to 200; a side that fits forces its
  // scroll to 0.
  const int32_t mx = dw > vw ? (dw - vw) / 2 : 0;
  const int32_t my = dh > vh ? (dh - vh) / 2 : 0;
  scroll.h = std::clamp(scroll.h, -mx, mx);
  scroll.v = std::clamp(scroll.v, -my, my);
  if (dw > vw) {
    in.left += mx + scroll.h;
    in.right = in.left + vw;
  }
  if (dh > vh) {
    in.top += my + scroll.v;
    in.bottom = in.top + vh;
  }
  return {in, zoom};
}

ShownArea shownArea(int columns, int rows, int magnification, double frameWidth, double frameHeight) {
  ShownArea a{columns * magnification, rows * magnification, 0, 0};
  if (frameWidth > a.width) a.left = int((frameWidth - a.width) / 2);
  else a.width = int(frameWidth);
  if (frameHeight > a.height) a.top = int((frameHeight - a.height) / 2);
  else a.height = int(frameHeight);
  return a;
}

void previewMouseLocation(const PreviewMapping& m, double& x, double& y) {
  const double dx = (x - m.viewX) * m.backingScale;
  // Window points grow upwards and image rows downwards, so y is flipped within the view before
  // scaling to device pixels.
  const double dy = (m.viewHeight - (y - m.viewY)) * m.backingScale;
  const int mag = std::max(m.magnification, 1);
  // A side shown whole is centred in the frame; a side shown in part starts at the band's origin.
  auto axis = [mag](double d, double frame, int size, int origin) {
    // The margin is taken off before dividing: 100 pixels at magnification 2 in a frame of 400
    // leave a margin of 100, so d = 150 is image position 25.
    if (size < int(std::floor(frame / mag))) return (d - (frame - double(size) * mag) / 2) / mag;
    return d / mag + origin;
  };
  x = axis(dx, m.frameWidth, m.inWidth, m.bandX0);
  y = axis(dy, m.frameHeight, m.inHeight, m.bandY0);
}
