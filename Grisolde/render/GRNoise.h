// Film grain: the random sample with four distributions and the grain tone weights.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace grisolde {

// The grain's generator: a 64-bit linear congruential sequence giving 15-bit values 0..32767
// (bits 33..47 of the state). Its state jumps n steps ahead in O(log n), so each row of a render
// starts at its own place in one fixed sequence and the grain does not depend on the thread count.
class GrainRng {
public:
    // An affine step s -> s * mul + add of the state; composed steps are steps again.
    struct Step {
        std::uint64_t mul = 1, add = 0;
    };
    static constexpr Step kOne{6364136223846793005ULL, 1442695040888963407ULL};

    explicit GrainRng(std::uint64_t seed = 1) : state(seed) {}

    int next15() {
        state = state * kOne.mul + kOne.add;
        return int(state >> 33) & 0x7FFF;
    }
    double uniform() { return next15() / 32767.0; }

    // The step of n single steps, by squaring.
    static Step power(std::uint64_t n);
    void apply(const Step& st) { state = state * st.mul + st.add; }
    void skip(std::uint64_t n) { apply(power(n)); }

    // The samples of a one-value type from here, by their values: sample c (of n * planes)
    // takes the value of c + 1 steps on, and out[z][x] = byValue[that value] for c = x * planes + z.
    void fill(int n, int planes, const std::uint16_t* byValue, std::uint16_t* const out[3]) const;

private:
    std::uint64_t state;
};

// One sample around mean (0..255) from g: type 1 Gaussian, 2 Poisson, 3 Laplacian, any other
// uniform; amount sets the spread.
int noise(GrainRng& g, int mean, int type, int amount);

// The samples of a type that takes one value of the sequence (uniform, Laplacian), by that
// value: noise(g, mean, type, amount) is entry g.next15().
std::vector<std::uint8_t> noiseByValue(int mean, int type, int amount);
// Its entries from .. to - 1 alone, into t[from .. to - 1].
void noiseByValue(int mean, int type, int amount, std::uint8_t* t, int from, int to);

// How many values of the sequence one sample of a type takes: Gaussian two, uniform and Laplacian
// one; Poisson takes a varying number and is given 16 (it needs more about once in 10^8 draws at
// the grain's mean and amount; it then reads on into the next sample's values).
int drawsPerSample(int type);

// Grain strength by tone: trunc(255 * sqrt(i / 512) - i), clamped to 0..255.
std::array<std::uint8_t, 256> grainWeights();

// Blur of the grain field in tenths of a pixel for Size (tenths) at a preview zoom divisor:
// coarse grain blurs, sizes up to 1.0 hardly at all, the same on every preview scale.
int grainBlurRadius(int size, int zoom);

}  // namespace grisolde
