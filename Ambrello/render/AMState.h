// The filter's adjustable state beyond its control values: the seven curves' points, the
// selective-colour values and hue borders, and the centre offsets of the cross tool.
#pragma once

namespace ambrello {

constexpr int kCurves = 7;
constexpr int kMaxPoints = 16;
constexpr int kCurveMax = 159;  // both axes of a curve point run 0..159
constexpr int kRanges = 9;      // red, orange, yellow, green, cyan, blue, magenta, spare, gray
constexpr int kCrossOffsets = 6;

// Built-in hue borders of ranges 0..7: marks 0..3 on the hue circle 0..255, then the
// three channel weights.
extern const int kSelectBorders[8][7];

struct WorkingState {
  int cpCount[kCurves];
  int cp[kCurves][kMaxPoints][2];  // (input, output), strictly increasing inputs
  int selective[kRanges][5];       // brightness, contrast, hue, saturation, tolerance
  int borders[kRanges][7];
  int crossX[kCrossOffsets], crossY[kCrossOffsets];
};

// Identity curves, selective values 0 with tolerance 50, the built-in borders, no offsets.
void defaultWorkingState(WorkingState& s);
void resetCurve(WorkingState& s, int curve);
void initSelectBorders(WorkingState& s);

// Makes the points of one curve usable by the spline: the count into 2..16, every coordinate
// into 0..159, inputs sorted and strictly increasing (a point sharing an earlier point's input
// is dropped). True when something changed.
bool repairCurve(int (*points)[2], int& count);
// Hue borders of ranges 0..7 with a zero-width ramp (mark 1 = mark 0 or mark 3 = mark 2) or a
// mark outside 0..255 bring back the built-in borders of all ranges. True when replaced.
bool checkForBadHueBorders(WorkingState& s);
// Every curve repaired and the hue borders checked: what a loaded state goes through.
void repairWorkingState(WorkingState& s);

}  // namespace ambrello
