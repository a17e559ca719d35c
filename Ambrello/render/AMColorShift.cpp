// The hue, saturation and lightness shifts of the "TechniColor" and "Infra Red" colour-shift
// methods over the 8-bit hue circle. The hue rows pass through fixed values every 16th hue and
// are interpolated between them (periodic Catmull-Rom through the unwrapped shifts); the
// saturation and lightness rows are smooth curves of our own.
#include <cmath>

#include "AMRender.h"

namespace ambrello {
namespace {

constexpr int kHueSamples[2][16] = {
    {9, -2, -20, -34, 63, 49, 33, 18, 3, -4, -9, -15, 1, -198, -210, -228},
    {17, -14, 209, 188, 166, 134, 115, 104, 40, 9, -9, -8, 35, 25, 18, -238},
};

// Shifts that differ by 256 land on the same hue: unwrap so neighbouring samples lie close.
void hueRow(const int (&s)[16], int* row) {
  double u[16];
  u[0] = s[0];
  for (int k = 1; k < 16; ++k) {
    double v = s[k];
    while (v - u[k - 1] > 128) v -= 256;
    while (v - u[k - 1] < -128) v += 256;
    u[k] = v;
  }
  // Close the circle: the sample after 15 is sample 0 again, moved by whole turns.
  auto at = [&](int k) {
    double v = u[((k % 16) + 16) % 16];
    const double turn = u[0] - u[15];  // jump from 15 back to 0, in whole turns
    const double turns = std::round(turn / 256.0) * 256.0;
    if (k >= 16) v -= turns;
    if (k < 0) v += turns;
    return v;
  };
  for (int h = 0; h < 256; ++h) {
    const int k = h / 16;
    const double t = (h % 16) / 16.0;
    const double p0 = at(k - 1), p1 = at(k), p2 = at(k + 1), p3 = at(k + 2);
    double v = 0.5 * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                      (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
    // The representative nearest the closest sample's own value.
    const double ref = s[(h % 16 < 8 ? k : k + 1) % 16];
    while (v - ref > 128) v -= 256;
    while (v - ref < -128) v += 256;
    if (v > 235) v -= 256;
    if (v < -246) v += 256;
    row[h] = h % 16 == 0 ? s[k] : int(std::lround(v));
  }
}

struct Table {
  int t[6][256];
  Table() {
    hueRow(kHueSamples[0], t[0]);
    hueRow(kHueSamples[1], t[3]);
    for (int h = 0; h < 256; ++h) {
      const double a = 2 * M_PI * h / 256;
      t[1][h] = int(std::lround(48 + 32 * std::cos(a - 2 * M_PI * 20 / 256)));  // richer reds and blues
      t[2][h] = int(std::lround(-12 * std::sin(a)));
      t[4][h] = int(std::lround(64 * std::cos(a - 2 * M_PI * 80 / 256)));      // foliage saturates
      t[5][h] = int(std::lround(40 * std::cos(a - 2 * M_PI * 85 / 256)));      // and lightens
    }
  }
};

}  // namespace

const int (&colorShiftTable())[6][256] {
  static const Table table;
  return table.t;
}

}  // namespace ambrello
