// Contrast-limited adaptive histogram equalisation of a luminance plane (the Dynamic layer).
#pragma once

#include "TXTypes.h"

#include <cstdint>

// Equaliser parameters, in the units the render driver passes.
struct TXAceParams {
    int regions = 80;       // p5: tiles along the shorter side, in tenths (at least 1 tile)
    int strength = 255;     // p6: share of the whole mapping, 0..255
    int clipTenths = 20;    // p7: clip limit in tenths
    int percentile = 0;     // p8: stretch percentile in hundredths of a percent (0: none)
    int equalShare = 100;   // p9: share of the equalisation when mixed with the stretch, percent
    int shadowLift = 0;     // p10: percent
    int highlightPress = 0; // p11: percent
};

// Clips 256 bins at the limit and spreads the excess over the bins below it. Always ends: an
// excess that no bin below the limit can take any more is spread evenly over all bins.
void ClipHistogram(std::uint32_t* bins, std::uint32_t limit);

// Equalises the plane in place (1-byte cells 0..255 or 2-byte cells 0..32768). A plane too
// small for one tile is left unchanged. Tiles are independent, so any thread count gives the
// same result.
template <class T>
void adaptiveHistogramEqualization(TXPlane<T> plane, const TXAceParams& p, const TXRun& run);

// Fills the plane with the luminance (299 R + 587 G + 114 B) / 1000 of the input pixels and
// equalises it. Returns false when the user aborted while the plane was filled.
template <class T>
bool processACE(TXPlane<T> plane, const TXPixels<const T>& in, const TXAceParams& p, const TXRun& run);
