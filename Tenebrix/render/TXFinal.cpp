#include "TXFinal.h"

template <class T>
void calcTXFinal(const TXControls& c, const TXFinalArgs<T>& a, const TXRun& run) {
    TXFinalArgs<T> b = a;
    b.w = a.P.w;
    b.h = a.P.h;
    txFinal(c, b, [&](int x, int y) { return static_cast<int>(a.P.row(y)[x]); }, run);
}

template void calcTXFinal<std::uint8_t>(const TXControls&, const TXFinalArgs<std::uint8_t>&, const TXRun&);
template void calcTXFinal<std::uint16_t>(const TXControls&, const TXFinalArgs<std::uint16_t>&, const TXRun&);
