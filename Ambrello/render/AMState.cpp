/*
 * Fills a WorkingState with its defaults and brings an out-of-range one back to usable values. The
 * defaults start from a zeroed struct, so curve end points, tolerances and borders go in after the
 * clear. Repair works in place: curves are mended one by one, while a single bad border row resets
 * rows 0..7 together.
 */
#include "AMState.h"

#include <algorithm>
#include <cstring>

namespace ambrello {

// Marks may wrap past 255, as in the first row, where 235 is followed by 10.
const int kSelectBorders[8][7] = {
    {225, 235, 10, 15, 100, -50, -50},   // red
    {5, 10, 30, 35, 66, 33, -100},       // orange
    {25, 30, 45, 50, 50, 50, -100},      // yellow
    {40, 45, 117, 127, -50, 100, -50},   // green
    {107, 117, 137, 147, -100, 50, 50},  // cyan
    {127, 137, 185, 195, -50, -50, 100}, // blue
    {175, 185, 235, 245, 50, -100, 50},  // magenta
    {251, 7, 29, 40, 100, -50, -50},
};

void resetCurve(WorkingState& s, int curve) {
  s.cpCount[curve] = 2;
  std::memset(s.cp[curve], 0, sizeof s.cp[curve]);
  s.cp[curve][1][0] = s.cp[curve][1][1] = kCurveMax;
}

void initSelectBorders(WorkingState& s) {
  for (int r = 0; r < 8; ++r) std::copy(kSelectBorders[r], kSelectBorders[r] + 7, s.borders[r]);
}

void defaultWorkingState(WorkingState& s) {
  std::memset(&s, 0, sizeof s);
  for (int c = 0; c < kCurves; ++c) resetCurve(s, c);
  for (int r = 0; r < kRanges; ++r) s.selective[r][4] = 50;
  initSelectBorders(s);
}

bool repairCurve(int (*p)[2], int& count) {
  const int before = count;
  bool changed = false;
  // Clamped before any point is read, so a count above 16 cannot index past the array.
  count = std::clamp(count, 2, kMaxPoints);
  if (before < 2) {
    // Too few points to make a curve: the identity's end points.
    p[0][0] = p[0][1] = 0;
    p[1][0] = p[1][1] = kCurveMax;
    count = 2;
    return true;
  }
  changed = count != before;
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 2; ++k) {
      const int v = std::clamp(p[i][k], 0, kCurveMax);
      changed |= v != p[i][k];
      p[i][k] = v;
    }
  for (int i = 1; i < count; ++i)
    if (p[i][0] < p[i - 1][0]) {
      // Insertion sort keeps points of equal input in their order.
      for (int a = 1; a < count; ++a)
        for (int b = a; b > 0 && p[b][0] < p[b - 1][0]; --b) std::swap(p[b], p[b - 1]);
      changed = true;
      break;
    }
  int n = 1;
  for (int i = 1; i < count; ++i) {
    // Compares with the last point kept: inputs 0, 40, 40, 159 lose the second 40, and 159 moves
    // to slot 2.
    if (p[i][0] == p[n - 1][0]) {
      changed = true;
      continue;
    }
    p[n][0] = p[i][0];
    p[n][1] = p[i][1];
    ++n;
  }
  if (n < 2) {
    // Every point on one input: keep its output as a flat line from 0 to 159.
    const int y = p[0][1];
    p[0][0] = 0, p[0][1] = y;
    p[1][0] = kCurveMax, p[1][1] = y;
    n = 2;
  }
  // Clearing the unused slots does not count as a change.
  for (int i = n; i < kMaxPoints; ++i) p[i][0] = p[i][1] = 0;
  count = n;
  return changed;
}

bool checkForBadHueBorders(WorkingState& s) {
  for (int r = 0; r < 8; ++r) {
    const int* b = s.borders[r];
    // Tests equality, not order, because a ramp may cross 255 to 0.
    bool bad = b[1] == b[0] || b[3] == b[2];
    for (int k = 0; k < 4; ++k) bad |= b[k] < 0 || b[k] > 255;
    if (bad) {
      initSelectBorders(s);
      return true;
    }
  }
  return false;
}

void repairWorkingState(WorkingState& s) {
  for (int c = 0; c < kCurves; ++c) repairCurve(s.cp[c], s.cpCount[c]);
  checkForBadHueBorders(s);
}

}  // namespace ambrello
