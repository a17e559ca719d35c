/*
 * Maps pointer positions, slider and menu values and target numbers to results for the caller to
 * apply. The functions work from their arguments alone and keep no state, so the order of calls
 * does not matter. The page lookups answer with a tab and its bar settings; a number above their
 * tables gives tab -1 and no settings.
 */
#include "AmbrelloEvents.h"

#include <algorithm>

namespace ambrello {

int huePosition(int x, int w) { return w > 0 ? x * 256 / w : 0; }

std::array<int, 4> dragHueMarks(const std::array<int, 4>& marks, int oldx, int p) {
  const int d = p - oldx;
  std::array<int, 4> m{};
  for (int k = 0; k < 4; ++k) {
    // 255 and 0 are one hue; a drag of any length wraps onto the circle, so no mark leaves
    // 0..255 (a single wrap would not do for a drag across the whole bar).
    int v = marks[size_t(k)] + d;
    while (v < 0) v += 255;
    while (v > 255) v -= 255;
    m[size_t(k)] = v;
  }
  std::array<int, 4> out = marks;
  // The test uses the shifted inner marks, at most 5 away, and the start pair wins when both are
  // near. Marks 10, 20, 40, 50 dragged from 20 to 25 shift to 15, 25, 45, 55; 25 hits the inner
  // start, so the result is 15, 25, 40, 50.
  if (p > m[1] - 6 && p < m[1] + 6) out[0] = m[0], out[1] = m[1];
  else if (p > m[2] - 6 && p < m[2] + 6) out[2] = m[2], out[3] = m[3];
  else out = m;
  return out;
}

// 100 is stored as 90; integer division makes 50 and 51 both 50.
int storedTolerance(int t) { return t <= 50 ? t : (4 * t - 200) / 5 + 50; }

PresetMenuBits decodePresetMenu(int value) {
  PresetMenuBits b;
  // The lowest set bit wins, and no bit gives 0. For example, 274 = 256 + 16 + 2 decodes to source
  // 1, size step 1 and labels on, and encodes back to 274.
  b.source = value & 1 ? 0 : value & 2 ? 1 : value & 4 ? 2 : 0;
  for (int s = 0; s < 5; ++s)
    if (value & (1 << (3 + s))) {
      b.sizeStep = s;
      break;
    }
  b.labels = (value & 256) != 0;
  return b;
}

int encodePresetMenu(const PresetMenuBits& b) {
  return (1 << std::clamp(b.source, 0, 2)) | (1 << (3 + std::clamp(b.sizeStep, 0, 4))) | (b.labels ? 256 : 0);
}

GroupPage groupPage(int k) {
  // The tests run in ascending order, so each range starts where the previous one ended.
  if (k == 0) return {1, {{352, 0}}};
  if (k <= 2) return {1, {{348, k - 1}, {352, 1}}};
  if (k <= 5) return {1, {{370, k - 3}, {352, 2}}};
  if (k == 6) return {1, {{352, 3}}};
  if (k <= 10) return {2, {{353, k - 7}}};
  if (k <= 13) return {3, {{354, 0}}};
  if (k == 14) return {3, {{354, 1}}};
  if (k <= 16) return {3, {{354, k - 13}}};
  if (k == 17) return {4, {{355, 0}}};
  if (k <= 19) return {4, {{355, 1}}};
  if (k <= 21) return {4, {{355, 2}}};
  if (k == 22) return {4, {{355, 3}}};
  if (k <= 25) return {5, {{356, k - 23}}};
  return {};
}

GroupPage photoCategoryPage(int k, int popup174) {
  switch (k) {
    case 0: return {2, {{353, 0}}};
    case 1: return {4, {{355, 2}}};
    case 2: return {1, {{348, 0}, {352, 1}}};
    case 3: return {3, {{354, 2}}};
    case 4: return {3, {{354, popup174 >= 2 && popup174 <= 4 ? 0 : 3}}};
    case 5: return {4, {{355, 0}}};
    case 6: return {1, {{352, 0}}};
    case 7: return {1, {{352, 1}, {348, 1}}};
    case 8: return {1, {{352, 3}}};
    case 9: return {4, {{355, 2}}};
    case 10: return {4, {{355, 1}}};
    case 11: return {4, {{355, 3}}};
    default: return {};
  }
}

TargetPage eyedropperPage(int t, bool controlsTonal) {
  switch (t) {
    case 1: return {{1, {{352, 0}}}};
    case 2: return {{1, {{352, 1}, {348, 0}}}};
    case 3: return {{1, {{352, 1}, {348, 1}}}};
    case 4: case 5: case 6: return {{1, {{352, 2}, {370, t - 4}}}};
    case 7: return {{1, {{352, 3}}}};
    case 9: case 10: case 11: case 12:
      if (controlsTonal) return {{2, {{353, t - 9}}}};
      // Only the tab is chosen here; the bar keeps its page.
      return {{2, {}}};
    case 14: return {{4, {{355, 1}}}};
    case 16: case 17: case 18: return {{5, {{356, 1}}}, 2};
    default: return {};
  }
}

TargetPage crossPage(int t) {
  switch (t) {
    case 1: return {{3, {{354, 2}}}};
    case 2: return {{3, {{354, 3}}}};
    case 3: return {{4, {{355, 0}}}};
    case 4: return {{4, {{355, 1}}}};
    case 5: return {{5, {{356, 1}}}, 3};
    case 6: return {{5, {{356, 1}}}, 4};
    default: return {};
  }
}

}  // namespace ambrello
