/*
 * Produces repeatable film grain from one random sequence. A generator state can jump straight to
 * any sample's place, so rows can be computed in any order. The distributions share one sampling
 * function, called either with a live generator or over all 32768 first values to build a lookup
 * table.
 */
#include "GRNoise.h"

#include <cmath>

namespace grisolde {

GrainRng::Step GrainRng::power(std::uint64_t n) {
    Step acc, sq = kOne;
    for (; n; n >>= 1) {
        // Applies sq after acc: (s * a + b) * m + c = s * (a * m) + (b * m + c), wrapping modulo
        // 2^64.
        if (n & 1) acc = {acc.mul * sq.mul, acc.add * sq.mul + sq.add};
        sq = {sq.mul * sq.mul, sq.add * sq.mul + sq.add};
    }
    return acc;
}

// Four samples of a plane at once: their states step side by side in 64-bit lanes.
[[gnu::target_clones("avx2", "default")]] void GrainRng::fill(int n, int planes, const std::uint16_t* byValue,
                                                              std::uint16_t* const out[3]) const {
    using Lanes = std::uint64_t __attribute__((vector_size(32)));
    const Step jump = power(4 * std::uint64_t(planes));
    for (int z = 0; z < planes; ++z) {
        Lanes st;
        for (int k = 0; k < 4; ++k) {
            GrainRng g = *this;
            // The extra 1 matches next15, which advances before it reads: with 3 planes, pixel 2
            // of plane 1 is sample 7 and takes the value 8 steps on.
            g.skip(std::uint64_t(k) * std::uint64_t(planes) + std::uint64_t(z) + 1);
            st[k] = g.state;
        }
        std::uint16_t* o = out[z];
        int x = 0;
        for (; x + 4 <= n; x += 4) {
            const Lanes v = (st >> 33) & 0x7FFF;
            o[x] = byValue[v[0]], o[x + 1] = byValue[v[1]], o[x + 2] = byValue[v[2]], o[x + 3] = byValue[v[3]];
            st = st * jump.mul + jump.add;
        }
        for (int k = 0; x < n; ++x, ++k) o[x] = byValue[(st[k] >> 33) & 0x7FFF];
    }
}

int drawsPerSample(int type) { return type == 1 ? 2 : type == 2 ? 16 : 1; }

namespace {

// The sample from its first value u of the sequence; Gaussian and Poisson read on from g.
int sample(double u, GrainRng& g, int m, int type, int a) {
    auto uniform = [&g] { return g.uniform(); };
    if (u == 0) u = 1.0;
    double x;
    bool upperLaplace = false;
    switch (type) {
    case 1: {
        const double v = uniform();
        const double R = std::sqrt(-2.0 * std::log(u));
        const double turn = 6.283185307179586 * v;
        x = m + 20.0 * R * std::sin(turn) + std::sqrt(double(m)) * (a / 30.0) * R * std::cos(turn);
        break;
    }
    case 2: {
        // Dividing the count by k keeps the mean at m, in steps of a / 2: m = 128 and a = 100 give
        // a Poisson mean of 2.56 and samples 0, 50, 100 and so on.
        const double k = 2.0 / a, L = std::exp(-m * k);
        int n = 0;
        if (u > L) {
            double p = u;
            do {
                p *= uniform();
                ++n;
            } while (p > L);
        }
        x = n / k;
        break;
    }
    case 3:
        if (u <= 0.5) {
            x = m + a * std::log(2.0 * u);
        } else {
            const double w = 1.0 - u;
            x = w <= 0.000005 ? m : m - a * std::log(2.0 * w);
            upperLaplace = true;
        }
        break;
    default:
        x = m + (u - 0.5) * 2.0 * a;
        break;
    }
    const int r = x < 0 ? 0 : x > 255 ? 255 : int(x + 0.5);
    // An upper-half Laplacian sample that reaches 255 becomes the mean instead, while the lower
    // half simply stops at 0.
    return upperLaplace && r >= 255 ? m : r;
}

}  // namespace

int noise(GrainRng& g, int m, int type, int a) {
    // Returns before drawing, so g does not advance; an amount of 0 would make sample divide by
    // zero.
    if (type == 2 && a == 0) return m;
    const double u = g.uniform();
    return sample(u, g, m, type, a);
}

void noiseByValue(int m, int type, int a, std::uint8_t* t, int from, int to) {
    GrainRng unused;
    for (int v = from; v < to; ++v) t[v] = std::uint8_t(sample(v / 32767.0, unused, m, type, a));
}

std::vector<std::uint8_t> noiseByValue(int m, int type, int a) {
    std::vector<std::uint8_t> t(32768);
    noiseByValue(m, type, a, t.data(), 0, 32768);
    return t;
}

std::array<std::uint8_t, 256> grainWeights() {
    std::array<std::uint8_t, 256> w{};
    for (int i = 0; i < 256; ++i) {
        const int v = int(255.0 * std::sqrt(i / 512.0) - i);
        w[i] = std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return w;
}

// Adding zoom before dividing by 2 * zoom rounds to the nearest whole number: size 30 gives d =
// 40, so 20 at zoom 1 and 10 at zoom 2.
int grainBlurRadius(int size, int zoom) {
    const int d = size <= 10 ? 2 : 2 * (size - 10);
    return int(std::floor(double(d + zoom) / (2.0 * zoom)));
}

}  // namespace grisolde
