/*
 * Checks quoSplitRow and quoJoinRow against simple per-pixel models, for 8-bit cells up to 255 and
 * 16-bit cells up to 32768. Each helper template fills a row from a fixed-seed generator, makes
 * one call and compares every cell. Extra elements after the row catch writes past its end. The
 * tests at the bottom only choose the cell type and its top value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "QuoRows.h"

namespace {

// Every plane count 1..5, grey and colour, both depths, lengths around the 8- and 16-pixel
// shuffle blocks, against the plain per-pixel reading of the interleaved cells.
template <class T>
void splitMatchesThePixels(int top) {
    std::mt19937 rng(7);
    for (int P = 1; P <= 5; ++P)
        for (const bool rgb : {false, true})
            for (const int n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 100, 257}) {
                std::vector<T> q(std::size_t(n) * P);
                for (T& v : q) v = static_cast<T>(rng() % (top + 1));
                // Cells are unsigned, so no split value can equal -7; a changed element n means a
                // write past the row.
                const int guard = -7;
                std::vector<int> r(n + 1, guard), g(n + 1, guard), b(n + 1, guard);
                quoSplitRow(q.data(), P, rgb, n, r.data(), g.data(), b.data());
                // With rgb set but only 1 or 2 planes, the row still counts as grey: plane 0 goes
                // to all three outputs.
                const bool colour = rgb && P >= 3;
                for (int i = 0; i < n; ++i) {
                    const T* o = &q[std::size_t(i) * P];
                    ASSERT_EQ(r[i], o[0]) << P << " planes, pixel " << i << " of " << n;
                    ASSERT_EQ(g[i], colour ? o[1] : o[0]) << P << " planes, pixel " << i << " of " << n;
                    ASSERT_EQ(b[i], colour ? o[2] : o[0]) << P << " planes, pixel " << i << " of " << n;
                }
                EXPECT_EQ(r[n], guard);
                EXPECT_EQ(g[n], guard);
                EXPECT_EQ(b[n], guard);
            }
}

// Values around and far past both ends of the range are clamped; planes past the third (or past
// the first, with fewer than three) and the cells after the row keep their values.
template <class T>
void joinClampsIntoTheFirstPlanes(int top) {
    std::mt19937 rng(11);
    const int edges[] = {-2147483647 - 1, -70000, -1, 0, 1, top - 1, top, top + 1, 65535, 65536, 2147483647};
    // A k divisible by 3 picks an edge, e.g. k = 36 gives edges[12 % 11], which is -70000; other k
    // draw from 0..top.
    auto value = [&](unsigned k) { return k % 3 == 0 ? edges[k / 3 % std::size(edges)] : int(rng() % (top + 1)); };
    for (int P = 1; P <= 5; ++P)
        for (const int n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 100, 257}) {
            std::vector<int> r(n), g(n), b(n);
            for (int i = 0; i < n; ++i) r[i] = value(3 * i), g[i] = value(3 * i + 4), b[i] = value(3 * i + 8);
            // 85 or 10922: inside the range but neither 0 nor top, so a stray clamped extreme
            // can't pass for an untouched cell.
            const T mark = static_cast<T>(top / 3);
            std::vector<T> q(std::size_t(n + 1) * P, mark);
            quoJoinRow(q.data(), P, n, r.data(), g.data(), b.data());
            // Below three planes only r is stored, in plane 0.
            const int written = P < 3 ? 1 : 3;
            auto clamped = [&](int v) { return static_cast<T>(std::clamp(v, 0, top)); };
            for (int i = 0; i < n; ++i) {
                const T* o = &q[std::size_t(i) * P];
                const int want[3] = {clamped(r[i]), clamped(g[i]), clamped(b[i])};
                for (int c = 0; c < P; ++c)
                    ASSERT_EQ(o[c], c < written ? want[c] : mark) << P << " planes, pixel " << i << " of " << n << ", plane " << c;
            }
            for (int c = 0; c < P; ++c) EXPECT_EQ(q[std::size_t(n) * P + c], mark) << "past the row";
        }
}

}  // namespace

TEST(Rows, SplitGivesEveryPixelsChannels) {
    splitMatchesThePixels<std::uint8_t>(255);
    splitMatchesThePixels<std::uint16_t>(32768);
}

TEST(Rows, JoinClampsIntoTheCellRange) {
    joinClampsIntoTheFirstPlanes<std::uint8_t>(255);
    joinClampsIntoTheFirstPlanes<std::uint16_t>(32768);
}
