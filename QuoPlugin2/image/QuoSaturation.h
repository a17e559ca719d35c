// Saturation by method and brightness changes that keep a colour's chroma, on integer samples
// of any scale.
#pragma once

#include <algorithm>

// The grey a colour's saturation moves away from or towards, by saturation method: 2 median,
// 3 luminance, 4 intensity, 6..8 red, green, blue, 9..11 cyan, magenta, yellow; the list's
// separators and unknown methods mean Normal, the middle of the largest and smallest component.
inline int quoMethodGrey(int method, int R, int G, int B) {
  const int mx = std::max({R, G, B}), mn = std::min({R, G, B});
  switch (method) {
    case 2: return R + G + B - mx - mn;
    case 3: return static_cast<int>(0.2126 * R + 0.7152 * G + 0.0722 * B);
    case 4: return (R + G + B) / 3;
    case 6: return R;
    case 7: return G;
    case 8: return B;
    case 9: return (G + B) / 2;
    case 10: return (R + B) / 2;
    case 11: return (R + G) / 2;
    default: return (mx + mn) / 2;
  }
}

// The factor of a saturation slider (-100..100): a raise counts twice, a cut once.
inline int quoSaturationK(int saturation) { return saturation > 0 ? 2 * saturation : saturation; }

// One component moved away from (k > 0) or towards (k < 0) grey g by k percent.
inline int quoSaturated(int v, int g, int k) { return (v * (100 + k) - g * k) / 100; }

// c[0..2] saturated by the slider's value with the method's grey.
inline void quoSaturate(int* c, int saturation, int method) {
  const int g = quoMethodGrey(method, c[0], c[1], c[2]), k = quoSaturationK(saturation);
  for (int i = 0; i < 3; ++i) c[i] = quoSaturated(c[i], g, k);
}

// The chroma of an RGB colour (integer YCbCr weights) and its luminance.
struct QuoChroma {
  int cb, cr;
};
inline QuoChroma quoChroma(int r, int g, int b) {
  return {(-169 * r - 331 * g + 500 * b) / 500, (500 * r - 418 * g - 82 * b) / 500};
}
inline int quoLuma(int r, int g, int b) { return (299 * r + 587 * g + 114 * b) / 1000; }

// The colour of luminance v with chroma k, into rgb[0..2].
inline void quoWithLuma(QuoChroma k, int v, int* rgb) {
  rgb[0] = (k.cr * 1402) / 2000 + v;
  rgb[1] = v - (k.cr * 714 + k.cb * 346) / 2000;
  rgb[2] = (k.cb * 1771) / 2000 + v;
}

// c[0..2] with its luminance mapped through f and its chroma kept.
template <class F>
inline void quoMapLuma(int* c, F&& f) {
  const QuoChroma k = quoChroma(c[0], c[1], c[2]);
  quoWithLuma(k, f(quoLuma(c[0], c[1], c[2])), c);
}
