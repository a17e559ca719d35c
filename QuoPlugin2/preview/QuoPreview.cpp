/*
 * Drives the preview of the dialog, from the source pixels requested from the host to the picture
 * on screen. A zoom change or a drag sets the visible window and requests the source, the filter
 * renders, and the view is marked for redrawing; ShowOutputBuffer then builds a pixel map,
 * converted where needed, and hands it to the host. The zoom, the scroll offset, previewReady and
 * the drag flag tie these steps together. Histograms, thumbnails, pixel readouts and colour
 * picking work on the same context and arrays.
 */
#include "QuoPreview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CheckedFormat.h"
#include "Overlays.h"
#include "PreviewGeometry.h"
#include "PreviewPixels.h"
#include "QuoPreviewViews.h"
#include "Thumbnail.h"

QuoPreview::QuoPreview(const QuoConfig& config) : QuoDialog(config) {}

// A buffer obtained from the host is given back through filterRecord, so that record must still be
// valid when the object is destroyed.
QuoPreview::~QuoPreview() { DeallocateRGBBuffer(); }

// ---- preview source, zoom and display -------------------------------------------------------

void QuoPreview::GetProxyItemRect() {
  // Cleared first, so that a dialog without a preview view ends with an empty frame and not with
  // an old one.
  previewFrame = {};
  std::fill(std::begin(previewCtlPos), std::end(previewCtlPos), 0);
  // The dialog makes the canvases while the filter builds its controls.
  proxyView.attach();
  histogramView.attach();
  attachSwatches();
  if (!previewView) return;
  const ak::Rect f = previewView->frame();
  const double s = backingScaleFactor;
  // previewFrame is in device pixels, which the zoom arithmetic expects, while previewCtlPos keeps
  // the position in points.
  previewFrame = {f.x * s, f.y * s, f.w * s, f.h * s};
  previewCtlPos[0] = int(f.x);
  previewCtlPos[1] = int(f.y);
  previewCtlPos[2] = int(f.w);
  previewCtlPos[3] = int(f.h);
}

// A click on a swatch counts wherever the mouse is released: the canvas itself reports a release
// inside, this one outside.
void QuoPreview::attachSwatches() {
  for (int n = 0; n < ctlCount; ++n) {
    if (ctl[n].ctlClass != CTLCLASS_COLORCONTROL || !ctl[n].view) continue;
    auto* swatch = static_cast<ak::Canvas*>(ctl[n].view);
    // The handler owns its own pressed flag, which is why the lambda is mutable. A release counts
    // just when the button went down on the same swatch.
    swatch->setMouseHandler([this, n, swatch, pressed = false](const ak::MouseEvent& e) mutable {
      if (e.button != ak::MouseButton::Left) return;
      if (e.type == ak::MouseEvent::Down) pressed = true;
      if (e.type != ak::MouseEvent::Up || !pressed) return;
      pressed = false;
      if (!swatch->bounds().contains(e.point)) ProcessControlClickByIndex(n);
    });
  }
}

int QuoPreview::CalcProxyScaleFactor() {
  int z = 1;
  CalcProxyScaleFactor(ctx.filterRect, previewFrame, z);
  return z;
}

void QuoPreview::CalcProxyScaleFactor(const VRect& rect, const ak::Rect& frame, int& z) {
  // This is the bare fit divisor. A request at "Fit" also passes through limitZoom, so the two can
  // differ: 13 here is 14 there.
  z = fitDivisor(rectWidth(rect), rectHeight(rect), frame.w, frame.h);
}

// Both parameters are in and out: ZOOM_FIT is replaced by the divisor used, and the scroll offset
// comes back clamped. Callers that must keep their own offset pass a copy.
void QuoPreview::SetupFilterRecordForProxy(int& z, VPoint& scrollOffset) {
  // Stays false until the host has delivered, so ShowOutputBuffer draws nothing from a request
  // that failed.
  previewReady = false;
  FilterRecord* fr = filterRecord;
  if (!fr) return;
  // Remembered here because z loses the ZOOM_FIT value a few lines below; RefetchPreview and
  // thumbPixels need to know it later.
  if (z == ZOOM_FIT) fitMode_ = true;
  const ProxyWindow w = proxyWindow(ctx.filterRect, z, ctx.previewScale, previewFrame.w,
                                    previewFrame.h, scrollOffset);
  z = w.zoom;
  ctx.inRect = w.in;
  // An empty output rectangle asks the host for the source alone.
  ctx.outRect = DragWantsSourceOnly() ? VRect{0, 0, 0, 0} : w.in;
  fr->inLoPlane = fr->outLoPlane = 0;
  fr->inHiPlane = fr->outHiPlane = int16_t(fr->planes - 1);
  ctx.maskRect = w.in;
  fr->inputRate = fr->maskRate = QUO_INT_TO_FIXED(w.zoom);
  fr->inputPadding = fr->outputPadding = fr->maskPadding = HostPaddingValue();
  addPadding();
  SetInRect(ctx.inRect);
  SetOutRect(ctx.outRect);
  if (ctx.haveMask) SetMaskRect(ctx.maskRect);
  // abortCode outlives this call: the drag methods test it before they render or redraw.
  abortCode = MyAdvanceState();
  if (abortCode == QUO_MEM_FULL_ERR)
    ErrorOk("Not enough memory to generate a preview image at this zoom level.");
  else if (abortCode != 0)
    ErrorOk("Unknown error (%d) while trying to generate\n a preview image.", abortCode);
  subtractPadding();
  // The output rectangle may have been emptied for the request. It is set again because
  // ShowOutputBuffer takes the shown size from it.
  ctx.outRect = ctx.inRect;
  previewReady = abortCode == 0;
}

int QuoPreview::setZoom(int z, int magnification) {
  if (!ctx.dialogUp) return 0;
  if (z != ZOOM_FIT) z = std::clamp(z, 1, kZoomMax);
  // ctx.scale keeps the setting as chosen, ZOOM_FIT included, whereas the member zoom ends up
  // holding the divisor in effect.
  ctx.scale = z;
  fitMode_ = z == ZOOM_FIT;
  return setZoomQuo(z, magnification);
}

int QuoPreview::setZoomQuo(int z, int magnification) {
  zoom = z;
  ctx.previewScale = std::max(magnification, 1);
  // Must follow the assignment of ctx.previewScale, since the magnification decides how many
  // source pixels fit the frame.
  SetupFilterRecordForProxy(zoom, scroll);
  // During a drag the source request is enough here; the drag methods do their own rendering and
  // redrawing.
  if (!dragInProgress) {
    DoFilterRect();
    UpdateProxyItem();
  }
  return 1;
}

void QuoPreview::UpdateProxyItem() {
  if (!renderBusy) proxyView.setNeedsDisplay();
}

void QuoPreview::RenderPreview() {
  if (dragInProgress) return;
  DoFilterRect();
  UpdateProxyItem();
}

// At "Fit" a new frame gets a new fit.
void QuoPreview::RefetchPreview() {
  // After an earlier fit, zoom holds a plain divisor, which would be kept for the new frame if
  // ZOOM_FIT were not put back.
  if (fitMode_) zoom = ZOOM_FIT;
  SetupFilterRecordForProxy(zoom, scroll);
}

// Draws the current result, or the source during a drag, centred in the preview frame. It builds
// the map for the host's pixels, lets fillBuffer replace them by converted ones, and passes the
// map to the host's displayPixels or, without a graphics context, also to the view.
void QuoPreview::ShowOutputBuffer(void* graphicsContext) {
  FilterRecord* fr = filterRecord;
  if (!fr || renderBusy || !previewReady || !windowShown) return;
  const bool showOutputWhileDragging = params.optionFlags & OPT_DRAG_NOOUT;
  const bool wasDragging = dragInProgress;
  // Clearing the flag for the length of this call makes both this method and fillBuffer choose the
  // output. It is restored at the end, so a return added in between would lose the drag state.
  if (showOutputWhileDragging) dragInProgress = false;

  const int m = std::max(ctx.previewScale, 1);
  const ShownArea area = shownArea(rectWidth(ctx.outRect), rectHeight(ctx.outRect), m,
                                   previewFrame.w, previewFrame.h);
  PSPixelMap map{};
  map.version = 1;
  // The bounds are the shown size in device pixels, magnification included, so they can be larger
  // than the area the host's buffer covers until fillBuffer has converted it.
  map.bounds = VRect{0, 0, area.height, area.width};
  map.imageMode = ctx.imageMode;
  map.planeBytes = 1;
  const int sampleBytes = ctx.imageMode >= 10 ? 2 : 1;
  if (dragInProgress) {
    map.baseAddr = pieceIn;
    map.rowBytes = fr->inRowBytes;
    // During a drag the distance between pixels follows the planes requested as input; the output
    // branch uses the image's plane count instead.
    map.colBytes = (fr->inHiPlane - fr->inLoPlane + 1) * sampleBytes;
  } else {
    map.baseAddr = fr->outData;
    map.rowBytes = fr->outRowBytes;
    map.colBytes = fr->planes * sampleBytes;
  }
  // The buffer holds the map it is made for, whatever the screen.
  const int p = shownPlanes(fr->inHiPlane, ctx.hostSig, ctx.imageMode);
  if (map.baseAddr && area.width > 0 && area.height > 0) {
    // The buffer is made before it is known whether conversion is needed, so fillBuffer can write
    // to rgbBuffer_ without checking it.
    if (!AllocateRGBBuffer(previewBufferBytes(area.width, area.height, p))) {
      ErrorOk("Can't allocate proxy preview buffer image!");
    } else {
      // fillBuffer may store the address of this mask in the map, so it has to live until both
      // drawing calls below are done.
      PSPixelMask mask{};
      fillBuffer(map, mask);
      const double s = backingScaleFactor > 0 ? backingScaleFactor : 1.0;
      // The source rectangle and the destination are given in points, while the map is in device
      // pixels: 600 pixels at a backing scale of 2 become 300.
      const VRect src{0, 0, int32_t(area.height / s), int32_t(area.width / s)};
      MyPSPlatformContext platform{};
      if (hostMajorVersion >= 12) {
        platform.fields[2] = src.bottom;
        platform.fields[3] = src.right;
      }
      platform.graphicsContext = graphicsContext;
      const int32_t dstRow = int32_t(area.top / s), dstCol = int32_t(area.left / s);
      if (fr->displayPixels) fr->displayPixels(&map, &src, dstRow, dstCol, &platform);
      if (!graphicsContext) proxyView.showPixelMap(map, dstRow, dstCol, s);
    }
  }
  if (showOutputWhileDragging) dragInProgress = wasDragging;
}

// Points the map at converted pixels if the mode, magnification or host calls for it, and attaches
// a mask for transparency or selection if there is one. The caller must have allocated rgbBuffer_
// for the map's bounds and the same plane count.
void QuoPreview::fillBuffer(PSPixelMap& map, PSPixelMask& mask) {
  FilterRecord* fr = filterRecord;
  const int mode = ctx.imageMode;
  const int m = std::max(ctx.previewScale, 1);
  const int p = shownPlanes(fr->inHiPlane, ctx.hostSig, mode);
  const int width = rectWidth(map.bounds), height = rectHeight(map.bounds);
  bool converted = false;
  if (needsDisplayConversion(mode, m, ctx.hostSig)) {
    const int sampleBytes = mode >= 10 ? 2 : 1;
    // Dividing by the sample size turns the byte distance between pixels into samples: 8 bytes in
    // a 16-bit mode are 4 samples.
    const DisplaySource src{static_cast<const uint8_t*>(map.baseAddr), map.rowBytes,
                            map.colBytes / sampleBytes, mode};
    // On refusal the map is left alone and still describes the host's own pixels.
    if (convertForDisplay(src, width, height, m, p, rgbBuffer_)) {
      map.baseAddr = rgbBuffer_;
      map.rowBytes = width * p;
      map.colBytes = p;
      map.planeBytes = 1;
      // Has to change along with the samples: the buffer now holds 8 bits per sample, and a 16-bit
      // mode would make the host read two bytes for each.
      map.imageMode = DisplayPixelsMode(mode);
      converted = true;
    }
  }

  // Transparency or selection shown by the host.
  map.masks = nullptr;
  const int hi = fr->inHiPlane;
  const bool selection = ctx.isFloating || (ctx.haveMask && ctx.filterCase == 7);
  auto fromBuffer = [&]() {
    // The buffer holds p planes: a plane beyond them would be read past each pixel.
    if (hi >= p) return false;
    // The mask is the last input plane inside the interleaved buffer, so it starts hi bytes in and
    // shares the row and pixel distances of the map.
    mask.maskData = rgbBuffer_ + hi;
    mask.rowBytes = map.rowBytes;
    mask.colBytes = map.colBytes;
    return true;
  };
  bool have = false;
  if (!selection) {
    if (fr->inLayerPlanes && fr->inTransparencyMask && ctx.filterCase != 6 && ctx.filterCase != 7) {
      if (converted) {
        // hi is a plane index, so 1, 3 and 4 mean one, three or four samples in front of the
        // transparency.
        have = (hi == 1 || hi == 3 || hi == 4) && fromBuffer();
      } else if (dragInProgress && pieceIn) {
        const int planes = fr->inHiPlane - fr->inLoPlane + 1;
        // Nothing was converted, so the mask is read in place from the source being dragged, at
        // the last of its interleaved planes.
        mask.maskData = pieceIn + (planes - 1);
        mask.rowBytes = fr->inRowBytes;
        mask.colBytes = planes;
        have = true;
      } else if (fr->outData) {
        mask.maskData = static_cast<uint8_t*>(fr->outData) + (fr->planes - 1);
        mask.rowBytes = fr->outRowBytes;
        mask.colBytes = fr->planes;
        have = true;
      }
    }
  } else if (m == 1 && pieceMask) {
    // pieceMask has one byte per source pixel, which matches the map's pixels at magnification 1
    // and at no other.
    mask.maskData = pieceMask;
    mask.rowBytes = fr->maskRowBytes;
    mask.colBytes = 1;
    have = true;
  } else if (m != 1) {
    have = converted && fromBuffer();
  }
  if (have) {
    mask.next = nullptr;
    mask.maskDescription = QUO_MASK_DESCRIPTION_SIMPLE;
    map.masks = &mask;
  }
}

// Keeps the buffer while the size stays the same, otherwise replaces it. Host memory is tried
// first and the C heap second; rgbBufferId_ is non-null just for host memory, and
// DeallocateRGBBuffer relies on that to release it the right way.
bool QuoPreview::AllocateRGBBuffer(int64_t bytes) {
  if (rgbBuffer_ && rgbBufferBytes_ == bytes) return true;
  DeallocateRGBBuffer();
  if (bytes <= 0) return false;
  BufferProcs* procs = filterRecord ? filterRecord->bufferProcs : nullptr;
  if (procs && procs->allocateProc && procs->lockProc &&
      procs->allocateProc(bytes, &rgbBufferId_) == 0 && rgbBufferId_) {
    rgbBuffer_ = static_cast<uint8_t*>(procs->lockProc(rgbBufferId_, 0));
    // A buffer that cannot be locked is given back at once and its id cleared, so the heap
    // allocation below takes over.
    if (!rgbBuffer_) {
      if (procs->freeProc) procs->freeProc(rgbBufferId_);
      rgbBufferId_ = nullptr;
    }
  } else {
    // Clears whatever a failed allocation may have left in the id; otherwise heap memory would
    // later be released as a host buffer.
    rgbBufferId_ = nullptr;
  }
  if (!rgbBuffer_) rgbBuffer_ = static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
  if (rgbBuffer_) rgbBufferBytes_ = bytes;
  return rgbBuffer_ != nullptr;
}

void QuoPreview::DeallocateRGBBuffer() {
  if (rgbBufferId_) {
    BufferProcs* procs = filterRecord ? filterRecord->bufferProcs : nullptr;
    // The lock taken at allocation is held for the buffer's whole life and is undone before the
    // buffer is freed.
    if (procs && procs->unlockProc) procs->unlockProc(rgbBufferId_);
    if (procs && procs->freeProc) procs->freeProc(rgbBufferId_);
  } else {
    std::free(rgbBuffer_);
  }
  // Resetting the three members makes a second call harmless, as free accepts a null pointer.
  rgbBuffer_ = nullptr;
  rgbBufferId_ = nullptr;
  rgbBufferBytes_ = 0;
}

// Applies the combo's entry: it steps off the separator, sets the buttons, then changes the zoom.
// previous is the entry before the change and gives the direction of travel.
int QuoPreview::evalZoomCombo(int combo, int zoomIn, int zoomOut, int previous) {
  int entry = getCtlVal(combo);
  const int taken = resolveZoomEntry(entry, previous);
  // The combo is written just when the separator was passed over, so that it shows the entry in
  // effect.
  if (taken != entry) setCtlVal(combo, taken);
  const ZoomSetting z = zoomForEntry(taken);
  const ZoomButtonStates states = zoomButtonStates(taken);
  enableCtl(zoomIn, states.zoomIn);
  enableCtl(zoomOut, states.zoomOut);
  const int result = setZoom(z.zoom, z.magnification);
  if (ctx.dialogUp) UpdateProxyItem();
  // Raised after setZoom, so zoom and magnification already have their new values when the event
  // is handled.
  triggerEvent(CTLINDEX_PREVIEW, EV_ZOOM, 0);
  return result;
}

// Turns a button press into a click on the combo. The context is filled in as for a real click,
// with evData holding the entry before the press, so that the combo's own handling does the rest.
void QuoPreview::evalZoomButtons(int pressed, int combo, int zoomIn, int zoomOut) {
  const int entry = getCtlVal(combo);
  ctx.n = combo;
  ctx.event = EV_CLICK;
  ctx.ctlClass = validCtl(combo) ? ctl[combo].ctlClass : CTLCLASS_NONE;
  ctx.evData = entry;
  const int key = getModifiers();
  // The modifier value is compared for equality, so any value other than exactly these two gives a
  // plain single step.
  const int next = zoomButtonEntry(entry, pressed == zoomIn, key == MODKEY_SHIFT, key == MODKEY_CONTROL,
                                   zoom, ctx.previewScale);
  // The new entry must be in the combo before OnCtl runs, because evalZoomCombo reads it from
  // there.
  setCtlVal(combo, next);
  OnCtl(combo);
}

// ---- preview view, panning, cursors and overlays -----------------------------------------

void QuoPreview::CalcPreviewMouseLocation(ak::Point& p, const ak::Rect& frame) {
  const PreviewMapping m{frame.x, frame.y, frame.h, backingScaleFactor, previewFrame.w,
                         previewFrame.h, ctx.previewScale, rectWidth(ctx.inRect),
                         rectHeight(ctx.inRect), ctx.x0, ctx.y0};
  previewMouseLocation(m, p.x, p.y);
}

bool QuoPreview::showsWholeRect() const {
  return ctx.x0 == 0 && ctx.y0 == 0 && ctx.x1 == ctx.X && ctx.y1 == ctx.Y;
}

ak::Point QuoPreview::CalcPreviewMouseLocation(ak::Point windowPoint) {
  // The point is a copy, converted in place and returned.
  CalcPreviewMouseLocation(windowPoint, proxyView.windowFrame());
  return windowPoint;
}

// The scroll offset moves against the pointer's movement in image coordinates since the drag
// start, measured against the band origin of that time, so that the window moved by the drag
// itself is not taken for movement; the image follows the pointer at every zoom. What is left of
// a pixel (a magnified preview moves by fractions) counts at the next step.
void QuoPreview::moveScroll(ak::Point p) {
  const double dx = (p.x - ctx.x0) - (dragStart.x - dragOrigin_.x);
  const double dy = (p.y - ctx.y0) - (dragStart.y - dragOrigin_.y);
  // Truncation takes the whole pixels. At magnification 2 a move of one device pixel gives dx =
  // 0.5: mx is 0 and the half stays in dragStart, so the next such move gives 1.0 and scrolls by
  // one.
  const int32_t mx = int32_t(dx), my = int32_t(dy);
  // An axis whose full length is already shown has nothing to pan, so its offset is left alone.
  if (ctx.x0 != 0 || ctx.x1 != ctx.X) scroll.h -= mx;
  if (ctx.y0 != 0 || ctx.y1 != ctx.Y) scroll.v -= my;
  dragStart = {p.x - (dx - mx), p.y - (dy - my)};
  dragOrigin_ = {double(ctx.x0), double(ctx.y0)};
}

// The preview source for the new scroll offset. With the source-only drag mode and the whole
// rectangle shown, the output is asked for as well.
void QuoPreview::requestDuringDrag(bool ending) {
  if ((params.optionFlags & OPT_DRAG_MODE) && showsWholeRect()) {
    // The flag is off just for this request and is set again right after it, so the drag mode
    // itself is unchanged.
    params.optionFlags &= ~OPT_DRAG_MODE;
    SetupFilterRecordForProxy(zoom, scroll);
    params.optionFlags |= OPT_DRAG_MODE;
  } else if (ending) {
    SetupFilterRecordForProxy(zoom, scroll);
  } else {
    // The request writes the clamped offset back. Clamping the real one at each step would lose
    // the overshoot: with a limit of 100 and an offset of 130, the pointer has to come back by 30
    // before the image moves again.
    VPoint copy = scroll;  // clamped only when the drag ends
    SetupFilterRecordForProxy(zoom, copy);
  }
}

void QuoPreview::BeginDrag(ak::Point p) {
  dragStart = p;
  // Start point and band origin belong together; moveScroll subtracts one from the other and
  // renews both at each step.
  dragOrigin_ = {double(ctx.x0), double(ctx.y0)};
  dragInProgress = true;
  SetPSCursor(nullptr);
  params.optionFlags |= OPT_DRAGGING;
  UpdateProxyItem();
}

// One step of a drag: the offset is moved first, then the source is requested for it. Rendering
// follows just with OPT_DRAG_NOOUT, the case in which ShowOutputBuffer shows the output during a
// drag.
void QuoPreview::ProcessProxyDrag(ak::Point p) {
  moveScroll(p);
  requestDuringDrag(false);
  if (abortCode == 0) {
    if (params.optionFlags & OPT_DRAG_NOOUT) DoFilterRect();
    if (!renderBusy) proxyView.setNeedsDisplay();
  }
  setPreviewCursor(GetDraggingCursorIndex());
  PreviewScrolled();
}

void QuoPreview::ProxyDragEnd(ak::Point p) {
  // Cleared before the redraw is asked for, so ShowOutputBuffer goes back from the source to the
  // output.
  dragInProgress = false;
  params.optionFlags &= ~OPT_DRAGGING;
  ctx.ints[2] = 0;
  moveScroll(p);
  // This request gets the real scroll offset, so the overshoot kept during the drag is clamped
  // away here.
  requestDuringDrag(true);
  if (abortCode == 0) {
    DoFilterRect();
    if (!renderBusy) proxyView.setNeedsDisplay();
  }
}

void QuoPreview::setPreviewCursor(int i) {
  // An index outside the cursor list is ignored and the current cursor stays.
  if (i >= 0 && size_t(i) < cursors.size()) proxyView.setCursorIndex(i);
}

int QuoPreview::getPreviewCursor() { return proxyView.getCursorIndex(); }

void QuoPreview::updatePreview() {
  if (ctx.dialogUp) UpdateProxyItem();
}

namespace {
Band bandOf(const QuoContext& c) { return {c.x0, c.y0, c.x1, c.y1}; }
}  // namespace

int QuoPreview::drawArea(int x1, int x2, int y1, int y2, int solid) {
  // An x2 or y2 of -1 means there is no area to draw.
  if (!ctx.dialogUp || x2 == -1 || y2 == -1) return 0;
  drawAreaPixels(x1, x2, y1, y2, solid != 0, ctx.scale, bandOf(ctx), ctx.Z, ctx.imageMode,
                 [this](int x, int y, int z, int v) { pset(x, y, z, v); });
  return 1;
}

int QuoPreview::drawSplitLines(int mode, int centred, int dx, int dy) {
  if (!ctx.dialogUp) return 0;
  drawSplitLinePixels(mode, centred != 0, dx, dy, bandOf(ctx), ctx.Z, ctx.imageMode,
                      [this](int x, int y, int z, int v) { pset(x, y, z, v); });
  return 1;
}

int QuoPreview::read8(int x, int y, int z) {
  const int v = pget(x, y, z);
  // A negative value is raised to 0 before the cast, since as an unsigned number it would be huge
  // and show as 255. A sample of 16384 becomes 128.
  return ctx.imageMode >= 10 ? displaySample(uint32_t(std::max(v, 0))) : v;
}

void QuoPreview::evalInfo(int swatch, int text1, int text2, int xy) {
  const InfoReadout r = evalInfoReadout(
      mouseX, mouseY, zoom, ctx.imageMode, bandOf(ctx),
      [this](int x, int y, int z) { return read8(x, y, z); },
      [this](int space, uint8_t* bytes) { convertColor(space, QUO_SPACE_RGB, bytes); });
  // The texts are written just when the readout has something for them, so the last values stay
  // when the pointer leaves the image.
  if (r.inside) setCtlText(xy, r.xy.c_str());
  if (!r.text1.empty()) {
    setCtlText(text1, r.text1.c_str());
    setCtlText(text2, r.text2.c_str());
    setCtlColor(swatch, int(r.swatch));
  }
}

// ---- histogram ------------------------------------------------------------------------------

namespace {
SourceHistogram& sourceCache() {
  // A function-local static: the source counts are shared by every preview object in the process,
  // and the key passed in initHisto tells which source they belong to.
  static SourceHistogram cache;
  return cache;
}
}  // namespace

// Gives three channels on the 8-bit scale for counting, from the source if input is set and from
// the output otherwise.
void QuoPreview::readRGB8(int x, int y, bool input, int& r, int& g, int& b) {
  if (ctx.imageMode >= 10) {
    // 32768 / 128 gives 256: the bins clamp it.
    auto v = [&](int z) { return (input ? src(x, y, z) : pget(x, y, z)) / 128; };
    r = v(0), g = v(1), b = v(2);
  } else if (input) {
    srcp(x, y, &r, &g, &b);
  } else {
    pgetp(x, y, &r, &g, &b);
  }
  // A grey pixel is its one sample in every channel.
  if (ctx.channels == 1) g = b = r;
}

void QuoPreview::CreateHistogramImage() {
  // Without a positive height there is no image, and FillHistogramImage then returns early.
  histoImage = histoHeight > 0 ? std::make_unique<QuoBitmap>(256, histoHeight + 3, 4) : nullptr;
}

// Counts the output of the current band into array n, where FillHistogramImage and ShowHistoInfo
// read it. With source set, the source counts are brought up to date as well.
void QuoPreview::CalcHistogram(int n, int source, int ycc) {
  // Widened to 64 bits before multiplying; an empty band leaves the array and histoComputed as
  // they were.
  const int64_t area = int64_t(ctx.y1 - ctx.y0) * (ctx.x1 - ctx.x0);
  if (area <= 0) return;
  // Set before counting, so histogramPageShown does not ask again even if the array cannot be
  // allocated.
  histoComputed = true;
  if (source) initHisto(n);
  HistogramCounts h;
  countHistogram(h, ctx.x0, ctx.y0, ctx.x1, ctx.y1, ycc != 0,
                 [this](int x, int y, int& r, int& g, int& b) { readRGB8(x, y, false, r, g, b); });
  if (!allocArray(n, kHistoBins, kHistoChannels, 1, 4)) return;
  for (int c = 0; c < kHistoChannels; ++c)
    for (int b = 0; b < kHistoBins; ++b) putArray(n, b, c, 0, h.at(b, c));
}

int QuoPreview::initHisto(int n) {
  // Buffer address, serial, scale and band together identify the counted pixels. The address alone
  // would not do, since a buffer can be refilled in place.
  const SourceHistogramKey key{filterRecord ? filterRecord->inData : nullptr, ctx.serial, ctx.scale,
                               ctx.x0, ctx.y0, ctx.x1, ctx.y1};
  return updateSourceHistogram(sourceCache(), key,
                               [this](int x, int y, int& r, int& g, int& b) {
                                 readRGB8(x, y, true, r, g, b);
                               })
             ? 1
             : 0;
}

int QuoPreview::sourceHistogramPeak(int channel) const {
  const SourceHistogram& c = sourceCache();
  // Without valid counts, or for a channel out of range, the peak is 1, which can still be divided
  // by.
  if (!c.valid || channel < 0 || channel >= kHistoSourceChannels) return 1;
  return c.tallest[size_t(channel)];
}

namespace {
// The counts of array n as CalcHistogram stored them.
template <class Get>
HistogramCounts countsOf(Get get) {
  HistogramCounts h;
  for (int c = 0; c < kHistoChannels; ++c)
    for (int b = 0; b < kHistoBins; ++b) h.at(b, c) = get(b, c);
  return h;
}
}  // namespace

void QuoPreview::FillHistogramImage(int n) {
  // Reset before the early return, so that ShowHistoInfo does not start from the figures of an
  // earlier picture.
  histoStats = {};
  if (!histoImage) return;
  const HistogramCounts h = countsOf([&](int b, int c) { return getArray(n, b, c, 0); });
  const int64_t area = int64_t(ctx.y1 - ctx.y0) * (ctx.x1 - ctx.x0);
  histoStats = FillHistogramPixels(h, area, getCtlVal(histoChannelCtl), getCtlVal(histoZoomCtl) != 0,
                                   getCtlVal(histoStyleCtl),
                                   {histoImage->pixels.data(), histoHeight});
}

void QuoPreview::ShowHistoInfo(int n) {
  const HistogramCounts h = countsOf([&](int b, int c) { return getArray(n, b, c, 0); });
  const int ch = getCtlVal(histoChannelCtl);
  // Builds on the statistics that FillHistogramImage left in histoStats, so that method has to run
  // first.
  histoStats = histoInfoStats(h, ch, histoStats);
  const HistoTexts t = histoInfoTexts(histoStats, ch, getArrayString(histoTextArray, histoFormat1),
                                      getArrayString(histoTextArray, histoFormat2));
  if (t.firstLine) setCtlText(histoText1Ctl, t.ranges.c_str());
  setCtlText(histoText2Ctl, t.peak.c_str());
  histogramView.setNeedsDisplay();
}

void QuoPreview::previewResized(int zoomPopup, int fitItem) {
  // With "Fit" selected, a new size needs a new divisor, so the combo is sent a click on its
  // present entry; at a fixed zoom the preview action is enough.
  if (validCtl(zoomPopup) && fitItem >= 0 && getCtlVal(zoomPopup) == fitItem)
    send(zoomPopup, EV_CLICK, fitItem);
  else
    doAction(CTLACTION_PREVIEW);
  UpdateTrackingArea(CTLINDEX_PREVIEW);
}

// Calculation stores the counts and display reads them from the same array, so the calculate
// command has to come before the show command. The result tells whether n was one of the two.
bool QuoPreview::histogramCommand(int n) {
  if (n == kQuoHistoCalc) {
    CalcHistogram(kQuoHistoArray, 0, 0);
    return true;
  }
  if (n != kQuoHistoShow) return false;
  FillHistogramImage(kQuoHistoArray);
  refreshCtl(histoCtl);
  ShowHistoInfo(kQuoHistoArray);
  return true;
}

void QuoPreview::histogramPageShown() {
  if (histoComputed) return;
  // Sent in this order because the second command draws what the first one counts.
  send(kQuoHistoCalc, EV_USER, 0);
  send(kQuoHistoShow, EV_USER, 0);
}

void QuoPreview::displayImageInfo(int n) {
  setCtlText(n, imageInfoText(ctx.imageWidth, ctx.imageHeight, ctx.imageMode).c_str());
}

// ---- thumbnails, bitmaps and colour picking -------------------------------------------------

std::vector<uint8_t> QuoPreview::thumbPixels(int w, int h, ThumbGeometry& g) {
  // A plane count not yet set is filled in here, limited to the four samples used below.
  if (ctx.Z == 0) ctx.Z = std::min(ctx.planes, 4);
  g = thumbGeometry(ctx.filterWidth, ctx.filterHeight, w, h);
  if (g.empty()) return {};
  // From here on the context describes the thumbnail's band, reduced by g.d, until restoreRect at
  // the end.
  if (!requestRect(ctx.filterLeft, ctx.filterTop, ctx.filterRight, ctx.filterBottom, g.d)) return {};
  const int mode = ctx.imageMode;
  const bool grey = mode == 1 || mode == 10;
  const bool cmyk = mode == 4 || mode == 13;
  const bool lab = mode == 9 || mode == 12;
  std::vector<uint8_t> out(size_t(int64_t(g.width) * g.height * 3));
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      // g.s is the step in the requested pixels for one thumbnail pixel, and it may be fractional.
      const double sx = ctx.x0 + x * g.s, sy = ctx.y0 + y * g.s;
      auto sample = [&](int z) {
        int v = iget(sx, sy, z, 0, 4);
        if (mode >= 10) v /= 128;
        // The clamp is needed at the top of the 16-bit range: 32768 / 128 is 256, which would wrap
        // to 0 in a byte.
        return uint8_t(std::clamp(v, 0, 255));
      };
      // Four bytes, because CMYK needs them as input; the conversion works in place and the first
      // three are then copied as RGB.
      uint8_t b[4] = {sample(0), 0, 0, 0};
      if (grey) {
        b[1] = b[2] = b[0];
      } else {
        b[1] = sample(1);
        b[2] = sample(2);
      }
      if (cmyk) b[3] = sample(3);
      // A refused conversion leaves the bytes as they are.
      if (cmyk) convertColor(QUO_SPACE_CMYK, QUO_SPACE_RGB, b);
      else if (lab) convertColor(QUO_SPACE_LAB, QUO_SPACE_RGB, b);
      std::memcpy(&out[size_t((int64_t(y) * g.width + x) * 3)], b, 3);
    }
  // The request above took the context's scale; the preview comes back at its own zoom.
  ctx.scale = fitMode_ ? ZOOM_FIT : zoom;
  // Comes after ctx.scale has been put back, so the preview's own rectangle is not restored at the
  // thumbnail's reduction.
  restoreRect();
  return out;
}

std::unique_ptr<QuoBitmap> QuoPreview::createThumb(int w, int h) {
  ThumbGeometry g;
  const std::vector<uint8_t> rgb = thumbPixels(w, h, g);
  if (rgb.empty()) return nullptr;
  auto bitmap = std::make_unique<QuoBitmap>(g.width, g.height, 3);
  // Stored upside down: image row y is bitmap row th - 1 - y.
  for (int y = 0; y < g.height; ++y)
    std::memcpy(bitmap->at(0, g.height - 1 - y), &rgb[size_t(int64_t(y) * g.width * 3)],
                size_t(g.width) * 3);
  return bitmap;
}

// Stores the thumbnail in array n as width by height by 3 single bytes. Unlike the bitmap version,
// rows are kept top-down.
int QuoPreview::createThumb(int n, int w, int h) {
  ThumbGeometry g;
  const std::vector<uint8_t> rgb = thumbPixels(w, h, g);
  if (rgb.empty()) return 0;
  const int ok = allocArray(n, g.width, g.height, 3, 1);
  if (!ok) return ok;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      for (int z = 0; z < 3; ++z) putArray(n, x, y, z, rgb[size_t((int64_t(y) * g.width + x) * 3 + z)]);
  return ok;
}

std::unique_ptr<QuoBitmap> QuoPreview::createBitmap(int n) {
  const int X = getArrayDim(n, 0), Y = getArrayDim(n, 1);
  // Accepts the layout that the array version of createThumb produces: three samples per pixel,
  // one byte each, and neither side empty.
  if (getArrayDim(n, 3) != 1 || getArrayDim(n, 2) != 3 || X < 1 || Y < 1) return nullptr;
  auto bitmap = std::make_unique<QuoBitmap>(X, Y, 3);
  for (int y = 0; y < Y; ++y)
    for (int x = 0; x < X; ++x)
      for (int z = 0; z < 3; ++z) bitmap->at(x, y)[z] = uint8_t(getArray(n, x, y, z));
  // Rows are copied in order and the flag tells the view so; createThumb reverses the rows instead
  // and leaves the flag off.
  bitmap->flipped = true;
  return bitmap;
}

// Returns the chosen colour with red in the low byte, or -1 for no choice. The host's picker is
// used if asked for and present, otherwise the dialog's own panel, which also works on control n.
int QuoPreview::chooseColor(int colour, const char* prompt, int useHost, int n, int forPreview) {
  FilterRecord* fr = filterRecord;
  if (useHost && fr && fr->colorServices) {
    uint8_t text[256] = {};
    const size_t len = prompt ? std::min<size_t>(std::strlen(prompt), 255) : 0;
    // The prompt goes over with its length in the first byte, so it is cut at 255 characters; a
    // null prompt gives length 0.
    text[0] = uint8_t(len);
    if (len) std::memcpy(text + 1, prompt, len);
    ColorServicesInfo info{};
    info.recordSize = sizeof info;
    info.selector = QUO_COLOR_SELECTOR_PICK;
    info.sourceSpace = info.resultSpace = QUO_SPACE_RGB;
    info.components[0] = int16_t(colour & 255);
    info.components[1] = int16_t((colour >> 8) & 255);
    info.components[2] = int16_t((colour >> 16) & 255);
    info.components[3] = 255;
    info.prompt = text;
    if (fr->colorServices(&info) != 0) return -1;
    // Masking keeps each component to its own byte, so none can spill into the next or make the
    // result negative.
    return (info.components[0] & 255) | (info.components[1] & 255) << 8 | (info.components[2] & 255) << 16;
  }
  QuoColorPanelTX panel(this);
  panel.setControl(n);
  panel.setColorIsForPreview(forPreview != 0);
  const int result = panel.getColor(colour, prompt);
  // Cancelled: the starting colour comes back, and the preview shows it once more.
  if (result == -1) followColour(n, colour, forPreview != 0);
  return result;
}

// Makes a colour take effect at once in control n. For a preview colour the view gets it and is
// redrawn; any other colour can change the result, so the preview action is run.
void QuoPreview::followColour(int n, int colour, bool forPreview) {
  setCtlColor(n, uint32_t(colour));
  setCtlVal(n, colour);
  if (forPreview) {
    proxyView.setMyColor(colour);
    proxyView.setNeedsDisplay();
  } else {
    doAction(CTLACTION_PREVIEW);
  }
}
