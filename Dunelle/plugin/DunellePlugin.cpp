/*
 * Runs the dialog and hands its state to the renderer. CreateCtls builds the controls,
 * OnFilterStart loads language and settings once per dialog, and OnCtl passes events to handlers
 * that change control values and the shared measured, source and target colours. A measurement
 * goes into measured() first, and adopt then derives source and target from it. Commands travel
 * through send as EV_USER events, with a file path left in filePath() beforehand. ForEveryTile
 * copies the state into a parameter block, renders, copies results back and keeps an undo
 * snapshot. Without a dialog, doCloakModeInitialization prepares the render instead.
 */
#include "DunellePlugin.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <ctime>
#include <string>

#include "AkModal.h"
#include "CheckedDecimals.h"
#include "DNMeasure.h"
#include "QuoChannels.h"
#include "QuoLocaleLanguage.h"
#include "QuoTableDialog.h"
#include "QuoText.h"

using namespace dunelle;

namespace {

// The position in this list is the cursor number that setCursorNumber takes and onPreview tests,
// so the order is fixed. Entries 1 and 6 share an image but mean different drags: 1 moves a
// marquee, 6 moves the split point of a grid view.
const MyCursorInfo kCursors[] = {{"Hand.tif", 8, 7},  {"Resize.tif", 7, 7}, {"EyeDropper.tif", 0, 15},
                                 {"Finger.tif", 8, 7}, {"MoveV.tif", 7, 7},  {"MoveH.tif", 7, 7},
                                 {"Resize.tif", 7, 7}, {"Cross.tif", 6, 6},  {"CrossRect.tif", 6, 6}};
constexpr char kDialogHeader[] = "Dunelle2.0";
// Marker values kept in shared slots: kStartedUp says that the start block has run for this
// dialog, kOwnDefaultsLoad that the file being read is the user's own defaults, and kMeasure asks
// the next render to measure the cast.
constexpr int kStartedUp = 100, kOwnDefaultsLoad = 2222, kMeasure = 9999;
// Commands 0 and 1 are the framework's histogram commands (kQuoHistoShow, kQuoHistoCalc).
enum Command { kWrite = 2, kRead = 3, kCastCmd = 4, kMarquee = 5, kAdopt = 6,
               kLayout = 7, kDefaults = 8 };
// A tool is its button number minus 199, which is how onTool computes it.
enum Tool { kHand = 0, kMarqueeTool = 1, kEyedropper = 2, kSplit = 3 };
// Names for loading a language table, indexed by the value of control 79 after it has been clamped
// to 0 to 6.
constexpr const char* kLanguageNames[] = {"English", "German", "Dutch", "French", "Spanish", "Portugue", "Romanian"};

}  // namespace

// The cursors with their own hot spots.
const QuoConfig kDunelleConfig{"Dunelle", "com.Velmora.DunelleUB", 256, false, "DN", nullptr,
                               static_cast<int>(std::size(kCursors)), &About, 256, false, nullptr, kCursors};

DunellePlugin::DunellePlugin() : QuoPlugin(kDunelleConfig) {
  std::snprintf(title, sizeof title, "%s", kDunelleTitle);
  CreateSupportFolderName();
  CreateRsrcFolderName(kDunelleConfig.bundleId);
}

// The zoom is a divisor: 1 is full size and 3 a third. Multiplying a preview coordinate by it
// gives the image coordinate, so mouse x 120 at divisor 3 is image x 360. The lower bound of 1
// keeps a zero zoom or scale from reaching code that divides by it, such as stripePick.
int DunellePlugin::zoomNow() {
  if (window) return zoom == ZOOM_FIT ? CalcProxyScaleFactor() : std::max(1, zoom);
  return std::max(1, ctx.scale);
}

// The read and write commands take no path argument; they use whatever this left in filePath().
// Test the result before sending either command, or it would work on the wrong path.
bool DunellePlugin::setPath(const std::string& p) { return quoCopy(filePath(), kQuoStrLen, p.c_str()); }

// Besides filling out, this overwrites helpText() with the name. It returns false, with out
// untouched, when there is no name to use.
bool DunellePlugin::loggedSettingsPath(char* out, bool forWriting) {
  const auto name = LoggedSettingsName(forWriting);
  if (!name) return false;
  std::snprintf(helpText(), kQuoStrLen, "%s", name->c_str());
  return LoggedSettingsFile(out, *name, "dnp");
}

// ---- dialog ---------------------------------------------------------------------------------

void DunellePlugin::CreateCtls() {
  static QuoAboutFields about = {"Velmora Imaging", "Quillon", kDunelleTitle, "Dunelle.plugin",
                                 "Colour cast removal", "Photo Correction Plugin", nullptr,
                                 "For photographs with a colour cast", "2.11"};
  beginTableDialog(*this, about);
  // The order of kPages matters: a tab's own row has to come before the pages that name it as
  // their parent.
  for (const Page& page : kPages) {
    for (const Ctl& row : page.rows) {
      const int n = row.n;
      createTableRow(*this, row, row.properties, page.tab, page.page);
      switch (n) {
        // The page views are kept because IsTabViewItemView looks them up and layout() attaches
        // them again after renaming the tabs.
        case 101: getTabViews(101, pages101_, 2); break;
        case 103: getTabViews(103, pages103_, 2); break;
        case 105: {
          getTabViews(105, pages105_, 4);
          // Page 2 is the Info page, redrawn by itself when the read-outs under the mouse change.
          infoPage_ = pages105_[2];
          createHelpBox(*this, {105, 47, "", 59, CTLACTION_PREVIEW, kCheckStyle});
          break;
        }
        case 98: createHistogram(*this, {67, 93, 56, 89, 88, 92, 12, 181, 182}); break;
        case 27: instantPreviewCtl = 27; break;
        default: break;
      }
    }
  }
  // Runs after all rows, since it reads the positions of controls from the last table.
  MoveControls();
}

void DunellePlugin::MoveControls() {
  // The middle of the gap between 229 and 138 minus the middle of the group 25 to 29. With the
  // table's frames that is (3 + 73 + 332) / 2 = 204 less (77 + 267 + 62) / 2 = 203, so the group
  // moves by 1. Once it is centred the result is 0, so repeated calls do not make it drift.
  const int d = (getCtlPos(229, 0) + getCtlPos(229, 2) + getCtlPos(138, 0)) / 2 -
                (getCtlPos(25, 0) + getCtlPos(29, 0) + getCtlPos(29, 2)) / 2;
  for (int n : {25, 12, 29}) setCtlPos(n, getCtlPos(n, 0) + d, -1, -1, -1);
}

// Tells whether a view is a page of one of the three tabs. The tab number is written only on a
// match; after false, *tab holds whatever the caller put there.
bool DunellePlugin::IsTabViewItemView(ak::View* view, int* tab) {
  if (!view) return false;
  auto in = [view](ak::View* const* pages, int count) { return std::find(pages, pages + count, view) != pages + count; };
  if (in(pages101_, 2)) return *tab = 101, true;
  if (in(pages103_, 2)) return *tab = 103, true;
  if (in(pages105_, 4)) return *tab = 105, true;
  return false;
}

bool DunellePlugin::DontAddTrackingArea(int n) {
  // Hover help appears on page 0 of tab 105, and onHover ignores ordinary controls while another
  // page is in front. Apart from the help box's own 47 and 59, the listed table controls sit on
  // those other pages, so tracking them would serve nothing.
  static constexpr int kNone[] = {59, 47, 93, 92, 98, 89, 88, 17, 18, 95, 96, 97, 85, 11, 86, 34, 83, 69, 79, 56, 27, 38};
  return std::find(std::begin(kNone), std::end(kNone), n) != std::end(kNone);
}

// ---- small helpers ----------------------------------------------------------------------------

void DunellePlugin::setSwatch(int n, int colour) {
  // Colour and value are set together because both are read back: onSwatch takes the value, while
  // the undo snapshot takes the colour.
  setCtlColor(n, static_cast<uint32_t>(colour));
  setCtlVal(n, colour);
}

// 1 marks the source swatch, 2 the target, and any other number clears both borders. It does not
// change activeSwatch(), which the caller has to set.
void DunellePlugin::setSwatchBorder(int active) {
  setDrawBorder(30, active == 1);
  setDrawBorder(32, active == 2);
}

void DunellePlugin::setCursorNumber(int n) {
  // The number is stored even without a window, and it is more than a picture: onPreview decides
  // from it what kind of drag a mouse press starts.
  cursorNumber() = n;
  if (window) setPreviewCursor(n);
}

void DunellePlugin::setSplitDragCursor() {
  // Multi wins over the view. Otherwise the view chooses cursor 4, 5 or 6, and for Split View Off
  // or a separator the cursor stays as it was.
  const int v = c(25);
  if (c(12)) setCursorNumber(7);
  else if (v == 2 || v == 3 || v == 7 || v == 16) setCursorNumber(4);
  else if (v == 4 || v == 5 || (v >= 8 && v <= 12)) setCursorNumber(5);
  else if (v == 13 || v == 14) setCursorNumber(6);
}

void DunellePlugin::centreSplitPoint() {
  // The middle of the visible preview rectangle, scaled to image pixels. With x0 10, x1 110 and
  // divisor 2 the split lies at (10 + 50) * 2 = 120.
  const int z = zoomNow();
  splitX() = (ctx.x0 + (ctx.x1 - ctx.x0) / 2) * z;
  splitY() = (ctx.y0 + (ctx.y1 - ctx.y0) / 2) * z;
}

void DunellePlugin::leaveColourTemperatureModel() {
  // Returns to RGB only from the temperature model; the other models stay. Call it before
  // setColourModelSliders, which does nothing in the temperature model and would leave the sliders
  // showing an old colour. The slider values themselves are not set here.
  if (c(62) != 5) return;
  setCtlVal(62, 0);
  setCtlRange(5, 0, 255);
  setCtlPageSize(5, 10);
  for (int i = 0; i < 3; ++i) {
    setCtlText(5 + i, txt(140 + i));
    ctl[5 + i].defVal = 128;
  }
}

void DunellePlugin::setColourModelSliders(std::uint32_t colour, bool relabel) {
  const int model = c(62);
  if (model == 5) return;  // the temperature sliders keep their values
  const int R = dnR(colour), G = dnG(colour), B = dnB(colour);
  // Starts as RGB, so model 0 needs no conversion. The other models overwrite all three numbers.
  int v[3] = {R, G, B};
  static constexpr int defs[4][3] = {{128, 128, 128}, {0, 0, 128}, {195, 128, 128}, {127, 128, 128}};
  if (model == 1) rgb2hslTriple(R, G, B, 255, v);
  else if (model == 2) rgb2labTriple(R, G, B, v);
  else if (model == 3)
    for (int i = 0; i < 3; ++i) v[i] = ::rgb2ycbcr(R, G, B, i, 128);
  // The range goes in before the values, because slider 5 may still have the 1000 to 9000 of the
  // temperature model.
  setCtlRange(5, 0, 255);
  setCtlPageSize(5, 10);
  const int m = std::clamp(model, 0, 3);
  for (int i = 0; i < 3; ++i) {
    ctl[5 + i].defVal = defs[m][i];
    // Each model has three consecutive texts: RGB starts at 140, HSL at 143, Lab at 146 and YCbCr
    // at 149. Callers that change only the colour pass false and leave the labels alone.
    if (relabel) setCtlText(5 + i, txt(140 + 3 * m + i));
    setCtlVal(5 + i, v[i]);
  }
}

// ---- measurement (commands 4, 5, 6) -------------------------------------------------------------

std::uint32_t DunellePlugin::measureCast(bool result) { return dnMeasureCast(pixels(), c(31), result); }

std::uint32_t DunellePlugin::measureMarquees(bool result) {
  double a[4], b[4];
  // Elements 0 and 1 are the two x edges, 2 and 3 the two y edges, in image pixels. They stay in
  // the order of the drag, so the first may be the larger.
  for (int i = 0; i < 4; ++i) a[i] = mq(1, i), b[i] = mq(2, i);
  return dnMeasureMarquees(pixels(), a, b, static_cast<int>(marqueeCount()), zoomNow(), result);
}

int DunellePlugin::adopt() {
  // measured() must be up to date before this call. Source and target are both replaced, and the
  // source becomes the active swatch.
  const DNAdoption a = dnAdopt(static_cast<std::uint32_t>(measured()), c(23) != 0);
  activeSwatch() = 1;
  source() = static_cast<int>(a.source);
  target() = static_cast<int>(a.target);
  if (dialogUI) {
    setSwatchBorder(1);
    setSwatch(30, source());
    setSwatch(32, target());
    setColourModelSliders(a.source, false);
  } else {
    // Without a dialog only the values are stored; borders, tints and sliders are left alone.
    setCtlVal(30, source());
    setCtlVal(32, target());
  }
  return 1;
}

// ---- settings (commands 2, 3, 8) ----------------------------------------------------------------

int DunellePlugin::writeSettings() {
  Settings s;
  s.method = c(31);
  const std::uint32_t src = static_cast<std::uint32_t>(source()), dst = static_cast<std::uint32_t>(target());
  s.source[0] = dnR(src), s.source[1] = dnG(src), s.source[2] = dnB(src);
  s.target[0] = dnR(dst), s.target[1] = dnG(dst), s.target[2] = dnB(dst);
  s.zoomFlag = zoomFlag(zoomNow(), ctx.imageWidth, ctx.imageHeight, ctx.X, ctx.Y);
  // Values are written by control number from 0 on, with no names, so position i in the file
  // belongs to control i. readSettings relies on that.
  for (int n = 0; n < kValues; ++n) s.values.push_back(c(n));
  s.ownDefaults = ownDefaults();
  return writeSettingsFile(filePath(), s) ? 1 : 0;
}

int DunellePlugin::readSettings() {
  const std::string path = filePath();
  const auto file = readSettingsFile(path);
  // An unreadable file leaves every control and colour as it was; the 0 reaches the sender of the
  // command, which may show a message.
  if (!file) return 0;
  // A settings file or the user's own defaults restore nearly everything. Any other file counts as
  // a preset and leaves alone the controls that keptOnPresetLoad names.
  const bool settingsFile = (path.size() >= 4 && path.compare(path.size() - 4, 4, ".ini") == 0) ||
                            loadMarker() == kOwnDefaultsLoad;
  // Remembered before the loop can overwrite it, so that the end of the method can tell whether
  // the language changed.
  const int language = c(79);
  setCtlVal(31, std::clamp(file->method, 0, 7));
  source() = static_cast<int>(dnPack(file->source[0], file->source[1], file->source[2]));
  target() = static_cast<int>(dnPack(file->target[0], file->target[1], file->target[2]));
  setSwatch(30, source());
  setSwatch(32, target());
  if (file->values.empty()) {
    // A file without control values brings only method and colours. If the cast correction is Off
    // it is set to Autodetect, so that the loaded colours have a use.
    if (c(60) == 0) setCtlVal(60, 2);
  } else {
    for (int i = 0; i < static_cast<int>(file->values.size()); ++i) {
      // 31, 30 and 32 were already set from the file's own fields, and the colour model 62 is not
      // restored but put back to RGB below.
      if (i == 31 || i == 62 || i == 30 || i == 32) continue;
      // The zoom is never taken from a file here. While own defaults load, the On Reset choice 34
      // is kept too, so the choice that started the load is not changed by it.
      const bool apply = settingsFile ? (i != 87 && !(i == 34 && loadMarker() == kOwnDefaultsLoad)) : !keptOnPresetLoad(i);
      if (!apply || !findCtl(i)) continue;
      // Values are limited to what the control accepts, with or without the dialog.
      setCtlValClamped(i, file->values[i]);
    }
    if (c(62) != 0) {
      // The value is set before the click is sent, because the click handler reads it to relabel
      // the sliders and compute their values.
      setCtlVal(62, 0);
      if (dialogUI) send(62, EV_CLICK, -1);
    }
    // The file may have changed the Easy or Expert mode in control 28, so the pages and item lists
    // are laid out again.
    if (dialogUI) send(kLayout, EV_USER, -1);
    if (loadMarker() != kOwnDefaultsLoad && file->hasOwnDefaults)
      std::snprintf(ownDefaults(), kQuoStrLen, "%s", file->ownDefaults.c_str());
    if (dialogUI && ctl[23].view) setCtlImage(ctl[23].view, c(23) ? "Balance_sel.bmp" : "Balance.bmp");
    if (settingsFile && c(27) && dialogUI) send(27, EV_CLICK, 0);
  }
  // Comes after the loop on purpose: it replaces the file's values for sliders 5 to 7 with ones
  // computed from the active swatch, so sliders and swatch agree.
  if (dialogUI)
    setColourModelSliders(static_cast<std::uint32_t>(activeSwatch() == 1 ? source() : target()), false);
  // A file that brings another language (own defaults) brings its texts too.
  if (dialogUI && c(79) != language && startMarker() == kStartedUp) send(79, EV_CLICK, language);
  return 1;
}

// Resets by group: 0 is the default correction, 1 the state with corrections off, 2 and 3 the Cast
// and Color pages, 4 and 5 the Brightness and Extras pages. A Shift click on a tab sends the first
// number of its pair plus the page index, so tab 103 on page 1 sends 5.
int DunellePlugin::defaults(int d) {
  if (d == 0) setCtlVal(60, 2), setCtlVal(20, 3), setCtlVal(9, 2), setCtlVal(40, 20);
  if (d == 1) setCtlVal(60, 0), setCtlVal(20, 0), setCtlVal(9, 0), setCtlVal(40, 0), setCtlVal(25, 0);
  if (d <= 1) {
    setCtlVal(23, 1);
    if (ctl[23].view) setCtlImage(ctl[23].view, "Balance_sel.bmp");
  }
  if (d <= 2) {
    for (int n : {4, 81, 82}) setCtlVal(n, 0);
    if (d == 2) setCtlVal(60, 2);
  }
  if (d <= 1 || d == 3) {
    // Method 5 is the one set wherever source and target are chosen by hand, in contrast to the
    // marquee's 0 and the methods of the Auto buttons.
    setCtlVal(31, 5);
    marqueeCount() = 1;
    // The temperature model has to be left before its number is clamped below, or 5 would be taken
    // for model 3.
    if (c(62) == 5) leaveColourTemperatureModel();
    static constexpr int sliders[4][3] = {{128, 128, 128}, {0, 0, 128}, {195, 128, 128}, {127, 128, 128}};
    const int m = std::clamp(c(62), 0, 3);
    for (int i = 0; i < 3; ++i) setCtlVal(5 + i, sliders[m][i]);
    source() = target() = 0x808080;
    setSwatch(30, 0x808080);
    setSwatch(32, 0x808080);
  }
  if (d <= 1 || d == 4) {
    for (int n : {8, 13, 33, 24, 49}) setCtlVal(n, 0);
    if (d == 4) setCtlVal(20, 3), setCtlVal(9, 2), setCtlVal(40, 20);
  }
  if (d <= 1 || d == 5)
    for (int n : {41, 43, 51, 52, 54, 55}) setCtlVal(n, 0);
  if (d <= 1) {
    for (int n : {29, 39, 17}) setCtlVal(n, 0);
    setCtlText(17, txt(183));
    if (c(105) == 2 && infoPage_) infoPage_->setNeedsDisplay();
  }
  // A click on the swatch that is already active opens the colour chooser. Clearing the active
  // swatch first makes the click below only select the source.
  activeSwatch() = 0;
  if (dialogUI) send(30, EV_CLICK, c(30));
  else activeSwatch() = 1;
  return 1;
}

// Command 7: the Easy or Expert layout of the tab pages, the hidden controls and the item lists.
int DunellePlugin::layout() {
  const bool expert = c(28) == 1;
  // State passed to enableCtl for the controls in kExpertOnly: 3 in Expert mode, 0 in Easy mode.
  const int s = expert ? 3 : 0;
  auto rename = [&](int tab, int first, int count, ak::View** pages) {
    std::string names;
    for (int i = 0; i < count; ++i) names += (i ? "|" : "") + std::string(txt(first + i));
    renameTabs(tab, names.c_str(), count);
    // The page views are attached again after the tabs have been renamed, because the number of
    // tabs may have changed.
    for (int i = 0; i < count; ++i) setTabViewItemView(tab, i, pages[i]);
  };
  if (window) {
    rename(101, 121, expert ? 2 : 1, pages101_);
    rename(103, 123, expert ? 2 : 1, pages103_);
    rename(105, 125, expert ? 4 : 1, pages105_);
  }
  // Back to the first pages, since a page chosen in Expert mode may have no tab in Easy mode.
  setCtlVal(101, 0);
  setCtlVal(103, 0);
  setCtlVal(105, 0);
  for (int n : kExpertOnly) enableCtl(n, s);
  UpdateTrackingAreas();
  // New item lists keep the pop-ups' values.
  auto items = [this](int n, int entry) {
    // Read before the list is replaced and set again afterwards, so that the selection does not
    // depend on what the new text does to it.
    const int v = c(n);
    if (!txt(entry)[0]) return;  // no table loaded: the items stay
    setCtlText(n, txt(entry));
    setCtlVal(n, v);
  };
  if (expert) {
    items(25, 246);
    items(20, 248);
  } else {
    // The Easy layout is completed whatever view or level was chosen before.
    bool changed = false;
    // The Easy list ends with view 5, so a higher one is switched off before the list is
    // exchanged. In the same way contrast levels from 7 on fall back to Normal, 3.
    if (c(25) >= 6) setCtlVal(25, 0), changed = true;
    items(25, 245);
    if (c(20) >= 7) setCtlVal(20, 3), changed = true;
    items(20, 247);
    if (changed) return 0;
  }
  // Both marks are cleared here, and the 0 tells the caller that values changed; 1 means that only
  // the look did.
  if (c(17) || (!expert && c(39))) {
    setCtlVal(39, 0);
    setCtlVal(17, 0);
    return 0;
  }
  return 1;
}

// ---- events -------------------------------------------------------------------------------------

void DunellePlugin::ProcessKeyPressed(int key) {
  switch (key) {
    case 1:
      // Zooming in makes the divisor smaller, so at 1 there is nothing left, and from Fit the key
      // does nothing.
      if (zoomNow() >= 2 && zoom != ZOOM_FIT) send(91, EV_CLICK, 0);
      return;
    case 2: send(90, EV_CLICK, 0); return;
    case 32:
    case 72: send(199, EV_CLICK, 0); return;
    case 73: send(201, EV_CLICK, 0); return;
    case 77: send(200, EV_CLICK, 0); return;
    case 82:
      // R resets only when no edit field takes the key.
      if (getCtlFocus() && dynamic_cast<ak::TextField*>(getCtlFocus())) return;
      send(73, EV_CLICK, 0);
      doAction(CTLACTION_PREVIEW);
      return;
    case 83:
      send(202, EV_CLICK, 0);
      doAction(CTLACTION_PREVIEW);
      return;
    case MODKEY_SHIFT:
      // The finger cursor is what makes the next press in the preview a pick from the stripes,
      // provided it is still shown when the button is released.
      if (c(25) >= 7) setCursorNumber(3);
      return;
    case MODKEY_CONTROL:
      if (c(31) == 0) {
        const double px = mouseX * zoomNow(), py = mouseY * zoomNow();
        auto insideOf = [&](int k) {
          // A marquee may have been drawn towards the left or upwards, so the edges are sorted
          // first. A point exactly on an edge counts as outside.
          return std::min(mq(k, 0), mq(k, 1)) < px && px < std::max(mq(k, 0), mq(k, 1)) &&
                 std::min(mq(k, 2), mq(k, 3)) < py && py < std::max(mq(k, 2), mq(k, 3));
        };
        // Where the two overlap the first marquee wins. Cursor 1 together with marqueeUnder()
        // tells onPreview that a press moves this marquee instead of drawing a new one.
        if (insideOf(1)) setCursorNumber(1), marqueeUnder() = 1;
        else if (marqueeCount() == 2 && insideOf(2)) setCursorNumber(1), marqueeUnder() = 2;
        else if (cursorNumber() != 8) setCursorNumber(8);
        return;
      }
      break;
    default: break;
  }
  // Keys not handled above come here, as does Control when the method is not the marquee's; the
  // cursor goes back to that of the current tool.
  const int t = tool();
  if (t == kHand) setCursorNumber(0);
  else if (t == kMarqueeTool) setCursorNumber(8);
  else if (t == kEyedropper) setCursorNumber(2);
  else setSplitDragCursor();
}

int DunellePlugin::OnCtl(int n) {
  const int ev = ctx.event;
  // Under EV_USER the number is a command and not a control: 4 measures the cast here, while under
  // EV_VALUE it is the Adjust Cast slider. This test must therefore come before the switches on
  // control numbers.
  if (ev == EV_USER) {
    if (histogramCommand(n)) return 1;
    switch (n) {
      case kWrite: return writeSettings();
      case kRead: return readSettings();
      case kCastCmd: return static_cast<int>(measureCast(ctx.evData != 0));
      case kMarquee: {
        // The event data packs two flags: 2 selects the second marquee and 1 is the result flag. A
        // value of 3 asks for both.
        const int k = (ctx.evData & 2) ? 2 : 1;
        double m[4];
        for (int i = 0; i < 4; ++i) m[i] = mq(k, i);
        return static_cast<int>(dnMeasureMarquee(pixels(), m, zoomNow(), (ctx.evData & 1) != 0));
      }
      case kAdopt: return adopt();
      case kLayout: return layout();
      case kDefaults: return defaults(ctx.evData);
      default: return 0;
    }
  }
  if (n == 0 && ev == EV_RESIZE) {
    previewResized(87, 15);
    MoveControls();
    return 1;
  }
  // Tested before control 253, so that hovering over the preview reaches the help text and not the
  // mouse handling.
  if (ev == EV_MOUSEENTER || ev == EV_MOUSELEAVE) return onHover(n, ctx.evData);
  if (n == 253) return onPreview(ev);
  if (ev == EV_VALUE) {
    switch (n) {
      case 5:
      case 6:
      case 7: return onColourSlider();
      case 40:
        // Moving the slider also moves the level pop-up to match, except in Manual, where the
        // slider has its other range.
        if (c(20) != 8) setCtlVal(20, dnLevelForContrast(c(40)));
        return 1;
      case 4:
        // View 9 offers variants of this very slider, so moving the slider by hand closes the
        // view. Slider 8 and the exposure stripes of view 16 work the same way.
        if (c(25) == 9) setCtlVal(25, 0);
        return 1;
      case 8:
        if (c(25) == 16) setCtlVal(25, 0);
        return 1;
      default: return 1;
    }
  }
  if (ev == EV_CONTEXTMENU) return n == 73 ? onResetMenu() : 0;
  if (ev != EV_CLICK) return 0;
  switch (n) {
    case 199:
    case 200:
    case 201:
    case 202: return onTool(n);
    case 74:
    case 75:
    case 76:
    case 77:
    case 78: return onAuto(n);
    case 25:
      if (tool() == kSplit) setSplitDragCursor();
      // These views need the cast correction, so Off becomes Autodetect.
      if (c(25) >= 11 && c(25) <= 14 && c(60) == 0) setCtlVal(60, 2);
      return 0;
    case 12:
      if (c(12)) centreSplitPoint();
      else splitX() = splitY() = 0;
      if (c(25) >= 2 && tool() == kSplit) setSplitDragCursor();
      return 0;
    case 87:
    case 90:
    case 91: return onZoom(n);
    case 138:
    case 139: {
      const int v = n == 138 ? 15 : 0;
      if (c(87) == v) return 1;
      // setCtlVal returns the former value, which goes along as the data of the click.
      const int old = setCtlVal(87, v);
      send(87, EV_CLICK, old);
      return 0;
    }
    case 30:
    case 32: return onSwatch(n);
    case 23: return onBalance();
    case 62: return onColourModel();
    case 60:
      if (c(25) == 7 || c(25) == 8) setCtlVal(25, 0);
      return 0;
    case 20: {
      const int v = c(20);
      // Range and divisor are set before the value so that the value belongs to the new scale.
      // Index 1 is the separator and leaves the slider's value alone.
      if (v <= 6) {
        setCtlRange(40, 0, 1500);
        setCtlDivisor(40, 100);
        if (v != 1) setCtlVal(40, dnContrastForLevel(v));
      } else {
        setCtlRange(40, -100, 100);
        setCtlDivisor(40, 1);
        setCtlVal(40, 0);
      }
      return 0;
    }
    case 28: return layout();
    case 101:
    case 103:
      if (getModifiers() == MODKEY_SHIFT) {
        send(kDefaults, EV_USER, (n == 101 ? 2 : 4) + c(n));
        doAction(CTLACTION_PREVIEW);
      }
      UpdateTabTrackingAreas();
      return 1;
    case 105:
      // The hover help belongs to the help box's page.
      trackHoverHelp(c(105) == 0 && c(59));
      if (c(105) == 1) histogramPageShown();
      return 1;
    case 59: trackHoverHelp(c(59) != 0); return 1;
    case 93:
    case 89: send(kQuoHistoShow, EV_USER, 0); return 1;
    case 56: histoComputed = false; return 1;
    case 79: return onLanguage();
    case 27: setInstantPreview(c(27) != 0, 256); return 1;
    case 100: OpenManual("Dunelle2Manual.pdf"); return 0;
    case 73: return onReset();
    case 34: return onOnReset();
    case 68: return onPresetMenu();
    case 255: return onOk();
    case 254: return onCancel();
    default: return 0;
  }
}

int DunellePlugin::onTool(int n) {
  // The row is the chosen tool and the column the button 199 + i, with one lit image in each row.
  static const char* const images[4][4] = {
      {"hand_on.bmp", "marqee_off.bmp", "eyedropper_off.bmp", "splitdrag_off.bmp"},
      {"hand_off.bmp", "marqee_on.bmp", "eyedropper_off.bmp", "splitdrag_off.bmp"},
      {"hand_off.bmp", "marqee_off.bmp", "eyedropper_on.bmp", "splitdrag_off.bmp"},
      {"hand_off.bmp", "marqee_off.bmp", "eyedropper_off.bmp", "splitdrag_on.bmp"}};
  const int t = n - 199;
  tool() = t;
  for (int i = 0; i < 4; ++i)
    if (ctl[199 + i].view) setCtlImage(ctl[199 + i].view, images[t][i]);
  setClickDrag(t == kHand ? 0 : 1);
  if (t == kHand) setCursorNumber(0);
  else if (t == kMarqueeTool) setCursorNumber(8);
  else if (t == kEyedropper) setCursorNumber(2);
  else {
    // With the split view off there is nothing to drag, so Right View is switched on.
    if (c(25) <= 1) {
      setCtlVal(25, 2);
      setSplitDragCursor();
      return 0;
    }
    setSplitDragCursor();
  }
  return 1;
}

int DunellePlugin::onAuto(int n) {
  setCtlVal(4, 0);
  leaveColourTemperatureModel();
  if (c(25) >= 11 && c(25) <= 14) setCtlVal(25, 0);
  // Indexed by button: 74 gives method 1, while 77, Auto4, gives 7 and 78, Auto5, gives 4.
  static constexpr int methods[] = {1, 2, 3, 7, 4};
  setCtlVal(31, methods[n - 74]);
  // The method must already be set, because measureCast reads control 31, and adopt in turn needs
  // the new measured colour.
  measured() = static_cast<int>(measureCast(false));
  adopt();
  if (c(60) == 0) setCtlVal(60, 2);
  return 0;
}

int DunellePlugin::stripePick() {
  const int view = c(25);
  const int z = zoomNow();
  // The split offset is kept in image pixels and divided by the zoom to match the mouse position.
  // In Multi mode the pick takes no offset.
  const int sx = c(12) ? 0 : static_cast<int>(splitX() / z), sy = c(12) ? 0 : static_cast<int>(splitY() / z);
  const DNPick pick = dnStripePick(view, mouseX, mouseY, ctx.x0, ctx.y0, ctx.x1, ctx.y1, sx, sy);
  // 1 is a cast type, 2 an Adjust Cast value, 3 a colour from the hue or temperature views and 4
  // an exposure. 0 means that nothing was hit, and the view then stays open.
  switch (pick.kind) {
    case 1: setCtlVal(60, pick.value); break;
    case 2: setCtlVal(4, pick.value); break;
    case 3: {
      setCtlVal(31, 5);
      activeSwatch() = 1;
      setSwatchBorder(1);
      source() = static_cast<int>(pick.colour);
      setSwatch(30, source());
      const bool hsl = pick.model == 1;
      setCtlVal(62, pick.model);
      setCtlRange(5, hsl ? 0 : 1000, hsl ? 255 : 9000);
      for (int i = 0; i < 3; ++i) setCtlText(5 + i, txt((hsl ? 143 : 152) + i));
      setCtlVal(5, pick.slider5);
      setCtlVal(6, pick.slider6);
      setCtlVal(7, 128);
      // The target becomes the grey with the green level of the picked source: a source green of
      // 140 gives (140, 140, 140).
      const int g = dnG(pick.colour);
      target() = static_cast<int>(dnPack(g, g, g));
      setSwatch(32, target());
      break;
    }
    case 4: setCtlVal(8, pick.value); break;
    default: break;
  }
  if (pick.kind != 0) setCtlVal(25, 0);
  dragState() = 0;
  doAction(CTLACTION_PREVIEW);
  return 1;
}

int DunellePlugin::onPreview(int ev) {
  const int z = zoomNow();
  const int fx = mouseX * z, fy = mouseY * z;
  const bool shift = getModifiers() == MODKEY_SHIFT;
  switch (ev) {
    case EV_MOUSEMOVE: {
      if (c(105) != 2) return 1;
      const bool inside = mouseX > ctx.x0 && mouseX < ctx.x1 && mouseY > ctx.y0 && mouseY < ctx.y1;
      int rgb[3] = {128, 128, 128}, hsl[3] = {0, 0, 128};
      if (inside) {
        for (int k = 0; k < 3; ++k) {
          const int v = pget(mouseX, mouseY, quoChannel(ctx.channels, k));
          // Scales 16-bit samples to 8 bits. A sample of 32768 would give 256, so the result is
          // capped at 255.
          rgb[k] = std::min(bitDepth == 16 ? v / 128 : v, 255);
        }
        rgb2hslTriple(rgb[0], rgb[1], rgb[2], 255, hsl);
      }
      setCtlTextv(95, "R: %03d, G: %03d, B: %03d  X:%4d  Y:%4d", rgb[0], rgb[1], rgb[2], fx, fy);
      setCtlTextv(96, "H: %03d, S: %03d, L: %03d", hsl[0], hsl[1], hsl[2]);
      setSwatch(18, static_cast<int>(dnPack(rgb[0], rgb[1], rgb[2])));
      if (infoPage_) infoPage_->setNeedsDisplay();
      return 1;
    }
    case EV_LEFTDOWN:
      // The drag states are 0 idle, 89 a pick from the stripes, 99 moving a marquee, 100 and 102
      // drawing the first or second, and 101 moving the split. A press during a drag is ignored.
      if (dragState() != 0) return 1;
      if (c(25) > 0 && cursorNumber() == 3) {
        dragState() = 89;
        return 1;
      }
      if (c(25) > 0 && cursorNumber() >= 4 && cursorNumber() <= 7) {
        dragStart_[0] = fx, dragStart_[1] = fy;
        dragStart_[2] = static_cast<int>(splitX()), dragStart_[3] = static_cast<int>(splitY());
        dragState() = 101;
        return 1;
      }
      if (tool() != kMarqueeTool) return 1;
      if (c(31) == 0 && cursorNumber() == 1) {
        dragStart_[0] = fx, dragStart_[1] = fy;
        dragState() = 99;
        return 1;
      }
      if (shift) {
        mq(2, 0) = mq(2, 1) = fx, mq(2, 2) = mq(2, 3) = fy;
        marqueeCount() = 2;
        dragState() = 102;
      } else {
        mq(1, 0) = mq(1, 1) = fx, mq(1, 2) = mq(1, 3) = fy;
        // Only an empty count is raised, so redrawing the first marquee keeps an existing second
        // one in use.
        if (marqueeCount() == 0) marqueeCount() = 1;
        dragState() = 100;
      }
      leaveColourTemperatureModel();
      if (c(25) >= 11 && c(25) <= 14) setCtlVal(25, 0);
      setCtlVal(31, 0);
      return 1;
    case EV_LEFTDRAG:
      if (dragState() == 100 || dragState() == 102) {
        const int k = dragState() == 100 ? 1 : 2;
        // Only the end edges 1 and 3 follow the mouse; 0 and 2 stay where the press was.
        mq(k, 1) = fx, mq(k, 3) = fy;
      } else if (dragState() == 99) {
        const int k = marqueeUnder() == 2 ? 2 : 1;
        const double dx = fx - dragStart_[0], dy = fy - dragStart_[1];
        mq(k, 0) += dx, mq(k, 1) += dx, mq(k, 2) += dy, mq(k, 3) += dy;
        // The start point moves along, so each event adds only the distance since the last one.
        dragStart_[0] = fx, dragStart_[1] = fy;
      } else if (dragState() == 101) {
        if (c(12)) {
          splitX() = std::clamp(mouseX, ctx.x0, ctx.x1 - 1) * z;
          splitY() = std::clamp(mouseY, ctx.y0, ctx.y1 - 1) * z;
        } else {
          // Outside Multi mode the split moves by the distance dragged from its old place, so it
          // does not jump to the mouse, and it is not limited to the preview rectangle.
          splitX() = dragStart_[2] + fx - dragStart_[0];
          splitY() = dragStart_[3] + fy - dragStart_[1];
        }
      }
      return 0;
    case EV_LEFTUP: {
      const int d = dragState();
      if (d == 89) {
        // With the eyedropper the click goes on to pick a colour below, even if it began on the
        // stripes. If the finger cursor has gone since the press, the pick is dropped.
        if (tool() != kEyedropper) {
          if (cursorNumber() != 3) {
            dragState() = 0;
            return 0;
          }
          return stripePick();
        }
      }
      if (d == 101) {
        if (c(12)) {
          splitX() = std::clamp(mouseX, ctx.x0, ctx.x1 - 1) * z;
          splitY() = std::clamp(mouseY, ctx.y0, ctx.y1 - 1) * z;
        }
        dragState() = 0;
        doAction(CTLACTION_PREVIEW);
        return 1;
      }
      if (d == 100 || d == 102) {
        const int k = d == 100 ? 1 : 2;
        mq(k, 1) = fx, mq(k, 3) = fy;
        if (d == 102) marqueeCount() = 2;
        else if (marqueeCount() == 0) marqueeCount() = 1;
        dragState() = 0;
        setCtlVal(4, 0);
        measured() = static_cast<int>(measureMarquees(false));
        adopt();
        if (c(60) == 0) setCtlVal(60, 2);
        doAction(CTLACTION_PREVIEW);
        return 1;
      }
      if (d == 99) {
        // The state is cleared before the preview is requested, because ForEveryTile takes an undo
        // snapshot only when no drag is running.
        dragState() = 0;
        if (c(25) >= 11 && c(25) <= 14) setCtlVal(25, 0);
        measured() = static_cast<int>(measureMarquees(false));
        adopt();
        setCursorNumber(8);
        doAction(CTLACTION_PREVIEW);
        return 1;
      }
      if (tool() == kEyedropper) {
        int rgb[3];
        for (int k = 0; k < 3; ++k) {
          int v = src(mouseX, mouseY, quoChannel(ctx.channels, k));
          if (bitDepth == 16) v >>= 7;
          rgb[k] = std::min(v, 255);
        }
        const int picked = static_cast<int>(dnPack(rgb[0], rgb[1], rgb[2]));
        measured() = picked;
        // Needed before the sliders are set further down, since they do not follow a colour in the
        // temperature model.
        leaveColourTemperatureModel();
        if (activeSwatch() == 1) source() = picked, setSwatch(30, picked);
        else target() = picked, setSwatch(32, picked);
        setCtlVal(31, 5);
        setColourModelSliders(static_cast<std::uint32_t>(picked), false);
        if (c(23)) {
          // Off first, then a click: onBalance toggles, so this ends with Balance on and the other
          // swatch matched to the colour just picked.
          setCtlVal(23, 0);
          send(23, EV_CLICK, 0);
        }
        dragState() = 0;
        doAction(CTLACTION_PREVIEW);
        return 1;
      }
      dragState() = 0;
      return 1;
    }
    default: return 0;
  }
}

int DunellePlugin::onZoom(int n) {
  const int z = zoomNow();
  const int mod = getModifiers();
  ZoomStep step;
  if (n == 87) step = zoomFromItem(c(87));
  else if (n == 90) step = zoomOut(z, mod == MODKEY_SHIFT, mod == MODKEY_CONTROL);
  else step = zoomIn(z, mod == MODKEY_SHIFT, mod == MODKEY_CONTROL);
  // The plus and minus buttons also move the pop-up to the matching item; a choice in the pop-up
  // itself is left as it is.
  if (n != 87) setCtlVal(87, step.item);
  enableCtl(90, step.minusOn ? 3 : 1);
  enableCtl(91, step.plusOn ? 3 : 1);
  if (c(12)) centreSplitPoint();
  if (step.divisor != zoom) setZoom(step.divisor, 1);
  return 1;
}

int DunellePlugin::onSwatch(int n) {
  const int which = n == 30 ? 1 : 2;
  int colour = c(n);
  // The first click on a swatch only selects it; a click on the selected one opens the chooser.
  // Only that second case returns 0, since only then may the colour differ.
  if (activeSwatch() == which) {
    const int chosen = chooseColor(colour, txt(n == 30 ? 172 : 173), 0, -1, 0);
    if (chosen < 0) return 1;  // cancelled: nothing changes
    colour = chosen;
    setSwatch(n, colour);
    leaveColourTemperatureModel();
    (which == 1 ? source() : target()) = colour;
  }
  setColourModelSliders(static_cast<std::uint32_t>(colour), false);
  setSwatchBorder(which);
  setCtlVal(31, 5);
  if (c(60) == 0) setCtlVal(60, 2);
  const bool wasActive = activeSwatch() == which;
  activeSwatch() = which;
  return wasActive ? 0 : 1;
}

// The image check box keeps its value through a click: the handler toggles it.
int DunellePlugin::onBalance() {
  if (c(23) != 0) {
    setCtlVal(23, 0);
    if (ctl[23].view) setCtlImage(ctl[23].view, "Balance.bmp");
    return 0;
  }
  setCtlVal(23, 1);
  if (ctl[23].view) setCtlImage(ctl[23].view, "Balance_sel.bmp");
  if (activeSwatch() == 0) return 0;
  const bool fromTarget = activeSwatch() == 2;
  const std::uint32_t from = static_cast<std::uint32_t>(fromTarget ? target() : source());
  const std::uint32_t other = static_cast<std::uint32_t>(fromTarget ? source() : target());
  // The level to match is the luminance when Precise is on, otherwise just the green channel.
  const int v = c(21) ? dnLuma(dnR(from), dnG(from), dnB(from)) : dnG(from);
  int hsl[3], rgb[3];
  rgb2hslTriple(dnR(other), dnG(other), dnB(other), 255, hsl);
  // The other swatch keeps its hue and saturation and takes the lightness of the active one. With
  // Precise off, a source green of 150 turns a grey target into (150, 150, 150).
  hsl2rgbTriple(hsl[0], hsl[1], v, 255, rgb);
  const int moved = static_cast<int>(dnPack(rgb[0], rgb[1], rgb[2]));
  (fromTarget ? source() : target()) = moved;
  setSwatch(fromTarget ? 30 : 32, moved);
  return 0;
}

int DunellePlugin::onColourModel() {
  const std::uint32_t C = static_cast<std::uint32_t>(activeSwatch() == 1 ? source() : target());
  if (c(62) != 5) {
    setColourModelSliders(C, true);
    setCtlText(44, "-----");
  } else {
    setCtlRange(5, 1000, 9000);
    setCtlPageSize(5, 100);
    static constexpr int defs[] = {5000, 128, 128};
    for (int i = 0; i < 3; ++i) {
      setCtlText(5 + i, txt(152 + i));
      ctl[5 + i].defVal = defs[i];
    }
    setCtlVal(5, dnTemperatureEstimate(C));
    setCtlVal(6, 128);
    setCtlVal(7, 128);
    // Runs onColourSlider, which writes the colour of the estimated temperature into the active
    // swatch. Choosing this model can thus change the colour, while the others only show it in new
    // numbers.
    send(5, EV_VALUE, 0);
  }
  setCtlVal(31, 5);
  return 0;
}

int DunellePlugin::onColourSlider() {
  setCtlVal(31, 5);
  const int s5 = c(5), s6 = c(6), s7 = c(7);
  int v[3] = {s5, s6, s7};
  switch (c(62)) {
    case 1: hsl2rgbTriple(s5, s6, s7, 255, v); break;
    case 2: lab2rgbTriple(s5, s6, s7, v); break;
    case 3:
      for (int i = 0; i < 3; ++i) v[i] = ::ycbcr2rgb(s5, s6, s7, i, 128);
      break;
    case 5: {
      v[0] = ct2R(s5), v[1] = ct2G(s5), v[2] = ct2B(s5);
      // The mean is taken before the loop changes the channels. Slider 6 blends each channel with
      // it and slider 7 shifts the result around 128. With s6 128, s7 128, a channel of 200 and a
      // mean of 150, the result is (25600 + 19050) / 255 = 175.
      const int a = (v[0] + v[1] + v[2]) / 3;
      for (int& ch : v) ch = (ch * s6 + (255 - s6) * a) / 255 + s7 - 128;
      break;
    }
    default: break;
  }
  // Conversions and the shift can leave 0 to 255, so each channel is clamped before packing.
  const int colour = static_cast<int>(dnPack(std::clamp(v[0], 0, 255), std::clamp(v[1], 0, 255), std::clamp(v[2], 0, 255)));
  if (activeSwatch() == 2) target() = colour, setSwatch(32, colour);
  else if (activeSwatch() == 1) source() = colour, setSwatch(30, colour);
  // With Balance on, the swatch that is not active follows the new level, by the same rule as in
  // onBalance.
  if (c(23) && activeSwatch() != 0) {
    const std::uint32_t col = static_cast<std::uint32_t>(colour);
    const int lv = c(21) ? dnLuma(dnR(col), dnG(col), dnB(col)) : dnG(col);
    const bool toSource = activeSwatch() == 2;
    const std::uint32_t other = static_cast<std::uint32_t>(toSource ? source() : target());
    int hsl[3], rgb[3];
    rgb2hslTriple(dnR(other), dnG(other), dnB(other), 255, hsl);
    hsl2rgbTriple(hsl[0], hsl[1], lv, 255, rgb);
    const int moved = static_cast<int>(dnPack(rgb[0], rgb[1], rgb[2]));
    (toSource ? source() : target()) = moved;
    setSwatch(toSource ? 30 : 32, moved);
  }
  if (c(25) >= 11 && c(25) <= 14) setCtlVal(25, 0);
  return 1;
}

int DunellePlugin::onLanguage() {
  readLanguageStrings(kLanguageNames[std::clamp(c(79), 0, 6)], 257, 512, 0, 0);
  // A text of the layout comes from the table: the layout follows the language at once, and
  // so do the colour sliders' labels.
  layout();
  // setColourModelSliders returns at once in the temperature model, so its three labels are set
  // here.
  if (c(62) == 5)
    for (int i = 0; i < 3; ++i) setCtlText(5 + i, txt(152 + i));
  else
    setColourModelSliders(static_cast<std::uint32_t>(activeSwatch() == 2 ? target() : source()), true);
  if (contentView) contentView->setNeedsDisplay();
  // The read-outs and the hint speak the new language at once.
  if (startMarker() == kStartedUp) doAction(CTLACTION_PREVIEW);
  return 1;
}

int DunellePlugin::onHover(int n, int data) {
  if (!c(59)) return 1;
  if (ctx.event == EV_MOUSELEAVE) {
    if (c(105) == 0) setCtlText(47, txt(59));
    return 1;
  }
  if (dragState() != 0) return 1;
  int entry = n;
  if (n == 253) {
    const int v = c(25);
    // One help entry for each group of views; the last group depends on Multi. The separator 15
    // gives -1 and shows nothing.
    entry = v == 0 ? 220 : v <= 5 ? 221 : v <= 8 ? 222 : v == 9 ? 223 : v <= 14 ? (c(12) ? 224 : 225) : v == 16 ? 226 : -1;
    if (entry < 0) return 1;
  } else {
    if (c(105) != 0) return 1;
    // A tab's pages have consecutive entries from its own number on: hovering over the second tab
    // of 103 gives 104. Data of -1 means the page in front.
    if (n == 101 || n == 103 || n == 105) entry = n + (data == -1 ? c(n) : data);
    if (n == 33 && c(28) == 1) entry = 133;
  }
  const char* t = txt(entry);
  if (!t[0]) t = txt(256);
  if (!t[0]) return 1;
  std::snprintf(helpText(), kQuoStrLen, "%s", t);
  setCtlFontColor(47, 0);
  setCtlText(47, t);  // the whole entry, not the slot's first 255 bytes
  return 1;
}

// ---- Reset, presets, OK and Cancel --------------------------------------------------------------

void DunellePlugin::loadByReset(int choice) {
  char path[kQuoStrLen];
  switch (choice) {
    case 0: send(kDefaults, EV_USER, 0); break;
    case 1: send(kDefaults, EV_USER, 1); break;
    case 2:
      if (settingsPath(path) && setPath(path)) send(kRead, EV_USER, 0);
      break;
    case 3: {
      // Tells readSettings that this is the user's own file, so that it keeps the On Reset choice
      // and the stored path. It must be cleared afterwards, or the next preset would be read by
      // the same rules.
      loadMarker() = kOwnDefaultsLoad;
      const std::string own = ownDefaults();
      if (!setPath(own) || !send(kRead, EV_USER, 0)) Info("%s\n\n%s", txt(171), own.c_str());
      loadMarker() = 0;
      break;
    }
    case 4:
      if (loggedSettingsPath(path) && setPath(path)) send(kRead, EV_USER, 0);
      break;
    default: break;
  }
}

int DunellePlugin::onReset() {
  const int mod = getModifiers();
  if (mod == MODKEY_CONTROL) {
    setCtlVal(31, 0);
    measured() = static_cast<int>(measureMarquees(false));
    adopt();
    return 0;
  }
  if (mod == MODKEY_SHIFT) {
    // Shift gives the other choice: the neutral state when On Reset stands at Default Settings,
    // the defaults in all other cases.
    send(kDefaults, EV_USER, c(34) == 0 ? 1 : 0);
    return 0;
  }
  loadByReset(c(34));
  setCtlVal(229, 1);
  return 0;
}

int DunellePlugin::onResetMenu() {
  if (c(28) != 1) return 0;
  QuoMenu* menu = createPopupMenu(73);
  insertMenuItem(menu, 1, txt(160), 4096);
  for (int i = 2; i <= 5; ++i) insertMenuItem(menu, i, txt(159 + i), 0);
  insertMenuItem(menu, 6, "---", 0);
  for (int i = 7; i <= 10; ++i) insertMenuItem(menu, i, txt(158 + i), 0);
  insertMenuItem(menu, 11, "---", 0);
  insertMenuItem(menu, 12, txt(169), 0);
  insertMenuItem(menu, 13, txt(170), 0);
  const int choice = trackPopupMenu(menu, POPUP_AT_MOUSE, 0, 0);
  destroyMenu(menu);
  if (choice <= 0) return 1;
  // Item numbers map onto the two reset methods: 1 and 2 are defaults 0 and 1, 3 to 5 are
  // loadByReset 2 to 4, and 7 to 10 are the page resets 2 to 5. The separators 6 and 11 match no
  // branch.
  if (choice <= 2) send(kDefaults, EV_USER, choice - 1);
  else if (choice <= 5) loadByReset(choice - 1);
  else if (choice >= 7 && choice <= 10) send(kDefaults, EV_USER, choice - 5);
  else if (choice == 12 || choice == 13) {
    // Item 13 drops the second marquee first, so only the first one is measured.
    if (choice == 13) marqueeCount() = 1;
    setCtlVal(31, 0);
    measured() = static_cast<int>(measureMarquees(false));
    adopt();
  }
  doAction(CTLACTION_PREVIEW);
  return 1;
}

int DunellePlugin::onOnReset() {
  if (c(34) == 3) chooseOwnDefaults(ownDefaults(), txt(174), "dnp", 34, ctx.evData);
  return 1;
}

int DunellePlugin::onPresetMenu() {
  char folder[kQuoStrLen];
  getPresetFolder(folder);
  QuoMenu* menu = createPopupMenu(68);
  insertMenuItem(menu, 1, txt(178), 4096);
  insertMenuItem(menu, 2, txt(176), 0);
  insertMenuItem(menu, 3, "--", 0);
  insertMenuItem(menu, 4, "Undo", 0);
  insertMenuItem(menu, 5, "--", 0);
  FillMenuFromFolder(menu, 6, folder, ".dnp");
  const int choice = trackPopupMenu(menu, POPUP_AT_MOUSE, 0, 0);
  char item[kQuoStrLen] = {};
  // The name is copied out before the menu is destroyed. Presets start at tag 6, after the fixed
  // items.
  if (choice >= 6)
    for (size_t i = 0; i < menu->items.size(); ++i)
      if (menu->items[i].tag == choice) getMenuItemString(menu, static_cast<int>(i), item, sizeof item);
  destroyMenu(menu);
  auto loaded = [&](const char* name) {
    if (send(kRead, EV_USER, 0)) setDialogTextv("%s - Last Preset: %s", title, name);
    else ErrorOk("%s", txt(179));
    doAction(CTLACTION_PREVIEW);
  };
  if (choice >= 6) {
    if (setPath(std::string(folder) + item + ".dnp")) loaded(item);
  } else if (choice == 1) {
    char path[kQuoStrLen] = {};
    if (getOpenFileName(path, sizeof path, folder, txt(178), "dnp") != 0) return 1;  // cancelled
    std::string name = path;
    // Folder and last extension are cut for the title, so "/a/My.look.dnp" shows as "My.look".
    if (const auto cut = name.find_last_of('/'); cut != std::string::npos) name = name.substr(cut + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(0, dot);
    if (setPath(path)) loaded(name.c_str());
  } else if (choice == 2) {
    char path[kQuoStrLen] = {};
    if (getSaveFileName(path, sizeof path, folder, txt(176), "dnp") == 0 && (!setPath(path) || !send(kWrite, EV_USER, 0)))
      ErrorOk("%s", txt(177));
  } else if (choice == 4) {
    // The first render moves the empty row 1 into row 0, and only the second puts a real state
    // there.
    if (undoRenders_ < 2) return 1;  // no earlier state stored yet
    for (int n = 0; n < 128; ++n) {
      // Undo does not switch between Easy and Expert mode.
      if (n == 28 || !findCtl(n)) continue;
      const int v = getArray(0, n, 0, 0);
      if (n == 30 || n == 32) {
        (n == 30 ? source() : target()) = v;
        setSwatch(n, v);
      } else {
        setCtlVal(n, v);
      }
    }
    doAction(CTLACTION_PREVIEW);
  }
  return 1;
}

int DunellePlugin::onOk() {
  char path[kQuoStrLen];
  if (settingsPath(path) && setPath(path)) send(kWrite, EV_USER, 0);
  if (c(38)) {
    // The folder is made before the path for the new log file is asked for.
    CreateLogFolder();
    if (loggedSettingsPath(path, true) && setPath(path)) send(kWrite, EV_USER, 0);
  }
  WriteDlgDims(kDialogHeader);
  // Lets the start block in OnFilterStart run again for the next dialog.
  startMarker() = 0;
  return 0;
}

int DunellePlugin::onCancel() {
  if (getModifiers() == MODKEY_CONTROL) {
    // With Control held, silent mode is offered, and the function passed along stores the current
    // settings. A plain Cancel writes only the dialog's dimensions.
    offerSilentMode(txt(242), txt(243), txt(180), false, [this] {
      char path[kQuoStrLen];
      if (settingsPath(path) && setPath(path)) send(kWrite, EV_USER, 0);
    });
  }
  WriteDlgDims(kDialogHeader);
  startMarker() = 0;
  return 0;
}

// ---- start of every render ----------------------------------------------------------------------

void DunellePlugin::sliderColours() {
  auto grey = [](int g) { return static_cast<uint32_t>(dnPack(g, g, g)); };
  const int v40 = c(40), v8 = c(8);
  // The two formulas follow the slider's two ranges: in Manual, -100 to 100 gives greys from 93 to
  // 226, and otherwise 0 to 1500 gives 64 to 251.
  setCtlColor(40, c(20) == 8 ? grey((4 * v40 / 3 + 320) / 2) : grey(v40 / 8 + 64));
  setCtlColor(8, v8 < 0 ? grey((128 * v8 + 12800) / 100) : grey(86 * v8 / 200 + 128));
  setCtlColor(13, grey(c(13) / 2 + 128));
  setCtlColor(41, grey(c(41) + 191));
  setCtlColor(51, grey(c(51) + 191));
  setCtlColor(43, grey(c(43) + 64));
  setCtlColor(52, grey(c(52) + 64));
  const std::uint32_t col = static_cast<std::uint32_t>(activeSwatch() == 2 ? target() : source());
  const int R = dnR(col), G = dnG(col), B = dnB(col);
  int hsl[3];
  rgb2hslTriple(R, G, B, 255, hsl);
  auto rgb = [](const int* v) { return static_cast<uint32_t>(dnPack(v[0], v[1], v[2])); };
  int t[3];
  switch (c(62)) {
    case 0:
      setCtlColor(5, dnPack(R, 0, 0)), setCtlColor(6, dnPack(0, G, 0)), setCtlColor(7, dnPack(0, 0, B));
      break;
    case 1:
      // Each slider shows its own component alone, with the others at fixed values, so its tint
      // does not depend on its neighbours.
      hsl2rgbTriple(hsl[0], 128, 128, 255, t), setCtlColor(5, rgb(t));
      hsl2rgbTriple(0, hsl[1], 128, 255, t), setCtlColor(6, rgb(t));
      setCtlColor(7, grey(hsl[2]));
      break;
    case 2: {
      int lab[3];
      rgb2labTriple(R, G, B, lab);
      lab2rgbTriple(lab[0], 128, 128, t), setCtlColor(5, rgb(t));
      lab2rgbTriple(128, lab[1], 128, t), setCtlColor(6, rgb(t));
      lab2rgbTriple(128, 128, lab[2], t), setCtlColor(7, rgb(t));
      break;
    }
    case 3: {
      int y[3];
      for (int i = 0; i < 3; ++i) y[i] = ::rgb2ycbcr(R, G, B, i, 128);
      for (int k = 0; k < 3; ++k) {
        const int a = k == 0 ? y[0] : 128, b = k == 1 ? y[1] : 128, cc = k == 2 ? y[2] : 128;
        for (int i = 0; i < 3; ++i) t[i] = std::clamp(::ycbcr2rgb(a, b, cc, i, 128), 0, 255);
        setCtlColor(5 + k, rgb(t));
      }
      break;
    }
    case 5:
      setCtlColor(5, static_cast<uint32_t>(source()));
      hsl2rgbTriple(0, hsl[1], 128, 255, t), setCtlColor(6, rgb(t));
      setCtlColor(7, grey(c(7)));
      break;
    default: break;
  }
}

int DunellePlugin::OnFilterStart() {
  if (!dialogUI) return 0;
  setCtlGamma(40, 300);
  setCtlGamma(8, 200);
  setCtlGamma(55, 200);
  // The marker limits this block to the first start within a dialog; later previews skip it.
  if (ctx.dialogUp && startMarker() != kStartedUp) {
    tool() = kMarqueeTool;
    send(200, EV_CLICK, 0);
    setClickDrag(1);
    startMarker() = kStartedUp;
    ctx.ints[14] = 0;
    measureRequest() = 0;
    activeSwatch() = 1;
    dragState() = 0;
    marqueeUnder() = 0;
    marqueeCount() = 0;
    // Two rows of 129 numbers for Undo: columns 0 to 127 hold control values and 128 the zoom. Row
    // 1 is the latest rendered state and row 0 the one before it.
    allocArray(0, 129, 2, 0, 4);
    fillArray(0, 0);
    undoRenders_ = 0;
    for (int k = 1; k <= 2; ++k)
      for (int i = 0; i < 4; ++i) mq(k, i) = 0;
    splitX() = splitY() = 0;
    setCtlVal(87, 15);
    send(87, EV_CLICK, 0);
    enableCtl(90, 3);
    enableCtl(91, 3);
    char path[kQuoStrLen];
    // The language table goes in before anything lays the dialog out from it.
    const auto earlier = settingsPath(path) ? readSettingsFile(path) : std::nullopt;
    if (earlier && static_cast<int>(earlier->values.size()) > 79) setCtlVal(79, std::clamp(earlier->values[79], 0, 6));
    readLanguageStrings(kLanguageNames[std::clamp(c(79), 0, 6)], 257, 512, 0, 0);
    if (earlier && setPath(path) && send(kRead, EV_USER, 0)) {
      send(79, EV_CLICK, c(79));
      switch (c(11)) {
        case 1: send(kDefaults, EV_USER, 0); break;
        case 2: send(kDefaults, EV_USER, 1); break;
        case 3:
          if (loggedSettingsPath(path) && setPath(path)) send(kRead, EV_USER, 0);
          break;
        case 4:
        case 5:
        case 6:
        case 7:
          // Items 4 to 6 become methods 1 to 3, and 7 stays 7. Unlike onAuto this does not measure
          // at once but leaves a request for the render.
          setCtlVal(31, c(11) == 7 ? 7 : c(11) - 3);
          measureRequest() = kMeasure;
          if (c(60) == 0) setCtlVal(60, 2);
          break;
        default: break;
      }
    } else {
      char locale[256];
      getLocaleInfo(locale, sizeof locale);
      // An unknown locale falls back to index 0, English.
      const int lang = std::max(0, quoLanguageOfLocale(locale, {kLanguageNames[0], kLanguageNames[1], kLanguageNames[2],
                                                    kLanguageNames[3], kLanguageNames[4], kLanguageNames[5],
                                                    kLanguageNames[6]}));
      setCtlVal(79, lang);
      send(79, EV_CLICK, lang);
      if (YesNo("%s", txt(244)) == 1) setCtlVal(28, 0);
      source() = target() = 0x808080;
      // Writing the file now lets the next start find settings and skip the questions of this
      // branch.
      if (settingsPath(path) && setPath(path)) send(kWrite, EV_USER, 0);
      setCtlVal(87, 15);
      setZoom(ZOOM_FIT, 1);
    }
    if (ctx.hostSig == 0x50505542) {
      setCtlVal(87, 15);
      enableCtl(90, 1);
      enableCtl(91, 1);
    }
    // The layout runs for either mode, so that the tab names come from the language just read.
    layout();
    // Instant Preview acts as it shows, also on a first run.
    if (c(27)) send(27, EV_CLICK, 0);
  }
  // The tints are left alone while a marquee or the split is dragged, whose states are 99 to 102.
  if (ctx.dialogUp && dragState() <= 90) sliderColours();
  if (ctx.dialogUp) displayImageInfo(197);
  ctx.bandFlag = true;
  return 0;
}

void DunellePlugin::doCloakModeInitialization() {
  // Cleared before the settings are read, so that readSettings sends no clicks and skips the
  // dialog's drawing.
  dialogUI = false;
  char path[kQuoStrLen];
  if (settingsPath(path) && setPath(path)) send(kRead, EV_USER, 0);
  const int m = c(31);
  // These are the automatic methods, whose colours depend on the image, so they are measured anew.
  // With any other method the stored source and target are used.
  if (m == 1 || m == 2 || m == 3 || m == 4 || m == 7) {
    measureRequest() = kMeasure;
    if (c(60) == 0) setCtlVal(60, 2);
  }
  ctx.bandFlag = true;
  // One pass runs as if the dialog were up but writes no output; both flags are put back
  // afterwards for the real render.
  ctx.dialogUp = true;
  writeOutput = false;
  for (int n : {25, 12, 17, 29}) setCtlVal(n, 0);
  setCtlVal(229, 1);
  DoFilterRectCloak();
  ctx.dialogUp = false;
  writeOutput = true;
}

// ---- the render ---------------------------------------------------------------------------------

bool DunellePlugin::ForEveryTile() {
  DNRenderParams p;
  for (int n = 0; n < 256; ++n) p.c[n] = c(n);
  p.dialogUp = ctx.dialogUp;
  p.dialogUI = dialogUI;
  p.writeOutput = writeOutput;
  p.mouseUp = mouseUp;
  p.bandFlag = ctx.bandFlag;
  p.bandHeight = std::max(1, ctx.bandHeight);
  p.dragState = dragState();
  p.zoom = ctx.dialogUp ? zoomNow() : 1;
  p.cursor = cursorNumber();
  p.activeSwatch = activeSwatch();
  p.marqueeCount = static_cast<int>(marqueeCount());
  for (int i = 0; i < 4; ++i) p.m1[i] = mq(1, i), p.m2[i] = mq(2, i);
  p.splitX = splitX();
  p.splitY = splitY();
  p.imageW = ctx.imageWidth;
  p.imageH = ctx.imageHeight;
  // The renderer works on its own copy of the colours and counters. They are copied in here and
  // back after the call, so whatever it changes becomes plugin state.
  render_.measured = static_cast<std::uint32_t>(measured());
  render_.source = static_cast<std::uint32_t>(source());
  render_.target = static_cast<std::uint32_t>(target());
  render_.measureRequest = measureRequest();
  render_.fix = ctx.ints[13];
  render_.phase = ctx.ints[14];
  render_.lo = ctx.doubles[7];
  render_.hi = ctx.doubles[8];
  DNRenderHooks& h = p.hooks;
  connectHostHooks(*this, h);
  h.adopted = [this] {
    // adopt reads measured(), so the renderer's results are copied over before it is called.
    measured() = static_cast<int>(render_.measured);
    source() = static_cast<int>(render_.source);
    target() = static_cast<int>(render_.target);
    adopt();
  };
  // Hooks that touch controls are set only when there is a dialog and a window to touch.
  if (ctx.dialogUp && dialogUI && window) {
    h.text = [this](int e) { return std::string(txt(e)); };
    h.setCtlText = [this](int n, const std::string& t) { setCtlText(n, t.c_str()); };
    h.setCtlTextFormat = [this](int n, int entry, const std::vector<double>& v) {
      setCtlText(n, formatDoubles(txt(entry), v).c_str());
    };
    h.setCtlFontColor = [this](int n, int colour) { setCtlFontColor(n, static_cast<uint32_t>(colour)); };
    h.setCtlState = [this](int n, int state) { enableCtl(n, state); };
    h.redrawContainer = [this](int n) {
      if (ak::View* v = FindControlUpperSuperView(n)) v->setNeedsDisplay();
    };
    h.redrawInfoPage = [this] {
      if (infoPage_) infoPage_->setNeedsDisplay();
    };
    h.refreshHistogram = [this] {
      // The order counts: the preview is brought up to date, the histogram computed from it, then
      // shown.
      updatePreview();
      send(kQuoHistoCalc, EV_USER, 0);
      send(kQuoHistoShow, EV_USER, 0);
    };
    h.clearHistogram = [this] { histoComputed = false; };
    h.setPreviewCursor = [this](int n) { setPreviewCursor(n); };
  }
  const bool ok = dnRenderPiece(render_, p, pixels());
  measured() = static_cast<int>(render_.measured);
  source() = static_cast<int>(render_.source);
  target() = static_cast<int>(render_.target);
  measureRequest() = render_.measureRequest;
  ctx.ints[13] = render_.fix;
  ctx.ints[14] = render_.phase;
  ctx.doubles[7] = render_.lo;
  ctx.doubles[8] = render_.hi;
  // The undo snapshot: the state before this render moves to row 0.
  if (ok && ctx.dialogUp && dialogUI && dragState() == 0 && arrays.array(0)) {
    // Row 1 moves to row 0 before it is overwritten with the present state; the other order would
    // lose the state Undo needs.
    for (int x = 0; x < 129; ++x) putArray(0, x, 0, 0, getArray(0, x, 1, 0));
    for (int n = 0; n < 128; ++n) putArray(0, n, 1, 0, n == 30 || n == 32 ? getCtlColor(n) : c(n));
    putArray(0, 128, 1, 0, zoomNow());
    ++undoRenders_;
  }
  return ok;
}
