// The host's pixel store: interleaved planes, 8-bit samples or 16-bit samples on the
// protocol's 0..32768 scale.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace quo::host {

// An allocator that leaves new elements unset, for the host's own large buffers that are
// filled at once: their pages are first touched by the threads that fill them, not by one
// thread writing zeros ahead of them.
template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
using Bytes = std::vector<uint8_t, UnsetAllocator<uint8_t>>;
using Samples16 = std::vector<uint16_t, UnsetAllocator<uint16_t>>;

struct HostImage {
  int32_t width = 0;
  int32_t height = 0;
  int planes = 0;      // 1..4, the transparency last when hasAlpha
  int depth = 8;       // 8 or 16 bits per sample
  bool hasAlpha = false;
  std::vector<uint8_t> data;

  // Every sample 0; a large image's pages are faulted in on every processor first.
  static HostImage make(int32_t width, int32_t height, int planes, int depth, bool hasAlpha);

  bool empty() const { return width <= 0 || height <= 0 || planes <= 0; }
  int bytesPerSample() const { return depth == 16 ? 2 : 1; }
  int64_t rowBytes() const { return int64_t(width) * planes * bytesPerSample(); }
  int64_t offset(int32_t x, int32_t y, int p) const {
    return int64_t(y) * rowBytes() + (int64_t(x) * planes + p) * bytesPerSample();
  }
  uint32_t sample(int32_t x, int32_t y, int p) const;
  void setSample(int32_t x, int32_t y, int p, uint32_t v);
  int colourPlanes() const { return hasAlpha ? planes - 1 : planes; }
  // The protocol's image mode: grey or RGB, 8 or 16 bits.
  int16_t imageMode() const;
};

// File samples 0..65535 to the protocol's 0..32768 and back, both rounded to nearest, so
// that to16File(toProtocol16(s)) round-trips every file sample within 1 and
// toProtocol16(to16File(p)) == p for every protocol sample.
inline uint16_t toProtocol16(uint16_t fileSample) {
  return uint16_t((uint32_t(fileSample) * 32768u + 32767u) / 65535u);
}
inline uint16_t toFile16(uint16_t protocolSample) {
  uint32_t p = protocolSample > 32768 ? 32768 : protocolSample;
  return uint16_t((p * 65535u + 16384u) / 32768u);
}

}  // namespace quo::host
