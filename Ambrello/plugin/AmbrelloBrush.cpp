/*
 * Lets the user paint on the preview and keeps the result in two full-image byte arrays: the mask,
 * and the stroke still pending on top of it. brushDown prepares both arrays and the stamp,
 * brushDrag draws segments into the stroke, and mergeStroke folds it into the mask on the next
 * brushDown, on Apply or through commitStroke. usedBrushMode ties these stages together: it is
 * chosen in brushDown and must stay unchanged until that stroke is merged or dropped. The rest
 * makes the brush cursor by way of a temporary bitmap file and answers the brush controls.
 */
#include "AmbrelloBrush.h"

#include "AMWorkers.h"
#include "AmbrelloFiles.h"
#include "AmbrelloPlugin.h"
#include "QuoThreads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace ambrello {

// A softness of 90 leaves the size as it is and each point below adds one percent: size 100 at
// softness 40 gives radius 150.
int brushRadius(int size, int hardness) {
  return int(size * (1 + (90 - brushSoftness(hardness)) / 100.0));
}

int strokeMergeMode(int mode, int intensity, bool invert) {
  // At intensity 0 the two tools differ: the eraser without invert still gives 1, while the brush
  // gives 2 whatever invert says. A mode 1 stroke starts from an array full of 255, a mode 2
  // stroke from zeros.
  const bool white = (mode == kBrush && intensity > 0 && invert) || (mode == kEraser && intensity >= 0 && !invert);
  return white ? 1 : 2;
}

BrushSelection brushSelectionOf(int item) {
  static const BrushSelection kItems[6] = {{0, 0, true},     {50, 0, false},   {50, -100, false},
                                           {100, -100, false}, {100, 0, false}, {100, 100, false}};
  return kItems[std::clamp(item, 0, 5)];
}

namespace {

// A dashed circle: pixels along the circumference alternate between black and white every
// `dash` points of arc length, black first.
void dashedCircle(QuoBitmap& b, double cx, double cy, double r, int dash) {
  // About four samples for each pixel of arc keep the line free of gaps: r = 10 takes 251 steps.
  const int steps = std::max(8, int(2 * M_PI * r * 4));
  for (int k = 0; k < steps; ++k) {
    const double t = 2 * M_PI * k / steps;
    const int x = int(std::lround(cx + r * std::cos(t))), y = int(std::lround(cy + r * std::sin(t)));
    const bool black = int(r * t / dash) % 2 == 0;
    SetRGBAPixel(&b, x, y, black ? 0 : 255, black ? 0 : 255, black ? 0 : 255, 255);
  }
}

void put16(std::string& s, unsigned v) { s += char(v & 255), s += char((v >> 8) & 255); }
void put32(std::string& s, uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); }

}  // namespace

QuoBitmap brushCursorImage(int r) {
  r = std::max(r, 1);
  const int w = 2 * r + 2;
  QuoBitmap b(w, w, 4);
  // The circle of the rectangle (1, 1, 2r, 2r).
  dashedCircle(b, 1 + r - 0.5, 1 + r - 0.5, r - 0.5, 2);
  // Both circles share the centre r + 0.5. Radius 10 gives a 22-pixel square with the outer circle
  // on pixels 1 to 20; below 6 the inner one would crowd it and is left out.
  if (r >= 6) dashedCircle(b, w / 2.0 - 0.5, w / 2.0 - 0.5, 3.5, 1);
  return b;
}

bool writeBitmapFile(const QuoBitmap& b, const std::string& path) {
  if (b.samplesPerPixel != 4 || b.width <= 0 || b.height <= 0) return false;
  // A version 4 header with bit fields, so that readers take the fourth byte as alpha.
  const uint32_t pixelBytes = uint32_t(b.width) * uint32_t(b.height) * 4, offset = 14 + 108;
  std::string s;
  s += "BM";
  put32(s, offset + pixelBytes), put32(s, 0), put32(s, offset);
  put32(s, 108), put32(s, uint32_t(b.width)), put32(s, uint32_t(b.height));
  put16(s, 1), put16(s, 32), put32(s, 3), put32(s, pixelBytes), put32(s, 2835), put32(s, 2835), put32(s, 0),
      put32(s, 0);
  put32(s, 0x00FF0000), put32(s, 0x0000FF00), put32(s, 0x000000FF), put32(s, 0xFF000000);
  put32(s, 0x73524742);  // sRGB
  // The header fields, counted from their own size field to the end of these 48 zeros, must add up
  // to 108 bytes, as the pixels are announced at offset 122.
  s.append(48, '\0');    // end points and gamma, unused for sRGB
  // Bitmap rows with a positive height run bottom up, their pixels as blue, green, red, alpha.
  // Four bytes a pixel need no row padding.
  for (int y = b.height - 1; y >= 0; --y)
    for (int x = 0; x < b.width; ++x) {
      const uint8_t* p = b.at(x, y);
      s += char(p[2]), s += char(p[1]), s += char(p[0]), s += char(p[3]);
    }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(s.data(), 1, s.size(), f) == s.size();
  // The file is closed even after a short write, and a failing close, where buffered data may be
  // lost, counts as failure too.
  return std::fclose(f) == 0 && ok;
}

}  // namespace ambrello

using namespace ambrello;

namespace {
constexpr int kStamp = 89, kMask = 90, kStroke = 91;
constexpr int kBrushCursor = 7;
// The colour row and the buttons below it, moved down while Amount and Tolerance show.
constexpr int kMovedRows[5] = {376, 378, 379, 288, 289};
// The brush hint is shown once while the plug-in stays loaded.
bool messageDisplayed = false;

Field<uint8_t> field(QuoArrays& a, int n) {
  const QuoArray* r = a.array(n);
  if (!r || r->cellBytes != 1) return {};
  return {static_cast<uint8_t*>(r->buf), r->X, r->Y, 1};
}
}  // namespace

int AmbrelloTools::brushThreads() const { return p_.getCtlVal(329) ? 1 : threadCountFor(1); }

// An array left from another image size counts as missing, so callers make a new one or do
// nothing.
bool AmbrelloTools::brushArraysFit(int n) const {
  const QuoArray* a = p_.arrays.array(n);
  return a && a->cellBytes == 1 && a->X == p_.ctx.filterWidth && a->Y == p_.ctx.filterHeight;
}

// params receives raw pointers into the arrays, so it must not be used after array 90 or 91 is
// freed or allocated anew. Without a fitting mask it is left untouched; a missing stroke gives
// null.
void AmbrelloTools::brushParams(AMParams& params) {
  if (!brushArraysFit(kMask)) return;
  params.brushMask = field(p_.arrays, kMask).p;
  params.brushAmount = brushArraysFit(kStroke) ? field(p_.arrays, kStroke).p : nullptr;
  params.brushW = p_.ctx.filterWidth, params.brushH = p_.ctx.filterHeight;
  params.usedBrushMode = usedBrushMode;
}

int AmbrelloTools::brushDown(int x, int y) {
  // The first stroke with nothing to show tells how the brush works, once.
  int v[kControlCount];
  for (int n = 0; n < kControlCount; ++n) v[n] = p_.ctl[size_t(n)].val;
  GroupFlags flags;
  if (!messageDisplayed && p_.getCtlVal(17) == 0 && activatePresetSettings(v, p_.ws, flags) == 0) {
    messageDisplayed = true;
    p_.Info("%s", p_.langMessage(411, "", "Choose an effect first: the brush paints where it shows.").c_str());
    return 1;
  }
  const int W = p_.ctx.filterWidth, H = p_.ctx.filterHeight;
  if (W <= 0 || H <= 0) return 0;
  if (!brushArraysFit(kMask)) {
    if (!p_.allocArray(kMask, W, H, 1, 1)) return 1;
    p_.fillArray(kMask, 255);
    // A stroke begun over a former mask is dropped with it.
    p_.freeArray(kStroke);
  }
  if (!brushArraysFit(kStroke)) {
    if (!p_.allocArray(kStroke, W, H, 1, 1)) return 1;
  } else if (p_.getCtlVal(347) != 0) {
    // The pending stroke is merged before usedBrushMode and colour 376 are set below, since the
    // merge reads both. When 347 is 0 it is not merged, and the fill wipes it.
    mergeStroke();
  }
  const int mode = p_.getCtlVal(343);
  usedBrushMode = strokeMergeMode(mode, p_.getCtlVal(99), p_.getCtlVal(37) != 0);
  p_.fillArray(kStroke, usedBrushMode == 1 ? 255 : 0);
  p_.setCtlColor(376, sampleColor(source(), source().X, source().Y, x, y, 1));
  doBrush = true;
  int size = 0;
  createBrush(stamp_, &size, p_.getCtlVal(350), brushSoftness(p_.getCtlVal(345)) + 10, brushThreads());
  stampSize_ = size;
  const int red = reduction();
  // Positions are kept in full-image pixels: x = 100 at reduction 4 is 400. Nothing is painted
  // yet; that starts with the first drag.
  brushXOld = x * red, brushYOld = y * red;
  return 0;
}

int AmbrelloTools::brushDrag(int x, int y) {
  const int red = reduction(), px = x * red, py = y * red;
  const int W = p_.ctx.filterWidth, H = p_.ctx.filterHeight;
  // A point outside the image leaves the old position alone, so the next one inside continues from
  // the last position kept.
  if (x < 0 || y < 0 || px >= W || py >= H || (px == brushXOld && py == brushYOld)) return 0;
  if (!brushArraysFit(kStroke) || stampSize_ <= 0) return 0;
  const int hardness = brushSoftness(p_.getCtlVal(345));
  BrushStroke s{brushXOld, brushYOld, px, py, brushRadius(p_.getCtlVal(350), p_.getCtlVal(345)), hardness + 10,
                strokePaintsWhite(p_.getCtlVal(343), p_.getCtlVal(37) != 0), 0, 0, W, H};
  const Field<uint8_t> stroke = field(p_.arrays, kStroke);
  const Field<uint8_t> stamp{stamp_.data(), stampSize_, stampSize_, 1};
  forkJoin(brushThreads(), [&](int worker, int count) { drawBrush(stroke, stamp, s, worker, count); });
  brushXOld = px, brushYOld = py;
  p_.doAction(CTLACTION_PREVIEW);
  return 1;
}

// Leaves the stroke array as it is: callers must free or refill it, or the same stroke would be
// merged again.
void AmbrelloTools::mergeStroke() {
  if (!brushArraysFit(kMask) || !brushArraysFit(kStroke)) return;
  const BrushMerge m{p_.getCtlVal(347), usedBrushMode, uint32_t(p_.getCtlVal(376)) & 0xFFFFFF, p_.getCtlVal(346),
                     p_.getCtlVal(377)};
  // The colour-aware amount compares every pixel of the whole image: the preview's source is
  // only enough when it is that image at full size.
  const bool whole = m.amount != 0 && (reduction() != 1 || p_.pixels().X != p_.ctx.filterWidth ||
                                       p_.pixels().Y != p_.ctx.filterHeight);
  if (whole) p_.requestRect(0, 0, p_.ctx.filterWidth - 1, p_.ctx.filterHeight - 1, 1);
  const QuoPixels& px = p_.pixels();
  auto pixel = [&px](int x, int y, int* rgb) {
    for (int z = 0; z < 3; ++z) {
      // Coordinates beyond the source stop at its last row or column, a single channel serves all
      // three colours, and without pixels the colour is black.
      const int s = px.X > 0 && px.in ? src(px, std::min(x, px.X - 1), std::min(y, px.Y - 1), px.channels == 1 ? 0 : z) : 0;
      rgb[z] = sample8(s, px.deep());
    }
  };
  const Field<uint8_t> mask = field(p_.arrays, kMask), stroke = field(p_.arrays, kStroke);
  forkJoin(brushThreads(), [&](int worker, int count) { mergeArrays(mask, stroke, m, pixel, worker, count); });
  if (whole) p_.restoreRect();
}

void AmbrelloTools::commitStroke() {
  if (!brushArraysFit(kStroke)) return;
  if (brushArraysFit(kMask)) mergeStroke();
  p_.freeArray(kStroke);
}

void AmbrelloTools::createBrushCursor(int r) {
  const QuoBitmap b = brushCursorImage(std::clamp(r, 1, 1000));
  // The toolkit's cursors come from files: the picture goes through a private temporary one.
  std::string path = (std::filesystem::temp_directory_path() / "ambrello-brush-XXXXXX.bmp").string();
  // The 4 is the length of .bmp, which mkstemps keeps while it replaces the X's in path. The
  // descriptor is closed at once because writeBitmapFile opens the file by name.
  const int fd = mkstemps(path.data(), 4);
  if (fd < 0) return;
  ::close(fd);
  if (writeBitmapFile(b, path)) {
    // Radius 10 gives width 22 and hot spot 10, next to the centre at 10.5. The file is removed
    // below, so the cursor must have loaded it by the end of its construction.
    auto cursor = std::make_unique<ak::Cursor>(path, b.width / 2 - 1, b.height / 2 - 1);
    if (p_.cursors.size() > size_t(kBrushCursor)) p_.cursors[kBrushCursor] = std::move(cursor);
  }
  std::remove(path.c_str());
}

int AmbrelloTools::brushCursorRadius() const {
  const int mag = std::max(1, p_.ctx.previewScale);
  // Multiplying first limits the rounding: size 50 at magnification 1 and reduction 4 gives 12. A
  // result of 0 is raised to 1 in createBrushCursor.
  return p_.getCtlVal(350) * mag / reduction();
}

void AmbrelloTools::showBrushCursor() {
  createBrushCursor(brushCursorRadius());
  p_.setPreviewCursor(kBrushCursor);
}

bool AmbrelloTools::brushPageShown() const {
  return p_.activeTool == kToolBrush && p_.getCtlVal(310) == 5 && p_.getCtlVal(356) == 0;
}

// Swatch 376 shows the colour under the pointer without taking it as its value.
void AmbrelloTools::showSwatchColour(uint32_t colour) {
  if (auto* c = dynamic_cast<ak::Canvas*>(p_.ctl[376].view)) c->setFillColor(colour);
}

// Returns true when the event was dealt with; only then is *result set.
bool AmbrelloTools::onBrushControl(int n, int event, int* result) {
  auto amountShown = [this](bool on) {
    // Box 379 shows Amount and Tolerance above the colour row, which moves down to make room.
    const int shift = on ? 38 : 0;
    // Offsets start from the stored rowY_, so repeated calls do not add up: a row at 200 goes to
    // 162 and back to 200.
    for (int i = 0; i < 5; ++i)
      if (p_.ctl[size_t(kMovedRows[i])].view) p_.setCtlPos(kMovedRows[i], -1, rowY_[i] - shift, -1, -1);
    p_.enableCtl(346, on ? 3 : 0);
    p_.enableCtl(377, on ? 3 : 0);
    p_.frameGroupBox(287);
  };
  if (event == EV_CLICK) switch (n) {
      case 288:  // Apply
        // With 347 at 0, Apply discards the stroke instead of merging it.
        if (p_.getCtlVal(347) != 0 && brushArraysFit(kStroke)) {
          mergeStroke();
          p_.freeArray(kStroke);
          if (p_.ctx.dialogUp && p_.mouseUp) p_.SetPSCursor(QUO_CURSOR_ARROW);
        } else if (p_.getCtlVal(347) == 0) {
          p_.freeArray(kStroke);
        }
        *result = 0;
        return true;
      case 289:  // Remove
        p_.freeArray(kStroke);
        *result = 0;
        return true;
      case 206:  // Clear
        p_.freeArray(kMask);
        p_.freeArray(kStroke);
        *result = 0;
        return true;
      case 376: {
        const int c = p_.chooseColor(p_.getCtlVal(376), p_.langText2(153), p_.getCtlVal(375), 376, 0);
        if (c >= 0) p_.setCtlColor(376, uint32_t(c));
        *result = c < 0 ? 1 : 0;
        return true;
      }
      case 378: {
        const int item = p_.getCtlVal(378);
        if (item < 0) return *result = 1, true;
        const BrushSelection s = brushSelectionOf(item);
        p_.setCtlVal(346, s.amount);
        if (!s.keepTolerance) p_.setCtlVal(377, s.tolerance);
        *result = 0;
        return true;
      }
      case 379:
        amountShown(p_.getCtlVal(379) != 0);
        *result = 1;
        return true;
      case 364:
      case 365:
        p_.setCtlVal(343, n == 364 ? kEraser : kBrush);
        if (p_.activeTool != kToolBrush) activateHeld(kToolBrush, kActivateWithoutMenu);
        setTabIcons();
        p_.setCtlFocus();
        *result = 1;
        return true;
      default:
        break;
    }
  if (event == EV_VALUE && (n == 346 || n == 377)) {
    // A changed amount or tolerance no longer belongs to a list item; the -1 also makes case 378
    // leave early.
    p_.setCtlVal(378, -1);
    *result = 0;
    return true;
  }
  if (event == EV_VALUE && n == 350) {
    createBrushCursor(brushCursorRadius());
    if (p_.activeTool == kToolBrush) p_.setPreviewCursor(kBrushCursor);
    *result = 0;
    return true;
  }
  return false;
}

void AmbrelloTools::layoutBrushGroup() {
  // Must run while the rows are at their unshifted places, or the 38 of amountShown would be taken
  // into rowY_ and applied again.
  for (int i = 0; i < 5; ++i)
    if (p_.ctl[size_t(kMovedRows[i])].view) rowY_[i] = p_.getCtlPos(kMovedRows[i], 1);
}
