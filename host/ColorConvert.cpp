/*
 * Converts one colour between spaces by going through RGB: convertColor() has toRGB() turn the
 * source into doubles on 0..255, and fromRGB() rounds and clamps those before building the target.
 * Both switch on the space and return false for one they don't know. Since every conversion takes
 * this route, equal spaces are no guarantee of equal numbers: CMYK {255, 255, 255, 0} to CMYK
 * becomes black RGB, then {0, 0, 0, 255}.
 */
#include "ColorConvert.h"

#include "QuoSDK.h"

#include <algorithm>
#include <cmath>

namespace quo::host {
namespace {

struct RGB { double r, g, b; };  // 0..255

int clampByte(double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); }

// sRGB with the D65 white.
constexpr double Xn = 0.95047, Yn = 1.0, Zn = 1.08883;

double toLinear(double c) {
  c /= 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double fromLinear(double c) {
  c = std::clamp(c, 0.0, 1.0);
  return 255.0 * (c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055);
}
// The cube root is replaced by a straight line below 216/24389 (about 0.008856). labFInv()
// switches at the same point, so change both together.
double labF(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }
double labFInv(double f) { return f * f * f > 216.0 / 24389.0 ? f * f * f : (116.0 * f - 16.0) * 27.0 / 24389.0; }

bool toRGB(int16_t space, const int16_t c[4], RGB& out) {
  switch (space) {
    case QUO_SPACE_RGB: out = {double(c[0]), double(c[1]), double(c[2])}; return true;
    case QUO_SPACE_GRAY: out = {double(c[0]), double(c[0]), double(c[0])}; return true;
    case QUO_SPACE_CMYK: {  // 0 = no ink
      double k = 255 - c[3];
      out = {(255 - c[0]) * k / 255.0, (255 - c[1]) * k / 255.0, (255 - c[2]) * k / 255.0};
      return true;
    }
    case QUO_SPACE_HSB: {  // hue, saturation, brightness each on 0..255
      double h = c[0] / 255.0 * 6.0, s = c[1] / 255.0, v = c[2];
      // Hue 255 gives h = 6.0, one past the table. Held at sector 5 with f = 1, q equals p and the
      // result is red, the same as hue 0.
      int sector = std::min(int(h), 5);
      double f = h - sector, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
      const RGB table[6] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
      out = table[sector];
      return true;
    }
    case QUO_SPACE_LAB: {  // L 0..255 for 0..100, a and b offset by 128
      double L = c[0] * 100.0 / 255.0, a = c[1] - 128.0, b = c[2] - 128.0;
      double fy = (L + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
      double X = Xn * labFInv(fx), Y = Yn * labFInv(fy), Z = Zn * labFInv(fz);
      out = {fromLinear(3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z),
             fromLinear(-0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z),
             fromLinear(0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z)};
      return true;
    }
    default: return false;
  }
}

bool fromRGB(int16_t space, const RGB& in, int16_t c[4]) {
  int r = clampByte(in.r), g = clampByte(in.g), b = clampByte(in.b);
  switch (space) {
    case QUO_SPACE_RGB: c[0] = int16_t(r); c[1] = int16_t(g); c[2] = int16_t(b); return true;
    case QUO_SPACE_GRAY:
      // The weights add up to 1000, so white stays 255. The division truncates: pure red gives
      // 76245 / 1000 = 76.
      c[0] = int16_t((299 * r + 587 * g + 114 * b) / 1000);
      return true;
    case QUO_SPACE_CMYK: {
      int k = 255 - std::max({r, g, b});
      // RGB (200, 100, 50) gives k = 55 and rest = 200, hence {0, 127, 191, 55}. Black has rest =
      // 0, which must not be divided by.
      int rest = 255 - k;
      c[0] = int16_t(rest ? (rest - r) * 255 / rest : 0);
      c[1] = int16_t(rest ? (rest - g) * 255 / rest : 0);
      c[2] = int16_t(rest ? (rest - b) * 255 / rest : 0);
      c[3] = int16_t(k);
      return true;
    }
    case QUO_SPACE_HSB: {
      int mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
      double h = 0;
      if (d) {
        if (mx == r) h = std::fmod((g - b) / double(d) + 6.0, 6.0);
        else if (mx == g) h = (b - r) / double(d) + 2.0;
        else h = (r - g) / double(d) + 4.0;
      }
      c[0] = int16_t(clampByte(h / 6.0 * 255.0));
      c[1] = int16_t(mx ? clampByte(255.0 * d / mx) : 0);
      c[2] = int16_t(mx);
      return true;
    }
    case QUO_SPACE_LAB: {
      double R = toLinear(r), G = toLinear(g), B = toLinear(b);
      double X = 0.4124564 * R + 0.3575761 * G + 0.1804375 * B;
      double Y = 0.2126729 * R + 0.7151522 * G + 0.0721750 * B;
      double Z = 0.0193339 * R + 0.1191920 * G + 0.9503041 * B;
      // Each matrix row above sums to Xn, Yn or Zn, so greys get equal fx, fy and fz, and a and b
      // land on 128.
      double fx = labF(X / Xn), fy = labF(Y / Yn), fz = labF(Z / Zn);
      c[0] = int16_t(clampByte((116.0 * fy - 16.0) * 255.0 / 100.0));
      c[1] = int16_t(clampByte(500.0 * (fx - fy) + 128.0));
      c[2] = int16_t(clampByte(200.0 * (fy - fz) + 128.0));
      return true;
    }
    default: return false;
  }
}

}  // namespace

bool convertColor(int16_t sourceSpace, int16_t resultSpace, int16_t components[4]) {
  RGB rgb;
  // Starts as a copy, so slots the target space doesn't use keep their input values.
  int16_t result[4] = {components[0], components[1], components[2], components[3]};
  if (!toRGB(sourceSpace, components, rgb) || !fromRGB(resultSpace, rgb, result)) return false;
  std::copy(result, result + 4, components);
  return true;
}

}  // namespace quo::host
