// Edge mask, brightest-percentile measure and running-histogram median of planes.
#pragma once

#include "QuoMedian.h"
#include "TXTypes.h"

// The box inside which clear edges are averaged (strict bounds).
struct TXBox {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// Sobel gradient magnitude (or, with `direction`, gradient direction) of src into dst, same
// size. The border rows and columns repeat their inner neighbours. Returns the mean strength,
// on src's 8-bit scale, of the edges above 16 inside the box (0 when there are none); the
// mean is over all counted pixels, whatever the thread count.
template <class S, class D>
int calcEdgeMask(TXPlane<const S> src, TXPlane<D> dst, bool direction, TXBox box, const TXRun& run);

// The gradient magnitude of src (no box) blurred by the sampled Gaussian of `radius` tenths with
// its outer weights below 10 left out, into dst: what calcEdgeMask followed by fastPreciseGauss
// (mode 1) gives, made a band of rows at a time, so that the magnitude and the row blur of a row
// are read back by the column blur while they are in cache.
template <class T>
void calcBlurredEdgeMask(TXPlane<const T> src, TXPlane<T> dst, int radius, const TXRun& run);

// 255 minus the level above which the brightest 0.5 % of the cells lie, never below 0; 0 when
// no dialog is up.
template <class T>
int getEdgeIntensity(TXPlane<const T> a, bool dialogUp, int threads);

// Interleaved planes of one sample type: sample (x, y, c) at data[y * stride + x * planes + c].
template <class T>
using TXChannels = QuoChannels<T>;

// Median of the (2r + 1)^2 window around every sample, edges repeated, for the first
// `channels` planes of src. 16-bit samples are capped at 32640; the result is 0..255 or
// 0..32640. Counters are 32-bit, so any radius is in range.
template <class T>
void hMedian(TXChannels<const T> src, TXChannels<T> dst, int channels, int r, const TXRun& run);
