// The colour-styling render of one piece: lookup tables and fields built from the control
// values and the working state, then the per-pixel chain (colour and tone stages, masks,
// grain, vignette, blends, frame) with the paper, diffusion and glow passes over blurred
// copies of the piece, on 1 to 16 threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "AMState.h"

namespace ambrello {

constexpr int kValues = 400;

struct AMHooks {
  std::function<bool()> testAbort;                  // true when the user aborted
  std::function<void(int done, int total)> progress;
};

struct AMParams {
  int v[kValues] = {};     // control values by index
  WorkingState ws{};
  int grainSeed = 0;
  bool dialogUp = false;
  int zoom = 1;            // reduction factor of the preview, 1 at the final render
  int threads = 0;         // 0: one per processor, or one with "Multi-CPU Off" (329)
  int splitOffsetX = 0, splitOffsetY = 0;  // image pixels
  bool splitDrag = false;
  bool selectionPreview = false;
  // Brush masks at the full image's resolution (null when none), 1 byte a pixel.
  const uint8_t* brushMask = nullptr;
  const uint8_t* brushAmount = nullptr;
  int brushW = 0, brushH = 0;
  int usedBrushMode = 1;
  AMHooks hooks;
};

// The piece: band x0..x1, y0..y1 (exclusive ends) in the coordinates of the image being
// rendered (W x H); the full image Wf x Hf; the filter rectangle FW x FH.
struct AMGeometry {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int W = 0, H = 0;
  int Wf = 0, Hf = 0;
  int FW = 0, FH = 0;
  int w() const { return x1 - x0; }
  int h() const { return y1 - y0; }
};

// Interleaved samples of the band: sample (x, y, c) at data + y rowBytes + (x planes + c).
// The output holds a copy of the input on entry. mask: the host's selection (null: none).
template <class T>
struct AMImage {
  const T* in = nullptr;
  std::ptrdiff_t inRowBytes = 0;
  int inPlanes = 3;
  T* out = nullptr;
  std::ptrdiff_t outRowBytes = 0;
  int outPlanes = 3;
  const uint8_t* mask = nullptr;
  std::ptrdiff_t maskRowBytes = 0;
  int maskStep = 1;
};

// Which passes a render runs, from the control values and the working state.
struct AMPasses {
  bool pass1 = false, pass2 = false, pass3 = false;
  bool any() const { return pass1 || pass2 || pass3; }
};
AMPasses activePasses(const AMParams& p);

// Work buffers kept between renders so that preview renders allocate once.
struct AMRenderCache {
  std::vector<int> curveLut[kCurves];
  std::vector<int> selLut[kRanges];
  std::vector<int> gradLut, ndLut, diffLut;
  std::vector<int> channelLut[3];  // curves 0..5 composed per channel
  std::vector<uint8_t> tonalMask;  // 256
  std::vector<uint8_t> grainTone;  // 256
  std::vector<uint16_t> grain;     // band x Z, blurred, before its stretch
  std::vector<int> grainLut;       // grain amount of a field cell, the stretch included
  int grainZ = 0;
  std::vector<uint8_t> edgeSmall;     // the edge pattern before it is scaled onto the band
  std::vector<uint16_t> frameMask;    // frameZ planes of the band, blurred, before their stretch
  int frameZ = 0;
  std::vector<uint8_t> frameWeight;  // the frame stage's weight of every cell value
  std::vector<int64_t> histogram[2];  // counts of the grain and frame stretches
  std::vector<uint8_t> pass10;     // band x 3 cells: result handed to the later passes
  // Blurred layers in cells of the image's depth: band luma, band x 3, glow mask.
  std::vector<uint8_t> paper, diffusion, glow;
};

struct AMResult {
  bool completed = true;    // false: aborted
  bool rendered = false;    // the effect chain ran
  int64_t blownPixels = 0;  // marked by the blown-highlight overlay
  int threads = 1;
};

// Renders the piece into img.out. Grain, noise and patterns depend on image rows, never on
// the thread count or how rows fall to threads.
template <class T>
AMResult renderAmbrello(AMRenderCache& cache, const AMParams& p, const AMGeometry& g, const AMImage<T>& img);

// The hue, saturation and lightness shift rows of the "TechniColor" (0..2) and "Infra Red"
// (3..5) colour-shift methods, indexed by an 8-bit hue.
const int (&colorShiftTable())[6][256];

}  // namespace ambrello
