// The black-and-white render: each conversion method and the heaviest combination of effects,
// 8 and 16 bits, on a 24-megapixel image and a 1024 x 768 preview, on 1 and 8 threads.
#include "GRRender.h"
#include "GRSettings.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace grisolde;

namespace {

struct Look {
  const char* name;
  std::function<void(Record&)> set;
};

// The heaviest work a render can do at once: every per-pixel stage, the multigrade and soften
// passes with their blurs, a coarse grain field, a colour mask, vignette and frame.
void heaviest(Record& r) {
  r[kColorContrast] = 30, r[kMethod] = 7, r[kBrightness] = 20;
  r[kSelective] = 3;
  for (int i = 0; i < kRanges; ++i) r.selective[i][0] = 20, r.selective[i][1] = 30, r.selective[i][4] = 40;
  r[kLab] = 5, r[kAmount] = 200, r[kLabIntensity] = 60;
  r[kColorize] = 3, r[kTintRed] = 30, r[kTintBlue] = -20, r[kTonality] = -40, r[kSaturation] = 10;
  r[kBrighten] = 40, r[kSContrast] = 20, r[kHContrast] = 20, r[kAmplify] = 10;
  r[kGrain] = 9, r[kGrainIntensity] = 70, r[kGrainSize] = 20, r[kGrainShadows] = 30, r[kReseed] = 0;
  r[kMultigrade] = 20, r[kPaperDensity] = 10;
  r[kSoften] = 3, r[kSoftIntensity] = 60, r[kSoftRadius] = 16;
  r[kMaskKind] = 5, r[kLimit] = 120, r[kMaskColor] = 0x2080C0;
  r[kLockVignette] = 1, r[kLockFrame] = 1;
  r.maskSets[kVignetteSet][0] = 160, r.maskSets[kVignetteSet][1] = 40;
  r.maskSets[kFrameSet][0] = 125, r.maskSets[kFrameSet][1] = 40, r.maskSets[kFrameSet][2] = 40;
}

const Look kLooks[] = {
    {"Standard", [](Record&) {}},
    {"Desaturation", [](Record& r) { r[kMethod] = 1, r[kContrast] = 20; }},
    {"ColorFilter", [](Record& r) { r[kMethod] = 3, r[kHue] = 20; }},
    {"ChannelMixer", [](Record& r) { r[kMethod] = 4, r[kHue] = 120, r[kGreen] = -20; }},
    {"InfraRed", [](Record& r) { r[kMethod] = 6, r[kRange] = 200; }},
    {"SplitBW", [](Record& r) { r[kMethod] = 7; }},
    {"Heaviest", heaviest},
};

template <class T>
struct Scene {
  int w, h;
  std::vector<T> in, out;
  Scene(int W, int H) : w(W), h(H), in(std::size_t(W) * H * 3) {
    const int top = sizeof(T) == 1 ? 255 : 32768;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-top / 12, top / 12);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) {
          const int base = k == 0 ? x * int64_t(top) / w : k == 1 ? y * int64_t(top) / h : ((x / 64 + y / 64) & 1) * top / 2 + top / 4;
          in[(std::size_t(y) * w + x) * 3 + k] = T(std::clamp(base + d(rng), 0, top));
        }
    out = in;
  }
};

template <class T>
void BM_Render(benchmark::State& state, const Look& look, bool preview) {
  const int threads = int(state.range(0));
  const int w = preview ? 1024 : 6000, h = preview ? 768 : 4000;
  static std::unique_ptr<Scene<T>> scene;
  if (!scene || scene->w != w) scene = std::make_unique<Scene<T>>(w, h);
  // As in the dialog, the working planes are kept from one render to the next.
  static RenderState kept;
  RenderParams p;
  p.rec = initialRecord();
  look.set(p.rec);
  p.threads = threads;
  p.dialogUp = preview;
  // The preview shows a 6000 x 4000 image at 1:6, so the blurs shrink as in the dialog.
  Geometry g{0, 0, w, h, w, h, preview ? 6 : 1};
  Image<T> img;
  const auto rowBytes = std::ptrdiff_t(w) * 3 * std::ptrdiff_t(sizeof(T));
  img.in = {scene->in.data(), rowBytes, 3};
  img.out = {scene->out.data(), rowBytes, 3};
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderGrisolde(kept, p, g, img));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}

void registerAll() {
  for (const Look& look : kLooks) {
    for (bool preview : {true, false}) {
      const std::string size = preview ? "Preview" : "24MP";
      benchmark::RegisterBenchmark(("Grisolde8/" + size + "/" + look.name).c_str(),
                                   [&look, preview](benchmark::State& s) { BM_Render<std::uint8_t>(s, look, preview); })
          ->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
      benchmark::RegisterBenchmark(("Grisolde16/" + size + "/" + look.name).c_str(),
                                   [&look, preview](benchmark::State& s) { BM_Render<std::uint16_t>(s, look, preview); })
          ->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
