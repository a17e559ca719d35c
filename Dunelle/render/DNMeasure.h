// Cast measurement over the current piece: the automatic methods, the marquees and the
// adoption of a measured colour as the source and target colours.
#pragma once

#include <cstdint>

#include "QuoPixels.h"

// Colour of pixel (x, y) of the input (result false) or the output (true) in 8-bit units:
// 16-bit samples divided by 128 (0..256). Grey images give their one channel three times.
void dnPixel8(const QuoPixels& px, bool result, int x, int y, int rgb[3]);

// The mean colour by measuring method (1 near-neutral, 2 mid-luminance, 3 bright chain,
// 4 coloured mid-tones, 7 the first three merged in HSL; any other method black) over the band.
std::uint32_t dnMeasureCast(const QuoPixels& px, int method, bool result);

// Mean colour of a marquee: corners x0, x1, y0, y1 in full-image pixels, divided by the zoom
// divisor and clipped to the band, in either order. Black when nothing of it is in the band.
std::uint32_t dnMeasureMarquee(const QuoPixels& px, const double corners[4], int zoom, bool result);
// Marquee 1, or the per-channel mean of marquees 1 and 2 when there are two.
std::uint32_t dnMeasureMarquees(const QuoPixels& px, const double m1[4], const double m2[4], int count, int zoom,
                                bool result);

// A measured colour adopted: it becomes the source colour, and the target is the grey of its
// luminance (balance on) or of its green.
struct DNAdoption {
    std::uint32_t source = 0, target = 0;
};
DNAdoption dnAdopt(std::uint32_t measured, bool balance);
