// What every Ambrello reader promises of the state it leaves: values within their controls,
// curves the spline can use, hue borders on the hue circle.
#pragma once

#include "AmbrelloControls.h"
#include "AmbrelloPresets.h"

#include <cstring>

namespace quo::fuzz {

struct AmbrelloState {
  int v[ambrello::kControlCount] = {};
  ambrello::WorkingState ws{};
  AmbrelloState() {
    for (int n = 0; n < ambrello::kControlCount; ++n) v[n] = ambrello::ctlInit(n);
    ambrello::resetToDefaults(target());
  }
  ambrello::PresetTarget target() { return {v, &ws}; }
  bool operator==(const AmbrelloState& o) const {
    return std::memcmp(v, o.v, sizeof v) == 0 && std::memcmp(&ws, &o.ws, sizeof ws) == 0;
  }
};

inline void checkAmbrello(const AmbrelloState& s) {
  for (int n = 0; n < ambrello::kControlCount; ++n)
    if (ambrello::clampToControl(n, s.v[n]) != s.v[n]) __builtin_trap();
  for (int c = 0; c < ambrello::kCurves; ++c) {
    const int count = s.ws.cpCount[c];
    if (count < 2 || count > ambrello::kMaxPoints) __builtin_trap();
    for (int k = 0; k < count; ++k) {
      const int* p = s.ws.cp[c][k];
      if (p[0] < 0 || p[0] > ambrello::kCurveMax || p[1] < 0 || p[1] > ambrello::kCurveMax) __builtin_trap();
      if (k > 0 && p[0] <= s.ws.cp[c][k - 1][0]) __builtin_trap();
    }
  }
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 4; ++k)
      if (s.ws.borders[r][k] < 0 || s.ws.borders[r][k] > 255) __builtin_trap();
}

}  // namespace quo::fuzz
