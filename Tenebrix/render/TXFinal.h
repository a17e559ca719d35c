// Final colour stage: the mixed luminance through the tone table back into every pixel with
// its own chroma, then polarize, protected colours, highlight and shadow protection,
// saturation, saturation mask, fade, the selection and the split-view comparison.
#pragma once

#include "TXTypes.h"

template <class T>
struct TXFinalArgs {
    TXPlane<const T> P;              // mixed luminance, band-sized
    const int* tone = nullptr;       // equalize, stretch and S/H curve composed; null: identity
    std::uint32_t color1 = 0, color2 = 0;  // protected colours 0x00BBGGRR (swatches 52 and 55)
    bool selection = false;          // blend with the selection mask (preview only)
    TXMask mask;
    bool dialogUp = false;
    double inputScale = 1.0;
    double splitX = 0, splitY = 0;   // split point, full-image pixels
    int x0 = 0, y0 = 0;              // band origin, for the split geometry
    TXPixels<const T> in;            // band input
    TXPixels<T> out;                 // band output; holds a copy of the input on entry
};

// Levels of the tone table: 256, or 32769 for 16-bit samples.
template <class T>
constexpr int txLevels() { return sizeof(T) == 1 ? 256 : 32769; }

template <class T>
void calcTXFinal(const TXControls& c, const TXFinalArgs<T>& a, const TXRun& run);
