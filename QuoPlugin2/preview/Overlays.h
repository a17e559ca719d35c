#pragma once
// Marks drawn into the rendered preview (sample-area outline, split-view dividers) and the pixel
// read-out under the mouse. Pixels go through a pset(x, y, z, v) callable, which clips to the band.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "QuoColor.h"

struct Band {
  int x0, y0, x1, y1;
};

inline bool isLabMode(int mode) { return mode == 9 || mode == 12; }
inline int whiteFor(int mode) { return mode >= 10 ? 32768 : 255; }

// Outline of a rectangle given in full-size filter coordinates, for the piece at `scale`.
template <class Pset>
void drawAreaPixels(int x1, int x2, int y1, int y2, bool solid, int scale, const Band& band, int Z,
                    int mode, Pset pset) {
  scale = std::max(scale, 1);
  const int white = whiteFor(mode), middle = white / 2;
  const int left = std::min(x1, x2) / scale, right = std::max(x1, x2) / scale;
  const int top = std::min(y1, y2) / scale, bottom = std::max(y1, y2) / scale;
  const int rowFrom = std::max(top, band.y0), rowTo = std::min(bottom, band.y1 - 1);
  const int colFrom = std::max(left, band.x0), colTo = std::min(right, band.x1 - 1);
  // Lab keeps the outline neutral: only lightness is black or white.
  auto value = [&](int z, bool on) {
    if (z == 3) return white;
    if (isLabMode(mode) && (z == 1 || z == 2)) return middle;
    return on ? white : 0;
  };
  auto dot = [&](int x, int y, bool on) {
    for (int z = 0; z < Z; ++z) pset(x, y, z, value(z, on));
  };
  auto vertical = [&](int x, int from, int to, int shade) {
    for (int y = from; y <= to; ++y) dot(x, y, shade < 0 ? y % 6 >= 3 : shade != 0);
  };
  auto horizontal = [&](int y, int from, int to, int shade) {
    for (int x = from; x <= to; ++x) dot(x, y, shade < 0 ? x % 6 >= 3 : shade != 0);
  };
  const int edge = solid ? 1 : -1;  // -1: dashed by the absolute coordinate
  const bool drawLeft = left < band.x1, drawRight = right >= band.x0;
  const bool drawTop = top >= band.y0, drawBottom = bottom < band.y1;
  if (drawLeft) vertical(std::min(left, band.x1 - 1), rowFrom, rowTo, edge);
  if (drawRight) vertical(std::max(right, band.x0), rowFrom, rowTo, edge);
  if (drawTop) horizontal(std::max(top, band.y0), colFrom, colTo, edge);
  if (drawBottom) horizontal(std::min(bottom, band.y1 - 1), colFrom, colTo, edge);
  if (!solid) return;
  // The black line one pixel inside each white edge.
  const int innerRows0 = std::max(top + 1, band.y0), innerRows1 = std::min(bottom - 1, band.y1 - 1);
  if (drawLeft) vertical(left + 1, innerRows0, innerRows1, 0);
  if (drawRight) vertical(right - 1, innerRows0, innerRows1, 0);
  const int innerCols0 = std::max(left + 1, band.x0), innerCols1 = std::min(right - 2, band.x1 - 1);
  if (drawTop) horizontal(top + 1, innerCols0, innerCols1, 0);
  if (drawBottom) horizontal(bottom - 1, innerCols0, innerCols1, 0);
}

enum SplitMode { SPLIT_HALVES_SIDE, SPLIT_HALVES_STACKED, SPLIT_STRIPS_SIDE, SPLIT_STRIPS_STACKED };

// Dotted dividers of a split view over the band.
template <class Pset>
void drawSplitLinePixels(int mode, bool centred, int dx, int dy, const Band& band, int Z,
                         int imageMode, Pset pset) {
  const int white = imageMode >= 10 ? 255 * 128 : 255;
  auto pixel = [&](int x, int y, int v) {
    for (int z = 0; z < Z; ++z) pset(x, y, z, z == 3 ? white : v);
  };
  auto column = [&](int x, bool dotted) {
    for (int y = band.y0; y < band.y1; ++y) pixel(x, y, dotted && (y & 1) ? white : 0);
  };
  auto row = [&](int y, bool dotted) {
    for (int x = band.x0; x < band.x1; ++x) pixel(x, y, dotted && (x & 1) ? white : 0);
  };
  const int w = band.x1 - band.x0, h = band.y1 - band.y0;
  switch (mode) {
    case SPLIT_HALVES_SIDE:
      column(band.x0 + w / 2 + (centred ? 0 : dx), true);
      if (w & 1) column(band.x1 - 1, true);
      break;
    case SPLIT_HALVES_STACKED:
      row(band.y0 + h / 2 + (centred ? 0 : dy), true);
      if (h & 1) row(band.y1 - 1, true);
      break;
    case SPLIT_STRIPS_SIDE: {
      const int step = w / 5;
      for (int k = 1; k <= 4; ++k) column(band.x0 + k * step, true);
      for (int x = band.x0 + 5 * step; x < band.x1; ++x) column(x, x == band.x0 + 5 * step);
      break;
    }
    case SPLIT_STRIPS_STACKED: {
      const int step = h / 5;
      for (int k = 1; k <= 4; ++k) row(band.y0 + k * step, true);
      for (int y = band.y0 + 5 * step; y < band.y1; ++y) row(y, y == band.y0 + 5 * step);
      break;
    }
    default:
      break;
  }
}

// The read-out of the pixel under the mouse.
struct InfoReadout {
  bool inside = false;
  std::string xy;       // empty when outside: the shown text keeps its last value
  std::string text1, text2;
  uint32_t swatch = 0;  // 0x00BBGGRR
};

// read8(x, y, z): the output sample on the 8-bit scale.
// toRGB(space, bytes[4]): the host's conversion into RGB in place (space 2 CMYK, 3 Lab).

std::string infoXYText(int x, int y);
// "R: 128, G: 128, B: 128": each value as "%03d" behind its letter.
struct InfoValue {
  char label;
  int value;
};
std::string infoValues(std::initializer_list<InfoValue> values);
uint32_t packRGB(int r, int g, int b);
InfoReadout neutralReadout();

template <class Read8, class ToRGB>
InfoReadout evalInfoReadout(int x, int y, int zoom, int mode, const Band& band, Read8 read8,
                            ToRGB toRGB) {
  if (x < band.x0 || x >= band.x1 || y < band.y0 || y >= band.y1) return neutralReadout();
  InfoReadout out;
  out.inside = true;
  out.xy = infoXYText(x * zoom, y * zoom);
  switch (mode) {
    case 1: case 10: {
      const int g = read8(x, y, 0);
      out.swatch = packRGB(g, g, g);
      out.text1 = infoValues({{'G', g}});
      break;
    }
    case 3: case 11: {
      const int r = read8(x, y, 0), g = read8(x, y, 1), b = read8(x, y, 2);
      int hsl[3];
      rgb2hslTriple(r, g, b, QUO_HSL_SCALE8, hsl);
      out.swatch = packRGB(r, g, b);
      out.text1 = infoValues({{'R', r}, {'G', g}, {'B', b}});
      out.text2 = infoValues({{'H', hsl[0]}, {'S', hsl[1]}, {'L', hsl[2]}});
      break;
    }
    case 4: case 13: case 9: case 12: {
      const bool cmyk = mode == 4 || mode == 13;
      const int v[4] = {read8(x, y, 0), read8(x, y, 1), read8(x, y, 2), cmyk ? read8(x, y, 3) : 0};
      uint8_t bytes[4] = {uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3])};
      toRGB(cmyk ? 2 : 3, bytes);
      out.swatch = packRGB(bytes[0], bytes[1], bytes[2]);
      out.text1 = cmyk ? infoValues({{'C', v[0]}, {'M', v[1]}, {'Y', v[2]}, {'K', v[3]}})
                       : infoValues({{'L', v[0]}, {'A', v[1]}, {'B', v[2]}});
      out.text2 = infoValues({{'R', bytes[0]}, {'G', bytes[1]}, {'B', bytes[2]}});
      break;
    }
    default:
      break;
  }
  return out;
}
