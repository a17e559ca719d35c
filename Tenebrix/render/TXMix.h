// Mix of the contrast layers with the luminance plane.
#pragma once

#include "TXTypes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

// The layers of one render; a layer the mode does not use may be null. The Local layer holds
// 2-byte cells on the image scale whatever the depth.
template <class T>
struct TXLayers {
    TXPlane<const T> base;               // luminance
    const T* dynamic = nullptr;
    const T* adaptive = nullptr;
    const std::uint16_t* local = nullptr;
    const T* mask = nullptr;             // edge mask, for the Edges and Surface mix modes
};

// Mix of a run of pixels by the mode (c0), intensities (c18, c37, c29), weights (c70..c72) and
// mix modes (c74, c76, c78). Written as one loop per term so that it vectorises.
template <class T>
struct TXMixer {
    // 8-bit products stay below 2^31; 16-bit ones with weights above 100 do not. Doubles hold
    // them exactly, and unlike 64-bit integers they divide in vector lanes: a quotient below
    // 2^53 truncated from a double is the integer one (see quot).
    using Acc = std::conditional_t<sizeof(T) == 1, int, double>;
    const TXControls& c;
    const TXLayers<T>& L;

    TXMixer(const TXControls& cc, const TXLayers<T>& l) : c(cc), L(l) {}

    // n / d truncated toward zero. A double quotient that is not whole lies at least 1 / d from
    // the next whole number, far beyond its rounding, so it truncates like the integer one.
    [[gnu::always_inline]] static Acc quot(Acc n, Acc d) {
        if constexpr (std::is_integral_v<Acc>) return n / d;
        else return std::trunc(n / d);
    }
    // A mixed value as an int, held within one step of the sample range (the caller clamps).
    [[gnu::always_inline]] static int sample(Acc v) { return static_cast<int>(std::clamp<Acc>(v, -1, txMax<T>() + 1)); }

    template <class Layer>
    [[gnu::always_inline]] static void blend(const T* base, const Layer* layer, int s, int n, int* out) {
        for (int x = 0; x < n; ++x) out[x] = sample(quot(static_cast<Acc>(s) * layer[x] + static_cast<Acc>(100 - s) * base[x], 100));
    }

    // acc[x] += f(u, d, x) with u the luminance and d the layer weighted by w against it.
    template <class Layer, class F>
    [[gnu::always_inline]] static void addTerm(const T* v, const Layer* layer, int w, int n, Acc* acc, F f) {
        for (int x = 0; x < n; ++x) {
            const Acc u = v[x];
            const Acc d = quot(static_cast<Acc>(layer[x]) * w + u * (100 - w), 100);
            acc[x] += f(u, d, x);
        }
    }

    // Adds the term of one layer (weight control wc, mix mode control mc) to acc; one loop per
    // mix mode.
    template <class Layer>
    [[gnu::always_inline]] void term(int wc, int w, int mc, const T* v, const Layer* layer, const T* mask, int n, Acc* acc) const {
        constexpr Acc max = txMax<T>();
        if (c[wc] < 1) {
            for (int x = 0; x < n; ++x) acc[x] += v[x];
            return;
        }
        const int mode = (c[mc] == 3 || c[mc] == 4) && !mask ? 0 : c[mc];
        switch (mode) {
            case 1: return addTerm(v, layer, w, n, acc, [](Acc u, Acc d, int) { return quot((max - u + d) * u, max); });
            case 2: return addTerm(v, layer, w, n, acc, [](Acc u, Acc d, int) { return quot(d * (max - u) + u * u, max); });
            case 3:
                return addTerm(v, layer, w, n, acc, [mask](Acc u, Acc d, int x) { return quot(d * mask[x] + (max - mask[x]) * u, max); });
            case 4:
                return addTerm(v, layer, w, n, acc, [mask](Acc u, Acc d, int x) { return quot(u * mask[x] + d * (max - mask[x]), max); });
            default: return addTerm(v, layer, w, n, acc, [](Acc, Acc d, int) { return d; });
        }
    }

    // Mixed values of cells i0 .. i0 + n - 1 into out, clamped to the sample range. acc holds n.
    // Callers use txMixRow, which has wider vectors where the processor has them.
    [[gnu::always_inline]] void row(std::ptrdiff_t i0, int n, int* out, Acc* acc) const {
        const T* v = L.base.p + i0;
        switch (c[0]) {
            case 3:
                if (c[18] < 1) break;
                blend(v, L.dynamic + i0, c[18] / 2, n, out);
                return clamp(out, n);
            case 4:
                if (c[37] < 1) break;
                blend(v, L.adaptive + i0, c[37] / 2, n, out);
                return clamp(out, n);
            case 5:
                if (c[29] < 1) break;
                blend(v, L.local + i0, c[29], n, out);
                return clamp(out, n);
            case 0:
            case 7: {
                const T* mask = L.mask ? L.mask + i0 : nullptr;
                std::fill(acc, acc + n, Acc(0));
                term(70, (3 * c[70]) / 2, 74, v, L.dynamic ? L.dynamic + i0 : v, mask, n, acc);
                term(71, (3 * c[71]) / 2, 76, v, L.adaptive ? L.adaptive + i0 : v, mask, n, acc);
                // The Local weight is not halved.
                if (L.local) term(72, 3 * c[72], 78, v, L.local + i0, mask, n, acc);
                else term(72, 3 * c[72], 78, v, v, mask, n, acc);
                for (int x = 0; x < n; ++x) out[x] = sample(quot(acc[x], 3));
                return clamp(out, n);
            }
            default: break;
        }
        for (int x = 0; x < n; ++x) out[x] = v[x];
    }

    [[gnu::always_inline]] static void clamp(int* out, int n) {
        for (int x = 0; x < n; ++x) out[x] = txClamp(out[x], 0, txMax<T>());
    }
};

void txMixRow(const TXMixer<std::uint8_t>& mix, std::ptrdiff_t i0, int n, int* out, int* acc);
void txMixRow(const TXMixer<std::uint16_t>& mix, std::ptrdiff_t i0, int n, int* out, double* acc);

// Checks that every layer the mode needs is there; false (nothing written) otherwise.
template <class T>
bool txMixOperandsPresent(const TXControls& c, const TXLayers<T>& L, bool useMask);

// Writes the mix into out (rows of the base's width). False when an operand is missing.
template <class T>
bool calcTheMix(const TXControls& c, const TXLayers<T>& L, T* out, bool useMask, const TXRun& run);
