// The lighting render of one piece: a weight plane (tone mask, light map or colour mask) that
// blends a shadow-side and a highlight-side correction, local contrast, fade and B/W, and in the
// dialog the mask views, split line, blown-highlight marks, light markers, timing and the
// bookkeeping of the last preview render. Plain buffers in, hooks out.
#pragma once

#include "QuoPixels.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Control indices the render reads.
enum OVCtl {
    kOVMode = 0, kOVMaskRadius = 1, kOVStretch = 2, kOVInstant = 3, kOVViewH = 5, kOVThreshold = 6,
    kOVColorFilter = 8, kOVLightRange = 9, kOVShift = 10, kOVRange = 11, kOVAntiHalo = 12,
    kOVViewN = 14, kOVViewP = 15, kOVViewS = 16, kOVMarkers = 18, kOVMethod = 19,
    kOVSLocal = 20, kOVSRadius = 21, kOVSSatMethod = 22, kOVSAmplify = 23, kOVSBright = 24,
    kOVSSat = 26, kOVSContrast = 27, kOVInvert = 30, kOVSRed = 31, kOVSAdjust = 34, kOVSShiftMethod = 35,
    kOVMulti = 37, kOVSplit = 38, kOVBW = 39, kOVHLocal = 40, kOVHRadius = 41, kOVHSatMethod = 42,
    kOVHAmplify = 43, kOVHBright = 44, kOVHSat = 46, kOVHContrast = 47, kOVHRed = 51, kOVHAdjust = 54,
    kOVHShiftMethod = 55, kOVPreview = 58, kOVBlown = 72, kOVTimeText = 84, kOVFade = 129,
    kOVMultiCpuOff = 219, kOVProgress = 252,
};

// Drag states of the preview.
constexpr int kOVDragLight = 99;
constexpr int kOVDragSplit = 101;

// One Virtual Studio light (image pixels; size in 1/10000 of the shorter image side).
struct OVLight {
    int x = 0, y = 0, size = 2000, ovality = 0, hardness = 0, intensity = 255, angle = 0, reflection = 0;
    bool operator==(const OVLight&) const = default;
};

// One colour row of the colour modes.
struct OVColorMask {
    int intensity = 0, radius = 0, range = 0, impact = 0;
    bool operator==(const OVColorMask&) const = default;
};

struct OVControls {
    int c[256] = {};
    int operator[](int i) const { return c[i]; }
    int& operator[](int i) { return c[i]; }
};

// What the render asks of the dialog and the host; an empty hook is skipped.
struct OVRenderHooks {
    std::function<bool()> testAbort;
    std::function<void(int done, int total)> updateProgress;
    std::function<void(bool watch)> setHostCursor;  // watch (true) or arrow
    std::function<void(int cursor)> setPreviewCursor;
    std::function<void(int ctl, int state)> setCtlState;
    std::function<void(int ctl, const std::string& text)> setCtlText;
    std::function<std::string(int n)> languageText;  // entry n of the text table
    std::function<void()> redrawInfoPage;
    std::function<void()> updatePreview;
    std::function<void(int command)> triggerEvent;   // the filter's own commands
    std::function<void()> clearHistogram;
    std::function<std::int64_t()> clockNs;           // monotonic nanoseconds; empty: steady clock
};

struct OVRenderParams {
    OVControls c;
    std::vector<OVLight> lights;
    std::array<OVColorMask, 6> colors{};
    bool dialogUp = false;
    bool mouseUp = true;           // no mouse button held on the preview
    bool selectionPreview = false;  // the host shows the selection through the filter's blend
    int drag = 0;                  // 0, kOVDragLight or kOVDragSplit
    double splitX = 0, splitY = 0;
    int selectedLight = 0;
    int previewCursor = 4;
    int infoPage = 0;  // page shown by the information tab: 1 Histo, 2 Info
    int threads = 0;   // 0: one per processor (one with Multi-CPU Off)
    OVRenderHooks hooks;
};

// Image size from the host and the zoom divisor of the piece (1 in the final render).
struct OVGeometry {
    int W = 0, H = 0;
    int zoom = 1;
};

// State kept from one render of a run to the next: the planes, the cache key of the colour
// masks, the undo store and the figures of the last render.
class OVRenderState {
public:
    int lastMode = -1;
    std::array<int, 16> key{};
    std::array<OVColorMask, 6> colorCopy{};
    int undo[257][2] = {};  // controls 0..255 and the zoom; column 1 the latest render
    int undoStored = 0;     // columns that hold a render's values (0, 1 or 2)
    std::int64_t blownCount = 0;
    int elapsedMs = 0;
    double estimateSeconds = 0;

    // Forgets the cache key (start of a run or of a dialog).
    void resetKey() { key.fill(0); }
    // Weight plane (array 0) value at band position (x - x0, y - y0); 0 outside.
    int weight(int bx, int by) const;
    int toneMask(int bx, int by) const;  // the mode-6 tone mask
    // Frees the planes.
    void release();

    struct Plane {
        std::vector<std::uint8_t> bytes;
        int cellBytes = 1, w = 0, h = 0;
        template <class C>
        C* cells(int cb, int W, int H) {
            const std::size_t n = static_cast<std::size_t>(W) * H * cb;
            if (bytes.size() != n) bytes.assign(n, 0);
            cellBytes = cb, w = W, h = H;
            return reinterpret_cast<C*>(bytes.data());
        }
        int at(int x, int y) const;
    };
    Plane planes[5];  // 0 weight, 1 mode-6 tone mask or colour scratch, 2/3 local-contrast bases, 4 first pass
};

// Renders the band of px (output holding the input copy on entry). False when aborted.
bool renderOrvalis(OVRenderState& state, const OVRenderParams& params, const OVGeometry& geo, const QuoPixels& px);
