// The contrast render of one piece: luminance, the Dynamic, Adaptive and Local layers (cached
// between preview renders), their mix, the tone tables and the final colour stage, with the
// preview's split line, blown-highlight marks, timing, histogram and cursor through hooks.
#pragma once

#include "TXTypes.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuoHostHooks.h"
#include "QuoScratch.h"

// What the render asks of the dialog and the host; an empty hook is skipped.
struct TXRenderHooks : QuoHostHooks {
    std::function<void(int cursor)> setPreviewCursor;          // 0 hand .. 4 cross
    std::function<void(int ctl, int state)> setCtlState;
    std::function<void(int ctl, int value)> setCtlVal;
    std::function<void(int ctl, const std::string& text)> setCtlText;
    std::function<std::string(int table, int n)> languageText;
    std::function<void()> refreshPreview;                      // redraw control 253
    std::function<void(int command)> triggerEvent;             // the filter's own commands
    std::function<void()> clearHistogram;                      // histogram must be recomputed
    std::function<void()> redrawInfoPage;
    std::function<void(const char* stage, double ms)> stageDone;  // timing of each stage
};

// The values of one render.
struct TXRenderParams {
    TXControls c;                     // control values, indexed like the control table
    std::uint32_t color1 = 0x9EC8EE;  // swatch 52, 0x00BBGGRR
    std::uint32_t color2 = 0x9EC8EE;  // swatch 55
    bool dialogUp = false;
    bool mouseUp = true;              // no mouse button held on the preview
    int splitDrag = 0;                // 101 while the split line is dragged
    double splitX = 0, splitY = 0;    // split point, full-image pixels
    int tool = 0;                     // 0 hand, 1 eyedropper, 2 split line
    bool selectionPreview = false;
    int threads = 0;                  // 0: one per processor (or one with Multi-CPU Off)
    TXRenderHooks hooks;
};

// Where the piece lies: band rectangle (x1, y1 exclusive), host image size, zoom divisor and
// the input scale of the piece (1 in the final render).
struct TXGeometry {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int W = 0, H = 0;
    int zoom = 1;
    double inputScale = 1.0;
    int w() const { return x1 - x0; }
    int h() const { return y1 - y0; }
};

// Buffers of the piece: input, output (holding a copy of the input on entry) and mask.
template <class T>
struct TXImage {
    TXPixels<const T> in;
    TXPixels<T> out;
    TXMask mask;  // data null: no selection
};

// State kept between the renders of one run: the layer cache, the working buffers (reused so
// that preview renders allocate nothing once sized), the stretch points and the time estimate.
class TXRenderState {
public:
    static constexpr int kBufferSlots = 24;
    int stretchBlack = 0, stretchWhite = 0;  // from the last preview render that applied Stretch
    double estimate = 0;                     // render-time estimate in seconds
    double lastElapsedMs = 0;

    // Layers cached: 0 dynamic, 1 adaptive, 2 local. True when its buffer is current.
    bool layerCurrent(int layer) const { return !keys_[layer].empty(); }
    void invalidate() {
        for (auto& k : keys_) k.clear();
    }
    // Frees the working buffers; a render without the dialog does so when it ends.
    void release();
    // Bytes of working buffers held between renders.
    std::size_t bytesHeld() const;

private:
    template <class T>
    friend bool renderTenebrix(TXRenderState&, const TXRenderParams&, const TXGeometry&, const TXImage<T>&);
    template <class T>
    friend struct TXRenderer;

    // Storage of a slot: left uninitialised, since every step writes what it reads later, and
    // the workers that write it first touch its pages in parallel.
    struct Buffer {
        QuoScratch<std::uint8_t> storage;
        std::size_t bytes = 0;
        std::int64_t key = -1;  // of the table it holds; -1 none
    };
    static void allocate(Buffer& b, std::size_t bytes);
    template <class T>
    T* buffer(int slot, std::int64_t cells) {
        Buffer& b = buffers_[slot];
        const std::size_t bytes = static_cast<std::size_t>(cells) * sizeof(T);
        if (b.bytes < bytes) allocate(b, bytes);
        return reinterpret_cast<T*>(b.storage.get());
    }

    // A table slot that already holds the table of these parameters (key) is not filled again.
    template <class T, class Fill>
    T* table(int slot, std::int64_t entries, std::int64_t key, Fill fill) {
        Buffer& b = buffers_[slot];
        T* t = buffer<T>(slot, entries);
        if (b.key != key) {
            b.key = -1;  // marked filled again only once filled in full
            fill(t);
            b.key = key;
        }
        return t;
    }

    std::vector<int> keys_[3];
    Buffer buffers_[kBufferSlots];
};

// Renders the piece. False when the user aborted; the output then keeps what was written.
template <class T>
bool renderTenebrix(TXRenderState& state, const TXRenderParams& params, const TXGeometry& geo, const TXImage<T>& img);
