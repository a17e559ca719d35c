/*
 * Blends the contrast layers into the luminance plane one row at a time. calcTheMix first has
 * txMixOperandsPresent confirm the layers, then its workers draw row numbers from one shared queue
 * and fill separate rows of the output. Each row passes through txMixRow, whose overload follows
 * the sample depth. Code that calls txMixRow directly gets no operand check.
 */
#include "TXMix.h"

namespace {

// The same integers with wider vectors where the processor has them.
[[gnu::target_clones("avx2", "default")]] void mixRowClones(const TXMixer<std::uint8_t>& mix, std::ptrdiff_t i0, int n, int* out,
                                                           int* acc) {
    mix.row(i0, n, out, acc);
}
[[gnu::target_clones("avx2", "default")]] void mixRowClones(const TXMixer<std::uint16_t>& mix, std::ptrdiff_t i0, int n, int* out,
                                                           double* acc) {
    mix.row(i0, n, out, acc);
}

}  // namespace

// Plain entry points: the clones stay inside this file, where every compiler emits their
// dispatcher.
void txMixRow(const TXMixer<std::uint8_t>& mix, std::ptrdiff_t i0, int n, int* out, int* acc) { mixRowClones(mix, i0, n, out, acc); }
void txMixRow(const TXMixer<std::uint16_t>& mix, std::ptrdiff_t i0, int n, int* out, double* acc) {
    mixRowClones(mix, i0, n, out, acc);
}

template <class T>
bool txMixOperandsPresent(const TXControls& c, const TXLayers<T>& L, bool useMask) {
    if (!L.base.p) return false;
    if (useMask && !L.mask) return false;
    switch (c[0]) {
        case 0:
        case 7:
            // A weight below 1 makes its term add the luminance instead, so that layer may be
            // null: with c70 = 40 and c71 = c72 = 0 only the Dynamic layer must be there.
            return !(c[70] >= 1 && !L.dynamic) && !(c[71] >= 1 && !L.adaptive) && !(c[72] >= 1 && !L.local);
        case 3: return L.dynamic != nullptr;
        case 4: return L.adaptive != nullptr;
        case 5: return L.local != nullptr;
        default: return true;
    }
}

template <class T>
bool calcTheMix(const TXControls& c, const TXLayers<T>& L, T* out, bool useMask, const TXRun& run) {
    if (!out || !txMixOperandsPresent(c, L, useMask)) return false;
    TXLayers<T> layers = L;
    // Without a mask, mix modes 3 and 4 fall back to the plain weighted layer.
    if (!useMask) layers.mask = nullptr;
    // The mixer keeps references to c and layers, so both must outlive the join below.
    const TXMixer<T> mix(c, layers);
    const int X = L.base.w, Y = L.base.h;
    QuoQueue rows(Y);
    forkJoin(run.threads, [&](int worker, int) {
        std::vector<int> v(X);
        std::vector<typename TXMixer<T>::Acc> acc(X);  // the worker's accumulators
        for (int y; rows.next(y);) {
            if (run.stop(worker, y)) return;
            // Widened before the multiplication, so that the offset cannot overflow an int.
            const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * X;
            txMixRow(mix, o, X, v.data(), acc.data());
            // The cast loses nothing: row() has already clamped v to the sample range.
            for (int x = 0; x < X; ++x) out[o + x] = static_cast<T>(v[x]);
        }
    });
    // Also returned after an abort, with rows left unwritten; callers must test run.aborted().
    return true;
}

template bool calcTheMix<std::uint8_t>(const TXControls&, const TXLayers<std::uint8_t>&, std::uint8_t*, bool, const TXRun&);
template bool calcTheMix<std::uint16_t>(const TXControls&, const TXLayers<std::uint16_t>&, std::uint16_t*, bool, const TXRun&);
template bool txMixOperandsPresent<std::uint8_t>(const TXControls&, const TXLayers<std::uint8_t>&, bool);
template bool txMixOperandsPresent<std::uint16_t>(const TXControls&, const TXLayers<std::uint16_t>&, bool);
