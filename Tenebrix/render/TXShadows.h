// The Local layer's Shadows step: each value raised to a power that its blurred neighbourhood
// sets, dark surroundings lifting it, bright ones holding it.
#pragma once

#include <cstdint>

// Parameters of the step: threshold T0 (16384 x Soft Light / 100) and strength a.
struct TXShadows {
    double T0, a;
};

// The new value of v (0..32768) with blurred value b (already held within 1..32767), as its
// formula reads, through std::pow.
int txShadowValue(int v, int b, const TXShadows& s);

// txShadowValue of a row of n values v with blurred values b, into res. A blurred value at
// either end of the scale is taken one step inside it.
void txShadowsRow(const std::uint16_t* v, const std::uint16_t* b, int n, const TXShadows& s, int* res);
