/*
 * Reads and writes single pixels of a bitmap, with colours packed red in the low byte. The setters
 * end in SetRGBAPixel, which holds the null and bounds checks.
 */
#include "QuoBitmap.h"

void SetRGBAPixel(QuoBitmap* bitmap, int x, int y, int r, int g, int b, int a) {
  if (!bitmap || !bitmap->contains(x, y)) return;
  uint8_t* p = bitmap->at(x, y);
  const uint8_t v[4] = {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
  // In an RGB bitmap the fourth byte belongs to the next pixel, so alpha is dropped there.
  for (int i = 0; i < bitmap->samplesPerPixel && i < 4; ++i) p[i] = v[i];
}

void SetPixel(QuoBitmap* bitmap, int x, int y, int r, int g, int b) {
  SetRGBAPixel(bitmap, x, y, r, g, b, 255);
}

void SetPixel(QuoBitmap* bitmap, int x, int y, uint32_t colour) {
  SetRGBAPixel(bitmap, x, y, colour & 255, (colour >> 8) & 255, (colour >> 16) & 255, 255);
}

uint32_t GetPixel(const QuoBitmap* bitmap, int x, int y) {
  if (!bitmap || !bitmap->contains(x, y) || bitmap->samplesPerPixel < 3) return 0;
  const uint8_t* p = bitmap->at(x, y);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}
