// The plug-in base of the extended build: 400 control records with the extended control kinds,
// the navigator, the hue bar's bitmap and the curve grid's picture, the bracket keys and the
// event that follows a drag of the preview.
#pragma once

#include "QuoPlugin.h"
#include "QuoWidgets.h"

#include <memory>
#include <string>

class QuoExtPlugin : public QuoPlugin {
 public:
  explicit QuoExtPlugin(const QuoConfig& config);
  ~QuoExtPlugin() override;

  // --- navigator ---
  QuoNavViewClsName* naviView = nullptr;
  int naviCtl = -1;
  int naviPointX = 0, naviPointY = 0;
  std::unique_ptr<QuoBitmap> naviThumb;
  int naviCtlWidth = 0, naviCtlHeight = 0;
  int thumbWidth = 0, thumbHeight = 0;
  int thumbOffsetX = 0, thumbOffsetY = 0;
  ak::Rect thumbRect;

  // What DrawNavigation puts into the navigator: the thumbnail in its rectangle and the frame
  // of the visible area, red, or white when enlarged to a smaller side of 10.
  struct NavDrawing {
    const QuoBitmap* thumb = nullptr;
    ak::Rect thumbRect, frame;
    bool white = false;
  };
  void InitNavi();
  NavDrawing DrawNavigation() const;
  int evalNavigator();
  int evalNavigatorMove();
  int scrollPreviewQuo(int mode, int dx, int dy, int redraw);
  int scrollPreview(int mode, int dx, int dy, int redraw);

  // --- preset lists (kind 53) ---
  int getCtlGroupState(int n, int g);
  void setCtlGroupState(int n, int g, int state);

  // --- hue bar and curve grid ---
  HueBarAM* hueBarView = nullptr;
  // Painted by drawHueSlider and drawn by the hue bar; filters create it at the bar's size.
  std::unique_ptr<QuoBitmap> hueBarImage;
  // Drawn by the curve grid; the filter owns and releases it.
  QuoBitmap* curveGridImage = nullptr;
  // Paints the hue bar for row r of user array a (start at (r, 1, 0), end at (r, 2, 0)) with
  // markers in colour (0x00BBGGRR).
  void drawHueSlider(int a, int r, uint32_t colour);

  // The layout name of the keyboard ("German" maps the bracket keys to its own characters).
  std::string keyboardLayout;

 protected:
  void ProcessKeyDown(char32_t c) override;
  void ControlActionStarting(int n, const ak::Point* point) override;
  void PreviewScrolled() override;
  void DlgCleanupExtra() override;
};

// The bracket key code for a character typed on a layout: 91 "[", 93 "]", 0 none.
int bracketKeyCode(char32_t c, const std::string& layout);
