// Whole contrast render of every mode and variant, 8 and 16 bits, a 24-megapixel image and a 1024 x 768
// preview, 1 and 8 threads; beside it an OpenCV pipeline of like work for comparison.
#include "TXRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <utility>
#include <string>
#include <random>
#include <vector>

#ifdef QUO_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

struct Mode {
    const char* name;
    int value;
    std::vector<std::pair<int, int>> extra;  // controls set beside the defaults
};
// Every mode, and the variants that take other paths: the tolerance search of the local extremes
// (Speedup off, c19 = 0) with and without the radius box (c36), the Local layer's shadows (c25),
// the mix modes that read the edge mask (c74, c76, c78), Stretch and Equalize (c41, c42), which
// need the mixed plane before the final stage, and the final stage's protections and masks.
const Mode kModes[] = {
    {"Novice", 0, {}},
    {"Global", 2, {}},
    {"Dynamic", 3, {}},
    {"Adaptive", 4, {}},
    {"Local", 5, {}},
    {"Expert", 7, {}},
    {"AdaptiveTolerance", 4, {{19, 0}}},
    {"AdaptiveToleranceNoBox", 4, {{19, 0}, {36, 0}}},
    {"ExpertTolerance", 7, {{19, 0}}},
    {"LocalShadows", 5, {{25, 40}}},
    {"ExpertEdges", 7, {{74, 3}, {76, 4}, {78, 3}}},
    {"NoviceStretch", 0, {{41, 10}, {42, 30}}},
    {"ExpertProtect", 7, {{43, 50}, {51, 60}, {58, 70}, {60, 40}, {62, 40}}},
};

TXControls defaults(const Mode& mode) {
    TXControls c;
    const int init[][2] = {{70, 25}, {71, 25}, {72, 25}, {18, 50}, {10, 80}, {12, 50}, {37, 50}, {30, 40},
                           {36, 1},  {19, 1},  {31, 50}, {34, 50}, {35, 50}, {29, 50}, {22, 40}, {20, 100},
                           {21, 100}, {24, 50}, {59, 10}, {229, 1}};
    for (auto& kv : init) c[kv[0]] = kv[1];
    c[0] = mode.value;
    for (const auto& [i, v] : mode.extra) c[i] = v;
    return c;
}

template <class T>
struct Scene {
    int w, h;
    std::vector<T> in, out;
    Scene(int W, int H) : w(W), h(H), in(static_cast<std::size_t>(W) * H * 3) {
        constexpr int top = txMax<T>();
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> d(-top / 12, top / 12);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k) {
                    const int base = k == 0 ? x * top / w : k == 1 ? y * top / h : ((x / 64 + y / 64) & 1) * top / 2 + top / 4;
                    in[(static_cast<std::size_t>(y) * w + x) * 3 + k] = static_cast<T>(txClamp(base + d(rng), 0, top));
                }
        out = in;
    }
    TXImage<T> image() {
        TXImage<T> im;
        im.in = {in.data(), static_cast<std::ptrdiff_t>(w) * 3 * static_cast<std::ptrdiff_t>(sizeof(T)), 3};
        im.out = {out.data(), static_cast<std::ptrdiff_t>(w) * 3 * static_cast<std::ptrdiff_t>(sizeof(T)), 3};
        return im;
    }
};

double gOpenCvMs = 0;

// The render alone: the output already holds the input, as the band loop leaves it.
// Preview renders either recompute every layer (a change of each layer's own controls) or
// reuse the cached layers (a change of a mix, tone or colour control).
enum class Layers { Recomputed, Cached };

template <class T>
void BM_Render(benchmark::State& state, const Mode& mode, bool preview, Layers layers = Layers::Recomputed) {
    const int threads = static_cast<int>(state.range(0));
    const int w = preview ? 1024 : 6000, h = preview ? 768 : 4000;
    static Scene<T>* scene = nullptr;
    static int sceneW = 0;
    if (!scene || sceneW != w) {
        delete scene;
        scene = new Scene<T>(w, h);
        sceneW = w;
    }
    TXRenderState st;
    TXRenderParams p;
    p.c = defaults(mode);
    p.threads = threads;
    p.dialogUp = preview;
    TXGeometry g;
    g.x1 = w;
    g.y1 = h;
    // The preview shows a 6000 x 4000 image at 1:6 (radii scaled as in the dialog).
    g.zoom = preview ? 6 : 1;
    g.inputScale = g.zoom;
    g.W = w * g.zoom;
    g.H = h * g.zoom;
    const TXImage<T> img = scene->image();
    // Sizes the buffers once, as the first preview does; a final render gives its buffers back,
    // so each one timed below also pays for fresh planes, as a run's final render does.
    renderTenebrix<T>(st, p, g, img);
    // Time of each stage, reported beside the total.
    std::map<std::string, double> stages;
    p.hooks.stageDone = [&](const char* name, double ms) { stages[name] += ms; };
    double totalMs = 0;
    for (auto _ : state) {
        if (layers == Layers::Recomputed) st.invalidate();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(renderTenebrix<T>(st, p, g, img));
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    const double ms = totalMs / static_cast<double>(state.iterations());
    for (const auto& [name, t] : stages) state.counters[name] = t / static_cast<double>(state.iterations());
    state.counters["ms"] = ms;
    state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(w) * h / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
    if (gOpenCvMs > 0 && !preview) state.counters["vsOpenCV"] = ms / gOpenCvMs;
}

#ifdef QUO_HAVE_OPENCV
// Lab conversion, CLAHE on 8 x 8 tiles, a Gaussian blur at sigma 50 and three lookup passes.
double openCvPipelineMs(int reps) {
    Scene<std::uint8_t> s(6000, 4000);
    cv::Mat rgb(4000, 6000, CV_8UC3, s.in.data()), lab, blurred, out;
    std::vector<cv::Mat> ch;
    cv::Mat lut(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) lut.at<std::uint8_t>(i) = static_cast<std::uint8_t>(255 - i);
    auto clahe = cv::createCLAHE(2.0, cv::Size(8, 8));
    double best = 1e30;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        cv::cvtColor(rgb, lab, cv::COLOR_RGB2Lab);
        cv::split(lab, ch);
        clahe->apply(ch[0], ch[0]);
        cv::GaussianBlur(ch[0], blurred, cv::Size(0, 0), 50);
        cv::LUT(rgb, lut, out);
        cv::LUT(out, lut, out);
        cv::LUT(out, lut, out);
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef QUO_HAVE_OPENCV
    cv::setNumThreads(8);
    gOpenCvMs = openCvPipelineMs(3);
    std::printf("OpenCV pipeline (Lab, CLAHE 8x8, GaussianBlur sigma 50, 3 LUT passes), 24 MP: %.1f ms\n", gOpenCvMs);
#endif
    // With --benchmark_repetitions, the fastest repetition beside the mean and median: on a shared
    // machine it is the one least disturbed.
    const auto add = [](const std::string& id, auto body) {
        benchmark::RegisterBenchmark(id.c_str(), body)
            ->Arg(1)
            ->Arg(8)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    };
    for (const Mode& m : kModes) {
        for (auto [name, bits] : {std::pair{"8bit", 8}, std::pair{"16bit", 16}}) {
            const int depth = bits;
            add("Tenebrix/" + std::string(m.name) + "/" + name + "/PreviewCachedLayers", [m, depth](benchmark::State& s) {
                if (depth == 8) BM_Render<std::uint8_t>(s, m, true, Layers::Cached);
                else BM_Render<std::uint16_t>(s, m, true, Layers::Cached);
            });
        }
        for (bool preview : {true, false}) {
            const std::string where = preview ? "Preview1024x768" : "Image24MP";
            add("Tenebrix/" + std::string(m.name) + "/8bit/" + where,
                [m, preview](benchmark::State& s) { BM_Render<std::uint8_t>(s, m, preview); });
            add("Tenebrix/" + std::string(m.name) + "/16bit/" + where,
                [m, preview](benchmark::State& s) { BM_Render<std::uint16_t>(s, m, preview); });
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
