// Small images and a one-call render for the render tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "GRRender.h"
#include "GRSettings.h"

namespace grtest {

// The settings of a fresh dialog, so each test sets only what it is about.
inline grisolde::Record defaults() { return grisolde::initialRecord(); }


template <class T>
struct Picture {
  int w = 0, h = 0;
  std::vector<T> px;  // interleaved RGB
  Picture(int w_, int h_) : w(w_), h(h_), px(std::size_t(w_) * h_ * 3) {}
  T* at(int x, int y) { return &px[(std::size_t(y) * w + x) * 3]; }
  const T* at(int x, int y) const { return &px[(std::size_t(y) * w + x) * 3]; }
  void fill(int r, int g, int b) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) at(x, y)[0] = T(r), at(x, y)[1] = T(g), at(x, y)[2] = T(b);
  }
};

// A photograph-like test card: hue sweep across, lightness down, a little texture.
template <class T>
Picture<T> card(int w, int h) {
  Picture<T> p(w, h);
  const int top = sizeof(T) == 1 ? 255 : 32768;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double hue = 6.0 * x / w, l = 1.0 - double(y) / h;
      const double r = std::clamp(std::fabs(hue - 3) - 1, 0.0, 1.0), g = std::clamp(2 - std::fabs(hue - 2), 0.0, 1.0),
                   b = std::clamp(2 - std::fabs(hue - 4), 0.0, 1.0);
      const double t = ((x * 7 + y * 13) % 17) / 170.0;
      p.at(x, y)[0] = T(std::clamp((r * l + t) * top, 0.0, double(top)));
      p.at(x, y)[1] = T(std::clamp((g * l + t) * top, 0.0, double(top)));
      p.at(x, y)[2] = T(std::clamp((b * l + t) * top, 0.0, double(top)));
    }
  return p;
}

// Renders the whole picture as the final render does (no dialog); returns the output.
template <class T>
Picture<T> render(const Picture<T>& in, const grisolde::Record& rec, int threads = 1, bool* ok = nullptr,
                  const std::vector<std::uint8_t>* selection = nullptr, bool dialog = false,
                  std::uint64_t grainSeed = 1, grisolde::RenderState* state = nullptr) {
  Picture<T> out = in;
  grisolde::RenderParams p;
  p.rec = rec;
  p.threads = threads;
  p.dialogUp = dialog;
  p.grainSeed = grainSeed;
  p.selectionPreview = selection != nullptr;
  grisolde::Geometry g{0, 0, in.w, in.h, in.w, in.h, 1};
  grisolde::Image<T> img;
  img.in = {in.px.data(), std::ptrdiff_t(in.w) * 3 * std::ptrdiff_t(sizeof(T)), 3};
  img.out = {out.px.data(), std::ptrdiff_t(in.w) * 3 * std::ptrdiff_t(sizeof(T)), 3};
  if (selection) img.mask = {selection->data(), in.w, 1};
  const bool r = state ? grisolde::renderGrisolde(*state, p, g, img) : grisolde::renderGrisolde(p, g, img);
  if (ok) *ok = r;
  return out;
}

// The render of one pixel (a 1 x 1 picture).
template <class T = std::uint8_t>
std::vector<int> one(int r, int g, int b, const grisolde::Record& rec) {
  Picture<T> in(1, 1);
  in.fill(r, g, b);
  const Picture<T> out = render(in, rec);
  return {out.px[0], out.px[1], out.px[2]};
}

}  // namespace grtest
