// The effect chain on small images: numbers of single stages, neutral settings, thread,
// band and run-to-run agreement, aborts, selections.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "AMRender.h"
#include "AMState.h"
#include "AMWorkers.h"
#include "AmbrelloControls.h"

using namespace ambrello;

namespace {

// The baseline the tests start from: every slider at its initial value, a default working state
// and one thread. The grain seed is fixed so that two renders of the same settings can be compared
// byte by byte; a test then changes just the entries it is about.
AMParams defaults() {
  AMParams p;
  for (int n = 0; n < kValues; ++n) p.v[n] = ctlInit(n);
  defaultWorkingState(p.ws);
  p.grainSeed = 1234;
  p.threads = 1;
  return p;
}

// A tightly packed picture of three interleaved channels, with the source and the result held
// apart. Renders read in and write out, so rendering the same picture twice applies the settings
// to the source again, not to the previous result. An empty mask means no selection is passed on.
template <class T>
struct Picture {
  int W, H;
  std::vector<T> in, out;
  std::vector<uint8_t> mask;
  Picture(int w, int h, const std::function<void(int, int, T*)>& fill) : W(w), H(h), in(size_t(w) * h * 3) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) fill(x, y, &in[(size_t(y) * w + x) * 3]);
    // Starting as a copy means that pixels a render never writes compare equal to the source.
    out = in;
  }
  T* at(int x, int y) { return &out[(size_t(y) * W + x) * 3]; }
};

// Renders rows y0 up to but not including y1 of the picture; a negative y1 means down to the last
// row. With no cache passed, each call gets a new one, so nothing carries over between renders
// unless a test asks for it.
template <class T>
AMResult render(const AMParams& p, Picture<T>& pic, int y0 = 0, int y1 = -1, AMRenderCache* cache = nullptr) {
  if (y1 < 0) y1 = pic.H;
  AMGeometry g;
  g.x0 = 0, g.x1 = pic.W, g.y0 = y0, g.y1 = y1;
  // The full sizes stay those of the whole picture even for a band, so that effects depending on
  // position land where they would in one piece.
  g.W = g.Wf = g.FW = pic.W;
  g.H = g.Hf = g.FH = pic.H;
  AMImage<T> img;
  // The pointers begin at the band's first row, not the picture's. They must move together with
  // g.y0, as must the mask pointer below.
  img.in = pic.in.data() + size_t(y0) * pic.W * 3;
  img.out = pic.out.data() + size_t(y0) * pic.W * 3;
  // Strides count bytes, not samples, hence the factor sizeof(T); the mask has one byte per pixel
  // and needs no factor.
  img.inRowBytes = img.outRowBytes = std::ptrdiff_t(pic.W) * 3 * sizeof(T);
  if (!pic.mask.empty()) {
    img.mask = pic.mask.data() + size_t(y0) * pic.W;
    img.maskRowBytes = pic.W;
  }
  AMRenderCache local;
  return renderAmbrello(cache ? *cache : local, p, g, img);
}

template <class T>
Picture<T> photo(int w, int h) {
  // 16-bit samples are the 8-bit ones times 128, so the brightest here is 255 * 128 = 32640.
  constexpr int S = sizeof(T) == 1 ? 1 : 128;
  return Picture<T>(w, h, [&](int x, int y, T* px) {
    // Each channel follows its own wrapping ramp, so neighbours differ and the picture holds many
    // colours. At x = 5, y = 2 the 8-bit pixel is 41, 60, 27.
    px[0] = T(((x * 7 + y * 3) % 256) * S);
    px[1] = T(((x * 2 + y * 5 + 40) % 256) * S);
    px[2] = T(((x * x + y) % 256) * S);
  });
}

// The colour is taken as given, already on the scale of T: callers with 16-bit pictures multiply
// by 128 themselves.
template <class T>
Picture<T> flat(int w, int h, int r, int g, int b) {
  return Picture<T>(w, h, [&](int, int, T* px) { px[0] = T(r), px[1] = T(g), px[2] = T(b); });
}

// Every effect group alone, and a heavy mix: the settings the agreement tests run.
std::vector<std::pair<const char*, std::function<void(AMParams&)>>> settings() {
  // The names are also keys: two tests below pick entries by comparing strings, so a renamed entry
  // has to be renamed there too. Each entry must visibly change photo() at both depths, because
  // the thread test expects output that differs from the input.
  return {
      {"tone", [](AMParams& p) { p.v[20] = 120, p.v[25] = 40, p.v[22] = 30; }},
      {"toneCurve", [](AMParams& p) { p.ws.cpCount[0] = 3, p.ws.cp[0][2][0] = p.ws.cp[0][2][1] = 159, p.ws.cp[0][1][0] = 60, p.ws.cp[0][1][1] = 100; }},
      {"color", [](AMParams& p) { p.v[45] = 150; }},
      {"bicolor", [](AMParams& p) { p.v[59] = -150; }},
      {"rgb", [](AMParams& p) { p.v[246] = 100, p.v[258] = -100, p.v[253] = 30; }},
      {"saturation", [](AMParams& p) { p.v[82] = 200, p.v[168] = 3; }},
      {"selective", [](AMParams& p) { p.ws.selective[0][0] = 60, p.ws.selective[3][2] = 40, p.ws.selective[8][3] = 50; }},
      {"warmth", [](AMParams& p) { p.v[132] = 60, p.v[34] = -30; }},
      {"summer", [](AMParams& p) { p.v[54] = 80; }},
      {"polarizer", [](AMParams& p) { p.v[24] = 70, p.v[42] = 50, p.v[56] = 20; }},
      {"colorshift", [](AMParams& p) { p.v[50] = 70, p.v[270] = 2, p.v[51] = 20; }},
      {"infrared", [](AMParams& p) { p.v[50] = 100, p.v[270] = 3; }},
      {"grad", [](AMParams& p) { p.v[77] = 80, p.v[76] = 7, p.v[166] = 30, p.v[263] = 50, p.v[242] = 40; }},
      {"ndgrad", [](AMParams& p) { p.v[184] = -150, p.v[227] = 1, p.v[188] = 20; }},
      {"diffusion", [](AMParams& p) { p.v[30] = 70, p.v[31] = 6, p.v[75] = 3, p.v[243] = 40; }},
      {"glow", [](AMParams& p) { p.v[121] = 80, p.v[122] = 5, p.v[33] = 200, p.v[235] = 40; }},
      {"vignette", [](AMParams& p) { p.v[28] = 80, p.v[95] = 40; }},
      {"paper", [](AMParams& p) { p.v[21] = 80, p.v[23] = 10; }},
      {"grain", [](AMParams& p) { p.v[70] = 120, p.v[71] = 8, p.v[134] = 40, p.v[73] = 30; }},
      {"noise", [](AMParams& p) { p.v[70] = 100, p.v[71] = 0, p.v[134] = 100; }},
      {"frame", [](AMParams& p) { p.v[110] = 100, p.v[283] = 1, p.v[264] = 50, p.v[281] = 30; }},
      {"mask", [](AMParams& p) { p.v[1] = 4, p.v[45] = 200, p.v[13] = 30; }},
      {"tonalMask", [](AMParams& p) { p.v[1] = 2, p.v[18] = 90, p.v[159] = 1, p.v[85] = 100, p.v[132] = 80; }},
      {"fade", [](AMParams& p) { p.v[45] = 200, p.v[101] = -40, p.v[203] = 30, p.v[205] = -50; }},
      {"heavy", [](AMParams& p) {
         p.v[20] = 80, p.v[45] = 100, p.v[50] = 60, p.v[270] = 1, p.v[121] = 60, p.v[122] = 8;
         p.v[70] = 100, p.v[71] = 10, p.v[110] = 100;
       }},
  };
}

}  // namespace

TEST(Chain, NeutralSettingsLeaveTheImage) {
  auto p = defaults();
  // The rest of the test means something only if no pass is switched on, so a failure here ends
  // it.
  ASSERT_FALSE(activePasses(p).any());
  auto a = photo<uint8_t>(40, 30);
  const AMResult r = render(p, a);
  EXPECT_FALSE(r.rendered);
  EXPECT_EQ(a.out, a.in);
  auto b = photo<uint16_t>(40, 30);
  render(p, b);
  EXPECT_EQ(b.out, b.in);
  // A tone curve moved and brought back to neutral: nothing changes either.
  p.v[20] = 100, p.v[19] = -100;
  render(p, a);
  EXPECT_EQ(a.out, a.in);
}

TEST(Chain, FadeAtMinusHundredWithoutFrameRendersNothing) {
  auto p = defaults();
  // Two effects are switched on, yet the fade value of -100 leaves no active pass. The frame added
  // afterwards brings pass1 back under the same fade, so the fade does not cancel the frame.
  p.v[45] = 200, p.v[70] = 100, p.v[101] = -100;
  EXPECT_FALSE(activePasses(p).any());
  p.v[110] = 100;
  EXPECT_TRUE(activePasses(p).pass1);
}

TEST(Chain, PreviewOffKeepsTheInputOnlyInThePreview) {
  auto p = defaults();
  p.v[45] = 200;
  p.v[339] = 0;
  p.dialogUp = true;
  auto a = photo<uint8_t>(20, 10);
  render(p, a);
  EXPECT_EQ(a.out, a.in);
  // The second way to hold the effect back: v[339] is on again, and now the split drag together
  // with v[333] at 0 keeps the input.
  p.v[339] = 1, p.splitDrag = true, p.v[333] = 0;
  render(p, a);
  EXPECT_EQ(a.out, a.in);
  // The render after OK applies the effect whatever the check box says.
  p.dialogUp = false, p.splitDrag = false, p.v[339] = 0;
  render(p, a);
  EXPECT_NE(a.out, a.in);
}

TEST(Chain, ColourWarmthOfAGreyPixel) {
  auto p = defaults();
  p.v[132] = 100;
  struct Case {
    int in, r, g, b;
  };
  // The expected shift is half the distance to the nearer end of the scale. For 100 that is 50,
  // giving 150 and 50; for 200 it is half of 55, so 227.5 and 172.5 round to 228 and 173. Green
  // stays put.
  for (const Case c : {Case{100, 150, 100, 50}, Case{200, 228, 200, 173}}) {
    auto a = flat<uint8_t>(4, 4, c.in, c.in, c.in);
    render(p, a);
    EXPECT_EQ(a.at(1, 1)[0], c.r) << c.in;
    EXPECT_EQ(a.at(1, 1)[1], c.g) << c.in;
    EXPECT_EQ(a.at(1, 1)[2], c.b) << c.in;
  }
  // 16-bit: the same stage on the 128-times scale.
  auto b = flat<uint16_t>(4, 4, 100 * 128, 100 * 128, 100 * 128);
  render(p, b);
  // Works out to 12800 * 49024 / 32768 = 19150, a little under 1.5 times the input because 255 *
  // 128 falls short of 32768. Blue below is exactly half, 6400.
  EXPECT_EQ(b.at(0, 0)[0], 12800 * (255 * 128 + 16384) / 32768);
  EXPECT_EQ(b.at(0, 0)[2], 12800 * (0 + 16384) / 32768);
}

TEST(Chain, PlainFrameBands) {
  auto p = defaults();
  // Frame widths are in 4000ths of the shorter side: 250 * 800 / 4000 = 50 pixels. The border and
  // inside widths are 0, so only the white outer band is left.
  p.v[110] = 100, p.v[66] = 250, p.v[29] = 0xFFFFFF, p.v[69] = 0, p.v[65] = 0;
  auto a = flat<uint8_t>(1000, 800, 10, 20, 30);
  render(p, a);
  auto white = [&](int x, int y) { return a.at(x, y)[0] == 255 && a.at(x, y)[1] == 255 && a.at(x, y)[2] == 255; };
  // The probes sit on both sides of each edge: column 49 is the last white one on the left and 950
  // the first on the right.
  for (int x : {0, 49, 950, 999}) EXPECT_TRUE(white(x, 400)) << x;
  for (int x : {50, 500, 949}) EXPECT_FALSE(white(x, 400)) << x;
  for (int y : {0, 49, 750, 799}) EXPECT_TRUE(white(500, y)) << y;
  for (int y : {50, 749}) EXPECT_FALSE(white(500, y)) << y;
  // With the default border and inside widths: border (4 px, black) then inside (16 px, white).
  p.v[69] = 20, p.v[65] = 80;
  auto b = flat<uint8_t>(1000, 800, 10, 20, 30);
  render(p, b);
  // Counting inwards from 50, the border takes columns 50 to 53, the inside 54 to 69, and the
  // picture starts at 70.
  EXPECT_EQ(b.at(50, 400)[0], 0);
  EXPECT_EQ(b.at(53, 400)[0], 0);
  EXPECT_EQ(b.at(54, 400)[0], 255);
  EXPECT_EQ(b.at(69, 400)[0], 255);
  EXPECT_EQ(b.at(70, 400)[0], 10);
}

// The unsoftened mask of a patterned frame on a band of a bigger image, against the rule taken
// pixel by pixel: the pattern's cubic (or nearest) sample displaces the outer, middle and inner
// edges; outside the outer edge and inside the middle one the pixel is off, between them
// border, within the inner edge picture.
TEST(Chain, PatternedFrameMaskFollowsTheDisplacedEdgesAtEveryPixel) {
  // W and H describe the whole picture, x0 to bh the piece that is rendered. The values outer,
  // middle and inner set how strongly each edge is displaced, with 0 for a straight edge; o, b and
  // n are the widths of the three bands in 4000ths of the shorter side.
  struct Case {
    int W, H, x0, y0, bw, bh;
    int type, size, outer, middle, inner, o, b, n;
    bool nearest, borderOnly;
    int threads;
  };
  const Case cases[] = {
      {1000, 600, 0, 0, 1000, 600, 1, 160, 40, 0, 0, 250, 20, 80, false, false, 1},
      {900, 700, 130, 17, 700, 500, 5, 40, 90, 60, 30, 400, 100, 200, false, false, 3},
      {523, 311, 0, 290, 523, 21, 6, 20, 100, 100, 100, 0, 300, 0, false, false, 2},
      {640, 480, 3, 5, 611, 470, 2, 80, 20, 70, 0, 250, 0, 300, true, true, 4},
      {77, 1200, 0, 0, 77, 1200, 3, 10, 50, 0, 96, 900, 50, 120, false, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.W);
    auto p = defaults();
    p.threads = c.threads;
    p.v[110] = 100, p.v[282] = -100;  // no softening: the mask holds the rule's values
    p.v[283] = c.type, p.v[273] = c.size, p.v[264] = c.outer, p.v[271] = c.middle, p.v[272] = c.inner;
    p.v[66] = c.o, p.v[69] = c.b, p.v[65] = c.n, p.v[284] = c.nearest, p.v[285] = c.borderOnly, p.v[279] = 77;
    std::vector<uint8_t> in(size_t(c.bw) * c.bh * 3, 100), out = in;
    AMGeometry g;
    g.x0 = c.x0, g.y0 = c.y0, g.x1 = c.x0 + c.bw, g.y1 = c.y0 + c.bh;
    g.W = g.Wf = g.FW = c.W, g.H = g.Hf = g.FH = c.H;
    AMImage<uint8_t> img;
    img.in = in.data(), img.out = out.data();
    img.inRowBytes = img.outRowBytes = std::ptrdiff_t(c.bw) * 3;
    AMRenderCache cache;
    renderAmbrello(cache, p, g, img);
    // The cache holds the border plane first and the picture plane after it, each the size of the
    // piece; with borderOnly there is just the first.
    ASSERT_EQ(cache.frameMask.size(), size_t(c.bw) * c.bh * (c.borderOnly ? 1 : 2));
    // The pattern's cells: one per (size / 10) pixels of 500, odd counts for the nearest sample.
    const int per = std::max(1, std::min(c.W, c.H) / 500) * c.size;
    // For the first case per is 160, which gives 62 by 37 cells.
    int Wp = std::max(1, c.W * 10 / per), Hp = std::max(1, c.H * 10 / per);
    // Even counts go up by one: the 640 by 480 case has 80 by 60 cells before this line and 81 by
    // 61 after it.
    if (c.nearest) Wp += Wp % 2 == 0, Hp += Hp % 2 == 0;
    ASSERT_EQ(cache.edgeSmall.size(), size_t(Wp) * Hp);
    const Field<uint8_t> small{cache.edgeSmall.data(), Wp, Hp, 1};
    const double unit = std::min(c.W, c.H) / 500.0;
    // A sample of 128 leaves the edge in place. With E = 40 the divisor is 63 * 16 / 100 = 10, so
    // on a shorter side of 600 a sample of 228 moves the edge by 100 * 1.2 / 10 = 12 pixels. The
    // divisor is held at 1 or more because the integer division reaches 0 for E near 100.
    auto disp = [&](int k, int E) { return E ? int((k - 128) * unit / double(std::max(1, (103 - E) * 16 / 100))) : 0; };
    // Each width is rounded down by itself, before any are added: the first case gives 37, 3 and
    // 12 pixels.
    const int m = std::min(c.W, c.H), o = c.o * m / 4000, b = c.b * m / 4000, n = c.n * m / 4000;
    int wrong = 0, border = 0, picture = 0;
    for (int yy = 0; yy < c.bh; ++yy)
      for (int xx = 0; xx < c.bw; ++xx) {
        const int x = c.x0 + xx, y = c.y0 + yy;
        // Sampling uses coordinates in the whole picture, so the piece sees its own part of the
        // pattern. The clamp is needed because a cubic sample can overshoot 0 to 255.
        const int k = std::clamp(igetArrayEx(small, double(small.X) * x / c.W, double(small.Y) * y / c.H, 0, c.nearest ? 0 : 4), 0, 255);
        const int eo = disp(k, c.outer), em = disp(k, c.middle), ei = disp(k, c.inner);
        const int W = c.W, H = c.H;
        int p0 = 0, p1 = 32768;
        // The tests run from the outside in and the order matters: a pixel beyond the outer edge
        // usually satisfies the later conditions too. A positive displacement moves an edge
        // outwards and makes the frame thinner, so 37 pixels with a shift of 12 become 25. A band
        // of width 0 is skipped altogether.
        if (c.o && (y > H - 1 - o + eo || y < o - eo || x < o - eo || x > W - 1 - o + eo)) p1 = 0;
        else if (c.b && (y > H - 1 - o - b + em || y < o + b - em || x < o + b - em || x > W - 1 - o - b + em)) p0 = 32768, p1 = 0;
        else if (c.n && (y > H - 1 - o - b - n + ei || y < o + b + n - ei || x < o + b + n - ei || x > W - 1 - o - b - n + ei)) p1 = 0;
        const size_t at = size_t(yy) * c.bw + xx;
        // Mismatches are counted, not asserted one by one, so a failure gives one number per case
        // instead of a message per pixel.
        wrong += cache.frameMask[at] != p0;
        if (!c.borderOnly) wrong += cache.frameMask[size_t(c.bw) * c.bh + at] != p1;
        border += p0 != 0, picture += p1 != 0;
      }
    EXPECT_EQ(wrong, 0);
    // Guards against a comparison of two empty masks, which would also show no mismatch.
    EXPECT_GT(border + picture, 0);
  }
}

TEST(Chain, GlowDefaultsGlowAbove207) {
  auto p = defaults();
  p.v[121] = 100;
  // Together with the loop below this pins the threshold between 207 and 208.
  for (int level : {200, 207}) {
    auto a = flat<uint8_t>(30, 30, level, level, level);
    render(p, a);
    EXPECT_EQ(a.at(15, 15)[0], level) << level;
  }
  // The blurred glow layer of a flat field lies within a step of full.
  for (int level : {208, 230}) {
    auto a = flat<uint8_t>(30, 30, level, level, level);
    render(p, a);
    EXPECT_GE(a.at(15, 15)[0], 254) << level;
  }
}

TEST(Chain, ColourShiftClassicAtHalfIsTheWeightedMix) {
  auto p = defaults();
  p.v[50] = 50;  // Classic, hue sliders 0: primaries red, green, blue
  auto a = flat<uint8_t>(4, 4, 200, 100, 50);
  render(p, a);
  // With pure primaries the weighted mix of a channel is the channel itself.
  EXPECT_EQ(a.at(0, 0)[0], 200);
  EXPECT_EQ(a.at(0, 0)[1], 100);
  EXPECT_EQ(a.at(0, 0)[2], 50);
  p.v[51] = 85;  // red primary turned to blue-magenta
  // The output still holds 200 from the first render, so a different value also proves that this
  // render wrote the pixel.
  render(p, a);
  EXPECT_NE(a.at(0, 0)[0], 200);
}

TEST(Chain, ColourShiftTablePassesItsSamples) {
  const auto& t = colorShiftTable();
  // The listed numbers are the table entries at hues 0, 16, 32 and so on up to 240.
  const int row0[16] = {9, -2, -20, -34, 63, 49, 33, 18, 3, -4, -9, -15, 1, -198, -210, -228};
  const int row3[16] = {17, -14, 209, 188, 166, 134, 115, 104, 40, 9, -9, -8, 35, 25, 18, -238};
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(t[0][16 * k], row0[k]);
    EXPECT_EQ(t[3][16 * k], row3[k]);
  }
  for (const auto& row : t)
    for (int v : row) {
      EXPECT_GE(v, -246);
      EXPECT_LE(v, 235);
    }
  // Between samples the shifted hue moves smoothly (modulo the circle).
  for (int h = 1; h < 256; ++h) {
    // Folds the step into the range around zero, so a jump across the end of the hue circle counts
    // as small: a raw step of -250 becomes (-250 + 384) % 256 - 128 = 6. Only row 0 is walked.
    const int d = ((t[0][h] + h) - (t[0][h - 1] + h - 1) + 384) % 256 - 128;
    EXPECT_LE(std::abs(d), 16) << h;
  }
}

TEST(Chain, SelectiveGreyRangeAndIntensity) {
  auto p = defaults();
  p.ws.selective[8][0] = 100;  // brighten greys
  auto a = flat<uint8_t>(4, 4, 100, 100, 100);
  render(p, a);
  EXPECT_GT(a.at(0, 0)[0], 100);
  const int brightened = a.at(0, 0)[0];
  p.v[97] = -100;  // the stage gives the pixel back
  // The output still holds the brightened grey here, so reading 100 afterwards shows that it was
  // replaced by the source value.
  render(p, a);
  EXPECT_EQ(a.at(0, 0)[0], 100);
  p.v[97] = 0;
  // A saturated red pixel is no grey: unchanged.
  auto red = flat<uint8_t>(4, 4, 220, 10, 10);
  render(p, red);
  EXPECT_EQ(red.out, red.in);
  EXPECT_GT(brightened, 100);
}

TEST(Chain, MaskViewShowsTheMask) {
  auto p = defaults();
  p.v[16] = -1, p.v[1] = 3;  // linear mask, offset and density 128
  auto a = flat<uint8_t>(8, 64, 50, 60, 70);
  render(p, a);
  // Red and green agree although the source has 50 and 60, so what is shown is the grey mask and
  // not the picture.
  EXPECT_EQ(a.at(0, 0)[0], a.at(0, 0)[1]);
  EXPECT_GT(a.at(3, 0)[0], a.at(3, 63)[0]);  // falls from top to bottom
  EXPECT_EQ(a.at(3, 0)[0], 255);
  EXPECT_EQ(a.at(3, 63)[0], 0);
}

TEST(Chain, SameBytesOnOneAndEightThreadsAndFromRunToRun) {
  for (const auto& [name, set] : settings()) {
    SCOPED_TRACE(name);
    auto p = defaults();
    set(p);
    // Three separate copies, because each result is needed for the comparisons. Neither 61 nor 47
    // divides evenly by 8, so the threads cannot all get equal shares.
    auto one = photo<uint8_t>(61, 47), many = photo<uint8_t>(61, 47), again = photo<uint8_t>(61, 47);
    p.threads = 1;
    ASSERT_TRUE(render(p, one).rendered);
    p.threads = 8;
    render(p, many);
    render(p, again);
    EXPECT_EQ(one.out, many.out);
    EXPECT_EQ(many.out, again.out);
    // Without this, a setting that did nothing would pass the agreement checks above.
    EXPECT_NE(one.out, one.in);
    auto w1 = photo<uint16_t>(33, 29), w8 = photo<uint16_t>(33, 29);
    p.threads = 1;
    render(p, w1);
    p.threads = 8;
    render(p, w8);
    EXPECT_EQ(w1.out, w8.out);
    EXPECT_NE(w1.out, w1.in);
  }
}

TEST(Chain, EightAndSixteenBitsAgreeOnFlatColours) {
  // 16-bit results are the 8-bit ones on the 128 scale, within the rounding of the scale.
  for (const char* name : {"tone", "color", "warmth", "vignette", "frame"}) {
    SCOPED_TRACE(name);
    auto p = defaults();
    // Applies the entry with the wanted name on top of the defaults.
    for (const auto& [n, set] : settings())
      if (std::string(n) == name) set(p);
    auto a = flat<uint8_t>(40, 30, 120, 80, 40);
    auto b = flat<uint16_t>(40, 30, 120 * 128, 80 * 128, 40 * 128);
    render(p, a);
    render(p, b);
    // The tolerance is three 8-bit levels, checked on every channel of every pixel.
    for (size_t i = 0; i < a.out.size(); ++i) ASSERT_NEAR(a.out[i], b.out[i] / 128.0, 3.0) << i;
  }
}

TEST(Chain, BandsGiveTheBytesOfOnePieceWithoutBlurs) {
  for (const char* name : {"tone", "noise", "grad", "vignette", "frame", "selective"}) {
    SCOPED_TRACE(name);
    auto p = defaults();
    for (const auto& [n, set] : settings())
      if (std::string(n) == name) set(p);
    // Blurred layers would see the band's edge: no grain field, no softened frame mask.
    p.v[71] = 0, p.v[283] = 0;
    auto whole = photo<uint8_t>(50, 40), bands = photo<uint8_t>(50, 40);
    render(p, whole);
    // The bands are rows 0 to 14, 15 to 29 and 30 to 39, the last one cut short by the minimum.
    // Each call has its own cache, so no band can lean on what another computed.
    for (int y = 0; y < 40; y += 15) render(p, bands, y, std::min(40, y + 15));
    EXPECT_EQ(whole.out, bands.out);
  }
}

TEST(Chain, AbortStopsEveryPassWithoutWaiting) {
  auto p = defaults();
  p.v[45] = 200, p.v[21] = 50, p.v[30] = 50, p.v[121] = 50;
  std::atomic<int> calls{0};
  // Answers no three times and yes from the fourth call on. The counter is atomic because several
  // of the eight workers may ask at once.
  p.hooks.testAbort = [&] { return ++calls > 3; };
  p.threads = 8;
  auto a = photo<uint8_t>(64, 200);
  const AMResult r = render(p, a);
  EXPECT_FALSE(r.completed);
  // Rows past the abort keep the input copy.
  EXPECT_EQ(a.at(10, 199)[0], a.in[(size_t(199) * 64 + 10) * 3]);
}

TEST(Chain, EdgeDisplacementAndTinyImagesStayDefined) {
  auto p = defaults();
  // Displacements of 100, 97 and 99 all bring the divisor worked out in the patterned frame test
  // down to its floor of 1, the largest movement the edges can get.
  p.v[110] = 100, p.v[283] = 2, p.v[264] = 100, p.v[271] = 97, p.v[272] = 99, p.v[281] = 200, p.v[282] = 50;
  // There are no expectations in this loop: it passes if the renders come back, even for a picture
  // three pixels wide.
  for (int size : {3, 40, 120}) {
    auto a = photo<uint8_t>(size, size + 1);
    render(p, a);
  }
  p.v[283] = 6, p.v[279] = 4242;
  auto a = photo<uint8_t>(80, 60), b = photo<uint8_t>(80, 60);
  // Each render gets a new cache, so the equal result comes from the number 4242 and not from a
  // stored edge.
  render(p, a);
  render(p, b);
  EXPECT_EQ(a.out, b.out);  // the edit field's number reproduces the random edge
}

TEST(Chain, SelectionPreviewMixesTheSourceInTheDialog) {
  auto p = defaults();
  p.v[45] = 250;
  p.dialogUp = true, p.selectionPreview = true;
  auto a = photo<uint8_t>(20, 10);
  a.mask.assign(20 * 10, 255);
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 10; ++y) a.mask[size_t(y) * 20 + x] = 0;
  render(p, a);
  EXPECT_EQ(a.at(2, 2)[0], a.in[(2 * 20 + 2) * 3]);
  bool changed = false;
  // Looks at ten selected pixels because a single one might keep its red value by chance.
  for (int x = 10; x < 20; ++x) changed |= a.at(x, 5)[0] != a.in[(5 * 20 + x) * 3];
  EXPECT_TRUE(changed);
}

TEST(Chain, SplitViewWithMultiOnANarrowPreview) {
  auto p = defaults();
  p.v[45] = 250;
  p.dialogUp = true, p.v[39] = 2, p.v[136] = 1;
  // At width 1 a half can be empty, and at 31 the halves are unequal. As above, the renders only
  // have to return.
  for (int w : {1, 2, 31}) {
    auto a = photo<uint8_t>(w, 9);
    render(p, a);
  }
  // Right view: the left half keeps the source, the right half is processed.
  p.v[136] = 0;
  auto a = photo<uint8_t>(40, 10);
  render(p, a);
  EXPECT_EQ(a.at(5, 3)[1], a.in[(3 * 40 + 5) * 3 + 1]);
}

// In a split view the later passes' layers (paper, diffusion) take the unprocessed half as it
// is: a work cache left over from another picture changes nothing.
TEST(Chain, SplitViewLayersDoNotDependOnAnEarlierRender) {
  auto p = defaults();
  p.v[45] = 150, p.v[21] = 80, p.v[30] = 60, p.v[31] = 4;
  p.dialogUp = true;
  for (int split : {2, 4}) {
    SCOPED_TRACE(split);
    p.v[39] = split;
    auto fresh = photo<uint8_t>(40, 30);
    render(p, fresh);
    AMRenderCache used;
    auto other = flat<uint8_t>(40, 30, 255, 255, 255);
    auto q = p;
    // Without the split the white picture is processed over its full width, so the cache is filled
    // on both sides. It has the same size as the real picture, so leftovers would fit and show up
    // in the comparison.
    q.v[39] = 0;
    render(q, other, 0, -1, &used);
    auto again = photo<uint8_t>(40, 30);
    render(p, again, 0, -1, &used);
    EXPECT_EQ(again.out, fresh.out);
  }
}
