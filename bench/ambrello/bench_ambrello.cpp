// The colour-styling render: neutral settings, every effect group alone and a heavy mix
// (curves, colour shift, glow, grain, frame), 8 and 16 bits, a 24-megapixel image and a
// 1024 x 768 preview, 1 and 8 threads; blurs at two radii to show their cost does not grow.
#include <benchmark/benchmark.h>

#include <functional>
#include <algorithm>
#include <string>
#include <vector>

#include "AMRender.h"
#include "AmbrelloControls.h"

using namespace ambrello;

namespace {

// Times one render call for a list of named settings, each a function that changes a few values of
// an otherwise default parameter set. The list is crossed with two cell types, two sizes and two
// thread counts by a static initialiser, so the benchmarks are registered before main starts to
// parse flags. A run takes the shared scene of its cell type, builds its parameters, and then
// loops over the render alone.
struct Setting {
  const char* name;
  std::function<void(AMParams&)> set;
};

// A function-local static is built on the first call, so the list is ready when the registration
// initialiser below asks for it.
const std::vector<Setting>& settings() {
  static const std::vector<Setting> s = {
      {"Neutral", [](AMParams&) {}},
      {"Tone", [](AMParams& p) { p.v[20] = 100, p.v[25] = 30; }},
      {"Color", [](AMParams& p) { p.v[45] = 120; }},
      {"Bicolor", [](AMParams& p) { p.v[59] = 120; }},
      {"RGB", [](AMParams& p) { p.v[246] = 80, p.v[252] = -60; }},
      {"Saturation", [](AMParams& p) { p.v[82] = 150; }},
      {"Selective", [](AMParams& p) { p.ws.selective[0][0] = 50, p.ws.selective[5][3] = 40; }},
      {"ColorWarmth", [](AMParams& p) { p.v[132] = 50; }},
      {"Summer", [](AMParams& p) { p.v[54] = 60; }},
      {"Polarizer", [](AMParams& p) { p.v[24] = 60; }},
      {"Colorshift", [](AMParams& p) { p.v[50] = 60, p.v[270] = 1; }},
      {"Grad", [](AMParams& p) { p.v[77] = 70; }},
      {"NDGrad", [](AMParams& p) { p.v[184] = -100; }},
      {"Diffusion", [](AMParams& p) { p.v[30] = 60; }},
      {"Glow", [](AMParams& p) { p.v[121] = 60; }},
      {"Vignette", [](AMParams& p) { p.v[28] = 60; }},
      {"Paper", [](AMParams& p) { p.v[21] = 60; }},
      {"Grain", [](AMParams& p) { p.v[70] = 100, p.v[71] = 20; }},
      {"Frame", [](AMParams& p) { p.v[110] = 100; }},
      {"FrameEdge", [](AMParams& p) { p.v[110] = 100, p.v[283] = 1, p.v[264] = 40; }},
      {"Mask", [](AMParams& p) { p.v[1] = 4, p.v[45] = 120; }},
      {"Fade", [](AMParams& p) { p.v[45] = 120, p.v[203] = 40; }},
      {"Heavy", [](AMParams& p) {
         // The values of the Colorshift, Glow, Grain and Frame entries together, with weaker
         // values at 20 and 45 than Tone and Color use.
         p.v[20] = 80, p.v[45] = 100, p.v[50] = 60, p.v[270] = 1, p.v[121] = 60, p.v[70] = 100, p.v[71] = 20;
         p.v[110] = 100;
       }},
      {"GlowRadius5", [](AMParams& p) { p.v[121] = 60, p.v[122] = 5; }},
      {"GlowRadius100", [](AMParams& p) { p.v[121] = 60, p.v[122] = 100; }},
  };
  return s;
}

// A photograph-like test card: smooth colour ramps, a checker of mid tones and hashed noise.
template <class T>
struct Scene {
  int w, h;
  std::vector<T> in, out;
  Scene(int W, int H) : w(W), h(H), in(size_t(W) * H * 3) {
    constexpr int top = sizeof(T) == 1 ? 255 : 32768;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Unsigned products wrap, so the noise depends on x and y alone and comes out the same in
        // each run.
        const uint32_t n = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
        // The remainder is 0..32, so the jitter is -16..16 in 8-bit steps; for 16-bit cells the
        // lines below scale 16 to 16 * 32768 / 255 = 2056.
        const int jitter = int(n % 33) - 16;
        T* px = &in[(size_t(y) * w + x) * 3];
        px[0] = T(std::clamp(x * top / w + jitter * top / 255, 0, top));
        px[1] = T(std::clamp(y * top / h - jitter * top / 255, 0, top));
        // Three levels that need no clamp: 42, 127 and 212 for 8-bit cells.
        px[2] = T(((x / 97 + y / 89) % 3) * top / 3 + top / 6);
      }
    out = in;
  }
};

template <class T>
void BM_Render(benchmark::State& state, const Setting& s, bool preview) {
  const int w = preview ? 1024 : 6000, h = preview ? 768 : 4000;
  static Scene<T>* scene = nullptr;
  // Comparing the width is enough, since the two sizes differ in it. The rebuild happens before
  // the timed loop.
  if (!scene || scene->w != w) {
    delete scene;
    scene = new Scene<T>(w, h);
  }
  AMParams p;
  for (int n = 0; n < kValues; ++n) p.v[n] = ctlInit(n);
  defaultWorkingState(p.ws);
  p.grainSeed = 3;
  p.threads = int(state.range(0));
  // Comes after the defaults, which would otherwise overwrite the setting.
  s.set(p);
  AMGeometry g;
  g.x1 = g.W = g.Wf = g.FW = w;
  g.y1 = g.H = g.Hf = g.FH = h;
  AMImage<T> img;
  img.in = scene->in.data();
  img.out = scene->out.data();
  img.inRowBytes = img.outRowBytes = std::ptrdiff_t(w) * 3 * sizeof(T);
  // Declared outside the loop, so whatever the render keeps in it carries over between iterations,
  // but not to the next call of this function.
  AMRenderCache cache;
  for (auto _ : state) {
    renderAmbrello(cache, p, g, img);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}

const int registered = [] {
  for (const Setting& s : settings()) {
    for (int bits : {8, 16})
      for (bool preview : {true, false}) {
        const std::string name = std::string(s.name) + (bits == 8 ? "/8bit" : "/16bit") + (preview ? "/preview" : "/24MP");
        auto* b = bits == 8 ? benchmark::RegisterBenchmark(name.c_str(), BM_Render<uint8_t>, s, preview)
                            : benchmark::RegisterBenchmark(name.c_str(), BM_Render<uint16_t>, s, preview);
        // Wall-clock time, because the CPU time of the calling thread would leave out the work of
        // the other threads.
        b->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
        // The best of the repetitions: on a shared machine the mean mostly measures the load.
        b->ComputeStatistics("min", [](const std::vector<double>& t) { return *std::min_element(t.begin(), t.end()); });
      }
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
