/*
 * Splits the reduction of an image to a thumbnail box into a whole divisor and a remaining scale.
 */
#include "Thumbnail.h"

#include <algorithm>

ThumbGeometry thumbGeometry(int W, int H, int w, int h) {
  ThumbGeometry g;
  if (W < 1 || H < 1 || w < 1 || h < 1) return g;
  const bool byHeight = float(w) / float(h) > float(W) / float(H);
  // 4000 x 3000 into 100 x 100: d 16, s 2.5, result 100 x 75.
  g.d = std::clamp(byHeight ? H / h : W / w, 1, 16);
  g.s = byHeight ? double(H) / g.d / h : double(W) / g.d / w;
  g.width = int(double(W) / g.d / g.s);
  if (g.width & 1) --g.width;
  g.height = int(double(H) / g.d / g.s);
  return g;
}
