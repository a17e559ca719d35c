// A small interleaved picture with its output copy and the piece descriptor the render takes,
// for the whole picture or one band of it.
#pragma once

#include "QuoPixels.h"

#include <cstdint>
#include <functional>
#include <vector>

template <class T>
struct Picture {
    int w, h, planes;
    std::vector<T> in, out;

    Picture(int W, int H, int Z = 3) : w(W), h(H), planes(Z), in(std::size_t(W) * H * Z), out(in.size()) {}

    // Fills every pixel from f(x, y, plane); the output starts as a copy of the input.
    Picture& fill(const std::function<int(int, int, int)>& f) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int z = 0; z < planes; ++z) in[(std::size_t(y) * w + x) * planes + z] = T(f(x, y, z));
        out = in;
        return *this;
    }
    T& at(std::vector<T>& v, int x, int y, int z) { return v[(std::size_t(y) * w + x) * planes + z]; }
    int outAt(int x, int y, int z) const { return out[(std::size_t(y) * w + x) * planes + z]; }

    // The piece of rows y0..y1 (the whole picture by default).
    QuoPixels piece(int y0 = 0, int y1 = -1) {
        if (y1 < 0) y1 = h;
        QuoPixels p;
        p.X = w, p.Y = h, p.Z = planes;
        p.x0 = 0, p.x1 = w, p.y0 = y0, p.y1 = y1;
        p.channels = planes >= 3 ? 3 : 1;
        p.imageMode = sizeof(T) == 2 ? 11 : 3;
        const std::int64_t rowBytes = std::int64_t(w) * planes * sizeof(T);
        p.in = reinterpret_cast<const std::uint8_t*>(in.data()) + y0 * rowBytes;
        p.out = reinterpret_cast<std::uint8_t*>(out.data()) + y0 * rowBytes;
        p.inRowBytes = p.outRowBytes = rowBytes;
        p.inPlanes = p.outPlanes = planes;
        return p;
    }
};

// A picture with colour, gradients, a cast and some pure black and white, the same for both
// depths (16-bit samples are the 8-bit ones times 128, white 32768).
template <class T>
Picture<T> castPicture(int w, int h) {
    Picture<T> p(w, h);
    p.fill([w, h](int x, int y, int z) {
        int v = (z == 0 ? 40 + (x * 180) / w : z == 1 ? 30 + (y * 150) / h : 20 + ((x + y) * 120) / (w + h));
        v = (v + 37 * ((x * 7 + y * 13 + z * 5) % 11)) % 256;
        if (x < 3) v = 0;
        if (y < 2) return sizeof(T) == 2 ? 32768 : 255;
        return sizeof(T) == 2 ? v * 128 : v;
    });
    return p;
}
