/*
 * Works out default control values and zoom steps as plain results, leaving the caller to apply
 * each returned divisor, menu item and button state.
 */
#include "TenebrixRules.h"

namespace tenebrix {

void applyDefaults(Values& c, bool fx) {
  // An out-of-range mode gives mask 0, so even kAllModes rows are skipped.
  const unsigned mode = c[0] >= 0 && c[0] < 8 ? 1u << c[0] : 0u;
  for (const Assign& a : kDefaults)
    if (a.modes & mode) c[a.n] = fxValue(a.v, fx);
}

ZoomStep zoomFromItem(int item) {
  const int d = divisorOfItem(item);
  return {d, itemOfDivisor(d), d != 1, d != 16};
}

ZoomStep zoomIn(int z, int modifier) {
  constexpr ZoomStep full{1, 0, false, true};
  if (modifier == kShift || modifier == kControl) return full;
  int d = z - 1;
  // The pop-up has no 13 or 15: 16 steps to 14, then 12.
  if (d == 13 || d == 15) d = z - 2;
  if (d <= 1) return full;
  if (d > 16) return {16, 13, true, true};
  return {d, itemOfDivisor(d), true, true};
}

ZoomStep zoomOut(int z, int modifier) {
  if (modifier == kControl) return {16, 13, true, false};
  if (modifier == kShift) return {kZoomFit, kZoomFitItem, true, true};
  int d = z + 1;
  if (d == 13 || d == 15) d = z + 2;
  // kZoomFit is negative, so stepping out from it lands on 1.
  if (d < 1) d = 1;
  if (d > 15) return {16, 13, true, false};
  return {d, itemOfDivisor(d), true, true};
}

}  // namespace tenebrix
