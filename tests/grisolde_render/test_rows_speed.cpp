// The fast row kernels against references written pixel by pixel from the stages they replace:
// random runs of odd lengths, 8 and 16 bits, the ends of the cell ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "GRRows.h"
#include "GRTables.h"

using namespace grisolde;

namespace {

// Selective B/W of one pixel as the render's pixel stage computes it, in 64-bit.
void selectivePixel(const SelectiveRun& a, int S, int i, int& r, int& g, int& b) {
  const int r0 = a.r0[i], g0 = a.g0[i], b0 = a.b0[i];
  // Taken once, before the first range. It stays true through the loop, because each range adds
  // one amount to all three channels and a grey pixel copies its bent red to the others.
  const bool grey = r == g && g == b;
  for (int k = 0; k < a.count; ++k) {
    const SelectiveRange& rg = a.ranges[k];
    std::int64_t W;
    // A range with a weight table is a hue range, weighed by the pixel's hue. A null table marks
    // the grey range, which weighs by the darkest and brightest channel.
    if (rg.weight) {
      const int wt = rg.weight[a.hue[i] & 255];
      if (wt < 1) continue;
      // Each product is divided by S on its own, so the truncation is per channel: at S = 128, two
      // terms of 50 * 2 give 0 + 0, while dividing their sum would give 1. The kernel has to drop
      // the same fractions.
      const std::int64_t num = std::int64_t(rg.kR) * r0 / S + std::int64_t(rg.kG) * g0 / S + std::int64_t(rg.kB) * b0 / S;
      // Boost divides before the hue weight multiplies, and both steps truncate: 25500 / 101 =
      // 252, then 252 * 128 / 255 = 126.
      W = num / rg.boost * wt / 255;
    } else {
      // The grey range weighs on the 8-bit scale at both depths. With p = 0 the weight is the
      // smallest channel; with p = 50 and channels 100, 150, 200 it is (100 * 150 + 200 * 50) /
      // 100 = 250.
      const int r8 = r0 / S, g8 = g0 / S, b8 = b0 / S;
      W = (std::min({r8, g8, b8}) * std::int64_t(rg.p + 100) + std::max({r8, g8, b8}) * std::int64_t(rg.p)) / 100;
    }
    // The hue ranges have negative channel weights, so a sum can fall below zero; such a range
    // leaves the pixel as it is.
    if (W <= 0) continue;
    const int add = int(std::int64_t(rg.o) * S * W / 255);
    r += add, g += add, b += add;
    if (rg.curve) {
      // Only the table index is clamped. The blend uses the channel as it stands, and a W above
      // 255 makes 255 - W negative, so the result can land far outside the scale until the clamp
      // after the last range.
      auto bend = [&](int& ch) {
        const int at = std::clamp(ch, 0, rg.curveSize - 1);
        ch = int((std::int64_t(rg.curve[at]) * W + std::int64_t(ch) * (255 - W)) / 255);
      };
      bend(r);
      if (grey) g = b = r;
      else bend(g), bend(b);
    }
  }
  // Clamping waits until all ranges are through. A clamp inside the loop would change what the
  // next range adds to and bends.
  const int max = 255 * S;
  r = std::clamp(r, 0, max), g = std::clamp(g, 0, max), b = std::clamp(b, 0, max);
}

// The eight hue ranges' channel weights and a curve table as the render builds them.
constexpr int kR[8] = {100, 66, 50, -50, -100, -50, 50, 100};
// In each column the three weights add up to 0, or to -1 in the second, so at 8 bits a pixel with
// three equal input cells gets no positive weight and the hue ranges pass it by.
constexpr int kG[8] = {-50, 33, 50, 100, 50, -50, -100, -50};
constexpr int kB[8] = {-50, -100, -100, -50, 50, 100, 50, -50};

// Owns the tables that the ranges in run point into, so it has to outlive the call to the kernel.
struct SelectiveCase {
  std::vector<std::vector<int>> weights, curves;
  SelectiveRun run;
};

}  // namespace

TEST(GrisoldeRowsSpeed, SelectiveMatchesThePixelStage) {
  // The fixed seed makes a failing trial number repeatable with the same standard library. Adding,
  // removing or reordering a draw changes all the cases after it.
  std::mt19937 rng(18);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int compared = 0, refused = 0;
  for (bool sixteen : {false, true}) {
    // The input cells may reach 32768 at 16 bits, a little past the scale's own end of 255 * 128 =
    // 32640.
    const int S = sixteen ? 128 : 1, top = sixteen ? 32768 : 255, max = 255 * S;
    for (int trial = 0; trial < 400; ++trial) {
      const int n = trial % 5 == 0 ? kRun : uni(1, 40);
      // Ranges as the render sets them up: hue ranges in order, the grey range last, some
      // without contrast, some sharing a curve, Boost from Off to full.
      SelectiveCase c;
      SelectiveRun& a = c.run;
      // All curves are built before a range takes a pointer into one. Even trials pass 0 as the
      // second curve argument.
      const int curves = uni(1, 3);
      for (int k = 0; k < curves; ++k) {
        const Table t = selectiveCurve(uni(-100, 100), uni(-300, 300) * (trial & 1), sixteen);
        c.curves.emplace_back(t.begin(), t.end());
      }
      c.weights.resize(8, std::vector<int>(256));
      const bool flatHues = trial % 7 == 0;  // every pixel in one hue
      for (int i = 0; i < 9; ++i) {
        // A quarter of the ranges are left out. The count moves only for those kept, so they lie
        // without gaps and still in order.
        if (uni(0, 3) == 0) continue;
        SelectiveRange& q = a.ranges[a.count++];
        q.o = uni(0, 4) == 0 ? 0 : uni(-100, 100);
        if (uni(0, 3) != 0) {
          const std::vector<int>& t = c.curves[std::size_t(uni(0, curves - 1))];
          q.curve = t.data(), q.curveSize = int(t.size());
        }
        if (i < 8) {
          std::vector<int>& w = c.weights[std::size_t(i)];
          const int from = uni(0, 255), width = uni(0, 120);
          // The window wraps round the hue circle and ends on a zero: from 250 with width 10 it
          // covers 250 to 255 and 0 to 3, and hue 4 gets 0. A width of 0 leaves the whole table at
          // zero.
          for (int h = 0; h <= width; ++h) w[std::size_t((from + h) & 255)] = h == width ? 0 : uni(0, 3) == 0 ? 255 : uni(0, 255);
          // The bit follows the hue range's number i, not its slot in a.ranges, which differ once
          // a range has been left out.
          q.weight = w.data(), q.bit = 1u << i;
          q.kR = kR[i], q.kG = kG[i], q.kB = kB[i];
          q.boost = 101 - (uni(0, 2) == 0 ? 0 : uni(0, 100));
        } else {
          q.p = uni(0, 100);
        }
      }
      std::vector<int> r0(std::size_t(n), 0), g0(r0), b0(r0), hue(r0), r(r0), g(r0), b(r0);
      const bool greyRun = trial % 3 == 0;
      // The last edge lies far past top at 16 bits, as an input cell can hold any value of its
      // type.
      const int edges[] = {0, 1, top - 1, top, sixteen ? 65535 : 255};
      for (int i = 0; i < n; ++i) {
        auto cell = [&] { return uni(0, 9) == 0 ? edges[uni(0, 4)] : uni(0, top); };
        r0[std::size_t(i)] = cell(), g0[std::size_t(i)] = cell(), b0[std::size_t(i)] = cell();
        hue[std::size_t(i)] = flatHues ? 17 : uni(0, 255);
        const int v = uni(0, 9) == 0 ? (uni(0, 1) ? 0 : max) : uni(0, max);
        r[std::size_t(i)] = v;
        g[std::size_t(i)] = greyRun ? v : uni(0, max);
        b[std::size_t(i)] = greyRun ? v : uni(0, max);
      }
      // A hue range's bit is set as soon as one pixel weighs at least 1, the same limit at which
      // the reference skips a range. The grey range has no table and adds no bit.
      unsigned present = 0;
      for (int k = 0; k < a.count; ++k)
        if (const int* w = a.ranges[k].weight)
          for (int i = 0; i < n; ++i) present |= w[hue[std::size_t(i)]] >= 1 ? a.ranges[k].bit : 0;
      a.n = n, a.present = present | (trial % 4 == 0 ? 0xFFu : 0u);  // extra bits only cost time
      a.hue = hue.data(), a.r0 = r0.data(), a.g0 = g0.data(), a.b0 = b0.data();
      // The reference works on copies made before the kernel runs, because the kernel writes its
      // results over r, g and b.
      std::vector<int> er(r), eg(g), eb(b);
      for (int i = 0; i < n; ++i) selectivePixel(a, S, i, er[std::size_t(i)], eg[std::size_t(i)], eb[std::size_t(i)]);
      a.r = r.data(), a.g = g.data(), a.b = b.data();
      if (!selectiveRun(a, sixteen)) {
        ++refused;  // the render redoes such a run pixel by pixel
        continue;
      }
      ++compared;
      for (int i = 0; i < n; ++i) {
        const std::size_t j = std::size_t(i);
        ASSERT_TRUE(r[j] == er[j] && g[j] == eg[j] && b[j] == eb[j])
            << (sixteen ? "16" : "8") << "-bit trial " << trial << " pixel " << i << " of " << n << ": " << r[j] << "," << g[j] << ","
            << b[j] << " against " << er[j] << "," << eg[j] << "," << eb[j];
      }
    }
  }
  // Keeps the test from passing by refusal: of the 800 runs, more than 600 must really be
  // compared.
  EXPECT_GT(compared, 3 * refused) << "the kernel refuses runs the render gives it";
}

TEST(GrisoldeRowsSpeed, SelectiveRefusesWeightsPastItsBounds) {
  // Boost at its top divides by 1: a saturated red weighs 25500 in the red range, past the
  // bound that keeps the bend's products inside 32 bits.
  std::vector<int> weight(256, 255), curve(256);
  for (int i = 0; i < 256; ++i) curve[std::size_t(i)] = 255 - i;
  for (int n : {1, 9}) {
    std::vector<int> r0(std::size_t(n), 0), g0(r0), b0(r0), hue(r0), r(std::size_t(n), 100), g(r), b(r);
    // Only the last pixel is heavy, so with nine pixels the bound must also be checked at the end
    // of the run, not just at its start.
    r0.back() = 255;
    SelectiveRun a;
    a.count = 1;
    a.ranges[0] = SelectiveRange{10, curve.data(), 256, weight.data(), 1u, 100, -50, -50, 1, 0};
    a.n = n, a.present = 1, a.hue = hue.data(), a.r0 = r0.data(), a.g0 = g0.data(), a.b0 = b0.data();
    a.r = r.data(), a.g = g.data(), a.b = b.data();
    EXPECT_FALSE(selectiveRun(a, false)) << n;
    r0.back() = 100;  // weighs 10000: inside
    // The run works in place, so the channels are set afresh and the second call does not depend
    // on what the refused one left in them.
    std::fill(r.begin(), r.end(), 100), std::fill(g.begin(), g.end(), 100), std::fill(b.begin(), b.end(), 100);
    EXPECT_TRUE(selectiveRun(a, false)) << n;
    // 100 + 10 * 10000 / 255 = 492, bent through 255 - v clamped at 0: (0 * 10000 + 492 * (255 - 10000)) / 255 < 0.
    EXPECT_EQ(r.back(), 0) << n;
  }
}

namespace {

// A soften kind of one channel as the render's pixel pass computes it, in 64-bit.
int softenedPixel(int k, int c1, int l, int I, int S) {
  const std::int64_t max = 255 * S, mid = 128 * S;
  std::int64_t v;
  switch (k) {
  case 2: {
    // The branch is chosen by c1 itself, not by the flattened kk. For c1 = l = 100 at 8 bits, kk
    // is 50 + 64 = 114 and the result 2 * 114 * 100 / 255 = 89.
    const std::int64_t kk = c1 / 2 + 64 * S;
    v = c1 < mid ? 2 * kk * l / max : max - 2 * (max - l) * (max - kk) / max;
    break;
  }
  case 3: {
    // The mean of two parts, each truncated step by step. For c1 = l = 100 at 8 bits, A = 161 and
    // Bq = 124, so v = (161 * 100 / 255 + 124) / 2 = (63 + 124) / 2 = 93.
    const std::int64_t A = max - (max - c1) * (max - l) / max, Bq = max - (max - std::int64_t(l) * c1 / max) * (max - l) / max;
    v = (A * l / max + Bq) / 2;
    break;
  }
  case 4: {
    // This kind uses the intensity as the layer's share, at most 90 percent, and returns at once;
    // falling through to the last line would apply the intensity twice.
    const int wt = I * 90 / 100;
    return (c1 * (100 - wt) + l * wt) / 100;
  }
  case 6: v = max - (max - l) * (max - c1) / max; break;
  default: v = std::int64_t(l) * c1 / max; break;
  }
  return I < 100 ? int((c1 * std::int64_t(100 - I) + v * I) / 100) : int(v);
}

template <class T>
void softenAgainstPixels(std::mt19937& rng) {
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  constexpr int S = sizeof(T) == 2 ? 128 : 1, max = 255 * S;
  for (int trial = 0; trial < 600; ++trial) {
    SoftenRun<T> a;
    // The cycles of 5 kinds, 3 for intensity and grey runs, and 4 for length and cell range share
    // no factor, so 600 trials meet each combination ten times.
    const int kinds[] = {2, 3, 4, 6, 7};
    a.kind = kinds[trial % 5];
    a.intensity = trial % 3 == 0 ? 100 : uni(1, 100);
    a.threeLayers = uni(0, 1);
    a.blend = uni(0, 1), a.inputBlend = uni(0, 1), a.greyMix = uni(0, 1);
    // Transparency 0 is drawn on purpose in a third of the trials, since the reference gives it a
    // branch of its own.
    a.vignette = uni(0, 1), a.vigTransparency = uni(0, 2) ? uni(0, 100) : 0;
    a.frame = uni(0, 1), a.frameTransparency = uni(0, 2) ? uni(0, 100) : 0, a.frameInvert = uni(0, 1);
    for (int z = 0; z < 3; ++z) a.vigColor[z] = uni(0, 255) * S, a.frameColor[z] = uni(0, 255) * S;
    // The closing stages also do the clamping. With none of them on, the kernel's values are
    // compared just as the soften kind left them.
    a.closing = a.blend || a.vignette || a.frame;
    ASSERT_TRUE(a.fits());
    const int n = trial % 4 == 0 ? kRun : uni(1, 40);
    // 16-bit tone tables leave pass-1 cells up to 65535.
    const int past = sizeof(T) == 2 && trial % 4 == 3 ? 65535 : max;
    auto cell = [&] { return uni(0, 7) == 0 ? (uni(0, 1) ? 0 : past) : uni(0, past); };
    const bool greyRun = trial % 3 == 1;
    // pass1 is interleaved by pixel, while the layers lie one after another: pixel i of layer z is
    // at z * n + i.
    std::vector<T> pass1(std::size_t(3 * n)), layers(std::size_t(3 * n));
    std::vector<int> r0(std::size_t(n), 0), g0(r0), b0(r0), mask(r0), vig(r0), zone(r0), r(r0), g(r0), b(r0);
    for (int i = 0; i < n; ++i) {
      const std::size_t j = std::size_t(i);
      pass1[3 * j] = T(cell());
      pass1[3 * j + 1] = greyRun ? pass1[3 * j] : T(cell());
      pass1[3 * j + 2] = greyRun ? pass1[3 * j] : T(cell());
      for (int z = 0; z < 3; ++z) layers[std::size_t(z * n + i)] = T(cell());
      r0[j] = cell(), g0[j] = cell(), b0[j] = cell();
      mask[j] = uni(0, 3) == 0 ? 255 * uni(0, 1) : uni(0, 255);
      vig[j] = uni(0, 3) == 0 ? 255 * uni(0, 1) : uni(0, 255);
      zone[j] = uni(0, 2);
    }
    a.n = n, a.pass1 = pass1.data();
    // With a single layer the other two pointers are null, and all three channels must read the
    // first.
    for (int z = 0; z < 3; ++z) a.layer[z] = a.threeLayers || z == 0 ? layers.data() + z * n : nullptr;
    a.r0 = r0.data(), a.g0 = g0.data(), a.b0 = b0.data(), a.mask = mask.data(), a.vig = vig.data(), a.zone = zone.data();
    a.r = r.data(), a.g = g.data(), a.b = b.data();
    softenRun(a);
    for (int i = 0; i < n; ++i) {
      const std::size_t j = std::size_t(i);
      const int c1[3] = {pass1[3 * j], pass1[3 * j + 1], pass1[3 * j + 2]};
      int l[3];
      for (int z = 0; z < 3; ++z) l[z] = layers[std::size_t((a.threeLayers ? z : 0) * n + i)];
      int p[3];
      // For kinds 2 and 3 a grey pixel takes the first layer for all channels, so it stays grey
      // even where the three layers differ.
      const bool grey = (a.kind == 2 || a.kind == 3) && c1[0] == c1[1] && c1[1] == c1[2];
      for (int z = 0; z < 3; ++z) p[z] = softenedPixel(a.kind, c1[z], grey ? l[0] : l[z], a.intensity, S);
      if (a.closing) {
        auto clampAll = [&] {
          for (int& v : p) v = std::clamp(v, 0, max);
        };
        if (a.blend) {
          const int m = mask[j], in[3] = {r0[j], g0[j], b0[j]};
          const int* o = a.inputBlend ? in : c1;
          // The average already carries the factor 255 - m, so below it replaces the whole product
          // o[z] * (255 - m), not just o[z].
          const int avg = (o[0] + o[1] + o[2]) / 3 * (255 - m);
          for (int z = 0; z < 3; ++z) p[z] = (p[z] * m + (a.greyMix && !a.inputBlend ? avg : o[z] * (255 - m))) / 255;
        }
        // The blend can bring back cells up to 65535, so values return to the scale before the
        // vignette and frame mix them with their colours.
        clampAll();
        if (a.vignette)
          for (int z = 0; z < 3; ++z) {
            // A vig of 255 keeps the pixel and 0 gives the target. With p = 200, a black colour
            // and transparency 50 the target is 100.
            const int T0 = a.vigTransparency, target = T0 != 0 ? (p[z] * T0 + a.vigColor[z] * (100 - T0)) / 100 : a.vigColor[z];
            p[z] = (p[z] * vig[j] + target * (255 - vig[j])) / 255;
          }
        if (a.frame && zone[j] != 0)
          for (int z = 0; z < 3; ++z) {
            const int T0 = a.frameTransparency, inv = a.frameInvert;
            // Zone 2 is the line, which ignores transparency. Zone 1 goes to white, or to black
            // when inverted, and keeps T0 percent of the picture.
            if (zone[j] == 2) p[z] = inv ? max - a.frameColor[z] : a.frameColor[z];
            else if (T0 == 0) p[z] = inv ? 0 : max;
            else p[z] = inv ? p[z] * T0 / 100 : (p[z] * T0 + max * (100 - T0)) / 100;
          }
        clampAll();
      }
      ASSERT_TRUE(r[j] == p[0] && g[j] == p[1] && b[j] == p[2])
          << sizeof(T) * 8 << "-bit trial " << trial << " kind " << a.kind << " pixel " << i << ": " << r[j] << "," << g[j] << ","
          << b[j] << " against " << p[0] << "," << p[1] << "," << p[2];
    }
  }
}

}  // namespace

TEST(GrisoldeRowsSpeed, SoftenMatchesThePixelPass) {
  // Soften kinds, intensity, mask blend, vignette and frame, without grain.
  std::mt19937 rng(5);
  softenAgainstPixels<std::uint8_t>(rng);
  softenAgainstPixels<std::uint16_t>(rng);
}

namespace {

template <class T>
void storeAndMultigradeAgainstPixels(std::mt19937& rng) {
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Two limits at 16 bits: storing clamps to what the cell can hold, 65535, while Multigrade
  // clamps to the scale's end, 32640.
  constexpr int S = sizeof(T) == 2 ? 128 : 1, max = 255 * S, cell = sizeof(T) == 2 ? 65535 : 255;
  auto put = [](int v) { return T(v < 0 ? 0 : v > cell ? cell : v); };
  for (int trial = 0; trial < 200; ++trial) {
    const int n = trial % 4 == 0 ? kRun + uni(1, 300) : uni(1, 40);  // past one run, too
    std::vector<int> r(std::size_t(n), 0), g(r), b(r);
    // 16-bit tone tables reach past the scale: the cells keep such values.
    for (int i = 0; i < n; ++i) {
      const std::size_t j = std::size_t(i);
      r[j] = uni(0, 5) == 0 ? (uni(0, 1) ? 0 : cell) : uni(0, max), g[j] = uni(0, max), b[j] = uni(0, 3) == 0 ? r[j] : uni(0, max);
    }
    std::vector<T> pass1(std::size_t(3 * n), T(0)), planes(pass1), layer(std::size_t(n), T(0));
    StoreRun<T> st;
    st.n = n, st.r = r.data(), st.g = g.data(), st.b = b.data(), st.pass1 = pass1.data();
    // The two low bits of the trial number switch the optional outputs; a pointer not set here
    // means that output is not asked for.
    const bool withPlanes = trial & 1, withLayer = trial & 2;
    for (int z = 0; z < 3 && withPlanes; ++z) st.planes[z] = planes.data() + z * n;
    if (withLayer) st.layer = layer.data();
    storeRun(st);
    for (int i = 0; i < n; ++i) {
      const std::size_t j = std::size_t(i);
      const T c[3] = {put(r[j]), put(g[j]), put(b[j])};
      for (int z = 0; z < 3; ++z) {
        ASSERT_EQ(pass1[3 * j + std::size_t(z)], c[z]) << trial << " " << i;
        if (withPlanes) {
          ASSERT_EQ(planes[std::size_t(z * n + i)], c[z]) << trial << " " << i;
        }
      }
      if (withLayer) {
        ASSERT_EQ(layer[j], put((299 * r[j] + 587 * g[j] + 114 * b[j]) / 1000)) << trial << " " << i;
      }
    }
    // Multigrade over cells of the scale, as the pixel pass computes it.
    for (int i = 0; i < n; ++i)
      for (int z = 0; z < 3; ++z) pass1[std::size_t(3 * i + z)] = T(uni(0, 3) == 0 ? max * uni(0, 1) : uni(0, max));
    for (auto& v : layer) v = T(uni(0, max));
    // Multigrade overwrites pass1, so the reference needs the cells as they were.
    const std::vector<T> before = pass1;
    MultigradeRun<T> mg;
    mg.M = trial % 5 == 0 ? 100 * uni(-1, 1) : uni(-100, 100);
    mg.n = n, mg.pass1 = pass1.data(), mg.layer = layer.data();
    for (int z = 0; z < 3 && withPlanes; ++z) mg.planes[z] = planes.data() + z * n;
    multigradeRun(mg);
    for (int i = 0; i < n; ++i) {
      const std::size_t j = std::size_t(i);
      const int r1 = before[3 * j], g1 = before[3 * j + 1], b1 = before[3 * j + 2];
      const int Y = (299 * r1 + 587 * g1 + 114 * b1) / 1000;
      // The distance from the blurred layer is added back: Y = 120, layer 100 and M = 50 give 120
      // + 20 * 50 * 2 / 100 = 140. A negative M pulls Y towards the layer.
      const int L = std::clamp(Y + (Y - int(layer[j])) * mg.M * 2 / 100, 0, max);
      // Both sums are divided by 500 and so are twice the usual chroma; the divisor 2000 below
      // takes that back. The weights cancel for equal channels, so a grey pixel stays grey.
      const int Cb = (500 * b1 - 331 * g1 - 169 * r1) / 500, Cr = (500 * r1 - 418 * g1 - 82 * b1) / 500;
      const int c[3] = {std::clamp(L + 1402 * Cr / 2000, 0, max), std::clamp(L - (714 * Cr + 346 * Cb) / 2000, 0, max),
                        std::clamp(L + 1771 * Cb / 2000, 0, max)};
      for (int z = 0; z < 3; ++z) {
        ASSERT_EQ(pass1[3 * j + std::size_t(z)], c[z]) << sizeof(T) * 8 << "-bit trial " << trial << " pixel " << i;
        if (withPlanes) {
          ASSERT_EQ(planes[std::size_t(z * n + i)], c[z]) << trial << " " << i;
        }
      }
    }
  }
}

}  // namespace

TEST(GrisoldeRowsSpeed, StoreAndMultigradeMatchThePixelPass) {
  std::mt19937 rng(21);
  // Both depths draw from one generator, so a change in the draws at 8 bits also changes the
  // 16-bit cases.
  storeAndMultigradeAgainstPixels<std::uint8_t>(rng);
  storeAndMultigradeAgainstPixels<std::uint16_t>(rng);
}

TEST(GrisoldeRowsSpeed, FilterGreysMatchTheirQuotients) {
  // Color Filter and Split B/W: weighed sums over the weights' sum, and Split B/W's ramp between
  // its two filters by the input's average.
  std::mt19937 rng(13);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (bool sixteen : {false, true}) {
    const int S = sixteen ? 128 : 1, max = 255 * S, top = sixteen ? 32768 : 255;
    for (int trial = 0; trial < 400; ++trial) {
      ConvertRun a;
      a.method = trial % 2 ? 7 : 3;
      for (int k = 0; k < 3; ++k) a.filter[k] = uni(0, 4) == 0 ? 0 : uni(0, 1000), a.highlight[k] = uni(0, 1000);
      if (trial % 9 == 0) a.filter[0] = a.filter[1] = a.filter[2] = 0;  // the average
      // A weight sum of exactly 1 is kept out of the trials, here and for the highlights; a sum of
      // 0 stays in and means the plain average.
      if (a.filter[0] + a.filter[1] + a.filter[2] == 1) a.filter[0] = 2;
      if (a.highlight[0] + a.highlight[1] + a.highlight[2] == 1) a.highlight[0] = 2;
      const int threshold = uni(0, 255), transition = uni(0, 3) == 0 ? 0 : uni(1, 255);
      // The ramp's ends may lie off the scale: threshold 10 with transition 40 runs from -30 to
      // 50. Transition 0 makes both ends equal.
      a.splitLo = (threshold - transition) * S, a.splitHi = (threshold + transition) * S;
      ASSERT_TRUE(a.fits());
      const int n = trial % 5 == 0 ? kRun : uni(1, 40);
      std::vector<int> r0(std::size_t(n), 0), g0(r0), b0(r0), r(r0), g(r0), b(r0);
      for (int i = 0; i < n; ++i) {
        const std::size_t j = std::size_t(i);
        auto cell = [&] { return uni(0, 5) == 0 ? (uni(0, 1) ? 0 : top) : uni(0, top); };
        r0[j] = cell(), g0[j] = uni(0, 3) == 0 ? r0[j] : cell(), b0[j] = cell();
      }
      r = r0, g = g0, b = b0;
      a.n = n, a.r0 = r0.data(), a.g0 = g0.data(), a.b0 = b0.data(), a.r = r.data(), a.g = g.data(), a.b = b.data();
      convertRun(a, sixteen);
      auto weighed = [](const int w[3], std::int64_t R, std::int64_t G, std::int64_t B) {
        const std::int64_t sum = w[0] + w[1] + w[2];
        return sum == 0 ? (R + G + B) / 3 : (w[0] * R + w[1] * G + w[2] * B) / sum;
      };
      for (int i = 0; i < n; ++i) {
        const std::size_t j = std::size_t(i);
        const std::int64_t vA = weighed(a.filter, r0[j], g0[j], b0[j]);
        std::int64_t v = vA;
        if (a.method == 7) {
          const std::int64_t vB = weighed(a.highlight, r0[j], g0[j], b0[j]), a0 = (r0[j] + g0[j] + b0[j]) / 3;
          const std::int64_t lo = a.splitLo, hi = a.splitHi;
          // Equal ends would divide by zero, so the weight is 0 there and the first filter wins.
          // From 88 to 168, an average of 128 gives 255 * 40 / 80 = 127, about half of each
          // filter.
          const std::int64_t wt = hi == lo ? 0 : max * (std::clamp(a0, lo, hi) - lo) / (hi - lo);
          v = a0 < lo ? vA : a0 > hi ? vB : (vB * wt + vA * (max - wt)) / max;
        }
        // Needed at 16 bits, where input cells of 32768 can weigh out above 32640.
        const int e = int(std::clamp<std::int64_t>(v, 0, max));
        ASSERT_TRUE(r[j] == e && g[j] == e && b[j] == e)
            << (sixteen ? "16" : "8") << "-bit method " << a.method << " trial " << trial << " pixel " << i << ": " << r[j] << " against " << e;
      }
    }
  }
}
