#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <random>
#include <span>
#include <vector>

#include "QuoColor.h"

namespace {

using Triple = std::array<int, 3>;
using RowFn = void (*)(int*, int*, int*, int);
using PixelFn = void (*)(Triple&);

// The colours through the row form in pieces of changing length (vector bodies and tails),
// each against the scalar form of one pixel; the message names the first mismatch.
::testing::AssertionResult rowMatches(const std::vector<Triple>& colours, RowFn row, PixelFn pixel, const char* name) {
    const int n = static_cast<int>(colours.size());
    std::vector<int> a(n), b(n), c(n);
    for (int i = 0; i < n; ++i) a[i] = colours[i][0], b[i] = colours[i][1], c[i] = colours[i][2];
    static const int pieces[] = {1, 3, 4, 7, 8, 9, 16, 31, 256, 1000, 4099};
    for (int i = 0, k = 0; i < n; k = (k + 1) % int(std::size(pieces))) {
        const int m = std::min(pieces[k], n - i);
        row(a.data() + i, b.data() + i, c.data() + i, m);
        i += m;
    }
    for (int i = 0; i < n; ++i) {
        Triple want = colours[i];
        pixel(want);
        if (a[i] != want[0] || b[i] != want[1] || c[i] != want[2])
            return ::testing::AssertionFailure() << name << " of " << colours[i][0] << "," << colours[i][1] << ","
                                                 << colours[i][2] << ": " << a[i] << "," << b[i] << "," << c[i] << " want "
                                                 << want[0] << "," << want[1] << "," << want[2];
    }
    return ::testing::AssertionSuccess();
}

struct Form {
    const char* name;
    RowFn row;
    PixelFn pixel;
};
template <int scale>
void toHsl(Triple& v) {
    int o[3];
    rgb2hslTriple(v[0], v[1], v[2], scale, o);
    v = {o[0], o[1], o[2]};
}
template <int scale>
void toRgb(Triple& v) {
    int o[3];
    hsl2rgbTriple(v[0], v[1], v[2], scale, o);
    v = {o[0], o[1], o[2]};
}
template <int scale>
void toHslRow(int* r, int* g, int* b, int n) { rgb2hslRow(r, g, b, n, scale); }
template <int scale>
void toRgbRow(int* h, int* s, int* l, int n) { hsl2rgbRow(h, s, l, n, scale); }

const Form kToHsl8[] = {
    {"rgb2hslRow8", rgb2hslRow8, [](Triple& v) { rgb2hsl_fast8(&v[0], &v[1], &v[2]); }},
    {"rgb2hslRow 255", toHslRow<255>, toHsl<255>},
};
const Form kToRgb8[] = {
    {"hsl2rgbRow8", hsl2rgbRow8, [](Triple& v) { hsl2rgb_fast8(&v[0], &v[1], &v[2]); }},
    {"hsl2rgbRow 255", toRgbRow<255>, toRgb<255>},
};
const Form kWide16[] = {
    {"rgb2hslRow16", rgb2hslRow16, [](Triple& v) { rgb2hsl_fast16(&v[0], &v[1], &v[2]); }},
    {"hsl2rgbRow16", hsl2rgbRow16, [](Triple& v) { hsl2rgb_fast16(&v[0], &v[1], &v[2]); }},
};
const Form kWide32640[] = {
    {"rgb2hslRow 32640", toHslRow<32640>, toHsl<32640>},
    {"hsl2rgbRow 32640", toRgbRow<32640>, toRgb<32640>},
};

template <std::size_t N>
std::vector<Triple> triples(const int (&v)[N]) {
    std::vector<Triple> out;
    for (int a : v)
        for (int b : v)
            for (int c : v) out.push_back({a, b, c});
    return out;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr int kStride = 5;  // a sanitised build checks a spread fifth of the planes
#else
constexpr int kStride = 1;
#endif

// Values off the scale: negative, just past the top, far past it and the int range's ends.
std::vector<Triple> offScale(int top) {
    const int v[] = {INT_MIN, -1000000, -top, -1, 0, 1, top / 2, top, top + 1, 2 * top, 1 << 30, INT_MAX};
    return triples(v);
}
// hsl2rgb_fast8 takes integers whose products must fit an int: off the scale as far as that
// allows (beyond +-2048 the row takes the pixel form).
std::vector<Triple> offScaleFast8() {
    const int v[] = {-2500, -2048, -300, -1, 0, 1, 128, 254, 255, 256, 400, 2048, 2500};
    return triples(v);
}
}  // namespace

// Every 8-bit colour (every fifth plane under the sanitiser) and every 8-bit HSL triple.
TEST(ColourRows, EveryEightBitValueMatchesTheScalarForms) {
    for (int third = 0; third < 256; third += kStride) {
        std::vector<Triple> plane;
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) plane.push_back({a, b, third});
        for (const Form& f : kToHsl8) ASSERT_TRUE(rowMatches(plane, f.row, f.pixel, f.name)) << "plane " << third;
        for (Triple& t : plane) t = {t[2], t[0], t[1]};  // the hue plane by plane
        for (const Form& f : kToRgb8) ASSERT_TRUE(rowMatches(plane, f.row, f.pixel, f.name)) << "hue " << third;
    }
}

// 16-bit and 32640 scales: greys, primaries, pairs of equal largest or smallest components, the
// sixths of the scale where the formulas' pieces meet, with neighbours, and random colours.
TEST(ColourRows, WideScalesMatchTheScalarForms) {
    for (const int top : {32768, 32640}) {
        std::vector<int> marks;
        for (int k = 0; k <= 6; ++k)
            for (int d = -2; d <= 2; ++d) marks.push_back(std::clamp(k * top / 6 + d, 0, top));
        for (int x = 0; x <= top; x += 1021) marks.push_back(x);
        std::vector<Triple> colours;
        for (int v = 0; v <= top; ++v) colours.push_back({v, v, v}), colours.push_back({v, 0, 0}), colours.push_back({0, v, 0}),
                                       colours.push_back({0, 0, v}), colours.push_back({top, v, v}), colours.push_back({v, top, top});
        for (int a : marks)
            for (int b : marks)
                for (int c : marks) colours.push_back({a, b, c});
        for (int a = 0; a <= top; a += 97)
            for (int b : marks) colours.push_back({a, a, b}), colours.push_back({a, b, a}), colours.push_back({b, a, a}),
                                colours.push_back({a, top - a, b});  // largest + smallest = top
        std::mt19937 rng(top);
        std::uniform_int_distribution<int> any(0, top);
        for (int i = 0; i < 2000000 / kStride; ++i) colours.push_back({any(rng), any(rng), any(rng)});
        for (const Form& f : top == 32768 ? std::span<const Form>(kWide16) : std::span<const Form>(kWide32640))
            ASSERT_TRUE(rowMatches(colours, f.row, f.pixel, f.name));
    }
}

// Off the scale the scalar forms take the real formula (or, for hsl2rgb_fast8, wrap the hue once
// and carry on in integers); the rows follow them, infinite and undefined quotients included.
TEST(ColourRows, ValuesOffTheScaleMatchTheScalarForms) {
    const std::vector<Triple> eight = offScale(255), wide = offScale(32768), fast8 = offScaleFast8();
    for (const Form& f : kToHsl8) EXPECT_TRUE(rowMatches(eight, f.row, f.pixel, f.name));
    EXPECT_TRUE(rowMatches(eight, kToRgb8[1].row, kToRgb8[1].pixel, kToRgb8[1].name));
    EXPECT_TRUE(rowMatches(fast8, kToRgb8[0].row, kToRgb8[0].pixel, kToRgb8[0].name));
    for (const Form& f : kWide16) EXPECT_TRUE(rowMatches(wide, f.row, f.pixel, f.name));
    for (const Form& f : kWide32640) EXPECT_TRUE(rowMatches(wide, f.row, f.pixel, f.name));
}
