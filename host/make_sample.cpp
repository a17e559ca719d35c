// make_sample OUTPUT.{png,jpg,tif} [WIDTHxHEIGHT] [16]: a photo-like RGB image (sky, sun,
// hills, a lake, shapes, fine noise), 1024x768 and 8 bits unless told, with EXIF data, the
// same bytes on every run.
#include "HostImage.h"
#include "ImageIO.h"
#include "Parallel.h"

#include <QCoreApplication>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

using namespace quo::host;

namespace {

// The scene is drawn on a 1024x768 canvas and scaled to the size asked for.
constexpr int32_t kWidth = 1024, kHeight = 768;

struct Colour { double r, g, b; };
Colour mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The scene at one pixel, without noise.
Colour scene(double x, double y) {
  const double fx = x / double(kWidth), fy = y / double(kHeight);
  const double horizon = 0.55 + 0.03 * std::sin(fx * 9.0);
  Colour c;
  if (fy < horizon) {  // sky: deep blue at the top to a warm haze at the horizon
    c = mix({40, 80, 170}, {250, 200, 150}, std::pow(fy / horizon, 1.6));
    const double dx = x - 760.0, dy = y - 250.0, d = std::sqrt(dx * dx + dy * dy);
    if (d < 55) c = {255, 245, 210};                                       // sun
    else c = mix(c, {255, 230, 170}, std::max(0.0, 1.0 - (d - 55) / 160.0) * 0.6);  // glow
    const double cloud = std::sin(fx * 23 + fy * 7) * std::sin(fx * 11 - fy * 31);
    if (cloud > 0.55 && fy < horizon - 0.1) c = mix(c, {245, 245, 250}, (cloud - 0.55) * 1.8);
  } else {
    const double ridge = horizon + 0.08 + 0.05 * std::sin(fx * 5.0 + 1.0) + 0.02 * std::sin(fx * 17.0);
    if (fy < ridge) c = mix({70, 95, 60}, {35, 60, 30}, (fy - horizon) / (ridge - horizon));  // hills
    else if (fy > 0.82 && fx > 0.15 && fx < 0.65) {                                        // lake
      c = mix({60, 100, 140}, {20, 45, 80}, (fy - 0.82) / 0.18);
      c = mix(c, {200, 210, 220}, 0.25 * (0.5 + 0.5 * std::sin(std::floor(y) * 1.3)));
    } else {
      c = mix({110, 140, 60}, {60, 80, 30}, (fy - ridge) / (1.0 - ridge));  // meadow
    }
  }
  // a red barn with a dark door, and a tree
  if (x >= 180 && x < 300 && y >= 470 && y < 560) c = (x >= 225 && x < 255 && y >= 510) ? Colour{50, 30, 20} : Colour{170, 40, 35};
  if (x >= 160 && x < 320 && y >= 440 && y < 470 && std::abs(x - 240) < (y - 440) * 80 / 30 + 1) c = {90, 40, 35};
  const double tx = x - 880.0, ty = y - 470.0;
  if (tx * tx / 3600.0 + ty * ty / 6400.0 < 1.0) c = mix({30, 90, 35}, {15, 50, 20}, (ty + 80) / 160.0);
  if (x >= 873 && x < 887 && y >= 540 && y < 600) c = {70, 50, 30};
  return c;
}

bool addExif(const std::string& path, int32_t width, int32_t height) {
  try {
    auto img = Exiv2::ImageFactory::open(path);
    img->readMetadata();
    Exiv2::ExifData& exif = img->exifData();
    exif["Exif.Image.Make"] = "Quillon";
    exif["Exif.Image.Model"] = "Sample Generator";
    exif["Exif.Image.ImageDescription"] = "Generated landscape";
    exif["Exif.Photo.DateTimeOriginal"] = "2026:12:18 12:00:00";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(8, 1);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(100);
    exif["Exif.Photo.PixelXDimension"] = uint32_t(width);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(height);
    img->writeMetadata();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample: cannot add EXIF data: %s\n", e.what());
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int32_t width = kWidth, height = kHeight;
  int depth = 8;
  bool ok = argc >= 2 && argc <= 4;
  for (int i = 2; ok && i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "16") depth = 16;
    else ok = std::sscanf(a.c_str(), "%dx%d", &width, &height) == 2 && width > 0 && height > 0;
  }
  if (!ok) {
    std::fprintf(stderr, "usage: make_sample OUTPUT.png|OUTPUT.jpg|OUTPUT.tif [WIDTHxHEIGHT] [16]\n");
    return 2;
  }
  QCoreApplication app(argc, argv);  // image format plug-ins; no display needed
  HostImage img = HostImage::make(width, height, 3, depth, false);
  const double sx = double(kWidth) / width, sy = double(kHeight) / height;
  // Each row has its own seed: the same picture on any number of threads.
  parallelRows(height, img.rowBytes(), [&](int64_t first, int64_t last) {
    for (int64_t y = first; y < last; ++y) {
      std::mt19937 rng(uint32_t(20261218u + y));
      for (int32_t x = 0; x < width; ++x) {
        const Colour c = scene(x * sx, y * sy);
        const int grain = int(rng() % 13) - 6;  // sensor-like noise, -6..6
        const double v[3] = {c.r, c.g, c.b};
        for (int p = 0; p < 3; ++p) {
          const int s = std::clamp(int(v[p]) + grain, 0, 255);
          // 16 bits: detail below the 8-bit step, held under white so bright samples stay bright.
          const int deep = std::min(65535, s * 257 + int(rng() % 255));
          img.setSample(x, int32_t(y), p, depth == 16 ? uint32_t(toProtocol16(uint16_t(deep))) : uint32_t(s));
        }
      }
    }
  });
  ImageMetadata meta;
  meta.dotsPerInch = 300;
  std::string error, warning;
  if (!saveImageAtomically(img, argv[1], meta, error, warning)) {
    std::fprintf(stderr, "make_sample: %s\n", error.c_str());
    return 1;
  }
  return addExif(argv[1], width, height) ? 0 : 1;
}
