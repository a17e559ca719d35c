// Local minimum and maximum of every pixel of a luminance plane (the Adaptive layer's range),
// by a row pass and a column pass that the workers meet between at a barrier.
#pragma once

#include "TXTypes.h"

// Plain running extremes over the centred window x - h .. x + h, h = (w / inputScale) / 2, then
// the far extreme pulled toward the pixel by `range` (1..99; 100 keeps the extremes). Cost per
// pixel does not depend on the window. `scratch` holds 2 * X * Y cells; `ext` receives the plane
// of minima (cells 0 .. X * Y - 1), then the plane of maxima.
template <class T>
void calcSpecialMinMaxFast(TXPlane<const T> s, T* scratch, T* ext, int w, int range, double inputScale,
                           const TXRun& run);

// Extremes over only the neighbours within `tolerance` (on the 8-bit scale) of the pixel, radius
// R / inputScale, shrunk where `mask` (nullptr: no mask) shows strong edges; `ext` as above. A
// window whose plain extremes lie in the band takes them from two overlapping runs (of R + 1
// samples, or with the mask of a power-of-two length); the others are searched sample by sample,
// or, on a line where that would look at too many samples, found through masks of the values in
// runs (8-bit samples) or the values of a window that moves with the pixel (16-bit samples). The
// column pass takes strips of columns laid out column by column. Works in `ext` alone (the
// scratch argument is not touched).
template <class T>
void calcSpecialMinMax(TXPlane<const T> s, T* scratch, T* ext, const TXPlane<const T>* mask, int R, int tolerance,
                       double inputScale, const TXRun& run);
