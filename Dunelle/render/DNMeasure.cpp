/*
 * Computes mean colours over a band, by an automatic method or within marquees, and turns such a
 * mean into a source and target pair. The measuring loops read their pixels through dnPixel8,
 * which brings both sample depths to 8-bit units, so thresholds and sums need no scaling. Results
 * travel packed in one 32-bit value, where 0 is both black and the answer when nothing was
 * measured. No state is kept between calls.
 */
#include "DNMeasure.h"

#include <algorithm>

#include "DNTables.h"
#include "QuoChannels.h"
#include "QuoColor.h"

void dnPixel8(const QuoPixels& px, bool result, int x, int y, int rgb[3]) {
    // Coordinates are image ones while the buffers start at the band's first pixel, hence y - y0
    // here and x - x0 below.
    const std::uint8_t* row = result ? px.out + std::int64_t(y - px.y0) * px.outRowBytes
                                     : px.in + std::int64_t(y - px.y0) * px.inRowBytes;
    const int planes = result ? px.outPlanes : px.inPlanes;
    const int one = quoChannel(px.channels, 1), two = quoChannel(px.channels, 2);
    const std::int64_t at = std::int64_t(x - px.x0) * planes;
    if (px.deep()) {
        const auto* p = reinterpret_cast<const std::uint16_t*>(row) + at;
        rgb[0] = p[0] / 128, rgb[1] = p[one] / 128, rgb[2] = p[two] / 128;
    } else {
        const std::uint8_t* p = row + at;
        rgb[0] = p[0], rgb[1] = p[one], rgb[2] = p[two];
    }
}

namespace {

struct Acc {
    std::int64_t s[3] = {};
    std::int64_t n = 0;
    void add(const int c[3]) {
        s[0] += c[0], s[1] += c[1], s[2] += c[2];
        ++n;
    }
    // Mean per channel, a count of 0 taken as 1, limited to 255.
    void mean(int out[3]) const {
        const std::int64_t d = n ? n : 1;
        for (int i = 0; i < 3; ++i) out[i] = static_cast<int>(std::min<std::int64_t>(s[i] / d, 255));
    }
};

}  // namespace

std::uint32_t dnMeasureCast(const QuoPixels& px, int method, bool result) {
    const bool nearN = method == 1 || method == 7, midL = method == 2 || method == 7;
    const bool bright = method == 3 || method == 7, coloured = method == 4;
    if (!nearN && !midL && !bright && !coloured) return 0;
    // A to D collect the pixels of methods 1 to 4; method 7 fills A, B and C in the same sweep.
    Acc A, B, C, D;
    int threshold = 128;
    int c[3];
    for (int y = px.y0; y < px.y1; ++y)
        for (int x = px.x0; x < px.x1; ++x) {
            dnPixel8(px, result, x, y, c);
            const bool neutral = dnNearNeutral(c[0], c[1], c[2]);
            const int Y = dnLuma(c[0], c[1], c[2]);
            if (nearN && neutral) A.add(c);
            if (midL && Y >= 97 && Y <= 159) B.add(c);
            if (bright) {
                const int s = c[0] + c[1] + c[2];
                // Each accepted pixel raises the bar to its own mean, so scan order matters: means
                // 130, 200, 180 accept 130 and 200, then reject 180. The limit of 704 keeps out
                // means of 235 and up.
                if (s / 3 >= threshold && s <= 704) {
                    C.add(c);
                    threshold = s / 3;
                }
            }
            if (coloured && Y >= 65 && Y <= 195 && !neutral) D.add(c);
        }
    int m[3];
    if (method != 7) {
        (method == 1 ? A : method == 2 ? B : method == 3 ? C : D).mean(m);
        return dnPack(m[0], m[1], m[2]);
    }
    // Methods 1 to 3 merged component by component in HSL: the mean of the closest pair.
    int hsl[3][3];
    const Acc* acc[3] = {&A, &B, &C};
    for (int i = 0; i < 3; ++i) {
        acc[i]->mean(m);
        rgb2hslTriple(m[0], m[1], m[2], 255, hsl[i]);
    }
    int merged[3];
    for (int k = 0; k < 3; ++k) {
        const int a = hsl[0][k], b = hsl[1][k], cc = hsl[2][k];
        const int ba = std::abs(b - a), ac = std::abs(a - cc), bc = std::abs(b - cc);
        // With 10, 14 and 40 the first two are closest and give 12. The tests are strict, so ties
        // fall through to the last case: 10, 20 and 30 give 25.
        if (ba < ac && ba < bc) merged[k] = (a + b) / 2;
        else if (ac < ba && ac < bc) merged[k] = (a + cc) / 2;
        else merged[k] = (b + cc) / 2;
    }
    int rgb[3];
    hsl2rgbTriple(merged[0], merged[1], merged[2], 255, rgb);
    return dnPack(rgb[0], rgb[1], rgb[2]);
}

std::uint32_t dnMeasureMarquee(const QuoPixels& px, const double corners[4], int zoom, bool result) {
    const int z = std::max(1, zoom);
    const int x0 = static_cast<int>(corners[0]) / z, x1 = static_cast<int>(corners[1]) / z;
    const int y0 = static_cast<int>(corners[2]) / z, y1 = static_cast<int>(corners[3]) / z;
    // Both ends count as inside: corners 100 and 40 at zoom 2 become columns 20 to 50, which is 31
    // columns. The band's x1 is exclusive, hence x1 - 1.
    const int xa = std::max(std::min(x0, x1), px.x0), xb = std::min(std::max(x0, x1), px.x1 - 1);
    const int ya = std::max(std::min(y0, y1), px.y0), yb = std::min(std::max(y0, y1), px.y1 - 1);
    if (xb < xa || yb < ya) return 0;
    std::int64_t s[3] = {};
    int c[3];
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) {
            dnPixel8(px, result, x, y, c);
            s[0] += c[0], s[1] += c[1], s[2] += c[2];
        }
    const std::int64_t n = std::int64_t(xb - xa + 1) * (yb - ya + 1);
    auto mean = [n](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v / n, 0, 255)); };
    return dnPack(mean(s[0]), mean(s[1]), mean(s[2]));
}

std::uint32_t dnMeasureMarquees(const QuoPixels& px, const double m1[4], const double m2[4], int count, int zoom,
                                bool result) {
    const std::uint32_t a = dnMeasureMarquee(px, m1, zoom, result);
    if (count != 2) return a;
    const std::uint32_t b = dnMeasureMarquee(px, m2, zoom, result);
    return dnPack((dnR(a) + dnR(b)) / 2, (dnG(a) + dnG(b)) / 2, (dnB(a) + dnB(b)) / 2);
}

DNAdoption dnAdopt(std::uint32_t measured, bool balance) {
    const int r = dnR(measured), g = dnG(measured), b = dnB(measured);
    // With balance off a measured (200, 150, 100) gives the target (150, 150, 150): green already
    // fits, and just red and blue have to move.
    const int v = balance ? dnLuma(r, g, b) : g;
    return {measured, dnPack(v, v, v)};
}
