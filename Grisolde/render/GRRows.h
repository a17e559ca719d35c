// Row kernels of the render's later passes: one stage at a time over a run of pixels held as int
// rows, with every switch of the render decided before the loops, so that the loops vectorise.
// Each gives the bytes of the pixel-by-pixel stages; the bounds that keep their products inside
// 32 bits are checked by `SoftenRun::fits` before a render takes them.
#pragma once

#include <cstdint>

namespace grisolde {

// Pixels a kernel takes at once: a run's rows stay in the first-level cache.
constexpr int kRun = 256;

// The soften pass from the pass-1 colour and the blurred layer, then grain, mask blend, vignette
// and frame: the render's switches, then one run's rows.
template <class T>
struct SoftenRun {
    // Soften kind and intensity; the layer has three planes or one.
    int kind = 7, intensity = 100;
    bool threeLayers = true;
    bool closing = false;  // grain, blend, vignette or frame follow (else no clamp before the write)
    // Grain of kind grainKind (the control's item): planes of the field, the delta by field value
    // (0..32768), the per-pixel draws when Size is below 1.0, the tone weights.
    bool grain = false, colourGrain = false, uniform = false, tone = false;
    int grainSize = 10, grainIntensity = 0, grainKind = 0, shadows = 0, highlights = 0, midtones = 0;
    const int* fieldDelta = nullptr;
    const int* weights = nullptr;  // 256 entries
    // Mask blend: against the input (colour) or the pass-1 colour, its grey when greyMix.
    bool blend = false, inputBlend = false, greyMix = false;
    bool vignette = false;
    int vigTransparency = 0, vigColor[3] = {};
    bool frame = false;
    int frameTransparency = 0, frameInvert = 0, frameColor[3] = {};

    // One run.
    int n = 0;
    const T* pass1 = nullptr;                  // three cells a pixel
    const T* layer[3] = {};                    // the first alone with one layer plane
    const std::uint16_t* field[3] = {};        // one plane, or three for colour grain
    const std::uint8_t* draws = nullptr;       // grain planes a pixel
    const int *r0 = nullptr, *g0 = nullptr, *b0 = nullptr;  // the input, for inputBlend
    const int* mask = nullptr;                 // 0..255
    const int* vig = nullptr;                  // 0..255
    const int* zone = nullptr;                 // frame zones 0, 1, 2
    int *r = nullptr, *g = nullptr, *b = nullptr;

    // Whether the values of a render keep every product of the kernel inside 32 bits.
    bool fits() const;
};
void softenRun(const SoftenRun<std::uint8_t>& a);
void softenRun(const SoftenRun<std::uint16_t>& a);

// Pass 1 up to Selective: Color Contrast, then the conversion method with Brightness and the ND
// grad, from the input rows r0, g0, b0 into r, g, b.
struct ConvertRun {
    int colorContrast = 0;          // 0: off
    int method = 0;                 // 0, 1, 3, 4, 6, 7; the separators keep the colour
    int contrast = 0, brightness = 0;
    int mixer[3] = {}, preserve = 0, mixerSum = 0;   // Channel Mixer
    int range = 0;                                    // Infra-Red
    int filter[3] = {}, highlight[3] = {};            // Color Filter / Split B/W weights
    int splitLo = 0, splitHi = 0;                     // Split B/W transition
    bool ndGrad = false, ndColour = false;            // ND grad over mask, with the colour
    int n = 0;
    const int *r0 = nullptr, *g0 = nullptr, *b0 = nullptr;
    const int* mask = nullptr;  // for the ND grad
    int *r = nullptr, *g = nullptr, *b = nullptr;

    // Whether every product of the kernel stays inside 32 bits for these values.
    bool fits() const;
};
void convertRun(const ConvertRun& a, bool sixteen);

// Selective B/W over a run: each used range in turn adds its brightness and bends the channels
// through its contrast curve by the pixel's weight W (skipped where W <= 0), then the colour is
// clamped. A hue range weighs a pixel by its hue; the grey range by the input's extremes.
struct SelectiveRange {
    int o = 0;
    const int* curve = nullptr;   // null: no contrast
    int curveSize = 0;
    const int* weight = nullptr;  // by hue, 256; null for the grey range
    unsigned bit = 0;             // a hue range's bit in SelectiveRun::present
    int kR = 0, kG = 0, kB = 0;   // a hue range's channel weights
    int boost = 1;                // its divisor 101 - p
    int p = 0;                    // the grey range's impact
};
struct SelectiveRun {
    int count = 0;
    SelectiveRange ranges[9];
    int n = 0;
    unsigned present = ~0u;       // hue ranges that weigh some pixel of the run by its hue
    const int* hue = nullptr;
    const int *r0 = nullptr, *g0 = nullptr, *b0 = nullptr;
    int *r = nullptr, *g = nullptr, *b = nullptr;
};
// False when some pixel's values left the bounds that keep the products inside 32 bits; the
// run's rows are then not valid and the pixels take the stage one by one.
bool selectiveRun(const SelectiveRun& a, bool sixteen);

// The pass-1 colours into their cells, with the soften layer's planes (when given) and the
// multigrade layer's luminance (when given).
template <class T>
struct StoreRun {
    int n = 0;
    const int *r = nullptr, *g = nullptr, *b = nullptr;  // within 0..max
    T* pass1 = nullptr;
    T* planes[3] = {};
    T* layer = nullptr;
};
void storeRun(const StoreRun<std::uint8_t>& a);
void storeRun(const StoreRun<std::uint16_t>& a);

// Multigrade before soften: each pass-1 colour takes the luminance Y + (Y - l) * M * 2 / 100 of
// its blurred layer cell l, in place, and is copied into the soften layer's planes when given.
template <class T>
struct MultigradeRun {
    int M = 0;
    int n = 0;
    T* pass1 = nullptr;       // three cells a pixel, read and written
    const T* layer = nullptr;
    T* planes[3] = {};        // the soften layer, or null
    // Whether the products stay inside 32 bits.
    bool fits() const { return M >= -30000 && M <= 30000; }
};
void multigradeRun(const MultigradeRun<std::uint8_t>& a);
void multigradeRun(const MultigradeRun<std::uint16_t>& a);

}  // namespace grisolde
