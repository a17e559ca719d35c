/*
 * Connects the shared filter state to the plain-buffer kernels. refreshPixels copies the piece's
 * geometry and buffers into px_, which the kernels read, so it has to run first whenever the piece
 * changes. The threaded operations store their operands and thread count in mt or special, where
 * the worker entry points find them. A host abort is latched in aborted and carries over to later
 * runs until resetAbort clears it.
 */
#include "QuoImage.h"

QuoImage::QuoImage(const QuoConfig& config) : QuoState(config) {
    special.threads = countProcessors();
    arrays.onAllocFailure = [this](const QuoAllocFailure& f) { ErrorOk("%s", allocFailureText(f).c_str()); };
    abortState.test = [this] {
        if (testAbort() == 0) return false;
        aborted = true;
        return true;
    };
    abortState.progress = [this](int done, int total) { updateProgress(done, total); };
}

int QuoImage::cell_initialize(int v) {
    keepCells = v != 0;
    return 1;
}

int QuoImage::setGamma(double g) {
    fillGammaTable(ctx.gamma, g);
    return 1;
}

int QuoImage::set_edge_mode(int m) {
    edgeMode_ = m;
    return 1;
}

// Any depth but 8 or 16 returns 0 and keeps the old one. The mode sets the YCbCr offset (128 or
// 16384) and the scale of rgb2hsl and hsl2rgb, while the _safe conversions follow the image mode.
int QuoImage::set_bitdepth_mode(int b) {
    if (b != 8 && b != 16) return 0;
    bitdepthMode_ = b;
    return 1;
}

void QuoImage::refreshPixels() {
    QuoPixels& p = px_;
    p.X = ctx.X, p.Y = ctx.Y, p.Z = ctx.Z;
    p.x0 = ctx.x0, p.y0 = ctx.y0, p.x1 = ctx.x1, p.y1 = ctx.y1;
    p.channels = ctx.channels;
    p.imageMode = ctx.imageMode;
    p.padding = ctx.padding;
    p.in = pieceIn;
    p.inRowBytes = ctx.inRowBytes;
    p.inPlanes = ctx.inPlanes;
    // The host's buffer holds the band grown by the paddings it was asked for.
    p.inLeft = ctx.x0 - padLeft, p.inRight = ctx.x1 + padRight;
    p.inTop = ctx.y0 - padTop, p.inBottom = ctx.y1 + padBottom;
    p.out = ctx.outRow;
    p.outRowBytes = ctx.outRowBytes;
    // With no output row, zero planes make pget16 and pset16 return before they touch the null
    // pointer.
    p.outPlanes = ctx.outRow ? ctx.outPlanes : 0;
    p.hostMask = ctx.haveMask && pieceMask;
    p.mask = p.hostMask ? pieceMask : nullptr;
    p.maskRowBytes = ctx.maskRowBytes;
    p.maskStep = 1;
    p.noMask = noMask != 0;
    p.dialogUp = ctx.dialogUp;
    for (int i = 0; i < 4; ++i) p.tile[i] = reinterpret_cast<int32_t*>(ctx.tiles[i]);
}

// The band loop's mask copy walks the mask source the layout chose (a host mask or the fourth
// input plane), with its own row bytes and column step.
int QuoImage::mskVal(int row, int rowOffset, int column, int columnOffset) const {
    return ::mskVal(px_, ctx.maskPos, ctx.maskRowBytes, ctx.maskColumnStep, row, rowOffset, column, columnOffset,
                    (params.optionFlags & OPT_PAD_ZERO) != 0);
}

// Raises the flag before a run starts, so a kernel launched after an earlier abort already finds
// it set.
QuoAbort& QuoImage::workerAbort() {
    if (aborted) abortState.raise();
    return abortState;
}

int QuoImage::fastGauss(int n, int radius, int multi, int edge) {
    mt.threads = threadCountFor(multi);
    mt.args[0] = n, mt.args[1] = radius, mt.args[2] = edge;
    return ::fastGauss(planeOf(arrays.array(n)), radius, mt.threads, edge != 0);
}

// fastGauss_Y2 and fastGauss_X2 later read first, second and threads from special, so no other
// call may overwrite them in between; hMedian replaces threads.
int QuoImage::fastPreciseGauss(int n, int radius, int mode, int multi) {
    special.first = n, special.second = radius, special.mode = mode;
    special.threads = threadCountFor(multi);
    return ::fastPreciseGauss(planeOf(arrays.array(n)), radius, mode, special.threads, &workerAbort());
}

int QuoImage::calcYCC(int d, int s, int multi) {
    mt.threads = threadCountFor(multi);
    mt.args[0] = d, mt.args[1] = s;
    const QuoArray* source = nullptr;
    // A negative s leaves source null, which stands for the input image; a missing array has to
    // return here or it would pass for that.
    if (s >= 0 && !(source = arrays.array(s))) return 0;  // a named source that is not there
    return ::calcYCC(arrays.array(d), source, pixels(), mt.threads);
}

void* QuoImage::getArrayAddress(int n) {
    QuoArray* a = arrays.array(n);
    return a && a->buf ? a->buf : nullptr;
}

namespace {
template <class T>
int medianInto(QuoArray* dst, const QuoArray* src, const QuoPixels& px, int r, int threads, QuoAbort& abort) {
    // X and Y include the padding on both sides: 120 columns with pad 10 leave 100 for the result.
    const int dw = dst->X - 2 * dst->pad, dh = dst->Y - 2 * dst->pad;
    const QuoChannels<T> out{dst->cells<T>() + dst->index(0, 0, 0), std::ptrdiff_t(dst->X) * dst->Z, dw, dh, dst->Z};
    int w, h, channels, left = 0, top = 0;
    if (src) {
        w = src->X - 2 * src->pad, h = src->Y - 2 * src->pad;
        channels = std::min(src->Z, dst->Z);
    } else {
        // The region starts ahead of the band and lands at (0, 0) of dst: band columns 100 to 200
        // with padding 8 give left 92 and width 116, so dst needs 116 columns inside its own
        // padding.
        left = px.x0 - px.padding, top = px.y0 - px.padding;
        w = px.x1 - px.x0 + 2 * px.padding, h = px.y1 - px.y0 + 2 * px.padding;
        channels = std::min(dst->Z, px.channels);
    }
    if (w < 1 || h < 1 || w > dw || h > dh) return 0;
    auto fromArray = [&](int x, int y, int c) { return int(src->cells<T>()[src->index(x, y, c)]); };
    auto fromInput = [&](int x, int y, int c) { return px.inAt(px.clampInX(left + x), px.clampInY(top + y), c); };
    auto stop = [&](int worker, int y) { return abort.poll(worker, y, h); };
    forkJoinShared(threads, [&](int worker, int count) {
        if (src) hMedianRows(fromArray, w, h, out, channels, r, worker, count, stop);
        else hMedianRows(fromInput, w, h, out, channels, r, worker, count, stop);
    });
    // An aborted run also returns 1; the rows it did not reach keep their old contents.
    return 1;
}
}  // namespace

int QuoImage::hMedian(int s, int d, int r, int multi) {
    QuoArray* dst = arrays.array(d);
    if (!dst || !dst->buf || (dst->cellBytes != 1 && dst->cellBytes != 2) || r < 0) return 0;
    const QuoArray* src = nullptr;
    if (s >= 0) {
        src = arrays.array(s);
        // The cell sizes have to match because medianInto reads and writes through one type T.
        if (!src || !src->buf || src->cellBytes != dst->cellBytes) return 0;
    } else if (!px_.in || px_.sampleBytes() != dst->cellBytes) {
        return 0;
    }
    special.median[0] = s, special.median[1] = d, special.median[2] = r;
    special.threads = threadCountFor(multi != 0 ? 1 : 0);
    return dst->cellBytes == 2 ? medianInto<uint16_t>(dst, src, px_, r, special.threads, workerAbort())
                               : medianInto<uint8_t>(dst, src, px_, r, special.threads, workerAbort());
}

// Repeats the operand checks because a caller's own fork/join need not have gone through calcYCC.
// mt.args must still belong to this conversion: fastGauss puts its radius in the slot read here as
// the source.
void QuoImage::mt_calcYCC(int worker) {
    QuoArray* dst = arrays.array(mt.args[0]);
    const int s = mt.args[1];
    const QuoArray* source = s >= 0 ? arrays.array(s) : nullptr;
    if ((s >= 0 && !source) || !calcYCCOperands(dst, source, px_)) return;
    calcYCCRows(dst, source, px_, worker, std::max(1, mt.threads));
}

void QuoImage::fastGauss_Y2(const QuoExcludedRect& ex, int worker) {
    ::fastGauss_Y2(planeOf(arrays.array(special.first)), special.second, ex, worker, special.threads);
}

void QuoImage::fastGauss_X2(const QuoExcludedRect& ex, int worker) {
    ::fastGauss_X2(planeOf(arrays.array(special.first)), special.second, ex, worker, special.threads);
}
