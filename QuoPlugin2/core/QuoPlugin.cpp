/*
 * Takes the filter through one run for the host: settings are set up, the dialog, a script or the
 * cloak file decides how to go on, and the image is then rendered in one or more bands. Start
 * copies params and the host record into ctx, which the dialog and the render loop share, and
 * SaveContext copies the settings back. Each band is padded, requested from the host, trimmed back
 * and handed to DoFilterRect, which copies input to output and runs ForEveryTile. A nonzero
 * abortCode stops the loop and becomes the run's result.
 */
#include "QuoPlugin.h"

#include "QuoSuites.h"
#include "QuoLineFile.h"
#include "QuoText.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <stdexcept>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Indexed by the host's image mode number, so the order must not change. Each row holds a name,
// the channel count and a mask for packed colours; 0xFFFFFF drops the fourth byte.
constexpr QuoModeInfo kModes[] = {
    {"Bitmap", 1, 0xFF},
    {"Grayscale", 1, 0xFF},
    {"Indexed Color", 1, 0xFF},
    {"RGB Color", 3, 0xFFFFFF},
    {"CMYK Color", 4, 0xFFFFFFFF},
    {"HSL Color", 3, 0xFFFFFF},
    {"HSB Color", 3, 0xFFFFFF},
    {"Multichannel", 3, 0xFFFFFFFF},
    {"Duotone", 1, 0xFFFF},
    {"Lab Color", 3, 0xFFFFFF},
    {"16-bit Grayscale", 1, 0xFF},
    {"48-bit RGB Color", 3, 0xFFFFFF},
    {"48-bit Lab Color", 3, 0xFFFFFF},
    {"64-bit CMYK Color", 4, 0xFFFFFFFF},
    {"Deep Multichannel", 3, 0xFFFFFFFF},
    {"16-bit Duotone", 1, 0xFFFF},
};
constexpr QuoModeInfo kUnknownMode = {"Unknown Image Mode", 3, 0xFFFFFFFF};

VRect FromRect(const Rect& r) { return VRect{r.top, r.left, r.bottom, r.right}; }

Rect ToRect(const VRect& r) {
  auto c = [](int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); };
  return Rect{c(r.top), c(r.left), c(r.bottom), c(r.right)};
}

int ScaleDown(int v, int s) { return s > 0 ? v / s : v; }

int outNullCount = 0;

}  // namespace

const QuoModeInfo& ImageModeInfo(int mode) {
  return mode >= 0 && mode < static_cast<int>(std::size(kModes)) ? kModes[mode] : kUnknownMode;
}

void SetRect(VRect* r, int left, int top, int right, int bottom) { *r = VRect{top, left, bottom, right}; }

// Multiplies in 64 bits before dividing, so the product cannot overflow, and the division drops
// the fraction: 1000 by 1/3 gives 333. A zero divisor leaves the rectangle as it is.
void ScaleRect(VRect* r, int m, int d) {
  if (d == 0) return;
  auto s = [&](int32_t v) { return static_cast<int32_t>(static_cast<int64_t>(v) * m / d); };
  *r = VRect{s(r->top), s(r->left), s(r->bottom), s(r->right)};
}

void ShrinkRect(VRect* r, int dx, int dy) {
  r->left += dx;
  r->top += dy;
  r->right -= dx;
  r->bottom -= dy;
}

QuoPlugin::QuoPlugin(const QuoConfig& config) : QuoPreview(config) {
  // Shift is sampled once here; IsCloakMode later uses this value, not the state of the key at
  // that time.
  shiftAtStart = (QuoKeyboardModifiers() & kQuoShiftFlag) ? 1 : 0;
  timebaseFactor = QuoTimebaseFactor();
}

QuoPlugin::~QuoPlugin() {
  for (int i = 0; i < 4; ++i) DeallocateTileBuffer(i);
}

// ---- selectors ----------------------------------------------------------------------------

void QuoPlugin::InitParameters() {
  params = FilterParameters{};
  getHostHDPIAware();
}

void QuoPlugin::Parameters() { InitParameters(); }

void QuoPlugin::Prepare() {
  InitParameters();
  if (filterRecord) filterRecord->bufferSpace = 0;
}

// The order matters: the host version goes into the preferences path, and InitContext copies
// params, so InitParameters has to run before it. All three ways of choosing settings save ctx to
// params before the render.
void QuoPlugin::Start() {
  hostMajorVersion = GetPSMajorVersion();
  CreatePrefsFolder();
  InitParameters();
  InitContextRecord();
  InitContext();

  ctx.showDialog = params.showDialog;
  ctx.scriptCount = 0;
  std::fill(std::begin(scriptVal), std::end(scriptVal), 0);
  std::fill(std::begin(scriptPresent), std::end(scriptPresent), 0);
  scriptCount = 0;

  bool showDialog = true;
  if (config.scriptParams) ReadScriptParameters(&showDialog);
  ctx.showDialog = showDialog ? 1 : 0;
  ctx.scriptCount = scriptCount;

  if (!showDialog) {
    InitCtlsWithoutDialog();
    if (scriptCount > 0) ApplyScriptValues();
    SaveContext();
    params.showDialog = 0;
  } else if (IsCloakMode()) {
    InitCtlsWithoutDialog();
    doCloakModeInitialization();
    SaveContext();
    params.showDialog = 0;
  } else {
    // Positive goes on to the render, zero is Cancel and negative means no dialog could be shown;
    // SaveContext runs in each case.
    int ok = DoUI();
    SaveContext();
    params.showDialog = 0;
    if (ok <= 0) {
      // A dialog that could not be shown is a failure, not the user's Cancel.
      resultCode = ok < 0 ? kQuoNoDialogErr : QUO_USER_CANCELED_ERR;
      return;
    }
  }

  zoom = 1;
  InitBeforeFilter();
  StartWithAdvanceState();
  OnFilterEnd();
  // An abort or a refused buffer must not look like success to the host, which would then
  // commit a half-rendered image.
  if (abortCode == 1) resultCode = QUO_USER_CANCELED_ERR;
  else if (abortCode != 0) resultCode = abortCode;
}

// Reads the path left in ctx.strings[9], so IsCloakMode fills that first. A value counts only when
// the line reader's report is clean.
bool QuoPlugin::ReadCloakValue(int* value) {
  auto in = quo::LineReader::open(ctx.strings[9]);
  if (!in) return false;
  *value = in->value(INT_MIN, INT_MAX, 0);
  return in->report().clean();
}

// On only when the cloak file holds exactly kCloakOn. Holding Shift at the start writes 0 to the
// file, so this run gets its dialog and the mode stays off afterwards.
bool QuoPlugin::IsCloakMode() {
  CreateIniFilePath("cloak", ctx.strings[9]);
  int value = 0;
  bool on = ctx.strings[9][0] && ReadCloakValue(&value) && value == quo::kCloakOn;
  if (on && shiftAtStart) {
    quo::LineWriter().value(0).commit(ctx.strings[9]);
    on = false;
  }
  silent = on;
  return on;
}

bool QuoPlugin::WriteCloakFile() {
  char path[kQuoStrLen];
  CreateIniFilePath("cloak", path);
  return path[0] && quo::writeCloakFile(path);
}

// True means the user agreed, even when the cloak file could not be written; that failure is only
// reported. Settings are saved before the file switches the mode on. Null texts become empty
// because a null for %s is undefined.
bool QuoPlugin::offerSilentMode(const char* question, const char* detail, const char* failed, bool failedIsError,
                                const std::function<void()>& saveSettings) {
  auto text = [](const char* t) { return t ? t : ""; };
  if (YesNo("%s%s", text(question), text(detail)) != 1) return false;
  if (saveSettings) saveSettings();
  if (!WriteCloakFile()) {
    if (failedIsError) ErrorOk("%s", text(failed));
    else Info("%s", text(failed));
  }
  return true;
}

void QuoPlugin::Continue() { EmptyHostRects(); }

void QuoPlugin::Finish() {
  if (config.scriptParams && scriptCount == 0) {
    RecordScriptValues();
    WriteScriptParameters();
  }
  freeScriptStrings();
  for (int i = 0; i < 100; ++i) freeArray(i);
}

// ---- filter context -----------------------------------------------------------------------

void QuoPlugin::InitContextRecord() {
  for (auto& s : ctx.strings2) s[0] = 0;
  ctx.angleMax = 1024;
  ctx.n = 0;
  ctx.ctlClass = 0;
  std::srand(1);
  ResetGammaAndCells();
  // One turn is 1024 steps and full scale is 512: entry 128 holds 362, entry 256 holds 512 and
  // entry 768 holds -512.
  for (int i = 0; i < 1024; ++i)
    sineTable[i] = static_cast<int>(std::sin(2.0 * M_PI * i / 1024.0) * 512.0);
}

void QuoPlugin::InitContext() {
  FilterRecord* fr = filterRecord;
  ctx.bandFlag = (params.optionFlags & OPT_BANDS) != 0;
  if (!fr) return;
  ctx.serial = fr->serialNumber;
  VRect filter;
  if (bigDocument && fr->bigDocumentData) {
    ctx.imageWidth = fr->bigDocumentData->imageSize32.h;
    ctx.imageHeight = fr->bigDocumentData->imageSize32.v;
    filter = fr->bigDocumentData->filterRect32;
    ctx.wholeWidth = fr->bigDocumentData->wholeSize32.h;
    ctx.wholeHeight = fr->bigDocumentData->wholeSize32.v;
  } else {
    ctx.imageWidth = fr->imageSize.h;
    ctx.imageHeight = fr->imageSize.v;
    filter = FromRect(fr->filterRect);
    ctx.wholeWidth = fr->wholeSize.h;
    ctx.wholeHeight = fr->wholeSize.v;
  }
  ctx.filterRect = filter;
  ctx.filterLeft = filter.left;
  ctx.filterRight = filter.right;
  ctx.filterTop = filter.top;
  ctx.filterBottom = filter.bottom;
  ctx.filterWidth = filter.right - filter.left;
  ctx.filterHeight = filter.bottom - filter.top;
  ctx.planes = fr->planes;
  const QuoModeInfo& mode = ImageModeInfo(fr->imageMode);
  ctx.channels = mode.channels;
  ctx.maxSpace = fr->maxSpace;
  ctx.isFloating = fr->isFloating;
  ctx.haveMask = fr->haveMask;
  ctx.autoMask = fr->autoMask;
  // Byte 0 goes lowest: 10, 20, 30, 40 in hex pack to 0x40302010, and the RGB mask leaves
  // 0x302010.
  auto pack = [](const uint8_t b[4]) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  };
  ctx.backColor = pack(fr->backColor) & mode.colorMask;
  ctx.foreColor = pack(fr->foreColor) & mode.colorMask;
  if (!bigDocument) {
    auto rgb = [](const QuoRGBColor& c) {
      return static_cast<uint32_t>(c.red >> 8) | static_cast<uint32_t>(c.green >> 8) << 8 |
             static_cast<uint32_t>(c.blue >> 8) << 16;
    };
    ctx.background = rgb(fr->background);
    ctx.foreground = rgb(fr->foreground);
  }
  ctx.hostSig = fr->hostSig;
  ctx.platformData = fr->platformData;
  ctx.hRes = QUO_FIXED_TO_INT(fr->imageHRes);
  ctx.vRes = QUO_FIXED_TO_INT(fr->imageVRes);
  ctx.imageMode = fr->imageMode;
  ctx.filterCase = fr->filterCase;
  bitDepth = QUO_MODE_IS_16BIT(fr->imageMode) ? 16 : 8;

  ctx.padding = params.padding;
  ctx.bandHeight = params.bandHeight;
  std::copy(std::begin(params.tileFlags), std::end(params.tileFlags), ctx.tileFlags);
  std::copy(std::begin(params.ints), std::end(params.ints), ctx.ints);
  std::copy(std::begin(params.doubles), std::end(params.doubles), ctx.doubles);
  // params.strings is split here: entries 0 to 9 go to ctx.strings and 10 to 18 to ctx.strings2.
  // SaveContext has to use the same split, or settings would move between slots.
  for (int i = 0; i < 10; ++i) std::memcpy(ctx.strings[i], params.strings[i], kQuoStrLen);
  for (int i = 0; i < 9; ++i) std::memcpy(ctx.strings2[i], params.strings[10 + i], kQuoStrLen);
  quoCopy(ctx.strings2[10], kQuoStrLen, mode.name);
}

// Reverse of the copies at the end of InitContext; a setting added to one must be added to the
// other, or a change made in the dialog is lost.
void QuoPlugin::SaveContext() {
  params.bandHeight = ctx.bandHeight;
  params.padding = ctx.padding;
  std::copy(std::begin(ctx.tileFlags), std::end(ctx.tileFlags), params.tileFlags);
  std::copy(std::begin(ctx.ints), std::end(ctx.ints), params.ints);
  std::copy(std::begin(ctx.doubles), std::end(ctx.doubles), params.doubles);
  for (int i = 0; i < 10; ++i) std::memcpy(params.strings[i], ctx.strings[i], kQuoStrLen);
  for (int i = 0; i < 9; ++i) std::memcpy(params.strings[10 + i], ctx.strings2[i], kQuoStrLen);
  if (dragInProgress) params.optionFlags &= ~OPT_DRAGGING;
}

void QuoPlugin::ResetGammaAndCells() {
  setGamma(1.0);
  if (!keepCells) std::fill(std::begin(ctx.cells), std::end(ctx.cells), 0);
}

// Seeding with 1 restarts std::rand, so each render draws the same numbers. DoFilterRect calls
// this again for each dialog render; a final run gets it once from Start.
void QuoPlugin::InitBeforeFilter() {
  resetAbort();
  std::srand(1);
  ResetGammaAndCells();
  OnFilterStart();
}

// ---- host rectangles ----------------------------------------------------------------------

void QuoPlugin::SetInRect(const VRect& r) {
  // The 32-bit rectangle is used only with both the flag and the big-document block; otherwise
  // ToRect clamps to 16 bits, so 40000 becomes 32767. The other five accessors choose the same
  // way, so a getter reads the field its setter wrote.
  if (bigDocument && filterRecord->bigDocumentData) filterRecord->bigDocumentData->inRect32 = r;
  else filterRecord->inRect = ToRect(r);
}
void QuoPlugin::SetOutRect(const VRect& r) {
  if (bigDocument && filterRecord->bigDocumentData) filterRecord->bigDocumentData->outRect32 = r;
  else filterRecord->outRect = ToRect(r);
}
void QuoPlugin::SetMaskRect(const VRect& r) {
  if (bigDocument && filterRecord->bigDocumentData) filterRecord->bigDocumentData->maskRect32 = r;
  else filterRecord->maskRect = ToRect(r);
}
VRect QuoPlugin::GetInRect() const {
  return bigDocument && filterRecord->bigDocumentData ? filterRecord->bigDocumentData->inRect32
                                                      : FromRect(filterRecord->inRect);
}
VRect QuoPlugin::GetOutRect() const {
  return bigDocument && filterRecord->bigDocumentData ? filterRecord->bigDocumentData->outRect32
                                                      : FromRect(filterRecord->outRect);
}
VRect QuoPlugin::GetMaskRect() const {
  return bigDocument && filterRecord->bigDocumentData ? filterRecord->bigDocumentData->maskRect32
                                                      : FromRect(filterRecord->maskRect);
}

void QuoPlugin::EmptyHostRects() {
  if (!filterRecord) return;
  VRect empty{0, 0, 0, 0};
  SetInRect(empty);
  SetOutRect(empty);
  SetMaskRect(empty);
}

void QuoPlugin::WriteRects(const VRect& in, const VRect& out, const VRect& mask) {
  SetInRect(in);
  SetOutRect(out);
  SetMaskRect(mask);
}

void QuoPlugin::SetPaddingValues() {
  filterRecord->inputPadding = filterRecord->outputPadding = filterRecord->maskPadding = HostPaddingValue();
}

// Grows the piece by a border so a filter can read neighbours outside it, and leaves the four
// amounts and paddingRect for subtractPadding. Without bands the wanted border is 30000, so in
// practice the edges of the filter area set the limit below.
void QuoPlugin::addPadding() {
  int p = ctx.bandFlag ? ctx.padding : 30000;
  paddingRect = ctx.maskRect.right > ctx.maskRect.left ? &ctx.maskRect : &ctx.inRect;
  VRect& r = *paddingRect;
  if (params.optionFlags & OPT_PAD_ZERO) {
    padTop = padBottom = padLeft = padRight = p;
  } else {
    int s = ctx.scale;
    // Cuts the border at the filter area's edge: at scale 1 with p 16, a piece 100 rows below the
    // top gets 16 and one 5 rows below gets 5. A negative distance gives 0.
    auto limit = [&](int distance) { return std::max(0, std::min(p, ScaleDown(distance, s))); };
    padTop = limit(r.top - ctx.filterRect.top);
    padBottom = limit(ctx.filterRect.bottom - r.bottom);
    padLeft = limit(r.left - ctx.filterRect.left);
    padRight = limit(ctx.filterRect.right - r.right);
  }
  auto grow = [&](VRect& g) {
    g.top -= padTop;
    g.bottom += padBottom;
    g.left -= padLeft;
    g.right += padRight;
  };
  grow(r);
  if (paddingRect == &ctx.maskRect) grow(ctx.inRect);
}

// Call once after a successful advance. Undoes addPadding on the rectangles and moves the data
// pointers past the border, so that pieceIn and pieceMask address the piece's first pixel. Calling
// it twice would shrink the rectangles twice.
void QuoPlugin::subtractPadding() {
  VRect& r = paddingRect ? *paddingRect : ctx.inRect;
  auto shrink = [&](VRect& g) {
    g.top += padTop;
    g.bottom -= padBottom;
    g.left += padLeft;
    g.right -= padRight;
  };
  shrink(r);
  FilterRecord* fr = filterRecord;
  if (&r == &ctx.maskRect) {
    shrink(ctx.inRect);
    pieceMask = fr->maskData ? static_cast<uint8_t*>(fr->maskData) +
                                   static_cast<int64_t>(fr->maskRowBytes) * padTop + padLeft
                             : nullptr;
  } else {
    pieceMask = nullptr;
  }
  // A host that leaves the column step at zero is taken to interleave its planes: planes 0 to 2 at
  // 16 bits give 3 * 2 = 6 bytes.
  if (fr->inColumnBytes == 0)
    fr->inColumnBytes = (fr->inHiPlane - fr->inLoPlane + 1) * (QUO_MODE_IS_16BIT(fr->imageMode) ? 2 : 1);
  // With 3 bytes a pixel, 3000 a row and a border of 8 at the top and left, the start moves by 24
  // + 24000 = 24024 bytes.
  pieceIn = fr->inData ? static_cast<uint8_t*>(fr->inData) + static_cast<int64_t>(fr->inColumnBytes) * padLeft +
                             static_cast<int64_t>(fr->inRowBytes) * padTop
                       : nullptr;
}

bool QuoPlugin::AdvanceOrAlert(const char* where, const char* memoryText) {
  abortCode = MyAdvanceState();
  if (abortCode == 0) return true;
  if (abortCode == QUO_MEM_FULL_ERR) ErrorOk("%s", memoryText);
  else ErrorOk("Error %d while perfoming %s", abortCode, where);
  return false;
}

int16_t QuoPlugin::MyAdvanceState() {
  return filterRecord && filterRecord->advanceState ? filterRecord->advanceState() : QUO_PARAM_ERR;
}

// ---- render loop --------------------------------------------------------------------------

void QuoPlugin::StartWithAdvanceState() {
  FilterRecord* fr = filterRecord;
  if (!fr) return;
  int top = ctx.filterTop, bottom = ctx.filterBottom;
  int h = ctx.bandFlag ? params.bandHeight : bottom - top;
  // A band height of zero or less falls back to the whole area, which also keeps the loop moving
  // forward.
  if (h <= 0) h = std::max(1, bottom - top);
  fr->inLoPlane = fr->outLoPlane = 0;
  fr->inHiPlane = fr->outHiPlane = static_cast<int16_t>(fr->planes - 1);
  ctx.inRect = VRect{0, ctx.filterLeft, 0, ctx.filterRight};
  ctx.outRect = ctx.inRect;
  ctx.maskRect = VRect{0, 0, 0, 0};
  fr->inputRate = fr->maskRate = QUO_FIXED_ONE;
  ctx.scale = 1;
  SetPaddingValues();

  for (int y = top; y < bottom;) {
    if (fr->abortProc && fr->abortProc()) {
      aborted = true;
      abortCode = 1;
      break;
    }
    ctx.inRect.top = ctx.outRect.top = y;
    // The last band is cut to what is left: 1000 rows in bands of 400 give 0 to 400, 400 to 800
    // and 800 to 1000.
    h = std::min(h, bottom - y);
    y += h;
    ctx.inRect.bottom = ctx.outRect.bottom = y;
    if (ctx.haveMask) ctx.maskRect = ctx.inRect;
    // This order is needed: the request must include the border, the data pointers are valid only
    // after the advance, and DoFilterRect expects the rectangle without the border.
    addPadding();
    WriteRects(ctx.inRect, ctx.outRect, ctx.haveMask ? ctx.maskRect : VRect{0, 0, 0, 0});
    if (!AdvanceOrAlert("StartWithAdvanceState()", "Not enough memory to perform StartWithAdvanceState()")) break;
    subtractPadding();
    DoFilterRect();
    if (abortCode != 0) break;
  }
  EmptyHostRects();
  if ((params.optionFlags & OPT_REQUEST_LAST_AGAIN) && abortCode == 0) {
    WriteRects(ctx.inRect, ctx.outRect, ctx.haveMask ? ctx.maskRect : VRect{0, 0, 0, 0});
    abortCode = MyAdvanceState();
  }
}

void QuoPlugin::PreparePieceLayout(const VRect& out) {
  FilterRecord* fr = filterRecord;
  ctx.scale = std::max(1, QUO_FIXED_TO_INT(fr->inputRate));
  ctx.inRow = pieceIn;
  ctx.outRow = static_cast<uint8_t*>(fr->outData);
  ctx.maskBase = pieceMask;
  ctx.outRect = out;
  ctx.rows = ctx.outRect.bottom - ctx.outRect.top;
  ctx.columns = ctx.outRect.right - ctx.outRect.left;
  ctx.inPlanes = fr->inHiPlane - fr->inLoPlane + 1;
  ctx.inRowBytes = fr->inRowBytes;
  ctx.outRowBytes = fr->outRowBytes;
  ctx.maskRowBytes = fr->maskRowBytes;
  ctx.outPlanes = fr->planes;
  ctx.maskColumnStep = 1;
  // A host mask comes first; failing that, the fourth input plane serves as the mask, starting 3
  // bytes into a pixel at 8 bits and 6 at 16. With neither, noMask tells that there is none.
  if (ctx.haveMask && pieceMask) {
    noMask = 0;
  } else if (ctx.inPlanes >= 4 && pieceIn) {
    ctx.maskBase = pieceIn + 3 * (bitDepth / 8);
    ctx.maskRowBytes = ctx.inRowBytes;
    ctx.maskColumnStep = ctx.inPlanes;
    noMask = 0;
  } else {
    ctx.maskBase = nullptr;
    noMask = 1;
  }
  ctx.maskPos = ctx.maskBase;
  int s = ctx.scale;
  int sl = ScaleDown(ctx.filterLeft, s), st = ScaleDown(ctx.filterTop, s);
  int sr = ScaleDown(ctx.filterRight, s), sb = ScaleDown(ctx.filterBottom, s);
  pieceLeft = sl;
  pieceTop = st;
  // Bounds are the filter area's edges seen from the piece: for rows 0 to 1000 and a piece
  // starting at 400, boundTop is -400 and boundBottom 599, the last row inside.
  boundTop = st - ctx.outRect.top;
  boundBottom = sb - 1 - ctx.outRect.top;
  boundLeft = sl - ctx.outRect.left;
  boundRight = sr - 1 - ctx.outRect.left;
  ctx.X = sr - sl;
  ctx.Y = sb - st;
  ctx.Z = std::min(fr->planes, static_cast<int16_t>(4));
  ctx.angleMax = 1024;
  // Half the diagonal of the filter area: 600 by 800 gives 500. Squares are taken as doubles
  // because the int product could overflow.
  ctx.distMax = static_cast<int>(std::sqrt(static_cast<double>(ctx.X) * ctx.X + static_cast<double>(ctx.Y) * ctx.Y) / 2);
  ctx.maskToAlpha = !ctx.haveMask && noMask == 0;
}

void QuoPlugin::DoFilterRect() {
  const VRect& in = ctx.inRect;
  // renderBusy turns away a nested call, which would otherwise replace the buffers and layout of
  // the render in progress.
  if ((in.top | in.left | in.bottom | in.right) == 0 || renderBusy) return;
  FilterRecord* fr = filterRecord;
  if (!fr) return;
  if (!fr->outData) {
    ++outNullCount;
    ErrorOk("Unexpected NULL outData, count = %d", outNullCount);
    return;
  }
  renderBusy = true;
  if (ctx.dialogUp) InitBeforeFilter();
  PreparePieceLayout(GetOutRect());
  ctx.x0 = ctx.inRect.left - pieceLeft;
  ctx.y0 = ctx.inRect.top - pieceTop;

  // Copy input to output, so a filter that writes only some pixels leaves the rest as it was.
  const bool wide = bitDepth == 16;
  const int planes = fr->planes;
  const int inStep = ctx.inPlanes;
  const int64_t sampleBytes = wide ? 2 : 1;
  for (int r = 0; r < ctx.rows; ++r) {
    if (testAbort()) {
      // This early exit has to free the buffers and clear renderBusy itself; left set, it would
      // block later renders.
      for (int i = 0; i < 4; ++i) DeallocateTileBuffer(i);
      renderBusy = false;
      return;
    }
    // The dialog's bar covers one piece, the host's the whole height: a band starting at 400 of
    // 1000 continues from 400.
    if (ctx.dialogUp) updateProgress(r, ctx.rows);
    else updateProgress(static_cast<int64_t>(ctx.y0) + r, ctx.Y);
    const uint8_t* src = pieceIn ? pieceIn + ctx.inRowBytes * r : nullptr;
    uint8_t* dst = ctx.outRow + ctx.outRowBytes * r;
    if (!src) continue;
    // Whole rows can be copied only when the pixel layouts match and no alpha has to be filled in
    // from the mask.
    if (inStep == planes && !(ctx.maskToAlpha && !wide)) {
      std::memcpy(dst, src, static_cast<size_t>(ctx.columns) * planes * sampleBytes);
      continue;
    }
    for (int c = 0; c < ctx.columns; ++c) {
      const uint8_t* s = src + static_cast<int64_t>(c) * inStep * sampleBytes;
      uint8_t* d = dst + static_cast<int64_t>(c) * planes * sampleBytes;
      std::memcpy(d, s, static_cast<size_t>(std::min(planes, inStep) * sampleBytes));
      if (ctx.maskToAlpha && !wide && planes >= 4) {
        int x = c, y = r;
        bool inside = x >= boundLeft && x <= boundRight && y >= boundTop && y <= boundBottom;
        d[3] = inside ? ctx.maskBase[ctx.maskRowBytes * r + static_cast<int64_t>(c) * ctx.maskColumnStep] : 0;
      }
    }
  }
  ctx.x = ctx.x0;
  ctx.y = ctx.y0;
  ctx.x1 = ctx.x0 + ctx.columns;
  ctx.y1 = ctx.y0 + ctx.rows;

  bool cancelled = false;
  for (int i = 0; i < 4 && !cancelled; ++i) {
    if (!ctx.tileFlags[i]) continue;
    // Sized for the whole filter area, not the band: X 100, Y 50 and Z 3 need 100 * 50 * 3 * 4 +
    // 12 = 60012 bytes.
    const int64_t bytes = static_cast<int64_t>(ctx.X) * ctx.Y * ctx.Z * 4 + 12;
    while (!AllocateTileBuffer(bytes, i)) {
      char count[32];
      CommaSeparateNumber(count, bytes, sizeof count);
      if (Error("Could not allocate a tile buffer %d (%s bytes).", i, count) != 1) {
        abortCode = QUO_MEM_FULL_ERR;
        cancelled = true;
        break;
      }
    }
  }
  if (!cancelled) {
    refreshPixels();
    // A refused allocation inside the filter (or one of its workers) ends this render with the
    // memory error and an alert; it never unwinds into the host or the dialog's event loop.
    try {
      ForEveryTile();
      OnFilterEnd();
    } catch (const std::bad_alloc&) {
      abortCode = QUO_MEM_FULL_ERR;
      ErrorOk("Not enough memory to render the image.");
    } catch (const std::exception& e) {
      abortCode = QUO_PARAM_ERR;
      ErrorOk("The render stopped: %s", e.what());
    }
  }
  // Reached after success, a refused buffer or a caught exception alike, so no buffer outlives the
  // render.
  for (int i = 0; i < 4; ++i) DeallocateTileBuffer(i);
  renderBusy = false;
}

void QuoPlugin::DoFilterRectCloak() {
  FilterRecord* fr = filterRecord;
  if (!fr || ctx.filterWidth <= 0 || ctx.filterHeight <= 0) return;
  fr->inLoPlane = fr->outLoPlane = 0;
  fr->inHiPlane = fr->outHiPlane = static_cast<int16_t>(fr->planes - 1);
  // Rounds up to the smallest whole factor that brings the area within 494 by 528: 1000 by 1000
  // needs 3 for the width and 2 for the height, so 3 is used.
  int s = std::max({1, (ctx.filterWidth + 493) / 494, (ctx.filterHeight + 527) / 528});
  fr->inputRate = fr->maskRate = QUO_INT_TO_FIXED(s);
  ctx.scale = s;
  ctx.inRect = ctx.filterRect;
  ScaleRect(&ctx.inRect, 1, s);
  ctx.outRect = ctx.inRect;
  ctx.maskRect = ctx.haveMask ? ctx.inRect : VRect{0, 0, 0, 0};
  SetPaddingValues();
  addPadding();
  WriteRects(ctx.inRect, ctx.outRect, ctx.maskRect);
  if (AdvanceOrAlert("DoFilterRectCloak()", "Not enough memory to perform DoFilterRectCloak()")) {
    subtractPadding();
    DoFilterRect();
  }
  EmptyHostRects();
  if ((params.optionFlags & OPT_REQUEST_LAST_AGAIN) && abortCode == 0) {
    WriteRects(ctx.inRect, ctx.outRect, ctx.maskRect);
    abortCode = MyAdvanceState();
  }
}

// Fetches an area for the open dialog, given in unscaled coordinates and reduced by z. Returns 1
// with the piece laid out in ctx, 0 without a dialog or on a failed advance. The layout stays in
// ctx until another request or restoreRect replaces it.
int QuoPlugin::requestRect(int left, int top, int right, int bottom, int z) {
  if (!ctx.dialogUp || !filterRecord) return 0;
  FilterRecord* fr = filterRecord;
  ctx.inRect = VRect{top, left, bottom, right};
  if (z == ZOOM_FIT) z = CalcProxyScaleFactor();
  z = std::clamp(z, 1, 30000);
  if (z == 13) z = 14;
  if (z == 15) z = 16;
  ScaleRect(&ctx.inRect, 1, z);
  const bool sourceOnly = DragWantsSourceOnly();
  ctx.outRect = sourceOnly ? VRect{0, 0, 0, 0} : ctx.inRect;
  fr->inLoPlane = fr->outLoPlane = 0;
  fr->inHiPlane = fr->outHiPlane = static_cast<int16_t>(fr->planes - 1);
  ctx.maskRect = ctx.haveMask ? ctx.inRect : VRect{0, 0, 0, 0};
  fr->inputRate = fr->maskRate = QUO_INT_TO_FIXED(z);
  ctx.scale = z;
  SetPaddingValues();
  addPadding();
  WriteRects(ctx.inRect, ctx.outRect, ctx.maskRect);
  abortCode = MyAdvanceState();
  if (abortCode != 0) {
    if (abortCode == QUO_MEM_FULL_ERR) ErrorOk("Not enough memory to perform requestRect()\nat this zoom level.");
    else ErrorOk("Error %d while perfoming requestRect()\n", abortCode);
    return 0;
  }
  subtractPadding();
  // The piece is the area asked for, also while a drag asked the host for its source only.
  PreparePieceLayout(ctx.inRect);
  if (sourceOnly) ctx.outRow = nullptr;  // no output was asked for: nothing may be written
  // Replaces the filter-area values from PreparePieceLayout, so the requested piece counts as the
  // whole image, starting at 0, 0.
  ctx.x0 = ctx.y0 = 0;
  ctx.X = ctx.x1 = ctx.inRect.right - ctx.inRect.left;
  ctx.Y = ctx.y1 = ctx.inRect.bottom - ctx.inRect.top;
  refreshPixels();
  return 1;
}

int QuoPlugin::restoreRect() {
  if (!ctx.dialogUp || !filterRecord) return 0;
  // The preview's own zoom: a requestRect since the last preview request changed the scale.
  SetupFilterRecordForProxy(zoom, scroll);
  PreparePieceLayout(GetOutRect());
  ctx.x0 = ctx.inRect.left - pieceLeft;
  ctx.y0 = ctx.inRect.top - pieceTop;
  ctx.x1 = ctx.x0 + ctx.columns;
  ctx.y1 = ctx.y0 + ctx.rows;
  refreshPixels();
  return 1;
}

// Nonzero means stop. The dialog's state is only read here; in a final run the host is asked, and
// once it has said yes the answer is kept without asking again.
int QuoPlugin::testAbort() {
  if (ctx.dialogUp) return abortCode;
  if (aborted) return 1;
  if (filterRecord && filterRecord->abortProc && filterRecord->abortProc()) {
    aborted = true;
    abortCode = 1;
  }
  return abortCode;
}

void QuoPlugin::updateProgress(int64_t done, int64_t total) {
  total = std::max<int64_t>(total, 1);
  if (!ctx.dialogUp) {
    if (filterRecord && filterRecord->progressProc)
      filterRecord->progressProc(static_cast<int32_t>(std::min<int64_t>(done, INT32_MAX)),
                                 static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
    return;
  }
  ShowProgressBar(done, total);
}

// Tries the host's buffers first and then the C heap. tileIds records the owner: set for a host
// buffer, null for our own, and DeallocateTileBuffer relies on that. Only our own memory is zeroed
// here, so a filter must not count on cleared tiles.
bool QuoPlugin::AllocateTileBuffer(int64_t bytes, int i) {
  if (i < 0 || i > 3 || bytes <= 0) return false;
  DeallocateTileBuffer(i);
  FilterRecord* fr = filterRecord;
  BufferProcs* procs = fr ? fr->bufferProcs : nullptr;
  if (procs && procs->allocateProc && procs->lockProc) {
    PSBuffer* id = nullptr;
    if (procs->allocateProc(bytes, &id) == 0 && id) {
      ctx.tileIds[i] = id;
      ctx.tiles[i] = static_cast<uint8_t*>(procs->lockProc(id, 1));
      if (ctx.tiles[i]) return true;
      if (procs->freeProc) procs->freeProc(id);
      ctx.tileIds[i] = nullptr;
    }
  }
  // The host refused: take memory of our own, within what the host says it can spare.
  if (fr && fr->maxSpace > 0 && bytes > fr->maxSpace) return false;
  ctx.tiles[i] = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
  return ctx.tiles[i] != nullptr;
}

void QuoPlugin::DeallocateTileBuffer(int i) {
  if (i < 0 || i > 3) return;
  if (ctx.tileIds[i]) {
    BufferProcs* procs = filterRecord ? filterRecord->bufferProcs : nullptr;
    if (procs && procs->unlockProc) procs->unlockProc(ctx.tileIds[i]);
    if (procs && procs->freeProc) procs->freeProc(ctx.tileIds[i]);
  } else {
    std::free(ctx.tiles[i]);
  }
  // Clearing both makes a second call for the slot harmless.
  ctx.tiles[i] = nullptr;
  ctx.tileIds[i] = nullptr;
}
