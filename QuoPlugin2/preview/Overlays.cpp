/*
 * Formats the mouse read-out's text and packs its swatch colour, with mid-grey values for a
 * position outside the band.
 */
#include "Overlays.h"

#include <cstdio>

std::string infoXYText(int x, int y) {
  char text[64];
  std::snprintf(text, sizeof text, "x: %4d\ny: %4d", x, y);
  return text;
}

std::string infoValues(std::initializer_list<InfoValue> values) {
  std::string out;
  for (const InfoValue& v : values) {
    // The longest item has 16 characters, so it fits.
    char item[24];
    std::snprintf(item, sizeof item, "%s%c: %03d", out.empty() ? "" : ", ", v.label, v.value);
    out += item;
  }
  return out;
}

uint32_t packRGB(int r, int g, int b) {
  // Masking keeps an out-of-range component from spilling into its neighbour.
  return uint32_t(r & 255) | uint32_t(g & 255) << 8 | uint32_t(b & 255) << 16;
}

InfoReadout neutralReadout() {
  InfoReadout out;
  out.text1 = infoValues({{'R', 128}, {'G', 128}, {'B', 128}});
  out.text2 = infoValues({{'H', 0}, {'S', 0}, {'L', 128}});
  out.swatch = 0x808080;
  return out;
}
