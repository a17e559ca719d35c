#pragma once
// The framework's views over the toolkit's canvases: the preview view with its mouse intake and
// cursor, the histogram view, and the colour panel object of one colour pick.
#include <cstdint>

#include "AkView.h"
#include "QuoSDK.h"

class QuoPreview;

// Base view: the owning plug-in and a fill colour; flipped (row 0 on top). The toolkit's canvas
// is the one the dialog made for the control, asked for each time: it goes when the dialog closes.
class QuoViewTX {
 public:
  explicit QuoViewTX(QuoPreview* q) : m_pQL(q) {}
  virtual ~QuoViewTX() = default;
  virtual ak::Canvas* canvas() const = 0;
  // Sets up the dialog's canvas once the controls exist.
  void attach();
  virtual bool isFlipped() const { return true; }
  // 0x00BBGGRR, or -1 for no fill.
  void setMyColor(int colour);
  int fillColor() const { return m_fillColor; }

 protected:
  QuoPreview* m_pQL;
  int m_fillColor = -1;
};

class QuoProxyViewTX : public QuoViewTX {
 public:
  using QuoViewTX::QuoViewTX;
  ak::Canvas* canvas() const override;
  void attach();
  // Shows the rendered output now.
  void setNeedsDisplay();
  // Shows a pixel map of 8-bit samples itself, at (dstCol, dstRow) points from the top-left,
  // for a host that was handed no painter to draw it with.
  void showPixelMap(const PSPixelMap& map, int dstRow, int dstCol, double backingScale);
  double getCurrentViewScale() const;
  void mouse(const ak::MouseEvent& e);
  void myMouseEntered();
  void myMouseExited();
  void setCursorIndex(int i);
  int getCursorIndex() const { return m_CursorIdx; }
  void setCursor(const ak::Cursor* c);
  const ak::Cursor* getCursor() const { return m_Cursor; }
  // The view's frame in window coordinates (points, origin bottom-left).
  ak::Rect windowFrame() const;
  ak::Point mouseDownPoint() const { return m_mouseDownPoint; }

 private:
  ak::Point imagePoint(ak::Point viewPoint) const;
  void send(int event, ak::Point imagePoint);
  void applyCursor();

  const ak::Cursor* m_Cursor = nullptr;
  int m_CursorIdx = 0;
  ak::Point m_mouseDownPoint{};
  ak::Rect m_frame{};
  bool controlDown_ = false;  // the left press came with Control: it counts as the right button
};

class QuoHistoViewTX : public QuoViewTX {
 public:
  using QuoViewTX::QuoViewTX;
  ak::Canvas* canvas() const override;
  bool isFlipped() const override { return false; }
  // Draws the histogram image scaled into the view while a histogram is computed.
  void setNeedsDisplay();
};

// One modal colour pick: the controls follow the colour while the panel is open.
class QuoColorPanelTX {
 public:
  explicit QuoColorPanelTX(QuoPreview* q) : m_pQL(q) {}
  void setControl(int n) { m_idxControl = n; }
  void setColorIsForPreview(bool on) { m_bColorIsForPreview = on; }
  // Runs the panel from colour; the chosen colour, or -1 when cancelled or closed.
  int getColor(int colour, const char* prompt);
  // The panel's colour moved: the control (and the preview) follow it.
  void changeColor(uint32_t colour);

 private:
  QuoPreview* m_pQL;
  int m_idxControl = -1;
  bool m_bColorIsForPreview = false;
  int m_outColor = -1;
};
