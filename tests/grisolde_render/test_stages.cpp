// The per-pixel stages of the chain, one pixel at a time, against numbers worked out by hand
// from the formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Fixture.h"
#include "GRMasks.h"
#include "QuoColor.h"

using namespace grisolde;
using grtest::defaults;
using grtest::one;

namespace {

// The weights are thousandths that add up to 1000, so a grey maps to itself. The integer division
// truncates: (200, 100, 50) gives 117700 / 1000 = 117.
int y709(int r, int g, int b) { return (213 * r + 715 * g + 72 * b) / 1000; }
// Truncates too: (200, 100, 50) gives 350 / 3 = 116, one below y709 of the same colour.
int avg(int r, int g, int b) { return (r + g + b) / 3; }

struct Rgb {
  int r, g, b;
};

}  // namespace

TEST(GrisoldeConvert, DefaultsGiveY709InBothDepths) {
  const Rgb cases[] = {{200, 100, 50}, {255, 0, 0}, {0, 255, 0}, {12, 34, 56}, {255, 255, 255}, {0, 0, 0}};
  const int expected8[] = {117, 54, 182, 30, 255, 0};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto [r, g, b] = cases[i];
    EXPECT_EQ(one(r, g, b, defaults()), (std::vector<int>{expected8[i], expected8[i], expected8[i]})) << i;
    // The 16-bit samples are the 8-bit ones times 128, so 255 becomes 32640. The luma is taken
    // after the scaling and keeps more of its fraction: (200, 100, 50) expects 15065, not 117 *
    // 128 = 14976.
    const int v16 = std::min(y709(r * 128, g * 128, b * 128), 32640);
    EXPECT_EQ(one<std::uint16_t>(r * 128, g * 128, b * 128, defaults())[1], v16) << i;
  }
  // 16-bit white is clamped to the chain's top.
  EXPECT_EQ(one<std::uint16_t>(32768, 32768, 32768, defaults()), (std::vector<int>{32640, 32640, 32640}));
}

TEST(GrisoldeConvert, MethodsAgainstHandComputedGreys) {
  struct Case {
    const char* what;
    int method, contrast, hue, green, blue, preserve, range;
    Rgb in;
    // The formula's result before clamping. The loop clamps it to 0..255, so a row may state a
    // value such as 2 * 200 - 116 = 284, which is then checked as 255.
    int grey;
  };
  const Rgb px{200, 100, 50};
  const int Y = y709(200, 100, 50), a = avg(200, 100, 50);
  // With Y = 117 and a = 116 the rows come to 116, 116, 99, 125, 120, 116, 200, 255 (clamped) and
  // 116. Each quotient has to truncate where the chain does: the third is 25483 / 255 = 99.9 and
  // must give 99.
  const Case cases[] = {
      {"standard -1 mixes 8/255 of the average", 0, -1, 0, 0, 0, 0, 0, px, (8 * a + 247 * Y) / 255},
      {"standard -16 mixes 248/255", 0, -16, 0, 0, 0, 0, 0, px, (248 * a + 7 * Y) / 255},
      {"standard +16 passes the green channel", 0, 16, 0, 0, 0, 0, 0, px, std::min(255, (-Y + 256 * 100) / 255)},
      {"desaturation is the lightness", 1, 0, 0, 0, 0, 0, 0, px, (200 + 50) / 2},
      {"desaturation with contrast leans to the middle", 1, 10, 0, 0, 0, 0, 0, px, (11 * 100 + 53 * 125) / 64},
      {"colour filter of saturation 0 averages", 3, -128, 0, 0, 0, 0, 0, px, a},
      {"channel mixer 100,0,0 at -64 is red", 4, -64, 100, 0, 0, 0, 0, px, 200},
      {"channel mixer 100,0,0 at 0 is 2r - avg", 4, 0, 100, 0, 0, 0, 0, px, 2 * 200 - a},
      {"channel mixer with a zero divisor averages", 4, -64, -200, -200, -200, 1, 0, px, a},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh default record, so no setting of one row leaks into the next.
    Record rec = defaults();
    rec[kMethod] = c.method, rec[kContrast] = c.contrast, rec[kHue] = c.hue, rec[kGreen] = c.green;
    rec[kBlue] = c.blue, rec[kPreserve] = c.preserve, rec[kRange] = c.range;
    EXPECT_EQ(one(c.in.r, c.in.g, c.in.b, rec)[0], std::clamp(c.grey, 0, 255)) << c.what;
  }
}

// With equal channels method 6 has to return the input at every combination of range and contrast
// tried here. Ranges 127 and 128 lie on both sides of the middle, 0 and 255 at the ends.
TEST(GrisoldeConvert, InfraRedLeavesGreyUnchanged) {
  for (int range : {0, 64, 127, 128, 200, 255})
    for (int contrast : {-128, -40, 0, 60, 128})
      for (int v : {0, 37, 128, 240}) {
        Record rec = defaults();
        rec[kMethod] = 6, rec[kRange] = range, rec[kContrast] = contrast;
        EXPECT_EQ(one(v, v, v, rec)[0], v) << range << " " << contrast << " " << v;
      }
}

// Methods 2 and 5 hand all three channels through. Brightness is set to 40 so that the test also
// fails if brightness were applied to their output.
TEST(GrisoldeConvert, SeparatorMethodsKeepTheColour) {
  for (int method : {2, 5}) {
    Record rec = defaults();
    rec[kMethod] = method;
    rec[kBrightness] = 40;
    EXPECT_EQ(one(200, 100, 50, rec), (std::vector<int>{200, 100, 50})) << method;
  }
}

TEST(GrisoldeConvert, Brightness63TakesTheMaximumChannel) {
  Record rec = defaults();
  rec[kBrightness] = 63;
  const int v = y709(200, 100, 50);
  // Brightness 63 adds the distance from the lightness to the largest channel: 117 + 200 - 125 =
  // 192.
  EXPECT_EQ(one(200, 100, 50, rec)[0], v + 200 - (200 + 50) / 2);
}

TEST(GrisoldeConvert, SplitBWChoosesTheFilterByTheInputsTone) {
  Record rec = defaults();
  rec[kMethod] = 7, rec[kContrast] = -128;  // both filter colours grey: each side is the average
  // A transition of 0 makes the threshold a hard edge. The inputs average 40, 200 and 128, so one
  // lies below it, one above it and one exactly on it.
  rec[kSplitThreshold] = 128, rec[kSplitTransition] = 0;
  for (const Rgb c : {Rgb{20, 40, 60}, Rgb{220, 200, 180}, Rgb{128, 128, 128}})
    EXPECT_EQ(one(c.r, c.g, c.b, rec)[0], avg(c.r, c.g, c.b));
}

// Pure red has a grey of 54. A brightness of 50 in range 0 adds 49, giving 103, and boost doubles
// the addition to 98, giving 152.
TEST(GrisoldeSelective, SimpleRedAddsBrightnessByItsWeight) {
  struct Case {
    bool boost;
    int added;
  };
  for (const Case c : {Case{false, 49}, Case{true, 98}}) {
    Record rec = defaults();
    rec[kSelective] = 2;
    rec[kBoost] = c.boost;
    rec.selective[0][0] = 50;
    EXPECT_EQ(one(255, 0, 0, rec)[0], y709(255, 0, 0) + c.added) << c.boost;
  }
}

TEST(GrisoldeSelective, GreyIsLeftToTheGreyRange) {
  Record rec = defaults();
  rec[kSelective] = 3;
  // Ranges 0 to 7 are all set to 100, yet a grey must come out unchanged; only range 8, set
  // afterwards, may move it. That one adds 50 * 128 / 255 = 25, giving 153.
  for (int i = 0; i < 8; ++i) rec.selective[i][0] = 100;
  EXPECT_EQ(one(128, 128, 128, rec)[0], 128);
  rec.selective[8][0] = 50;  // range 8 with impact 0 weighs by the smallest channel
  EXPECT_EQ(one(128, 128, 128, rec)[0], 128 + 50 * 128 / 255);
}

// The four borders are, in order, the start of the rise, the start and end of the full part, and
// the end of the fall. Distances are counted modulo 256, so a range may run through hue 0.
TEST(GrisoldeSelective, HueRangesWrapAroundTheCircle) {
  // The default red range rises 223..244, is full to 11 and falls to 32.
  const int red[4] = {223, 244, 11, 32};
  const int green[4] = {53, 74, 96, 117};
  const int draggedRed[4] = {250, 5, 20, 30};  // a0 > b0 after a drag
  const int wrapping[4] = {240, 250, 10, 20};   // any range may cross 255
  struct Case {
    const int* borders;
    int hue, weight;
  };
  // On the red range hue 233 is 10 of 21 steps up, 2550 / 21 = 121, and hue 21 is 10 steps down,
  // 255 - 121 = 134. The dragged range rises from 250 to 5 in 11 steps; hue 0 is the sixth, so it
  // weighs 1530 / 11 = 139.
  const Case cases[] = {
      {red, 0, 255},        {red, 250, 255},       {red, 233, (233 - 223) * 255 / 21}, {red, 21, 255 - 10 * 255 / 21},
      {red, 100, 0},        {green, 80, 255},      {green, 60, 7 * 255 / 21},          {green, 120, 0},
      {draggedRed, 0, (6 * 255) / 11}, {draggedRed, 10, 255}, {draggedRed, 200, 0},     {wrapping, 0, 255},
      {wrapping, 15, 255 - 5 * 255 / 10}, {wrapping, 245, 5 * 255 / 10},
  };
  for (const Case& c : cases) EXPECT_EQ(hueWeight(c.hue, c.borders), c.weight) << c.hue;
}

TEST(GrisoldeLab, EffectsOnAGrey) {
  struct Case {
    const char* what;
    int lab, amount, amountB, doubled, intensity;
    int in, out;
  };
  // Solarization with amount 100 maps 200, on the far side of the threshold, to 55 * 255 / 100 =
  // 140. Posterization with step 64 puts 70 at 64 + 32 = 96. The lith row is 199 * 177 / 255 =
  // 138, each quotient truncated on its own, and half intensity gives 12750 / 100 = 127.
  const Case cases[] = {
      {"solarization 255 inverts", 5, 255, 0, 0, 100, 70, 185},
      {"solarization 0 does nothing", 5, 0, 0, 0, 100, 70, 70},
      {"double with amount B 255 inverts the result", 5, 255, 255, 1, 100, 70, 70},
      {"solarization above the threshold", 5, 100, 0, 0, 100, 200, (255 - 200) * 255 / 100},
      {"posterization keeps the step's middle", 4, 64, 0, 0, 100, 70, 70 - 70 % 64 + 32},
      {"lith film", 2, 128, 0, 0, 100, 100, std::min(100 * 255 / 128, 255) * ((127 * 100 / 255) + 128) / 255},
      {"half intensity mixes with the grey", 5, 255, 0, 0, 50, 70, (185 * 50 + 70 * 50) / 100},
  };
  for (const Case& c : cases) {
    Record rec = defaults();
    rec[kLab] = c.lab, rec[kAmount] = c.amount, rec[kAmountB] = c.amountB, rec[kDouble] = c.doubled;
    rec[kLabIntensity] = c.intensity;
    EXPECT_EQ(one(c.in, c.in, c.in, rec)[0], c.out) << c.what;
  }
}

TEST(GrisoldeLab, PseudoSolarizationFollowsTheSineTable) {
  Record rec = defaults();
  rec[kLab] = 6, rec[kAmount] = 10;
  // The table entries truncate towards zero, so the cast must stay inside the lambda and come
  // before 512 is added.
  auto T = [](int k) { return int(std::sin(2.0 * M_PI * k / 1024.0) * 512.0); };
  // The 256 shifts by a quarter period, and the mask 1020 wraps the index into one period of 1024
  // in steps of four. For v = 0 the index is 296, T is 496 and the result (496 + 512) / 4 = 252.
  for (int v : {0, 50, 128, 255}) EXPECT_EQ(one(v, v, v, rec)[0], (T(((10 + v) * 4 + 256) & 1020) + 512) / 4) << v;
}

TEST(GrisoldeColorize, NeutralEnhancedLeavesTheGrey) {
  Record rec = defaults();
  rec[kColorize] = 3;
  // Every tint setting is zeroed explicitly, so the identity does not depend on what the defaults
  // hold.
  for (int n : {kTintRed, kTintGreen, kTintBlue, kTintContrast, kTonality, kSaturation, kTintPreserve}) rec[n] = 0;
  for (int v : {0, 31, 128, 222, 255}) EXPECT_EQ(one(v, v, v, rec), (std::vector<int>{v, v, v})) << v;
}

TEST(GrisoldeColorize, StandardTintsAroundTheGrey) {
  Record rec = defaults();
  // Saturation 0 still tints; the scale is switched off at -100, as the second half shows. The
  // tint is checked by order only: red above green, with green and blue equal.
  rec[kColorize] = 2, rec[kTintRed] = 0, rec[kSaturation] = 0;  // hue 0: red
  const auto out = one(128, 128, 128, rec);
  EXPECT_GT(out[0], out[1]);
  EXPECT_EQ(out[1], out[2]);
  rec[kSaturation] = -100;  // off
  EXPECT_EQ(one(128, 128, 128, rec), (std::vector<int>{128, 128, 128}));
}

TEST(GrisoldeMasks, GeometryOfTheLinearMaskAndTheFrame) {
  // Coordinates passed to raw count from the image centre, hence the "- 500" below. The ramp
  // covers 439 to 439 + 124 = 563, so row 400 lies before it and clamps to 255, and row 600 lies
  // past it and clamps to 0.
  const Linear l = Linear::make(1000, 128, 32, 0);
  EXPECT_EQ(l.start, 439);
  EXPECT_EQ(l.width, 124);
  EXPECT_EQ(std::clamp<std::int64_t>(l.raw(0, 400 - 500), 0, 255), 255);
  EXPECT_EQ(std::clamp<std::int64_t>(l.raw(0, 600 - 500), 0, 255), 0);
  // p is about y: cos(360 degrees) with pi as 3.141592 is just below 1, so row 510 gives p 509.
  EXPECT_EQ(l.raw(0, 510 - 500), 255 - (509 - 439) * 255 / 124);

  // Paper, line and inner paper take 50 + 4 + 8 = 62 columns a side, so the picture, zone 0, spans
  // columns 62 to 937. Row 400 is halfway down the 800 rows, so only the left and right sides
  // decide the zone.
  const FrameBox f = FrameBox::make(1000, 800, 125, 40, 40);
  EXPECT_EQ(f.o, 50);
  EXPECT_EQ(f.bw, 4);
  EXPECT_EQ(f.in, 8);
  // Both sides alike: 50 paper columns, 4 line columns, 8 paper columns, on the right as well.
  for (int x : {0, 49, 950, 999}) EXPECT_EQ(f.zone(x, 400, 1000, 800), 1) << x;
  for (int x : {50, 53, 946, 949}) EXPECT_EQ(f.zone(x, 400, 1000, 800), 2) << x;
  for (int x : {54, 61, 938, 945}) EXPECT_EQ(f.zone(x, 400, 1000, 800), 1) << x;
  for (int x : {62, 500, 937}) EXPECT_EQ(f.zone(x, 400, 1000, 800), 0) << x;
}

TEST(GrisoldeMasks, ToneBandsAndTheColorMask) {
  struct Case {
    int v, tone, limit, raw;
  };
  // The band reaches 0 at twice the limit: 96 is 32 away from 128, and 97 still gets 255 - 7905 /
  // 32 = 8. A limit of 0 yields 0 instead of dividing by it. The wide limit of 200 uses another
  // formula, here 65025 / 255 = 255.
  const Case cases[] = {{128, 128, 16, 255}, {96, 128, 16, 0},  {97, 128, 16, 255 - 31 * 255 / 32},
                        {160, 128, 16, 0},   {5, 128, 0, 0},    {128, 128, 200, ((255) * (511 - 400) + 510 * 200 - 65280) / 255}};
  for (const Case& c : cases) EXPECT_EQ(toneBand(c.v, c.tone, c.limit), c.raw) << c.v << " " << c.limit;
  const ColorMask red = ColorMask::make(128, 255, 0, 0, 255), narrow = ColorMask::make(128, 255, 0, 0, 64);
  // A limit of 0 selects nothing, not even the reference colour itself.
  EXPECT_EQ(ColorMask::make(128, 255, 0, 0, 0).value(255, 0, 0), 0);
  // A red of any lightness matches the red reference (254: the HSL round trip truncates).
  for (int l : {40, 128, 200}) EXPECT_GE(red.value(l, 0, 0), 254) << l;
  // Lightness is replaced by the reference's before comparing, so a dark and a light red must
  // score alike.
  EXPECT_EQ(red.value(40, 0, 0), red.value(200, 0, 0));
  EXPECT_LT(narrow.value(0, 0, 255), 0);  // blue lies far beyond the limit
  // Elsewhere the distance d of the colour's hue and saturation at the reference lightness
  // falls off as 255 (limit - d) / limit.
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 51) {
        int hsl[3], c[3];
        rgb2hslTriple(r, g, b, 255, hsl);
        hsl2rgbTriple(hsl[0], hsl[1], 128, 255, c);
        // The distance is the largest channel difference from the reference (255, 0, 0). Green and
        // blue are compared with 0 and need no absolute value.
        const int d = std::max({std::abs(c[0] - 255), c[1], c[2]});
        // The raw value is not clamped: d = 32 gives 127, d = 64 gives 0, and larger distances go
        // negative.
        ASSERT_EQ(narrow.value(r, g, b), 255 * (64 - d) / 64) << r << "," << g << "," << b;
      }
  // Tabulated by hue and saturation for large renders, clamped to 0..255; 256 comes from 16-bit
  // samples of 32768.
  ColorMask table = ColorMask::make(150, 32, 128, 192, 120), plain = table;
  std::vector<std::uint8_t> cells(256 * 256);
  table.tabulate(cells.data(), 100, 256);  // in two parts, the later first
  table.tabulate(cells.data(), 0, 100);
  // The lookup is switched on only after both parts are filled. The copy named plain was taken
  // earlier and goes on computing directly, which makes it the reference for the loop below.
  table.useTable(cells.data());
  for (int r = 0; r <= 256; r += 8)
    for (int g = 0; g <= 256; g += 8)
      for (int b = 0; b <= 256; b += 32) {
        ASSERT_EQ(table.clamped(r, g, b), std::clamp(plain.value(r, g, b), 0, 255)) << r << "," << g << "," << b;
        // Without a table, clamped must agree with the clamped raw value as well.
        ASSERT_EQ(plain.clamped(r, g, b), std::clamp(plain.value(r, g, b), 0, 255));
      }
}

TEST(GrisoldeMasks, RadialClampedLikeItsRawValue) {
  // Wide and narrow rings, a ring that starts before the centre, ovals both ways, a turn.
  struct Case {
    int X, Y, offset, density, ovality, rotation;
  };
  const Case cases[] = {{1024, 768, 160, 40, 0, 0},  {1024, 768, 30, 255, 60, 30}, {1000, 800, 10, 200, -80, 90},
                        {640, 480, 255, 1, 100, 45}, {300, 200, 128, 0, 0, 0},     {1024, 768, 0, 128, 0, 0}};
  for (const Case& c : cases) {
    // The raw value is 64 bits wide and unbounded, while clamped returns 0..255. Both take
    // coordinates from the centre, so the loops run from minus half to plus half the size, in
    // strides that keep the test quick.
    const Radial r = Radial::make(c.X, c.Y, c.offset, c.density, c.ovality, c.rotation);
    for (int y = -c.Y / 2; y < c.Y / 2; y += 3)
      for (int x = -c.X / 2; x < c.X / 2; x += 5)
        ASSERT_EQ(r.clamped(x, y), std::clamp<std::int64_t>(r.raw(x, y), 0, 255)) << c.offset << " " << x << "," << y;
  }
}

TEST(GrisoldeMasks, RadialGeometryStaysSoundOnHugeImages) {
  // The half diagonal and the squeezed ellipse overflow 32 bits on large images.
  const Radial r = Radial::make(60000, 40000, 128, 32, 100, 0);
  EXPECT_GT(r.start, 0);
  EXPECT_GT(r.width, 0);
  EXPECT_LT(r.raw(30000, 20000), 0);  // the far corner lies outside
  // The argument is 9000000000, beyond 32 bits, and the root is rounded down: 94868 squared is
  // 8999937424, while 94869 squared is already too large.
  EXPECT_EQ(isqrt(std::int64_t(3000000000) * 3), 94868);
}
