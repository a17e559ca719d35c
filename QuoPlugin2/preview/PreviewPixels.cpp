/*
 * Decides whether rendered output can be drawn as it is and, if not, rewrites it as interleaved
 * 8-bit pixels at the shown size. The caller sizes the destination with shownPlanes and
 * previewBufferBytes, and must pass the same plane count to convertForDisplay, which does no
 * bounds check on the destination.
 */
#include "PreviewPixels.h"

#include <algorithm>
#include <cstring>

namespace {

bool isSixteenBit(int mode) { return mode >= 10; }

// Modes whose samples the preview buffer can hold: grey, RGB, CMYK, multichannel and Lab in both
// depths, and 16-bit duotone at 100 %.
bool convertible(int mode, int magnification) {
  switch (mode) {
    case 1: case 3: case 4: case 7: case 9:
    case 10: case 11: case 12: case 13: case 14:
      return true;
    case 15:
      return magnification == 1;
    default:
      return false;
  }
}

}  // namespace

int DisplayPixelsMode(int mode) {
  switch (mode) {
    case 10: return 1;
    case 11: return 3;
    case 12: return 9;
    case 13: return 4;
    case 14: return 7;
    case 15: return 8;
    default: return mode;
  }
}

int shownPlanes(int inHiPlane, uint32_t hostSig, int mode) {
  int p = inHiPlane + 1;
  // With inHiPlane 3 the count is 4; kHostSigAffP lowers it to 3 in every mode, kHostSigPffA in
  // modes other than 3.
  if (hostSig == kHostSigAffP || (hostSig == kHostSigPffA && mode != 3)) --p;
  return std::max(p, 1);
}

int64_t previewBufferBytes(int width, int height, int planesShown) {
  if (width <= 0 || height <= 0 || planesShown <= 0) return 0;
  // Widening the first factor makes the whole product 64-bit, so large sizes do not overflow int.
  return int64_t(width) * height * planesShown;
}

bool needsDisplayConversion(int mode, int magnification, uint32_t hostSig) {
  if (isSixteenBit(mode)) return true;
  return magnification != 1 || hostSig == kHostSigAffP || hostSig == kHostSigPffA;
}

bool convertForDisplay(const DisplaySource& src, int width, int height, int magnification,
                       int planesShown, uint8_t* dst) {
  if (!convertible(src.mode, magnification) || width <= 0 || height <= 0) return false;
  const int m = std::max(magnification, 1);
  const int p = planesShown;
  // The source may have fewer samples than are shown; the rest are zeroed below instead of being
  // read from the next pixel.
  const int copied = std::min(p, src.planes);
  const bool wide = isSixteenBit(src.mode);
  const int64_t rowOut = int64_t(width) * p;
  for (int row = 0; row < height; ++row) {
    uint8_t* out = dst + rowOut * row;
    // Integer division repeats rows: at m = 3, output rows 0 to 2 read source row 0.
    const uint8_t* in = src.data + src.rowBytes * (row / m);
    for (int col = 0; col < width; ++col, out += p) {
      const int64_t pixel = int64_t(col / m) * src.planes;
      if (wide) {
        // rowBytes counts bytes but pixel counts samples, so the cast has to come before the
        // offset is added.
        const uint16_t* s = reinterpret_cast<const uint16_t*>(in) + pixel;
        for (int z = 0; z < copied; ++z) out[z] = displaySample(s[z]);
      } else {
        std::memcpy(out, in + pixel, size_t(copied));
      }
      for (int z = copied; z < p; ++z) out[z] = 0;
    }
  }
  return true;
}
