// The brush of the Mask page: the stroke's arithmetic and the brush-size cursor's picture.
// Plain functions, tested without a dialog; AmbrelloTools paints with them.
#pragma once

#include "QuoBitmap.h"

#include <string>

namespace ambrello {

enum BrushMode { kEraser = 1, kBrush = 2 };

// The stamp's softness from Hardness (0..100): d = hardness × 80 / 100; stamp and stroke take
// d + 10 as their hardness and weight.
inline int brushSoftness(int hardness) { return hardness * 80 / 100; }
// The stamp's half size: Size × (1 + (90 − d) / 100), in double, truncated.
int brushRadius(int size, int hardness);
// How a stroke merges into the mask: 1 (the stroke starts white and multiplies) or 2 (it
// starts black and screens).
int strokeMergeMode(int mode, int intensity, bool invert);
// The stroke paints white: the brush without Invert, the eraser with it.
inline bool strokePaintsWhite(int mode, bool invert) { return (mode == kBrush) != invert; }

// Amount and Tolerance of an item of the "Mask" list bar (378); item 0 keeps the tolerance.
struct BrushSelection {
  int amount, tolerance;
  bool keepTolerance;
};
BrushSelection brushSelectionOf(int item);

// The brush-size cursor of radius r: a (2r + 2)-square RGBA picture with a dashed black and
// white circle (2 on, 2 off) and, from r = 6, a small dashed centre circle; its hot spot is (r, r).
QuoBitmap brushCursorImage(int r);
// An RGBA picture as a 32-bit bitmap file with its alpha; false when it cannot be written.
bool writeBitmapFile(const QuoBitmap& b, const std::string& path);

}  // namespace ambrello
