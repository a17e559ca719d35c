// Tables and formulas of the colour-cast render: luminance, weight tables, exposure percents and
// curves, auto-contrast points, the exposure-fix amount, the extras tent and the comparison
// stripes' colours, shared by the render and the dialog's stripe picks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Luminance with weights that sum to 1000 (so white stays white), one truncating division.
inline int dnLuma(int r, int g, int b) { return (213 * r + 715 * g + 72 * b) / 1000; }

// Packed 0x00BBGGRR colours.
inline int dnR(std::uint32_t c) { return static_cast<int>(c & 255); }
inline int dnG(std::uint32_t c) { return static_cast<int>((c >> 8) & 255); }
inline int dnB(std::uint32_t c) { return static_cast<int>((c >> 16) & 255); }
inline std::uint32_t dnPack(int r, int g, int b) {
    return static_cast<std::uint32_t>((r & 255) | ((g & 255) << 8) | ((b & 255) << 16));
}

// Every channel at least a third of each other channel.
inline bool dnNearNeutral(int r, int g, int b) {
    return r >= g / 3 && r >= b / 3 && g >= r / 3 && g >= b / 3 && b >= r / 3 && b >= g / 3;
}

// Weight tables of the cast correction, n = 256 * scale entries each, clamped like the cells
// of 1 (8-bit) or 2 (16-bit) bytes that hold them: sqrt (14), half sine (3), raised cosine (6).
struct DNWeights {
    std::vector<int> a14, a3, a6;
};
void dnWeights(int scale, DNWeights& w);

// Percent of "Exposure (EV)" v (-300..300); 100 for 0.
int dnExposurePercent(int v);
// Percent of an exposure e combined with the exposure-fix amount f.
int dnCombinedPercent(int e, int f);
// Curve of percent e with sensitivity S over M + 1 entries (0..M), outputs scaled to outMax:
// the main curve has outMax = M; the Exposure Stripes' curves have M = 255 and outMax = max.
void dnCurve(int e, int S, int M, int outMax, int* table);

// Black and white point from the level histogram (cells 0..levels-1: 256, or 32769 in 16-bit)
// for "Contrast (%)" c >= 1 with or without Boost; lo > hi is already mended to 0 .. 255 * scale.
struct DNPoints {
    int lo = 0, hi = 0;
};
DNPoints dnContrastPoints(const std::int64_t* hist, int scale, int c, bool boost);

// The 256 coarse levels of a level histogram; 16-bit levels sum 128 cells, the cell of 32768
// joins level 255.
void dnCoarse(const std::int64_t* hist, int scale, std::int64_t coarse[256]);

// Exposure-fix amount of the histogram modes 2..5 from the level histogram; curve(p) gives the
// 256-entry 8-bit curve of percent p (with the sensitivity), which the caller may cache.
int dnFixFromHistogram(const std::int64_t* hist, int scale, int mode, const std::function<const int*(int p)>& curve);
// Exposure-fix amount of the mean modes 7..11 from the sum of R + G + B (8-bit units) over count pixels.
int dnFixFromMean(int mode, std::int64_t sum, std::int64_t count);

// Extras table (n entries) of Highlights h / H-Contrast hc0 and Shadows s / S-Contrast sc0.
void dnExtrasTable(int h, int hc0, int s, int sc0, bool satFix, int scale, int n, int* table);

// Comparison stripes. Index k of position d (0 .. span) in `parts` stripes: (parts * d) / span,
// 0 for an empty span.
inline int dnStripe(int d, int span, int parts) { return span > 0 ? (parts * d) / span : 0; }
// "Adjust Cast" of stripe k of the Adjust Cast view.
inline int dnAdjustStripe(int k) { return k > 6 ? 100 : (k * 200) / 6 - 100; }
// Hue of row k of the hue views; saturation of column k of the grids.
inline int dnHueStripe(int k) { return k > 6 ? 255 : (k * 255) / 6; }
inline int dnGridSaturation(int k) {
    if (k > 6) return 170;
    const int v = (128 - 256 * k) / 6 + 64;
    return v < 0 ? -v : v;
}
// Temperature of row k of the colour-temperature views.
inline int dnTempStripe(int k) { return k > 6 ? 7000 : (k * 6000) / 6 + 1000; }
// Cast type of stripe k of the cast-type views (3, 4, 5, 7, 8, 9, 10 for k = 0..6).
inline int dnCastTypeStripe(int k) { return k + 3 < 6 ? k + 3 : k + 4; }
// Exposure of stripe k of the Exposure Stripes view, in hundredths of a stop.
inline int dnExposureStripe(int k) { return k < 6 ? 50 * k - 100 : 150; }
// Colours the views draw: hue row (saturation 64), temperature row (a light mix with its grey),
// and a grid cell from its row colour and column saturation.
std::uint32_t dnHueColour(int hue, int sat);
std::uint32_t dnTempColour(int T);
std::uint32_t dnGridTempColour(std::uint32_t row, int sat);

// What a click on a comparison view picks. Positions are preview pixels; sx, sy the split
// offsets (0 with Multi).
struct DNPick {
    int kind = 0;            // 0 nothing, 1 cast type, 2 Adjust Cast, 3 source colour, 4 exposure
    int value = 0;           // cast type, Adjust Cast or exposure
    std::uint32_t colour = 0;
    int model = 0;           // colour picks: 1 HSL, 5 colour temperature
    int slider5 = 0, slider6 = 0;
};
DNPick dnStripePick(int view, int px, int py, int left, int top, int right, int bottom, int sx, int sy);

// "Contrast (%)" of an auto-contrast level (0 Off, 2 Mild .. 6 Extreme); -1 for the others.
int dnContrastForLevel(int level);
// Auto-contrast level that a hand-set "Contrast (%)" value belongs to.
int dnLevelForContrast(int v);
// Colour temperature (1000..9000 kelvin) estimated from a colour's fully saturated form.
int dnTemperatureEstimate(std::uint32_t colour);
