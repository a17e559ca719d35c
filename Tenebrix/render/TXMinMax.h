// Local minimum and maximum of every pixel of a luminance plane (the Adaptive layer's range),
// by a row pass and a column pass that the workers meet between at a barrier.
#pragma once

#include "TXTypes.h"

// Plain running extremes over the centred window x - h .. x + h, h = (w / inputScale) / 2, then
// the far extreme pulled toward the pixel by `range` (1..99; 100 keeps the extremes). Cost per
// pixel does not depend on the window. `scratch` holds 2 * X * Y cells; `pairs` receives
// (minimum, maximum) per pixel, 2 * X * Y cells.
template <class T>
void calcSpecialMinMaxFast(TXPlane<const T> s, T* scratch, T* pairs, int w, int range, double inputScale,
                           const TXRun& run);

// Extremes over only the neighbours within `tolerance` (on the 8-bit scale) of the pixel, radius
// R / inputScale, shrunk where `mask` (nullptr: no mask) shows strong edges. A line of 8-bit
// samples keeps masks of the values in runs of every power-of-two length; a line of 16-bit samples
// keeps the values of a window that moves with the pixel. Neither's cost per pixel grows with the
// radius beyond its logarithm.
template <class T>
void calcSpecialMinMax(TXPlane<const T> s, T* scratch, T* pairs, const TXPlane<const T>* mask, int R, int tolerance,
                       double inputScale, const TXRun& run);
