// A plug-in compiled into the tests: PluginMain hands each selector to a test's lambda.
#pragma once

#include "Host.h"
#include "QuoSDK.h"

#include <functional>

namespace quo::host::test {

struct FakePlugin {
  // The test's behaviour for one selector; its value is the result code.
  static inline std::function<int16_t(int16_t selector, FilterRecord& record)> onSelector;

  static void Main(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    if (selector != QUO_SELECTOR_ABOUT) *data = 1;  // an object lives from the first selector
    *result = onSelector ? onSelector(selector, *static_cast<FilterRecord*>(record)) : 0;
    if (selector == QUO_SELECTOR_FINISH || selector == QUO_SELECTOR_ABOUT) *data = 0;
  }
};

// Runs body at Start only.
inline void atStart(std::function<int16_t(FilterRecord&)> body) {
  FakePlugin::onSelector = [body](int16_t s, FilterRecord& r) -> int16_t {
    return s == QUO_SELECTOR_START ? body(r) : 0;
  };
}

inline Rect rect16(const VRect& r) {
  return {int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}

// Asks for rectangles through the 16-bit fields.
inline int16_t request(FilterRecord& r, VRect in, VRect out, VRect mask = {}) {
  r.inRect = rect16(in);
  r.outRect = rect16(out);
  r.maskRect = rect16(mask);
  return r.advanceState();
}

inline void emptyRects(FilterRecord& r) { r.inRect = r.outRect = r.maskRect = Rect{}; }

// A deterministic test image: sample(x, y, p) differs across x, y and p.
inline HostImage gradient(int32_t w, int32_t h, int planes, int depth, bool alpha = false) {
  HostImage img = HostImage::make(w, h, planes, depth, alpha);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int p = 0; p < planes; ++p)
        img.setSample(x, y, p, depth == 16 ? uint32_t(x * 101 + y * 53 + p * 1000) % 32769
                                           : uint32_t(x * 7 + y * 13 + p * 50) % 256);
  return img;
}

// Sample (x, y, p) of a served interleaved block.
inline uint32_t served(const void* data, int32_t rowBytes, int planes, int bps, int x, int y, int p) {
  const auto* b = static_cast<const uint8_t*>(data) + int64_t(y) * rowBytes + (int64_t(x) * planes + p) * bps;
  return bps == 2 ? uint32_t(*reinterpret_cast<const uint16_t*>(b)) : *b;
}

}  // namespace quo::host::test
