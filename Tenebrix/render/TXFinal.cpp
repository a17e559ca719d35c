#include "TXFinal.h"

template <class T>
void calcTXFinal(const TXControls& c, const TXFinalArgs<T>& a, const TXRun& run) {
    TXFinalArgs<T> b = a;
    b.w = a.P.w;
    b.h = a.P.h;
    txFinal(c, b, [&](int y, int* v, std::vector<std::int64_t>&) { std::copy(a.P.row(y), a.P.row(y) + b.w, v); }, run);
}

namespace {

// Staged over whole rows of ints so that the compiler vectorises every step. PLANES > 0 fixes
// the samples per pixel of input and output at compile time, so that their loads and stores
// vectorise too.
template <int PLANES, class T>
[[gnu::always_inline]] inline void plainRow(const T* in, int inPlanesRt, T* out, int outPlanesRt, int w,
                                            const TXPlainStage p, int* __restrict buf) {
    constexpr int top = txMax<T>();
    const int inPlanes = PLANES > 0 ? PLANES : inPlanesRt, outPlanes = PLANES > 0 ? PLANES : outPlanesRt;
    const bool grey = quoGreyPixel(inPlanes);
    int *v = buf, *R = buf + w, *G = R + w, *B = G + w;
    if (grey) {
        for (int x = 0; x < w; ++x) R[x] = G[x] = B[x] = in[x * inPlanes];
    } else {
        for (int x = 0; x < w; ++x) {
            R[x] = in[x * inPlanes];
            G[x] = in[x * inPlanes + 1];
            B[x] = in[x * inPlanes + 2];
        }
    }
    for (int x = 0; x < w; ++x) {
        int rgb[3];
        quoWithLuma(quoChroma(R[x], G[x], B[x]), v[x], rgb);
        R[x] = rgb[0], G[x] = rgb[1], B[x] = rgb[2];
    }
    if (p.satK != 0) {
        // quoMethodGrey, a loop for each method so that the rows stay vectorised.
        int* g = v;  // the luminance is no longer needed
        switch (p.method) {
            case 2:
                for (int x = 0; x < w; ++x)
                    g[x] = R[x] + G[x] + B[x] - std::max(R[x], std::max(G[x], B[x])) - std::min(R[x], std::min(G[x], B[x]));
                break;
            case 3:
                for (int x = 0; x < w; ++x) g[x] = static_cast<int>(0.2126 * R[x] + 0.7152 * G[x] + 0.0722 * B[x]);
                break;
            case 4: for (int x = 0; x < w; ++x) g[x] = (R[x] + G[x] + B[x]) / 3; break;
            case 6: for (int x = 0; x < w; ++x) g[x] = R[x]; break;
            case 7: for (int x = 0; x < w; ++x) g[x] = G[x]; break;
            case 8: for (int x = 0; x < w; ++x) g[x] = B[x]; break;
            case 9: for (int x = 0; x < w; ++x) g[x] = (G[x] + B[x]) / 2; break;
            case 10: for (int x = 0; x < w; ++x) g[x] = (R[x] + B[x]) / 2; break;
            case 11: for (int x = 0; x < w; ++x) g[x] = (R[x] + G[x]) / 2; break;
            default:
                for (int x = 0; x < w; ++x)
                    g[x] = (std::max(R[x], std::max(G[x], B[x])) + std::min(R[x], std::min(G[x], B[x]))) / 2;
        }
        const int k = p.satK;
        for (int x = 0; x < w; ++x) {
            R[x] = quoSaturated(R[x], g[x], k);
            G[x] = quoSaturated(G[x], g[x], k);
            B[x] = quoSaturated(B[x], g[x], k);
        }
    }
    if (p.fade > 0) {
        const int f = p.fade;
        const int g = quoChannel(inPlanes, 1), b = quoChannel(inPlanes, 2);
        for (int x = 0; x < w; ++x) {
            R[x] = (f * in[x * inPlanes] + (100 - f) * R[x]) / 100;
            G[x] = (f * in[x * inPlanes + g] + (100 - f) * G[x]) / 100;
            B[x] = (f * in[x * inPlanes + b] + (100 - f) * B[x]) / 100;
        }
    }
    // A grey pixel's three channels came out equal: its one sample takes them.
    if (quoGreyPixel(outPlanes)) {
        for (int x = 0; x < w; ++x) out[x * outPlanes] = static_cast<T>(std::clamp(R[x], 0, top));
        return;
    }
    for (int x = 0; x < w; ++x) {
        out[x * outPlanes] = static_cast<T>(std::clamp(R[x], 0, top));
        out[x * outPlanes + 1] = static_cast<T>(std::clamp(G[x], 0, top));
        out[x * outPlanes + 2] = static_cast<T>(std::clamp(B[x], 0, top));
    }
}

// Wider vectors where the processor has them; the results are the same integers.
[[gnu::target_clones("avx2", "default")]] void plainRowClones(const std::uint8_t* in, int inPlanes, std::uint8_t* out,
                                                             int outPlanes, int w, const TXPlainStage& p, int* buf) {
    if (inPlanes == 3 && outPlanes == 3) plainRow<3>(in, 3, out, 3, w, p, buf);
    else if (inPlanes == 1 && outPlanes == 1) plainRow<1>(in, 1, out, 1, w, p, buf);
    else plainRow<0>(in, inPlanes, out, outPlanes, w, p, buf);
}
[[gnu::target_clones("avx2", "default")]] void plainRowClones(const std::uint16_t* in, int inPlanes, std::uint16_t* out,
                                                             int outPlanes, int w, const TXPlainStage& p, int* buf) {
    if (inPlanes == 3 && outPlanes == 3) plainRow<3>(in, 3, out, 3, w, p, buf);
    else if (inPlanes == 1 && outPlanes == 1) plainRow<1>(in, 1, out, 1, w, p, buf);
    else plainRow<0>(in, inPlanes, out, outPlanes, w, p, buf);
}

}  // namespace

// Plain entry points: the clones stay inside this file, where every compiler emits their
// dispatcher.
void txFinalPlainRow(const std::uint8_t* in, int inPlanes, std::uint8_t* out, int outPlanes, int w, const TXPlainStage& p,
                     int* buf) {
    plainRowClones(in, inPlanes, out, outPlanes, w, p, buf);
}
void txFinalPlainRow(const std::uint16_t* in, int inPlanes, std::uint16_t* out, int outPlanes, int w, const TXPlainStage& p,
                     int* buf) {
    plainRowClones(in, inPlanes, out, outPlanes, w, p, buf);
}

template void calcTXFinal<std::uint8_t>(const TXControls&, const TXFinalArgs<std::uint8_t>&, const TXRun&);
template void calcTXFinal<std::uint16_t>(const TXControls&, const TXFinalArgs<std::uint16_t>&, const TXRun&);
