// make_sample OUTPUT.{png,jpg,tif}: a 1024x768 photo-like RGB image (sky, sun, hills, a
// lake, shapes, fine noise) with EXIF data, the same bytes on every run.
#include "HostImage.h"
#include "ImageIO.h"

#include <QCoreApplication>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace quo::host;

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;

struct Colour { double r, g, b; };
Colour mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The scene at one pixel, without noise.
Colour scene(int32_t x, int32_t y) {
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
      c = mix(c, {200, 210, 220}, 0.25 * (0.5 + 0.5 * std::sin(y * 1.3)));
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

bool addExif(const std::string& path) {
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
    exif["Exif.Photo.PixelXDimension"] = uint32_t(kWidth);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(kHeight);
    img->writeMetadata();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample: cannot add EXIF data: %s\n", e.what());
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT.png|OUTPUT.jpg|OUTPUT.tif\n");
    return 2;
  }
  QCoreApplication app(argc, argv);  // image format plug-ins; no display needed
  HostImage img = HostImage::make(kWidth, kHeight, 3, 8, false);
  std::mt19937 rng(20261218u);  // fixed seed: the same sample every time
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const Colour c = scene(x, y);
      const int grain = int(rng() % 13) - 6;  // sensor-like noise, -6..6
      const double v[3] = {c.r, c.g, c.b};
      for (int p = 0; p < 3; ++p) img.setSample(x, y, p, uint32_t(std::clamp(int(v[p]) + grain, 0, 255)));
    }
  ImageMetadata meta;
  meta.dotsPerInch = 300;
  std::string error, warning;
  if (!saveImageAtomically(img, argv[1], meta, error, warning)) {
    std::fprintf(stderr, "make_sample: %s\n", error.c_str());
    return 1;
  }
  return addExif(argv[1]) ? 0 : 1;
}
