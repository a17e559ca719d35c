/*
 * Builds zeroed pixel stores and reads or writes single samples through the byte offset that the
 * header computes, choosing 8 or 16 bits by the image's depth.
 */
#include "HostImage.h"

#include "Parallel.h"
#include "QuoSDK.h"

#include <cstring>

namespace quo::host {

HostImage HostImage::make(int32_t width, int32_t height, int planes, int depth, bool hasAlpha) {
  HostImage img;
  img.width = width;
  img.height = height;
  img.planes = planes;
  img.depth = depth;
  img.hasAlpha = hasAlpha;
  const size_t bytes = size_t(img.rowBytes() * height);
  // Reserving first gives prefault pages to touch before resize writes its zeros from this one
  // thread.
  img.data.reserve(bytes);
  adviseLargePages(img.data.data(), bytes);
  prefault(img.data.data(), bytes);
  img.data.resize(bytes);
  return img;
}

uint32_t HostImage::sample(int32_t x, int32_t y, int p) const {
  const uint8_t* s = data.data() + offset(x, y, p);
  if (depth == 16) {
    uint16_t v;
    std::memcpy(&v, s, 2);
    return v;
  }
  return *s;
}

// No clamping: the value is cut to the sample's width, so 300 in an 8-bit image stores 44.
void HostImage::setSample(int32_t x, int32_t y, int p, uint32_t v) {
  uint8_t* s = data.data() + offset(x, y, p);
  if (depth == 16) {
    uint16_t w = uint16_t(v);
    std::memcpy(s, &w, 2);
  } else {
    *s = uint8_t(v);
  }
}

// Alpha is left out of the count, so two planes with hasAlpha still give a grey mode.
int16_t HostImage::imageMode() const {
  const bool grey = colourPlanes() == 1;
  if (depth == 16) return grey ? QUO_MODE_GRAY16 : QUO_MODE_RGB48;
  return grey ? QUO_MODE_GRAYSCALE : QUO_MODE_RGB;
}

}  // namespace quo::host
