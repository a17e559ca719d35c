/*
 * Ties the navigator, the hue bar and typed bracket keys to the plug-in's preview and control
 * records. InitNavi has to make the thumbnail first; DrawNavigation then maps the visible source
 * area onto it, and evalNavigator maps a point recorded by ControlActionStarting back to a scroll
 * position. Scrolling goes through scrollPreview, which sets up the filter record and then derives
 * the preview's coordinates in ctx. The view pointers are shared with the control kinds that
 * create the views.
 */
#include "QuoExtPlugin.h"

#include "QuoColor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The keyboard layout's name as the platform shows it; only the German name matters here.
std::string layoutFromEnvironment() {
  // The first variable that is set and not empty decides. Its first two letters are enough for
  // German, so "de_CH" counts as well; other values are returned unchanged.
  for (const char* v : {"XKB_DEFAULT_LAYOUT", "QUO_KEYBOARD_LAYOUT"})
    if (const char* s = std::getenv(v); s && *s) return std::strncmp(s, "de", 2) == 0 ? "German" : s;
  return "U.S.";
}

}  // namespace

int bracketKeyCode(char32_t c, const std::string& layout) {
  // 196 and 228 are the capital and small a with umlaut, so both shift states of a key give the
  // same code, as the braces do on other layouts.
  if (layout == "German") return c == 196 || c == 228 ? 91 : c == '#' || c == '\'' ? 93 : 0;
  return c == '[' || c == '{' ? 91 : c == ']' || c == '}' ? 93 : 0;
}

QuoExtPlugin::QuoExtPlugin(const QuoConfig& config) : QuoPlugin(config), keyboardLayout(layoutFromEnvironment()) {}

QuoExtPlugin::~QuoExtPlugin() {
  // The views outlive nothing of ours, but may outlive this object inside a closing window.
  if (naviView) naviView->m_pQL = nullptr;
  if (hueBarView) hueBarView->m_pQL = nullptr;
}

void QuoExtPlugin::ProcessKeyDown(char32_t c) {
  const ak::View* focus = window ? window->firstResponder() : nullptr;
  // Keys typed into a text field are text.
  if (auto* f = dynamic_cast<const ak::TextField*>(focus); f && f->isEditable()) return;
  if (const int code = bracketKeyCode(c, keyboardLayout)) ProcessKeyPressed(code);
}

void QuoExtPlugin::ControlActionStarting(int n, const ak::Point* point) {
  // An action without a point records -1, which evalNavigator clamps to the thumbnail's edge.
  if (n != naviCtl || naviCtl < 0) return;
  naviPointX = point ? int(point->x) : -1;
  naviPointY = point ? int(point->y) : -1;
}

void QuoExtPlugin::PreviewScrolled() { triggerEvent(CTLINDEX_PREVIEW, EV_PREVIEWSCROLLED, 0); }

// Dropping the thumbnail lets InitNavi build a new one for the next dialog, and clearing the view
// pointers keeps the destructor from writing through them.
void QuoExtPlugin::DlgCleanupExtra() {
  naviThumb.reset();
  hueBarImage.reset();
  naviView = nullptr;
  hueBarView = nullptr;
}

// ------------------------------------------------------------------ navigator

void QuoExtPlugin::InitNavi() {
  // Does nothing while a thumbnail exists, so repeated calls keep the recorded point.
  if (naviThumb || !validCtl(naviCtl)) return;
  naviCtlWidth = getCtlPos(naviCtl, 2);
  naviCtlHeight = getCtlPos(naviCtl, 3);
  naviThumb = createThumb(naviCtlWidth, naviCtlHeight);
  if (!naviThumb) return;
  thumbWidth = naviThumb->width;
  thumbHeight = naviThumb->height;
  thumbOffsetX = (naviCtlWidth - thumbWidth) / 2;
  thumbOffsetY = (naviCtlHeight - thumbHeight) / 2;
  thumbRect = {double(thumbOffsetX), double(thumbOffsetY), double(thumbWidth), double(thumbHeight)};
  // The middle of the thumbnail, which evalNavigator turns into a scroll of 0, 0.
  naviPointX = thumbWidth / 2 + thumbOffsetX;
  naviPointY = thumbHeight / 2 + thumbOffsetY;
}

QuoExtPlugin::NavDrawing QuoExtPlugin::DrawNavigation() const {
  NavDrawing d;
  // No thumbnail, or an image or filter area without size: nothing to divide by.
  const int W = ctx.filterWidth, H = ctx.filterHeight, Z = std::max(zoom, 1);
  const int tw = thumbWidth, th = thumbHeight, ox = thumbOffsetX, oy = thumbOffsetY;
  if (!naviThumb || W < 1 || H < 1 || tw < 1 || th < 1) return d;
  d.thumb = naviThumb.get();
  d.thumbRect = thumbRect;
  // The source rectangle in reduced pixels, from the scaled filter rectangle's corner.
  const int64_t l = ctx.inRect.left - ctx.filterRect.left / Z, t = ctx.inRect.top - ctx.filterRect.top / Z;
  const int64_t r = ctx.inRect.right - ctx.filterRect.left / Z, b = ctx.inRect.bottom - ctx.filterRect.top / Z;
  // Reduced pixels go back to full size and then to the thumbnail's scale: l = 250 at zoom 4, with
  // W = 4000 and tw = 200, gives 50 plus the offset. The 64-bit corners keep these products from
  // overflowing an int.
  int x = int((Z * l * tw) / W + ox);
  int y = int((t * Z * th) / H + oy);
  int w = int((tw * Z * (r - l)) / W);
  int h = int((Z * th * (b - t)) / H);
  // Truncation can leave the frame one pixel short of the thumbnail's edge; this closes the gap.
  if (x + w == ox + tw - 1) ++w;
  if (y + h == oy + th - 1) ++h;
  if (std::min(w, h) >= 10) {
    d.frame = {double(x), double(y), double(w), double(h)};
    return d;
  }
  // Too small to see: enlarged about its centre to a smaller side of 10, in proportion.
  int nw = 10, nh = 10;
  // A frame of 4 by 8 becomes 10 by 20. A side of 0 gives no proportion, so the result is then 10
  // by 10.
  if (w < h)
    nh = w > 0 ? int(std::trunc(h * 10.0 / w)) : 10;
  else
    nw = h > 0 ? int(std::trunc(w * 10.0 / h)) : 10;
  const int nx = int(std::trunc(x + w / 2.0 - nw / 2.0)), ny = int(std::trunc(y + h / 2.0 - nh / 2.0));
  d.frame = {double(nx), double(ny), double(nw), double(nh)};
  d.white = true;
  return d;
}

// Turns the point into an absolute scroll measured from the thumbnail's middle. With a filter
// width of 4000, zoom 4 and a thumbnail of 200, position 150 gives 1000 * 50 / 200 = 250.
int QuoExtPlugin::evalNavigator() {
  const int tw = thumbWidth, th = thumbHeight, Z = std::max(zoom, 1);
  if (tw > 0 && th > 0) {
    const int px = std::clamp(naviPointX - thumbOffsetX, 0, tw - 1);
    const int py = std::clamp(naviPointY - thumbOffsetY, 0, th - 1);
    const int dx = ((ctx.filterWidth / Z) * (px - tw / 2)) / tw;
    const int dy = ((ctx.filterHeight / Z) * (py - th / 2)) / th;
    scrollPreview(1, dx, dy, 0);
  }
  // The scroll above ran without a redraw, so this action is what brings the preview up to date;
  // this one evData value leaves it out.
  if (ctx.evData != -123456) doAction(CTLACTION_PREVIEW);
  return triggerEvent(naviCtl, EV_REFRESH, 0);
}

// Takes the point as a distance, not a position: no offset is subtracted and mode 0 adds the
// result to the scroll. With the same sizes as above, 10 gives 50.
int QuoExtPlugin::evalNavigatorMove() {
  const int tw = thumbWidth, th = thumbHeight, Z = std::max(zoom, 1);
  if (tw > 0 && th > 0) {
    const int dx = ((ctx.filterWidth / Z) * naviPointX) / tw;
    const int dy = ((ctx.filterHeight / Z) * naviPointY) / th;
    scrollPreview(0, dx, dy, 0);
  }
  return triggerEvent(naviCtl, EV_REFRESH, 0);
}

// Mode 1 sets the scroll and mode 0 adds to it; another mode keeps it but still sets up the filter
// record.
int QuoExtPlugin::scrollPreviewQuo(int mode, int dx, int dy, int redraw) {
  if (mode == 1) {
    scroll.h = dx;
    scroll.v = dy;
  } else if (mode == 0) {
    scroll.h += dx;
    scroll.v += dy;
  }
  SetupFilterRecordForProxy(zoom, scroll);
  if (redraw && abortCode == 0) {
    if (params.optionFlags & 0x80000000u) DoFilterRect();
    UpdateProxyItem();
  }
  return 1;
}

int QuoExtPlugin::scrollPreview(int mode, int dx, int dy, int redraw) {
  scrollPreviewQuo(mode, dx, dy, redraw);
  // Scales a copy, so ctx.filterRect keeps its full size. X and Y become the size of the reduced
  // filter area, and x0 to y1 the visible part counted from its corner.
  VRect scaled = ctx.filterRect;
  ScaleRect(&scaled, 1, std::max(zoom, 1));
  ctx.X = scaled.right - scaled.left;
  ctx.Y = scaled.bottom - scaled.top;
  ctx.x0 = ctx.inRect.left - scaled.left;
  ctx.y0 = ctx.inRect.top - scaled.top;
  ctx.x1 = ctx.x0 + (ctx.inRect.right - ctx.inRect.left);
  ctx.y1 = ctx.y0 + (ctx.inRect.bottom - ctx.inRect.top);
  return 1;
}

// ------------------------------------------------------------------ preset lists

int QuoExtPlugin::getCtlGroupState(int n, int g) {
  auto* l = validCtl(n) ? dynamic_cast<PresetListView*>(ctl[n].view) : nullptr;
  return l ? l->getCtlGroupState(g) : 0;
}

void QuoExtPlugin::setCtlGroupState(int n, int g, int state) {
  if (auto* l = validCtl(n) ? dynamic_cast<PresetListView*>(ctl[n].view) : nullptr) l->setCtlGroupState(g, state);
}

// ------------------------------------------------------------------ hue bar

void QuoExtPlugin::drawHueSlider(int a, int r, uint32_t colour) {
  QuoBitmap* bm = hueBarImage.get();
  if (!hueBarView || !bm) return;
  // The lowest 8 rows are kept for the markers, the rest shows the hues.
  const int W = int(hueBarView->frame().w), H = int(hueBarView->frame().h), S = H - 8;
  if (W < 1) return;
  const int start = getArray(a, r, 1, 0), end = getArray(a, r, 2, 0);
  // Maps 0..255 to the bar's width: 64 on a bar of 300 gives 75.
  const int m1 = start * W / 256, m2 = end * W / 256;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (y < S) {
        const int hue = (x * 255) / W;
        SetRGBAPixel(bm, x, y, ::hsl2rgb(hue, 255, 128, 0, 255), ::hsl2rgb(hue, 255, 128, 1, 255),
                     ::hsl2rgb(hue, 255, 128, 2, 255), 255);
      } else {
        SetRGBAPixel(bm, x, y, 255, 255, 255, 0);
      }
    }
  const int cr = int(colour & 255), cg = int((colour >> 8) & 255), cb = int((colour >> 16) & 255);
  for (const int m : {m1, m2}) {
    // Each marker is a triangle widening from 1 pixel at row S to 9 at S + 4, with a stem of two
    // rows down to the range line in the last row.
    for (int k = 0; k <= 4; ++k)
      for (int x = m - k; x <= m + k; ++x) SetRGBAPixel(bm, x, S + k, cr, cg, cb, 255);
    for (int y = 1; y < S; y += 2) SetRGBAPixel(bm, m, y, 0, 0, 0, 255);
    SetRGBAPixel(bm, m, H - 3, cr, cg, cb, 255);
    SetRGBAPixel(bm, m, H - 2, cr, cg, cb, 255);
  }
  auto bar = [&](int from, int to) {
    for (int x = from; x <= to; ++x) SetRGBAPixel(bm, x, H - 1, cr, cg, cb, 255);
  };
  // An end below the start means the range runs through the right edge and on from the left, so
  // the line is drawn in two pieces.
  if (m2 < m1) {
    if (m1 <= W) bar(m1, W - 1);
    if (m2 >= 0) bar(0, m2);
  } else {
    bar(m1, m2);
  }
}
