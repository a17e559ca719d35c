// The preview tools: colour sampling, the eyedropper's curve and slider picks, the cross and the
// split drag, through their arithmetic and through real mouse events on the dialog's preview.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AkSynth.h"
#include "AmbrelloBrush.h"
#include "AmbrelloPlugin.h"
#include "AmbrelloTools.h"
#include "Host.h"
#include "PluginHarness.h"
#include "QuoScriptedServices.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace fs = std::filesystem;
using namespace ambrello;
using quo::host::Host;
using quo::host::HostImage;

// The object reads its resources from the built bundle.
QuoPlugin* AllocatePlugin() { return quo::test::allocateFromBundle<AmbrelloPlugin>("Ambrello"); }
void About() {}

namespace {

// A w × h RGB piece over samples the test fills.
struct Piece {
  Piece(int w, int h, bool deep) : data(size_t(w) * h * 3) {
    p.X = p.x1 = w, p.Y = p.y1 = h;
    p.Z = p.channels = p.inPlanes = 3;
    p.imageMode = deep ? 10 : 3;
    p.in = reinterpret_cast<const uint8_t*>(data.data());
    p.inRowBytes = int64_t(w) * 3 * (deep ? 2 : 1);
    deep_ = deep;
  }
  void set(int x, int y, int r, int g, int b) {
    const int64_t i = (int64_t(y) * p.X + x) * 3;
    if (deep_) {
      data[size_t(i)] = uint16_t(r), data[size_t(i + 1)] = uint16_t(g), data[size_t(i + 2)] = uint16_t(b);
    } else {
      auto* bytes = reinterpret_cast<uint8_t*>(data.data());
      bytes[i] = uint8_t(r), bytes[i + 1] = uint8_t(g), bytes[i + 2] = uint8_t(b);
    }
  }
  void fill(int r, int g, int b) {
    for (int y = 0; y < p.Y; ++y)
      for (int x = 0; x < p.X; ++x) set(x, y, r, g, b);
  }
  std::vector<uint16_t> data;
  QuoPixels p;
  bool deep_;
};

void setCurve(WorkingState& s, int c, std::vector<std::array<int, 2>> pts) {
  s.cpCount[c] = int(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) s.cp[c][i][0] = pts[i][0], s.cp[c][i][1] = pts[i][1];
}

}  // namespace

TEST(Tools, SampleColorAveragesOnTheEightBitScale) {
  Piece white(8, 8, true);
  white.fill(32768, 32768, 32768);
  EXPECT_EQ(sampleColor(white.p, 8, 8, 3, 3, 1), 0xFFFFFFu);
  EXPECT_EQ(sampleColor(white.p, 8, 8, 3, 3, 0), 0xFFFFFFu);
  // 16-bit samples are divided by 128.5 before they are summed: 16448 / 128.5 = 128.0.
  Piece grey(4, 4, true);
  grey.fill(16448, 257, 128);
  EXPECT_EQ(sampleColor(grey.p, 4, 4, 1, 1, 1), 0x000200 | 128u);
  // At a corner the 3 × 3 window is clamped into the image: (0,0) counts four times, its
  // right and lower neighbours twice, the diagonal once: (4·9 + 2·0 + 2·90 + 1·180) / 9 = 44.
  Piece corner(3, 3, false);
  corner.fill(0, 0, 0);
  corner.set(0, 0, 9, 0, 0);
  corner.set(1, 0, 0, 0, 0);
  corner.set(0, 1, 90, 0, 0);
  corner.set(1, 1, 180, 0, 0);
  EXPECT_EQ(sampleColor(corner.p, 3, 3, 0, 0, 1) & 255u, uint32_t((4 * 9 + 2 * 90 + 180) / 9));
  // Channels are packed as 0x00BBGGRR.
  Piece c8(2, 2, false);
  c8.fill(10, 20, 30);
  EXPECT_EQ(sampleColor(c8.p, 2, 2, 1, 1, 0), 0x1E140Au);
}

TEST(Tools, CurvePickTones) {
  // (90, 120, 150): mean 120, luminance (213·90 + 715·120 + 72·150) / 1000 = 115.
  EXPECT_EQ(curvePickTone(0, 90, 120, 150, false, false), 120);
  EXPECT_EQ(curvePickTone(0, 90, 120, 150, true, false), 115);
  EXPECT_EQ(curvePickTone(1, 90, 120, 150, false, false), 115);
  EXPECT_EQ(curvePickTone(3, 90, 120, 150, false, false), 90);
  EXPECT_EQ(curvePickTone(4, 90, 120, 150, false, false), 120);
  EXPECT_EQ(curvePickTone(5, 90, 120, 150, false, false), 150);
  EXPECT_EQ(curvePickTone(6, 90, 120, 150, false, true), 115);
  EXPECT_EQ(120 * kCurveMax / 255, 74);
}

TEST(Tools, CurvePickMovesANearPointAddsOneOrNone) {
  WorkingState s{};
  defaultWorkingState(s);
  // A point within 12 of 74 moves onto it and keeps its output; 10 pixels up raise it to 90.
  setCurve(s, 0, {{0, 0}, {80, 80}, {159, 159}});
  CurvePick pick = pickCurvePoint(s.cp[0], s.cpCount[0], 74);
  EXPECT_EQ(pick.index, 1);
  EXPECT_EQ(pick.value, 80);
  EXPECT_EQ(s.cp[0][1][0], 74);
  EXPECT_EQ(s.cp[0][1][1], 80);
  EXPECT_EQ(pick.value + dragDistance(0, -10), 90);
  // None within 12: (74, 74) is added in its place.
  setCurve(s, 0, {{0, 0}, {40, 40}, {159, 159}});
  pick = pickCurvePoint(s.cp[0], s.cpCount[0], 74);
  EXPECT_EQ(s.cpCount[0], 4);
  EXPECT_EQ(pick.index, 2);
  EXPECT_EQ(pick.value, 74);
  EXPECT_EQ(s.cp[0][2][0], 74);
  EXPECT_EQ(s.cp[0][3][0], 159);
  // 12 away is not near.
  setCurve(s, 0, {{0, 0}, {86, 50}, {159, 159}});
  pick = pickCurvePoint(s.cp[0], s.cpCount[0], 74);
  EXPECT_EQ(s.cpCount[0], 4);
  EXPECT_EQ(s.cp[0][2][1], 50);
  // A full curve with no point near adjusts nothing.
  std::vector<std::array<int, 2>> full;
  for (int i = 0; i < kMaxPoints; ++i) full.push_back({i, i});
  setCurve(s, 0, full);
  pick = pickCurvePoint(s.cp[0], s.cpCount[0], 75);
  EXPECT_EQ(pick.index, -1);
  EXPECT_EQ(s.cpCount[0], kMaxPoints);
}

TEST(Tools, CurvePickKeepsInputsIncreasing) {
  // 70 is the first point within 12 of 79, but 80 is nearer still: moving 70 onto 79 must not
  // leave the points out of order or make two share an input.
  WorkingState s{};
  setCurve(s, 0, {{0, 0}, {70, 60}, {80, 90}, {159, 159}});
  const CurvePick pick = pickCurvePoint(s.cp[0], s.cpCount[0], 79);
  for (int i = 1; i < s.cpCount[0]; ++i) EXPECT_LT(s.cp[0][i - 1][0], s.cp[0][i][0]);
  EXPECT_EQ(s.cp[0][pick.index][0], 79);
  // A point already on the tone is taken as it is.
  const CurvePick again = pickCurvePoint(s.cp[0], s.cpCount[0], 79);
  EXPECT_EQ(again.index, pick.index);
  EXPECT_EQ(s.cpCount[0], 4);
}

TEST(Tools, DragDistancesAndSliderSteps) {
  EXPECT_EQ(dragDistance(30, 4), 30);
  EXPECT_EQ(dragDistance(-30, 4), -30);
  EXPECT_EQ(dragDistance(3, -10), 10);   // up raises
  EXPECT_EQ(dragDistance(10, 10), -10);  // a tie is vertical
  // 30 pixels right over a slider of 140 points with range -100..100: 200 × 30 / 140 = 42.
  EXPECT_EQ(sliderDragValue(0, -100, 100, 140, 30), 42);
  EXPECT_EQ(sliderDragValue(10, -100, 100, 140, -30), -32);
  EXPECT_EQ(sliderDragValue(5, 0, 100, 0, 3), 305);  // no width: one point
}

TEST(Tools, SelectRangeOfAPick) {
  WorkingState s{};
  defaultWorkingState(s);
  auto pick = [&](int hue, int sat, bool gray) {
    int h[9], sa[9];
    for (int i = 0; i < 9; ++i) h[i] = hue, sa[i] = sat;
    return pickRange(h, sa, s.borders, gray);
  };
  EXPECT_EQ(pick(100, 15, true), 8);    // 9 × 15 = 135 < 144: gray
  EXPECT_EQ(pick(100, 16, true), 3);    // 144: green
  EXPECT_EQ(pick(100, 0, false), 3);    // the hue target never takes gray
  EXPECT_EQ(pick(240, 200, true), 0);   // above red's mark 1
  EXPECT_EQ(pick(5, 200, true), 0);     // below red's mark 2
  EXPECT_EQ(pick(20, 200, true), 1);    // orange, strictly inside 10..30
  EXPECT_EQ(pick(30, 200, true), 2);    // yellow 30..45
  EXPECT_EQ(pick(130, 200, true), 4);   // cyan 117..137
  EXPECT_EQ(pick(160, 200, true), 5);   // blue 137..185
  EXPECT_EQ(pick(200, 200, true), 6);   // magenta 185..235
  EXPECT_EQ(pick(10, 200, true), -1);   // the hue no range holds
}

TEST(Tools, CrossCentreAndOffsets) {
  int ox = 0, oy = 0;
  crossCentre(500, 100, 1000, 500, 2, &ox, &oy);
  EXPECT_EQ(ox, 0);
  EXPECT_EQ(oy, -300);
  crossCentre(0, 0, 301, 201, 1, &ox, &oy);
  EXPECT_EQ(ox, -150);
  EXPECT_EQ(oy, -100);
  // A 300-pixel-high preview dragged to y = 150: 127.
  EXPECT_EQ(crossOffset(150, 300), 127);
  EXPECT_EQ(crossOffset(0, 300), 0);
}

TEST(Tools, BlownHighlightShareAndFrameWidth) {
  // 3 of 200 pixels: 1.50 %; 1 of 3: 33.33 %.
  EXPECT_EQ(blownHighlightText("Show Blown Highlights", 3, 200), "Show Blown Highlights: 1.50%");
  EXPECT_EQ(blownHighlightText("Blown", 1, 3), "Blown: 33.33%");
  EXPECT_EQ(blownHighlightText("Blown", 0, 0), "Blown: 0.00%");
  // The table's initial widths (160 + ...) on a 6000 × 4000 image: 4000 × 160 / 4000 = 160.
  EXPECT_EQ(frameWidthPixels(6000, 4000, 160), 160);
  EXPECT_EQ(frameWidthPixels(320, 240, 166), 9);  // 39840 / 4000, truncated
  EXPECT_EQ(frameWidthPixels(60000, 60000, 3000), 45000);  // no 32-bit overflow
}

TEST(Tools, SwatchBordererFramesTheSelectedButton) {
  // Buttons 150..157 at x 49, 74, ..., 224: the borderer lands on each of them.
  for (int r = 0; r < 8; ++r) EXPECT_EQ(swatchBordererX(r, 49, 224), 49 + 25 * r) << r;
  EXPECT_EQ(swatchBordererX(8, 49, 224), 224);  // gray frames the last button
  EXPECT_EQ(swatchBordererX(-1, 49, 224), 49);
}

TEST(Tools, CursorTableNamesAndHotSpots) {
  // The dialog's table, as the window loads it: the own cursors keep their own hot spots.
  struct Peek : AmbrelloPlugin {
    using AmbrelloPlugin::cursorTable;
  };
  const Peek p;
  const std::vector<MyCursorInfo> t = p.cursorTable();
  const std::vector<std::array<int, 2>> hot = {{8, 7}, {0, 15}, {7, 7}, {7, 7}, {6, 10}, {13, 4}, {26, 12}};
  const char* const names[] = {"Hand.tif", "EyeDropper.tif", "MoveV.tif", "MoveH.tif", "Cross.tif", "113.tif", "114.tif"};
  ASSERT_EQ(t.size(), 9u);  // seven files, the brush cursor's empty slot, the end mark
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(t[size_t(i)].name, names[i]);
    EXPECT_EQ(int(t[size_t(i)].hotX), hot[size_t(i)][0]) << i;
    EXPECT_EQ(int(t[size_t(i)].hotY), hot[size_t(i)][1]) << i;
  }
  EXPECT_STREQ(t[7].name, "");
  EXPECT_EQ(t[8].name, nullptr);
}

class ToolsDialog : public quo::test::PluginTest<AmbrelloPlugin> {
 protected:
  ToolsDialog() : PluginTest("Ambrello", "am_tools") {}
  // The preview's middle as a whole point, where synthesized pointer events land.
  static ak::Point middle(AmbrelloPlugin& p) {
    const ak::Rect b = p.previewView->bounds();
    return {std::floor(b.w / 2), std::floor(b.h / 2)};
  }
  // The window point of the preview's view point v, and the image pixel it maps to.
  static ak::Point imagePixel(AmbrelloPlugin& p, ak::Point v) {
    return p.CalcPreviewMouseLocation(p.previewView->convertTo(v, nullptr));
  }
  // A view point straight above `from` whose pixel is `rows` rows higher (or right, columns).
  static ak::Point offsetBy(AmbrelloPlugin& p, ak::Point from, int dx, int dy) {
    const ak::Point a = imagePixel(p, from);
    for (int k = 0; k < 400; ++k) {
      const ak::Point to{from.x + (dx ? k * (dx > 0 ? 1 : -1) : 0), from.y + (dy ? k * (dy > 0 ? 1 : -1) : 0)};
      const ak::Point b = imagePixel(p, to);
      if (int(b.x) - int(a.x) == dx && int(b.y) - int(a.y) == dy) return to;
    }
    ADD_FAILURE() << "no view point " << dx << ", " << dy << " pixels away";
    return from;
  }
};

TEST_F(ToolsDialog, EyedropperPicksTheToneCurvePointAndDragsItUp) {
  HostImage img = HostImage::make(320, 240, 3, 8, false);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) img.setSample(x, y, 0, 90), img.setSample(x, y, 1, 120), img.setSample(x, y, 2, 150);
  host.setImage(img);
  EXPECT_EQ(hostRun([&](AmbrelloPlugin& p) {
    p.setCtlVal(0, 3);  // Advanced
    p.setCtlVal(341, 1);  // Tone curve
    p.PerformControlAction(341, EV_CLICK, 0);
    EXPECT_EQ(p.activeTool, kToolEyedropper);
    setCurve(p.ws, 0, {{0, 0}, {80, 80}, {159, 159}});
    ak::processEvents(50);
    const ak::Point from = middle(p);
    const ak::Point up = offsetBy(p, from, 0, -10);
    ak::synth::drag(p.previewView, {from, up});
    ak::processEvents(5);
    EXPECT_EQ(p.ws.cpCount[0], 3);
    EXPECT_EQ(p.ws.cp[0][1][0], 74);
    EXPECT_EQ(p.ws.cp[0][1][1], 90);
    EXPECT_STREQ(p.getCtlText(169), "118->144");
    const fs::path out = fs::path(QUO_TEST_OUTPUT_DIR) / "ambrello";
    fs::create_directories(out);
    EXPECT_TRUE(p.window->saveImage((out / "tools_eyedropper.png").string()));
    // A Contrast pick (target 10) of the blue pixel drags the blue range's Contrast slider.
    p.setCtlVal(341, 10);
    const int width = p.getCtlPos(216, 2);
    EXPECT_GT(width, 0);
    const ak::Point right = offsetBy(p, from, 30, 0);
    ak::synth::drag(p.previewView, {from, right});
    ak::processEvents(5);
    const int expected = std::clamp(200 * 30 / width, -100, 100);
    EXPECT_EQ(p.getCtlVal(216), expected);
    EXPECT_EQ(p.ws.selective[5][1], expected);
    p.doAction(CTLACTION_OK);
  }).result, 0);
}

TEST_F(ToolsDialog, CrossAndSplitDragsSetTheirPoints) {
  HostImage img = HostImage::make(320, 240, 3, 8, false);
  host.setImage(img);
  EXPECT_EQ(hostRun([&](AmbrelloPlugin& p) {
    // Cross and brush need Advanced mode.
    p.setCtlVal(0, 1);
    p.PerformControlAction(342, EV_CLICK, 0);
    EXPECT_NE(p.activeTool, kToolCross);
    p.setCtlVal(0, 3);
    p.setCtlVal(342, 5);  // mask, linear
    p.PerformControlAction(342, EV_CLICK, 0);
    EXPECT_EQ(p.activeTool, kToolCross);
    ak::processEvents(50);
    const int H = p.tools.sourcePixels().Y;
    EXPECT_GT(H, 0);
    const ak::Point from = middle(p);
    const ak::Point pixel = imagePixel(p, from);
    const ak::Point down = offsetBy(p, from, 0, 20);
    ak::synth::drag(p.previewView, {from, down});
    ak::processEvents(5);
    EXPECT_EQ(p.getCtlVal(11), (int(pixel.y) + 20) * 255 / H);
    EXPECT_EQ(p.ws.crossX[4], int(pixel.x) - p.tools.sourcePixels().X / 2);
    // A double click on the cross button puts the centre back; the linear mask's offset is 128
    // only with the linear method.
    p.PerformControlAction(342, EV_DOUBLECLICK, 0);
    EXPECT_EQ(p.ws.crossX[4], 0);
    EXPECT_EQ(p.ws.crossY[4], 0);
    // Holding the cross button opens its choice and keeps the centre: the hold's release is
    // no double click.
    auto* cross = p.ctl[342].view;
    EXPECT_NE(cross, nullptr);
    if (cross) {
      p.ws.crossX[4] = 33, p.ws.crossY[4] = -12;
      const ak::Rect cb = cross->bounds();
      const ak::Point c{cb.w / 2, cb.h / 2};
      ak::synth::pressAt(cross, c);
      ak::processEvents(260);
      ak::processEvents(20);
      ak::synth::releaseAt(cross, c);
      ak::processEvents(20);
      EXPECT_EQ(p.ws.crossX[4], 33);
      EXPECT_EQ(p.ws.crossY[4], -12);
      EXPECT_EQ(p.activeTool, kToolCross);
    }
    // ND-Grad, "Linear Middle": the double click resets centre and offset.
    p.setCtlVal(342, 2);
    p.setCtlVal(227, 1);
    p.ws.crossX[1] = 40, p.ws.crossY[1] = -7;
    p.setCtlVal(186, 30);
    p.PerformControlAction(342, EV_DOUBLECLICK, 0);
    EXPECT_EQ(p.ws.crossX[1], 0);
    EXPECT_EQ(p.getCtlVal(186), 128);
    // The split tool turns the split view on; with Multi off at reduction 2 on a 2000 × 1000
    // image, the pointer (500, 100) gives the offsets (0, -300).
    p.PerformControlAction(344, EV_CLICK, 0);
    EXPECT_EQ(p.activeTool, kToolSplit);
    EXPECT_EQ(p.getCtlVal(39), 2);
    const int zoom = p.zoom, w = p.ctx.imageWidth, h = p.ctx.imageHeight;
    p.zoom = 2, p.ctx.imageWidth = 2000, p.ctx.imageHeight = 1000;
    const ak::Point at{500, 100};
    p.PerformControlAction(397, EV_LEFTDOWN, 0, &at);
    p.PerformControlAction(397, EV_LEFTDRAG, 0, &at);
    EXPECT_EQ(p.splitOffsetX, 0);
    EXPECT_EQ(p.splitOffsetY, -300);
    p.PerformControlAction(397, EV_LEFTUP, 0, &at);
    EXPECT_FALSE(p.doSplitDrag);
    p.zoom = zoom, p.ctx.imageWidth = w, p.ctx.imageHeight = h;
    // Split view off with the split tool falls back to the hand.
    p.setCtlVal(39, 0);
    p.PerformControlAction(39, EV_CLICK, 2);
    EXPECT_EQ(p.activeTool, kToolHand);
    p.doAction(CTLACTION_OK);
  }).result, 0);
}

TEST(Brush, StrokeArithmetic) {
  // Hardness 50: d = 40, the stamp 50 × (1 + 50 / 100) = 75; hardness 0: 50 × 1.9 = 95.
  EXPECT_EQ(brushSoftness(50), 40);
  EXPECT_EQ(brushRadius(50, 50), 75);
  EXPECT_EQ(brushRadius(50, 0), 95);
  EXPECT_EQ(brushRadius(7, 100), 7 * 110 / 100);
  // The stroke starts white (multiplied in) for the eraser and for an inverted brush.
  struct Case {
    int mode, intensity;
    bool invert;
    int merge;
    bool white;
  };
  for (const Case& c : {Case{kEraser, 100, false, 1, false}, Case{kEraser, 0, false, 1, false},
                        Case{kEraser, 100, true, 2, true}, Case{kBrush, 100, false, 2, true},
                        Case{kBrush, 100, true, 1, false}, Case{kBrush, 0, true, 2, false}}) {
    EXPECT_EQ(strokeMergeMode(c.mode, c.intensity, c.invert), c.merge) << c.mode << c.intensity << c.invert;
    EXPECT_EQ(strokePaintsWhite(c.mode, c.invert), c.white) << c.mode << c.invert;
  }
  // The "Mask" list bar's items: amount and tolerance.
  const int expect[6][2] = {{0, -1}, {50, 0}, {50, -100}, {100, -100}, {100, 0}, {100, 100}};
  for (int i = 0; i < 6; ++i) {
    const BrushSelection s = brushSelectionOf(i);
    EXPECT_EQ(s.amount, expect[i][0]) << i;
    EXPECT_EQ(s.keepTolerance, i == 0);
    if (i) {
      EXPECT_EQ(s.tolerance, expect[i][1]) << i;
    }
  }
}

TEST(Brush, CursorIsADashedCircleOfItsSize) {
  for (int r : {3, 10, 40}) {
    const QuoBitmap b = brushCursorImage(r);
    EXPECT_EQ(b.width, 2 * r + 2);
    int black = 0, white = 0, off = 0;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) {
        const uint8_t* p = b.at(x, y);
        if (!p[3]) continue;
        const double d = std::hypot(x + 0.5 - (1 + r), y + 0.5 - (1 + r));
        const bool ring = std::abs(d - r) < 1.5, centre = r >= 6 && std::abs(d - 4) < 1.5;
        if (!ring && !centre) ++off;
        (p[0] ? white : black)++;
      }
    EXPECT_EQ(off, 0) << r;
    EXPECT_GT(black, 2 * r) << r;
    EXPECT_GT(white, 2 * r) << r;
  }
  // The centre mark only from radius 6.
  EXPECT_EQ(brushCursorImage(5).at(6, 6)[3], 0);
  EXPECT_NE(brushCursorImage(10).at(7, 11)[3] + brushCursorImage(10).at(11, 7)[3], 0);
  // The picture travels through a bitmap file the toolkit loads as a cursor.
  const std::string path = (fs::temp_directory_path() / ("am_cursor_" + std::to_string(::getpid()) + ".bmp")).string();
  ASSERT_TRUE(writeBitmapFile(brushCursorImage(12), path));
  EXPECT_EQ(fs::file_size(path), 14u + 108u + 26u * 26u * 4u);
  ak::ensureApplication();
  EXPECT_TRUE(ak::Cursor(path, 12, 12).hasImage());
  fs::remove(path);
}

// Paints an eraser stroke across the middle of a grey picture brightened by "Brightness":
// the stroke takes the effect away where it went, Apply commits it into the mask, and the
// final render after OK keeps the brightening only outside the stroke.
TEST_F(ToolsDialog, EraserStrokeTakesTheEffectAwayWhereItWent) {
  HostImage img = HostImage::make(320, 240, 3, 8, false);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      for (int c = 0; c < 3; ++c) img.setSample(x, y, c, 100);
  host.setImage(img);
  ak::Point stroke{};
  EXPECT_EQ(hostRun([&](AmbrelloPlugin& p) {
    p.setCtlVal(0, 3);
    p.PerformControlAction(0, EV_CLICK, 0);
    // Nothing in use yet: the first stroke explains the brush once and paints nothing.
    p.PerformControlAction(343, EV_CLICK, 0);
    EXPECT_EQ(p.activeTool, kToolBrush);
    EXPECT_EQ(p.getCtlVal(310), 5);
    EXPECT_EQ(p.getCtlVal(356), 0);
    ak::processEvents(50);
    const ak::Point mid = middle(p), from{mid.x - 20, mid.y}, to{mid.x + 20, mid.y};
    ak::synth::drag(p.previewView, {from, to});
    ak::processEvents(5);
    EXPECT_EQ(services.count(QuoScriptedServices::Asked::Alert), 1u);
    EXPECT_EQ(p.getArrayAddress(91), nullptr);
    // Brightness on; an eraser stroke of size 5 across the middle.
    p.setCtlVal(20, 60);
    p.setCtlVal(343, kEraser);
    p.setCtlVal(350, 5);
    p.setCtlVal(345, 100);
    ak::synth::drag(p.previewView, {from, mid, to});
    ak::processEvents(5);
    EXPECT_EQ(services.count(QuoScriptedServices::Asked::Alert), 1u);  // the hint is shown once
    stroke = imagePixel(p, mid);
    ASSERT_NE(p.getArrayAddress(91), nullptr);
    EXPECT_EQ(p.getArray(91, int(stroke.x), int(stroke.y), 0), 0);     // erased on the stroke
    EXPECT_EQ(p.getArray(91, int(stroke.x), int(stroke.y) + 30, 0), 255);  // untouched beside it
    EXPECT_EQ(p.getArray(90, int(stroke.x), int(stroke.y), 0), 255);   // not merged yet
    const fs::path out = fs::path(QUO_TEST_OUTPUT_DIR) / "ambrello";
    fs::create_directories(out);
    EXPECT_TRUE(p.window->saveImage((out / "tools_brush.png").string()));
    // Apply merges at full opacity and drops the stroke.
    p.PerformControlAction(288, EV_CLICK, 0);
    EXPECT_EQ(p.getArrayAddress(91), nullptr);
    EXPECT_EQ(p.getArray(90, int(stroke.x), int(stroke.y), 0), 0);
    EXPECT_EQ(p.getArray(90, int(stroke.x), int(stroke.y) + 30, 0), 255);
    // "Clear" drops the mask too; "Remove" drops only a stroke. Paint again and keep it for OK.
    p.PerformControlAction(206, EV_CLICK, 0);
    EXPECT_EQ(p.getArrayAddress(90), nullptr);
    ak::synth::drag(p.previewView, {from, mid, to});
    ak::processEvents(5);
    EXPECT_NE(p.getArrayAddress(91), nullptr);
    p.doAction(CTLACTION_OK);
  }).result, 0);
  const HostImage& o = host.output();
  // Outside the stroke the picture is brighter; on it the effect is gone.
  EXPECT_GT(o.sample(int(stroke.x), int(stroke.y) + 60, 1), 110);
  EXPECT_EQ(o.sample(int(stroke.x), int(stroke.y), 1), 100);
}

TEST_F(ToolsDialog, BrushPanelControls) {
  host.setImage(HostImage::make(200, 150, 3, 8, false));
  hostRun([&](AmbrelloPlugin& p) {
    // The "Mask" list bar sets Amount and Tolerance; moving either leaves the bar.
    p.setCtlVal(378, 3);
    p.PerformControlAction(378, EV_CLICK, 0);
    EXPECT_EQ(p.getCtlVal(346), 100);
    EXPECT_EQ(p.getCtlVal(377), -100);
    p.setCtlVal(377, 20);
    p.PerformControlAction(377, EV_VALUE, -100);
    EXPECT_EQ(p.getCtlVal(378), -1);
    // Box 379 shows Amount and Tolerance and moves the colour row 38 points down.
    EXPECT_FALSE(p.ctlEnabled(346) & 1);
    const int y = p.getCtlPos(376, 1);
    p.setCtlVal(379, 1);
    p.PerformControlAction(379, EV_CLICK, 0);
    EXPECT_EQ(p.getCtlPos(376, 1), y - 38);
    EXPECT_TRUE(p.ctlEnabled(346) & 1);
    p.setCtlVal(379, 0);
    p.PerformControlAction(379, EV_CLICK, 0);
    EXPECT_EQ(p.getCtlPos(376, 1), y);
    // The brush swatch opens the colour dialog; a chosen colour becomes its value.
    services.colorAnswers = {0x123456u};
    p.PerformControlAction(376, EV_CLICK, 0);
    EXPECT_EQ(p.getCtlVal(376), 0x123456);
    // In Quick Edit the eyedropper's menu holds the four Select targets only; cross and brush
    // stay off.
    p.setCtlVal(0, 1);
    p.PerformControlAction(0, EV_CLICK, 0);
    services.menuAnswers = {11};
    p.PerformControlAction(341, EV_REPEAT, -1);
    ASSERT_FALSE(services.asked.empty());
    EXPECT_EQ(services.asked.back().kind, QuoScriptedServices::Asked::Menu);
    EXPECT_EQ(services.asked.back().menuTitles.size(), 4u);
    EXPECT_EQ(p.getCtlVal(341), 11);
    EXPECT_EQ(p.activeTool, kToolEyedropper);
    EXPECT_EQ(p.getCtlVal(310), 2);  // the target's page
    p.PerformControlAction(342, EV_REPEAT, -1);
    EXPECT_EQ(p.activeTool, kToolEyedropper);
    // Holding the brush button offers eraser and brush; the brush chosen, its page button shows on.
    p.setCtlVal(0, 3);
    p.PerformControlAction(0, EV_CLICK, 0);
    services.menuAnswers = {kBrush};
    p.PerformControlAction(343, EV_REPEAT, -1);
    EXPECT_EQ(p.getCtlVal(343), kBrush);
    EXPECT_EQ(p.activeTool, kToolBrush);
    char name[64];
    EXPECT_STREQ(p.getCtlImageName(365, name, sizeof name), "brush_on.bmp");
    EXPECT_STREQ(p.getCtlImageName(364, name, sizeof name), "eraser_off.png");
    EXPECT_STREQ(p.getCtlImageName(343, name, sizeof name), "brush2_on.bmp");
    // The eraser button of the page switches the mode.
    p.PerformControlAction(364, EV_CLICK, 0);
    EXPECT_EQ(p.getCtlVal(343), kEraser);
    EXPECT_STREQ(p.getCtlImageName(364, name, sizeof name), "eraser_on.bmp");
    // Easy Mode has no brush: the hand takes over and the brush button greys.
    p.setCtlVal(0, 0);
    p.PerformControlAction(0, EV_CLICK, 3);
    EXPECT_EQ(p.activeTool, kToolHand);
    EXPECT_STREQ(p.getCtlImageName(343, name, sizeof name), "brush2_grey.png");
    p.PerformControlAction(343, EV_CLICK, 0);
    EXPECT_EQ(p.activeTool, kToolHand);
    p.doAction(CTLACTION_CANCEL);
  });
}
