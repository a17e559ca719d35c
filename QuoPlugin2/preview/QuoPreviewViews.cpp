/*
 * Connects the dialog's canvases to the shared QuoPreview object: mouse events become pan calls
 * and control events, a pixel map becomes an RGBA picture, and a colour panel's moves reach a
 * control. The views store no canvas pointer but fetch it for each use, so they survive a dialog
 * closing. The preview's attach has to run once its canvas exists, because it installs the mouse
 * handler and records the scale. Pan state lives in QuoPreview, while the press point and Control
 * flag stay in the view.
 */
#include "QuoPreviewViews.h"

#include <algorithm>
#include <vector>

#include "QuoPreview.h"

void QuoViewTX::attach() {
  ak::Canvas* c = canvas();
  if (!c) return;
  c->setFlipped(isFlipped());
  if (m_fillColor >= 0) c->setFillColor(uint32_t(m_fillColor));
}

// The colour is stored even without a canvas, so one set before the dialog exists is applied later
// by attach.
void QuoViewTX::setMyColor(int colour) {
  if (colour == m_fillColor) return;
  m_fillColor = colour;
  ak::Canvas* c = canvas();
  if (!c) return;
  if (colour < 0) c->clearFill();
  else c->setFillColor(uint32_t(colour));
  c->setNeedsDisplay();
}

// ---- preview view -----------------------------------------------------------------------------

ak::Canvas* QuoProxyViewTX::canvas() const { return m_pQL->previewView; }

// Not virtual: it hides the base version, so it calls that itself and must be reached through the
// derived type.
void QuoProxyViewTX::attach() {
  QuoViewTX::attach();
  ak::Canvas* c = canvas();
  if (!c) return;
  m_frame = c->frame();
  m_pQL->backingScaleFactor = getCurrentViewScale();
  // The handler captures this view, which must therefore outlive the canvas's use of it.
  c->setMouseHandler([this](const ak::MouseEvent& e) { mouse(e); });
  applyCursor();
}

// The toolkit's canvas gives no painter of its own: the host is handed none, and the view shows
// the map itself.
void QuoProxyViewTX::setNeedsDisplay() {
  ak::Canvas* c = canvas();
  if (!c) return;
  m_pQL->ShowOutputBuffer(nullptr);
  c->setNeedsDisplay();
}

// The toolkit draws in points; the host is told the screen's scale only when it draws at it.
void QuoProxyViewTX::showPixelMap(const PSPixelMap& map, int dstRow, int dstCol, double backingScale) {
  ak::Canvas* c = canvas();
  const int w = map.bounds.right - map.bounds.left, h = map.bounds.bottom - map.bounds.top;
  if (!c || !map.baseAddr || w <= 0 || h <= 0) return;
  const int mode = map.imageMode;
  const bool grey = mode == 1 || mode == 2 || mode == 8;
  const bool converted = mode == 4 || mode == 9;  // CMYK and Lab through the host's conversion
  if (!grey && !converted && mode != 3 && mode != 7) return;
  const int samples = grey ? 1 : mode == 4 ? 4 : 3;
  // A larger colBytes just skips extra bytes per pixel; a smaller one would make the reads below
  // run into the next pixel.
  if (map.colBytes < samples) return;
  const auto* base = static_cast<const uint8_t*>(map.baseAddr);
  const PSPixelMask* mask = map.masks && map.masks->maskData ? map.masks : nullptr;
  // The product is formed in 64 bits, since a 30000 x 20000 map needs 2.4 billion bytes, more than
  // an int holds.
  std::vector<uint8_t> rgba(size_t(int64_t(w) * h * 4));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* s = base + int64_t(y) * map.rowBytes + int64_t(x) * map.colBytes;
      uint8_t* d = &rgba[size_t((int64_t(y) * w + x) * 4)];
      if (grey) {
        d[0] = d[1] = d[2] = s[0];
      } else {
        // The samples are copied because the conversion overwrites its argument, and the caller's
        // map must stay unchanged.
        uint8_t b[4] = {s[0], s[1], s[2], samples == 4 ? s[3] : uint8_t(0)};
        if (converted) m_pQL->convertColor(mode == 4 ? QUO_SPACE_CMYK : QUO_SPACE_LAB, QUO_SPACE_RGB, b);
        d[0] = b[0], d[1] = b[1], d[2] = b[2];
      }
      // The mask value becomes the alpha; without a mask each pixel is opaque.
      d[3] = mask ? static_cast<const uint8_t*>(mask->maskData)[int64_t(y) * mask->rowBytes +
                                                                int64_t(x) * mask->colBytes]
                  : 255;
    }
  // Pixels are divided by the scale to get points: a map 400 wide at scale 2 covers 200 points.
  const double s = backingScale > 0 ? backingScale : 1.0;
  c->setPicture(rgba.data(), w, h, int64_t(w) * 4, 4, {double(dstCol), double(dstRow), w / s, h / s});
}

double QuoProxyViewTX::getCurrentViewScale() const { return 1.0; }

// Converts two opposite corners and reorders them, because the flipped view counts y downwards and
// the window upwards. A view 200 high with its top at window y 500 gives corners 500 and 300,
// hence y 300 and height 200.
ak::Rect QuoProxyViewTX::windowFrame() const {
  ak::Canvas* v = canvas();
  if (!v) return {};
  const ak::Rect b = v->bounds();
  const ak::Point a = v->convertTo({0, 0}, nullptr);
  const ak::Point c = v->convertTo({b.w, b.h}, nullptr);
  return {std::min(a.x, c.x), std::min(a.y, c.y), std::abs(c.x - a.x), std::abs(c.y - a.y)};
}

// Goes through window coordinates, then CalcPreviewMouseLocation rewrites the point in place. The
// canvas is not checked here, so callers must have done it.
ak::Point QuoProxyViewTX::imagePoint(ak::Point viewPoint) const {
  ak::Point p = canvas()->convertTo(viewPoint, nullptr);
  m_pQL->CalcPreviewMouseLocation(p, windowFrame());
  return p;
}

void QuoProxyViewTX::send(int event, ak::Point imagePoint) {
  m_pQL->PerformControlAction(m_pQL->CTLINDEX_PREVIEW, event, 0, &imagePoint);
}

// The two click-drag modes: in mode 0 the left button pans, in mode 1 the right button does; a
// left press with Control counts as a right press.
void QuoProxyViewTX::mouse(const ak::MouseEvent& e) {
  ak::Canvas* view = canvas();
  if (!view) return;
  QuoPreview& q = *m_pQL;
  const bool leftPans = q.clickDragMode == 0;
  const bool control = e.modifiers & ak::ModControl;
  const ak::Point p = imagePoint(e.point);
  const bool left = e.button == ak::MouseButton::Left;
  const bool right = e.button == ak::MouseButton::Right;
  switch (e.type) {
    case ak::MouseEvent::Down:
      if (left && !control) {
        controlDown_ = false;
        m_mouseDownPoint = p;
        if (leftPans) q.BeginDrag(p);
        // Set before the event goes out, so code run by EV_LEFTDOWN already finds the button held.
        q.mouseUp = false;
        send(EV_LEFTDOWN, p);
      } else if (left || right) {
        // Kept for the whole press, so that releasing Control during the drag does not turn it
        // into a pan.
        controlDown_ = left;
        m_mouseDownPoint = p;
        if (!leftPans) q.BeginDrag(p);
        send(EV_RIGHTDOWN, p);
      }
      break;
    case ak::MouseEvent::Drag:
      if (left) {
        const ak::Rect b = view->bounds();
        // Outside the view a left drag does not pan. In a view 300 wide, x 350 is held at 299; the
        // inner max keeps the clamp's limits in order for an empty view.
        if (!b.contains(e.point)) {
          // Not converted: the window location held inside the view.
          const ak::Point inside{std::clamp(e.point.x, 0.0, std::max(b.w - 1, 0.0)),
                                 std::clamp(e.point.y, 0.0, std::max(b.h - 1, 0.0))};
          send(EV_DRAGOUTSIDE, view->convertTo(inside, nullptr));
        } else if (leftPans && !control && !controlDown_) {
          // Starts the pan from the press point, not the current one, so the distance already
          // moved is not lost.
          if (!q.dragInProgress) q.BeginDrag(m_mouseDownPoint);
          q.ProcessProxyDrag(p);
        } else {
          send(EV_LEFTDRAG, p);
        }
      } else if (right) {
        if (leftPans) {
          send(EV_RIGHTDRAG, p);
        } else {
          if (!q.dragInProgress) q.BeginDrag(m_mouseDownPoint);
          q.ProcessProxyDrag(p);
        }
      }
      break;
    case ak::MouseEvent::Up:
      if (left || right) {
        // The pan is closed before the button-up event is sent, so its receiver runs after
        // ProxyDragEnd.
        if (q.dragInProgress) q.ProxyDragEnd(p);
        if (left) q.mouseUp = true;
        send(left ? EV_LEFTUP : EV_RIGHTUP, p);
      }
      break;
    default:
      break;
  }
}

void QuoProxyViewTX::myMouseEntered() { applyCursor(); }

// Clears only the canvas's cursor; m_Cursor is kept, so entering again restores it.
void QuoProxyViewTX::myMouseExited() {
  if (ak::Canvas* c = canvas()) c->setCursor(nullptr);
}

void QuoProxyViewTX::setCursorIndex(int i) {
  m_CursorIdx = i;
  const auto& list = m_pQL->cursors;
  // The pointer is borrowed from the list, so the entry must live as long as it is set here. An
  // index out of range gives no cursor.
  m_Cursor = i >= 0 && size_t(i) < list.size() ? list[size_t(i)].get() : nullptr;
  applyCursor();
}

void QuoProxyViewTX::setCursor(const ak::Cursor* c) {
  m_Cursor = c;
  applyCursor();
}

// A canvas shows its cursor only while the mouse is over it.
void QuoProxyViewTX::applyCursor() {
  if (ak::Canvas* c = canvas()) c->setCursor(m_Cursor);
}

// ---- histogram view ---------------------------------------------------------------------------

ak::Canvas* QuoHistoViewTX::canvas() const { return m_pQL->histoView; }

// Without computed counts or an image the picture is cleared, so an outdated histogram does not
// stay visible.
void QuoHistoViewTX::setNeedsDisplay() {
  ak::Canvas* c = canvas();
  if (!c) return;
  const QuoBitmap* im = m_pQL->histoImage.get();
  if (m_pQL->histoComputed && im) c->setPicture(im->pixels.data(), im->width, im->height, im->rowBytes, 4, c->bounds());
  else c->clearPicture();
  c->setNeedsDisplay();
}

// ---- colour panel -----------------------------------------------------------------------------

int QuoColorPanelTX::getColor(int colour, const char* prompt) {
  // The previous panel is put back afterwards, so a pick opened during another returns the role to
  // it.
  QuoColorPanelTX* outer = m_pQL->activeColorPanel;
  m_pQL->activeColorPanel = this;
  const auto chosen = m_pQL->modalServices().colorPanel(uint32_t(colour) & 0xFFFFFF, prompt ? prompt : "");
  m_pQL->activeColorPanel = outer;
  // Colours are cut to 24 bits, so -1 cannot be mistaken for a chosen one.
  m_outColor = chosen ? int(*chosen & 0xFFFFFF) : -1;
  return m_outColor;
}

void QuoColorPanelTX::changeColor(uint32_t colour) {
  // With no control set, moves are ignored and only getColor's result counts.
  if (m_idxControl == -1) return;
  m_pQL->followColour(m_idxControl, int(colour & 0xFFFFFF), m_bColorIsForPreview);
}
