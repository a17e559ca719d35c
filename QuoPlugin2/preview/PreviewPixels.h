#pragma once
// Conversion of rendered output into the 8-bit pixels that the host's displayPixels draws:
// magnification by replication and 16-bit samples shown on the 8-bit scale.
#include <cstdint>

inline constexpr uint32_t kHostSigAffP = 0x41666650;  // 'AffP'
inline constexpr uint32_t kHostSigPffA = 0x50666641;  // 'PffA'

// The 8-bit image mode that shows a 16-bit mode; other modes unchanged.
int DisplayPixelsMode(int mode);

// Samples per shown pixel: inHiPlane + 1, less the transparency for hosts that cannot show it.
int shownPlanes(int inHiPlane, uint32_t hostSig, int mode);

// A 16-bit sample (0..32768) on the 8-bit scale.
inline uint8_t displaySample(uint32_t s) { return s >= 32640 ? 255 : uint8_t(s >> 7); }

// Bytes of the preview buffer for a pixel map of width x height device pixels, p samples each.
int64_t previewBufferBytes(int width, int height, int planesShown);

// Whether the output must be converted into the preview buffer rather than shown from the host's
// buffer as it is.
bool needsDisplayConversion(int mode, int magnification, uint32_t hostSig);

struct DisplaySource {
  const uint8_t* data;  // first pixel of the shown area
  int64_t rowBytes;
  int planes;           // interleaved samples per source pixel
  int mode;             // host image mode
};

// Writes width x height device pixels of p samples each into dst (rows of width * p bytes); source
// pixel (row / m, column / m) covers each m x m block. Returns false, writing nothing, for modes
// that are not shown through the preview buffer.
bool convertForDisplay(const DisplaySource& src, int width, int height, int magnification,
                       int planesShown, uint8_t* dst);
