/*
 * Finds controls by number through a 256-slot pointer index over kControlTable, then derives
 * ranges, clamped values and start values from the row found. A shared range wins over the row's
 * own. A number without a row gets the range 0..0, so clamping and the initial value both give 0.
 */
#include "GRControls.h"

#include <algorithm>
#include <array>

namespace grisolde {
namespace {

struct Index {
  std::array<const CtlDef*, 256> at{};
  constexpr Index() {
    // The reference matters: the index keeps the addresses of the table's own rows, which live as
    // long as the program.
    for (const CtlDef& d : kControlTable) at[d.n] = &d;
  }
};
const Index kIndex;

}  // namespace

const CtlDef* findCtl(int n) { return n >= 0 && n < 256 ? kIndex.at[n] : nullptr; }

void valueRange(int n, int* lo, int* hi) {
  const CtlDef* d = findCtl(n);
  *lo = *hi = 0;
  if (!d) return;
  for (const SharedRange& r : kSharedRanges)
    if (r.n == n) {
      *lo = r.lo, *hi = r.hi;
      return;
    }
  switch (d->kind) {
  case K::Slider: *lo = d->min, *hi = d->max; return;
  case K::Popup:
  case K::Tab: *hi = itemCount(d->text) - 1; return;
  case K::CheckBox:
  case K::Toggle:
  case K::ImageCheck: *hi = 1; return;
  case K::Swatch: *hi = 0xFFFFFF; return;
  default: *lo = *hi = d->init; return;
  }
}

int clampToControl(int n, int v) {
  int lo, hi;
  valueRange(n, &lo, &hi);
  return std::clamp(v, lo, hi);
}

// A creation value outside the control's range (Size's 50 in 0..40) is the value the control
// can hold.
int initialValue(int n) {
  const CtlDef* d = findCtl(n);
  return d ? clampToControl(n, d->init) : 0;
}

bool dontAddTrackingArea(int n) { return std::find(std::begin(kDontAddTrack), std::end(kDontAddTrack), n) != std::end(kDontAddTrack); }

}  // namespace grisolde
