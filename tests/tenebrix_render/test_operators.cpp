// Contrast operators on small planes: clip histogram and equaliser, edge mask, median,
// local extremes, mix and final colour stage.
#include "TXClahe.h"
#include "TXEdge.h"
#include "TXFinal.h"
#include "TXMinMax.h"
#include "TXMix.h"
#include "TXShadows.h"
#include "TXTables.h"

#include "QuoBlur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Values run from 0 to top, both included. The fixed seed makes a run repeatable with one standard
// library, but libraries may map the generator's numbers to a range differently, so tests should
// compare with a computed reference and not with literal samples.
template <class T>
std::vector<T> noise(std::size_t n, int top, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(0, top);
    std::vector<T> v(n);
    for (auto& x : v) x = static_cast<T>(d(rng));
    return v;
}

// Smooth gradient with noise, so that tiles and windows see varied content.
template <class T>
std::vector<T> scene(int w, int h, unsigned seed) {
    constexpr int top = txMax<T>();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-top / 8, top / 8);
    std::vector<T> v(static_cast<std::size_t>(w) * h);
    // At the far corner the gradient and the noise reach at most 1/2 + 1/3 + 1/8 of top, just
    // under full scale. Near the origin the noise goes below 0, so it is the lower clamp that does
    // the work.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[static_cast<std::size_t>(y) * w + x] = static_cast<T>(txClamp((x * top) / w / 2 + (y * top) / h / 3 + d(rng), 0, top));
    return v;
}

// Holds the abort flag together with the run that is given its address, so both live equally long.
// Do not copy a Runner: the copy's run would still refer to the flag of the first one.
struct Runner {
    QuoAbort abort;
    TXRun run;
    explicit Runner(int threads) : run{threads, &abort} {}
};

TEST(ClipHistogram, SpreadsTheExcess) {
    std::uint32_t bins[256] = {1000};
    // The excess is 990 and 990 / 256 = 3. Bin 0 is already at the limit and takes nothing, so the
    // other 255 bins take 3 each, 765 in all, and the remaining 225 go one by one to bins 1 to
    // 225.
    ClipHistogram(bins, 10);
    EXPECT_EQ(bins[0], 10u);
    for (int i = 1; i <= 225; ++i) EXPECT_EQ(bins[i], 4u) << i;
    for (int i = 226; i < 256; ++i) EXPECT_EQ(bins[i], 3u) << i;
}

TEST(ClipHistogram, EndsWhenNoBinCanTakeMore) {
    std::uint32_t full[256];
    for (auto& b : full) b = 100;
    // The bins hold 25600 in all, but 256 bins at limit 10 have room for only 2560. A loop that
    // waits for the excess to reach 0 would never end here.
    ClipHistogram(full, 10);
    for (auto b : full) EXPECT_EQ(b, 100u);  // the mass cannot be clipped: it stays, evenly spread
    std::uint32_t one[256] = {};
    one[7] = 5000;  // more than 256 x limit; limit - excess / 256 would underflow unsigned
    ClipHistogram(one, 3);
    // excess 4997, inc 19, upper 3 - 19 = -16: bin 7 is cut to 3, every other bin is raised to 3
    // and takes 0 - (-16) = 16 of the excess, leaving 4997 - 255 * 16 = 917, which is spread
    // evenly: 3 more each and one more for the first 917 - 3 * 256 = 149 bins.
    std::uint64_t sum = 0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(one[i], i < 149 ? 7u : 6u) << i;
        sum += one[i];
    }
    // The same total from the bins: 149 * 7 + 107 * 6 = 1043 + 642 = 1685, which is 768 + 917.
    EXPECT_EQ(sum, 256u * 3 + 917);
}

TEST(AdaptiveEqualization, LargerLastTilesFinish) {
    // 527 x 527 at Detail 32.0 and Strength 0: the last tiles are 31 pixels wide and high.
    auto v = noise<std::uint8_t>(527 * 527, 255, 1);
    TXAceParams p;
    // Detail is given in tenths, so 320 asks for 32 tiles a side. 527 / 32 gives 16; 31 tiles of
    // 16 cover 496 pixels and the last one takes the other 31.
    p.regions = 320;
    p.clipTenths = txAceClipTenths(320, 0);
    p.percentile = 1;
    p.equalShare = 100;
    // The equaliser works in place, so the input has to be kept for the comparison.
    const auto before = v;
    Runner r(4);
    adaptiveHistogramEqualization<std::uint8_t>({v.data(), 527, 527}, p, r.run);
    // The last row and column of tiles (rows and columns 496..526) are mapped like the others:
    // noise equalised within its tile moves most of its levels.
    auto changedIn = [&](int x0, int y0, int x1, int y1) {
        int changed = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) changed += v[y * 527 + x] != before[y * 527 + x];
        return double(changed) / ((x1 - x0) * (y1 - y0));
    };
    // The corner tile, the bottom strip and the right strip are checked apart, because each has a
    // larger last tile in a different direction and one could fail alone.
    EXPECT_GT(changedIn(496, 496, 527, 527), 0.5);
    EXPECT_GT(changedIn(0, 496, 496, 527), 0.5);
    EXPECT_GT(changedIn(496, 0, 527, 496), 0.5);
    // The very last pixel is the one a loop bound that is one too small would leave out.
    EXPECT_NE(v[526 * 527 + 526], before[526 * 527 + 526]);
}

template <class T>
void aceSameForThreads(const TXAceParams& p) {
    // Neither side is a multiple of the 8 tiles asked for by regions = 80, so uneven tiles are
    // part of the comparison.
    const int w = 203, h = 97;
    auto a = scene<T>(w, h, 3), b = a;
    Runner r1(1), r8(8);
    adaptiveHistogramEqualization<T>({a.data(), w, h}, p, r1.run);
    // The input is the same and only the thread count differs. The planes must be equal in every
    // sample, so no result may depend on how the rows are shared out.
    adaptiveHistogramEqualization<T>({b.data(), w, h}, p, r8.run);
    EXPECT_EQ(a, b);
}

TEST(AdaptiveEqualization, KeepsBlackAndLowBitsAndIgnoresThreadCount) {
    TXAceParams p;
    p.regions = 80;
    p.clipTenths = 40;
    p.percentile = 51;
    p.equalShare = 70;
    p.shadowLift = 20;
    p.highlightPress = 20;
    aceSameForThreads<std::uint8_t>(p);
    aceSameForThreads<std::uint16_t>(p);

    const int w = 64, h = 48;
    auto v = scene<std::uint16_t>(w, h, 5);
    v[10] = 0;
    // A 16-bit sample holds its 8-bit level in v >> 7 and finer detail in the low 7 bits. 127 is
    // the largest value still at level 0, so it has to stay put just as true black does.
    v[11] = 127;
    v[12] = 32768;
    auto before = v;
    Runner r(2);
    adaptiveHistogramEqualization<std::uint16_t>({v.data(), w, h}, p, r.run);
    EXPECT_EQ(v[10], 0);
    EXPECT_EQ(v[11], 127);
    for (std::size_t i = 0; i < v.size(); ++i) {
        ASSERT_LE(v[i], 32768);
        // Only the level may move. If the low bits were lost, a 16-bit picture would come out with
        // 256 steps.
        ASSERT_EQ(v[i] & 127, before[i] & 127) << i;
    }
    // Without this check an equaliser that did nothing at all would pass the lines above.
    EXPECT_NE(v, before);
}

TEST(AdaptiveEqualization, ProcessAceFillsTheLuminanceFirst) {
    // An identity mapping (no clip, no stretch) leaves exactly the luminance of the input.
    std::vector<std::uint16_t> rgb{100, 150, 200, 32768, 32768, 32768, 0, 0, 32768}, plane(3);
    TXAceParams p;
    p.clipTenths = 10;
    Runner r(2);
    // The stride is in bytes: 3 pixels of 3 channels at 2 bytes make 18. The first pixel gives
    // (299 * 100 + 587 * 150 + 114 * 200) / 1000 = 140, and the last gives 114 * 32768 / 1000 =
    // 3735, both rounded down.
    ASSERT_TRUE(processACE<std::uint16_t>({plane.data(), 3, 1}, {rgb.data(), 18, 3}, p, r.run));
    EXPECT_EQ(plane, (std::vector<std::uint16_t>{140, 32768, 3735}));
    // The flag stays raised for what follows, so this check has to be the last one that uses this
    // Runner.
    r.abort.raise();
    EXPECT_FALSE(processACE<std::uint16_t>({plane.data(), 3, 1}, {rgb.data(), 18, 3}, p, r.run));
}

TEST(AdaptiveEqualization, DegenerateTilesGiveDefinedResults) {
    TXAceParams p;
    p.regions = 320;
    p.clipTenths = 20;
    p.percentile = 1;
    p.equalShare = 100;
    Runner r(2);
    // Shorter side below one tile: unchanged.
    auto thin = noise<std::uint8_t>(200 * 2, 255, 7), thinBefore = thin;
    // 2 rows shared among 32 tiles leave less than one row for each, and there is no tile to build
    // a histogram from.
    adaptiveHistogramEqualization<std::uint8_t>({thin.data(), 200, 2}, p, r.run);
    EXPECT_EQ(thin, thinBefore);
    // Tiles whose median is 0 or 255 with shadow lift and highlight press: bounded, not white or black.
    for (int level : {0, 255}) {
        std::vector<std::uint8_t> v(64 * 64, static_cast<std::uint8_t>(level));
        // One grey pixel in a flat plane gives its tile a second level, while the median stays at
        // 0 or 255.
        v[100] = 128;
        p.shadowLift = 40;
        p.highlightPress = 40;
        adaptiveHistogramEqualization<std::uint8_t>({v.data(), 64, 64}, p, r.run);
        if (level == 0) EXPECT_EQ(v[0], 0);
        else EXPECT_GT(v[0], 0);
        for (auto x : v) ASSERT_LE(x, 255);
    }
}

TEST(EdgeMask, StepBorderAndRange) {
    const int w = 6, h = 4;
    // The target starts at 99, a value the expected mask does not contain, so a cell that is never
    // written stands out.
    std::vector<std::uint8_t> s(w * h), d(w * h, 99);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s[y * w + x] = x < 3 ? 0 : 10;
    Runner r(3);
    using Edge8 = TXPlane<const std::uint8_t>;
    // With a default TXBox there is nothing to average, and the returned mean is 0.
    EXPECT_EQ((calcEdgeMask<std::uint8_t, std::uint8_t>(Edge8{s.data(), w, h}, {d.data(), w, h}, false, TXBox{}, r.run)), 0);
    EXPECT_EQ(d[1 * w + 2], 28);  // beside the step, on both sides
    EXPECT_EQ(d[1 * w + 3], 28);
    // Columns 0 to 2 are all 0, so the neighbourhood of column 1 does not reach the step.
    EXPECT_EQ(d[1 * w + 1], 0);
    // The border repeats its inner neighbour instead of keeping old memory.
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(d[x], d[w + x]);
        EXPECT_EQ(d[(h - 1) * w + x], d[(h - 2) * w + x]);
    }
    EXPECT_EQ(d[1 * w], d[1 * w + 1]);

    // A full-range 16-bit step clamps at 32768; clear edges in the box give their mean.
    std::vector<std::uint16_t> s16(w * h), d16(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s16[y * w + x] = x < 3 ? 0 : 32768;
    const int mean = calcEdgeMask<std::uint16_t, std::uint16_t>({s16.data(), w, h}, {d16.data(), w, h}, false, TXBox{0, w, 0, h}, r.run);
    EXPECT_EQ(d16[1 * w + 2], 32768);
    // The mean is given in 8-bit levels: 32768 >> 7 = 256. The flat cells are left out; if they
    // counted, two edge columns out of six would bring it down to 85.
    EXPECT_EQ(mean, 256);
}

TEST(EdgeMask, FlatPlaneAndDirection) {
    const int w = 5, h = 5;
    std::vector<std::uint8_t> s(w * h, 77), d(w * h, 1);
    Runner r(1);
    const int mean = calcEdgeMask<std::uint8_t, std::uint8_t>({s.data(), w, h}, {d.data(), w, h}, false, TXBox{0, w, 0, h}, r.run);
    EXPECT_EQ(mean, 0);
    for (auto v : d) EXPECT_EQ(v, 0);
    calcEdgeMask<std::uint8_t, std::uint8_t>({s.data(), w, h}, {d.data(), w, h}, true, TXBox{}, r.run);
    // With the direction flag set, a cell without any gradient reads 127, the middle of the range,
    // and not 0 as the magnitude does.
    EXPECT_EQ(d[2 * w + 2], 127);
}

// The blurred mask made a band at a time against the magnitude and the framework's blur run
// one after the other, on small and thin planes, short and wide kernels, 1 and 8 threads.
template <class T>
void blurredEdgeMaskMatchesTwoSteps() {
    // The list has planes with no inner pixel at all, planes only a few rows high that 8 threads
    // must share, and some large enough for several bands.
    const std::pair<int, int> sizes[] = {{3, 3}, {2, 9}, {9, 2}, {1, 1}, {4, 57}, {57, 4}, {61, 47}, {130, 9}};
    for (const auto& [X, Y] : sizes) {
        const auto v = scene<T>(X, Y, 4);
        // Radius 0 is the mask without blur; 300 and 2000 reach far past the edges of every plane
        // in the list.
        for (int radius : {0, 1, 10, 60, 300, 2000}) {
            std::vector<T> want(X * Y);
            Runner one(1);
            calcEdgeMask<T, T>({v.data(), X, Y}, {want.data(), X, Y}, false, TXBox{}, one.run);
            // The reference blurs the finished magnitude in place, so calcEdgeMask has to have
            // filled the whole plane before this call.
            fastPreciseGauss(QuoCellPlane{want.data(), static_cast<int>(sizeof(T)), X, Y, 1}, radius, 1, 1);
            for (int threads : {1, 8}) {
                Runner r(threads);
                // A fresh target filled with 7 for every thread count keeps a skipped band from
                // passing on the strength of an earlier result.
                std::vector<T> got(X * Y, 7);
                calcBlurredEdgeMask<T>({v.data(), X, Y}, {got.data(), X, Y}, radius, r.run);
                EXPECT_EQ(got, want) << X << " x " << Y << " radius " << radius << " threads " << threads;
            }
        }
    }
}

TEST(EdgeMask, BlurredInBandsLikeTheTwoSteps) {
    blurredEdgeMaskMatchesTwoSteps<std::uint8_t>();
    blurredEdgeMaskMatchesTwoSteps<std::uint16_t>();
}

TEST(EdgeIntensity, BrightestHalfPercent) {
    std::vector<std::uint8_t> v(1000, 100);
    // 10 of 1000 cells are 1 percent, so the brightest half percent, 5 cells, lies wholly at 255
    // and the result is 0. Once they are back at 100 the plane is flat and the result rises to
    // 154.
    for (int i = 0; i < 10; ++i) v[i] = 255;
    EXPECT_EQ(getEdgeIntensity<std::uint8_t>({v.data(), 100, 10}, true, 4), 0);
    EXPECT_EQ(getEdgeIntensity<std::uint8_t>({v.data(), 100, 10}, false, 4), 0);
    for (int i = 0; i < 10; ++i) v[i] = 100;
    EXPECT_EQ(getEdgeIntensity<std::uint8_t>({v.data(), 100, 10}, true, 1), 154);
    EXPECT_EQ(getEdgeIntensity<std::uint8_t>({v.data(), 100, 10}, true, 7), 154);
}

// Sorts out the whole window for each pixel. Coordinates are clamped, so edge samples count as
// often as the window passes the border. The window has (2r + 1) * (2r + 1) cells, an odd number,
// so size / 2 is the true middle.
template <class T>
int bruteMedian(const std::vector<T>& v, int w, int h, int x, int y, int r) {
    std::vector<int> win;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            // 16-bit samples count as at most 32640 = 255 * 128, the start of the top 8-bit level.
            // A window full of 32768 therefore has the median 32640.
            const int s = v[std::clamp(y + dy, 0, h - 1) * w + std::clamp(x + dx, 0, w - 1)];
            win.push_back(sizeof(T) == 2 ? std::min(s, 32640) : s);
        }
    std::nth_element(win.begin(), win.begin() + win.size() / 2, win.end());
    return win[win.size() / 2];
}

template <class T>
void medianMatchesSorting(int r) {
    const int w = 23, h = 9;
    auto v = noise<T>(w * h, txMax<T>(), 11);
    // The target must be a plane of its own: each median reads neighbours that an in-place pass
    // would already have replaced.
    std::vector<T> d(w * h);
    Runner run(3);
    hMedian<T>({v.data(), w, w, h, 1}, {d.data(), w, w, h, 1}, 1, r, run.run);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(d[y * w + x], bruteMedian(v, w, h, x, y, r)) << x << "," << y << " r " << r;
}

TEST(Median, CentreAndSortedReference) {
    std::vector<std::uint8_t> v{1, 2, 3, 4, 100, 6, 7, 8, 9}, d(9);
    Runner r(1);
    hMedian<std::uint8_t>({v.data(), 3, 3, 3, 1}, {d.data(), 3, 3, 3, 1}, 1, 1, r.run);
    // Sorted, the window is 1, 2, 3, 4, 6, 7, 8, 9, 100. The fifth value is 6, and the outlier 100
    // does not pull it up.
    EXPECT_EQ(d[4], 6);
    // At radius 0 the window is the pixel itself, so the result is the input, with 16-bit values
    // capped at 32640.
    for (int rad : {0, 1, 3}) {
        medianMatchesSorting<std::uint8_t>(rad);
        medianMatchesSorting<std::uint16_t>(rad);
    }
}

TEST(MinMaxFast, RowWindowAndRange) {
    // Scratch and result both need two samples per pixel. The result holds all the minima first
    // and then all the maxima, so the maximum of pixel x is at 5 + x.
    std::vector<std::uint8_t> s{10, 50, 20, 30, 0}, scratch(10), pairs(10);
    Runner r(2);
    calcSpecialMinMaxFast<std::uint8_t>({s.data(), 5, 1}, scratch.data(), pairs.data(), 2, 100, 1.0, r.run);
    // Window 2 reaches 2 / 2 = 1 pixel to each side. Pixel 2 sees 50, 20, 30 and gives 20 and 50;
    // pixel 0 sees 10 twice, because the edge repeats, and then 50.
    const int want[5][2] = {{10, 50}, {10, 50}, {20, 50}, {0, 30}, {0, 30}};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(pairs[x], want[x][0]) << x;
        EXPECT_EQ(pairs[5 + x], want[x][1]) << x;
    }
}

// Separable extremes of the centred window, edges repeated.
template <class T>
std::pair<int, int> bruteExtremes(const std::vector<T>& v, int w, int h, int x, int y, int half) {
    // The minimum starts at the top 8-bit level, 32640 in 16 bits, so a window with only brighter
    // samples reports 32640. The maximum has no such cap and can reach 32768.
    int mn = 255 * txScale<T>(), mx = 0;
    for (int dy = -half; dy <= half; ++dy) {
        int rowMin = 255 * txScale<T>();
        for (int dx = -half; dx <= half; ++dx) {
            const int s = v[std::clamp(y + dy, 0, h - 1) * w + std::clamp(x + dx, 0, w - 1)];
            rowMin = std::min(rowMin, s);
            mx = std::max(mx, s);
        }
        mn = std::min(mn, rowMin);
    }
    return {mn, mx};
}

TEST(MinMaxFast, MatchesWindowSearchAndScalesWithInput) {
    const int w = 70, h = 45;
    auto v = noise<std::uint16_t>(w * h, 32768, 4);
    std::vector<std::uint16_t> scratch(2 * w * h), pairs(2 * w * h), half(2 * w * h);
    Runner r(5);
    // Half windows of 1, 3 and 15: the odd length 7 rounds down to 3 on each side and covers the
    // same pixels as 6.
    for (int win : {2, 7, 30}) {
        calcSpecialMinMaxFast<std::uint16_t>({v.data(), w, h}, scratch.data(), pairs.data(), win, 100, 1.0, r.run);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                auto [mn, mx] = bruteExtremes(v, w, h, x, y, win / 2);
                ASSERT_EQ(pairs[y * w + x], mn);
                ASSERT_EQ(pairs[w * h + y * w + x], mx);
            }
        // A preview at input scale 2 uses half the window, as the tolerance variant does.
        calcSpecialMinMaxFast<std::uint16_t>({v.data(), w, h}, scratch.data(), half.data(), 2 * win, 100, 2.0, r.run);
        // For win 7 the call gets 14 at scale 2, which is again 7 and so 3 pixels to each side.
        // All pairs must match, minima and maxima.
        EXPECT_EQ(half, pairs);
    }
    // The pull-in keeps both extremes inside the sample range and around the pixel.
    calcSpecialMinMaxFast<std::uint16_t>({v.data(), w, h}, scratch.data(), pairs.data(), 9, 1, 1.0, r.run);
    for (int i = 0; i < w * h; ++i) {
        // A pixel above 32640 can have a minimum that is not its own value, because minima are
        // capped, so for such pixels only the end of the range is checked.
        ASSERT_LE(pairs[i], v[i] <= 32640 ? v[i] : 32768);
        ASSERT_GE(pairs[w * h + i], v[i]);
        ASSERT_LE(pairs[w * h + i], 32768);
    }
}

// The tolerance search as the two passes describe it, one pixel at a time.
template <class T>
std::vector<T> toleranceReference(const std::vector<T>& s, const std::vector<T>* mask, int X, int Y, int R, int tol) {
    // The tolerance comes in 8-bit levels and is brought to the sample scale: 20 becomes 20 * 128
    // = 2560 for 16-bit planes.
    tol *= txScale<T>();
    auto radius = [&](int x, int y) {
        if (!mask) return R;
        // The mask sets the reach for each pixel. With R = 30, level 0 gives 60, level 32 gives 60
        // * 127 / 255 = 29, and level 64 gives 0, which is raised to the least reach of 2. Above
        // 64 the factor is fixed at 191 and the reach is 44.
        const int v = (*mask)[y * X + x], level = sizeof(T) == 2 ? v >> 7 : v;
        return std::max(2, (2 * R * (level > 64 ? 191 : 255 - 4 * level)) / 255);
    };
    std::vector<int> tmn(X * Y), tmx(X * Y);
    for (int y = 0; y < Y; ++y)
        for (int x = 0; x < X; ++x) {
            // First pass, along the row: only samples within tol of the pixel's own value c can
            // widen its extremes. The band stays centred on c while the extremes move, so the
            // order of the search does not matter.
            const int c = s[y * X + x], k = radius(x, y);
            int mn = c, M = c;
            for (int j = -k; j <= k; ++j) {
                const int v = s[y * X + std::clamp(x + j, 0, X - 1)];
                if (c - tol <= v && v <= c + tol) M = std::max(M, v), mn = std::min(mn, v);
            }
            tmn[y * X + x] = mn;
            tmx[y * X + x] = M;
        }
    // The first X * Y cells take the minima and the second X * Y the maxima, the layout that
    // calcSpecialMinMax writes.
    std::vector<T> d(2 * X * Y);
    for (int y = 0; y < Y; ++y)
        for (int x = 0; x < X; ++x) {
            // Second pass, along the column, over the results of the first. The band is now
            // centred on the row minimum mn0, for the maxima as well as the minima, so a
            // neighbour's maximum counts only within tol of mn0. Centring it on the pixel or on
            // the row maximum would give other results.
            const int mn0 = tmn[y * X + x], k = radius(x, y);
            int mn = mn0, M = tmx[y * X + x];
            for (int j = -k; j <= k; ++j) {
                // The pixel's own row results are already the starting values.
                if (j == 0) continue;
                const int n = std::clamp(y + j, 0, Y - 1) * X + x, a = tmn[n], b = tmx[n];
                if (a < mn && mn0 - tol <= a && a <= mn0 + tol) mn = a;
                if (b > M && mn0 - tol <= b && b <= mn0 + tol) M = b;
            }
            d[y * X + x] = static_cast<T>(mn);
            d[X * Y + y * X + x] = static_cast<T>(M);
        }
    return d;
}

template <class T>
void toleranceMatchesReference() {
    // Most windows of a smooth scene keep their plain extremes inside the band; windows of noise
    // are searched, and long lines of noise with wide windows take the line's structure instead.
    struct Case {
        int X, Y;
        bool noisy;
        std::vector<int> radii;
        int tol;
    };
    // Each case gives width, height, noise or scene, the radii and the tolerance. The single rows,
    // single columns and single pixel leave one or both passes only repeated edge samples to look
    // at, and radius 60 is wider than its plane.
    const Case cases[] = {
        {45, 38, false, {0, 1, 6, 60}, 20}, {1, 17, false, {0, 5}, 20}, {17, 1, false, {5, 40}, 20},
        {1, 1, false, {3}, 20},             {2, 2, true, {0, 9}, 0},   {29, 23, true, {4, 30}, 40},
        {1300, 3, true, {600}, 25},         {3, 1300, true, {600}, 25},
        // Wide strips of columns and long rows that take the line's structure.
        {40, 600, true, {300}, 25},         {600, 40, true, {300}, 25},
    };
    for (const Case& k : cases) {
        const int X = k.X, Y = k.Y;
        const auto v = k.noisy ? noise<T>(static_cast<std::size_t>(X) * Y, txMax<T>(), 5) : scene<T>(X, Y, 9);
        std::vector<T> mask(X * Y), scratch(2 * X * Y), d(2 * X * Y);
        // 37 and 100 share no factor, so 100 cells in a row take each level from 0 to 99 once.
        // That covers both sides of 64, where the reach formula changes.
        for (int i = 0; i < X * Y; ++i) mask[i] = static_cast<T>((i * 37 % 100) * txScale<T>());
        const TXPlane<const T> m{mask.data(), X, Y};
        for (bool withMask : {false, true})
            for (int R : k.radii) {
                // The slow reference is worked out once for each radius and serves both thread
                // counts.
                const auto want = toleranceReference<T>(v, withMask ? &mask : nullptr, X, Y, R, k.tol);
                for (int threads : {1, 8}) {
                    Runner r(threads);
                    // R is the reach to each side here, not the full window length that
                    // calcSpecialMinMaxFast takes. The null mask gives every pixel the same reach.
                    calcSpecialMinMax<T>({v.data(), X, Y}, scratch.data(), d.data(), withMask ? &m : nullptr, R, k.tol, 1.0, r.run);
                    EXPECT_EQ(d, want) << X << " x " << Y << " mask " << withMask << " R " << R << " threads " << threads;
                }
            }
    }
}

TEST(MinMaxTolerance, MatchesTheTwoPassSearch) {
    toleranceMatchesReference<std::uint8_t>();
    toleranceMatchesReference<std::uint16_t>();
}

// Random planes, masks, radii and tolerances against the two passes: strips of columns full and
// cut, lines shorter than their windows, masks at both ends of their scale (16-bit 32768 is the
// only level 256), windows whose plain extremes lie in the band and windows searched.
template <class T>
void randomPlanesMatchReference() {
    constexpr int top = txMax<T>();
    // The seed differs with the sample size, 8 for 8-bit and 9 for 16-bit, so the two types also
    // run through different sizes and radii.
    std::mt19937 rng(7 + sizeof(T));
    auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    for (int round = 0; round < 48; ++round) {
        // About one side in five is drawn from 1 to 5, and independently for width and height, so
        // thin planes and tiny ones both turn up.
        const int X = pick(0, 4) == 0 ? pick(1, 5) : pick(1, 90), Y = pick(0, 4) == 0 ? pick(1, 5) : pick(1, 90);
        const int spread = pick(0, top), R = pick(0, 3) == 0 ? pick(0, 6) : pick(7, 120), tol = pick(0, 128);
        std::vector<T> v(static_cast<std::size_t>(X) * Y), mask(v.size());
        for (int y = 0; y < Y; ++y)
            for (int x = 0; x < X; ++x) {
                int s = 0;
                // The picture goes by round % 4 and the mask by round % 3, so 12 rounds go through
                // all the pairs and 48 rounds see each pair four times.
                switch (round % 4) {
                case 0: s = pick(0, top); break;                                                    // noise
                case 1: s = (x * top / X + y * top / Y) / 2 + pick(-spread, spread) / 8; break;     // gradient
                case 2: s = ((x / 9 + y / 7) & 1) ? top - pick(0, spread / 4) : pick(0, spread / 4); break;  // edges
                default: s = pick(0, 3) * (top / 3); break;                                         // few values
                }
                // The three masks are the full range, only the two ends, and levels 0 to 80, which
                // put most cells on the steep part of the reach formula up to 64.
                const int m = round % 3 == 0 ? pick(0, top) : round % 3 == 1 ? (pick(0, 1) ? top : 0) : pick(0, 80) * txScale<T>();
                // The gradient with its added spread can leave the range at both ends; the cast
                // would wrap such a value without the clamp.
                v[static_cast<std::size_t>(y) * X + x] = static_cast<T>(std::clamp(s, 0, top));
                mask[static_cast<std::size_t>(y) * X + x] = static_cast<T>(std::clamp(m, 0, top));
            }
        // Odd rounds use the mask, so it meets the gradient and the few-value pictures. It is
        // drawn in even rounds too, and removing that would shift every later random number.
        const bool withMask = round % 2 == 1;
        const TXPlane<const T> m{mask.data(), X, Y};
        std::vector<T> scratch(2 * v.size()), d(2 * v.size());
        Runner r(pick(1, 8));
        calcSpecialMinMax<T>({v.data(), X, Y}, scratch.data(), d.data(), withMask ? &m : nullptr, R, tol, 1.0, r.run);
        EXPECT_EQ(d, toleranceReference<T>(v, withMask ? &mask : nullptr, X, Y, R, tol))
            << "round " << round << ": " << X << " x " << Y << " R " << R << " tol " << tol << " mask " << withMask;
    }
}

TEST(MinMaxTolerance, RandomPlanesMatchTheTwoPassSearch) {
    randomPlanesMatchReference<std::uint8_t>();
    randomPlanesMatchReference<std::uint16_t>();
}

TEST(MinMaxTolerance, ZeroToleranceAndThreads) {
    const int w = 41, h = 29;
    auto v = noise<std::uint8_t>(w * h, 255, 8);
    std::vector<std::uint8_t> scratch(2 * w * h), a(2 * w * h), b(2 * w * h), mask(w * h);
    // Levels 0 to 89 cross 64, so the reach varies between pixels and a thread that took it from
    // the wrong row would show.
    for (int i = 0; i < w * h; ++i) mask[i] = static_cast<std::uint8_t>(i % 90);
    Runner r1(1), r6(6);
    const TXPlane<const std::uint8_t> m{mask.data(), w, h};
    calcSpecialMinMax<std::uint8_t>({v.data(), w, h}, scratch.data(), a.data(), &m, 6, 20, 1.0, r1.run);
    calcSpecialMinMax<std::uint8_t>({v.data(), w, h}, scratch.data(), b.data(), &m, 6, 20, 1.0, r6.run);
    EXPECT_EQ(a, b);
    // Tolerance 0 on distinct values: the extremes are the pixel itself.
    std::vector<std::uint8_t> ramp(w * h);
    // 7 is odd, so any 256 neighbouring values are distinct even where they wrap, as at i = 37
    // where 259 becomes 3. No pixel in the row has an equal neighbour.
    for (int i = 0; i < w * h; ++i) ramp[i] = static_cast<std::uint8_t>((i * 7) % 256);
    calcSpecialMinMax<std::uint8_t>({ramp.data(), w, 1}, scratch.data(), a.data(), nullptr, 3, 0, 1.0, r6.run);
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(a[x], ramp[x]);
        // This plane is w x 1, so its maxima start at w and not at w * h as in the planes above.
        EXPECT_EQ(a[w + x], ramp[x]);
    }
}

TEST(Mix, ModesAndWeights) {
    struct Case {
        // Modes 3 and 4 use half the control: 100 gives (50 * 200 + 50 * 100) / 100 = 150, and 50
        // gives 25 percent and 125. Mode 5 uses the whole control, so 100 is the layer itself.
        int mode, ctl, value, layer, lum, out;
    } cases[] = {
        {3, 18, 100, 200, 100, 150},
        {3, 18, 0, 200, 100, 100},
        {4, 37, 50, 200, 100, 125},
        {5, 29, 100, 200, 100, 200},
    };
    for (const auto& k : cases) {
        TXControls c;
        c[0] = k.mode;
        c[k.ctl] = k.value;
        std::uint8_t base = static_cast<std::uint8_t>(k.lum), layer = static_cast<std::uint8_t>(k.layer), out = 0;
        // The local layer has 16-bit cells even when the other planes are 8-bit, so it cannot
        // share the variable of the other two layers.
        std::uint16_t local = static_cast<std::uint16_t>(k.layer);
        TXLayers<std::uint8_t> L{{&base, 1, 1}, &layer, &layer, &local, nullptr};
        Runner r(1);
        ASSERT_TRUE(calcTheMix(c, L, &out, false, r.run));
        EXPECT_EQ(out, k.out) << "mode " << k.mode;
    }
    // Mix modes: all weights 0 give the luminance; Highlights at 0 stays 0; extrapolation clamps.
    TXControls c;
    c[0] = 7;
    std::uint8_t base[3] = {0, 90, 250}, layer[3] = {255, 255, 0}, out[3];
    std::uint16_t local[3] = {255, 255, 0};
    TXLayers<std::uint8_t> L{{base, 3, 1}, layer, layer, local, nullptr};
    Runner r(1);
    ASSERT_TRUE(calcTheMix(c, L, out, false, r.run));
    EXPECT_EQ(out[1], 90);
    c[70] = 100;
    // In this mode the result is a product with the luminance, so 0 stays 0 even under a layer of
    // 255.
    c[74] = 1;
    ASSERT_TRUE(calcTheMix(c, L, out, false, r.run));
    EXPECT_EQ(out[0], 0);
    c[74] = 0;
    c[71] = 100;
    c[72] = 100;  // weight 300: far beyond the layer
    ASSERT_TRUE(calcTheMix(c, L, out, false, r.run));
    // Luminance 250 over layers of 0: weights 150, 150 and 300 give -125, -125 and -500. Their sum
    // divided by 3 is -250, which clamps to 0; a cast without the clamp would wrap to 6.
    EXPECT_EQ(out[2], 0);
    // A layer the mode needs must be there.
    TXLayers<std::uint8_t> missing{{base, 3, 1}, nullptr, layer, local, nullptr};
    EXPECT_FALSE(calcTheMix(c, missing, out, false, r.run));
}

// The mix of every mode and mix mode against the formula in 64-bit integers, weights past 100
// included, whose 16-bit products pass 2^31; rows of a length no vector width divides.
template <class T>
void mixMatchesIntegerFormula() {
    // A blend can reach 32768 * 450 / 100 = 147456, and times a mask of 32768 that is about 4.8 *
    // 10^9, past the range of 32 bits.
    constexpr std::int64_t max = txMax<T>();
    const int w = 37, h = 3;
    const auto base = noise<T>(w * h, max, 11), dyn = noise<T>(w * h, max, 12), ada = noise<T>(w * h, max, 13), mask = noise<T>(w * h, max, 14);
    const auto local = noise<std::uint16_t>(w * h, max, 15);
    const auto term = [&](const TXControls& c, int wc, int w3, int mc, std::int64_t u, std::int64_t layer, std::int64_t m, bool useMask) {
        // A weight below 1 gives back the luminance before any division, so no rounding loss can
        // creep in.
        if (c[wc] < 1) return u;
        // Mix modes 3 and 4 need the mask. When it is not in use they fall back to the plain blend
        // of mode 0.
        const int mode = (c[mc] == 3 || c[mc] == 4) && !useMask ? 0 : c[mc];
        // The blend is divided by 100 before the mode's own division by max. Both round toward
        // zero, so joining them into one division would change some results by a level.
        const std::int64_t d = (layer * w3 + u * (100 - w3)) / 100;
        switch (mode) {
            // Equal to u + (d - u) * u / max apart from rounding: the change is strongest in
            // bright pixels. Mode 2 weights it with max - u instead and favours the dark ones.
            case 1: return ((max - u + d) * u) / max;
            case 2: return (d * (max - u) + u * u) / max;
            case 3: return (d * m + (max - m) * u) / max;
            case 4: return (u * m + d * (max - m)) / max;
            default: return d;
        }
    };
    std::mt19937 rng(5);
    for (int trial = 0; trial < 60; ++trial) {
        TXControls c;
        // The first six trials run modes 3, 4 and 5 twice each. After that odd trials use 7 and
        // even ones 0, which share the three-layer formula below.
        c[0] = trial < 6 ? 3 + trial % 3 : (trial % 2 ? 7 : 0);
        for (int k : {18, 37, 29}) c[k] = static_cast<int>(rng() % 101);
        // About a quarter of the weights are exactly 0, to take the early return of the formula
        // often. The others go up to 150, past the usual 100.
        for (int k : {70, 71, 72}) c[k] = static_cast<int>(rng() % 4 == 0 ? 0 : rng() % 151);
        for (int k : {74, 76, 78}) c[k] = static_cast<int>(rng() % 5);
        const bool useMask = trial % 3 != 0;
        // The mask is handed over in every trial, so useMask alone must decide whether it has an
        // effect.
        TXLayers<T> L{{base.data(), w, h}, dyn.data(), ada.data(), local.data(), mask.data()};
        std::vector<T> out(w * h);
        Runner r(trial % 4 + 1);
        ASSERT_TRUE(calcTheMix(c, L, out.data(), useMask, r.run));
        for (int i = 0; i < w * h; ++i) {
            const std::int64_t u = base[i];
            std::int64_t v;
            switch (c[0]) {
                // The control is halved in integers first: 75 counts as 37 percent, and 1 as 0,
                // which leaves the luminance.
                case 3: v = c[18] < 1 ? u : ((c[18] / 2) * std::int64_t(dyn[i]) + (100 - c[18] / 2) * u) / 100; break;
                case 4: v = c[37] < 1 ? u : ((c[37] / 2) * std::int64_t(ada[i]) + (100 - c[37] / 2) * u) / 100; break;
                case 5: v = c[29] < 1 ? u : (c[29] * std::int64_t(local[i]) + (100 - c[29]) * u) / 100; break;
                default:
                    // The terms are added without clamping and only the final value is limited.
                    // One layer may overshoot and be balanced by another; clamping each term would
                    // lose that.
                    v = (term(c, 70, (3 * c[70]) / 2, 74, u, dyn[i], mask[i], useMask) + term(c, 71, (3 * c[71]) / 2, 76, u, ada[i], mask[i], useMask) +
                         term(c, 72, 3 * c[72], 78, u, local[i], mask[i], useMask)) / 3;
            }
            ASSERT_EQ(out[i], std::clamp<std::int64_t>(v, 0, max)) << "trial " << trial << " cell " << i << " mode " << c[0];
        }
    }
}

TEST(Mix, EveryModeMatchesTheIntegerFormula) {
    mixMatchesIntegerFormula<std::uint8_t>();
    mixMatchesIntegerFormula<std::uint16_t>();
}

// The row form of the Shadows step against its power formula for every value, with blurred
// values at and past both ends and between, thresholds and strengths from 0 up.
TEST(LocalShadows, RowMatchesThePowerFormula) {
    struct Case {
        int softLight, shadows, intensity;
    } cases[] = {{50, 40, 50}, {0, 40, 50}, {100, 100, 1}, {1, 1, 100}, {73, 100, 3}, {50, 3, 100}};
    // One cell for each value from 0 to 32768, both included, so the index is also the sample
    // value.
    std::vector<std::uint16_t> v(32769), b(32769);
    std::vector<int> res(32769);
    for (int i = 0; i <= 32768; ++i) v[i] = static_cast<std::uint16_t>(i);
    std::mt19937 rng(9);
    for (const Case& k : cases) {
        // For 50, 40, 50 the first field is 8192 and the second is (4000 / 50) * 50 / 250 = 16,
        // divided by 100.0 to 0.16. The divisions before the last are in integers, so 1, 1, 100
        // comes out as exactly 0.
        const TXShadows s{16384.0 * k.softLight / 100, (((100 * k.shadows) / k.intensity) * k.softLight / 250) / 100.0};
        // -1 stands for a random blurred value per cell; the others fill the whole row with one
        // value.
        for (int blurred : {0, 1, 2, 9000, 16384, 32767, 32768, -1}) {
            for (int i = 0; i <= 32768; ++i) b[i] = static_cast<std::uint16_t>(blurred >= 0 ? blurred : static_cast<int>(rng() % 32769));
            txShadowsRow(v.data(), b.data(), 32769, s, res.data());
            // The reference gets the blurred value limited to 1..32767, so the row form has to
            // treat 0 like 1 and 32768 like 32767. The comparison is exact.
            for (int i = 0; i <= 32768; ++i)
                ASSERT_EQ(res[i], txShadowValue(i, std::clamp<int>(b[i], 1, 32767), s))
                    << "v " << i << " b " << b[i] << " soft light " << k.softLight << " shadows " << k.shadows;
        }
    }
}

// One pixel row through the final stage with the luminance of the input as the mixed plane.
template <class T>
std::vector<T> finalOf(const TXControls& c, std::vector<T> rgb, bool dialog = false, const int* tone = nullptr) {
    const int w = static_cast<int>(rgb.size() / 3);
    // The output starts as a copy of the input, so a pixel that the stage leaves alone reads as
    // unchanged.
    std::vector<T> lum(w), out = rgb;
    for (int x = 0; x < w; ++x) lum[x] = static_cast<T>(quoLuma(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]));
    TXFinalArgs<T> a;
    a.P = {lum.data(), w, 1};
    // Strides are counted in bytes, hence the sizeof; the 3 is the step between pixels in samples.
    // The arguments point into local vectors, which live until the call is done.
    a.in = {rgb.data(), static_cast<std::ptrdiff_t>(rgb.size() * sizeof(T)), 3};
    a.out = {out.data(), static_cast<std::ptrdiff_t>(out.size() * sizeof(T)), 3};
    a.dialogUp = dialog;
    a.tone = tone;
    Runner r(1);
    calcTXFinal(c, a, r.run);
    return out;
}

TEST(FinalStage, RoundTripFadeAndSaturation) {
    TXControls c;
    // With neutral controls a colour can still move by one level, since it is split into luma and
    // chroma and put together in integers. Greys come back exactly.
    EXPECT_EQ(finalOf<std::uint8_t>(c, {200, 100, 50, 128, 128, 128}), (std::vector<std::uint8_t>{199, 100, 51, 128, 128, 128}));
    c[64] = 100;
    // At fade 100 the weight of the processed colour is 0, so the input returns without the
    // rounding loss above.
    EXPECT_EQ(finalOf<std::uint8_t>(c, {200, 100, 50, 3, 250, 90}), (std::vector<std::uint8_t>{200, 100, 50, 3, 250, 90}));
    c[64] = 0;
    c[59] = -100;  // Normal: the HSL lightness grey
    auto grey = finalOf<std::uint8_t>(c, {200, 100, 50});
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);
    c[54] = 5;  // a separator value: Normal
    EXPECT_EQ(finalOf<std::uint8_t>(c, {200, 100, 50}), grey);
    c[54] = 42;
    EXPECT_EQ(finalOf<std::uint8_t>(c, {200, 100, 50}), grey);
}

TEST(FinalStage, HighlightAndShadowThresholds) {
    int invert[256];
    // The inverting table moves every grey used below far away, so protected and unprotected
    // pixels are easy to tell apart.
    for (int i = 0; i < 256; ++i) invert[i] = 255 - i;
    struct Case {
        int ctl, value, grey;
        bool kept;
    } cases[] = {
        {60, 55, 200, false},  // lum exactly 255 - h is not protected
        {60, 55, 201, true},
        {62, 40, 40, false},   // lum exactly s is not protected
        {62, 40, 39, true},
    };
    for (const auto& k : cases) {
        TXControls c;
        c[k.ctl] = k.value;
        const auto g = static_cast<std::uint8_t>(k.grey);
        const auto out = finalOf<std::uint8_t>(c, {g, g, g}, false, invert);
        // Just past the threshold the protection is weak. Grey 201 inverts to 54 and becomes (201
        // * 1 + 54 * 54) / 55 = 56. So the test asks only for a difference from the inverted
        // value, not for the original.
        if (k.kept) EXPECT_NE(out[0], 255 - k.grey) << k.ctl << " at " << k.grey;
        else EXPECT_EQ(out[0], 255 - k.grey) << k.ctl << " at " << k.grey;
    }
}

// The final stage pixel by pixel, as its formulas read: tone, chroma, polarize, protected
// colours by hue and saturation, highlight and shadow protection, saturation, saturation mask,
// fade and selection, inside the split view's rectangle.
template <class T>
std::vector<T> finalReference(const TXControls& c, const TXFinalArgs<T>& a) {
    constexpr bool wide = sizeof(T) == 2;
    constexpr int scale = txScale<T>(), top = txMax<T>(), levels = txLevels<T>();
    const int w = a.P.w, h = a.P.h, x0 = a.x0, y0 = a.y0, x1 = x0 + w;
    const TXSplitView view(c, a.dialogUp, a.inputScale, a.splitX, a.splitY, x0, y0, w, h);
    const int polar = c[43], hi = c[60], sh = c[62], sat = c[59], satMask = c[58], fade = c[64];
    const txfinal::Protect p1(c[51], a.color1), p2(c[50], a.color2);
    // The selection counts only with the flag set, the dialog up and a mask present; otherwise the
    // whole plane gets the effect.
    const bool selection = a.selection && a.dialogUp && a.mask.data;
    // Begins with what the output buffer holds now, since some pixels are not written at all. It
    // must therefore run before calcTXFinal changes that buffer.
    std::vector<T> out(a.out.data, a.out.data + static_cast<std::size_t>(w) * h * 3);
    for (int yr = 0; yr < h; ++yr) {
        const int y = y0 + yr, ys = view.sourceY(yr);
        for (int x = x0; x < x1; ++x) {
            // In a split view the pixel shown at x, y may take its colour from another place.
            // Input and luminance are read at xs, ys, while the output is written at x, y.
            const int xs = view.sourceX(x);
            const T* orig = a.in.row(ys - y0) + (xs - x0) * 3;
            T* o = out.data() + (static_cast<std::size_t>(yr) * w + (x - x0)) * 3;
            // Outside the effect rectangle the multi view copies the input from the source
            // position; otherwise the output keeps what it had.
            if (y >= view.bottom || y < view.top || x >= view.right || x < view.left) {
                if (view.multi) std::copy(orig, orig + 3, o);
                continue;
            }
            const int R = orig[0], G = orig[1], B = orig[2], org[3] = {R, G, B};
            int v = a.P.row(ys - y0)[xs - x0];
            // The table has one entry for each level, and the index is limited to it. The entries
            // themselves may lie outside the sample range.
            if (a.tone) v = a.tone[txClamp(v, 0, levels - 1)];
            int cur[3];
            quoWithLuma(quoChroma(R, G, B), v, cur);
            if (polar != 0) {
                // The control is cut to a quarter, so 100 acts as 25 percent. For a grey pixel 3 *
                // cur[0] - cur[1] - cur[2] is the grey itself, and the luma stays the same.
                const int p = polar / 4;
                quoWithLuma(quoChroma(cur[0], cur[1], cur[2]), (p * (3 * cur[0] - cur[1] - cur[2]) + (100 - p) * v) / 100, cur);
            }
            if (c[51] > 0 || c[50] > 0) {
                const int q[3] = {cur[0] / scale, cur[1] / scale, cur[2] / scale};
                int hsl[3];
                // Hue and saturation are taken once, before either protected colour is applied.
                // The second colour is therefore judged by the same hue as the first, though it
                // blends into a result the first may have changed.
                rgb2hslTriple(q[0], q[1], q[2], 255, hsl);
                for (const txfinal::Protect* pr : {&p1, &p2}) {
                    if (pr->amount <= 0) continue;
                    int rgb[3];
                    // The pixel's hue and saturation are given the lightness of the protected
                    // colour, so a darker or lighter shade of that colour is protected too.
                    hsl2rgbTriple(hsl[0], hsl[1], pr->L, 255, rgb);
                    const int dist = std::max({std::abs(rgb[0] - pr->R), std::abs(rgb[1] - pr->G), std::abs(rgb[2] - pr->B)});
                    // At distance 0 t is 255 and the original colour returns in full; it falls to
                    // 0 when the distance reaches the amount. With amount 64, a distance of 32
                    // lies halfway.
                    const int t = txClamp(scl(255 - dist, 255 - pr->amount, 255, 0, 255), 0, 255);
                    for (int k = 0; k < 3; ++k) cur[k] = (t * org[k] + (255 - t) * cur[k]) / 255;
                }
            }
            // Luminance of the input, not of the result, in 8-bit levels: 128000 is the weight sum
            // 1000 times 128. A 16-bit white gives 256, one more than 8-bit white can reach.
            const int L = static_cast<int>(static_cast<unsigned>(299 * R + 587 * G + 114 * B) / (wide ? 128000u : 1000u));
            // The two weights add up to hi, and the original gains as L rises. At L = 256 they are
            // hi + 1 and -1, a slight overshoot that the final clamp takes in.
            if (hi > 0 && L > 255 - hi)
                for (int k = 0; k < 3; ++k) cur[k] = (org[k] * (L - (255 - hi)) + cur[k] * (255 - L)) / hi;
            if (sh > 0 && L < sh)
                for (int k = 0; k < 3; ++k) cur[k] = (cur[k] * L + (sh - L) * org[k]) / sh;
            // Saturation comes after both protections, so it also acts on pixels they have just
            // restored.
            if (sat != 0) quoSaturate(cur, sat, c[54]);
            if (satMask > 0) {
                const int s8[3] = {wide ? R >> 7 : R, wide ? G >> 7 : G, wide ? B >> 7 : B};
                const int mx = std::max({s8[0], s8[1], s8[2]}), mn = std::min({s8[0], s8[1], s8[2]});
                // Saturation of the input colour from 0 to 255. Equal channels are handled first,
                // so the divisor cannot be 0: with 16-bit levels of 256 and 255 it is still 512 -
                // 511 = 1.
                const int S = mx == mn ? 0 : (mx + mn <= 255 ? (mx - mn) * 255 / (mx + mn) : (mx - mn) * 255 / (512 - mx - mn));
                // Strongly saturated colours keep more of the original. The control counts double,
                // so 50 applies the mask fully and 100 goes to 200 percent, beyond the masked
                // colour.
                for (int k = 0; k < 3; ++k)
                    cur[k] = (((cur[k] * (255 - S) + S * org[k]) / 255) * 2 * satMask + (100 - 2 * satMask) * cur[k]) / 100;
            }
            if (fade > 0)
                for (int k = 0; k < 3; ++k) cur[k] = (fade * org[k] + (100 - fade) * cur[k]) / 100;
            if (selection) {
                // The mask is read at the output position, not at the source position used for the
                // colours.
                const int m = a.mask.at(x - x0, yr);
                if (m <= 254)
                    for (int k = 0; k < 3; ++k) cur[k] = (org[k] * (255 - m) + cur[k] * m) / 255;
            }
            // The only clamp of the colour. Every step above works on values that may lie off the
            // scale, and limiting them earlier would change the later blends.
            for (int k = 0; k < 3; ++k) o[k] = static_cast<T>(txClamp(cur[k], 0, top));
        }
    }
    return out;
}

// Random pictures, controls and tone tables that push colours far off the scale (where the
// HSL conversions take their real-number forms), 1 to 8 threads.
template <class T>
void finalMatchesReference() {
    constexpr int top = txMax<T>(), levels = txLevels<T>();
    std::mt19937 rng(21);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<int> tone(levels);
    for (int trial = 0; trial < 150; ++trial) {
        const int w = trial % 5 == 0 ? pick(1, 3) : pick(5, 70), h = pick(1, 6);
        const auto rgb = noise<T>(static_cast<std::size_t>(w) * h * 3, top, 100 + trial);
        const auto lum = noise<T>(static_cast<std::size_t>(w) * h, top, 200 + trial);
        const auto maskBytes = noise<std::uint8_t>(static_cast<std::size_t>(w) * h, 255, 300 + trial);
        const int stretch = pick(0, 2);  // identity, a steep table reaching past both ends, none
        // The steep table runs from -255 to 510 for 8-bit samples, so two thirds of its entries
        // lie outside the range.
        for (int i = 0; i < levels; ++i) tone[i] = stretch == 0 ? i : 3 * i - top;
        TXControls c;
        // Two trials in three protect at least one colour; the third kind takes the path without
        // the hue conversion.
        const bool protect = trial % 3 != 2;
        c[43] = pick(0, 2) ? pick(-100, 100) : 0;
        c[51] = protect ? pick(1, 128) : 0;
        c[50] = protect && pick(0, 1) ? pick(1, 128) : 0;
        c[60] = pick(0, 1) ? pick(1, 255) : 0;
        c[62] = pick(0, 1) ? pick(1, 255) : 0;
        c[59] = pick(-100, 100);
        c[54] = pick(0, 12);
        c[58] = pick(0, 1) ? pick(1, 100) : 0;
        c[64] = pick(0, 2) ? 0 : pick(1, 100);
        c[39] = pick(0, 5);
        c[136] = pick(0, 1);
        std::vector<T> out = rgb;
        TXFinalArgs<T> a;
        a.P = {lum.data(), w, h};
        a.tone = stretch == 2 ? nullptr : tone.data();
        a.color1 = static_cast<std::uint32_t>(rng() & 0xFFFFFF);
        a.color2 = static_cast<std::uint32_t>(rng() & 0xFFFFFF);
        a.dialogUp = pick(0, 3) != 0;
        a.selection = pick(0, 1);
        a.mask = {maskBytes.data(), w, 1};
        a.inputScale = pick(1, 3);
        // The split point is drawn from before the plane to past three times its size, the largest
        // input scale, so it falls inside, outside and on either side.
        a.splitX = pick(-10, 3 * w + 10);
        a.splitY = pick(-10, 3 * h + 10);
        a.in = {rgb.data(), static_cast<std::ptrdiff_t>(w * 3 * sizeof(T)), 3};
        a.out = {out.data(), static_cast<std::ptrdiff_t>(w * 3 * sizeof(T)), 3};
        // The reference reads a.out while it still holds the input; calcTXFinal then writes into
        // the same buffer. Swapping the two calls would start the reference from the finished
        // result.
        const std::vector<T> want = finalReference(c, a);
        Runner r(pick(1, 8));
        calcTXFinal(c, a, r.run);
        ASSERT_EQ(out, want) << "trial " << trial << " " << w << " x " << h;
    }
}

TEST(FinalStage, EveryStepMatchesThePixelFormulas) {
    finalMatchesReference<std::uint8_t>();
    finalMatchesReference<std::uint16_t>();
}

TEST(FinalStage, MultiSplitOnOnePixelBand) {
    TXControls c;
    c[39] = 2;
    c[136] = 1;
    // Half of a one-pixel band is no pixel: the comparison rectangle starts at the pixel itself,
    // which gets the effect of its own position, as without the split.
    const auto out = finalOf<std::uint16_t>(c, {32768, 0, 100}, true);
    EXPECT_EQ(out, finalOf<std::uint16_t>(TXControls{}, {32768, 0, 100}, true));
    // Equality alone would also hold if both calls returned the input, so the effect has to be
    // visible.
    EXPECT_NE(out, (std::vector<std::uint16_t>{32768, 0, 100}));
}

}  // namespace
