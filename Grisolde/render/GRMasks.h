// Geometry and values of the mask kinds, the vignette and the frame.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "GRTables.h"

namespace grisolde {

// Mask kinds, the items of the mask popup; 1, 4 and 8 are separators and act as Off.
enum MaskKind { kMaskOff = 0, kLinear = 2, kCircular = 3, kColorMask = 5, kSaturationMask = 6, kBrightnessMask = 7,
                kVignette = 9, kFrame = 10 };

// Degrees to radians with pi taken as 3.141592.
constexpr double kRadians = 0.01745328888888889;

// Truncated square root of a 64-bit value; 0 below 1.
inline std::int64_t isqrt(std::int64_t v) {
    if (v < 1) return 0;
    auto r = static_cast<std::int64_t>(std::sqrt(double(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

// Weight 0..255 of hue h in the range a..b (rising), b..c (full), c..d (falling), all taken
// around the hue circle, so a range may wrap past 255.
int hueWeight(int h, const int borders[4]);

// The Color Mask of one reference colour (rr, gr, br) of lightness l: 255 for the reference's hue
// and saturation, falling to 0 at colour distance `limit`, negative beyond; all values 8-bit.
struct ColorMask {
    int l = 0, rr = 0, gr = 0, br = 0, limit = 0;
    std::array<int, 256> byDistance{};  // the fall-off for the distances a colour can have
    const std::uint8_t* byHueSat = nullptr;  // when tabulated: the value clamped to 0..255 by hue and saturation
    static ColorMask make(int l, int rr, int gr, int br, int limit);
    int value(int r, int g, int b) const;
    // The value clamped to 0..255; from the table once it is made. The second form takes the
    // colour's HSL on scale 255.
    int clamped(int r, int g, int b) const;
    int clamped(const int hsl[3]) const;
    // The table of 256 x 256 values in parts: `tabulate` fills hues h0 .. h1 - 1 of it, parts
    // side by side; once every part is done, `clamped` reads it after `useTable`.
    void tabulate(std::uint8_t* table, int h0, int h1) const;
    void useTable(const std::uint8_t* table) { byHueSat = table; }

private:
    int ofHueSat(int h, int sa) const;
};

// The Saturation and Brightness masks: a band of half width 2 * limit around tone.
int toneBand(int v, int tone, int limit);

// A radial gradient (circular mask, vignette): distance from the centre on an ellipse turned by
// the rotation, mapped through start and width.
struct Radial {
    double sin = 0, cos = 1;
    std::int64_t start = 0, width = 1;
    Divider byWidth;
    int ovalDivisor = 101;
    // Squared distances below fullBelow give 255 or more, from noneFrom on 0 or less.
    std::int64_t fullBelow = 0, noneFrom = INT64_MAX;
    bool rowsInDouble = false;  // every squared distance that takes the root lies below 2^50
    // Offset, density and ovality as the Mask page gives them, X by Y image, rotation degrees.
    static Radial make(int X, int Y, int offset, int density, int ovality, int rotation);
    // Unclamped 255 - ((dist - start) * 255) / width at (dx, dy) from the centre.
    std::int64_t raw(double dx, double dy) const { return ofDistance(isqrt(squared(dx, dy))); }
    // raw clamped to 0..255; where the squared distance decides, without the root.
    int clamped(double dx, double dy) const {
        const std::int64_t v = squared(dx, dy);
        if (v < fullBelow) return 255;
        if (v >= noneFrom) return 0;
        return int(std::clamp<std::int64_t>(ofDistance(isqrt(v)), 0, 255));
    }
    // clamped at (dx0 + i, dy) for i = 0 .. n - 1.
    void clampedRow(int dx0, double dy, int n, int* out) const;
    std::int64_t ofDistance(std::int64_t dist) const {
        const std::int64_t n = (dist - start) * 255;
        // Far corners of huge images take the division.
        return 255 - (n < 2147483648 && n > -2147483648 ? byWidth.div(n) : n / width);
    }

private:
    std::int64_t squared(double dx, double dy) const {
        const double u = sin * dx + cos * dy, w = cos * dx - sin * dy;
        return static_cast<std::int64_t>(u * u + (w * w * 100) / ovalDivisor);
    }
};

// A linear gradient across the image.
struct Linear {
    double sin = 0, cos = 1;
    std::int64_t start = 0, width = 1;
    int halfY = 0;
    static Linear make(int Y, int offset, int density, int rotation);
    std::int64_t raw(double dx, double dy) const;
};

// Frame margins in pixels: outside paper, border line, inside paper.
struct FrameBox {
    int o = 0, bw = 0, in = 0;
    static FrameBox make(int X, int Y, int outside, int border, int inside);
    // 0 picture, 1 paper, 2 line at (x, y) of an X by Y image; symmetric on both sides.
    int zone(int x, int y, int X, int Y) const;
    // zone of pixels x0 .. x0 + n - 1 of row y.
    void zoneRow(int x0, int y, int X, int Y, int n, int* out) const;
};

}  // namespace grisolde
