// Pixel access over the current piece: the input, the output band, the selection mask and the
// tile buffers, in 8- and 16-bit image modes.
#pragma once

#include <algorithm>
#include <cstdint>

constexpr int QUO_MAX8 = 255;
constexpr int QUO_MAX16 = 32768;

// Geometry and buffers of the piece being rendered, in filter coordinates.
struct QuoPixels {
    int X = 0, Y = 0, Z = 0;             // filter rectangle at the current scale; planes (<= 4)
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // current band
    int channels = 0;                    // colour channels of the image mode: 1, 3 or 4
    int imageMode = 0;                   // host image mode; 10 and above carry 16-bit samples
    int padding = 0;                     // band padding of the context

    // Input: sample (x, y, z) at in + (y - y0) * inRowBytes + (x - x0) * inPlanes * sampleBytes.
    const uint8_t* in = nullptr;
    int64_t inRowBytes = 0;
    int inPlanes = 0;
    // Rows and columns the input actually holds (the band grown by its padding); reads are
    // kept inside them. Empty (right <= left) means the band itself.
    int inLeft = 0, inTop = 0, inRight = 0, inBottom = 0;

    // Output of the band, laid out like the input.
    uint8_t* out = nullptr;
    int64_t outRowBytes = 0;
    int outPlanes = 0;

    // Selection mask bytes of the band: (x, y) at mask + (y - y0) * maskRowBytes + (x - x0) * maskStep.
    const uint8_t* mask = nullptr;
    int64_t maskRowBytes = 0;
    int maskStep = 1;
    bool hostMask = false;  // the host gave a selection mask
    bool noMask = false;    // no host mask and fewer than 4 planes
    bool dialogUp = false;  // selection blend of pset only while the dialog is up

    int32_t* tile[4] = {};  // X x Y x Z signed 32-bit buffers, or null

    bool deep() const { return imageMode >= 10; }
    int sampleBytes() const { return deep() ? 2 : 1; }

    int readLeft() const { return inRight > inLeft ? std::max(inLeft, 0) : x0; }
    int readRight() const { return inRight > inLeft ? std::min(inRight, X) : x1; }
    int readTop() const { return inBottom > inTop ? std::max(inTop, 0) : y0; }
    int readBottom() const { return inBottom > inTop ? std::min(inBottom, Y) : y1; }

    // Raw sample reads at positions already inside the buffers.
    int inAt(int x, int y, int z) const {
        const uint8_t* p = in + int64_t(y - y0) * inRowBytes + int64_t(x - x0) * inPlanes * sampleBytes();
        return deep() ? reinterpret_cast<const uint16_t*>(p)[z] : p[z];
    }
    uint8_t* outPtr(int x, int y) const {
        return out + int64_t(y - y0) * outRowBytes + int64_t(x - x0) * outPlanes * sampleBytes();
    }
    int outAt(int x, int y, int z) const {
        const uint8_t* p = outPtr(x, y);
        return deep() ? reinterpret_cast<const uint16_t*>(p)[z] : p[z];
    }
    int maskAt(int x, int y) const {
        return mask[int64_t(y - y0) * maskRowBytes + int64_t(x - x0) * maskStep];
    }

    // Clamp into 0..X-1 / 0..Y-1, then into what the input holds.
    int clampInX(int x) const { return std::clamp(std::clamp(x, 0, X - 1), readLeft(), readRight() - 1); }
    int clampInY(int y) const { return std::clamp(std::clamp(y, 0, Y - 1), readTop(), readBottom() - 1); }
    bool inBand(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Selection mask: 0 outside the filter rectangle, 255 without a host mask.
inline int msk(const QuoPixels& p, int x, int y) {
    if (x < 0 || y < 0 || x >= p.X || y >= p.Y) return 0;
    if (!p.hostMask || !p.mask) return 255;
    return p.maskAt(x, y);
}

inline int src16(const QuoPixels& p, int x, int y, int z) {
    const int cx = p.clampInX(x), cy = p.clampInY(y);
    if (z >= 0 && z < p.channels) return p.inAt(cx, cy, z);
    if (z == 3) return (p.noMask || p.Z < 4) ? QUO_MAX16 : p.inAt(cx, cy, 3);
    if (z >= p.channels && z < p.Z) return p.inAt(cx, cy, z);
    return 0;
}

inline int src(const QuoPixels& p, int x, int y, int z) {
    if (p.deep()) return src16(p, x, y, z);
    if (z == -1) return msk(p, x, y);
    const int cx = p.clampInX(x), cy = p.clampInY(y);
    if (z >= 0 && z < p.channels) return p.inAt(cx, cy, z);
    if (z == 3) return (p.noMask || p.Z < 4) ? QUO_MAX8 : p.inAt(cx, cy, 3);
    return 0;
}

// First three input samples; a = plane 3 when Z is 4, else 255 (8-bit modes).
inline void srcp(const QuoPixels& p, int x, int y, int* r, int* g, int* b, int* a = nullptr) {
    const int cx = p.clampInX(x), cy = p.clampInY(y);
    *r = p.inAt(cx, cy, 0);
    *g = p.inAt(cx, cy, 1);
    *b = p.inAt(cx, cy, 2);
    if (a) *a = p.Z == 4 ? p.inAt(cx, cy, 3) : QUO_MAX8;
}
inline void srcp8to16(const QuoPixels& p, int x, int y, int* r, int* g, int* b) {
    srcp(p, x, y, r, g, b);
    *r *= 128, *g *= 128, *b *= 128;
}
inline void srcp16(const QuoPixels& p, int x, int y, int* r, int* g, int* b) {
    *r = src(p, x, y, 0), *g = src(p, x, y, 1), *b = src(p, x, y, 2);
}
inline void srcp16to8(const QuoPixels& p, int x, int y, int* r, int* g, int* b) {
    srcp16(p, x, y, r, g, b);
    *r /= 128, *g /= 128, *b /= 128;
}

// Output reads, coordinates clamped into the band.
inline int pget16(const QuoPixels& p, int x, int y, int z) {
    if (z < 0 || z >= p.outPlanes) return 0;
    return p.outAt(std::clamp(x, p.x0, p.x1 - 1), std::clamp(y, p.y0, p.y1 - 1), z);
}
inline int pget(const QuoPixels& p, int x, int y, int z) { return pget16(p, x, y, z); }
inline void pgetp(const QuoPixels& p, int x, int y, int* r, int* g, int* b) {
    *r = pget(p, x, y, 0), *g = pget(p, x, y, 1), *b = pget(p, x, y, 2);
}

// Output writes: v clamped; inside the dialog the host's selection blends v with the input.
inline int pset16(const QuoPixels& p, int x, int y, int z, int v) {
    const int top = p.deep() ? QUO_MAX16 : QUO_MAX8;
    v = std::clamp(v, 0, top);
    if (!p.inBand(x, y) || z < 0 || z >= p.outPlanes) return v;
    if (p.dialogUp && p.hostMask && p.mask) {
        const int m = msk(p, x, y);
        if (m == 0) return v;
        if (m < 255) v = (v * m + src(p, x, y, z) * (255 - m)) / 255;
    }
    uint8_t* o = p.outPtr(x, y);
    if (p.deep()) reinterpret_cast<uint16_t*>(o)[z] = uint16_t(v);
    else o[z] = uint8_t(v);
    return v;
}
inline int pset(const QuoPixels& p, int x, int y, int z, int v) { return pset16(p, x, y, z, v); }

// Packed writes, coordinates clamped into the band, no blend.
inline int psetp(const QuoPixels& p, int x, int y, int r, int g, int b, int a = 0) {
    if (!p.out || p.outPlanes < 1 || p.x1 <= p.x0 || p.y1 <= p.y0) return 1;
    uint8_t* o = p.outPtr(std::clamp(x, p.x0, p.x1 - 1), std::clamp(y, p.y0, p.y1 - 1));
    const uint8_t rgb[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
    for (int z = 0; z < 3 && z < p.outPlanes; ++z) o[z] = rgb[z];
    if (a != 0 && p.Z == 4 && p.outPlanes >= 4) o[3] = uint8_t(a);
    return 1;
}
inline int psetp16(const QuoPixels& p, int x, int y, int r, int g, int b) {
    pset(p, x, y, 0, r), pset(p, x, y, 1, g), pset(p, x, y, 2, b);
    return 0;
}
inline int psetp16to8(const QuoPixels& p, int x, int y, int r, int g, int b, int a = 0) {
    auto to8 = [](int v) { return std::min(v / 128, 255); };
    psetp(p, x, y, to8(r), to8(g), to8(b), to8(a));
    return 0;
}

// Mask value for the band loop's copy of the mask into the output's fourth plane; maskPos is
// the loop's current mask position at (column, row) of the filter rectangle, in a mask source
// of its own row bytes and column step.
int mskVal(const QuoPixels& p, const uint8_t* maskPos, int64_t maskRowBytes, int maskStep, int row, int rowOffset,
           int column, int columnOffset, bool paddingMode);

// Sample at a fractional position: mode 0 nearest, 1 squared, 2 cosine, 3 (and negative) linear,
// 4 cubic spline. Sources: 0 input, 1/2 tile 0/1, 3 output, 4/5 tile 2/3.
int iget(const QuoPixels& p, double x, double y, int z, int source, int mode);
