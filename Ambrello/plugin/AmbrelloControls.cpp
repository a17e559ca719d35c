/*
 * Looks up controls by number in the control table and derives their value ranges. The
 * number-to-row index is built at compile time, so findCtl needs no search, and limits, initial
 * values and clamping all go through it. Unknown numbers get neutral answers instead of errors.
 */
#include "AmbrelloControls.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ambrello {
namespace {

constexpr std::array<int, kControlCount> buildIndex() {
  std::array<int, kControlCount> at{};
  // -1 marks a number without a row, since 0 is a valid row.
  for (auto& a : at) a = -1;
  for (int i = 0; i < int(std::size(kControls)); ++i) at[kControls[i].n] = i;
  return at;
}
constexpr auto kIndex = buildIndex();

// A repeated number would overwrite its earlier row in kIndex, so it stops the build.
constexpr bool indicesUnique() {
  std::array<int, kControlCount> seen{};
  for (const Ctl& c : kControls) {
    if (c.n < 0 || c.n >= kControlCount || seen[c.n]) return false;
    seen[c.n] = 1;
  }
  return true;
}
static_assert(indicesUnique(), "every control appears once");

}  // namespace

const Ctl* findCtl(int n) {
  if (n < 0 || n >= kControlCount || kIndex[n] < 0) return nullptr;
  return &kControls[kIndex[n]];
}

const char* itemList(int n) {
  for (const Items& i : kItemLists)
    if (i.n == n) return i.items;
  return nullptr;
}

int itemCount(int n) {
  const char* s = itemList(n);
  if (!s) return 0;
  // Items are one more than the bars: "Up|Down|Left" has 2 bars and gives 3, so ctlMax returns 2.
  return 1 + int(std::count(s, s + std::strlen(s), '|'));
}

int ctlMin(int n) {
  const Ctl* c = findCtl(n);
  if (!c) return INT_MIN;
  if (c->min != kNR) return c->min;
  switch (c->kind) {
    case Kind::CheckBox: case Kind::ToggleButton: case Kind::ImageCheckBox: case Kind::Popup:
    case Kind::LabelPopup: case Kind::Segmented: case Kind::ListBar: case Kind::Tab: case Kind::ColorControl:
      return 0;
    default:
      return INT_MIN;
  }
}

int ctlMax(int n) {
  const Ctl* c = findCtl(n);
  if (!c) return INT_MAX;
  if (c->max != kNR) return c->max;
  switch (c->kind) {
    case Kind::CheckBox: case Kind::ToggleButton: case Kind::ImageCheckBox: return 1;
    case Kind::ColorControl: return 0xFFFFFF;
    case Kind::Popup: case Kind::LabelPopup: case Kind::Segmented: case Kind::ListBar: case Kind::Tab:
      // Lists filled at run time (preset pop-ups) keep what they are given.
      return itemList(n) ? itemCount(n) - 1 : INT_MAX;
    default:
      return INT_MAX;
  }
}

// An unknown number has the full int range, so v comes back unchanged.
int clampToControl(int n, int v) { return std::clamp(v, ctlMin(n), ctlMax(n)); }

int ctlInit(int n) {
  const Ctl* c = findCtl(n);
  return c ? c->init : 0;
}

}  // namespace ambrello
