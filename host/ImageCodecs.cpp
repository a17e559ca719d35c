/*
 * Checks and allocates images for given dimensions, and converts 16-bit samples between the file
 * scale and the protocol scale. Allocation runs the size check first and reports failure as false
 * plus a readable message. The conversions look each sample up in a table built once from the
 * header's rounding functions, and share the rows out through parallelRows.
 */
#include "ImageCodecs.h"

#include "Parallel.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <new>

namespace quo::host::codec {
namespace {

std::string gigabytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / double(int64_t(1) << 30));
  return text;
}

std::string sizeOf(int64_t width, int64_t height) { return std::to_string(width) + " x " + std::to_string(height); }

std::string kindOf(int planes, int depth) {
  return std::to_string(planes) + (planes == 1 ? " plane" : " planes") + ", " + std::to_string(depth) + "-bit";
}

using Table16 = std::array<uint16_t, 65536>;

// One entry for each 16-bit value, so a uint16_t sample can index the table without a range check.
Table16 tableOf(uint16_t (*map)(uint16_t)) {
  Table16 t{};
  for (uint32_t v = 0; v < 65536; ++v) t[v] = map(uint16_t(v));
  return t;
}

const Table16& toProtocolTable() {
  // Built on the first call and kept; callers fetch the reference before their parallel loop, so
  // the row workers only read it.
  static const Table16 table = tableOf(toProtocol16);
  return table;
}

const Table16& toFileTable() {
  static const Table16 table = tableOf(toFile16);
  return table;
}

}  // namespace

bool fitsInMemory(int64_t width, int64_t height, int planes, int depth, std::string& error) {
  const std::string size = sizeOf(width, height);
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) {
    error = "the image claims " + size + " pixels, which no image can have";
    return false;
  }
  // For example, 1000 x 1000 with 3 planes at 16 bits is 6,000,000 bytes, so 12,000,000 must be
  // available.
  const int64_t bytes = width * height * planes * (depth == 16 ? 2 : 1);
  const int64_t needed = 2 * bytes;  // the image and the working copy a run writes into
  const int64_t available = availableMemory();
  if (needed > available) {
    error = "not enough memory for the " + size + " image (" + kindOf(planes, depth) + "): it needs " +
            gigabytes(needed) + ", " + gigabytes(available) + " are available";
    return false;
  }
  return true;
}

bool allocate(HostImage& image, int64_t width, int64_t height, int planes, int depth, bool hasAlpha,
              std::string& error) {
  if (!fitsInMemory(width, height, planes, depth, error)) return false;
  try {
    image = HostImage::make(int32_t(width), int32_t(height), planes, depth, hasAlpha);
  } catch (const std::bad_alloc&) {
    // The check above is only an estimate, so the allocation can still fail. make throws before
    // the assignment, which leaves the caller's image as it was.
    const int64_t bytes = width * height * planes * (depth == 16 ? 2 : 1);
    error = "not enough memory for the " + sizeOf(width, height) + " image (" + kindOf(planes, depth) + ", " +
            gigabytes(bytes) + ")";
    return false;
  }
  return true;
}

// Works in place and expects 16-bit samples: 65535 becomes 32768. A second call would scale the
// samples down again.
void protocolFromFile16(HostImage& image) {
  const auto& table = toProtocolTable();
  const int64_t samples = image.rowBytes() / 2;
  parallelRows(image.height, image.rowBytes(), [&](int64_t a, int64_t b) {
    for (int64_t y = a; y < b; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(image.data.data() + y * image.rowBytes());
      for (int64_t i = 0; i < samples; ++i) row[i] = table[row[i]];
    }
  });
}

// Converts rows first up to but not including last. Output starts at the band, not the image: with
// first = 100, row 100 lands at out[0], so out needs room for (last - first) rows of samples.
void toFileSamples16(const HostImage& image, int64_t first, int64_t last, uint16_t* out) {
  const auto& table = toFileTable();
  const int64_t samples = image.rowBytes() / 2;
  parallelRows(last - first, image.rowBytes(), [&](int64_t a, int64_t b) {
    for (int64_t y = a; y < b; ++y) {
      const auto* row = reinterpret_cast<const uint16_t*>(image.data.data() + (first + y) * image.rowBytes());
      uint16_t* dst = out + y * samples;
      for (int64_t i = 0; i < samples; ++i) dst[i] = table[row[i]];
    }
  });
}

Samples16 fileSamples16(const HostImage& image) {
  // The elements start unset, so the conversion must fill every row; the page advice comes before
  // those first writes.
  Samples16 out(size_t(image.rowBytes() / 2 * image.height));
  adviseLargePages(out.data(), out.size() * 2);
  toFileSamples16(image, 0, image.height, out.data());
  return out;
}

}  // namespace quo::host::codec
