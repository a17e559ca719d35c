// Mix of the contrast layers with the luminance plane.
#pragma once

#include "TXTypes.h"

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

// Mix of one pixel by the mode (c0), intensities (c18, c37, c29), weights (c70..c72) and mix
// modes (c74, c76, c78); i is the cell index.
template <class T>
struct TXMixer {
    const TXControls& c;
    const TXLayers<T>& L;
    int mode, wD, wA, wL;

    TXMixer(const TXControls& cc, const TXLayers<T>& l)
        : c(cc), L(l), mode(cc[0]), wD((3 * cc[70]) / 2), wA((3 * cc[71]) / 2), wL(3 * cc[72]) {}

    int term(int weightCtl, int w, int mixCtl, int layer, int v, std::ptrdiff_t i) const {
        // 64-bit: with 16-bit samples and weights above 100 the products pass 2^31.
        constexpr std::int64_t max = txMax<T>();
        if (c[weightCtl] < 1) return v;
        const std::int64_t d = (static_cast<std::int64_t>(layer) * w + static_cast<std::int64_t>(v) * (100 - w)) / 100;
        const std::int64_t m = L.mask ? L.mask[i] : 0, u = v;
        switch (c[mixCtl]) {
            case 1: return static_cast<int>(((max - u + d) * u) / max);
            case 2: return static_cast<int>((d * (max - u) + u * u) / max);
            case 3: return static_cast<int>((d * m + (max - m) * u) / max);
            case 4: return static_cast<int>((u * m + d * (max - m)) / max);
            default: return static_cast<int>(d);
        }
    }

    int operator()(std::ptrdiff_t i) const {
        const int v = L.base.p[i];
        int out;
        switch (mode) {
            case 3: out = c[18] < 1 ? v : ((c[18] / 2) * L.dynamic[i] + (100 - c[18] / 2) * v) / 100; break;
            case 4: out = c[37] < 1 ? v : ((c[37] / 2) * L.adaptive[i] + (100 - c[37] / 2) * v) / 100; break;
            case 5: out = c[29] < 1 ? v : (c[29] * L.local[i] + (100 - c[29]) * v) / 100; break;
            case 0:
            case 7:
                out = (term(70, wD, 74, c[70] >= 1 ? L.dynamic[i] : 0, v, i) +
                       term(71, wA, 76, c[71] >= 1 ? L.adaptive[i] : 0, v, i) +
                       term(72, wL, 78, c[72] >= 1 ? L.local[i] : 0, v, i)) / 3;
                break;
            default: out = v;
        }
        return txClamp(out, 0, txMax<T>());
    }
};

// Checks that every layer the mode needs is there; false (nothing written) otherwise.
template <class T>
bool txMixOperandsPresent(const TXControls& c, const TXLayers<T>& L, bool useMask);

// Writes the mix into out (rows of the base's width). False when an operand is missing.
template <class T>
bool calcTheMix(const TXControls& c, const TXLayers<T>& L, T* out, bool useMask, const TXRun& run);
