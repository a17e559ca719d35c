// The colour-cast render of one piece: the cast pass, the contrast and exposure pass and the
// exposure-fix and extras pass, then the comparison views' overlays and the dialog's
// read-outs through hooks. Values measured on the whole image in the dialog (or in the silent
// measuring pass) are kept in the state and carried into every band of the final render.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QuoHostHooks.h"

#include "DNTables.h"
#include "QuoPixels.h"

// Control values, indexed like the dialog's control table.
using DNControls = std::array<int, 256>;

// What the render asks of the dialog and the host; an empty hook is skipped.
struct DNRenderHooks : QuoHostHooks {
    std::function<void()> adopted;                                  // source and target changed
    std::function<std::string(int entry)> text;                     // language table entry
    std::function<void(int ctl, const std::string& text)> setCtlText;
    // Entry `entry` used as the format of the numbers given (checked by the receiver).
    std::function<void(int ctl, int entry, const std::vector<double>& values)> setCtlTextFormat;
    std::function<void(int ctl, int colour)> setCtlFontColor;
    std::function<void(int ctl, int state)> setCtlState;
    std::function<void(int ctl)> redrawContainer;                   // the superview of a label
    std::function<void()> redrawInfoPage;
    std::function<void()> refreshHistogram;                         // show, compute, draw
    std::function<void()> clearHistogram;                           // recompute when shown
    std::function<void(int cursor)> setPreviewCursor;
};

// The values of one render.
struct DNRenderParams {
    DNControls c{};
    bool dialogUp = false;      // the context's dialog-up flag (also set for the measuring pass)
    bool dialogUI = true;       // false in silent mode: no dialog updates
    bool writeOutput = true;    // false in the measuring pass: nothing reaches the output
    bool mouseUp = true;
    bool bandFlag = true;
    int bandHeight = 100;
    int dragState = 0;          // 89 stripe pick, 99 moving a marquee, 100/102 drawing, 101 split
    int zoom = 1;               // zoom divisor of the piece
    int cursor = 0;             // cursor number shown on the preview
    int activeSwatch = 1;
    int marqueeCount = 0;
    double m1[4] = {}, m2[4] = {};  // marquees x0, x1, y0, y1 in full-image pixels
    double splitX = 0, splitY = 0;  // split point, full-image pixels
    int imageW = 0, imageH = 0;     // host image size (render-time estimate, dither seed)
    int threads = 0;                // 0: one per processor
    DNRenderHooks hooks;
};

// State carried between the renders of one run (the context's filter slots) and the render's
// reusable buffers.
struct DNRenderState {
    std::uint32_t measured = 0, source = 0x808080, target = 0x808080;
    int measureRequest = 0;      // 9999: measure and adopt before this render
    std::int64_t expSum = 0, expCount = 0;
    int fix = 0;                 // exposure-fix amount f
    double lo = 0, hi = 0;       // black and white point of the last dialog render
    int phase = 0;               // marquee outline phase
    std::vector<std::int64_t> hist[2];  // level histogram: pass 1's results, pass 2's

    // Read-outs of the last dialog render (for the dialog and tests).
    int hintEntry = 0;
    int colourNameEntry = 0;
    std::int64_t blown = 0;

    // Buffers and caches.
    struct Cache {
        int weightScale = 0;
        DNWeights weights;
        int curveS = 1 << 30;
        std::vector<std::vector<int>> curves;  // 8-bit curves of the search, by percent
        std::vector<int> stripeCurves;         // 6 x 256 of the Exposure Stripes view
        std::vector<int> curve;                // the last full curve and its percent, S and size
        int curveKey[3] = {-1, 0, 0};
        // Per-channel tables of the passes and what they were built from: the bands of a final
        // render share them.
        std::vector<int> castC, castL, castD, contrast, exposure;
        std::vector<long long> castKey, contrastKey, exposureKey;
        std::vector<std::uint8_t> scratch, snapshot;
    } cache;
};

// Renders the piece described by px (input, output holding a copy of the input, band).
// False when the user aborted; the output keeps what was written.
template <class T>
bool dnRender(DNRenderState& state, const DNRenderParams& params, const QuoPixels& px);
// Picks the depth from the image mode.
bool dnRenderPiece(DNRenderState& state, const DNRenderParams& params, const QuoPixels& px);
