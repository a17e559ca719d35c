// The image layer of the filter object: cell store, user arrays, pixel access, colour
// conversions, threaded blurs and the barrier, as members that take the current piece from
// the shared state. The work itself is done by the plain-buffer functions of this folder.
#pragma once

#include "QuoArrays.h"
#include "QuoBlur.h"
#include "QuoCellOps.h"
#include "QuoColor.h"
#include "QuoMedian.h"
#include "QuoPixels.h"
#include "QuoState.h"
#include "QuoThreads.h"

// Fork/join parameter block.
struct mt_st {
    int threads = 1;
    int progressOffset = 0;
    int progressTotal = 0;
    int* arrays[6] = {};
    int args[10] = {};  // fastGauss: array, radius, edge flag; calcYCC: destination, source
    int values[3] = {};
    void (*entry)(void* worker) = nullptr;
};

// Second parameter block, shared by fastPreciseGauss, the excluded-rectangle passes and the
// contrast operators; worker i writes slot i of each result table.
struct QuoSpecialBlock {
    int first = 0;
    int second = 0;
    int threads = 1;
    int params[5] = {};
    int results[3][QUO_MAX_THREADS] = {};
    int progressOffset = 0, progressTotal = 0, value = 0, mode = 0, median[3] = {};
};

class QuoImage : public QuoState {
public:
    explicit QuoImage(const QuoConfig& config);

    // Cells and context settings
    int get(int i) const { return cellGet(ctx.cells, i); }
    int put(int v, int i) { return cellPut(ctx.cells, v, i); }
    int cell_initialize(int v);
    int setGamma(double g);
    int set_edge_mode(int m);
    int set_bitdepth_mode(int b);
    int edgeMode() const { return edgeMode_; }
    int bitdepthMode() const { return bitdepthMode_; }

    // User arrays
    int allocArray(int n, int X, int Y, int Z, int cellBytes) { return arrays.allocArray(n, X, Y, Z, cellBytes); }
    int allocArrayPad(int n, int X, int Y, int Z, int cellBytes, int pad) {
        return arrays.allocArrayPad(n, X, Y, Z, cellBytes, pad);
    }
    int allocArrayQuo(int n, int X, int Y, int Z, int cellBytes, int pad) {
        return arrays.allocArrayQuo(n, X, Y, Z, cellBytes, pad);
    }
    int putArray(int n, int x, int y, int z, int v) { return arrays.putArray(n, x, y, z, v); }
    int getArray(int n, int x, int y, int z) const { return arrays.getArray(n, x, y, z); }
    int putArrayString(int n, int i, const char* text) { return arrays.putArrayString(n, i, text); }
    const char* getArrayString(int n, int i) const { return arrays.getArrayString(n, i); }
    int getArrayDim(int n, int d) const { return arrays.getArrayDim(n, d); }
    int fillArray(int n, int v) { return arrays.fillArray(n, v); }
    void swapArray(int a, int b) { arrays.swapArray(a, b); }
    int freeArray(int n) { return arrays.freeArray(n); }
    int copyArray(int a, int b) { return arrays.copyArray(a, b); }
    int copyImage2Array(int n) { return arrays.copyImage2Array(n, pixels()); }
    // The cell buffer of array n (padding included); null outside 0..99 or for an empty slot.
    void* getArrayAddress(int n);

    // Pixels of the current piece. The framework publishes the piece's geometry once, on the
    // host thread, whenever it changes (each piece before ForEveryTile, requestRect, restoreRect);
    // the accessors only read that snapshot, so any number of worker threads may call them, and
    // they allocate nothing. Code that sets the context's piece fields by hand calls
    // refreshPixels() afterwards.
    void refreshPixels();
    const QuoPixels& pixels() const { return px_; }
    int src(int x, int y, int z) const { return ::src(px_, x, y, z); }
    int src16(int x, int y, int z) const { return ::src16(px_, x, y, z); }
    void srcp(int x, int y, int* r, int* g, int* b, int* a = nullptr) const { ::srcp(px_, x, y, r, g, b, a); }
    void srcp8to16(int x, int y, int* r, int* g, int* b) const { ::srcp8to16(px_, x, y, r, g, b); }
    void srcp16(int x, int y, int* r, int* g, int* b) const { ::srcp16(px_, x, y, r, g, b); }
    void srcp16to8(int x, int y, int* r, int* g, int* b) const { ::srcp16to8(px_, x, y, r, g, b); }
    int pget(int x, int y, int z) const { return ::pget(px_, x, y, z); }
    int pget16(int x, int y, int z) const { return ::pget16(px_, x, y, z); }
    void pgetp(int x, int y, int* r, int* g, int* b) const { ::pgetp(px_, x, y, r, g, b); }
    int pset(int x, int y, int z, int v) const { return ::pset(px_, x, y, z, v); }
    int pset16(int x, int y, int z, int v) const { return ::pset16(px_, x, y, z, v); }
    int psetp(int x, int y, int r, int g, int b, int a = 0) const { return ::psetp(px_, x, y, r, g, b, a); }
    int psetp16(int x, int y, int r, int g, int b) const { return ::psetp16(px_, x, y, r, g, b); }
    int psetp16to8(int x, int y, int r, int g, int b, int a = 0) const { return ::psetp16to8(px_, x, y, r, g, b, a); }
    int msk(int x, int y) const { return ::msk(px_, x, y); }
    int mskVal(int row, int rowOffset, int column, int columnOffset) const;
    int iget(double x, double y, int z, int source, int mode) const { return ::iget(px_, x, y, z, source, mode); }

    // Cell-store operations
    int quickMedian(int lo, int hi) { return ::quickMedian(ctx.cells, lo, hi); }
    int quickSort(int lo, int hi) { return ::quickSort(ctx.cells, lo, hi); }
    int quickFill(int x, int y, int z, int source, int r, int left, int top, int right, int bottom) {
        return ::quickFill(ctx.cells, pixels(), arrays, x, y, z, source, r, left, top, right, bottom);
    }
    template <class F>
    int cnvX(int r, int c, int d, F&& f, int x, int y, int z) const {
        return ::cnvX(ctx.cells, r, c, d, f, x, y, z);
    }
    template <class F>
    int cnvY(int r, int c, int d, F&& f, int x, int y, int z) const {
        return ::cnvY(ctx.cells, r, c, d, f, x, y, z);
    }
    int cnvX_edge(int r, int c, int d, int source, int x, int y, int z, int left, int right) {
        return ::cnvX_edge(ctx.cells, pixels(), arrays, r, c, d, source, x, y, z, left, right);
    }
    int cnvY_edge(int r, int c, int d, int source, int x, int y, int z, int left, int right, int top, int bottom) {
        return ::cnvY_edge(ctx.cells, pixels(), arrays, r, c, d, source, x, y, z, left, right, top, bottom);
    }

    // Colour conversions at the scales of the bit-depth mode and the image mode
    int rgb2hsl(int r, int g, int b, int c, int force8) { return ::rgb2hsl(r, g, b, c, cachedScale(force8)); }
    int hsl2rgb(int h, int s, int l, int c) { return ::hsl2rgb(h, s, l, c, cachedScale(0)); }
    int rgb2hsl_safe(int r, int g, int b, int c) const { return ::rgb2hsl_safe(r, g, b, c, imageScale()); }
    int hsl2rgb_safe(int h, int s, int l, int c) const { return ::hsl2rgb_safe(h, s, l, c, imageScale()); }
    int rgb2ycbcr(int r, int g, int b, int c) const { return ::rgb2ycbcr(r, g, b, c, ycbcrOffset()); }
    int ycbcr2rgb(int y, int cb, int cr, int c) const { return ::ycbcr2rgb(y, cb, cr, c, ycbcrOffset()); }

    // Threaded operations; multi > 0 uses every processor (at most 16)
    int fastGauss(int n, int radius, int multi, int edge);
    int fastPreciseGauss(int n, int radius, int mode, int multi);
    // Running median of radius r into array d (1- or 2-byte cells). Source s, or -1 for the input
    // image over the band grown by the band padding (channels up to Z(d) and the image's colour
    // channels; the held input read with its padding, positions outside it repeating the edge).
    // 1 when done; 0 when d is no such array or the region does not fit it. multi 0: one thread.
    int hMedian(int s, int d, int r, int multi);
    int calcYCC(int d, int s, int multi);
    // The worker of calcYCC for a caller's own fork/join: the destination, source and thread
    // count of the fork/join block (mt.args[0], mt.args[1], mt.threads).
    void mt_calcYCC(int worker);
    // The excluded-rectangle passes for the array, radius and thread count of the special block.
    void fastGauss_Y2(const QuoExcludedRect& ex, int worker);
    void fastGauss_X2(const QuoExcludedRect& ex, int worker);

    // Barrier for the workers of one threaded run; an abort releases every waiter.
    int createSync(int participants) { return sync.createSync(participants, abortState.flag()); }
    void waitForSync(int stage) { sync.waitForSync(stage); }
    void deleteSync() { sync.deleteSync(); }

    // Cancellation seen by workers: worker 0 asks the host, every worker reads the flag.
    QuoAbort& workerAbort();
    // A new render starts unaborted: an abort ends the render it happened in, not every later
    // blur and barrier wait of the object.
    void resetAbort() {
        aborted = false;
        abortState.reset();
    }

    QuoArrays arrays;
    mt_st mt;
    QuoSpecialBlock special;
    QuoBarrier sync;

private:
    int cachedScale(int force8) const { return force8 || bitdepthMode_ == 8 ? QUO_HSL_SCALE8 : QUO_HSL_SCALE16; }
    int imageScale() const { return ctx.imageMode > 9 ? QUO_HSL_SCALE16 : QUO_HSL_SCALE8; }
    int ycbcrOffset() const { return bitdepthMode_ == 16 ? 16384 : 128; }

    int edgeMode_ = 0;
    int bitdepthMode_ = 8;
    QuoAbort abortState;
    QuoPixels px_;
};
