// Square running-median filter over interleaved samples: the (2r + 1)^2 window around every
// sample, edges repeated, kept in a 256-bin histogram (plus one fine bin per value in 16 bits)
// that moves one column in and one out per step, so nothing is sorted.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Interleaved planes of one sample type: sample (x, y, c) at data[y * stride + x * planes + c].
template <class T>
struct QuoChannels {
    T* data = nullptr;
    std::ptrdiff_t stride = 0;  // samples per row
    int w = 0, h = 0, planes = 1;
    T& at(int x, int y, int c) const { return data[y * stride + static_cast<std::ptrdiff_t>(x) * planes + c]; }
};

// Rows worker, worker + count, ... of the median of a w x h region into dst (at the region's
// coordinates), for channels 0..channels-1. src(x, y, c) gives the sample at a position inside
// the region; 16-bit samples (T of two bytes) are capped at 32640, so a result is 0..255 or
// 0..32640. stop(worker, row) is asked before each row; true ends this worker. Counters are
// 32-bit, so any radius is in range.
template <class T, class Source, class Stop>
void hMedianRows(const Source& src, int w, int h, QuoChannels<T> dst, int channels, int r, int worker, int count,
                 const Stop& stop) {
    constexpr bool wide = sizeof(T) == 2;
    if (w < 1 || h < 1 || r < 0) return;
    const std::int64_t rank = 2 * static_cast<std::int64_t>(r) * (r + 1);
    auto sample = [&](int x, int y, int c) -> int {
        const int v = src(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1), c);
        return wide ? std::min(v, 32640) : v;
    };
    std::vector<std::uint32_t> coarse(256);
    std::vector<std::uint32_t> fine(wide ? 32641 : 0);
    auto add = [&](int v, int d) {
        if constexpr (wide) {
            coarse[v >> 7] += d;
            fine[v] += d;
        } else {
            coarse[v] += d;
        }
    };
    // Exact value within the coarse bin mb, given the count below it.
    auto exact = [&](int mb, std::int64_t below) -> int {
        if constexpr (!wide) return mb;
        std::int64_t c = below;
        for (int v = mb * 128; v < mb * 128 + 128 && v <= 32640; ++v) {
            c += fine[v];
            if (c > rank) return v;
        }
        return std::min(mb * 128 + 127, 32640);
    };
    for (int y = worker; y < h; y += count) {
        if (stop(worker, y)) return;
        for (int c = 0; c < channels; ++c) {
            std::fill(coarse.begin(), coarse.end(), 0u);
            std::fill(fine.begin(), fine.end(), 0u);
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) add(sample(dx, y + dy, c), 1);
            int mb = 0;
            std::int64_t below = 0;  // samples in bins below mb
            while (below + coarse[mb] <= rank) below += coarse[mb++];
            dst.at(0, y, c) = static_cast<T>(exact(mb, below));
            for (int x = 1; x < w; ++x) {
                for (int dy = -r; dy <= r; ++dy) {
                    const int vin = sample(x + r, y + dy, c), vout = sample(x - r - 1, y + dy, c);
                    add(vin, 1);
                    add(vout, -1);
                    const int bin = wide ? vin >> 7 : vin, bout = wide ? vout >> 7 : vout;
                    below += (bin < mb) - (bout < mb);
                }
                while (below > rank) below -= coarse[--mb];
                while (below + coarse[mb] <= rank) below += coarse[mb++];
                dst.at(x, y, c) = static_cast<T>(exact(mb, below));
            }
        }
    }
}
