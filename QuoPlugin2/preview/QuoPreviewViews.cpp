#include "QuoPreviewViews.h"

#include <algorithm>

#include "QuoPreview.h"

void QuoViewTX::attach() {
  ak::Canvas* c = canvas();
  if (!c) return;
  c->setFlipped(isFlipped());
  if (m_fillColor >= 0) c->setFillColor(uint32_t(m_fillColor));
}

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

void QuoProxyViewTX::attach() {
  QuoViewTX::attach();
  ak::Canvas* c = canvas();
  if (!c) return;
  m_frame = c->frame();
  m_pQL->backingScaleFactor = getCurrentViewScale();
  c->setMouseHandler([this](const ak::MouseEvent& e) { mouse(e); });
  applyCursor();
}

// The toolkit's canvas gives no painter of its own: the host is handed none and draws the map
// into the preview view it knows.
void QuoProxyViewTX::setNeedsDisplay() {
  ak::Canvas* c = canvas();
  if (!c) return;
  m_pQL->ShowOutputBuffer(nullptr);
  c->setNeedsDisplay();
}

// The toolkit draws in points; the host is told the screen's scale only when it draws at it.
double QuoProxyViewTX::getCurrentViewScale() const { return 1.0; }

ak::Rect QuoProxyViewTX::windowFrame() const {
  ak::Canvas* v = canvas();
  if (!v) return {};
  const ak::Rect b = v->bounds();
  const ak::Point a = v->convertTo({0, 0}, nullptr);
  const ak::Point c = v->convertTo({b.w, b.h}, nullptr);
  return {std::min(a.x, c.x), std::min(a.y, c.y), std::abs(c.x - a.x), std::abs(c.y - a.y)};
}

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
        q.mouseUp = false;
        send(EV_LEFTDOWN, p);
      } else if (left || right) {
        controlDown_ = left;
        m_mouseDownPoint = p;
        if (!leftPans) q.BeginDrag(p);
        send(EV_RIGHTDOWN, p);
      }
      break;
    case ak::MouseEvent::Drag:
      if (left) {
        const ak::Rect b = view->bounds();
        if (!b.contains(e.point)) {
          // Not converted: the window location held inside the view.
          const ak::Point inside{std::clamp(e.point.x, 0.0, std::max(b.w - 1, 0.0)),
                                 std::clamp(e.point.y, 0.0, std::max(b.h - 1, 0.0))};
          send(EV_DRAGOUTSIDE, view->convertTo(inside, nullptr));
        } else if (leftPans && !control && !controlDown_) {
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

void QuoProxyViewTX::myMouseExited() {
  if (ak::Canvas* c = canvas()) c->setCursor(nullptr);
}

void QuoProxyViewTX::setCursorIndex(int i) {
  m_CursorIdx = i;
  const auto& list = m_pQL->cursors;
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
  QuoColorPanelTX* outer = m_pQL->activeColorPanel;
  m_pQL->activeColorPanel = this;
  const auto chosen = m_pQL->modalServices().colorPanel(uint32_t(colour) & 0xFFFFFF, prompt ? prompt : "");
  m_pQL->activeColorPanel = outer;
  m_outColor = chosen ? int(*chosen & 0xFFFFFF) : -1;
  return m_outColor;
}

void QuoColorPanelTX::changeColor(uint32_t colour) {
  if (m_idxControl == -1) return;
  m_pQL->followColour(m_idxControl, int(colour & 0xFFFFFF), m_bColorIsForPreview);
}
