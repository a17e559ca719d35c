// The tables a render builds and the grain generator, against the numbers of their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "GRNoise.h"
#include "GRTables.h"

using namespace grisolde;

TEST(GrisoldeTables, BrightenGainIsPiecewiseLinear) {
  struct Case {
    int b;
    double G;
  };
  const Case cases[] = {{-300, 200.0 / 600 + 0.167}, {-1, 499.0 / 600 + 0.167}, {1, 1.0096}, {100, 1.96},
                        {101, 1.9659}, {200, 2.55}, {300, 3.12}, {400, 3.85}, {500, 5.0}};
  for (const Case& c : cases) EXPECT_NEAR(brightenGain(c.b), c.G, 1e-12) << c.b;
  EXPECT_NEAR(brightenGain(-300), 0.5003, 1e-4);
  EXPECT_NEAR(1 / brightenGain(-300), 1.9987, 1e-4);
}

TEST(GrisoldeTables, AmplifyAloneRaisesByHalf) {
  const Table t = toneTable(0, 0, 0, 64, false);
  for (int i : {0, 10, 100, 169, 170}) EXPECT_EQ(t[i], i + i / 2) << i;
  EXPECT_EQ(t[200], 255);  // 300 clamped into the cell
  const Table n = toneTable(0, 0, 0, -64, true);
  EXPECT_EQ(n[0], 0);  // -16320 stored clamped
  EXPECT_EQ(n[16000], 16000 - 16640 * 64 / 128);
  EXPECT_EQ(n[32640], 32640);
}

TEST(GrisoldeTables, ContrastBendsOnlyTheirHalf) {
  // S-Contrast 100 with Brighten 0: exponent 3 on the shadows, highlights untouched.
  const Table t = toneTable(0, 100, 0, 0, false);
  for (int i : {0, 64, 100, 127}) EXPECT_EQ(t[i], int(128 * std::pow(i / 128.0, 3.0))) << i;
  for (int i : {128, 200, 255}) EXPECT_EQ(t[i], i) << i;
  const Table h = toneTable(0, 0, -100, 0, false);  // exponent 0.5 on the highlights
  EXPECT_EQ(h[200], 256 - int(128 * std::pow(56 / 128.0, 0.5)));
  EXPECT_EQ(h[100], 100);
}

TEST(GrisoldeTables, BrightenAppliesTheGammaInBothDepths) {
  // With Brighten set and both contrasts 0 each half is bent back by the gamma's own exponent.
  const double g = 1 / brightenGain(100);
  auto ref8 = [&](int i) {
    int v = int(255 * std::pow(i / 255.0, g));
    if (v < 128) v = int(128 * std::pow(v / 128.0, 1 / g));
    if (v > 128) v = 256 - int(128 * std::pow((256 - v) / 128.0, 1 / g));
    return v;
  };
  const Table t8 = toneTable(100, 0, 0, 0, false), t16 = toneTable(100, 0, 0, 0, true);
  for (int i : {10, 60, 127, 200}) EXPECT_EQ(t8[i], ref8(i)) << i;
  EXPECT_EQ(t8[10], 18);
  EXPECT_EQ(t8[127], 208);
  const int v16 = int(32767 * std::pow(20000 / 32768.0, g) + 0.5);
  EXPECT_EQ(t16[20000], 32767 - int(16383 * std::pow((32767 - v16) / 16383.0, 1 / g) + 0.5));
}

TEST(GrisoldeTables, SelectiveExponents) {
  struct Case {
    int e, brighten;
    double x;
  };
  const Case cases[] = {{100, 0, 3.0}, {-100, 0, 0.5}, {0, 0, 1.0}, {-50, 20, 0.5}, {100, 20, 2.0}, {1, 0, 1.02}};
  for (const Case& c : cases) EXPECT_NEAR(selectiveExponent(c.e, c.brighten), c.x, 1e-12) << c.e;
  const Table curve = selectiveCurve(100, 0, false);
  EXPECT_EQ(curve[64], 128 / 8);
  EXPECT_EQ(curve[128], 128);
  EXPECT_EQ(curve[192], 256 - 128 / 8);
}

TEST(GrisoldeTables, NeutralTintsAreTheIdentity) {
  for (bool sixteen : {false, true}) {
    const auto rows = tintTables(TintShifts{}, sixteen);
    for (int ch = 0; ch < 3; ++ch)
      for (int j : {0, 1, 100, 255}) EXPECT_EQ(rows[3 + ch][j], j) << ch << " " << j;
    EXPECT_TRUE(rows[0].empty());  // highlights only for a positive tonality
    EXPECT_TRUE(rows[6].empty());
  }
  TintShifts warm;
  warm.red = 60;
  warm.tonality = -50;
  const auto rows = tintTables(warm, false);
  EXPECT_GT(rows[3][128], 128);  // a positive shift lifts the red midtones
  EXPECT_EQ(rows[6][0], 0);
}

TEST(GrisoldeTables, GrainWeights) {
  const auto w = grainWeights();
  EXPECT_EQ(w[0], 0);
  for (int i = 23; i <= 42; ++i) EXPECT_EQ(w[i], 31) << i;
  EXPECT_EQ(w[125], 0);
  for (int i = 126; i < 256; ++i) EXPECT_EQ(w[i], 0) << i;
}

TEST(GrisoldeGrain, NoiseEdgeCases) {
  std::srand(1);
  EXPECT_EQ(noise(128, 2, 0), 128);
  for (int m : {0, 1, 77, 128, 254, 255}) EXPECT_EQ(noise(m, 0, 0), m) << m;
  for (int m : {0, 50, 255}) EXPECT_EQ(noise(m, 3, 0), m) << m;
  for (int i = 0; i < 20000; ++i) {
    const int n = noise(128, 3, 60);
    ASSERT_NE(n, 255);
    ASSERT_GE(n, 0);
  }
  // Poisson keeps the mean; the uniform spread is +-amount.
  double sum = 0;
  for (int i = 0; i < 20000; ++i) sum += noise(100, 2, 20);
  EXPECT_NEAR(sum / 20000, 100, 2);
  for (int i = 0; i < 2000; ++i) {
    const int n = noise(128, 0, 10);
    ASSERT_GE(n, 118);
    ASSERT_LE(n, 138);
  }
}

TEST(GrisoldeGrain, FieldBlurFollowsSizeAndZoom) {
  struct Case {
    int size, zoom, radius;
  };
  const Case cases[] = {{40, 1, 30}, {0, 1, 1}, {10, 1, 1}, {11, 1, 1}, {20, 1, 10}, {40, 2, 15}, {40, 4, 8}, {5, 3, 0}};
  for (const Case& c : cases) EXPECT_EQ(grainBlurRadius(c.size, c.zoom), c.radius) << c.size << " " << c.zoom;
}

TEST(GrisoldeTables, DividerTruncatesLikeDivision) {
  std::srand(7);
  for (std::int64_t d : std::initializer_list<std::int64_t>{1, 2, 3, 7, 64, 100, 255, 383, 600, 1200, 65535,
                                                             4294967295}) {
    const Divider div(d);
    for (std::int64_t n : std::initializer_list<std::int64_t>{0, 1, -1, d - 1, d, d + 1, -d, -(d + 1), 39321600,
                                                             -39321600, 2147483647, -2147483647})
      if (n / d <= 2147483647 && n / d >= -2147483647) {
        EXPECT_EQ(div.div(n), n / d) << n << " / " << d;
      }
    for (int i = 0; i < 20000; ++i) {
      const std::int64_t n = (std::int64_t(std::rand()) << 16 ^ std::rand()) % 80000000 - 40000000;
      ASSERT_EQ(div.div(n), n / d) << n << " / " << d;
    }
  }
}
