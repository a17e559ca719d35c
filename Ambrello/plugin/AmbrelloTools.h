// The preview tools: hand, drag-adjust eyedropper, cross, brush and split drag. The arithmetic
// is plain functions (tested without a dialog); AmbrelloTools applies it to the plug-in.
#pragma once

#include "AMRender.h"
#include "AMState.h"
#include "QuoDialog.h"
#include "QuoPixels.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ambrello {

enum Tool { kToolHand = 0, kToolEyedropper = 1, kToolCross = 2, kToolBrush = 3, kToolSplit = 4 };
// The data of a hold button's event that activates its tool without opening its menu.
inline constexpr int kActivateWithoutMenu = 0x123456;

// The preview's cursor list: 0 hand, 1 eyedropper, 2 split V, 3 split H, 4 cross, 5 slider
// adjust, 6 curve adjust, 7 the brush (drawn at run time, no file).
extern const MyCursorInfo kAmbrelloCursors[8];

// A sample of the 0..255 scale: 16-bit samples (0..32768) divided by 128.5.
int sample8(int v, bool deep);
// Average colour around (x, y) over (2r + 1)² pixels clamped into the 0..w-1, 0..h-1 preview
// image, as 0x00BBGGRR.
uint32_t sampleColor(const QuoPixels& p, int w, int h, int x, int y, int r);
// Luminance (213 R + 715 G + 72 B) / 1000.
int luminance(int r, int g, int b);
// Input tone of a curve pick: curve 0 the channel mean (luminance with Sat Fix), 1 and 2
// luminance, 3..5 red, green, blue, 6 saturation (luminance when tonal).
int curvePickTone(int curve, int r, int g, int b, bool satFix, bool tonal);

// The point an eyedropper pick adjusts: a point on the input xv, else the first point within 12
// of it moved onto xv, else (xv, xv) added; -1 when the curve is full. value is its output.
struct CurvePick {
  int index = -1;
  int value = 0;
};
CurvePick pickCurvePoint(int (*points)[2], int& count, int xv);

// Drag distance: the horizontal move when it is the larger, else the vertical one upwards.
int dragDistance(int dx, int dy);
// A slider dragged by d pixels over a slider of `width` points with range lo..hi.
int sliderDragValue(int start, int lo, int hi, int width, int d);

// The selective range of a 3 × 3 pick: 8 (gray) when the saturations sum below 144 and gray is
// allowed, else the range whose hue marks hold the mean hue; -1 when none does.
int pickRange(const int hues[9], const int sats[9], const int (*borders)[7], bool grayAllowed);

// Cross centre offset from the preview centre, in image pixels.
void crossCentre(int x, int y, int w, int h, int reduction, int* ox, int* oy);
// Offset slider of the linear variants: y × 255 / h.
int crossOffset(int y, int h);

// The blown-highlight share of the piece: "label: 1.25%".
std::string blownHighlightText(const char* label, int64_t count, int64_t area);
// The frame's width in pixels: min(Wf, Hf) × (sum of its three widths) / 4000.
int frameWidthPixels(int wf, int hf, int widths);

// x of the swatch borderer framing colour button r (buttons 25 points apart; 7 and above
// frame the last button).
int swatchBordererX(int r, int firstX, int lastX);

}  // namespace ambrello

class AmbrelloPlugin;

// The tool state and the preview and tool-button events of the dialog.
class AmbrelloTools {
 public:
  explicit AmbrelloTools(AmbrelloPlugin& p) : p_(p) {}
  // True when n's event is a tool's; *result is OnCtl's result.
  bool onCtl(int n, int* result);
  // Activates a tool as a click on its button does.
  void activate(int tool);
  // After a preview render: the blown-highlight text and the histogram of the info tab.
  void afterRender(int64_t blownPixels, int64_t area);
  // After a render: the navigator, the frame-width text and the undo buttons.
  void afterFilter();
  // The swatch borderer 158 onto the colour button of its range (150..157).
  void placeSwatchBorderer();
  // The tool buttons of the top bar.
  void createButtons();
  // The preview's source pixels.
  const QuoPixels& sourcePixels() { return source(); }

  // The small per-page tool buttons show which tool and target are in use.
  void setTabIcons();
  // An image button's picture; its text keeps the image's name.
  void showImage(int n, const std::string& name);
  // Undo and redo show whether they can act.
  void showUndoButtons();
  // The images of the top bar's tool buttons for the active tool and the mode.
  void showToolImages();
  // The brush mask (array 90) and the last stroke (91) for the render, when they exist.
  void brushParams(ambrello::AMParams& params);
  // Remembers the brush panel's rows that box 379 moves.
  void layoutBrushGroup();
  // Merges the last stroke into the mask.
  void mergeStroke();
  // On OK: a pending stroke merged into the mask, the stroke dropped.
  void commitStroke();

  bool doEyedropper = false, doCross = false, doBrush = false;
  int ctlnr = -1, ctlval = 0;
  int usedBrushMode = 1;
  int brushXOld = -1, brushYOld = -1;

 private:
  // Hold buttons: activation by click (data kActivateWithoutMenu) or hold (its menu).
  int activateHeld(int tool, int data);
  int toolMenu(int tool);
  bool onSmallButton(int n, int* result);
  // Brush (AmbrelloBrush.cpp).
  bool onBrushControl(int n, int event, int* result);
  int brushDown(int x, int y);
  int brushDrag(int x, int y);
  int brushThreads() const;
  bool brushArraysFit(int n) const;
  void createBrushCursor(int r);
  int brushCursorRadius() const;
  void showBrushCursor();
  bool brushPageShown() const;
  void showSwatchColour(uint32_t colour);
  std::vector<uint8_t> stamp_;
  int stampSize_ = 0;
  int rowY_[5] = {};
  bool menuOpen_[3] = {};

  int onPreview();
  int eyedropperDown(int x, int y);
  int eyedropperDrag(int x, int y);
  int crossDown(int x, int y);
  int crossDrag(int x, int y);
  int splitDrag(int x, int y);
  void resetCross();
  void splitCursor();
  int reduction() const;
  const QuoPixels& source();
  bool allowed(int tool) const;

  AmbrelloPlugin& p_;
  int oldx_ = 0, oldy_ = 0;
};
