// Whole renders: thread counts, depths, passes, masks, the decorations and the dialog's preview
// work, on small test cards.
#include <gtest/gtest.h>

#include <functional>

#include "Fixture.h"

using namespace grisolde;
using grtest::card;
using grtest::defaults;
using grtest::Picture;
using grtest::render;

namespace {

struct Look {
  const char* name;
  std::function<void(Record&)> set;
};

// Every stage at once, and the passes one at a time.
const Look kLooks[] = {
    {"standard", [](Record&) {}},
    {"desaturation", [](Record& r) { r[kMethod] = 1, r[kContrast] = 30; }},
    {"colour filter", [](Record& r) { r[kMethod] = 3, r[kHue] = 20, r[kContrast] = 40; }},
    {"channel mixer", [](Record& r) { r[kMethod] = 4, r[kHue] = 120, r[kGreen] = -20, r[kBlue] = 10; }},
    {"infra-red", [](Record& r) { r[kMethod] = 6, r[kRange] = 200, r[kContrast] = 20; }},
    {"split b/w", [](Record& r) { r[kMethod] = 7, r[kSplitTransition] = 40; }},
    {"fine grain", [](Record& r) { r[kGrain] = 3, r[kGrainIntensity] = 80, r[kGrainSize] = 4, r[kGrainShadows] = 40; }},
    {"rough grain", [](Record& r) { r[kGrain] = 4, r[kGrainIntensity] = 90, r[kGrainSize] = 5; }},
    {"colour grain", [](Record& r) { r[kGrain] = 8, r[kGrainIntensity] = 60, r[kGrainSize] = 15; }},
    {"multigrade", [](Record& r) { r[kMultigrade] = 30, r[kPaperDensity] = 5; }},
    {"dark mist", [](Record& r) { r[kSoften] = 7, r[kSoftRadius] = 8, r[kSoftThreshold] = 60; }},
    {"everything",
     [](Record& r) {
       r[kColorContrast] = 30, r[kMethod] = 3, r[kBrightness] = 20, r[kSelective] = 3;
       r.selective[2][0] = 40, r.selective[5][1] = 60, r.selective[5][4] = 30;
       r[kLab] = 4, r[kAmount] = 40, r[kLabIntensity] = 70, r[kColorize] = 3, r[kTintRed] = 30, r[kTonality] = -40;
       r[kBrighten] = 40, r[kSContrast] = 20, r[kAmplify] = 10, r[kGrain] = 2, r[kGrainIntensity] = 70, r[kGrainSize] = 6;
       r[kMultigrade] = 20, r[kPaperDensity] = 3, r[kSoften] = 3, r[kSoftIntensity] = 60, r[kSoftRadius] = 6;
       r[kMaskKind] = 6, r[kTone] = 100, r[kLimit] = 60, r[kLockVignette] = 1, r[kLockFrame] = 1;
       r.maskSets[kVignetteSet][0] = 160, r.maskSets[kVignetteSet][1] = 40;
       r.maskSets[kFrameSet][0] = 60, r.maskSets[kFrameSet][1] = 20, r.maskSets[kFrameSet][5] = 0x2040A0;
     }},
};

// The tall card is cut into bands that blur the rows they wrote on few threads, and blurred in a
// stage of its own on many.
template <class T>
void expectSameOnEveryThreadCount() {
  for (const Picture<T>& in : {card<T>(61, 47), card<T>(37, 200)})
    for (const Look& look : kLooks) {
      Record rec = defaults();
      look.set(rec);
      const Picture<T> one = render(in, rec, 1);
      for (int threads : {2, 8, 16}) EXPECT_EQ(render(in, rec, threads).px, one.px) << look.name << " " << threads << " " << in.h;
    }
}

// Renders of every look in a row through one kept state, on pictures of changing size, one in
// the dialog with a split view, each twice (the second takes the tables as the first left them):
// nothing a render before left in the state shows through.
template <class T>
void expectKeptStateLikeAFreshOne() {
  RenderState kept;
  const Picture<T> big = card<T>(61, 47), small = card<T>(23, 17);
  int step = 0;
  for (const Look& look : kLooks) {
    Record rec = defaults();
    look.set(rec);
    const Picture<T>& in = step++ % 2 ? small : big;
    const bool dialog = &look == &kLooks[std::size(kLooks) - 1];
    if (dialog) rec[kSplitView] = 3;
    const Picture<T> fresh = render(in, rec, 4, nullptr, nullptr, dialog);
    for (int again = 0; again < 2; ++again)
      EXPECT_EQ(render(in, rec, 4, nullptr, nullptr, dialog, 1, &kept).px, fresh.px) << look.name << " " << again;
  }
  // Large enough for every table: the colour mask's, the grain samples' and the chain's by level.
  // Renders alternate between a base and one setting of it changed, so each table's settings
  // are checked one by one, and the base takes its tables back.
  const Picture<T> large = card<T>(520, 510);
  Record base = defaults();
  base[kSelective] = 3, base.selective[1][0] = 20, base.selective[1][1] = 30, base.selective[4][1] = -40;
  base[kLab] = 5, base[kAmount] = 200, base[kLabIntensity] = 60;
  base[kColorize] = 3, base[kTintRed] = 30, base[kTonality] = -40, base[kBrighten] = 40, base[kSContrast] = 20;
  base[kGrain] = 9, base[kGrainIntensity] = 70, base[kGrainSize] = 20, base[kMultigrade] = 20;
  base[kMaskKind] = 5, base[kLimit] = 120, base[kMaskColor] = 0x2080C0;
  const Picture<T> baseOut = render(large, base, 4);
  const std::function<void(Record&)> changes[] = {
      [](Record& r) { r[kTintRed] = 60; },       [](Record& r) { r[kAmount] = 120; },
      [](Record& r) { r[kBrighten] = -20; },     [](Record& r) { r[kSContrast] = -30; },
      [](Record& r) { r.selective[4][1] = 50; }, [](Record& r) { r[kGrainIntensity] = 30; },
      [](Record& r) { r[kMaskColor] = 0x40C020; }, [](Record& r) { r[kGrainSize] = 35; },
      [](Record& r) { r[kGrain] = 3; },
  };
  for (const auto& change : changes) {
    Record rec = base;
    change(rec);
    EXPECT_EQ(render(large, base, 4, nullptr, nullptr, false, 1, &kept).px, baseOut.px) << &change - changes;
    EXPECT_EQ(render(large, rec, 4, nullptr, nullptr, false, 1, &kept).px, render(large, rec, 4).px) << &change - changes;
  }
  // Another grain seed draws another field.
  EXPECT_EQ(render(large, base, 4, nullptr, nullptr, false, 1, &kept).px, baseOut.px);
  EXPECT_EQ(render(large, base, 4, nullptr, nullptr, false, 2, &kept).px, render(large, base, 4, nullptr, nullptr, false, 2).px);
  EXPECT_GT(kept.bytesHeld(), 0u);
  kept.release();
  EXPECT_EQ(kept.bytesHeld(), 0u);
}

int maxDiff(const Picture<std::uint8_t>& a, const Picture<std::uint8_t>& b) {
  int d = 0;
  for (size_t i = 0; i < a.px.size(); ++i) d = std::max(d, std::abs(int(a.px[i]) - int(b.px[i])));
  return d;
}

}  // namespace

TEST(GrisoldeRender, SameBytesOnEveryThreadCount8) { expectSameOnEveryThreadCount<std::uint8_t>(); }
TEST(GrisoldeRender, SameBytesOnEveryThreadCount16) { expectSameOnEveryThreadCount<std::uint16_t>(); }

TEST(GrisoldeRender, KeptStateGivesTheBytesOfAFreshOne8) { expectKeptStateLikeAFreshOne<std::uint8_t>(); }
TEST(GrisoldeRender, KeptStateGivesTheBytesOfAFreshOne16) { expectKeptStateLikeAFreshOne<std::uint16_t>(); }

TEST(GrisoldeRender, SixteenBitFollowsEightBit) {
  // The chain is the same arithmetic on a 128 times finer scale: results agree within a few steps.
  const Picture<std::uint8_t> in8 = card<std::uint8_t>(40, 30);
  Picture<std::uint16_t> in16(40, 30);
  for (size_t i = 0; i < in8.px.size(); ++i) in16.px[i] = std::uint16_t(in8.px[i] * 128);
  for (const Look& look : kLooks) {
    // Grain draws differ by depth; the mist mask is a hard threshold that tones at the limit cross.
    const std::string name = look.name;
    if (name.find("grain") != std::string::npos || name == "everything" || name == "dark mist") continue;
    Record rec = defaults();
    look.set(rec);
    const auto o8 = render(in8, rec);
    const auto o16 = render(in16, rec);
    int worst = 0;
    for (size_t i = 0; i < o8.px.size(); ++i) worst = std::max(worst, std::abs(o16.px[i] / 128 - int(o8.px[i])));
    EXPECT_LE(worst, 3) << look.name;
  }
}

TEST(GrisoldeRender, AbortStopsTheRender) {
  const Picture<std::uint8_t> in = card<std::uint8_t>(20, 20);
  Picture<std::uint8_t> out = in;
  RenderParams p;
  p.rec = defaults();
  p.rec[kMultigrade] = 10;
  int rows = 0;
  p.testAbort = [&] { return ++rows > 5; };
  Geometry g{0, 0, 20, 20, 20, 20, 1};
  Image<std::uint8_t> img{{in.px.data(), 60, 3}, {out.px.data(), 60, 3}, {}};
  EXPECT_FALSE(renderGrisolde(p, g, img));
}

TEST(GrisoldeRender, SeparatorsActAsOff) {
  const Picture<std::uint8_t> in = card<std::uint8_t>(24, 24);
  const auto plain = render(in, defaults());
  for (auto [n, v] : std::initializer_list<std::pair<int, int>>{{kSoften, 1}, {kSoften, 5}, {kGrain, 1}, {kGrain, 6},
                                                                 {kMaskKind, 4}, {kMaskKind, 8}, {kColorize, 4}}) {
    Record rec = defaults();
    rec[n] = v;
    EXPECT_EQ(render(in, rec).px, plain.px) << n << " = " << v;
  }
}

TEST(GrisoldeRender, GrainFollowsItsSeed) {
  const Picture<std::uint8_t> in = card<std::uint8_t>(40, 30);
  for (int kind : {2, 3, 4, 5, 8}) {
    Record rec = defaults();
    rec[kGrain] = kind, rec[kGrainIntensity] = 80, rec[kGrainSize] = 5;
    const auto a = render(in, rec, 4, nullptr, nullptr, false, 1);
    EXPECT_EQ(render(in, rec, 3, nullptr, nullptr, false, 1).px, a.px) << kind;
    EXPECT_NE(render(in, rec, 4, nullptr, nullptr, false, 2).px, a.px) << kind;
    EXPECT_NE(render(in, defaults()).px, a.px) << kind;
  }
}

TEST(GrisoldeRender, GrainOfIntensityZero) {
  Picture<std::uint8_t> in(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) in.at(x, y)[0] = in.at(x, y)[1] = in.at(x, y)[2] = std::uint8_t(x * 36);
  Record rec = defaults();
  rec[kGrain] = 3, rec[kGrainIntensity] = 0, rec[kGrainSize] = 0, rec[kUniform] = 1;
  const auto grey = render(in, defaults());
  EXPECT_EQ(render(in, rec).px, grey.px);  // uniform: unchanged
  rec[kUniform] = 0;
  const auto out = render(in, rec);
  for (int x = 0; x < 8; ++x) {
    const int c = grey.at(x, 0)[0];
    EXPECT_EQ(out.at(x, 0)[0], c < 128 ? c : 255 - 254 * (255 - c) / 255) << x;
  }
}

TEST(GrisoldeRender, MaskViewShowsTheMask) {
  const Picture<std::uint8_t> in = card<std::uint8_t>(16, 100);
  Record rec = defaults();
  rec[kMaskKind] = 2, rec[kOffset] = 128, rec[kDensity] = 32, rec[kViewN] = 1;
  const auto n = render(in, rec);
  EXPECT_EQ(n.at(5, 2)[0], 255);
  EXPECT_EQ(n.at(5, 97)[0], 0);
  rec[kViewN] = 0, rec[kViewP] = 1, rec[kInvert] = 1;  // P with Invert shows m un-inverted
  EXPECT_EQ(render(in, rec).px, n.px);
}

TEST(GrisoldeRender, NDGradSpreadsTheBrightness) {
  Picture<std::uint8_t> in(4, 100);
  in.fill(90, 140, 200);
  Record rec = defaults();
  rec[kBrightness] = -43, rec[kMaskKind] = 2, rec[kNDGrad] = 1, rec[kOffset] = 128, rec[kDensity] = 64;
  const auto out = render(in, rec);
  Record dark = defaults();
  dark[kBrightness] = -43;
  EXPECT_EQ(out.at(0, 0)[0], grtest::one(90, 140, 200, dark)[0]);         // m = 255 at the top
  EXPECT_EQ(out.at(0, 99)[0], grtest::one(90, 140, 200, defaults())[0]);  // m = 0 at the bottom
}

TEST(GrisoldeRender, VignetteAndFrame) {
  Picture<std::uint8_t> in(100, 80);
  in.fill(150, 150, 150);
  Record rec = defaults();
  rec[kMaskKind] = 9;
  rec.maskSets[kVignetteSet][0] = 128, rec.maskSets[kVignetteSet][1] = 40, rec.maskSets[kVignetteSet][4] = 100;
  EXPECT_EQ(render(in, rec).px, render(in, defaults()).px);  // transparency 100
  rec.maskSets[kVignetteSet][4] = 0;  // black vignette
  auto out = render(in, rec);
  EXPECT_EQ(out.at(0, 0)[0], 0);
  EXPECT_EQ(out.at(50, 40)[0], 150);

  Record fr = defaults();
  fr[kMaskKind] = 10;
  fr.maskSets[kFrameSet][0] = 125, fr.maskSets[kFrameSet][1] = 40, fr.maskSets[kFrameSet][2] = 40;
  fr.maskSets[kFrameSet][5] = 0x0000FF;  // red line
  out = render(in, fr);
  EXPECT_EQ(out.at(0, 0)[0], 255);
  EXPECT_EQ(out.at(99, 79)[0], 255);
  const int o = 125 * 80 / 2000;  // 5: paper columns 0..4 and 95..99
  EXPECT_EQ(out.at(o - 1, 40)[0], 255);
  EXPECT_EQ(out.at(o, 40)[0], 150);  // line and inside margin are 0 pixels on so small a frame
  fr.maskSets[kFrameSet][3] = 1;  // invert: black paper
  EXPECT_EQ(render(in, fr).at(100 - o, 40)[1], 0);
}

TEST(GrisoldeRender, SelectionIsBlendedOnceInBothDepths) {
  Picture<std::uint16_t> in(4, 1);
  in.fill(32000, 16000, 8000);
  const std::vector<std::uint8_t> sel = {255, 128, 0, 64};
  const auto grey = render(in, defaults());
  const auto out = render(in, defaults(), 1, nullptr, &sel, true);
  for (int x = 0; x < 4; ++x) {
    const int a = sel[x];
    const int expect = a == 255 ? grey.at(x, 0)[0] : (32000 * (255 - a) + grey.at(x, 0)[0] * a) / 255;
    EXPECT_EQ(out.at(x, 0)[0], expect) << x;
  }
}

TEST(GrisoldeRender, SplitViewShowsTheComparison) {
  const Picture<std::uint8_t> in = card<std::uint8_t>(40, 20);
  Record rec = defaults();
  rec[kSplitView] = 7;  // B/W Left View: the left half shows plain Y709
  rec[kMethod] = 1;
  const auto out = render(in, rec, 1, nullptr, nullptr, true);
  for (int x : {1, 10, 18}) {
    const std::uint8_t* s = in.at(x, 5);
    EXPECT_EQ(out.at(x, 5)[0], (213 * s[0] + 715 * s[1] + 72 * s[2]) / 1000) << x;
  }
  EXPECT_EQ(out.at(20, 4)[0], 0);    // the dotted divider, even rows black
  EXPECT_EQ(out.at(20, 5)[0], 255);  // odd rows white
  rec[kSplitView] = 2;               // Color Left View: the input untouched
  const auto colour = render(in, rec, 1, nullptr, nullptr, true);
  EXPECT_EQ(std::vector<int>(colour.at(3, 3), colour.at(3, 3) + 3), std::vector<int>(in.at(3, 3), in.at(3, 3) + 3));
  EXPECT_EQ(render(in, rec).px, render(in, [] { Record r = defaults(); r[kMethod] = 1; return r; }()).px);  // no dialog
}

TEST(GrisoldeRender, MultigradeAndSoftenPasses) {
  Picture<std::uint8_t> in(120, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 120; ++x) in.at(x, y)[0] = in.at(x, y)[1] = in.at(x, y)[2] = x < 60 ? 90 : 160;
  Record hard = defaults();
  hard[kMultigrade] = 30;
  const auto plain = render(in, defaults()), edge = render(in, hard);
  EXPECT_LT(edge.at(59, 4)[0], plain.at(59, 4)[0]);  // darker beside the edge
  EXPECT_GT(edge.at(60, 4)[0], plain.at(60, 4)[0]);
  EXPECT_EQ(edge.at(0, 4)[0], plain.at(0, 4)[0]);    // flat six blur radii from it

  Picture<std::uint8_t> flat(16, 16);
  flat.fill(100, 100, 100);
  for (int kind : {2, 3, 4}) {
    Record fog = defaults();
    fog[kSoften] = kind, fog[kSoftRadius] = 10;
    const auto o = render(flat, fog);
    // A flat layer equals the sharp image: c1 = l = 100.
    const int c = 100, l = 100;
    const int A = 255 - (255 - c) * (255 - l) / 255, Bq = 255 - (255 - l * c / 255) * (255 - l) / 255;
    const int expect = kind == 4 ? c : kind == 2 ? 2 * (c / 2 + 64) * l / 255 : (A * l / 255 + Bq) / 2;
    EXPECT_EQ(o.at(8, 8)[0], expect) << kind;
  }
  Record none = defaults();
  none[kMultigrade] = 0, none[kPaperDensity] = 50;
  EXPECT_EQ(render(in, none).px, plain.px);
  EXPECT_GT(maxDiff(render(in, hard), plain), 0);
}

TEST(GrisoldeRender, LargeRendersGiveEachGreyTheColourOfItsPixelAlone) {
  // Big pictures take the Lab effect, Colorize and the tone table of a grey from a table made
  // for the render; a one-pixel render works the pixel through the stages.
  Record rec = defaults();
  rec[kMethod] = 7, rec[kLab] = 5, rec[kAmount] = 200, rec[kLabIntensity] = 60, rec[kColorize] = 3, rec[kTintRed] = 30,
  rec[kTintBlue] = -20, rec[kTonality] = -40, rec[kSaturation] = 10, rec[kBrighten] = 40, rec[kSContrast] = 20;
  auto check = [&](auto zero) {
    using T = decltype(zero);
    const Picture<T> in = card<T>(520, 260), out = render(in, rec, 4);
    for (int y = 0; y < in.h; y += 37)
      for (int x = 0; x < in.w; x += 41) {
        const T* p = in.at(x, y);
        const std::vector<int> alone = grtest::one<T>(p[0], p[1], p[2], rec);
        const T* q = out.at(x, y);
        ASSERT_EQ(std::vector<int>({q[0], q[1], q[2]}), alone) << sizeof(T) * 8 << "-bit " << x << "," << y;
      }
  };
  check(std::uint8_t{});
  check(std::uint16_t{});
}
