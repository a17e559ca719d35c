#pragma once
// A bitmap image representation of the framework: 8-bit samples, interleaved, rows top-down in
// memory. The views hand it to the toolkit to draw; filters paint into it with SetPixel.
#include <cstddef>
#include <cstdint>
#include <vector>

struct QuoBitmap {
  int width = 0, height = 0;
  int samplesPerPixel = 0;  // 3 (RGB) or 4 (RGBA)
  int64_t rowBytes = 0;
  bool flipped = false;     // an image made flipped: row 0 is drawn at the top of a flipped view
  std::vector<uint8_t> pixels;

  QuoBitmap() = default;
  QuoBitmap(int w, int h, int samples)
      : width(w), height(h), samplesPerPixel(samples), rowBytes(int64_t(w) * samples),
        pixels(size_t(rowBytes * h)) {}
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint8_t* at(int x, int y) { return pixels.data() + rowBytes * y + int64_t(x) * samplesPerPixel; }
  const uint8_t* at(int x, int y) const {
    return pixels.data() + rowBytes * y + int64_t(x) * samplesPerPixel;
  }
};

// Pixels outside the bitmap are neither written nor read (GetPixel gives 0).
void SetPixel(QuoBitmap* bitmap, int x, int y, int r, int g, int b);
void SetPixel(QuoBitmap* bitmap, int x, int y, uint32_t colour);
void SetRGBAPixel(QuoBitmap* bitmap, int x, int y, int r, int g, int b, int a);
uint32_t GetPixel(const QuoBitmap* bitmap, int x, int y);
