// Plain-buffer types shared by the contrast operators: planes, pixel views and the run
// record that carries the thread count, the abort hook and the progress hook.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

#include "QuoCellOps.h"
#include "QuoChannels.h"
#include "QuoSaturation.h"
#include "QuoThreads.h"

// One plane of cells without padding: cell (x, y) is p[y * w + x] (times z planes interleaved).
template <class T>
struct TXPlane {
    T* p = nullptr;
    int w = 0;
    int h = 0;
    T* row(int y) const { return p + static_cast<std::ptrdiff_t>(y) * w; }
    std::int64_t cells() const { return static_cast<std::int64_t>(w) * h; }
};

// Interleaved samples of the host's buffers (input, output): sample (x, y, c) at
// data + y * rowBytes + (x * planes + c) * sizeof(T).
template <class T>
struct TXPixels {
    T* data = nullptr;
    std::ptrdiff_t rowBytes = 0;
    int planes = 0;
    T* row(int y) const {
        using Byte = std::conditional_t<std::is_const_v<T>, const unsigned char, unsigned char>;
        return reinterpret_cast<T*>(reinterpret_cast<Byte*>(data) + y * rowBytes);
    }
};

// The host's selection mask (one byte per pixel, column step in bytes).
struct TXMask {
    const std::uint8_t* data = nullptr;
    std::ptrdiff_t rowBytes = 0;
    int colStep = 1;
    std::uint8_t at(int x, int y) const { return data[y * rowBytes + static_cast<std::ptrdiff_t>(x) * colStep]; }
};

// The largest sample of a depth: 255 for 8-bit cells, 32768 for 16-bit cells.
template <class T>
constexpr int txMax() { return sizeof(T) == 1 ? 255 : 32768; }
// The sample scale: 1 for 8-bit cells, 128 for 16-bit cells.
template <class T>
constexpr int txScale() { return sizeof(T) == 1 ? 1 : 128; }

inline int txClamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Thread count, abort and progress of one threaded operation. Only worker 0 polls the host
// (through QuoAbort); every worker sees the abort once per row.
struct TXRun {
    int threads = 1;
    QuoAbort* abort = nullptr;
    int progressBase = 0;
    int progressTotal = 0;

    bool stop(int worker, int done) const {
        return abort && abort->poll(worker, progressBase + done, progressTotal);
    }
    bool aborted() const { return abort && abort->aborted(); }
};

// The filter's control values, indexed like its control table.
struct TXControls {
    int c[256] = {};
    int operator[](int i) const { return c[i]; }
    int& operator[](int i) { return c[i]; }
};

