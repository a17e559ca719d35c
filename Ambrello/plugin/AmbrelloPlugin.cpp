#include "AmbrelloPlugin.h"
#include "AmbrelloBrowser.h"

#include "AmbrelloFiles.h"
#include "QuoChannels.h"
#include "QuoSaturation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <vector>

// The framework's text-slot helpers; a host header of the same name comes first on the path.
#include "QuoScriptKeys.h"

using namespace ambrello;

namespace {
QuoConfig ambrelloConfig() {
  QuoConfig c{"Ambrello", "com.Velmora.Ambrello", kControlCount, true, "AM", nullptr, int(std::size(kAmbrelloCursors)), &About};
  c.cursorSpots = kAmbrelloCursors;
  c.scriptCtls = kScriptedControls;
  c.scriptTexts = true;
  c.registerCtlKinds = RegisterExtendedCtlKinds;
  return c;
}

// A grey piece (grey, or grey and transparency) renders as colour pixels whose three channels
// are its one sample; the luminance of each result goes back into that sample, and the
// transparency is left as it was.
template <class T, class Render>
AMResult renderGreyAsColour(const AMImage<T>& grey, int w, int h, Render&& render) {
  constexpr int top = sizeof(T) == 1 ? 255 : 32768;
  const size_t n = size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 3;
  std::vector<T> in(n), out(n);
  auto outRow = [&](int y) { return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(grey.out) + y * grey.outRowBytes); };
  for (int y = 0; y < h; ++y) {
    const T* a = reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(grey.in) + y * grey.inRowBytes);
    const T* b = outRow(y);
    for (int x = 0; x < w; ++x) {
      const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
      in[i] = in[i + 1] = in[i + 2] = a[std::ptrdiff_t(x) * grey.inPlanes];
      out[i] = out[i + 1] = out[i + 2] = b[std::ptrdiff_t(x) * grey.outPlanes];
    }
  }
  AMImage<T> colour = grey;
  colour.in = in.data(), colour.out = out.data();
  colour.inPlanes = colour.outPlanes = 3;
  colour.inRowBytes = colour.outRowBytes = std::ptrdiff_t(w) * 3 * std::ptrdiff_t(sizeof(T));
  const AMResult r = render(colour);
  for (int y = 0; y < h; ++y) {
    T* b = outRow(y);
    for (int x = 0; x < w; ++x) {
      const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
      b[std::ptrdiff_t(x) * grey.outPlanes] = T(std::clamp(quoLuma(out[i], out[i + 1], out[i + 2]), 0, top));
    }
  }
  return r;
}
}  // namespace

const QuoConfig kAmbrelloConfig = ambrelloConfig();

AmbrelloPlugin::AmbrelloPlugin() : QuoExtPlugin(kAmbrelloConfig) {
  std::snprintf(title, sizeof title, "%s", kAmbrelloTitle);
  CreateSupportFolderName();
  CreateRsrcFolderName(kAmbrelloConfig.bundleId);
  setClickDrag(0);
  // The window opens larger than the framework's 800 x 600 layout size; "AMdialog.ini" keeps the user's.
  dlgWidth = 1024, dlgHeight = 768;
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
  for (int k = 0; k < n && k < 2 * kCrossOffsets; ++k) {
    if (k % 2) ws.crossY[k / 2] = cross[k];
    else ws.crossX[k / 2] = cross[k];
  }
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


std::string AmbrelloPlugin::iniPath(const char* name) {
  char path[kQuoStrLen];
  CreateIniFilePath(name, path);
  return path;
}

Snapshot AmbrelloPlugin::snapshot() const {
  int v[kControlCount];
  for (int n = 0; n < kControlCount; ++n) v[n] = ctl[size_t(n)].val;
  return takeSnapshot(v, ws);
}

void AmbrelloPlugin::applySnapshotToControls(const Snapshot& s, bool full) {
  int v[kControlCount];
  for (int n = 0; n < kControlCount; ++n) v[n] = ctl[size_t(n)].val;
  if (!applySnapshot(s, {v, &ws}, full)) return;
  for (int n = 0; n < kScriptedControls; ++n)
    if (v[n] != ctl[size_t(n)].val) setCtlVal(n, v[n]);
}

bool AmbrelloPlugin::changeSettings(const std::function<bool(PresetTarget)>& f) {
  int v[kControlCount];
  for (int n = 0; n < kControlCount; ++n) v[n] = ctl[size_t(n)].val;
  WorkingState next = ws;
  if (!f({v, &next})) return false;
  ws = next;
  for (int n = 0; n < kScriptedControls; ++n)
    if (v[n] != ctl[size_t(n)].val) setCtlVal(n, v[n]);
  if (ctl[310].view) {
    relayoutSettings();
    // A link box switched off by the values makes its second slider follow the first; the
    // values applied hold ("Dark Shadows" keeps Highlights at 0).
    for (int n = 0; n < kScriptedControls; ++n)
      if (v[n] != ctl[size_t(n)].val) setCtlVal(n, v[n]);
  }
  return true;
}

void AmbrelloPlugin::doOnSettings(int choice, bool quiet) {
  std::string error;
  switch (choice) {
    case 0:
      changeSettings([](PresetTarget t) {
        resetToDefaults(t);
        // The cross targets of the grads and the diffusion start centred; the vignette's and
        // the masks' keep their places.
        for (int k = 0; k < 3; ++k) t.ws->crossX[k] = t.ws->crossY[k] = 0;
        return true;
      });
      if (getCtlVal(347) <= 9) setCtlVal(347, 100);
      if (ctl[124].view) setCtlVal(124, -1);
      break;
    case 2:
      if (!quiet && ownDefaults.empty()) chooseOwnDefaults();
      if (ownDefaults.empty()) break;
      if (!changeSettings([&](PresetTarget t) { return openPreset(ownDefaults, false, t, &error); })) {
        if (!quiet) Info("%s", langMessage(403, ownDefaults, error).c_str());
        ownDefaults.clear();
      }
      break;
    case 3: {
      char title[kQuoStrLen];
      if (!getImageTitle(title) || !title[0]) {
        if (!quiet) ErrorOk("%s", langMessage(404, "", "This image has no title.").c_str());
        break;
      }
      if (!iniFolder[0]) break;
      const std::string path = loggedSettingsPath(std::string(iniFolder) + "logfiles", title);
      if (!changeSettings([&](PresetTarget t) { return openPreset(path, false, t, &error); }) && !quiet)
        ErrorOk("%s", langMessage(410, "", error).c_str());
      break;
    }
    default:
      break;
  }
}

std::vector<std::string> AmbrelloPlugin::readOwnPresets() {
  char folder[kQuoStrLen];
  getPresetFolder(folder);
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_directory(ec) && (ext == ".amp" || ext == ".acv")) out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void AmbrelloPlugin::OnWindowStart() {
  ctx.bandFlag = false;
  grainSeed = int(std::time(nullptr));
  SelectionPreview = selectionPreviewSupport() ? 1 : 0;
  initWorkingState();
  if (ctx.dialogUp) {
    // The dialog's state, then the previous settings' current slot; a first start writes them.
    const std::string dialogIni = iniPath(GetDlgIniFileName());
    std::error_code ec;
    const auto d = openDialogSettings(dialogIni);
    const bool dialogDamaged = !d && std::filesystem::exists(dialogIni, ec);
    if (!d) {
      // No dialog state to say the language: the system's, when its name is German exactly.
      char locale[128];
      getLocaleInfo(locale, sizeof locale);
      setCtlVal(338, std::strcmp(locale, "German") == 0 ? 1 : 0);
    }
    if (d) {
      activeTool = d->tool;
      ownDefaults = d->ownDefaults;
      topPresetItem = d->listTop;
      for (int i = 0; i < 90; ++i) setCtlVal(310 + i, d->values[i]);
      std::copy(std::begin(d->groupStates), std::end(d->groupStates), groupStates);
    }
    // The saved language's tables relabel the dialog before anything is said.
    if (contentView) applyLanguage();
    if (dialogDamaged)
      ErrorOk("%s", langMessage(407, dialogIni, "The dialog state file " + dialogIni + " is damaged and was not read.").c_str());
    if (const auto f = openSettings(iniPath(GetPluginName()))) {
      settings_ = *f;
      setCtlVal(141, settings_.slot);
      applySnapshotToControls(settings_.slots[settings_.slot], true);
    } else {
      // A file that is there but cannot be read is said so and kept until OK writes a new
      // one; only a missing file is the first start.
      const std::string ini = iniPath(GetPluginName());
      const bool damaged = std::filesystem::exists(ini, ec);
      if (damaged) {
        ErrorOk("%s", langMessage(406, ini, "The settings file " + ini + " is damaged and was not read.").c_str());
        for (Snapshot& slot : settings_.slots) slot = snapshot();
      } else {
        if (*langText(405)) Info("%s", langText(405));  // the first start's welcome
        setCtlVal(0, 0);  // a first start opens in Easy Mode
        for (Snapshot& slot : settings_.slots) slot = snapshot();
        saveSettings(ini, settings_);
        setCtlVal(279, int(std::time(nullptr) % 1000000));  // the frame's random seed
        setCtlTextv(279, "%d", getCtlVal(279));
      }
    }
    // "On Start Up" (322): previous settings are in place; the other choices load over them.
    const int choice = getCtlVal(322);
    if (ctx.scriptCount == 0 && choice != 1 && choice < 4) doOnSettings(choice, true);
    onMode();
    triggerEvent(340 + std::clamp(activeTool, 0, 4), EV_CLICK, 65535);  // the stored tool (AmbrelloTools)
    applyPreviewBackground();  // the stored preview background (AmbrelloDialog.cpp)
  }
  if (ctx.scriptCount > 0) {
    applyScriptValues();
    readScriptStrings();
    if (!getCtlVal(339)) setCtlVal(339, 1);
  }
  if (ctl[310].view) relayoutSettings();
  startUpFinished = true;
  undo.init(snapshot());
}

int AmbrelloPlugin::onOk() {
  setCtlVal(16, 0);
  setCtlVal(17, 0);
  tools.commitStroke();  // the last brush stroke belongs to the mask of the final render
  // The current slot and every slot never used take the dialog's state.
  storeGroupStates();
  settings_.slot = std::clamp(getCtlVal(141), 0, kSlots - 1);
  for (int s = 0; s < kSlots; ++s)
    if (s == settings_.slot || settings_.slots[s][kSnapshotMark] == 0) settings_.slots[s] = snapshot();
  saveSettings(iniPath(GetPluginName()), settings_);
  saveDialogState();
  // Logged settings of the document: the groups in use.
  char title[kQuoStrLen];
  if (getCtlVal(335) && getImageTitle(title) && iniFolder[0]) {
    CreateLogFolder();
    int v[kControlCount];
    for (int n = 0; n < kControlCount; ++n) v[n] = ctl[size_t(n)].val;
    GroupFlags flags;
    activatePresetSettings(v, ws, flags);
    savePreset(loggedSettingsPath(std::string(iniFolder) + "logfiles", title), v, ws, flags);
  }
  return 1;
}

void AmbrelloPlugin::saveDialogState() {
  DialogState d;
  d.width = getDialogWidth(), d.height = getDialogHeight();
  d.tool = activeTool;
  d.ownDefaults = ownDefaults;
  if (ctl[124].view) d.listTop = getCtlItemTop(124);
  for (int i = 0; i < 90; ++i) d.values[i] = getCtlVal(310 + i);
  std::copy(std::begin(groupStates), std::end(groupStates), d.groupStates);
  saveDialogSettings(iniPath(GetDlgIniFileName()), d);
}

int AmbrelloPlugin::onSlot(int previous) {
  const int slot = std::clamp(getCtlVal(141), 0, kSlots - 1);
  settings_.slots[std::clamp(previous, 0, kSlots - 1)] = snapshot();
  if (settings_.slots[slot][kSnapshotMark] == 0) settings_.slots[slot] = snapshot();
  applySnapshotToControls(settings_.slots[slot], false);
  settings_.slot = slot;
  undo.init(snapshot());
  doAction(CTLACTION_PREVIEW);
  return 1;
}

int AmbrelloPlugin::OnCtl(int n) {
  if (n == CTLINDEX_OK) return onOk();
  if (n == CTLINDEX_CANCEL) return onCancel();
  if (ctx.event == EV_RESIZE) return onResize();
  if (ctx.event == EV_USER) return onCommand(n);
  if (int r = 0; tools.onCtl(n, &r)) return r;  // preview tools
  if (const int r = onOptionControl(n); r >= 0) return r;  // swatches, "Rand", histogram (AmbrelloDialog.cpp)
  if (n == 84 && ctx.event == EV_CLICK) {
    setDialogText(kAmbrelloTitle);
    doOnSettings(getCtlVal(324), true);
    doAction(CTLACTION_PREVIEW);
    return 1;
  }
  if (n == 324 && ctx.event == EV_CLICK) return onResetChoice();
  if (ctx.event == EV_CLICK && (n == 129 || n == 91 || n == 92 || n == 138 || n == 139 || n == 333)) return onViewControl(n);
  if (ctx.event == EV_CLICK && (n == 1 || n == 75 || n == 76 || n == 159 || n == 227 || n == 270 || n == 283)) {
    layoutTypeControls(n);
    return 0;
  }
  if (ctx.event == EV_VALUE) onCoupledSlider(n);
  // --- presets and files (AmbrelloMenus.cpp) ---
  if (ctx.event == EV_DIALOGINIT) return onDialogShown(), 0;
  if (n == 357 && ctx.event == EV_CLICK && (getCtlVal(357) == 0 || getCtlVal(357) == 3)) return onPresetAndHelpMenu();
  if (n >= 160 && n <= 164 && ctx.event == EV_CLICK) return doArrowMenu(n);
  if (n == 124 && ctx.event == EV_CONTEXTMENU) return onPresetContextMenu();
  if (n == 338 && ctx.event == EV_CLICK) return onLanguage();
  if (n == 98 && ctx.event == EV_CLICK) return onHelpButton();
  if (n == 322 && ctx.event == EV_CLICK && getCtlVal(322) == 2 && ownDefaults.empty()) chooseOwnDefaults();
  if (n == 331 && ctx.event == EV_CLICK) {
    if (ctx.evData != 61166 && ctx.evData != 65535) setCtlVal(331, getCtlVal(331) ? 0 : 1);
    sizePresetList(getCtlVal(331) != 0, ctx.evData);
    return 1;
  }
  // --- end presets and files ---
  if (n == 357 && ctx.event == EV_CLICK) return onMenuBar();
  if (ctx.event == EV_MOUSEENTER) return onHover(n);  // hover help (AmbrelloDialog.cpp)
  // The "More..." links turn blue again when the pointer leaves.
  if (ctx.event == EV_MOUSELEAVE && n != 397)
    for (int k = 189; k <= 200; ++k)
      if (ctlEnabled(k)) setCtlFontColor(k, 0xFF0000);
  if (n == 313 && ctx.event == EV_CLICK) return onPresetsMenu();
  if (ctx.event == EV_CLICK)
    if (const int r = onLinkBox(n); r >= 0) {
      drawCurve();
      return r;
    }
  if (n == 67 && (ctx.event == EV_LEFTDOWN || ctx.event == EV_LEFTDRAG)) return onHueBar();
  if (n >= 170 && n <= 181 && ctx.event == EV_CLICK) return onPhotoPopup(n);
  if (n >= 189 && n <= 200 && ctx.event == EV_CLICK) return triggerEvent(8, EV_USER, n - 189), 1;
  if (n == 100) return onCurveGrid();
  if (n == 124 && ctx.event == EV_CLICK) return onPresetList();
  if (n == 141 && ctx.event == EV_CLICK) return onSlot(ctx.evData);
  if (n == 141 && ctx.event == EV_CONTEXTMENU) return onSlotCopy();
  if (n == 126 && ctx.event == EV_CLICK) return onExpandAll();
  if (n == 349) {
    if (ctx.evData == 0 && getCtlVal(349) != 0) storeGroupStates();
    initPresetList();
    enableCtl(126, getCtlVal(349) == 0 ? -1 : 1);
    if (getCtlVal(0) == 0) {
      const int c = comboGroup(getCtlVal(349));
      displayControls(c >= 0 ? kPresetBound[c] + 1 : std::max(getBuiltInPresetNumber(), 0));
    }
    return 1;
  }
  if (n == 0 && ctx.event == EV_CLICK) return onMode();
  if (n == 310 && ctx.event == EV_CLICK) {
    enableCtl(124, getCtlVal(310) == 0 && (getCtlVal(0) == 0 || getCtlVal(0) == 3) ? 3 : 0);
    repositionTabs();
    if (getCtlVal(310) == 1) drawCurve();
    return 0;
  }
  if (n == 325 && ctx.event == EV_CLICK) {
    if (ctx.evData != 65535) setCtlVal(325, getCtlVal(325) ? 0 : 1);
    setCtlImage(ctl[325].view, getCtlVal(325) ? "arrow_down.png" : "arrow_up.png");
    repositionTabs();
    return 0;
  }
  if (n == 352 || n == 348 || n == 370) {
    cpSel_ = -1;
    drawCurve();
    return 0;
  }
  if (const int r = onSelectedRange(n); r >= 0) return r;
  if (ctx.event == EV_VALUE || ctx.event == EV_CLICK) return onSelectValue(n);
  return 0;
}

int AmbrelloPlugin::OnFilterEnd() {
  // Every preview render makes the state before it the undo state; the curve follows its sliders.
  if (ctx.dialogUp) {
    undo.store(snapshot());
    drawCurve();
    tools.afterFilter();  // navigator and frame width (AmbrelloTools.cpp)
  }
  return 1;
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
  tools.brushParams(p);  // the painted mask (AmbrelloTools)
  p.hooks.testAbort = [this] { return testAbort() != 0; };
  p.hooks.progress = [this](int done, int total) { updateProgress(done, total); };
  AMGeometry g;
  g.x0 = ctx.x0, g.x1 = ctx.x1, g.y0 = ctx.y0, g.y1 = ctx.y1;
  g.W = ctx.X, g.H = ctx.Y;
  g.FW = ctx.filterWidth, g.FH = ctx.filterHeight;
  g.Wf = ctx.filterWidth, g.Hf = ctx.filterHeight;
  if (ctx.dialogUp) {
    SetPSCursor(QUO_CURSOR_WATCH);
    enableCtl(315, 0);
    enableCtl(396, 3);
  }
  const auto start = std::chrono::steady_clock::now();
  const bool ok = bitDepth == 16 ? renderPiece<uint16_t>(p, g) : renderPiece<uint8_t>(p, g);
  if (ctx.dialogUp) {
    // The time of this render and the estimate for the whole image.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    const int64_t piece = std::max<int64_t>(1, int64_t(g.w()) * g.h());
    const int64_t ratio = int64_t(g.Wf) * g.Hf / piece;
    setCtlTextv(315, "%d ms -> %.1f s", int(ms), double(ms) * double(ratio) / 1000.0);
    updateProgress(0, 1);
    enableCtl(396, 2);
    enableCtl(315, 3);
    SetPSCursor(QUO_CURSOR_ARROW);
  }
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
  if (!img.in || !img.out) return true;
  const auto render = [&](const AMImage<T>& i) { return renderAmbrello(cache_, p, g, i); };
  const AMResult r = quoGreyPixel(img.inPlanes) || quoGreyPixel(img.outPlanes) ? renderGreyAsColour(img, g.w(), g.h(), render)
                                                                                 : render(img);
  tools.afterRender(r.blownPixels, int64_t(g.w()) * g.h());  // info tab overlays (AmbrelloTools.cpp)
  return r.completed;
}
