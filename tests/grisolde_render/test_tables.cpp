// The tables a render builds and the grain generator, against the numbers of their formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "GRNoise.h"
#include "GRTables.h"
#include "QuoCellOps.h"

using namespace grisolde;

TEST(GrisoldeTables, BrightenGainIsPiecewiseLinear) {
  struct Case {
    int b;
    double G;
  };
  // Below zero the gain is (b + 500) / 600 + 0.167. Above zero it climbs by 0.0096 a step up to
  // 1.96 at 100, then by 0.0059 up to 2.55 at 200. The pairs 100 and 101 check that the pieces
  // join without a jump.
  const Case cases[] = {{-300, 200.0 / 600 + 0.167}, {-1, 499.0 / 600 + 0.167}, {1, 1.0096}, {100, 1.96},
                        {101, 1.9659}, {200, 2.55}, {300, 3.12}, {400, 3.85}, {500, 5.0}};
  for (const Case& c : cases) EXPECT_NEAR(brightenGain(c.b), c.G, 1e-12) << c.b;
  EXPECT_NEAR(brightenGain(-300), 0.5003, 1e-4);
  EXPECT_NEAR(1 / brightenGain(-300), 1.9987, 1e-4);
}

// An amplify of 64 adds 64 / 128 of the value, so 170 lands exactly on 255 and larger inputs
// clamp. A negative amplify subtracts the same share of the distance to the top: 16000 loses 16640
// / 2 = 8320 and becomes 7680, while the top stays put.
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
  // The shadow half is scaled to 0..1 by 128, so its upper end stays fixed: 64 goes to 128 / 8 =
  // 16.
  for (int i : {0, 64, 100, 127}) EXPECT_EQ(t[i], int(128 * std::pow(i / 128.0, 3.0))) << i;
  for (int i : {128, 200, 255}) EXPECT_EQ(t[i], i) << i;
  const Table h = toneTable(0, 0, -100, 0, false);  // exponent 0.5 on the highlights
  // Highlights are bent by their distance from 256. For 200 that is 56, which the square root
  // turns into 84, so the result is 172.
  EXPECT_EQ(h[200], 256 - int(128 * std::pow(56 / 128.0, 0.5)));
  EXPECT_EQ(h[100], 100);
}

TEST(GrisoldeTables, BrightenAppliesTheGammaInBothDepths) {
  // With Brighten set and both contrasts 0 each half is bent back by the gamma's own exponent.
  const double g = 1 / brightenGain(100);
  // Recomputes the 8-bit table step by step, truncating after each power. That is why the second
  // bend does not simply undo the gamma: 10 goes to 48 and comes back as 18, and 127 goes to 178
  // and then 208.
  auto ref8 = [&](int i) {
    int v = int(255 * std::pow(i / 255.0, g));
    // The two tests run in sequence on the same variable. The exponent 1.96 only lowers a shadow
    // value, so it cannot reach the second test, and exactly 128 passes both unchanged.
    if (v < 128) v = int(128 * std::pow(v / 128.0, 1 / g));
    if (v > 128) v = 256 - int(128 * std::pow((256 - v) / 128.0, 1 / g));
    return v;
  };
  const Table t8 = toneTable(100, 0, 0, 0, false), t16 = toneTable(100, 0, 0, 0, true);
  for (int i : {10, 60, 127, 200}) EXPECT_EQ(t8[i], ref8(i)) << i;
  EXPECT_EQ(t8[10], 18);
  EXPECT_EQ(t8[127], 208);
  // The 16-bit path rounds by adding 0.5 where the 8-bit one truncates. This input ends up in the
  // upper half after the gamma, so the highlight formula applies next.
  const int v16 = int(32767 * std::pow(20000 / 32768.0, g) + 0.5);
  EXPECT_EQ(t16[20000], 32767 - int(16383 * std::pow((32767 - v16) / 16383.0, 1 / g) + 0.5));
}

TEST(GrisoldeTables, SelectiveExponents) {
  struct Case {
    int e, brighten;
    double x;
  };
  // With brighten 0 the positive cases lie on 1 + e / 50, so 100 gives 3 and 1 gives 1.02, while
  // -100 gives 0.5. With brighten 20 both cases lie on 1 + e / 100.
  const Case cases[] = {{100, 0, 3.0}, {-100, 0, 0.5}, {0, 0, 1.0}, {-50, 20, 0.5}, {100, 20, 2.0}, {1, 0, 1.02}};
  for (const Case& c : cases) EXPECT_NEAR(selectiveExponent(c.e, c.brighten), c.x, 1e-12) << c.e;
  // Exponent 3 on both halves, mirrored about the fixed middle 128: 64 falls to 16 and 192 rises
  // to 240.
  const Table curve = selectiveCurve(100, 0, false);
  EXPECT_EQ(curve[64], 128 / 8);
  EXPECT_EQ(curve[128], 128);
  EXPECT_EQ(curve[192], 256 - 128 / 8);
}

TEST(GrisoldeTables, NeutralTintsAreTheIdentity) {
  for (bool sixteen : {false, true}) {
    for (int ch = 0; ch < 3; ++ch) {
      // Rows 3 to 5 are the midtones of red, green and blue. They are built even when all shifts
      // are zero, unlike rows 0 and 6 below, which come back empty.
      const Table mid = tintRow(TintShifts{}, 3 + ch, sixteen);
      for (int j : {0, 1, 100, 255}) EXPECT_EQ(mid[j], j) << ch << " " << j;
    }
    EXPECT_TRUE(tintRow(TintShifts{}, 0, sixteen).empty());  // highlights only for a positive tonality
    EXPECT_TRUE(tintRow(TintShifts{}, 6, sixteen).empty());
  }
  TintShifts warm;
  warm.red = 60;
  warm.tonality = -50;
  EXPECT_GT(tintRow(warm, 3, false)[128], 128);  // a positive shift lifts the red midtones
  // The negative tonality is what gives row 6 its entries. At tonality 0 the row is empty and
  // there would be no cell 0 to read.
  EXPECT_EQ(tintRow(warm, 6, false)[0], 0);
}

// The weights start at 0, hold a plateau of 31 from 23 to 42 and are 0 again from 125 on, so
// neither black nor the lighter greys receive grain.
TEST(GrisoldeTables, GrainWeights) {
  const auto w = grainWeights();
  EXPECT_EQ(w[0], 0);
  for (int i = 23; i <= 42; ++i) EXPECT_EQ(w[i], 31) << i;
  EXPECT_EQ(w[125], 0);
  for (int i = 126; i < 256; ++i) EXPECT_EQ(w[i], 0) << i;
}

// The arguments of noise after the generator are mean, type and amount. An amount of 0 must return
// the mean for types 0, 2 and 3, the ends 0 and 255 included.
TEST(GrisoldeGrain, NoiseEdgeCases) {
  GrainRng g(1);
  EXPECT_EQ(noise(g, 128, 2, 0), 128);
  for (int m : {0, 1, 77, 128, 254, 255}) EXPECT_EQ(noise(g, m, 0, 0), m) << m;
  for (int m : {0, 50, 255}) EXPECT_EQ(noise(g, m, 3, 0), m) << m;
  for (int i = 0; i < 20000; ++i) {
    const int n = noise(g, 128, 3, 60);
    // Type 3 folds its top end back to the mean, so 255 must not turn up even at an amount wide
    // enough to reach it.
    ASSERT_NE(n, 255);
    ASSERT_GE(n, 0);
  }
  for (int i = 0; i < 2000; ++i) {
    const int n = noise(g, 128, 0, 10);
    ASSERT_GE(n, 118);
    ASSERT_LE(n, 138);
  }
}

// Mean and spread of n samples.
struct Moments {
  double mean = 0, sd = 0;
};
// Calls sample exactly n times and takes the spread as the root of the mean square less the
// squared mean, so n must be above 0.
template <class F>
Moments moments(int n, F&& sample) {
  double sum = 0, sq = 0;
  for (int i = 0; i < n; ++i) {
    const double v = sample();
    sum += v, sq += v * v;
  }
  const double mean = sum / n;
  return {mean, std::sqrt(sq / n - mean * mean)};
}

// All four runs draw from one generator with a fixed seed, so the figures repeat from run to run,
// and reordering the runs changes them. With 40000 samples the mean's own error is the deviation /
// 200, about 0.14 for the gaussian, well inside its tolerance of 0.6.
TEST(GrisoldeGrain, DistributionsKeepTheirMeanAndSpread) {
  GrainRng g(12345);
  // Gaussian: a part of deviation 20 plus sqrt(m) * a/30: sqrt(400 + 128 * (50/30)^2) = 27.49.
  const Moments gauss = moments(40000, [&] { return noise(g, 128, 1, 50); });
  EXPECT_NEAR(gauss.mean, 128, 0.6);
  EXPECT_NEAR(gauss.sd, 27.49, 0.6);
  // Poisson: mean m, variance m * a / 2 = 1000.
  const Moments poisson = moments(40000, [&] { return noise(g, 100, 2, 20); });
  EXPECT_NEAR(poisson.mean, 100, 0.8);
  EXPECT_NEAR(poisson.sd, std::sqrt(1000.0), 0.8);
  // Uniform over m +- a: deviation a / sqrt(3).
  const Moments uniform = moments(40000, [&] { return noise(g, 128, 0, 60); });
  EXPECT_NEAR(uniform.mean, 128, 0.5);
  EXPECT_NEAR(uniform.sd, 60 / std::sqrt(3.0), 0.5);
  // Laplacian of scale a: deviation a * sqrt(2), the top end folded back to the mean.
  const Moments laplace = moments(40000, [&] { return noise(g, 128, 3, 10); });
  EXPECT_NEAR(laplace.mean, 128, 0.5);
  EXPECT_NEAR(laplace.sd, 10 * std::sqrt(2.0), 0.5);
}

TEST(GrisoldeGrain, GeneratorGivesEvenFifteenBitValues) {
  GrainRng g(1);
  std::vector<int> hist(16, 0);
  int lo = 32767, hi = 0;
  const int n = 160000;
  for (int i = 0; i < n; ++i) {
    const int v = g.next15();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
    lo = std::min(lo, v), hi = std::max(hi, v);
    // The shift by 11 sorts 32768 values into 16 buckets of 2048, each expecting 10000 hits.
    ++hist[v >> 11];
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 32767);
  for (int b = 0; b < 16; ++b) EXPECT_NEAR(hist[b], n / 16, 400) << b;  // about 4 standard deviations
  // Neighbouring values are not correlated.
  GrainRng h(99);
  double prev = h.uniform(), sum = 0;
  for (int i = 0; i < n; ++i) {
    const double v = h.uniform();
    sum += (prev - 0.5) * (v - 0.5);
    prev = v;
  }
  // Dividing by 1/12, the variance of a uniform value, turns the mean product into a correlation.
  // Its chance error is about 1 / sqrt(160000) = 0.0025, so 0.015 leaves ample room.
  EXPECT_NEAR(sum / n / (1.0 / 12), 0, 0.015);
}

TEST(GrisoldeGrain, JumpLandsWhereSteppingDoes) {
  for (std::uint64_t seed : {1ULL, 7ULL, 0x7FFFFFFFULL}) {
    GrainRng walked(seed);
    std::uint64_t at = 0;
    // The distances must ascend, because walked is carried on from one to the next rather than
    // restarted.
    for (std::uint64_t n : {0ULL, 1ULL, 2ULL, 3ULL, 31ULL, 64ULL, 1000ULL, 65537ULL}) {
      while (at < n) walked.next15(), ++at;
      GrainRng jumped(seed);
      jumped.skip(n);
      // Comparing on a copy keeps walked at position n; drawing from it directly would put it four
      // steps ahead of at.
      GrainRng w = walked;
      for (int k = 0; k < 4; ++k) EXPECT_EQ(jumped.next15(), w.next15()) << seed << " +" << n;
    }
    // Jumps compose: 2^40 as 2^39 twice.
    GrainRng a(seed), b(seed);
    a.skip(1ULL << 40);
    b.skip(1ULL << 39), b.skip(1ULL << 39);
    EXPECT_EQ(a.next15(), b.next15());
  }
}

TEST(GrisoldeGrain, FillGivesTheSequenceByValue) {
  // Every value its own entry, so each cell shows which sequence value it took.
  std::vector<std::uint16_t> byValue(32768);
  for (int v = 0; v < 32768; ++v) byValue[std::size_t(v)] = std::uint16_t(v);
  for (int planes : {1, 3})
    for (int n : {0, 1, 3, 4, 5, 8, 13, 37}) {
      GrainRng start(12345);
      start.skip(977);
      // Each plane has n cells and one guard cell, starting at 0, n + 1 and 2n + 2. The filler
      // value does not fit in 15 bits, so a guard that was overwritten cannot go unnoticed.
      std::vector<std::uint16_t> cells(std::size_t(3 * n) + 3, 0xBEEF);
      std::uint16_t* out[3] = {&cells[0], &cells[std::size_t(n) + 1], &cells[std::size_t(2 * n) + 2]};
      start.fill(n, planes, byValue.data(), out);
      // The copy is taken after the fill, so the comparison also requires that fill leaves the
      // generator where it was.
      GrainRng walked = start;
      for (int x = 0; x < n; ++x)
        for (int z = 0; z < planes; ++z) ASSERT_EQ(out[z][x], walked.next15()) << planes << " planes, " << n << ": " << x << "," << z;
      for (int z = 0; z < 3; ++z) EXPECT_EQ(out[z][n], 0xBEEF) << "written past the row";
    }
}

TEST(GrisoldeGrain, FieldBlurFollowsSizeAndZoom) {
  struct Case {
    int size, zoom, radius;
  };
  // The radius is the size less 10, at least 1, divided by the zoom and rounded: 30 / 4 = 7.5
  // gives 8, and a radius of 1 at zoom 3 vanishes to 0.
  const Case cases[] = {{40, 1, 30}, {0, 1, 1}, {10, 1, 1}, {11, 1, 1}, {20, 1, 10}, {40, 2, 15}, {40, 4, 8}, {5, 3, 0}};
  for (const Case& c : cases) EXPECT_EQ(grainBlurRadius(c.size, c.zoom), c.radius) << c.size << " " << c.zoom;
}

// The replacement must round towards zero like the built-in division: -(d + 1) / d is -1 for d
// above 1, where rounding down would give -2. The fixed seed keeps the random numerators
// repeatable.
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
      // The remainder is not negative, so numerators fall in -40000000..39999999, just wide enough
      // for the 39321600 tried above.
      const std::int64_t n = (std::int64_t(std::rand()) << 16 ^ std::rand()) % 80000000 - 40000000;
      ASSERT_EQ(div.div(n), n / d) << n << " / " << d;
    }
  }
}

TEST(GrisoldeTables, RowDividerTruncatesLikeDivision) {
  std::srand(11);
  for (std::int64_t d : std::initializer_list<std::int64_t>{2, 3, 5, 7, 64, 100, 255, 256, 257, 383, 600, 765, 1200, 32767,
                                                             32768, 65535, 65536, 65537, 1000003, 2147483647, -2, -3, -601,
                                                             -2147483647}) {
    ASSERT_TRUE(RowDivider::takes(d)) << d;
    const RowDivider div(d);
    for (std::int64_t n : std::initializer_list<std::int64_t>{0, 1, -1, d - 1, d, d + 1, -d, -(d + 1), 2 * d - 1, 39321600,
                                                             -39321600, 2147483647, -2147483647})
      if (n <= 2147483647 && n >= -2147483647) {
        EXPECT_EQ(div(int(n)), n / d) << n << " / " << d;
      }
    for (int i = 0; i < 20000; ++i) {
      const std::int64_t n = (std::int64_t(std::rand()) << 16 ^ std::rand()) % 4294967295 - 2147483647;
      ASSERT_EQ(div(int(n)), n / d) << n << " / " << d;
    }
  }
  // Divisors 0, 1 and -1 and magnitudes above 2147483647 are refused, so takes must be asked
  // before a RowDivider is built.
  for (std::int64_t d : std::initializer_list<std::int64_t>{0, 1, -1, 2147483648, -2147483648}) EXPECT_FALSE(RowDivider::takes(d)) << d;
}

TEST(GrisoldeTables, RampScalesLikeTheFrameworkScale) {
  // The render's ramps: split and tint transitions, the lith band; a flat ramp and ends given
  // the wrong way round.
  struct Ends {
    int lo, hi, top;
  };
  const Ends ends[] = {{0, 255, 255}, {88 * 128, 168 * 128, 32640}, {-16384, 16384, 32640}, {40, 41, 255},
                       {100, 100, 255}, {200, 50, 255}};
  for (const Ends& e : ends) {
    const Ramp ramp(e.lo, e.hi, e.top);
    // Steps by 1 up to 300, where the small ramps have their ends, then by 97 to cover the 16-bit
    // span quickly.
    for (int v = -300; v <= 65535; v += (v < 300 ? 1 : 97))
      ASSERT_EQ(ramp.at(v), scl(v, e.lo, e.hi, 0, e.top)) << v << " on " << e.lo << ".." << e.hi;
  }
  // The ramp truncates towards zero and does not clamp: 100 * 255 / 200 = 127.5 gives 127, and
  // -100, outside the ends, gives -127.
  EXPECT_EQ(Ramp(0, 200, 255).at(100), 127);
  EXPECT_EQ(Ramp(0, 200, 255).at(-100), -127);
}

TEST(GrisoldeGrain, OneValueSamplesByTheirValueMatchTheDraws) {
  struct Case {
    int mean, type, amount;
  };
  const Case cases[] = {{128, 0, 35}, {128, 3, 35}, {128, 7, 50}, {60, 3, 0}, {200, 0, 100}};
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> t = noiseByValue(c.mean, c.type, c.amount);
    ASSERT_EQ(t.size(), 32768u);
    GrainRng a(11), b(11);
    // Both generators share a seed. One value indexes the table while noise draws from the other,
    // so they stay in step only if noise takes a single value per call.
    for (int i = 0; i < 50000; ++i) ASSERT_EQ(t[std::size_t(a.next15())], noise(b, c.mean, c.type, c.amount)) << c.type << " " << i;
  }
}
