#include "GRNoise.h"

#include <cmath>

namespace grisolde {

GrainRng::Step GrainRng::power(std::uint64_t n) {
    Step acc, sq = kOne;
    for (; n; n >>= 1) {
        if (n & 1) acc = {acc.mul * sq.mul, acc.add * sq.mul + sq.add};
        sq = {sq.mul * sq.mul, sq.add * sq.mul + sq.add};
    }
    return acc;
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
    return upperLaplace && r >= 255 ? m : r;
}

}  // namespace

int noise(GrainRng& g, int m, int type, int a) {
    if (type == 2 && a == 0) return m;
    const double u = g.uniform();
    return sample(u, g, m, type, a);
}

std::vector<std::uint8_t> noiseByValue(int m, int type, int a) {
    std::vector<std::uint8_t> t(32768);
    GrainRng unused;
    for (int v = 0; v < 32768; ++v) t[std::size_t(v)] = std::uint8_t(sample(v / 32767.0, unused, m, type, a));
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

int grainBlurRadius(int size, int zoom) {
    const int d = size <= 10 ? 2 : 2 * (size - 10);
    return int(std::floor(double(d + zoom) / (2.0 * zoom)));
}

}  // namespace grisolde
