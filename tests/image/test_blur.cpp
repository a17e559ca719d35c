/*
 * Checks the recursive and the precise Gaussian blur, and the luma extraction, against plain
 * scalar code. The reference functions work on one line at a time and return a blurred copy, while
 * the tested functions change the plane in place, so the expected result has to be computed first.
 * Comparisons are exact except for constant planes under the three blur variants, where one level
 * is allowed. The same data are run over many shapes, cell sizes, thread counts and edge modes,
 * since those decide how lines are grouped and shared out. The luma tests at the end use a small
 * synthetic input and QuoArrays as source and destination.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "QuoBlur.h"

namespace {

// Values lie in 0..maxv inclusive. The generator's sequence is fixed by the C++ standard and the
// reduction is a plain remainder, so a seed gives the same cells with any standard library and a
// failure can be repeated.
template <class T>
std::vector<T> noise(size_t n, int maxv, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<T> v(n);
    for (T& x : v) x = T(rng() % (maxv + 1));
    return v;
}

// The plane only points at the vector's cells: the vector must outlive it and must not be resized
// while it is in use. The cell size comes from T, which is how the tests choose between 8 and 16
// bits.
template <class T>
QuoCellPlane plane(std::vector<T>& v, int X, int Y, int Z) {
    return {v.data(), int(sizeof(T)), X, Y, Z};
}

// One line of the recursive blur written out plainly, index clamped at the far end.
void referenceLine(std::vector<double>& p, const QuoGaussCoeffs& c, int w, bool edge, int maxv) {
    const int L = int(p.size());
    double y1, y2, y3;
    // Third-order recursion over the last three outputs, y1 being the newest. The history must be
    // set before the first call. It keeps the unrounded results; only what goes into the line is
    // truncated.
    auto step = [&](double v) {
        const double y = c.B * v + c.c1 * y1 + c.c2 * y2 + c.c3 * y3;
        y3 = y2, y2 = y1, y1 = y;
        return y;
    };
    // Conversion to int drops the fraction, so 99.9 is stored as 99. The tested code has to
    // truncate in the same way for the exact comparisons to hold.
    auto store = [&](double y) { return double(std::clamp(int(y), 0, maxv)); };
    if (edge) {
        y1 = y2 = y3 = p[0];
        // When the coefficients add up to 1, feeding p[0] to a history of p[0] changes it by
        // rounding at most. The steps are still made so that the last bits agree.
        for (int i = 0; i < 2 * w; ++i) step(p[0]);
    } else {
        // Without the edge mode the warm-up runs through the line's own start in reverse, from
        // cell 2 * w down to cell 1, as if the line were mirrored at cell 0. On lines shorter than
        // that the index stays at the last cell.
        y1 = y2 = y3 = p[std::min(2 * w, L - 1)];
        for (int i = 2 * w; i >= 1; --i) step(p[std::min(i, L - 1)]);
    }
    // The forward pass overwrites the line, so the backward pass below filters stored, truncated
    // values and not the original cells.
    for (int k = 0; k < L; ++k) p[k] = store(step(p[k]));
    if (edge)
        for (int i = 0; i < w; ++i) step(p[L - 1]);
    for (int k = L - 1; k >= 0; --k) p[k] = store(step(p[k]));
}

// Blurs each channel on its own, first the rows and then the columns of the result. The order
// matters, because values are truncated to whole cells in between; swapping the passes would give
// slightly different planes. The vector is taken by value, so the caller's cells stay as they were
// for the function under test.
template <class T>
std::vector<T> referenceGauss(std::vector<T> v, int X, int Y, int Z, int radius, bool edge) {
    const QuoGaussCoeffs c = gaussCoeffs(radius);
    // The upper limit for 16-bit cells is 32768, not 65535, matching the range that the tests pass
    // to noise.
    const int w = gaussWarmup(X, Y, radius), maxv = sizeof(T) == 1 ? 255 : 32768;
    // Channels are interleaved: with X = 37 and Z = 3, channel 2 of cell (1, 1) is at (37 + 1) * 3
    // + 2 = 116.
    auto at = [&](int x, int y, int z) -> T& { return v[(size_t(y) * X + x) * Z + z]; };
    for (int z = 0; z < Z; ++z) {
        for (int y = 0; y < Y; ++y) {
            std::vector<double> line(X);
            for (int x = 0; x < X; ++x) line[x] = at(x, y, z);
            referenceLine(line, c, w, edge, maxv);
            for (int x = 0; x < X; ++x) at(x, y, z) = T(line[x]);
        }
        for (int x = 0; x < X; ++x) {
            std::vector<double> line(Y);
            for (int y = 0; y < Y; ++y) line[y] = at(x, y, z);
            referenceLine(line, c, w, edge, maxv);
            for (int y = 0; y < Y; ++y) at(x, y, z) = T(line[y]);
        }
    }
    return v;
}

// Reflects an index without repeating the end cell: for L = 5, -1 becomes 1 and 5 becomes 3. A
// kernel longer than the line needs several turns: for L = 3, 7 becomes -3, then 3, then 1. A
// single cell has to be answered first, since the loop would swing between -1 and 1 for ever.
int mirror(int j, int L) {
    if (L == 1) return 0;
    while (j < 0 || j >= L) j = j < 0 ? -j : 2 * (L - 1) - j;
    return j;
}

// Direct convolution with integer weights, rows before columns as in referenceGauss, and with the
// row results truncated to cells before the columns read them.
template <class T>
std::vector<T> referencePrecise(std::vector<T> v, int X, int Y, int Z, int radius, int mode) {
    const QuoPreciseKernel k = preciseGaussKernel(radius, mode);
    const int maxv = sizeof(T) == 1 ? 255 : 32768;
    auto blurLine = [&](std::vector<int>& line) {
        // The sums need the unblurred neighbours, so they read from a copy while the line is
        // overwritten.
        const std::vector<int> in = line;
        const int L = int(in.size());
        for (int i = 0; i < L; ++i) {
            int sum = 0;
            // The weights are stored from -h to h, which puts the centre at weight[h]. The sum
            // fits an int: 255 weights of at most 255 on cells of 32768 give 2,130,739,200, just
            // under 2^31.
            for (int t = -k.h; t <= k.h; ++t) sum += k.weight[k.h + t] * in[mirror(i + t, L)];
            // Integer division truncates, and the tested code has to reach the same quotient.
            line[i] = std::clamp(sum / k.sum, 0, maxv);
        }
    };
    auto at = [&](int x, int y, int z) -> T& { return v[(size_t(y) * X + x) * Z + z]; };
    for (int z = 0; z < Z; ++z) {
        for (int y = 0; y < Y; ++y) {
            std::vector<int> line(X);
            for (int x = 0; x < X; ++x) line[x] = at(x, y, z);
            blurLine(line);
            for (int x = 0; x < X; ++x) at(x, y, z) = T(line[x]);
        }
        for (int x = 0; x < X; ++x) {
            std::vector<int> line(Y);
            for (int y = 0; y < Y; ++y) line[y] = at(x, y, z);
            blurLine(line);
            for (int y = 0; y < Y; ++y) at(x, y, z) = T(line[y]);
        }
    }
    return v;
}

}  // namespace

// The expected sums follow from the weights: for radius 10 in mode 0, 2 * (1 + 11 + 63 + 180) +
// 255 = 765. Mode 1 has one weight fewer on each side, which takes off 2 and leaves 763. A sum of
// -1 in the table means that it is not checked.
TEST(Blur, PreciseKernels) {
    struct Case {
        int radius, mode, h, sum;
        std::vector<int> outer;  // weights from the outer end inward
    } cases[] = {
        {10, 0, 4, 765, {1, 11, 63, 180, 255}},
        {10, 1, 3, 763, {11, 63, 180, 255}},
        {25, 0, 8, -1, {0, 1, 4}},
        {25, 1, 5, -1, {}},
    };
    for (const Case& c : cases) {
        const QuoPreciseKernel k = preciseGaussKernel(c.radius, c.mode);
        EXPECT_EQ(k.h, c.h) << c.radius << " " << c.mode;
        if (c.sum >= 0) {
            EXPECT_EQ(k.sum, c.sum);
        }
        for (size_t i = 0; i < c.outer.size(); ++i) {
            EXPECT_EQ(k.weight[i], c.outer[i]) << c.radius << " " << i;
            // The same value is expected at the mirrored place, so the kernel has to be symmetric.
            EXPECT_EQ(k.weight[2 * k.h - i], c.outer[i]);
        }
    }
    EXPECT_EQ(preciseGaussKernel(5000, 0).h, 127);  // radii beyond 625 keep the largest kernel
}

TEST(Blur, WarmupAndCoefficients) {
    // The warm-up is the smallest of X / 2, Y / 2 and radius / 10 in whole numbers: 25 / 10 = 2
    // here, 3 / 2 = 1 for the narrow plane and 5 / 10 = 0 for the small radius.
    EXPECT_EQ(gaussWarmup(100, 100, 25), 2);
    EXPECT_EQ(gaussWarmup(3, 100, 25), 1);
    EXPECT_EQ(gaussWarmup(100, 100, 5), 0);
    const QuoGaussCoeffs c = gaussCoeffs(25);
    // A sum of 1 means that a constant line passes through the recursion unchanged, so the blur
    // neither brightens nor darkens.
    EXPECT_NEAR(c.B + c.c1 + c.c2 + c.c3, 1.0, 1e-12);
}

TEST(Blur, MatchesTheLineByLineRecursion) {
    // Sizes that are not multiples of the lanes, several channels, both edge modes, 8 and 16 bit.
    for (bool edge : {false, true}) {
        for (int radius : {7, 25, 100}) {
            // 37 and 23 leave remainders when lines are taken eight or sixteen at a time, so the
            // leftover handling runs as well as the grouped code.
            auto v8 = noise<uint8_t>(37 * 23 * 3, 255, 1);
            const auto want8 = referenceGauss(v8, 37, 23, 3, radius, edge);
            ASSERT_EQ(fastGauss(plane(v8, 37, 23, 3), radius, 8, edge), 1);
            EXPECT_EQ(v8, want8) << edge << " " << radius;
            auto v16 = noise<uint16_t>(70 * 9, 32768, 2);
            const auto want16 = referenceGauss(v16, 70, 9, 1, radius, edge);
            ASSERT_EQ(fastGauss(plane(v16, 70, 9, 1), radius, 1, edge), 1);
            EXPECT_EQ(v16, want16) << edge << " " << radius;
        }
    }
}

TEST(Blur, SingleChannelPlanesMatchTheLineByLineRecursion) {
    // One channel: rows are moved in whole 8 x 8 blocks; widths with and without a remainder.
    struct Case {
        int X, Y;
    } cases[] = {{45, 17}, {64, 16}, {8, 9}, {3, 20}};
    for (const Case& c : cases) {
        for (bool edge : {false, true}) {
            auto v8 = noise<uint8_t>(size_t(c.X) * c.Y, 255, 3);
            const auto want8 = referenceGauss(v8, c.X, c.Y, 1, 40, edge);
            ASSERT_EQ(fastGauss(plane(v8, c.X, c.Y, 1), 40, 3, edge), 1);
            EXPECT_EQ(v8, want8) << c.X << "x" << c.Y << " " << edge;
            auto v16 = noise<uint16_t>(size_t(c.X) * c.Y, 32768, 4);
            const auto want16 = referenceGauss(v16, c.X, c.Y, 1, 40, edge);
            ASSERT_EQ(fastGauss(plane(v16, c.X, c.Y, 1), 40, 3, edge), 1);
            EXPECT_EQ(v16, want16) << c.X << "x" << c.Y << " " << edge;
        }
    }
}

TEST(Blur, EveryLaneGroupingMatchesTheLineByLineRecursion) {
    // Lines go sixteen, eight or one at a time depending on how many are left: sizes around
    // those counts (and 1 x 1, tall, wide), several channels, radii from none to past the line;
    // on processors with AVX2 also with its sixteen-line path turned off.
    struct Size {
        int X, Y;
    } sizes[] = {{1, 1}, {1, 19}, {19, 1}, {2, 2},  {15, 16}, {16, 15}, {17, 23}, {24, 24},
                 {25, 40}, {63, 9}, {65, 33}, {300, 5}, {5, 300}, {129, 47}};
    // The switch is global to the process. The destructor puts it back even when a failing ASSERT
    // leaves the test early; otherwise later tests would silently run on the narrow path.
    struct NarrowLines {
        explicit NarrowLines(bool on) { setBlurNarrowLinesOnly(on); }
        ~NarrowLines() { setBlurNarrowLinesOnly(false); }
    };
    for (bool narrow : {false, true}) {
        const NarrowLines path(narrow);
        for (const Size& sz : sizes) {
            for (int Z : {1, 2, 3}) {
                for (int radius : {0, 1, 4, 30, 700}) {
                    for (bool edge : {false, true}) {
                        const size_t n = size_t(sz.X) * sz.Y * Z;
                        const unsigned seed = unsigned(sz.X * 131 + sz.Y * 7 + Z + radius);
                        auto v8 = noise<uint8_t>(n, 255, seed);
                        const auto want8 = referenceGauss(v8, sz.X, sz.Y, Z, radius, edge);
                        // For these radii the thread count comes out as 1 or 2, so both the single
                        // and the shared run occur within the sweep.
                        ASSERT_EQ(fastGauss(plane(v8, sz.X, sz.Y, Z), radius, 1 + radius % 3, edge), 1);
                        EXPECT_EQ(v8, want8) << sz.X << "x" << sz.Y << "x" << Z << " r" << radius << " " << edge << " "
                                             << narrow;
                        auto v16 = noise<uint16_t>(n, 32768, seed + 1);
                        const auto want16 = referenceGauss(v16, sz.X, sz.Y, Z, radius, edge);
                        ASSERT_EQ(fastGauss(plane(v16, sz.X, sz.Y, Z), radius, 2, edge), 1);
                        EXPECT_EQ(v16, want16) << sz.X << "x" << sz.Y << "x" << Z << " r" << radius << " " << edge << " "
                                               << narrow;
                    }
                }
            }
        }
    }
}

TEST(Blur, SeveralPlanesInOneRunMatchTheirOwnBlurs) {
    // Shapes, cell sizes, radii and edge modes mixed in one list, more planes than one run
    // takes; radius 0 and a plane that cannot be blurred are left alone.
    std::vector<std::vector<uint8_t>> p8;
    std::vector<std::vector<uint16_t>> p16;
    std::vector<QuoBlurJob> jobs;
    std::vector<std::vector<uint8_t>> want8;
    std::vector<std::vector<uint16_t>> want16;
    // The jobs keep pointers to the cells. With room reserved, the outer vectors do not reallocate
    // while jobs are being added, so the inner ones stay where they are.
    p8.reserve(20), p16.reserve(20);
    for (int i = 0; i < 20; ++i) {
        // The remainders spread the shapes: i = 3 gives 44 x 24 cells, one channel and radius 111.
        // The radius is 0 whenever i is a multiple of 5.
        const int X = 5 + 13 * i % 41, Y = 3 + 7 * i % 29, Z = 1 + i % 3, radius = (i % 5) * 37;
        const bool edge = i % 2;
        const size_t n = size_t(X) * Y * Z;
        if (i % 3 == 0) {
            p16.push_back(noise<uint16_t>(n, 32768, unsigned(i)));
            want16.push_back(referenceGauss(p16.back(), X, Y, Z, radius, edge));
            jobs.push_back({plane(p16.back(), X, Y, Z), radius, edge});
        } else {
            p8.push_back(noise<uint8_t>(n, 255, unsigned(i)));
            want8.push_back(referenceGauss(p8.back(), X, Y, Z, radius, edge));
            jobs.push_back({plane(p8.back(), X, Y, Z), radius, edge});
        }
    }
    std::vector<int32_t> wide(40, 7);
    // Four-byte cells are not a size the blur accepts. The 40 values must still be 7 after a run
    // in which the other planes are processed.
    jobs.push_back({{wide.data(), 4, 10, 4, 1}, 50, false});
    fastGaussPlanes(jobs.data(), int(jobs.size()), 5);
    for (size_t i = 0; i < p8.size(); ++i) EXPECT_EQ(p8[i], want8[i]) << "8-bit plane " << i;
    for (size_t i = 0; i < p16.size(); ++i) EXPECT_EQ(p16[i], want16[i]) << "16-bit plane " << i;
    EXPECT_EQ(wide, std::vector<int32_t>(40, 7));
}

TEST(Blur, EvenLinesWithALargeRadiusStayInside) {
    // w = min(8 / 2, 8 / 2, 10) = 4: the reflection would start at p(8), one past the line.
    std::vector<uint8_t> v = noise<uint8_t>(8 * 8, 255, 3);
    // The reference clamps its index, so it reads p(7) where the plain reflection would read p(8).
    const auto want = referenceGauss(v, 8, 8, 1, 100, false);
    ASSERT_EQ(fastGauss(plane(v, 8, 8, 1), 100, 1, false), 1);
    EXPECT_EQ(v, want);
}

// The three variants are the recursive blur without edge mode, with it, and the precise blur. One
// level of difference is allowed because truncating a result just below the constant loses a whole
// level.
TEST(Blur, ConstantStaysConstantAndRadiusZeroChangesNothing) {
    for (int bytes : {1, 2}) {
        const int value = bytes == 1 ? 200 : 30000;
        for (int which = 0; which < 3; ++which) {
            std::vector<uint16_t> v16(50 * 40, uint16_t(value));
            std::vector<uint8_t> v8(50 * 40, uint8_t(value));
            QuoCellPlane p = bytes == 1 ? plane(v8, 50, 40, 1) : plane(v16, 50, 40, 1);
            if (which == 2) fastPreciseGauss(p, 55, 0, 4);
            else fastGauss(p, 55, 4, which == 1);
            for (int i = 0; i < 50 * 40; ++i) {
                const int got = bytes == 1 ? v8[i] : v16[i];
                ASSERT_NEAR(got, value, 1) << bytes << " " << which << " " << i;
            }
        }
    }
    auto v = noise<uint8_t>(30 * 30, 255, 4);
    const auto before = v;
    // Radius 0 counts as success, not as refusal: the answer is 1 and the cells stay unchanged.
    EXPECT_EQ(fastGauss(plane(v, 30, 30, 1), 0, 4, true), 1);
    EXPECT_EQ(fastPreciseGauss(plane(v, 30, 30, 1), 0, 1, 4), 1);
    EXPECT_EQ(v, before);
}

TEST(Blur, InvalidPlanesAreRefused) {
    std::vector<int32_t> cells(100);
    // Cell sizes of 4 and 8 bytes are refused although the planes fit the vector exactly: 8 * 10 *
    // 5 is 400 bytes, the same as 100 values of 4. The empty plane has no data at all.
    EXPECT_EQ(fastGauss({cells.data(), 4, 10, 10, 1}, 20, 1, false), 0);
    EXPECT_EQ(fastPreciseGauss({cells.data(), 8, 10, 5, 1}, 20, 0, 1), 0);
    EXPECT_EQ(fastGauss({}, 20, 1, false), 0);
    EXPECT_EQ(planeOf(nullptr).data, nullptr);
}

TEST(Blur, ResultsDoNotDependOnTheThreadCount) {
    for (int threads : {2, 3, 8, 16}) {
        // Both copies are taken before anything is blurred, so the three runs start from the same
        // noise.
        auto a = noise<uint16_t>(131 * 47 * 2, 32768, 5), b = a, q = a;
        fastGauss(plane(a, 131, 47, 2), 123, 1, true);
        fastGauss(plane(b, 131, 47, 2), 123, threads, true);
        EXPECT_EQ(a, b) << threads;
        // The passes taking rows and columns from queues inside a caller's own run.
        QuoQueue rows, columns;
        const QuoCellPlane pq = plane(q, 131, 47, 2);
        forkJoin(threads, [&](int, int) { fastGauss_Y(pq, 123, true, rows); });
        forkJoin(threads, [&](int, int) { fastGauss_X(pq, 123, true, columns); });
        EXPECT_EQ(q, a) << threads;
        auto c = noise<uint8_t>(131 * 47, 255, 6), d = c;
        fastPreciseGauss(plane(c, 131, 47, 1), 37, 1, 1);
        fastPreciseGauss(plane(d, 131, 47, 1), 37, 1, threads);
        EXPECT_EQ(c, d) << threads;
    }
}

TEST(Blur, PreciseMatchesTheDirectConvolution) {
    struct Case {
        // Radius 100 on a 5 x 3 plane makes the kernel longer than the lines in both directions.
        int X, Y, Z, radius, mode;
    } cases[] = {{37, 21, 3, 10, 0}, {19, 40, 1, 25, 1}, {5, 3, 1, 100, 0}, {1, 17, 2, 30, 0}};
    for (const Case& c : cases) {
        auto v = noise<uint8_t>(size_t(c.X) * c.Y * c.Z, 255, 7);
        const auto want = referencePrecise(v, c.X, c.Y, c.Z, c.radius, c.mode);
        ASSERT_EQ(fastPreciseGauss(plane(v, c.X, c.Y, c.Z), c.radius, c.mode, 4), 1);
        EXPECT_EQ(v, want) << c.X << "x" << c.Y << " r" << c.radius;
    }
}

TEST(Blur, PreciseEveryShapeMatchesTheDirectConvolution) {
    // Rows and column strips of every shape: single cells, lines shorter than the kernel
    // (mirrored many times), channels, planes wider than one strip; the widest kernel on
    // full-scale cells, where the sums come closest to 32 bits.
    struct Size {
        int X, Y;
    } sizes[] = {{1, 1}, {1, 17}, {17, 1}, {2, 2}, {5, 3}, {37, 21}, {300, 7}, {7, 300}, {1100, 3}};
    struct Kernel {
        int radius, mode;
    } kernels[] = {{1, 0}, {10, 1}, {25, 0}, {100, 1}, {700, 0}};
    for (const Size& sz : sizes) {
        for (int Z : {1, 2, 3}) {
            for (const Kernel& k : kernels) {
                const size_t n = size_t(sz.X) * sz.Y * Z;
                // Gives 1 to 8 threads, and the 16-bit run takes 9 minus that: X = 300 with radius
                // 100 blurs on one thread first and on eight afterwards.
                const int threads = 1 + (sz.X + k.radius) % 8;
                const unsigned seed = unsigned(sz.X * 31 + sz.Y + Z * 7 + k.radius);
                auto v8 = noise<uint8_t>(n, 255, seed);
                const auto want8 = referencePrecise(v8, sz.X, sz.Y, Z, k.radius, k.mode);
                ASSERT_EQ(fastPreciseGauss(plane(v8, sz.X, sz.Y, Z), k.radius, k.mode, threads), 1);
                EXPECT_EQ(v8, want8) << sz.X << "x" << sz.Y << "x" << Z << " r" << k.radius << " m" << k.mode;
                auto v16 = noise<uint16_t>(n, 32768, seed + 1);
                const auto want16 = referencePrecise(v16, sz.X, sz.Y, Z, k.radius, k.mode);
                ASSERT_EQ(fastPreciseGauss(plane(v16, sz.X, sz.Y, Z), k.radius, k.mode, 9 - threads), 1);
                EXPECT_EQ(v16, want16) << sz.X << "x" << sz.Y << "x" << Z << " r" << k.radius << " m" << k.mode;
            }
        }
    }
    // Quotients that are whole numbers: a constant plane keeps its value exactly.
    for (int value : {1, 254, 255}) {
        // For a constant plane the sum is value * k.sum, which divides exactly. A faster
        // replacement for the division that lands a hair too low would show up as value - 1, so no
        // tolerance is given here.
        std::vector<uint8_t> v(40 * 30, uint8_t(value));
        fastPreciseGauss(plane(v, 40, 30, 1), 625, 0, 4);
        EXPECT_EQ(v, std::vector<uint8_t>(40 * 30, uint8_t(value))) << value;
    }
    for (int value : {1, 32767, 32768}) {
        std::vector<uint16_t> v(40 * 30, uint16_t(value));
        fastPreciseGauss(plane(v, 40, 30, 1), 625, 0, 4);
        EXPECT_EQ(v, std::vector<uint16_t>(40 * 30, uint16_t(value))) << value;
    }
}

TEST(Blur, PreciseAbortReturnsFromEveryWorker) {
    // The calling thread asks as each pass starts (and between the lines it takes itself): an
    // abort at the first question leaves the plane alone, one at the second at the latest
    // leaves out the column pass.
    for (int abortAt : {1, 2}) {
        auto v = noise<uint8_t>(200 * 100, 255, 8);
        const auto before = v;
        QuoAbort abort;
        int polls = 0;
        // Answers true only at the chosen question. The count checked below shows that nobody asks
        // again once the abort is known. The counter needs no lock because only the calling thread
        // asks.
        abort.test = [&] { return ++polls == abortAt; };
        // An aborted blur still returns 1, so a caller has to look at the abort object to learn
        // whether the plane is complete.
        EXPECT_EQ(fastPreciseGauss(plane(v, 200, 100, 1), 40, 0, 8, &abort), 1);
        EXPECT_TRUE(abort.aborted()) << abortAt;
        EXPECT_EQ(polls, abortAt);
        if (abortAt == 1) {
            EXPECT_EQ(v, before);
        } else {
            auto full = before;
            fastPreciseGauss(plane(full, 200, 100, 1), 40, 0, 8);
            EXPECT_NE(v, full);
        }
    }
}

TEST(Blur, ExcludedRectangleIsLeftAlone) {
    auto v = noise<uint8_t>(40 * 30, 255, 9);
    const auto before = v;
    // The order is top, left, bottom, right, with the last two exclusive.
    const QuoExcludedRect ex{5, 10, 12, 20};  // rows 5..11, columns 10..19
    QuoCellPlane p = plane(v, 40, 30, 1);
    // Each worker gets its index and the number of workers and picks its share from them. Rows go
    // first and columns second, in separate runs, as in the full blur.
    forkJoin(4, [&](int w, int n) { fastGauss_Y2(p, 30, ex, w, n); });
    forkJoin(4, [&](int w, int n) { fastGauss_X2(p, 30, ex, w, n); });
    for (int y = 5; y < 12; ++y)
        for (int x = 10; x < 20; ++x) ASSERT_EQ(v[y * 40 + x], before[y * 40 + x]) << x << "," << y;
    EXPECT_NE(v, before);

    // An empty rectangle gives the plain passes with the edge flag clear.
    auto a = noise<uint8_t>(40 * 30, 255, 10), b = a;
    QuoCellPlane pa = plane(a, 40, 30, 1), pb = plane(b, 40, 30, 1);
    forkJoin(3, [&](int w, int n) { fastGauss_Y2(pa, 30, {0, 0, 0, 0}, w, n); });
    forkJoin(3, [&](int w, int n) { fastGauss_X2(pa, 30, {0, 0, 0, 0}, w, n); });
    fastGauss(pb, 30, 2, false);
    EXPECT_EQ(a, b);
}

namespace {
// A 6 x 5 input with 8-bit interleaved samples, the band covering the whole image. The pixel
// description points into the object's own vector, so a copy would still refer to the original's
// samples; use it where it was built.
struct LumaPiece {
    std::vector<uint8_t> in;
    QuoPixels px;
    LumaPiece(int planes, int mode) : in(size_t(6) * 5 * planes) {
        // Stored modulo 256, so the pattern wraps: sample 37 holds 259 - 256 = 3.
        for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 7);
        px.X = 6, px.Y = 5, px.Z = planes, px.channels = planes, px.imageMode = mode;
        px.x0 = 0, px.x1 = 6, px.y0 = 0, px.y1 = 5;
        px.in = in.data(), px.inRowBytes = 6 * planes, px.inPlanes = planes;
    }
};
}  // namespace

TEST(Luma, FromTheInputWithAPaddingRing) {
    LumaPiece rgb(3, 3);
    rgb.in[0] = 100, rgb.in[1] = 150, rgb.in[2] = 200;
    QuoArrays arrays;
    ASSERT_EQ(arrays.allocArrayPad(0, 6, 5, 1, 1, 2), 1);
    ASSERT_EQ(calcYCC(arrays.array(0), nullptr, rgb.px, 4), 1);
    // (299 * 100 + 587 * 150 + 114 * 200) / 1000 = 140750 / 1000, truncated to 140.
    EXPECT_EQ(arrays.getArray(0, 0, 0, 0), 140);
    EXPECT_EQ(arrays.getArray(0, -2, -2, 0), 140);  // the ring repeats the edge
    const uint8_t* p = &rgb.in[(3 * 6 + 4) * 3];
    EXPECT_EQ(arrays.getArray(0, 4, 3, 0), (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);

    LumaPiece grey(1, 1);
    ASSERT_EQ(calcYCC(arrays.array(0), nullptr, grey.px, 1), 1);
    // With a single plane there is nothing to weigh, and the sample is taken over as it is.
    EXPECT_EQ(arrays.getArray(0, 3, 2, 0), grey.in[2 * 6 + 3]);

    // From an RGB array covering the rectangle.
    ASSERT_EQ(arrays.allocArray(1, 6, 5, 3, 1), 1);
    arrays.putArray(1, 5, 4, 0, 100), arrays.putArray(1, 5, 4, 1, 150), arrays.putArray(1, 5, 4, 2, 200);
    // With a source array given, the colours come from it, and the pixel description here has only
    // one plane.
    ASSERT_EQ(calcYCC(arrays.array(0), arrays.array(1), grey.px, 2), 1);
    // (7, 6) is the outermost corner of the ring and repeats cell (5, 4), whose colour was set
    // above.
    EXPECT_EQ(arrays.getArray(0, 7, 6, 0), 140);
}

// Array 0 is a valid destination, so the two calls that pass it fail because of the source alone:
// array 1 lacks a channel and array 5 has wider cells. The other calls have a faulty or absent
// destination.
TEST(Luma, BrokenConstraintsAreFailures) {
    LumaPiece rgb(3, 3);
    QuoArrays arrays;
    arrays.allocArray(0, 6, 5, 1, 1);
    arrays.allocArray(1, 6, 5, 2, 1);   // two channels only
    arrays.allocArray(2, 6, 5, 1, 2);   // 2-byte cells against 8-bit samples
    arrays.allocArray(3, 4, 5, 1, 1);   // narrower than the band
    arrays.allocArray(4, 6, 5, 1, 4);
    arrays.allocArray(5, 6, 5, 3, 2);   // cell size differs from the destination
    EXPECT_EQ(calcYCC(nullptr, nullptr, rgb.px, 1), 0);
    EXPECT_EQ(calcYCC(arrays.array(4), nullptr, rgb.px, 1), 0);
    EXPECT_EQ(calcYCC(arrays.array(2), nullptr, rgb.px, 1), 0);
    EXPECT_EQ(calcYCC(arrays.array(3), nullptr, rgb.px, 1), 0);
    EXPECT_EQ(calcYCC(arrays.array(0), arrays.array(1), rgb.px, 1), 0);
    EXPECT_EQ(calcYCC(arrays.array(0), arrays.array(5), rgb.px, 1), 0);
    EXPECT_EQ(calcYCC(arrays.array(1), nullptr, rgb.px, 1), 0);  // destination of two channels
}
