// The lighting render of every mode, 8 and 16 bits, on a 24-megapixel image and a 1024 x 768
// preview, 1 and 8 threads; Virtual Studio with 3 and with 20 lights; the local-contrast blur
// at a small and a large radius.
#include "OVRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

// Owns a synthetic three-channel image and its output buffer. The QuoPixels from pixels() points
// into these vectors, so it holds only while the Scene lives and neither vector is resized.
template <class T>
struct Scene {
    int w, h;
    std::vector<T> in, out;
    Scene(int W, int H) : w(W), h(H), in(std::size_t(W) * H * 3) {
        // 16-bit samples run from 0 to 32768, not 65535; the ramps and the noise scale to that
        // top.
        constexpr int top = sizeof(T) == 1 ? 255 : 32768;
        // A fixed seed gives each run the same picture, so timings compare like with like. The
        // noise spans a twelfth of the range either way: -21 to 21 at 8 bits.
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> d(-top / 12, top / 12);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k) {
                    // Channel 0 ramps left to right, channel 1 top to bottom, and channel 2 is a
                    // checkerboard of 64-pixel squares: 63 or 190 at 8 bits.
                    const int base = k == 0 ? x * top / w : k == 1 ? y * top / h : ((x / 64 + y / 64) & 1) * top / 2 + top / 4;
                    // Noise can push a value below 0 or past top; without the clamp the unsigned
                    // cast would wrap, at 8 bits -5 to 251.
                    in[(std::size_t(y) * w + x) * 3 + k] = static_cast<T>(std::clamp(base + d(rng), 0, top));
                }
        out = in;
    }
    QuoPixels pixels() {
        QuoPixels px;
        px.X = px.x1 = w, px.Y = px.y1 = h, px.Z = px.channels = px.inPlanes = px.outPlanes = 3;
        px.imageMode = sizeof(T) == 1 ? 3 : 16;
        px.in = reinterpret_cast<const std::uint8_t*>(in.data());
        px.out = reinterpret_cast<std::uint8_t*>(out.data());
        px.inRowBytes = px.outRowBytes = std::int64_t(w) * 3 * sizeof(T);
        return px;
    }
};

// Typical settings of each mode: tone on both sides, colour shifts, saturation, local contrast.
OVRenderParams setup(int mode, int lights, int w, int h, int zoom, int lcRadius) {
    OVRenderParams p;
    auto& c = p.c;
    const int init[][2] = {{1, 600}, {2, 1}, {6, 85}, {8, 85}, {11, 50}, {18, 1}, {19, 4}, {58, 1}, {129, 100},
                           {24, 150}, {27, 20}, {23, 10}, {44, -120}, {47, 10}, {31, 20}, {33, -15}, {35, 2},
                           {51, -10}, {53, 20}, {55, 4}, {26, 20}, {46, -20}, {22, 3}, {20, 40}, {40, 30}};
    for (auto& kv : init) c[kv[0]] = kv[1];
    c[0] = mode;
    c[21] = c[41] = lcRadius;
    // Lights are placed in full-image coordinates, not preview pixels: a 1024-wide preview at zoom
    // 6 gives W = 6144.
    const int W = w * zoom, H = h * zoom;
    for (int i = 0; i < lights; ++i) {
        OVLight l;
        // Five lights to a row: light 7 in a 6000 x 4000 image lands at x = 6000 * 3 / 6 = 3000, y
        // = 4000 * 2 / 5 = 1600.
        l.x = W * (i % 5 + 1) / 6, l.y = H * (i / 5 + 1) / 5;
        l.intensity = i % 3 == 1 ? -180 : 220;
        l.ovality = 30, l.hardness = 60, l.angle = 20, l.reflection = 40;
        p.lights.push_back(l);
    }
    p.colors[0] = {255, 100, 20, 40};
    p.colors[3] = {200, 0, -20, 60};
    p.colors[5] = {160, 200, 0, 30};
    return p;
}

template <class T>
void BM_Orvalis(benchmark::State& state, int mode, int lights, bool preview, int lcRadius = 300) {
    const int threads = static_cast<int>(state.range(0));
    const int w = preview ? 1024 : 6000, h = preview ? 768 : 4000, zoom = preview ? 6 : 1;
    // One scene per sample type, kept between calls so that it is not rebuilt for each thread
    // count. Width alone tells the two sizes apart, since each width comes with one height.
    static Scene<T>* scene = nullptr;
    if (!scene || scene->w != w) {
        delete scene;
        scene = new Scene<T>(w, h);
    }
    OVRenderParams p = setup(mode, lights, w, h, zoom, lcRadius);
    p.threads = threads;
    p.dialogUp = preview;
    const OVGeometry g{w * zoom, h * zoom, zoom};
    OVRenderState st;
    const QuoPixels px = scene->pixels();
    renderOrvalis(st, p, g, px);  // sizes the planes once, as the first preview does
    double totalMs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(renderOrvalis(st, p, g, px));
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["ms"] = totalMs / static_cast<double>(state.iterations());
    // The rate divides by elapsed time: ten passes over 24 megapixels in 2 s report 120 MPix/s.
    state.counters["MPix/s"] =
        benchmark::Counter(static_cast<double>(w) * h / 1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

struct ModeCase {
    const char* name;
    int mode, lights;
};
constexpr ModeCase kModes[] = {{"BrightContrast", 0, 0}, {"ShadowsHighlights", 1, 0}, {"Studio3", 2, 3},
                               {"Studio20", 2, 20},      {"BrightContrastPro", 4, 0}, {"ShadowsHighlightsPro", 5, 0},
                               {"StudioPro3", 6, 3},     {"StudioPro20", 6, 20},      {"Colors", 8, 0},
                               {"ColorReplace", 9, 0},   {"ColorsPro", 10, 0}};

// Runs during static initialisation, so the benchmarks are registered before main starts; the
// returned 0 only gives the constant a value.
const int kRegistered = [] {
    for (const auto& m : kModes)
        for (bool preview : {true, false}) {
            const std::string size = preview ? "/preview" : "/24MP";
            // m and preview are captured by value, because the lambda runs after this loop has
            // ended.
            benchmark::RegisterBenchmark((std::string("Orvalis8/") + m.name + size).c_str(),
                                         [m, preview](benchmark::State& s) { BM_Orvalis<std::uint8_t>(s, m.mode, m.lights, preview); })
                ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark((std::string("Orvalis16/") + m.name + size).c_str(),
                                         [m, preview](benchmark::State& s) { BM_Orvalis<std::uint16_t>(s, m.mode, m.lights, preview); })
                ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    // The local-contrast blur costs the same at any radius.
    for (int radius : {80, 1000})
        benchmark::RegisterBenchmark((std::string("Orvalis8/LocalContrastRadius/") + std::to_string(radius)).c_str(),
                                     [radius](benchmark::State& s) { BM_Orvalis<std::uint8_t>(s, 4, 0, false, radius); })
            ->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
