// The preview in a real dialog, offscreen, on the in-process host: proxy requests, zoom, panning,
// display, overlays read-out, histogram and colour picking.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "Host.h"
#include "QuoPlugin.h"
#include "QuoScriptedServices.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace fs = std::filesystem;
using quo::host::DisplayedPixels;
using quo::host::Host;
using quo::host::HostCall;
using quo::host::HostImage;

namespace {

enum Ctl {
  kZoomCombo = 10, kZoomIn = 11, kZoomOut = 12,
  kHistogram = 20, kHistoChannel = 21, kHistoZoom = 22, kHistoStyle = 23, kHistoRanges = 24, kHistoPeak = 25,
  kSwatch = 30, kInfo1 = 31, kInfo2 = 32, kInfoXY = 33,
};

struct Knobs {
  int previewWidth = 802, previewHeight = 602;  // points (device pixels at scale 1); 0: no preview
  // The preview's bottom edge in the window: it hangs 10 points below the top of 600.
  int previewBottom() const { return 590 - previewHeight; }
  bool invert = true;
  bool splitLines = false;  // the render marks two halves side by side
  int renders = 0;
  int swatchClicks = 0;
  int userCommands = 0;
  int zoomClicks = 0;
  struct PreviewEvent {
    int event, x, y;
    bool operator==(const PreviewEvent&) const = default;
  };
  std::vector<PreviewEvent> previewEvents;  // mouse events on the preview, with the image point
  // Runs in the final render, after the dialog has gone.
  std::function<void(class PreviewFilter&)> afterDialog;
  // Runs in the modal loop once the dialog is up; the dialog closes with OK afterwards.
  std::function<void(class PreviewFilter&)> script;
};
Knobs knobs;

// Moves the colour panel's colour before the user presses Cancel or OK.
struct PanelServices : QuoScriptedServices {
  QuoPreview* plugin = nullptr;
  std::vector<uint32_t> moves;
  std::optional<uint32_t> colorPanel(uint32_t initial, const std::string& title) override {
    for (uint32_t c : moves)
      if (plugin->activeColorPanel) plugin->activeColorPanel->changeColor(c);
    return QuoScriptedServices::colorPanel(initial, title);
  }
};

const QuoConfig kConfig = {"Previewtest", "com.example.PreviewTest", 256, false, "TX", nullptr, 0, nullptr};

class PreviewFilter : public QuoPlugin {
 public:
  PreviewFilter() : QuoPlugin(kConfig) {
    CreateSupportFolderName();
    services.plugin = this;
    setModalServices(&services);
  }
  int GetDraggingCursorIndex() override { return 0; }
  int GetParametersNumber() override { return 0; }
  void ProcessKeyPressed(int) override {}
  const char* GetDlgIniFileName() override { return "PTdialog"; }
  bool DontAddTrackingArea(int) override { return false; }

  // For the 800 x 600 window: the preview on the left, from its top, the other controls in a
  // column at its right, from the top down.
  void CreateCtls() override {
    const int x = knobs.previewWidth + 20, top = 600;
    if (knobs.previewWidth > 0)
      CreateCtl(CTLINDEX_PREVIEW, CTLCLASS_PREVIEW, nullptr, CTLACTION_DEFAULT, 10, knobs.previewBottom(),
                knobs.previewWidth, knobs.previewHeight);
    CreateCtl(kZoomCombo, CTLCLASS_POPUP, kZoomComboItems, CTLACTION_NONE, x, top - 34, 90, 22);
    CreateCtl(kZoomIn, CTLCLASS_PUSHBUTTON, "+", CTLACTION_NONE, x + 96, top - 34, 30, 22);
    CreateCtl(kZoomOut, CTLCLASS_PUSHBUTTON, "-", CTLACTION_NONE, x + 130, top - 34, 30, 22);
    histoHeight = 55;
    histoChannelCtl = kHistoChannel;
    histoZoomCtl = kHistoZoom;
    histoStyleCtl = kHistoStyle;
    histoText1Ctl = kHistoRanges;
    histoText2Ctl = kHistoPeak;
    CreateCtl(kHistogram, CTLCLASS_HISTOGRAM, nullptr, CTLACTION_NONE, x, top - 100, 256, 58);
    CreateCtl(kHistoChannel, CTLCLASS_POPUP, "RGB|Intensity|Luminosity|Red|Green|Blue|Hue", CTLACTION_NONE, x,
              top - 128, 110, 22);
    CreateCtl(kHistoZoom, CTLCLASS_CHECKBOX, "Zoom", CTLACTION_NONE, x + 116, top - 128, 60, 22);
    CreateCtl(kHistoStyle, CTLCLASS_POPUP, "Filled|Gradient|Line|Dots", CTLACTION_NONE, x + 180, top - 128, 80, 22);
    CreateCtl(kHistoRanges, CTLCLASS_STATICTEXT, "", CTLACTION_NONE, x, top - 150, 270, 16, 4);
    CreateCtl(kHistoPeak, CTLCLASS_STATICTEXT, "", CTLACTION_NONE, x, top - 168, 270, 16, 4);
    CreateHistogramImage();
    CreateCtl(kSwatch, CTLCLASS_COLORCONTROL, nullptr, CTLACTION_NONE, x, top - 230, 40, 40);
    CreateCtl(kInfo1, CTLCLASS_STATICTEXT, "", CTLACTION_NONE, x + 50, top - 208, 220, 16, 4);
    CreateCtl(kInfo2, CTLCLASS_STATICTEXT, "", CTLACTION_NONE, x + 50, top - 228, 220, 16, 4);
    CreateCtl(kInfoXY, CTLCLASS_STATICTEXT, "", CTLACTION_NONE, x, top - 272, 100, 32, 4);
    CreateCtl(CTLINDEX_CANCEL, CTLCLASS_PUSHBUTTON, "Cancel", CTLACTION_DEFAULT, x + 90, 12, 80, 22);
    CreateCtl(CTLINDEX_OK, CTLCLASS_PUSHBUTTON, "OK", CTLACTION_DEFAULT, x + 180, 12, 80, 22);
  }
  void OnWindowStart() override {
    zoom = ZOOM_FIT;
    ctx.scale = ZOOM_FIT;
    setCtlVal(kZoomCombo, kZoomEntryFit);
  }
  int OnCtl(int n) override {
    switch (ctx.event) {
      case EV_RESIZE: doAction(CTLACTION_PREVIEW); return 1;
      case EV_DIALOGINIT: ak::singleShot(0, [this] { runScript(); }); return 1;
      case EV_MOUSEMOVE: evalInfo(kSwatch, kInfo1, kInfo2, kInfoXY); return 1;
      default: break;
    }
    if (ctx.event == EV_USER) return ++knobs.userCommands, histogramCommand(n);
    if (n == kSwatch && ctx.event == EV_CLICK) return ++knobs.swatchClicks, 1;
    if (n == CTLINDEX_PREVIEW && ctx.event != EV_ZOOM) knobs.previewEvents.push_back({ctx.event, mouseX, mouseY});
    if (n == kZoomCombo && ctx.event == EV_CLICK) return ++knobs.zoomClicks, evalZoomCombo(kZoomCombo, kZoomIn, kZoomOut, ctx.evData), 1;
    if ((n == kZoomIn || n == kZoomOut) && ctx.event == EV_CLICK) return evalZoomButtons(n, kZoomCombo, kZoomIn, kZoomOut), 1;
    return 0;
  }
  int OnFilterEnd() override {
    if (!ctx.dialogUp && knobs.afterDialog) knobs.afterDialog(*this);
    return 0;
  }
  bool ForEveryTile() override {
    ++knobs.renders;
    if (!knobs.invert) return true;
    for (int y = ctx.y0; y < ctx.y1; ++y)
      for (int x = ctx.x0; x < ctx.x1; ++x)
        for (int z = 0; z < ctx.channels; ++z) pset(x, y, z, 255 - src(x, y, z));
    if (knobs.splitLines) drawSplitLines(0, 1, 0, 0);
    return true;
  }
  void runScript() {
    if (knobs.script) knobs.script(*this);
    doAction(CTLACTION_OK);
  }

  PanelServices services;
};

class PreviewDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    knobs = Knobs{};
    home = fs::temp_directory_path() / ("quo-preview-" + std::to_string(::getpid()));
    fs::create_directories(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(home); }

  // Columns in blocks of 64 with one value each, rows in blocks of 64 for green.
  static HostImage Blocks(int w, int h) {
    HostImage img = HostImage::make(w, h, 3, 8, false);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        img.setSample(x, y, 0, uint32_t((x / 64) * 5 % 256));
        img.setSample(x, y, 1, uint32_t((y / 64) * 7 % 256));
        img.setSample(x, y, 2, 200);
      }
    return img;
  }
  std::vector<HostCall> requests() const { return host.callsNamed("advanceState"); }

  fs::path home;
  Host host;
};

TEST_F(PreviewDialog, FitZoomAndPanRequests) {
  host.setImage(Blocks(3000, 2000));
  std::vector<HostCall> atFit, at100, whileDragging, afterDrag;
  DisplayedPixels shownAtFit;
  knobs.script = [&](PreviewFilter& f) {
    atFit = requests();
    shownAtFit = *host.lastDisplayed();
    // A smaller frame at "Fit" gets a new fit: max(3000 / 399, 2000 / 299) rounded up is 8.
    host.clearCalls();
    f.previewView->setFrameSize({401, 301});
    f.doAction(CTLACTION_REFETCH);
    ASSERT_FALSE(requests().empty());
    EXPECT_EQ(requests().back().inputRate, 0x80000);
    f.previewView->setFrameSize({802, 602});
    f.doAction(CTLACTION_REFETCH);
    host.clearCalls();
    // The user picks 100 % in the zoom pop-up.
    static_cast<ak::PopUp*>(f.ctl[kZoomCombo].view)->userChoose(kZoomEntry100);
    at100 = requests();
    host.clearCalls();
    // A drag with the right button (click-drag mode 1) pans: 100 points left, 50 up.
    ak::Canvas* view = f.previewView;
    view->deliver({ak::MouseEvent::Down, {400, 300}, ak::MouseButton::Right});
    view->deliver({ak::MouseEvent::Drag, {300, 250}, ak::MouseButton::Right});
    whileDragging = requests();
    host.clearCalls();
    view->deliver({ak::MouseEvent::Up, {300, 250}, ak::MouseButton::Right});
    afterDrag = requests();
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);

  ASSERT_FALSE(atFit.empty());
  const HostCall& fit = atFit.back();
  EXPECT_EQ(fit.inputRate, 0x40000);
  EXPECT_EQ(fit.inRect.right - fit.inRect.left, 750);
  EXPECT_EQ(fit.inRect.bottom - fit.inRect.top, 500);
  // The filter's effect is shown: the inverted source, centred in the frame.
  ASSERT_EQ(shownAtFit.width, 750);
  EXPECT_EQ(shownAtFit.dstCol, 26);
  EXPECT_EQ(shownAtFit.dstRow, 51);
  const uint8_t* px = &shownAtFit.rgba[size_t((100 * 750 + 100) * 4)];  // image (400, 400)
  EXPECT_EQ(px[0], 255 - (400 / 64) * 5);
  EXPECT_EQ(px[1], 255 - (400 / 64) * 7);
  EXPECT_EQ(px[2], 55);

  ASSERT_FALSE(at100.empty());
  EXPECT_EQ(at100.back().inputRate, 0x10000);
  EXPECT_EQ(at100.back().inRect.left, 1099);  // (3000 - 802) / 2
  EXPECT_EQ(at100.back().inRect.top, 699);    // (2000 - 602) / 2

  // While dragging only the source is asked for; the release asks for the output again.
  ASSERT_FALSE(whileDragging.empty());
  EXPECT_EQ(whileDragging.back().inRect.left, 1199);
  EXPECT_EQ(whileDragging.back().inRect.top, 749);
  EXPECT_EQ(whileDragging.back().outRect.right - whileDragging.back().outRect.left, 0);
  ASSERT_FALSE(afterDrag.empty());
  EXPECT_EQ(afterDrag.front().inRect.left, 1199);
  EXPECT_EQ(afterDrag.front().outRect.left, 1199);
  EXPECT_EQ(host.liveBuffers(), 0);  // the preview buffer went back to the host
}

TEST_F(PreviewDialog, ZoomButtonsAndTheirStates) {
  host.setImage(Blocks(3000, 2000));
  struct Step {
    int button, modifier;  // button 0: the combo entry in `entry`
    int entry, expectedEntry;
    QuoFixed rate;
    int zoomInState, zoomOutState;
  };
  const Step steps[] = {
      {kZoomIn, MODKEY_NONE, 0, 13, 0x30000, -1, -1},     // from "Fit" at 4: 33 %
      {kZoomOut, MODKEY_NONE, 0, 14, 0x40000, -1, -1},
      {0, MODKEY_NONE, 24, 24, 0x100000, -1, 1},           // 6 %: zoom-out disabled
      {kZoomIn, MODKEY_SHIFT, 0, 11, 0x10000, -1, -1},     // reduced: 100 %
      {kZoomOut, MODKEY_CONTROL, 0, 24, 0x100000, -1, 1},  // at 100 %: 6 %
      {0, MODKEY_NONE, 0, 0, 0x10000, 1, -1},              // 3200 %: zoom-in disabled
  };
  knobs.script = [&](PreviewFilter& f) {
    for (const Step& st : steps) {
      SCOPED_TRACE(st.expectedEntry);
      host.clearCalls();
      f.wndCtrl->m_modifierKey = st.modifier;
      if (st.button) f.evalZoomButtons(st.button, kZoomCombo, kZoomIn, kZoomOut);
      else static_cast<ak::PopUp*>(f.ctl[kZoomCombo].view)->userChoose(st.entry);
      EXPECT_EQ(f.getCtlVal(kZoomCombo), st.expectedEntry);
      ASSERT_FALSE(requests().empty());
      EXPECT_EQ(requests().back().inputRate, st.rate);
      EXPECT_EQ(f.ctlEnabled(kZoomIn), st.zoomInState);
      EXPECT_EQ(f.ctlEnabled(kZoomOut), st.zoomOutState);
    }
    f.wndCtrl->m_modifierKey = MODKEY_NONE;
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
}

TEST_F(PreviewDialog, RefusedPreviewSourceIsReportedAndNotShown) {
  host.setImage(Blocks(300, 200));
  host.faults().advanceStateErrorAt = 0;  // the first preview request
  int shownBefore = -1;
  knobs.script = [&](PreviewFilter& f) {
    ASSERT_FALSE(f.services.asked.empty());
    EXPECT_EQ(f.services.asked.front().alert.message,
              "Not enough memory to generate a preview image at this zoom level.");
    shownBefore = int(host.callsNamed("displayPixels").size());
    static_cast<ak::PopUp*>(f.ctl[kZoomCombo].view)->userChoose(kZoomEntry100);
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_EQ(shownBefore, 0);
  EXPECT_FALSE(host.callsNamed("displayPixels").empty());  // the next request succeeded
}

TEST_F(PreviewDialog, ThumbnailsOfTheWholeArea) {
  host.setImage(Blocks(400, 300));
  knobs.script = [&](PreviewFilter& f) {
    host.clearCalls();
    EXPECT_EQ(f.createThumb(0, 120), nullptr);  // a zero-sized thumbnail asks for nothing
    EXPECT_TRUE(requests().empty());

    const std::unique_ptr<QuoBitmap> thumb = f.createThumb(160, 120);
    ASSERT_TRUE(thumb);
    ASSERT_GE(requests().size(), 2u);
    EXPECT_EQ(requests()[0].inputRate, 0x20000);  // d = 400 / 160 = 2
    EXPECT_EQ(requests()[0].inRect.right, 200);
    EXPECT_EQ(requests()[1].inputRate, 0x10000);  // the preview source again
    EXPECT_EQ(thumb->width, 160);
    EXPECT_EQ(thumb->height, 120);
    // Thumbnail (60, 60) samples image (150, 150); the bitmap is stored upside down.
    EXPECT_EQ(GetPixel(thumb.get(), 60, 119 - 60), 0xC80E0Au);

    EXPECT_TRUE(f.createThumb(7, 160, 120));
    EXPECT_EQ(f.getArray(7, 60, 60, 0), 10);
    EXPECT_EQ(f.getArray(7, 60, 60, 1), 14);
    const std::unique_ptr<QuoBitmap> image = f.createBitmap(7);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->flipped);
    EXPECT_EQ(GetPixel(image.get(), 60, 60), 0xC80E0Au);
    EXPECT_EQ(f.createBitmap(8), nullptr);
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
}

TEST_F(PreviewDialog, SixteenBitThumbnailOnTheEightBitScale) {
  HostImage img = HostImage::make(64, 64, 3, 16, false);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      img.setSample(x, y, 0, 32768);
      img.setSample(x, y, 1, 16384);
      img.setSample(x, y, 2, 128);
    }
  host.setImage(img);
  knobs.invert = false;
  knobs.script = [&](PreviewFilter& f) {
    const std::unique_ptr<QuoBitmap> thumb = f.createThumb(32, 32);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(GetPixel(thumb.get(), 10, 10), 0x0180FFu);
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
}

TEST_F(PreviewDialog, ZoomedPannedScreenshot) {
  knobs.previewWidth = 480;
  knobs.previewHeight = 400;
  host.setImage(Blocks(1600, 1200));
  std::vector<HostCall> panned;
  knobs.script = [&](PreviewFilter& f) {
    f.CalcHistogram(5, 0, 0);
    f.FillHistogramImage(5);
    f.ShowHistoInfo(5);
    static_cast<ak::PopUp*>(f.ctl[kZoomCombo].view)->userChoose(12);  // 50 %
    host.clearCalls();
    f.setClickDrag(0);  // the left button pans
    ak::Canvas* view = f.previewView;
    view->deliver({ak::MouseEvent::Down, {200, 200}, ak::MouseButton::Left});
    view->deliver({ak::MouseEvent::Drag, {260, 240}, ak::MouseButton::Left});
    view->deliver({ak::MouseEvent::Up, {260, 240}, ak::MouseButton::Left});
    panned = requests();
    f.window->handleMouseMove({10 + 240, knobs.previewBottom() + 200.0});
    ak::processEvents(50);
    fs::create_directories(QUO_TEST_OUTPUT_DIR);
    EXPECT_TRUE(f.window->saveImage(std::string(QUO_TEST_OUTPUT_DIR) + "/preview_dialog.png"));
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  // 800 x 600 at 50 %, 480 x 400 shown: centred at (160, 100), moved 60 left and 40 up.
  ASSERT_FALSE(panned.empty());
  EXPECT_EQ(panned.back().inputRate, 0x20000);
  EXPECT_EQ(panned.back().inRect.left, 100);
  EXPECT_EQ(panned.back().inRect.top, 60);
  EXPECT_EQ(panned.back().inRect.right, 580);
}

TEST_F(PreviewDialog, MouseIntakeOfTheTwoClickDragModes) {
  host.setImage(Blocks(3000, 2000));
  using E = Knobs::PreviewEvent;
  std::vector<E> controlDrag, outside;
  VPoint scrollAfterOutside{};
  knobs.script = [&](PreviewFilter& f) {
    static_cast<ak::PopUp*>(f.ctl[kZoomCombo].view)->userChoose(kZoomEntry100);
    f.setClickDrag(0);
    ak::Canvas* view = f.previewView;
    // Control with the left button: a right press, then left drags that do not pan.
    knobs.previewEvents.clear();
    view->deliver({ak::MouseEvent::Down, {100, 100}, ak::MouseButton::Left, ak::ModControl});
    view->deliver({ak::MouseEvent::Drag, {120, 110}, ak::MouseButton::Left, ak::ModControl});
    view->deliver({ak::MouseEvent::Up, {120, 110}, ak::MouseButton::Left, ak::ModControl});
    controlDrag = knobs.previewEvents;
    // A pan that leaves the view: the clamped window point, and no panning by it.
    const VPoint before = f.scroll;
    knobs.previewEvents.clear();
    view->deliver({ak::MouseEvent::Down, {100, 100}, ak::MouseButton::Left});
    view->deliver({ak::MouseEvent::Drag, {-50, 700}, ak::MouseButton::Left});
    outside = knobs.previewEvents;
    view->deliver({ak::MouseEvent::Up, {100, 100}, ak::MouseButton::Left});
    scrollAfterOutside = {f.scroll.v - before.v, f.scroll.h - before.h};
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  // Image point of view point (100, 100): the band starts at (1099, 699).
  const std::vector<E> expectedControl = {
      {EV_RIGHTDOWN, 1199, 799}, {EV_LEFTDRAG, 1219, 809}, {EV_LEFTUP, 1219, 809}};
  EXPECT_EQ(controlDrag, expectedControl);
  // View (0, 601), the lowest row, is window (10, bottom + 1).
  const std::vector<E> expectedOutside = {{EV_LEFTDOWN, 1199, 799}, {EV_DRAGOUTSIDE, 10, knobs.previewBottom() + 1}};
  EXPECT_EQ(outside, expectedOutside);
  EXPECT_EQ(scrollAfterOutside.h, 0);
  EXPECT_EQ(scrollAfterOutside.v, 0);
}

TEST_F(PreviewDialog, MagnifiedPanFollowsThePointer) {
  host.setImage(Blocks(3000, 2000));
  VPoint moved{};
  knobs.script = [&](PreviewFilter& f) {
    static_cast<ak::PopUp*>(f.ctl[kZoomCombo].view)->userChoose(8);  // 300 %
    const VPoint before = f.scroll;
    ak::Canvas* view = f.previewView;
    view->deliver({ak::MouseEvent::Down, {400, 300}, ak::MouseButton::Right});
    // Six steps of one device pixel: a third of a source pixel each.
    for (int i = 1; i <= 6; ++i) view->deliver({ak::MouseEvent::Drag, {400.0 - i, 300}, ak::MouseButton::Right});
    view->deliver({ak::MouseEvent::Up, {394, 300}, ak::MouseButton::Right});
    moved = {f.scroll.v - before.v, f.scroll.h - before.h};
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_EQ(moved.h, 2);
  EXPECT_EQ(moved.v, 0);
}

TEST_F(PreviewDialog, TransparencyShownFromTheOutputsFourthPlane) {
  HostImage img = HostImage::make(40, 30, 4, 8, true);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      for (int z = 0; z < 3; ++z) img.setSample(x, y, z, 10);
      img.setSample(x, y, 3, x < 20 ? 77 : 255);
    }
  host.setImage(img);
  DisplayedPixels shown;
  knobs.script = [&](PreviewFilter&) { shown = *host.lastDisplayed(); };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  ASSERT_EQ(shown.width, 40);
  EXPECT_EQ(shown.rgba[0], 245);
  EXPECT_EQ(shown.rgba[3], 77);
  EXPECT_EQ(shown.rgba[size_t(30 * 4 + 3)], 255);
}

TEST_F(PreviewDialog, TinyOrMissingPreviewFrame) {
  struct Case {
    int width, height;
    QuoFixed rate;
  };
  // No frame, or one of 2 pixels, counts as one device pixel: the divisor is the width.
  for (const Case& c : {Case{0, 0, 300 << 16}, Case{2, 2, 300 << 16}, Case{12, 8, 34 << 16}}) {
    SCOPED_TRACE(c.width);
    Host run;
    run.setImage(Blocks(300, 200));
    knobs = Knobs{};
    knobs.previewWidth = c.width;
    knobs.previewHeight = c.height;
    ASSERT_EQ(run.run(&PluginMain).result, 0);
    const auto asked = run.callsNamed("advanceState");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().inputRate, c.rate);
  }
}

TEST_F(PreviewDialog, SixteenBitAt300PercentShowsEightBitBlocks) {
  HostImage img = HostImage::make(64, 48, 3, 16, false);
  img.setSample(0, 0, 0, 32768);
  img.setSample(0, 0, 1, 32767);
  img.setSample(0, 0, 2, 16384);
  host.setImage(img);
  knobs.invert = false;
  DisplayedPixels shown;
  knobs.script = [&](PreviewFilter& f) {
    static_cast<ak::PopUp*>(f.ctl[kZoomCombo].view)->userChoose(8);  // 300 %
    shown = *host.lastDisplayed();
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  const auto shownCalls = host.callsNamed("displayPixels");
  ASSERT_FALSE(shownCalls.empty());
  EXPECT_EQ(shownCalls.back().result, 0);  // an 8-bit map: the host refuses 16-bit ones
  ASSERT_EQ(shown.width, 192);
  EXPECT_EQ(shown.dstCol, 305);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = &shown.rgba[size_t((y * shown.width + x) * 4)];
      const bool first = x < 3 && y < 3;
      EXPECT_EQ(p[0], first ? 255 : 0) << x << "," << y;
      EXPECT_EQ(p[1], first ? 255 : 0);
      EXPECT_EQ(p[2], first ? 128 : 0);
    }
}

TEST_F(PreviewDialog, ReadoutUnderTheMouse) {
  host.setImage(Blocks(200, 100));
  knobs.splitLines = true;
  knobs.script = [&](PreviewFilter& f) {
    // The divider drawn by the render: column 100, white on odd rows.
    const DisplayedPixels& shown = *host.lastDisplayed();
    EXPECT_EQ(shown.rgba[size_t((1 * shown.width + 100) * 4)], 255);
    EXPECT_EQ(shown.rgba[size_t((2 * shown.width + 100) * 4 + 2)], 0);
    EXPECT_EQ(shown.rgba[size_t((2 * shown.width + 99) * 4 + 2)], 55);
    EXPECT_EQ(f.drawArea(0, -1, 0, 10, 1), 0);
    static_cast<ak::PopUp*>(f.ctl[kZoomCombo].view)->userChoose(12);  // 50 %
    // Image (10, 20) of the 100 x 50 source centred in the 802 x 602 frame.
    f.window->handleMouseMove({10 + 351 + 10, knobs.previewBottom() + 602.0 - (276 + 20)});
    EXPECT_STREQ(f.getCtlText(kInfoXY), "x:   20\ny:   40");
    EXPECT_STREQ(f.getCtlText(kInfo1), "R: 255, G: 255, B: 055");
    EXPECT_EQ(f.getCtlColor(kSwatch), 0x37FFFF);
    f.window->handleMouseMove({5, 5});  // outside the preview: nothing is sent
    EXPECT_STREQ(f.getCtlText(kInfoXY), "x:   20\ny:   40");
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
}

TEST_F(PreviewDialog, AllBlackHistogram) {
  HostImage img = HostImage::make(120, 80, 3, 8, false);
  host.setImage(img);
  knobs.invert = false;
  bool imageDuring = false;
  knobs.script = [&](PreviewFilter& f) {
    f.CalcHistogram(5, 1, 0);
    f.FillHistogramImage(5);
    f.ShowHistoInfo(5);
    EXPECT_STREQ(f.getCtlText(kHistoRanges), "Shadows: 100%   Midtones: 0%   Highlights: 0%");
    EXPECT_STREQ(f.getCtlText(kHistoPeak), "Peak: 0   Mean: 0");
    EXPECT_EQ(f.getArray(5, 0, 0, 0), 120 * 80);
    EXPECT_EQ(f.sourceHistogramPeak(0), 120 * 80);
    EXPECT_TRUE(f.histoComputed);
    imageDuring = f.histoImage != nullptr;
    f.displayImageInfo(kInfo1);
    EXPECT_STREQ(f.getCtlText(kInfo1), "120 x 80 pixel, 8-bit");
  };
  // The dialog's views and the histogram image are gone: redrawing the histogram and the preview
  // touches none of them.
  bool redrawnAfter = false, imageAfter = true;
  knobs.afterDialog = [&](PreviewFilter& f) {
    imageAfter = f.histoImage != nullptr;
    f.FillHistogramImage(5);
    f.ShowHistoInfo(5);
    f.UpdateProxyItem();
    f.updatePreview();
    redrawnAfter = true;
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_TRUE(redrawnAfter);
  EXPECT_TRUE(imageDuring);
  EXPECT_FALSE(imageAfter);
}

// The histogram's two commands: calc counts the preview's output into the histogram array, show
// draws it into the histogram control and writes the read-out; other numbers are not theirs.
TEST_F(PreviewDialog, HistogramCommandsCountThenShow) {
  host.setImage(HostImage::make(120, 80, 3, 8, false));
  knobs.invert = false;
  knobs.script = [&](PreviewFilter& f) {
    EXPECT_EQ(f.histoCtl, kHistogram);
    EXPECT_FALSE(f.histogramCommand(2));
    EXPECT_EQ(f.getArrayDim(kQuoHistoArray, 0), 0);
    EXPECT_TRUE(f.histogramCommand(kQuoHistoCalc));
    EXPECT_EQ(f.getArray(kQuoHistoArray, 0, 0, 0), 120 * 80);
    EXPECT_TRUE(f.histoComputed);
    f.setCtlText(kHistoRanges, "before");
    EXPECT_TRUE(f.histogramCommand(kQuoHistoShow));
    EXPECT_STREQ(f.getCtlText(kHistoRanges), "Shadows: 100%   Midtones: 0%   Highlights: 0%");
    // The page shown once more with the counts still standing: nothing is sent again.
    f.setCtlText(kHistoRanges, "kept");
    f.histogramPageShown();
    EXPECT_EQ(knobs.userCommands, 0);
    EXPECT_STREQ(f.getCtlText(kHistoRanges), "kept");
    // After a change of the output: counted and drawn through the filter's own two commands.
    f.histoComputed = false;
    f.putArray(kQuoHistoArray, 0, 0, 0, 0);
    f.histogramPageShown();
    EXPECT_EQ(knobs.userCommands, 2);
    EXPECT_EQ(f.getArray(kQuoHistoArray, 0, 0, 0), 120 * 80);
    EXPECT_STREQ(f.getCtlText(kHistoRanges), "Shadows: 100%   Midtones: 0%   Highlights: 0%");
    EXPECT_STREQ(f.getCtlText(kHistoPeak), "Peak: 0   Mean: 0");
    // Drawn: the bin of black reaches the image's top, bin 255 is empty (white) at its foot.
    const QuoBitmap* img = f.histoImage.get();
    ASSERT_NE(img, nullptr);
    EXPECT_NE(GetPixel(img, 0, img->height - 4), GetPixel(img, 255, img->height - 4));
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
}

// After a resize a preview at Fit is fitted again through its zoom pop-up; one at another zoom
// is rendered again. Either way the preview keeps its tracking area.
TEST_F(PreviewDialog, ResizedPreviewFitsAgainOrRendersAgain) {
  host.setImage(Blocks(640, 480));
  knobs.script = [&](PreviewFilter& f) {
    f.setCtlVal(kZoomCombo, 0);
    const int renders = knobs.renders, clicks = knobs.zoomClicks;
    f.previewResized(kZoomCombo, kZoomEntryFit);
    EXPECT_EQ(knobs.zoomClicks, clicks);
    EXPECT_EQ(knobs.renders, renders + 1);
    f.setCtlVal(kZoomCombo, kZoomEntryFit);
    f.previewResized(kZoomCombo, kZoomEntryFit);
    EXPECT_EQ(knobs.zoomClicks, clicks + 1);
    EXPECT_NE(f.ctl[f.CTLINDEX_PREVIEW].trackingTag, 0);
    // Without a zoom pop-up: rendered again.
    f.previewResized();
    EXPECT_EQ(knobs.zoomClicks, clicks + 1);
    EXPECT_GE(knobs.renders, renders + 2);
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
}

TEST_F(PreviewDialog, ColourPanelCancelRestoresAndRendersOnceMore) {
  host.setImage(Blocks(64, 64));
  knobs.script = [&](PreviewFilter& f) {
    f.setCtlColor(kSwatch, 0x112233);
    f.services.moves = {0x00FF00, 0x0000FF};
    f.services.colorAnswers = {std::nullopt};  // Cancel
    const int before = knobs.renders;
    EXPECT_EQ(f.chooseColor(0x112233, "Pick", 0, kSwatch, 0), -1);
    EXPECT_EQ(knobs.renders, before + 3);  // each move, and the restored colour
    EXPECT_EQ(f.getCtlColor(kSwatch), 0x112233);

    f.services.moves = {0x445566};
    f.services.colorAnswers = {0x445566};
    EXPECT_EQ(f.chooseColor(0x112233, "Pick", 0, kSwatch, 0), 0x445566);
    EXPECT_EQ(f.getCtlColor(kSwatch), 0x445566);

    // A press on the swatch released outside it is still a click.
    auto* swatch = static_cast<ak::Canvas*>(f.ctl[kSwatch].view);
    swatch->deliver({ak::MouseEvent::Down, {5, 5}, ak::MouseButton::Left});
    swatch->deliver({ak::MouseEvent::Up, {90, -20}, ak::MouseButton::Left});
    EXPECT_EQ(knobs.swatchClicks, 1);
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
}

TEST_F(PreviewDialog, HostPickerAnswersWhenAskedFor) {
  host.setImage(Blocks(64, 64));
  std::string prompt;
  host.pickerHook = [&](std::array<uint8_t, 3> rgb, const std::string& p) -> std::optional<std::array<uint8_t, 3>> {
    prompt = p;
    if (rgb[0] == 1) return std::nullopt;
    return std::array<uint8_t, 3>{10, 20, 30};
  };
  knobs.script = [&](PreviewFilter& f) {
    EXPECT_EQ(f.chooseColor(0x030201, "Colour", 1, kSwatch, 0), -1);
    EXPECT_EQ(f.chooseColor(0x030202, "Colour", 1, kSwatch, 0), 0x1E140A);
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_EQ(prompt, "Colour");
}

TEST_F(PreviewDialog, WithoutHostColourServicesThePanelPicks) {
  host.setImage(Blocks(64, 64));
  host.options().offerColorServices = false;
  knobs.script = [&](PreviewFilter& f) {
    f.services.colorAnswers = {0x0A0B0C};
    EXPECT_EQ(f.chooseColor(0x030201, "Colour", 1, kSwatch, 0), 0x0A0B0C);
    EXPECT_EQ(f.services.count(QuoScriptedServices::Asked::Color), 1u);
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
}

}  // namespace

QuoPlugin* AllocatePlugin() { return new PreviewFilter; }
void About() {}
