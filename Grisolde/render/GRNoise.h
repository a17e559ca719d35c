// Film grain: the random sample with four distributions and the grain tone weights.
#pragma once

#include <array>
#include <cstdint>

namespace grisolde {

// One sample around mean (0..255) from the process's generator: type 1 Gaussian, 2 Poisson,
// 3 Laplacian, any other uniform; amount sets the spread.
int noise(int mean, int type, int amount);

// Grain strength by tone: trunc(255 * sqrt(i / 512) - i), clamped to 0..255.
std::array<std::uint8_t, 256> grainWeights();

// Blur of the grain field in tenths of a pixel for Size (tenths) at a preview zoom divisor:
// coarse grain blurs, sizes up to 1.0 hardly at all, the same on every preview scale.
int grainBlurRadius(int size, int zoom);

}  // namespace grisolde
