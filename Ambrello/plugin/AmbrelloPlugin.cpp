#include "AmbrelloPlugin.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

// The framework's text-slot helpers; a host header of the same name comes first on the path.
#include "../../QuoPlugin2/core/QuoScriptKeys.h"

using namespace ambrello;

namespace {
const char* const kCursors[] = {"hand.png", "cross.png", "splitH.png", "splitV.png", "splitMulti.png", "eyedropper.png"};
}  // namespace

namespace {
QuoConfig ambrelloConfig() {
  QuoConfig c{"Ambrello", "com.Velmora.Ambrello", kControlCount, true, "AM", kCursors, int(std::size(kCursors)), &About};
  c.scriptCtls = kScriptedControls;
  c.scriptTexts = true;
  c.registerCtlKinds = RegisterExtendedCtlKinds;
  return c;
}
}  // namespace

const QuoConfig kAmbrelloConfig = ambrelloConfig();

AmbrelloPlugin::AmbrelloPlugin() : QuoExtPlugin(kAmbrelloConfig) {
  std::snprintf(title, sizeof title, "%s", kAmbrelloTitle);
  CreateSupportFolderName();
  CreateRsrcFolderName(kAmbrelloConfig.bundleId);
  setClickDrag(0);
  applyControlTable();
  initWorkingState();
  // Runs without the dialog seed their grain alike every time, so a replay gives the same image.
  grainSeed = 1;
}

void AmbrelloPlugin::applyControlTable() {
  for (const Ctl& row : kControls) {
    CTL& r = ctl[size_t(row.n)];
    r.minVal = ctlMin(row.n) == INT_MIN ? INT32_MIN : ctlMin(row.n);
    r.maxVal = ctlMax(row.n) == INT_MAX ? INT32_MAX : ctlMax(row.n);
    r.defVal = r.val = row.init;
    if (row.flags & kColour) r.color = uint32_t(row.init);
    r.divisor = row.div;
    r.gamma = row.gam;
    r.scripting = (row.flags & kNoScript) || row.n >= kScriptedControls ? 0 : 1;
  }
}

void AmbrelloPlugin::initWorkingState() {
  defaultWorkingState(ws);
  splitOffsetX = splitOffsetY = 0;
}

// Replayed values, limited to what each control accepts.
void AmbrelloPlugin::applyScriptValues() {
  for (int n = 0; n < kScriptedControls; ++n)
    if (checkScriptVal(n)) setCtlVal(n, clampToControl(n, getScriptVal(n)));
}

int AmbrelloPlugin::readScriptStrings() {
  if (scriptStrings.empty()) return 0;
  int v[2 * kMaxPoints + 1];
  bool cut = false;
  for (int c = 0; c < kCurves; ++c) {
    const int n = ScriptTextToInts(getScriptString(c), v, int(std::size(v)), &cut);
    if (n == 0) continue;
    ws.cpCount[c] = v[0];
    for (int i = 0; 2 * i + 2 < n + 1 && i < kMaxPoints; ++i)
      if (1 + 2 * i + 1 < n) ws.cp[c][i][0] = v[1 + 2 * i], ws.cp[c][i][1] = v[2 + 2 * i];
  }
  for (int r = 0; r < kRanges; ++r) {
    int row[7];
    const int n = ScriptTextToInts(getScriptString(7 + r), row, 5, &cut);
    for (int k = 0; k < n; ++k) ws.selective[r][k] = row[k];
    const int m = ScriptTextToInts(getScriptString(16 + r), row, 7, &cut);
    for (int k = 0; k < m; ++k) ws.borders[r][k] = row[k];
  }
  int cross[2 * kCrossOffsets];
  const int n = ScriptTextToInts(getScriptString(25), cross, int(std::size(cross)), &cut);
  // Pairs x, y; indexing through a chosen array trips this compiler's bounds check.
  for (int k = 0; k + 1 < n; k += 2) ws.crossX[k / 2] = cross[k], ws.crossY[k / 2] = cross[k + 1];
  if (n % 2) ws.crossX[n / 2] = cross[n - 1];
  // Point counts 2..16, strictly increasing inputs, usable hue borders, whatever the text held.
  repairWorkingState(ws);
  return 1;
}

int AmbrelloPlugin::writeScriptStrings() {
  allocScriptStrings();
  if (scriptStrings.empty()) return 0;
  for (int c = 0; c < kCurves; ++c) {
    int v[2 * kMaxPoints + 1];
    const int n = std::clamp(ws.cpCount[c], 0, kMaxPoints);
    v[0] = n;
    for (int i = 0; i < n; ++i) v[1 + 2 * i] = ws.cp[c][i][0], v[2 + 2 * i] = ws.cp[c][i][1];
    ScriptIntsToText(v, 1 + 2 * n, getScriptString(c));
  }
  for (int r = 0; r < kRanges; ++r) {
    ScriptIntsToText(ws.selective[r], 5, getScriptString(7 + r));
    ScriptIntsToText(ws.borders[r], 7, getScriptString(16 + r));
  }
  int cross[2 * kCrossOffsets];
  for (int k = 0; k < kCrossOffsets; ++k) cross[2 * k] = ws.crossX[k], cross[2 * k + 1] = ws.crossY[k];
  ScriptIntsToText(cross, 2 * kCrossOffsets, getScriptString(25));
  return 1;
}

// A minimal dialog: the preview with its progress bar, Cancel and OK.
void AmbrelloPlugin::CreateCtls() {
  if (window) window->setContentSize({800, 600});
  const char* about[9] = {"Velmora Imaging", "Quillon", kAmbrelloTitle, "Ambrello.plugin", "Colour styling",
                          "Photo Effects Plugin", nullptr, "Made with care for photographers", "1.11"};
  for (int i = 0; i < 9; ++i)
    if (about[i]) std::snprintf(ctx.strings2[i], kQuoStrLen, "%s", about[i]);
  CreateCtl(397, CTLCLASS_PREVIEW, "", CTLACTION_NONE, 3, 35, 794, 530);
  CreateCtl(396, CTLCLASS_PROGRESS, "", CTLACTION_NONE, 511, 8, 100, 12);
  CreateCtl(398, CTLCLASS_PUSHBUTTON, "Cancel", CTLACTION_CANCEL, 630, 4, 80, 24);
  CreateCtl(399, CTLCLASS_PUSHBUTTON, "OK", CTLACTION_OK, 714, 4, 80, 24);
}

void AmbrelloPlugin::OnWindowStart() {
  ctx.bandFlag = false;
  grainSeed = int(std::time(nullptr));
  SelectionPreview = selectionPreviewSupport() ? 1 : 0;
  initWorkingState();
  if (ctx.scriptCount > 0) {
    applyScriptValues();
    readScriptStrings();
    if (!getCtlVal(339)) setCtlVal(339, 1);
  }
  startUpFinished = true;
}

int AmbrelloPlugin::OnFilterStart() {
  // One piece: the blurred layers and the frame would seam at band edges.
  ctx.bandFlag = false;
  // A run without the dialog starts from the table's values and the default working state
  // (made by the constructor), then the replayed values and texts.
  if (!ctx.dialogUp && ctx.scriptCount > 0) {
    applyScriptValues();
    if (getProperty(QUO_FOURCC('p', 'l', 'i', 'p'), -1) != 0) setCtlVal(339, 1);
  }
  return 0;
}

int AmbrelloPlugin::zoomDivisor() {
  if (!ctx.dialogUp) return 1;
  return zoom == ZOOM_FIT ? CalcProxyScaleFactor() : std::max(1, zoom);
}

bool AmbrelloPlugin::ForEveryTile() {
  AMParams p;
  for (int n = 0; n < kValues; ++n) p.v[n] = ctl[size_t(n)].val;
  for (int n : {15, 29, 35, 68, 119, 120, 123, 128, 131, 135, 137, 376})
    if (ctl[size_t(n)].view) p.v[n] = int(ctl[size_t(n)].color & 0xFFFFFF);
  p.ws = ws;
  p.grainSeed = grainSeed;
  p.dialogUp = ctx.dialogUp;
  p.zoom = zoomDivisor();
  p.splitOffsetX = splitOffsetX;
  p.splitOffsetY = splitOffsetY;
  p.splitDrag = doSplitDrag;
  p.selectionPreview = SelectionPreview != 0;
  p.hooks.testAbort = [this] { return testAbort() != 0; };
  p.hooks.progress = [this](int done, int total) { updateProgress(done, total); };
  AMGeometry g;
  g.x0 = ctx.x0, g.x1 = ctx.x1, g.y0 = ctx.y0, g.y1 = ctx.y1;
  g.W = ctx.X, g.H = ctx.Y;
  g.FW = ctx.filterWidth, g.FH = ctx.filterHeight;
  g.Wf = ctx.filterWidth, g.Hf = ctx.filterHeight;
  if (ctx.dialogUp) SetPSCursor(QUO_CURSOR_WATCH);
  const bool ok = bitDepth == 16 ? renderPiece<uint16_t>(p, g) : renderPiece<uint8_t>(p, g);
  if (ctx.dialogUp) SetPSCursor(QUO_CURSOR_ARROW);
  return ok;
}

template <class T>
bool AmbrelloPlugin::renderPiece(const AMParams& p, const AMGeometry& g) {
  AMImage<T> img;
  img.in = reinterpret_cast<const T*>(ctx.inRow);
  img.inRowBytes = std::ptrdiff_t(ctx.inRowBytes);
  img.inPlanes = ctx.inPlanes;
  img.out = reinterpret_cast<T*>(ctx.outRow);
  img.outRowBytes = std::ptrdiff_t(ctx.outRowBytes);
  img.outPlanes = ctx.outPlanes;
  if (ctx.haveMask && ctx.maskBase) {
    img.mask = ctx.maskBase;
    img.maskRowBytes = std::ptrdiff_t(ctx.maskRowBytes);
    img.maskStep = ctx.maskColumnStep;
  }
  if (!img.in || !img.out || ctx.inPlanes < 3 || ctx.outPlanes < 3) return true;
  const AMResult r = renderAmbrello(cache_, p, g, img);
  return r.completed;
}
