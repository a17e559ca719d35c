/*
 * Runs the preview's five tools: hand, eyedropper, cross, brush and split. onCtl receives the
 * events; activating a tool sets the drag mode, cursor and images, and the values of buttons 341
 * to 343 say what the eyedropper, cross and brush act on. A press in the preview fixes the target
 * and its starting value, drags compute from that start, and the release clears the drag flags.
 * The free functions at the top hold the arithmetic without touching the plugin, and the last
 * methods refresh the dialog after a render.
 */
#include "AmbrelloTools.h"

#include "AMCurves.h"
#include "AmbrelloBrush.h"
#include "AmbrelloPlugin.h"
#include "QuoColor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ambrello {

// The order matches the numbers passed to setPreviewCursor below: 0 hand, 1 eyedropper, 2 and 3
// split views, 4 cross, 5 a slider drag, 6 a curve drag.
const MyCursorInfo kAmbrelloCursors[8] = {
    {"Hand.tif", 8, 7}, {"EyeDropper.tif", 0, 15}, {"MoveV.tif", 7, 7}, {"MoveH.tif", 7, 7},
    {"Cross.tif", 6, 10}, {"113.tif", 13, 4},      {"114.tif", 26, 12}, {"", 0, 0},
};

// Deep samples are scaled so that 32768 becomes 255 and 16384 becomes 127; dividing by 128 would
// give 256 at the top.
int sample8(int v, bool deep) { return deep ? int(v / 128.5) : v; }

// Averages a square of 2r + 1 pixels a side, so r = 1 takes nine, and packs the result with red in
// the low byte. An image without pixels gives 0, and a single channel serves as red, green and
// blue.
uint32_t sampleColor(const QuoPixels& p, int w, int h, int x, int y, int r) {
  if (w <= 0 || h <= 0) return 0;
  r = std::max(r, 0);
  int64_t sum[3] = {};
  for (int j = -r; j <= r; ++j)
    for (int i = -r; i <= r; ++i) {
      // Positions past an edge repeat the edge pixel, so the divisor stays the full square even in
      // a corner.
      const int cx = std::clamp(x + i, 0, w - 1), cy = std::clamp(y + j, 0, h - 1);
      for (int z = 0; z < 3; ++z) sum[z] += sample8(src(p, cx, cy, p.channels == 1 ? 0 : z), p.deep());
    }
  const int64_t n = int64_t(2 * r + 1) * (2 * r + 1);
  return uint32_t(sum[0] / n) | uint32_t(sum[1] / n) << 8 | uint32_t(sum[2] / n) << 16;
}

// The weights add up to 1000, so equal channels keep their value and 8-bit input stays within
// 0..255.
int luminance(int r, int g, int b) { return (213 * r + 715 * g + 72 * b) / 1000; }

// Gives the 0..255 tone at which a picked colour meets the numbered curve. Curves 3 to 5 read one
// channel, and curve 6 reads saturation unless tonal is set, when it reads luminance like curves 1
// and 2.
int curvePickTone(int curve, int r, int g, int b, bool satFix, bool tonal) {
  switch (curve) {
    case 0: return satFix ? luminance(r, g, b) : (r + g + b) / 3;
    case 3: return r;
    case 4: return g;
    case 5: return b;
    case 6: return tonal ? luminance(r, g, b) : rgb2hsl(r, g, b, 1, QUO_HSL_SCALE8);
    default: return luminance(r, g, b);
  }
}

// Finds or makes the point a drag will move and returns its index with its present output. An
// exact match comes first, then a point less than 12 away, then a new one; a full curve gives an
// empty pick.
CurvePick pickCurvePoint(int (*points)[2], int& count, int xv) {
  // A point already on xv is taken as it is, so moving another onto it never makes two
  // points share an input.
  for (int k = 0; k < count; ++k)
    if (points[k][0] == xv) return {k, points[k][1]};
  for (int k = 0; k < count; ++k)
    if (std::abs(points[k][0] - xv) < 12) {
      // The point moves sideways to xv and keeps its output. The first one in reach is taken, not
      // the nearest. With inputs 100 and 105 and xv 108, 100 becomes 108 and passes its neighbour,
      // hence the sort and the new search for its index.
      const int out = points[k][1];
      points[k][0] = xv;
      sortCPArray(points, count);
      for (int i = 0; i < count; ++i)
        if (points[i][0] == xv) return {i, out};
    }
  if (count >= kMaxPoints) return {};
  // A new point starts on the diagonal, output equal to input.
  points[count][0] = points[count][1] = xv;
  ++count;
  sortCPArray(points, count);
  for (int i = 0; i < count; ++i)
    if (points[i][0] == xv) return {i, xv};
  return {};
}

// The longer direction of the drag counts, with right and up positive: dx 3, dy -10 gives 10. A
// tie goes to the vertical.
int dragDistance(int dx, int dy) { return std::abs(dy) < std::abs(dx) ? dx : -dy; }

// A drag as long as the slider is wide covers its whole range: from -100 to 100 at width 100, d =
// 50 adds 100. The product is 64-bit against overflow. The result is not limited here;
// eyedropperDrag does that.
int sliderDragValue(int start, int lo, int hi, int width, int d) {
  return start + int(int64_t(hi - lo) * d / std::max(width, 1));
}

int pickRange(const int hues[9], const int sats[9], const int (*b)[7], bool grayAllowed) {
  int satSum = 0, hueSum = 0;
  for (int i = 0; i < 9; ++i) satSum += sats[i], hueSum += hues[i];
  // Nine saturations adding up to less than 144 mean an average below 16, which counts as gray.
  if (satSum < 144 && grayAllowed) return 8;
  const int h = hueSum / 9;
  // Red lies across the ends of the hue scale, so it holds hues above one border or below the
  // other, where the other ranges need both conditions.
  if (h > b[0][1] || h < b[0][2]) return 0;
  if (b[1][1] < h && h < b[1][2]) return 1;
  // These borders are inclusive, so a hue shared by two ranges goes to the lower number.
  for (int r = 2; r <= 6; ++r)
    if (b[r][1] <= h && h <= b[r][2]) return r;
  return -1;
}

// Measures from the middle of the preview and scales to full-size pixels: x = 300 in a width of
// 400 at reduction 2 gives 200. Points left of or above the middle are negative.
void crossCentre(int x, int y, int w, int h, int reduction, int* ox, int* oy) {
  *ox = (x - w / 2) * reduction;
  *oy = (y - h / 2) * reduction;
}

// Maps the height in the preview to 0..255, and takes the middle value when there is no image.
// Positions outside the image are not limited here.
int crossOffset(int y, int h) { return h > 0 ? y * 255 / h : 128; }

// 50 pixels of 2000 give "2.50%" after the label; an area of 0 gives 0.00% instead of a division
// by zero.
std::string blownHighlightText(const char* label, int64_t count, int64_t area) {
  char text[300];
  std::snprintf(text, sizeof text, "%s: %.2f%%", label, area > 0 ? double(count) * 100.0 / double(area) : 0.0);
  return text;
}

// The widths are 4000ths of the shorter side: 100 on a 3000 x 2000 image makes 50 pixels. The
// 64-bit product keeps large images from overflowing.
int frameWidthPixels(int wf, int hf, int widths) { return int(int64_t(std::min(wf, hf)) * widths / 4000); }

// Swatches are 25 apart, so number 3 with the first at 10 gives 85. From 7 on the real place of
// the last one is used, and negative numbers count as 0.
int swatchBordererX(int r, int firstX, int lastX) { return r >= 7 ? lastX : firstX + 25 * std::max(r, 0); }

}  // namespace ambrello

using namespace ambrello;

namespace {
constexpr int kPreview = 397;
constexpr int kEyeButton = 341, kCrossButton = 342, kBrushButton = 343;
// Tool buttons of 340..344.
constexpr int kButtons[5] = {340, 341, 342, 343, 344};
// Controls a curve target drags and the sliders per selective range (gray is range 8).
constexpr int kRangeBase[4] = {142, 211, 111, 102};
}  // namespace

// Screen positions are multiplied by this, so a divisor below 1 must not get through.
int AmbrelloTools::reduction() const { return std::max(1, p_.zoomDivisor()); }

// Between renders the piece is not published: the preview's own source is set up again.
const QuoPixels& AmbrelloTools::source() {
  // The size can still be 0 afterwards, which is why onPreview tests it before a pick.
  if (p_.pixels().X <= 0 || p_.pixels().Y <= 0 || !p_.pixels().in) p_.restoreRect();
  return p_.pixels();
}

// Control 0 decides: 3 allows all five tools, 1 the eyedropper besides hand and split, other
// values hand and split alone.
bool AmbrelloTools::allowed(int tool) const {
  const int mode = p_.getCtlVal(0);
  if (tool == kToolEyedropper) return mode == 1 || mode == 3;
  if (tool == kToolCross || tool == kToolBrush) return mode == 3;
  return true;
}

namespace {
// On, off and unavailable images of the top bar's tool buttons.
constexpr const char* kToolImage[5] = {"hand", "eyedropper2", "cross2", "brush2", "splitdrag"};
// Only the "on" pictures are bitmaps: "hand_on.bmp", but "hand_off.png" and "hand_grey.png".
std::string toolImage(int tool, const char* state) {
  return std::string(kToolImage[tool]) + (std::strcmp(state, "on") == 0 ? "_on.bmp" : std::string("_") + state + ".png");
}
}  // namespace

void AmbrelloTools::showImage(int n, const std::string& name) {
  if (!p_.ctl[size_t(n)].view) return;
  p_.setCtlImage(p_.ctl[size_t(n)].view, name.c_str());
  p_.CopyCtlText(n, name.c_str());  // the image's name tells its state
}

void AmbrelloTools::showToolImages() {
  for (int t = 0; t < 5; ++t) {
    ak::View* v = p_.ctl[size_t(kButtons[t])].view;
    if (!v) continue;
    // Being active is tested first, so the current tool shows as on even when the mode does not
    // allow it.
    const char* state = t == p_.activeTool ? "on" : allowed(t) ? "off" : "grey";
    showImage(kButtons[t], toolImage(t, state));
    p_.enableCtl(kButtons[t], allowed(t) ? 3 : 1);
  }
}

void AmbrelloTools::activate(int tool) {
  // Set first, because the image and icon updates at the end read it.
  p_.activeTool = tool;
  switch (tool) {
    case kToolHand:
      p_.setClickDrag(0);
      p_.setPreviewCursor(0);
      break;
    case kToolSplit:
      p_.setClickDrag(1);
      // Views 0 and 1 have no split to drag, so view 2 is chosen before splitCursor reads the
      // control.
      if (p_.getCtlVal(39) < 2) p_.setCtlVal(39, 2);
      splitCursor();
      break;
    case kToolEyedropper:
      p_.setClickDrag(1);
      p_.setPreviewCursor(1);
      break;
    case kToolCross:
      p_.setClickDrag(1);
      p_.setPreviewCursor(4);
      break;
    default:
      // The brush sets no cursor here; activateHeld calls showBrushCursor for it.
      p_.setClickDrag(1);
      break;
  }
  // The hand and split boxes show the tool; the hold buttons' values are their tools' choices.
  p_.setCtlVal(340, tool == kToolHand ? 1 : 0);
  p_.setCtlVal(344, tool == kToolSplit ? 1 : 0);
  showToolImages();
  setTabIcons();
}

void AmbrelloTools::createButtons() {
  // On the top bar right of the preview slots, 22 points apart, with undo and redo.
  const int buttons[7] = {340, 341, 342, 343, 344, 294, 295};
  for (int k = 0; k < 7; ++k) {
    const int n = buttons[k];
    // The three tools with a menu get repeat buttons, so that a hold can open the menu while a
    // click just activates.
    const bool hold = n >= kEyeButton && n <= kBrushButton;
    p_.CreateCtl(n, hold ? CTLCLASS_REPEATBUTTON : CTLCLASS_IMAGECHECKBOX, findCtl(n)->text, CTLACTION_NONE,
                 389 + 22 * k, 568, 22, 22, 0, ak::MinYMargin | ak::MinXMargin | ak::MaxXMargin);
    p_.setCtlImage(p_.ctl[size_t(n)].view, findCtl(n)->text);
    p_.setCtlScripting(n, 0);
  }
  // The hold buttons keep the tool's choice: eyedropper target, cross target, brush mode.
  const int choice[3][2] = {{1, 18}, {1, 6}, {1, 2}};
  for (int t = 0; t < 3; ++t) {
    CTL& r = p_.ctl[size_t(kEyeButton + t)];
    const int v = r.val;
    r.minVal = choice[t][0], r.maxVal = choice[t][1];
    // A value already in range is kept, while 0 becomes 1, the first choice.
    r.val = std::clamp(v, r.minVal, r.maxVal);
  }
  p_.setCtlVal(340, p_.activeTool == kToolHand ? 1 : 0);
  p_.setCtlVal(344, p_.activeTool == kToolSplit ? 1 : 0);
}

// Lights a page's small button when its tool is active and aims at what that page shows now. The
// comparisons are the reverse of the choices made in onSmallButton, so the two must change
// together.
void AmbrelloTools::setTabIcons() {
  const bool eye = p_.activeTool == kToolEyedropper, cross = p_.activeTool == kToolCross,
             brush = p_.activeTool == kToolBrush;
  const int et = p_.getCtlVal(kEyeButton), ct = p_.getCtlVal(kCrossButton), bm = p_.getCtlVal(kBrushButton);
  auto icon = [&](int n, bool on, const char* name) {
    showImage(n, std::string(name) + (on ? "_on.bmp" : "_off.png"));
  };
  // Targets 1 to 7 are curves 0 to 6. The eyedropper's numbers skip 8, 13 and 15 because its menu
  // uses those as separators.
  icon(359, eye && et >= 1 && et <= 7 && et - 1 == p_.activeCurve(), "eyedropper");
  icon(360, eye && et >= 9 && et <= 12 && et - 9 == p_.getCtlVal(353), "eyedropper");
  icon(362, eye && et == 14, "eyedropper");
  for (int k = 0; k < 3; ++k) icon(366 + k, eye && et == 16 + k, "eyedropper");
  icon(361, cross && (ct == 1 || ct == 2) && p_.getCtlVal(354) == ct + 1, "cross");
  icon(371, cross && ct == 3, "cross");
  icon(363, cross && ct == 4, "cross");
  icon(369, cross && (ct == 5 || ct == 6) && p_.getCtlVal(1) == ct - 2, "cross");
  icon(364, brush && bm == kEraser, "eraser");
  icon(365, brush && bm == kBrush, "brush");
  if (p_.ctl[359].view) p_.ctl[359].view->setNeedsDisplay();
}

// The menu of a hold button: the tool's choices, the current one ticked; 0 when dismissed.
int AmbrelloTools::toolMenu(int tool) {
  QuoMenu* menu = p_.createPopupMenu(kButtons[tool]);
  const int current = p_.getCtlVal(kButtons[tool]);
  const bool advanced = p_.getCtlVal(0) == 3;
  // The tags are the button's own values, so the chosen tag can be stored without translation.
  auto item = [&](int tag, int text) { p_.insertMenuItem(menu, tag, p_.langText2(text), tag == current ? 8 : 0); };
  if (tool == kToolEyedropper) {
    static const int kCurveTexts[7] = {10, 11, 12, 22, 23, 24, 13};
    if (advanced) {
      for (int k = 0; k < 7; ++k) item(k + 1, kCurveTexts[k]);
      p_.insertMenuItem(menu, 8, "---", 0);
    }
    for (int k = 9; k <= 12; ++k) item(k, k + 5);
    if (advanced) {
      p_.insertMenuItem(menu, 13, "---", 0);
      item(14, 18);
      p_.insertMenuItem(menu, 15, "---", 0);
      for (int k = 16; k <= 18; ++k) item(k, k + 3);
    }
  } else if (tool == kToolCross) {
    for (int k = 1; k <= 6; ++k) item(k, k + 24);
  } else {
    item(kEraser, 2);
    item(kBrush, 3);
  }
  // While the menu is up the held button may report again; activateHeld then sees the flag and
  // opens no second menu. The index is tool - 1 as the hand has no menu.
  menuOpen_[tool - 1] = true;
  const int chosen = p_.trackPopupMenu(menu, POPUP_AT_CONTROL, p_.getCtlPos(kButtons[tool], 0),
                                       p_.getCtlPos(kButtons[tool], 1));
  menuOpen_[tool - 1] = false;
  p_.destroyMenu(menu);
  return chosen;
}

// Returns 0 and changes nothing when the mode does not allow the tool. Otherwise it activates the
// tool, offers the menu on a hold, and sets the cursor last, after the page change and menu are
// done.
int AmbrelloTools::activateHeld(int tool, int data) {
  if (!allowed(tool)) return 0;
  const bool menu = data != kActivateWithoutMenu && !menuOpen_[tool - 1];
  activate(tool);
  if (tool == kToolBrush) {
    p_.setCtlFocus();
    // The former page is read before it is overwritten, as the click event passes it on.
    const int page = p_.getCtlVal(310);
    p_.setCtlVal(310, 5);
    p_.setCtlVal(356, 0);
    p_.triggerEvent(310, EV_CLICK, page);
  }
  if (menu) {
    // A dismissed menu gives 0 and leaves the earlier choice in place.
    if (const int chosen = toolMenu(tool); chosen > 0) {
      p_.setCtlVal(kButtons[tool], chosen);
      if (tool == kToolEyedropper) p_.triggerEvent(4, EV_USER, 0);
      if (tool == kToolCross) p_.triggerEvent(5, EV_USER, 0);
      setTabIcons();
    }
  }
  if (tool == kToolBrush) {
    showBrushCursor();
    setTabIcons();
  } else {
    p_.setClickDrag(1);
    p_.setPreviewCursor(tool == kToolEyedropper ? 1 : 4);
  }
  return 1;
}

// The small tool buttons of the pages: the tool without its menu, then the page's choice.
bool AmbrelloTools::onSmallButton(int n, int* result) {
  int tool = -1, choice = 0;
  switch (n) {
    case 359: tool = kToolEyedropper, choice = p_.activeCurve() + 1; break;
    case 360: tool = kToolEyedropper, choice = p_.getCtlVal(353) + 9; break;
    case 362: tool = kToolEyedropper, choice = 14; break;
    case 366: case 367: case 368: tool = kToolEyedropper, choice = n - 366 + 16; break;
    case 361: tool = kToolCross, choice = p_.getCtlVal(354) - 1; break;
    case 363: tool = kToolCross, choice = 4; break;
    case 369: tool = kToolCross, choice = p_.getCtlVal(1) + 2; break;
    case 371: tool = kToolCross, choice = 3; break;
    default: return false;
  }
  if (p_.activeTool != tool) activateHeld(tool, kActivateWithoutMenu);
  // The limit keeps the button in its range when the page shows something without a target:
  // control 354 at 0 gives choice -1, stored as 1. The icons are refreshed afterwards since those
  // drawn during activation still used the old choice.
  p_.setCtlVal(kButtons[tool], std::clamp(choice, 1, tool == kToolEyedropper ? 18 : 6));
  setTabIcons();
  *result = 1;
  return true;
}

// The cross cursor wins when control 136 is on; otherwise the view picks between the two move
// cursors. Views below 2 leave the cursor as it is.
void AmbrelloTools::splitCursor() {
  const int view = p_.getCtlVal(39);
  if (p_.getCtlVal(136)) p_.setPreviewCursor(4);
  else if (view == 2 || view == 3) p_.setPreviewCursor(2);
  else if (view == 4 || view == 5) p_.setPreviewCursor(3);
}

// Returns whether the event was dealt with, and *result then holds the answer for it. Preview
// mouse events are taken first, and false lets the event go on to other handling.
bool AmbrelloTools::onCtl(int n, int* result) {
  const int event = p_.ctx.event;
  if (n == kPreview && (event == EV_MOUSEMOVE || event == EV_MOUSELEAVE || event == EV_LEFTDOWN || event == EV_LEFTUP ||
                        event == EV_LEFTDRAG)) {
    *result = onPreview();
    return true;
  }
  if (n == 340 && event == EV_CLICK) return activate(kToolHand), *result = 1, true;
  if (n == 344 && event == EV_CLICK) return activate(kToolSplit), *result = 1, true;
  if (n >= kEyeButton && n <= kBrushButton && (event == EV_CLICK || event == EV_REPEAT)) {
    // A click activates without the menu; a hold (data -1) opens it.
    *result = activateHeld(n - 340, event == EV_CLICK ? kActivateWithoutMenu : p_.ctx.evData);
    return true;
  }
  if (event == EV_CLICK && onSmallButton(n, result)) return true;
  if ((n == 294 || n == 295) && event == EV_CLICK) {
    // Each button acts while its image says it can.
    char name[64];
    p_.getCtlImageName(n, name, sizeof name);
    // "off" means available but not pressed; "grey" is the unavailable picture. The test matters
    // because undo and redo swap their states without asking whether they may.
    if (n == 294 && std::strcmp(name, "undo_off.png") == 0) p_.applySnapshotToControls(p_.undo.undo(), false);
    if (n == 295 && std::strcmp(name, "redo_off.png") == 0) p_.applySnapshotToControls(p_.undo.redo(), false);
    showUndoButtons();
    // The render requested here is the one whose store UndoPair skips.
    p_.doAction(CTLACTION_PREVIEW);
    return *result = 1, true;
  }
  if (onBrushControl(n, event, result)) return true;
  if (event == EV_DOUBLECLICK) {
    if (n == 340) {
      p_.setCtlVal(129, 26);
      p_.triggerEvent(129, EV_CLICK, 0);
      return *result = 1, true;
    }
    if (n == 344) {
      activate(kToolHand);
      p_.setCtlVal(39, 0);
      return *result = 0, true;
    }
    if (n == 342 || n == 361 || n == 363 || n == 369 || n == 371) {
      resetCross();
      return *result = 0, true;
    }
  }
  if (n == 39 && event == EV_CLICK && p_.activeTool == kToolSplit) {
    // Choosing an unsplit view leaves the split tool nothing to drag, so the hand takes over.
    if (p_.getCtlVal(39) < 2) activate(kToolHand);
    else splitCursor();
    return *result = 0, true;
  }
  if (n == 136 && event == EV_CLICK) {
    if (!p_.getCtlVal(136)) {
      // The offsets have two meanings: with control 136 on they count from the top left corner,
      // otherwise from the middle. So the middle is 0 here and half the size in the other case.
      p_.splitOffsetX = p_.splitOffsetY = 0;
    } else {
      const int red = reduction();
      p_.splitOffsetX = (source().X / 2) * red;
      p_.splitOffsetY = (source().Y / 2) * red;
    }
    if (p_.getCtlVal(39) >= 2 && p_.activeTool == kToolSplit) splitCursor();
    return *result = 0, true;
  }
  return false;
}

// The current cross target's centre back in the middle and, for the linear variants, its
// offset at 128. The button's hold ends in a click, never in a double click, so a hold keeps
// the centre.
void AmbrelloTools::resetCross() {
  // Targets count from 1, the arrays of centres from 0.
  const int t = std::clamp(p_.getCtlVal(kCrossButton), 1, 6);
  p_.ws.crossX[t - 1] = p_.ws.crossY[t - 1] = 0;
  if (t == 1 && p_.getCtlVal(76) < 4) p_.setCtlVal(78, 128);
  if (t == 2 && p_.getCtlVal(227) < 2) p_.setCtlVal(186, 128);
  if (t == 3 && p_.getCtlVal(75) < 3) p_.setCtlVal(274, 128);
  if (t == 5 && p_.getCtlVal(1) == 3) p_.setCtlVal(11, 128);
}

int AmbrelloTools::onPreview() {
  const int x = p_.mouseX, y = p_.mouseY, event = p_.ctx.event;
  const bool inside = x >= 0 && y >= 0;
  // With instant set, each eyedropper or cross drag renders at once instead of waiting for the
  // release.
  const bool instant = p_.getCtlVal(333) != 0 || p_.getModifiers() == 16;
  switch (event) {
    case EV_MOUSEMOVE:
      // Moves between the drags of a stroke leave its last point alone: the next drag draws
      // on from it.
      if (doBrush) return 0;
      if (p_.windowShown && inside && brushPageShown() && source().X > 0) {
        showSwatchColour(sampleColor(source(), source().X, source().Y, x, y, 1));
      }
      if (p_.ctl[311].view && p_.getCtlVal(311) == 3 && inside) p_.evalInfo(317, 318, 319, 336);
      return 1;
    case EV_MOUSELEAVE:
      // Puts back the chosen colour after the moves showed the one under the pointer.
      if (brushPageShown()) showSwatchColour(uint32_t(p_.getCtlVal(376)));
      return 1;
    case EV_LEFTDOWN:
      // Nothing is picked before the preview has its source.
      if ((p_.activeTool == kToolEyedropper || p_.activeTool == kToolCross || p_.activeTool == kToolBrush) &&
          (source().X <= 0 || source().Y <= 0))
        return 0;
      if (p_.activeTool == kToolBrush && inside) return brushDown(x, y);
      if (p_.activeTool == kToolEyedropper && inside) return eyedropperDown(x, y);
      if (p_.activeTool == kToolCross && inside) return crossDown(x, y);
      if (p_.activeTool == kToolSplit && p_.getCtlVal(39) >= 2) {
        p_.doSplitDrag = true;
        p_.SetPSCursor(nullptr);
      }
      return 0;
    case EV_LEFTDRAG:
      if (doBrush) return brushDrag(x, y);
      if (doEyedropper) {
        const int r = eyedropperDrag(x, y);
        if (instant) p_.doAction(CTLACTION_PREVIEW);
        return r;
      }
      if (doCross) {
        if (!inside) return 0;
        crossDrag(x, y);
        if (instant) p_.doAction(CTLACTION_PREVIEW);
        return 1;
      }
      if (p_.doSplitDrag) return splitDrag(x, y);
      return 0;
    case EV_LEFTUP: {
      if (doBrush) return doBrush = false, 0;
      // Read before the flags are cleared, so a release that ends no drag starts no render.
      const bool any = doEyedropper || doCross || p_.doSplitDrag;
      if (doEyedropper) p_.setPreviewCursor(1);
      doEyedropper = doCross = p_.doSplitDrag = false;
      if (!any) return 0;
      // With control 333 on the drags have rendered already.
      if (p_.getCtlVal(333) == 0) {
        p_.doAction(CTLACTION_PREVIEW);
        return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

// Prepares a drag: ctlnr becomes the thing to move and ctlval its value at the press. For targets
// 1 to 7 ctlnr is a point's index in the curve, for the others a control number, and
// eyedropperDrag must read it the same way.
int AmbrelloTools::eyedropperDown(int x, int y) {
  const QuoPixels& px = source();
  auto rgb = [&](int cx, int cy, int* c) {
    for (int z = 0; z < 3; ++z) c[z] = sample8(src(px, cx, cy, px.channels == 1 ? 0 : z), px.deep());
  };
  int c[3];
  rgb(x, y, c);
  doEyedropper = true;
  oldx_ = x, oldy_ = y;
  const int target = p_.getCtlVal(kEyeButton);
  if (target >= 1 && target <= 7) {
    const int k = target - 1;
    const int v = curvePickTone(k, c[0], c[1], c[2], p_.getCtlVal(38) != 0, p_.getCtlVal(269) != 0);
    // Curves work on 0..kCurveMax, so the 8-bit tone is stretched to that scale.
    const int xv = v * kCurveMax / 255;
    const CurvePick pick = pickCurvePoint(p_.ws.cp[k], p_.ws.cpCount[k], xv);
    ctlnr = pick.index, ctlval = pick.value;
  } else if (target >= 9 && target <= 12) {
    int hues[9], sats[9];
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        int d[3];
        rgb(x + i - 1, y + j - 1, d);
        hues[j * 3 + i] = rgb2hsl(d[0], d[1], d[2], 0, QUO_HSL_SCALE8);
        sats[j * 3 + i] = rgb2hsl(d[0], d[1], d[2], 1, QUO_HSL_SCALE8);
      }
    int range = pickRange(hues, sats, p_.ws.borders, target != 11);
    // A hue no range holds lies between red and orange: it is taken as red.
    if (range < 0) range = 0;
    if (range == 8 && target == 11) range = 0;
    // pickRange never gives 7, and gray's slider directly follows that of range 6, so 8 is turned
    // into 7: gray at base 142 is control 149, range 2 is 144.
    ctlnr = (range == 8 ? 7 : range) + kRangeBase[target - 9];
    ctlval = p_.getCtlVal(ctlnr);
  } else if (target == 14) {
    if (p_.getCtlVal(121) == 0) p_.setCtlVal(121, 100);
    p_.setCtlVal(33, luminance(c[0], c[1], c[2]));
    ctlnr = 32, ctlval = p_.getCtlVal(32);
  } else if (target == 16) {
    const int l = luminance(c[0], c[1], c[2]);
    if (p_.getCtlVal(159) == 0) {
      p_.setCtlVal(8, l);
      ctlnr = 9;
    } else {
      // The tone's third picks the slider: 84 gives control 85, 85 gives 86, and 170 gives 87.
      ctlnr = l < 85 ? 85 : l < 170 ? 86 : 87;
    }
    ctlval = p_.getCtlVal(ctlnr);
  } else if (target == 17) {
    p_.setCtlColor(15, uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16);
    ctlnr = 18, ctlval = p_.getCtlVal(18);
  } else if (target == 18) {
    p_.setCtlVal(10, rgb2hsl(c[0], c[1], c[2], 1, QUO_HSL_SCALE8));
    ctlnr = 7, ctlval = p_.getCtlVal(7);
  }
  p_.doAction(CTLACTION_PREVIEW);
  return 1;
}

int AmbrelloTools::eyedropperDrag(int x, int y) {
  const int d = dragDistance(x - oldx_, y - oldy_);
  const int target = p_.getCtlVal(kEyeButton);
  if (target >= 1 && target <= 7) {
    // Without a picked point, as on a full curve, there is nothing to move.
    if (ctlnr < 0) return 1;
    const int k = target - 1;
    p_.setPreviewCursor(6);
    int* pt = p_.ws.cp[k][ctlnr];
    // Only the output changes, so the points stay sorted and the index remains valid during the
    // drag. Starting from the value at the press keeps rounding from adding up.
    pt[1] = std::clamp(ctlval + d, 0, kCurveMax);
    p_.setCtlTextv(169, "%d->%d", pt[0] * 255 / kCurveMax, pt[1] * 255 / kCurveMax);
    p_.drawCurve();
    return 1;
  }
  if (ctlnr < 0) return 1;
  p_.setPreviewCursor(5);
  const int lo = p_.ctl[size_t(ctlnr)].minVal, hi = p_.ctl[size_t(ctlnr)].maxVal;
  // The slider's own width sets the pace, so the pointer travels as far as it would on the slider
  // itself.
  const int old = p_.setCtlVal(ctlnr, std::clamp(sliderDragValue(ctlval, lo, hi, p_.getCtlPos(ctlnr, 2), d), lo, hi));
  if (target >= 9 && target <= 12) p_.triggerEvent(ctlnr, EV_VALUE, old);
  return 1;
}

int AmbrelloTools::crossDown(int x, int y) {
  const int t = std::clamp(p_.getCtlVal(kCrossButton), 1, 6);
  // The press moves the centre for every target. The switch then gives controls still at 0 a
  // starting value and leaves other settings alone.
  crossCentre(x, y, source().X, source().Y, reduction(), &p_.ws.crossX[t - 1], &p_.ws.crossY[t - 1]);
  switch (t) {
    case 1: if (p_.getCtlVal(77) == 0) p_.setCtlVal(77, 100); break;
    case 2: if (p_.getCtlVal(184) == 0) p_.setCtlVal(184, -100); break;
    case 3:
      if (p_.getCtlVal(30) == 0) p_.setCtlVal(30, 100);
      if (p_.getCtlVal(75) == 0) {
        const int old = p_.setCtlVal(75, 1);
        p_.triggerEvent(75, EV_CLICK, old);
      }
      break;
    case 4: if (p_.getCtlVal(28) == 0) p_.setCtlVal(28, 100); break;
    default: if (p_.getCtlVal(11) == 0) p_.setCtlVal(11, 128); break;
  }
  doCross = true;
  return 0;
}

int AmbrelloTools::crossDrag(int x, int y) {
  const int t = std::clamp(p_.getCtlVal(kCrossButton), 1, 6), H = source().Y;
  // In these variants just the pointer's height counts and goes to a slider; the rest move their
  // centre in both directions.
  const bool linear = (t == 1 && p_.getCtlVal(76) <= 3) || (t == 2 && p_.getCtlVal(227) <= 1) ||
                      (t == 3 && (p_.getCtlVal(75) == 1 || p_.getCtlVal(75) == 2)) || t == 5;
  if (linear) {
    const int slider = t == 1 ? 78 : t == 2 ? 186 : t == 3 ? 274 : 11;
    p_.setCtlVal(slider, crossOffset(y, H));
  } else {
    crossCentre(x, y, source().X, H, reduction(), &p_.ws.crossX[t - 1], &p_.ws.crossY[t - 1]);
  }
  return 1;
}

int AmbrelloTools::splitDrag(int x, int y) {
  p_.setPreviewCursor(p_.getPreviewCursor());
  const int red = reduction();
  if (p_.getCtlVal(136)) {
    // Counted from the corner, the split point is kept inside the preview.
    p_.splitOffsetX = std::clamp(x, 0, std::max(0, source().X - 1)) * red;
    p_.splitOffsetY = std::clamp(y, 0, std::max(0, source().Y - 1)) * red;
  } else {
    // Counted from the middle: x = 300 at reduction 10 in an image 4000 wide gives 3000 - 2000 =
    // 1000.
    p_.splitOffsetX = x * red - p_.ctx.imageWidth / 2;
    p_.splitOffsetY = y * red - p_.ctx.imageHeight / 2;
  }
  return 0;
}

namespace {
constexpr int kInfoTab = 311, kInfoNavigator = 1, kInfoHisto = 2, kInfoInfo = 3;
}  // namespace

void AmbrelloTools::afterRender(int64_t blownPixels, int64_t area) {
  if (!p_.ctx.dialogUp) return;
  // Without the tab control the page is -1, which matches neither test below.
  const int page = p_.ctl[kInfoTab].view ? p_.getCtlVal(kInfoTab) : -1;
  const char* label = findCtl(316) ? findCtl(316)->text : "";
  if (page == kInfoInfo)
    p_.setCtlText(316, p_.getCtlVal(316) ? blownHighlightText(label, blownPixels, area).c_str() : label);
  if (page == kInfoHisto && p_.ctl[332].view) {
    // The order matters: the histogram is counted from the updated preview, then drawn into its
    // image, then shown.
    p_.updatePreview();
    p_.CalcHistogram(5, p_.getCtlVal(334), p_.getCtlVal(330));
    p_.FillHistogramImage(5);
    p_.refreshCtl(332);
  }
}

void AmbrelloTools::showUndoButtons() {
  showImage(294, p_.undo.canUndo() ? "undo_off.png" : "undo_grey.png");
  showImage(295, p_.undo.canRedo() ? "redo_off.png" : "redo_grey.png");
}

void AmbrelloTools::afterFilter() {
  if (!p_.ctx.dialogUp) return;
  showUndoButtons();
  // The navigator is rebuilt only while its page is open and its view exists.
  if (p_.ctl[kInfoTab].view && p_.getCtlVal(kInfoTab) == kInfoNavigator && p_.ctl[337].view) {
    p_.InitNavi();
    p_.refreshCtl(337);
  }
  // The three frame controls are added before the conversion, so their fractions are rounded once.
  p_.setCtlTextv(290, "Frame Width: %d pixel",
                 frameWidthPixels(p_.ctx.filterWidth, p_.ctx.filterHeight,
                                  p_.getCtlVal(69) + p_.getCtlVal(66) + p_.getCtlVal(65)));
}

// Moves control 158 to the swatch its value names, measured from the present places of controls
// 150 and 157.
void AmbrelloTools::placeSwatchBorderer() {
  if (!p_.ctl[158].view) return;
  const int x = swatchBordererX(p_.getCtlVal(158), p_.getCtlPos(150, 0), p_.getCtlPos(157, 0));
  p_.setCtlPos(158, x, -1, -1, -1);
}
