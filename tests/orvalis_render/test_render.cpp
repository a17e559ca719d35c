// The whole render of one piece: masks, lights, colour masks, tone, local contrast, overlays,
// bookkeeping, in 8 and 16 bits and on any thread count.
#include "OVRender.h"
#include "OVTables.h"
#include "QuoBlur.h"
#include "QuoColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// The largest channel value of a picture: 255 at 8 bits and 32768 at 16 bits. It bounds pixel
// values, and at 16 bits it lies above full(), so the two cannot be swapped.
template <class T>
constexpr int top() { return sizeof(T) == 1 ? 255 : 32768; }
// The weight of a fully set mask cell, also used for painted marks: 255 at 8 bits, and 255 * 128 =
// 32640 at 16 bits. Expected masks are built in steps of 128 from the 8-bit formulas.
template <class T>
constexpr int full() { return sizeof(T) == 1 ? 255 : 32640; }

// Control values of a fresh dialog, those the render reads.
OVControls defaults(int mode) {
    OVControls c;
    const int init[][2] = {{0, 5},  {1, 600}, {2, 1},  {6, 85},  {8, 85},   {11, 50},  {18, 1}, {19, 4},
                           {21, 300}, {41, 300}, {58, 1}, {87, 15}, {129, 100}};
    // Each pair is a control number and its value.
    for (auto& kv : init) c[kv[0]] = kv[1];
    // Set after the loop, because the table also holds an entry for control 0 that would otherwise
    // replace the requested mode.
    c[0] = mode;
    return c;
}

// A test image with interleaved planes, held as a source and a separate destination, so that a
// test can compare the result with untouched input. The same size, seed and plane count give the
// same pixels, which lets a test rebuild an input instead of keeping it.
template <class T>
struct Picture {
    int w, h, planes;
    std::vector<T> in, out;
    std::vector<std::uint8_t> mask;
    Picture(int W, int H, unsigned seed, int P = 3) : w(W), h(H), planes(P), in(std::size_t(W) * H * P), mask(std::size_t(W) * H, 255) {
        std::mt19937 rng(seed);
        // Noise of up to a tenth of the range either way: 25 at 8 bits, 3276 at 16 bits.
        std::uniform_int_distribution<int> d(-top<T>() / 10, top<T>() / 10);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < P; ++k) {
                    // Plane 0 rises along x, plane 1 along y, and the others along the diagonal,
                    // so a swap of planes or axes changes the expected values.
                    const int base = k == 0 ? x * top<T>() / w : k == 1 ? y * top<T>() / h : (x + y) * top<T>() / (w + h);
                    // The noise can push the ends of the ramps past the range, so the sum is
                    // clamped before it is narrowed to T.
                    in[(std::size_t(y) * w + x) * P + k] = static_cast<T>(std::clamp(base + d(rng), 0, top<T>()));
                }
        out = in;
    }
    // Changes both buffers. Tests that write to `in` directly afterwards must bring `out` in line
    // again, or go through render(), which does so.
    void fill(int v) {
        std::fill(in.begin(), in.end(), static_cast<T>(v));
        out = in;
    }
    // Describes the buffers to the renderer by raw pointer. The Picture must stay alive, and its
    // vectors must not reallocate, while the result is in use.
    QuoPixels pixels(bool withMask = false) {
        QuoPixels px;
        px.X = w, px.Y = h, px.Z = planes;
        px.x1 = w, px.y1 = h;
        px.channels = planes;
        px.imageMode = sizeof(T) == 1 ? 3 : 16;
        px.in = reinterpret_cast<const std::uint8_t*>(in.data());
        // Row strides are in bytes while inPlanes counts channels: 67 pixels of 3 planes at 16
        // bits make a stride of 402.
        px.inRowBytes = std::int64_t(w) * planes * sizeof(T);
        px.inPlanes = planes;
        px.out = reinterpret_cast<std::uint8_t*>(out.data());
        px.outRowBytes = px.inRowBytes;
        px.outPlanes = planes;
        if (withMask) {
            // The mask holds one byte per pixel at either depth, so its stride is the plain width.
            px.mask = mask.data();
            px.maskRowBytes = w;
            px.hostMask = true;
        }
        return px;
    }
    // Reads the result and inAt() the source. Neither checks its coordinates.
    T at(int x, int y, int k) const { return out[(std::size_t(y) * w + x) * planes + k]; }
    T inAt(int x, int y, int k) const { return in[(std::size_t(y) * w + x) * planes + k]; }
};

// Renders pic with the given state, which keeps what earlier renders left in it. The zoom only
// enlarges the stated image size: a 50 by 40 picture at zoom 2 is described as part of a 100 by 80
// image.
template <class T>
bool render(OVRenderState& st, const OVRenderParams& p, Picture<T>& pic, int zoom = 1, bool withMask = false) {
    OVGeometry g{pic.w * zoom, pic.h * zoom, zoom};
    // Starting again from the source lets one Picture be rendered several times without the
    // results piling up.
    pic.out = pic.in;
    return renderOrvalis(st, p, g, pic.pixels(withMask));
}

// Renders a generated picture with a fresh state and returns only the pixels. A caller that needs
// the input builds a Picture with the same size and seed.
template <class T>
std::vector<T> renderOnce(const OVRenderParams& p, int w = 67, int h = 45, unsigned seed = 3) {
    Picture<T> pic(w, h, seed);
    OVRenderState st;
    EXPECT_TRUE(render(st, p, pic));
    return pic.out;
}

template <class T>
class OrvalisRender : public ::testing::Test {};
using Depths = ::testing::Types<std::uint8_t, std::uint16_t>;
// Each test below is instantiated for both sample types, so its expectations have to be written in
// terms of T.
TYPED_TEST_SUITE(OrvalisRender, Depths);

OVRenderParams params(int mode) {
    OVRenderParams p;
    p.c = defaults(mode);
    // One thread unless a test asks for more, which keeps threading out of the tests that are
    // about formulas.
    p.threads = 1;
    return p;
}

// A light at the picture's centre whose radius is r pixels on a picture with shorter side minWH.
OVLight lightAt(int x, int y, int r, int minWH, int intensity = 255) {
    OVLight l;
    l.x = x, l.y = y;
    // The size is in ten-thousandths of the shorter side and is rounded up, so that scaling it
    // back does not lose a pixel. For r = 12 and a side of 41 it is 2927, and 2927 * 41 / 10000 =
    // 12.0007, while 2926 would give 11.9966 and truncate to 11.
    l.size = (r * 10000 + minWH - 1) / minWH;
    l.intensity = intensity;
    return l;
}

// The comparison is exact, so even a rounding error of one from an idle processing step would
// fail, in the final render as in the dialog.
TYPED_TEST(OrvalisRender, ModeZeroWithNeutralControlsReturnsTheInput) {
    using T = TypeParam;
    for (bool dialog : {false, true}) {
        OVRenderParams p = params(0);
        p.dialogUp = dialog;
        Picture<T> pic(41, 29, 5);
        OVRenderState st;
        ASSERT_TRUE(render(st, p, pic));
        EXPECT_EQ(pic.out, pic.in) << "dialog " << dialog;
    }
}

// Control 129 is the fade. The tone, colour, light and colour-mask settings are strong on purpose:
// the output must still equal the source exactly, not merely come close to it.
TYPED_TEST(OrvalisRender, FadeZeroReturnsTheInputInEveryMode) {
    using T = TypeParam;
    for (int mode : {1, 2, 5, 6, 9, 10}) {
        OVRenderParams p = params(mode);
        p.c[129] = 0;
        p.c[24] = 200, p.c[44] = -150, p.c[31] = 40, p.c[26] = 30, p.c[20] = 60, p.c[40] = 40;
        p.lights = {lightAt(20, 20, 10, 45)};
        p.colors[0] = {255, 0, 20, 30};
        const auto out = renderOnce<T>(p);
        // Same size and seed as the defaults of renderOnce(), so this is the input that render
        // worked from.
        Picture<T> pic(67, 45, 3);
        EXPECT_EQ(out, pic.in) << "mode " << mode;
    }
}

TYPED_TEST(OrvalisRender, ThresholdExtremesGiveConstantToneMasks) {
    using T = TypeParam;
    // Radius, Stretch and Shift set: the constant planes are neither blurred nor shifted.
    for (int method : {2, 4})
        for (int thr : {0, 255}) {
            OVRenderParams p = params(1);
            p.c[19] = method, p.c[6] = thr, p.c[1] = 400, p.c[2] = 1, p.c[10] = 30;
            Picture<T> pic(33, 21, 1);
            OVRenderState st;
            ASSERT_TRUE(render(st, p, pic));
            // Threshold 255 is expected to give weight 0 at each pixel and threshold 0 to give
            // full weight. A plain "below the threshold" test would not do for the upper end,
            // since a brightness of 255 is not below 255.
            const int want = thr == 255 ? 0 : full<T>();
            for (int y = 0; y < pic.h; ++y)
                for (int x = 0; x < pic.w; ++x) ASSERT_EQ(st.weight(x, y), want) << method << " " << thr << " " << x << "," << y;
        }
}

// With a radius of 0 the mask must keep its two levels although Stretch and Shift are set: each
// weight is 0 or full, with nothing in between.
TYPED_TEST(OrvalisRender, HardThresholdStaysWithoutRadius) {
    using T = TypeParam;
    OVRenderParams p = params(1);
    p.c[19] = 2, p.c[6] = 100, p.c[1] = 0, p.c[2] = 1, p.c[10] = 60;
    Picture<T> pic(33, 21, 2);
    OVRenderState st;
    ASSERT_TRUE(render(st, p, pic));
    // Thresholds are given on the 8-bit scale, so 100 means 12800 at 16 bits.
    constexpr int s = sizeof(T) == 1 ? 1 : 128;
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) {
            const int L = quoLuma(pic.inAt(x, y, 0), pic.inAt(x, y, 1), pic.inAt(x, y, 2));
            // A pixel exactly at the threshold belongs to the full side.
            ASSERT_EQ(st.weight(x, y), L < 100 * s ? 0 : full<T>()) << x << "," << y;
        }
}

TYPED_TEST(OrvalisRender, LightMaskBlendsTheThresholdTowardTheBrightness) {
    using T = TypeParam;
    constexpr int s = sizeof(T) == 1 ? 1 : 128, S = 255 * s;
    for (int range : {0, 50, 100}) {
        OVRenderParams p = params(1);
        p.c[19] = 4, p.c[6] = 100, p.c[1] = 0, p.c[9] = range;
        Picture<T> pic(29, 17, 6);
        OVRenderState st;
        ASSERT_TRUE(render(st, p, pic));
        // The range in 128ths: 50 becomes 64 and 100 becomes 128, which leaves nothing of the hard
        // threshold.
        const int k = range * 128 / 100;
        for (int y = 0; y < pic.h; ++y)
            for (int x = 0; x < pic.w; ++x) {
                const int c = (pic.inAt(x, y, 0) * 299 + pic.inAt(x, y, 1) * 587 + pic.inAt(x, y, 2) * 114) / 1000;
                int v = c < 100 * s ? 0 : S;
                // Mixes brightness and threshold result. At 8 bits with range 50, a brightness of
                // 150 is above the threshold, so v is 255 and the weight is (150 * 64 + 255 * 64)
                // / 128 = 202.
                if (range >= 1) v = (c * k + v * (128 - k)) / 128;
                // At 16 bits the brightness can reach 32768, above the full weight of 32640, so
                // the expected weight is capped.
                ASSERT_EQ(st.weight(x, y), std::min(v, S)) << range << " at " << x << "," << y;
            }
    }
}

// Weight 0 is full light and full weight is none. Twelve pixels along x from the centre, the
// formula in lightMapReference() gives sqrt(255 * 255 * 100 / 101) = 253.7, truncated to 253.
// Along y there is no such factor, and the same distance gives exactly 255.
TYPED_TEST(OrvalisRender, FullLightIsZeroAtItsCentreAndNoneFromItsEdge) {
    using T = TypeParam;
    const int r = 12;
    OVRenderParams p = params(2);
    p.lights = {lightAt(30, 20, r, 41)};
    Picture<T> pic(61, 41, 4);
    OVRenderState st;
    ASSERT_TRUE(render(st, p, pic));
    EXPECT_EQ(st.weight(30, 20), 0);
    // Ovality 0 still divides the u axis by 101 / 100: its edge lies a hair beyond r.
    EXPECT_EQ(st.weight(30 + r, 20), 253 * full<T>() / 255);
    // Starts on the edge itself. The column must be full there already, while the row is checked
    // only from the next pixel on, because its edge value is still 253.
    for (int d = r; d < 18; ++d) {
        if (d > r) {
            EXPECT_EQ(st.weight(30 + d, 20), full<T>()) << d;
        }
        EXPECT_EQ(st.weight(30, 20 - d), full<T>()) << d;
    }
    EXPECT_EQ(st.weight(0, 0), full<T>());
    // The weight must rise strictly at each pixel from the centre outwards, so a flat step or a
    // plateau fails as well.
    for (int d = 1; d < r; ++d) EXPECT_LT(st.weight(30 + d - 1, 20), st.weight(30 + d, 20)) << d;
}

// Weights above full stand for darkening: 256 * s is the strongest and 511 * s is none. Stacked
// dark lights have to saturate at 256 * s, since going past it would land in the range of
// brightening.
TYPED_TEST(OrvalisRender, OverlappingDarkLightsStayDark) {
    using T = TypeParam;
    constexpr int s = sizeof(T) == 1 ? 1 : 128;
    OVRenderParams p = params(2);
    p.c[24] = 150;  // the shadow side brightens; a darkening light darkens by as much
    p.lights = {lightAt(30, 20, 15, 41, -255), lightAt(30, 20, 15, 41, -255), lightAt(32, 21, 15, 41, -255)};
    Picture<T> pic(61, 41, 4);
    // A middle grey leaves room both to brighten and to darken, so neither is hidden by clipping.
    pic.fill(top<T>() / 2);
    OVRenderState st;
    ASSERT_TRUE(render(st, p, pic));
    EXPECT_EQ(st.weight(30, 20), 256 * s);  // full darkening, not wrapped into light
    EXPECT_LT(pic.at(30, 20, 0), top<T>() / 2);
    EXPECT_EQ(pic.at(0, 0, 0), top<T>() / 2);
    // A full light stays full whatever other lights add at the pixel.
    p.lights = {lightAt(30, 20, 15, 41, 255), lightAt(30, 20, 15, 41, -255)};
    ASSERT_TRUE(render(st, p, pic));
    EXPECT_EQ(st.weight(30, 20), 0);
}

// A light without a radius still acts on its own pixel: at 8 bits the weight there is 255 - 255 *
// 200 / 255 = 55. The one that also has intensity 0 comes first, so skipping the first light must
// not upset the ones after it.
TYPED_TEST(OrvalisRender, LightsOfRadiusZero) {
    using T = TypeParam;
    OVRenderParams p = params(2);
    OVLight dot;
    dot.x = 10, dot.y = 7, dot.size = 0, dot.intensity = 200;
    OVLight none = dot;
    none.intensity = 0;
    p.lights = {none, dot};
    Picture<T> pic(21, 15, 4);
    OVRenderState st;
    ASSERT_TRUE(render(st, p, pic));
    // Only the centre pixel is touched, at distance 0.
    EXPECT_EQ(st.weight(10, 7), full<T>() - full<T>() * 200 / 255);
    EXPECT_EQ(st.weight(11, 7), full<T>());
    EXPECT_EQ(st.weight(10, 8), full<T>());
}

TYPED_TEST(OrvalisRender, ProtectRedLeavesRedAndBwOfWhiteIsWhite) {
    using T = TypeParam;
    OVRenderParams p = params(1);
    p.c[22] = 6, p.c[26] = 60, p.c[42] = 6, p.c[46] = -70;
    Picture<T> pic(41, 29, 8);
    OVRenderState st;
    ASSERT_TRUE(render(st, p, pic));
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) ASSERT_EQ(pic.at(x, y, 0), pic.inAt(x, y, 0)) << x << "," << y;
    // Without this check a render that changed nothing at all would pass the comparison of the red
    // plane.
    EXPECT_NE(pic.out, pic.in);

    OVRenderParams w = params(0);
    w.c[39] = 1;
    // White must come back as top(), which at 16 bits is 32768 and not the full weight of 32640.
    pic.fill(top<T>());
    ASSERT_TRUE(render(st, w, pic));
    EXPECT_EQ(pic.at(3, 3, 0), top<T>());
    EXPECT_EQ(pic.at(3, 3, 2), top<T>());
}

// Split 2 draws a column at half the width and split 4 a row at half the height. The line
// alternates between 0 and full so that it stands out on any picture.
TYPED_TEST(OrvalisRender, SplitLineAlternatesAndShowsWithPreviewOff) {
    using T = TypeParam;
    for (int split : {2, 4}) {
        OVRenderParams p = params(5);
        p.dialogUp = true;
        // Turns the preview off, so the line is the only expected difference from the source.
        p.c[58] = 0;
        p.c[38] = split;
        Picture<T> pic(40, 30, 9);
        OVRenderState st;
        ASSERT_TRUE(render(st, p, pic));
        if (split == 2)
            for (int y = 0; y < 30; ++y) ASSERT_EQ(pic.at(20, y, 1), (y & 1) ? full<T>() : 0) << y;
        else
            for (int x = 0; x < 40; ++x) ASSERT_EQ(pic.at(x, 15, 1), (x & 1) ? full<T>() : 0) << x;
        // Everything else is the input: nothing was processed.
        EXPECT_EQ(pic.at(3, 3, 0), pic.inAt(3, 3, 0));
    }
}

// Switches on many controls at once in each mode and compares the results exactly, so a pixel that
// depends on how the rows are shared among threads is found.
TYPED_TEST(OrvalisRender, SameBytesOnOneAndEightThreads) {
    using T = TypeParam;
    for (int mode : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        for (bool dialog : {false, true}) {
            OVRenderParams p = params(mode);
            p.dialogUp = dialog;
            p.c[24] = 180, p.c[27] = 30, p.c[23] = 20, p.c[44] = -120, p.c[47] = -20, p.c[43] = -30;
            p.c[31] = 30, p.c[32] = -20, p.c[33] = 10, p.c[35] = 2, p.c[51] = -15, p.c[53] = 40, p.c[55] = 4;
            p.c[26] = 25, p.c[46] = -30, p.c[22] = 3, p.c[20] = 50, p.c[40] = 30, p.c[129] = 80, p.c[12] = 40;
            // The split view belongs to the dialog, so it is requested only there.
            p.c[38] = dialog ? 2 : 0, p.c[37] = 1, p.c[72] = 1;
            // The three lights overlap and differ in sign, so their combined weight is tested
            // along with their single ones.
            p.lights = {lightAt(30, 25, 20, 61), lightAt(70, 40, 30, 61, -200), lightAt(40, 30, 25, 61, 120)};
            p.lights[1].ovality = 60, p.lights[1].angle = 30, p.lights[1].hardness = 100, p.lights[2].reflection = 40;
            p.colors[0] = {255, 40, 20, 30};
            p.colors[3] = {180, 0, -30, 70};
            p.colors[5] = {90, 60, 10, 10};
            std::vector<T> one, eight;
            for (int threads : {1, 8}) {
                // Both renders start from the same picture and a fresh state, which leaves the
                // thread count as the only difference.
                p.threads = threads;
                (threads == 1 ? one : eight) = renderOnce<T>(p, 101, 61, 11);
            }
            EXPECT_EQ(one, eight) << "mode " << mode << " dialog " << dialog;
        }
}

// Recomputes local contrast from the source in two stages: first the blurred bases kept in the
// state, then the pixels derived from them. A failure in the first stage points to the blur, one
// in the second to the arithmetic.
TYPED_TEST(OrvalisRender, LocalContrastAgainstItsBlurredBase) {
    using T = TypeParam;
    // The tall picture is cut into bands of rows on 8 threads.
    const int sizes[][2] = {{37, 23}, {15, 530}};
    for (const auto& size : sizes)
        for (int threads : {1, 8})
            for (int mode : {4, 5}) {
                OVRenderParams p = params(mode);
                p.threads = threads;
                // Controls 20 and 21 are strength and radius for the shadow side, 40 and 41 the
                // same for the highlight side. The radii differ, so swapped bases show up.
                p.c[20] = 60, p.c[40] = 80, p.c[21] = 120, p.c[41] = 200;
                const int w = size[0], h = size[1];
                Picture<T> pic(w, h, 22);
                OVRenderState st;
                ASSERT_TRUE(render(st, p, pic));
                // No tone controls: the first pass leaves the source, and the bases hold its blurred luminance.
                std::vector<T> base(std::size_t(w) * h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        base[std::size_t(y) * w + x] = static_cast<T>(quoLuma(pic.inAt(x, y, 0), pic.inAt(x, y, 1), pic.inAt(x, y, 2)));
                for (int k : {2, 3}) {
                    // Mode 4 is compared with the shadow base alone; the highlight base enters
                    // only in mode 5.
                    if (mode == 4 && k == 3) continue;
                    std::vector<T> blurred = base;
                    fastGauss(QuoCellPlane{blurred.data(), int(sizeof(T)), w, h, 1}, k == 2 ? 120 : 200, 1, false);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            ASSERT_EQ(st.planes[k].at(x, y), blurred[std::size_t(y) * w + x]) << "base " << k << " mode " << mode << " " << w << "x" << h << " threads " << threads << " at " << x << "," << y;
                }
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const int P[3] = {pic.inAt(x, y, 0), pic.inAt(x, y, 1), pic.inAt(x, y, 2)};
                        const int Y = (299 * P[0] + 587 * P[1] + 114 * P[2]) / 1000;
                        // The colour differences are divided by 500 here and by 2000 on the way
                        // back, so half of the scaling is put off until the end. The truncation is
                        // part of the expected result: (0, 0, 200) gives Y = 22 and Cb = 200, and
                        // blue returns as 22 + 177 = 199 even without any contrast.
                        const int Cb = (500 * P[2] - 331 * P[1] - 169 * P[0]) / 500, Cr = (500 * P[0] - 418 * P[1] - 82 * P[2]) / 500;
                        // Pushes the luminance away from its base by the strength in percent: Y =
                        // 100 over a base of 80 becomes 100 + 20 * 60 / 100 = 112.
                        const int Ys = Y + (Y - st.planes[2].at(x, y)) * 60 / 100;
                        int Yp = Ys;
                        if (mode == 5) {
                            const long long m = st.weight(x, y), S = full<T>();
                            const int Yh = Y + (Y - st.planes[3].at(x, y)) * 80 / 100;
                            // Weight 0 takes the shadow result and full weight the highlight
                            // result, with a linear mix between them.
                            Yp = static_cast<int>((Yh * m + (S - m) * Ys) / S);
                        }
                        const int want[3] = {Yp + Cr * 1402 / 2000, Yp - (Cr * 714 + Cb * 346) / 2000, Yp + Cb * 1771 / 2000};
                        for (int k = 0; k < 3; ++k)
                            ASSERT_EQ(pic.at(x, y, k), std::clamp(want[k], 0, top<T>())) << "mode " << mode << " at " << x << "," << y;
                    }
            }
}

TYPED_TEST(OrvalisRender, ReusedStateRendersLikeAFreshOne) {
    using T = TypeParam;
    // Dialog renders of one run: each must equal a render from a fresh state, whatever the
    // render before it left behind (local-contrast bases, colour masks, planes of other modes).
    struct Step {
        int mode;
        std::vector<std::pair<int, int>> set;
        int colorIntensity;
    };
    // The order is what is tested. Neighbouring steps first change only a tone control, then a
    // blur radius, then only the intensity of a colour mask, and after that the mode. Anything
    // kept from the step before must be reused only where it still fits.
    const Step steps[] = {
        {5, {{20, 60}, {24, 100}}, 0}, {5, {{20, 60}, {24, -200}}, 0}, {5, {{20, 60}, {21, 500}}, 0},
        {5, {{20, 60}, {38, 2}, {37, 1}}, 0}, {8, {}, 255}, {8, {}, 120}, {9, {{30, 1}}, 120},
        {10, {{40, 50}, {44, 90}}, 200}, {6, {{20, 40}}, 0}, {1, {}, 0},
    };
    Picture<T> pic(57, 39, 12);
    // Shared by all steps, while st2 below is new in each one.
    OVRenderState st;
    for (const auto& step : steps) {
        OVRenderParams p = params(step.mode);
        p.dialogUp = true;
        for (auto [k, v] : step.set) p.c[k] = v;
        p.colors[1] = {step.colorIntensity, 30, 10, 20};
        p.lights = {lightAt(20, 20, 15, 39)};
        p.lights[0].reflection = 50;
        ASSERT_TRUE(render(st, p, pic));
        Picture<T> fresh(57, 39, 12);
        OVRenderState st2;
        ASSERT_TRUE(render(st2, p, fresh));
        EXPECT_EQ(pic.out, fresh.out) << "mode " << step.mode;
    }
}

// Radii refer to the unzoomed image. At zoom 2, radii of 80 and 160 must give the same pixels as
// 40 and 80 at zoom 1, on the same source.
TYPED_TEST(OrvalisRender, ColourMaskRadiusFollowsTheZoom) {
    using T = TypeParam;
    OVRenderParams p = params(8);
    p.colors[0] = {255, 80, 0, 40};
    p.colors[2] = {200, 160, 0, 20};
    Picture<T> a(50, 40, 13), b(50, 40, 13);
    OVRenderState sa, sb;
    ASSERT_TRUE(render(sa, p, a, 2));
    p.colors[0].radius = 40, p.colors[2].radius = 80;
    ASSERT_TRUE(render(sb, p, b, 1));
    EXPECT_EQ(a.out, b.out);
}

// A mask view may replace the picture in the dialog but must leave no trace in a final render. The
// final render is compared with one that has the view off, and the dialog render must then differ
// from it.
TYPED_TEST(OrvalisRender, MaskViewsShapeOnlyThePreview) {
    using T = TypeParam;
    for (int viewCtl : {14, 15, 16, 5}) {
        OVRenderParams p = params(5);
        p.c[24] = 150;
        p.c[viewCtl] = 1;
        // Four planes, so that the test can also see whether the view writes beyond the three
        // colour planes.
        Picture<T> withView(37, 23, 14, 4), effect(37, 23, 14, 4);
        OVRenderState st;
        ASSERT_TRUE(render(st, p, withView));  // final render
        p.c[viewCtl] = 0;
        ASSERT_TRUE(render(st, p, effect));
        EXPECT_EQ(withView.out, effect.out) << viewCtl;
        // In the preview the view shows, and the fourth plane is never written.
        p.c[viewCtl] = 1;
        p.dialogUp = true;
        ASSERT_TRUE(render(st, p, withView));
        EXPECT_NE(withView.out, effect.out) << viewCtl;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) ASSERT_EQ(withView.at(x, y, 3), withView.inAt(x, y, 3));
    }
}

TYPED_TEST(OrvalisRender, MaskViewNShowsTheInverseWeight) {
    using T = TypeParam;
    OVRenderParams p = params(1);
    p.dialogUp = true;
    p.c[14] = 1;
    Picture<T> pic(31, 19, 15);
    OVRenderState st;
    ASSERT_TRUE(render(st, p, pic));
    // The view is the complement of the weight: a weight of 40 at 8 bits shows as 215.
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 31; ++x) ASSERT_EQ(pic.at(x, y, 1), full<T>() - st.weight(x, y));
}

// Renders once without the selection and once with it, and expects the second to be a single mix
// of source and plain result. Local contrast is tried as well, because it adds a pass after the
// tone pass and the mix must not happen in both.
TYPED_TEST(OrvalisRender, SelectionBlendedOnce) {
    using T = TypeParam;
    for (bool localContrast : {false, true}) {
        OVRenderParams p = params(5);
        p.dialogUp = true;
        p.c[24] = 250, p.c[44] = -100;
        if (localContrast) p.c[20] = 70;
        Picture<T> plain(31, 19, 16), selected(31, 19, 16);
        OVRenderState st;
        ASSERT_TRUE(render(st, p, plain));
        // A half-set mask is needed here: at 0 or 255, blending twice gives the same result as
        // blending once.
        std::fill(selected.mask.begin(), selected.mask.end(), 128);
        p.selectionPreview = true;
        ASSERT_TRUE(render(st, p, selected, 1, true));
        // With a source of 100 and a plain result of 200 this gives (12700 + 25600) / 255 = 150. A
        // second blend would pull it further back to 125.
        for (std::size_t i = 0; i < plain.out.size(); ++i)
            ASSERT_EQ(selected.out[i], (int(selected.in[i]) * 127 + int(plain.out[i]) * 128) / 255) << i << " lc " << localContrast;
    }
}

// Half of a one-pixel side truncates to 0, so one side of the split can have no pixels at all. The
// render has to cope with that and still report success.
TYPED_TEST(OrvalisRender, MultiOnANarrowBand) {
    using T = TypeParam;
    for (int split : {2, 4}) {
        OVRenderParams p = params(5);
        p.dialogUp = true;
        p.c[24] = 200, p.c[38] = split, p.c[37] = 1, p.c[20] = 40;
        p.splitX = 0.5, p.splitY = 0.5;
        Picture<T> pic(1, 1, 17);
        OVRenderState st;
        EXPECT_TRUE(render(st, p, pic));
    }
}

// Doubling takes a quarter of the range to a half, which is not blown, and three quarters to one
// and a half, which is. That leaves the five pixels set below out of 20 * 10 = 200, a share of
// 2.50%.
TYPED_TEST(OrvalisRender, BlownHighlightShareAndTiming) {
    using T = TypeParam;
    OVRenderParams p = params(0);
    p.dialogUp = true;
    p.c[72] = 1;
    p.c[23] = 128;  // doubles every value
    p.infoPage = 2;
    std::map<int, std::string> texts;
    p.hooks.setCtlText = [&](int ctl, const std::string& t) { texts[ctl] = t; };
    p.hooks.languageText = [](int n) { return n == 158 ? std::string("Blown") : std::string(); };
    std::int64_t clock = 0;
    // Each reading moves the clock on by a quarter of a second, so the expected 250 ms also
    // requires the timing to take exactly two readings. Scaled from 200 band pixels to 800 image
    // pixels it becomes 1.0 s.
    p.hooks.clockNs = [&] {
        const std::int64_t t = clock;
        clock += 250000000;
        return t;
    };
    Picture<T> pic(20, 10, 18);
    pic.fill(top<T>() / 4);
    for (int x = 0; x < 5; ++x) pic.in[(std::size_t(2) * 20 + x) * 3] = pic.in[(std::size_t(2) * 20 + x) * 3 + 1] =
                                    pic.in[(std::size_t(2) * 20 + x) * 3 + 2] = static_cast<T>(top<T>() * 3 / 4);
    // One pixel already white in the source is never marked.
    pic.in[0] = pic.in[1] = pic.in[2] = static_cast<T>(top<T>());
    OVRenderState st;
    OVGeometry g{40, 20, 1};  // the band is a quarter of the image
    // The source was edited after fill(), and this test calls renderOrvalis() itself to state its
    // own image size, so the copy that render() makes has to be done here.
    pic.out = pic.in;
    ASSERT_TRUE(renderOrvalis(st, p, g, pic.pixels()));
    EXPECT_EQ(st.blownCount, 5);
    EXPECT_EQ(texts[72], "Blown: 2.50%");
    EXPECT_EQ(texts[84], "250 ms -> 1.0 s");
    EXPECT_EQ(pic.at(1, 2, 0), full<T>());  // odd columns painted full, even 0
    EXPECT_EQ(pic.at(2, 2, 0), 0);
}

// Checks single pixels of the markers relative to each light's centre. The second light is the
// selected one and carries brackets as well; the first lies so near the corner that part of its
// marker falls outside the picture.
TYPED_TEST(OrvalisRender, LightMarkersAndClipping) {
    using T = TypeParam;
    OVRenderParams p = params(2);
    p.dialogUp = true;
    // With the preview off, the picture under the markers stays at its fill value.
    p.c[58] = 0;
    p.lights = {lightAt(2, 2, 8, 40), lightAt(25, 20, 8, 40)};
    p.selectedLight = 1;
    Picture<T> pic(50, 40, 19);
    // A middle grey differs from both marker values, 0 and full, so an unpainted pixel can be told
    // from a painted one.
    pic.fill(top<T>() / 2);
    OVRenderState st;
    ASSERT_TRUE(render(st, p, pic));  // the light near the corner is clipped, not a fault
    EXPECT_EQ(pic.at(25 + 6, 20, 0), full<T>());
    EXPECT_EQ(pic.at(25 + 3, 21, 0), 0);
    EXPECT_EQ(pic.at(25 + 7, 20 + 9, 0), full<T>());  // bracket
    EXPECT_EQ(pic.at(25 + 7, 20 + 8, 0), 0);
    EXPECT_EQ(pic.at(2, 2 + 6, 1), full<T>());
    EXPECT_EQ(pic.at(2 + 7, 2 + 9, 1), top<T>() / 2);  // no bracket on the other light
    // With a split view and Multi on there are no markers.
    p.c[38] = 2, p.c[37] = 1;
    ASSERT_TRUE(render(st, p, pic));
    EXPECT_EQ(pic.at(2, 2 + 6, 1), top<T>() / 2);
}

// A dialog render records its controls for undo, with the newest in slot 1 and the one before in
// slot 0. After the two renders, control 24 therefore reads 0 and then 77.
TYPED_TEST(OrvalisRender, BookkeepingOfDialogRenders) {
    using T = TypeParam;
    Picture<T> pic(30, 20, 20);
    OVRenderState st;
    OVRenderParams p = params(8);
    p.dialogUp = true;
    p.c[30] = 1, p.c[20] = 10;
    ASSERT_TRUE(render(st, p, pic, 3));
    EXPECT_EQ(st.undoStored, 1);  // nothing to go back to yet
    p.c[24] = 77;
    ASSERT_TRUE(render(st, p, pic, 3));
    EXPECT_EQ(st.undoStored, 2);
    EXPECT_EQ(st.undo[24][0], 0);
    EXPECT_EQ(st.undo[24][1], 77);
    EXPECT_EQ(st.undo[256][1], 3);
    EXPECT_EQ(st.lastMode, 8);
    EXPECT_EQ(st.key[0], 3);
    EXPECT_EQ(st.key[3], 30);
    EXPECT_EQ(st.key[5], 1);
    EXPECT_EQ(st.key[13], 300);
    EXPECT_EQ(st.key[14], -1);
    // A final render and a drag leave them alone.
    p.c[24] = 5;
    p.dialogUp = false;
    ASSERT_TRUE(render(st, p, pic));
    p.dialogUp = true;
    p.drag = kOVDragLight;
    ASSERT_TRUE(render(st, p, pic));
    EXPECT_EQ(st.undo[24][1], 77);
    EXPECT_EQ(st.key[0], 3);
}

TYPED_TEST(OrvalisRender, AbortEndsTheRender) {
    using T = TypeParam;
    OVRenderParams p = params(5);
    p.c[24] = 100;
    int polls = 0;
    // Lets three polls pass and asks to stop from the fourth on. The render must therefore poll
    // more than three times, even on a picture this small, and report the stop by returning false.
    p.hooks.testAbort = [&] { return ++polls > 3; };
    Picture<T> pic(30, 20, 21);
    OVRenderState st;
    EXPECT_FALSE(render(st, p, pic));
}

// The light map written pixel by pixel from the formulas: distance, hardness, reflection against
// the tone mask (tone null: none), intensity, and the product of the lights in 64 bits.
template <class T>
std::vector<int> lightMapReference(const OVRenderParams& p, int w, int h, const OVRenderState* tone) {
    // A cell from 0 to S brightens, with S meaning no light. Darkening uses 256 * s to 511 * s,
    // and 767 * s minus such a cell mirrors that range onto itself.
    constexpr long long s = sizeof(T) == 1 ? 1 : 128, S = 255 * s;
    std::vector<int> L(std::size_t(w) * h, static_cast<int>(S));
    const int B = p.c[24];
    for (std::size_t i = 0; i < p.lights.size(); ++i) {
        const OVLight& l = p.lights[i];
        const int r = ovLightRadius(std::max(0, l.size), std::min(w, h), 1), I = std::clamp(l.intensity, -255, 255);
        const int o = std::clamp(l.ovality, 0, 100), hard = std::clamp(l.hardness, 0, 512);
        // The share of the tone mask in percent: reflection 100 ignores it, 0 follows it fully,
        // and -100 gives 200, which extrapolates beyond it.
        const int q = tone ? 100 - std::clamp(l.reflection, -100, 100) : 0;
        if (r <= 0 && I == 0) continue;
        // The angle is turned into radians. The sines come from fsin and fcos, since a library
        // sine that differs in its last digits could tip one of the truncations below and break an
        // exact comparison.
        const double th = (180 - std::clamp(l.angle, -90, 90)) * 0.017453292519943295, sn = fsin(th), cs = fcos(th);
        // k brings the radius to 255 at any size, and 0 avoids dividing by a radius of zero. The
        // ovality factor runs from 100 / 101 at 0 to 100 at 100, where the light is a tenth as
        // wide along u.
        const double k = r > 0 ? 255.0 / r : 0, oval = 100.0 / (101 - o);
        // True when the light works against the sign of control 24. It then follows the inverse of
        // the tone mask.
        const bool opposite = (I < 0 && B > 0) || (I > 0 && B < 0);
        // The box is cut to the picture, as a light's centre may lie outside it. Its corners are
        // farther away than the radius, so distances above S do occur below.
        for (int y = std::max(0, l.y - r); y <= std::min(h - 1, l.y + r); ++y)
            for (int x = std::max(0, l.x - r); x <= std::min(w - 1, l.x + r); ++x) {
                const int dx = x - l.x, dy = y - l.y;
                const double u = (cs * dx - sn * dy) * k, v = (sn * dx + cs * dy) * k;
                const long long dd = static_cast<long long>(v * v + u * u * oval);
                // The squared distance is truncated before the root and the root again before
                // scaling, so at 16 bits the distances move in steps of 128.
                const long long d = (dd <= 0 ? 0 : static_cast<long long>(std::sqrt(static_cast<double>(dd)))) * s;
                long long val = d;
                // Hardness steepens the falloff from the edge inwards: with 255, a distance of 200
                // becomes 255 - 55 * 510 / 255 = 145. Distances beyond the edge are clamped to S.
                if (hard > 0) val = std::clamp(S - (S - d) * (hard + 255) / 255, 0LL, S);
                if (q > 0) {
                    const long long mv = tone->toneMask(x, y), mp = opposite ? S - mv : mv;
                    const long long rv = ((S - (S - val) * (S - mp) / S) * q + val * (100 - q)) / 100;
                    // Above 100 the extrapolation would light pixels outside the radius. For a
                    // corner with d = 360, a tone value of 255 and q = 200, rv is (255 * 200 - 360
                    // * 100) / 100 = 150 instead of no light.
                    val = q > 100 && d >= S ? S : rv;
                }
                val = std::clamp(val, 0LL, S);
                // Intensity scales the distance from "no light". A negative one is then moved up
                // by 256 * s into the darkening range, so a full dark light gives 256 * s at its
                // centre.
                const long long f = std::clamp(S - (S - val) * std::abs(I) / 255 + (I < 0 ? 256 * s : 0), 0LL, 511 * s);
                int& cell = L[std::size_t(y) * w + x];
                // The first light is stored as it is. If it was skipped above, the cells still
                // hold S, which acts as a factor of one for the next light.
                if (i == 0) {
                    cell = static_cast<int>(f);
                    continue;
                }
                const long long a = f > S ? 767 * s - f : f, b = cell > S ? 767 * s - cell : cell;
                long long rr = a * b / S;
                // A product above S is a darkening and is mirrored back, capped first so that it
                // cannot leave that range. Two dark lights of 383 at 8 bits give 384 * 384 / 255 =
                // 578, capped to 511 and stored as 256, full darkening. A full light has the
                // factor 0 and wins over any dark one.
                if (rr > S) rr = 767 * s - std::min(rr, 511 * s);
                cell = static_cast<int>(std::clamp(rr, 0LL, 511 * s));
            }
    }
    return L;
}

// Compares the renderer with lightMapReference() for random lights, from a single pixel up to a
// small picture, with few and many lights.
TYPED_TEST(OrvalisRender, LightMapAgainstTheFormulas) {
    using T = TypeParam;
    const int sizes[][2] = {{1, 1}, {2, 3}, {37, 23}};
    for (const auto& sz : sizes)
        for (int mode : {2, 6})
            for (int count : {3, 20})
                for (int threads : {1, 8}) {
                    const int w = sz[0], h = sz[1];
                    // The thread count is left out of the seed, so one and eight threads are given
                    // the same lights.
                    std::mt19937 rng(static_cast<unsigned>(w * 131 + mode * 7 + count));
                    auto U = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
                    OVRenderParams p = params(mode);
                    p.threads = threads;
                    // Negative in mode 6, so brightening lights work against it and the inverse
                    // tone mask is used there; darkening lights use the plain one.
                    p.c[24] = mode == 6 ? -150 : 150;
                    for (int i = 0; i < count; ++i) {
                        OVLight l;
                        // Centres may lie up to three pixels outside the picture, and the second
                        // light has size 0, so that clipping and an empty radius occur in each
                        // set.
                        l.x = U(-3, w + 2), l.y = U(-3, h + 2), l.size = i == 1 ? 0 : U(500, 12000);
                        l.ovality = U(0, 100), l.hardness = i % 3 == 0 ? 0 : U(1, 512), l.angle = U(-90, 90);
                        // From the third light on, each fourth one is fully dark, which makes
                        // saturated overlaps likely.
                        l.intensity = i % 4 == 2 ? -255 : U(-255, 255), l.reflection = U(-100, 100);
                        p.lights.push_back(l);
                    }
                    Picture<T> pic(w, h, 17);
                    OVRenderState st;
                    ASSERT_TRUE(render(st, p, pic));
                    // In mode 6 the reference reads the tone mask out of the state, so it can only
                    // be built after the render.
                    const std::vector<int> want = lightMapReference<T>(p, w, h, mode == 6 ? &st : nullptr);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            ASSERT_EQ(st.weight(x, y), want[std::size_t(y) * w + x])
                                << w << "x" << h << " mode " << mode << ", " << count << " lights, " << threads << " threads at " << x << "," << y;
                }
}

TYPED_TEST(OrvalisRender, StretchAndShiftMapTheBlurredMask) {
    using T = TypeParam;
    constexpr long long s = sizeof(T) == 1 ? 1 : 128, S = 255 * s;
    for (int method : {0, 4})
        for (int shift : {0, 40, 100})
            for (int threads : {1, 8}) {
                OVRenderParams p = params(1);
                p.threads = threads;
                p.c[19] = method, p.c[6] = 120, p.c[9] = 40, p.c[11] = 30, p.c[1] = 60, p.c[2] = 0, p.c[10] = 0;
                Picture<T> pic(45, 31, 9);
                // One state keeps the blurred mask before mapping and the other the mask after it.
                // The expected values are derived from the first, so the test does not depend on
                // the blur itself.
                OVRenderState plain, mapped;
                ASSERT_TRUE(render(plain, p, pic));
                p.c[2] = 1, p.c[10] = shift;
                ASSERT_TRUE(render(mapped, p, pic));
                int lo = 1 << 30, hi = -1;
                for (int y = 0; y < pic.h; ++y)
                    for (int x = 0; x < pic.w; ++x) lo = std::min(lo, plain.weight(x, y)), hi = std::max(hi, plain.weight(x, y));
                // The stretch applies only if the values spread over more than 8 or 16 steps of
                // the 8-bit scale, depending on the method. That also rules out a division by zero
                // on a flat mask. The shift applies to method 4 alone.
                const bool stretch = hi - lo > (method == 0 ? 8 : 16) * s, shifted = method == 4 && shift != 0;
                const std::vector<int> table = ovShiftTable(shift, sizeof(T) == 2);
                for (int y = 0; y < pic.h; ++y)
                    for (int x = 0; x < pic.w; ++x) {
                        long long v = plain.weight(x, y);
                        // With lo = 50 and hi = 200 at 8 bits, a weight of 100 becomes 50 * 255 /
                        // 150 = 85.
                        if (stretch) v = (v - lo) * S / (hi - lo);
                        v = std::clamp(v, 0LL, S);
                        // The table is applied to the complement of the weight, and the result is
                        // turned back. Clamping v beforehand keeps the index within 0 to S.
                        if (shifted) v = std::clamp(S - table[S - v], 0LL, S);
                        ASSERT_EQ(mapped.weight(x, y), v) << "method " << method << " shift " << shift << " at " << x << "," << y;
                    }
            }
}

TYPED_TEST(OrvalisRender, ColourShiftMethodsAgainstTheirFormulas) {
    using T = TypeParam;
    constexpr int s = sizeof(T) == 1 ? 1 : 128;
    const OVColorShiftTable a8 = ovColorShiftTable();
    for (int method : {0, 2, 3, 4}) {
        // Threshold 255 gives a mask of 0: the result is the shadow side, here only shifted.
        OVRenderParams p = params(5);
        p.c[6] = 255, p.c[31] = 40, p.c[32] = -60, p.c[33] = 25, p.c[34] = 30, p.c[35] = method;
        Picture<T> pic(64, 9, 4);
        // Every 8-bit value, and at 16 bits the low values Soft and Standard act on as well.
        for (std::size_t i = 0; i < pic.in.size(); ++i) pic.in[i] = static_cast<T>((i * 37 + i / 5) % (sizeof(T) == 1 ? 256 : 700));
        OVRenderState st;
        ASSERT_TRUE(render(st, p, pic));
        int d[3];
        // Control 34 raises the three shifts by its percentage: with 30, the shifts 40, -60 and 25
        // become 52, -78 and 32.
        for (int k = 0; k < 3; ++k) d[k] = p.c[31 + k] * (p.c[34] + 100) / 100;
        for (int y = 0; y < pic.h; ++y)
            for (int x = 0; x < pic.w; ++x) {
                int v[3] = {pic.inAt(x, y, 0), pic.inAt(x, y, 1), pic.inAt(x, y, 2)};
                // Taken before the loop, because v is overwritten channel by channel and the later
                // channels must still see the original sum.
                const int sum = v[0] + v[1] + v[2];
                for (int k = 0; k < 3; ++k) {
                    // Method 2 weights the shift by brightness up to a sum of 383 and shifts
                    // plainly above it. The limit is not scaled at 16 bits.
                    if (method == 2) v[k] += sum <= 383 ? a8.bump[std::clamp(sum / 3, 0, 255)] * d[k] / 255 : d[k] * s;
                    else if (method == 3) v[k] = v[k] * (d[k] + 128) / 128;
                    else if (method == 4) {
                        const int w = a8.root[std::clamp(v[k], 0, 255)];
                        // A zero table entry leaves the channel unchanged, which also avoids
                        // dividing by it.
                        if (w != 0) v[k] += v[k] * d[k] / w;
                    } else v[k] += d[k] * s;
                    ASSERT_EQ(pic.at(x, y, k), std::clamp(v[k], 0, top<T>())) << "method " << method << " at " << x << "," << y << "/" << k;
                }
            }
    }
}

TYPED_TEST(OrvalisRender, ColourMasksAgainstTheirFormulas) {
    using T = TypeParam;
    constexpr long long S = full<T>();
    // Colour rows (intensity, radius, range, impact): the first without a radius and one blurred
    // colour; the first blurred, with a blurred and two unblurred others; the first unblurred,
    // with three blurred others.
    struct Row {
        int col;
        OVColorMask m;
    };
    const std::vector<std::vector<Row>> sets = {
        {{1, {230, 0, 35, 20}}, {3, {150, 0, -40, 90}}, {5, {200, 50, 15, 0}}},
        {{0, {255, 40, 20, 30}}, {2, {180, 0, -30, 70}}, {4, {120, 90, 10, 10}}, {5, {200, 0, 5, 40}}},
        {{1, {230, 0, 35, 20}}, {2, {140, 30, 0, 50}}, {3, {150, 70, -40, 90}}, {4, {100, 15, 60, 5}}},
    };
    // The tall picture is cut into bands of rows on 8 threads.
    const int sizes[][2] = {{53, 37}, {15, 530}};
    for (const auto& size : sizes)
        for (std::size_t set = 0; set < sets.size(); ++set)
            for (int mode : {8, 9, 10})
                for (int invert : {0, 1})
                    for (int threads : {1, 8}) {
                        const int w = size[0], h = size[1];
                        OVRenderParams p = params(mode);
                        p.threads = threads;
                        p.c[30] = invert;
                        for (const Row& row : sets[set]) p.colors[row.col] = row.m;
                        Picture<T> pic(w, h, 31);
                        OVRenderState st;
                        ASSERT_TRUE(render(st, p, pic));
                        // Each colour's cells; a blurred one is merged after its blur.
                        auto cells = [&](int col) {
                            const OVColorMask& cm = p.colors[col];
                            // Mode 8 ignores the range. A higher impact means a smaller divisor,
                            // at least 1 for impact 100. Impact 20 and range 35 give a divisor of
                            // 81 and an offset of (100 / 81 + 1) * (35 * 255 / 100) = 2 * 89 =
                            // 178.
                            const int rng = mode == 8 ? 0 : cm.range, div = 101 - cm.impact, off = (100 / div + 1) * (rng * 255 / 100);
                            std::vector<T> e(std::size_t(w) * h);
                            for (int y = 0; y < h; ++y)
                                for (int x = 0; x < w; ++x) {
                                    long long v = (pic.inAt(x, y, 0) * kOVColorWeight[0][col] + pic.inAt(x, y, 1) * kOVColorWeight[1][col] +
                                                   pic.inAt(x, y, 2) * kOVColorWeight[2][col]) / div + off;
                                    if (!invert) v = S - v;
                                    // Intensity fades the cell towards full weight, not towards 0:
                                    // at 8 bits, a value of 55 at intensity 230 gives (55 * 230 +
                                    // 25 * 255) / 255 = 74, and intensity 0 would give 255.
                                    e[std::size_t(y) * w + x] = static_cast<T>(std::clamp((v * cm.intensity + (255 - cm.intensity) * S) / 255, 0LL, S));
                                }
                            // Blurred on its own before merging. Merging first would spread the
                            // other colours too, each of which has its own radius.
                            if (cm.radius > 0) fastGauss(QuoCellPlane{e.data(), int(sizeof(T)), w, h, 1}, cm.radius, 1, false);
                            return e;
                        };
                        std::vector<T> want = cells(sets[set][0].col);
                        for (std::size_t k = 1; k < sets[set].size(); ++k) {
                            const std::vector<T> e = cells(sets[set][k].col);
                            // Without inversion a low cell marks the colour, so the smaller one
                            // wins; inverted, the larger one does. Either way the order in which
                            // the colours are merged does not matter.
                            for (std::size_t i = 0; i < want.size(); ++i) want[i] = invert ? std::max(want[i], e[i]) : std::min(want[i], e[i]);
                        }
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x)
                                ASSERT_EQ(st.weight(x, y), want[std::size_t(y) * w + x])
                                    << "set " << set << " mode " << mode << " invert " << invert << " threads " << threads << " " << w << "x" << h
                                    << " at " << x << "," << y;
                    }
}

}  // namespace
