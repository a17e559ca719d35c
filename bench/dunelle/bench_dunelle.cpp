// The colour-cast render of every cast type with auto contrast and exposure fix: the final
// render of a 24-megapixel image in bands of 100 rows (8 and 16 bits), and the dialog's
// 1024 x 768 preview with every comparison view, on 1 and 8 threads.
// Targets at 8 threads: preview under 10 ms, 24 MP under 250 ms (8-bit) and 500 ms (16-bit).
#include "DNRender.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Registers a benchmark per cast type for the final render at each depth, and one per cast type
// and view for the preview. Both kinds start from the same cast state and controls, then repeat a
// copy of the input into the output followed by dnRender on the described piece. Scenes are
// static, so runs of the same kind and cell type share one, and their input is left alone once it
// is built. The state and parameters are made anew for each call of a benchmark function, outside
// its timed loop.
constexpr int kCastTypes[] = {2, 3, 4, 5, 7, 8, 9, 10};
constexpr int kViews[] = {0, 2, 4, 7, 8, 9, 11, 12, 13, 14, 16};

// Only elements 60 and 25 change between runs, so differences in time come from the cast type and
// the view, not from other settings.
DNControls controls(int ct, int view) {
    DNControls c{};
    c[60] = ct, c[31] = 0, c[21] = 1, c[23] = 1, c[27] = 1, c[59] = 1, c[229] = 1, c[28] = 1;
    c[20] = 3, c[40] = 20, c[9] = 3, c[8] = 20, c[13] = 20, c[25] = view;
    return c;
}

template <class T>
struct Scene {
    int w, h;
    std::vector<T> in, out;
    Scene(int W, int H) : w(W), h(H), in(std::size_t(W) * H * 3) {
        const int top = sizeof(T) == 1 ? 255 : 32768;
        std::mt19937 rng(3);
        // Noise of -21..21 for 8-bit cells and -2730..2730 for 16-bit cells, about a twelfth of
        // the range either way.
        std::uniform_int_distribution<int> d(-top / 12, top / 12);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k) {
                    // Red ramps across and green ramps down to three quarters of the range, while
                    // blue alternates between two levels, 51 and 136 for 8-bit cells, in squares
                    // of 64 pixels.
                    const int base = k == 0 ? x * top / w : k == 1 ? (y * top / h) * 3 / 4 : ((x / 64 + y / 64) & 1) * top / 3 + top / 5;
                    in[(std::size_t(y) * w + x) * 3 + k] = T(std::clamp(base + d(rng), 0, top));
                }
        out = in;
    }
    // Describes rows y0 to y1 of the full image. The pointers start at row y0, not at the top: for
    // y0 = 100 with 8-bit cells and w = 6000 they are moved by 100 * 18000 bytes.
    QuoPixels piece(int y0, int y1) {
        QuoPixels p;
        p.X = w, p.Y = h, p.Z = 3, p.x0 = 0, p.x1 = w, p.y0 = y0, p.y1 = y1, p.channels = 3;
        // Follows the cell size, since the byte pointers below no longer carry the type.
        p.imageMode = sizeof(T) == 2 ? 11 : 3;
        const std::int64_t rb = std::int64_t(w) * 3 * sizeof(T);
        p.in = reinterpret_cast<const std::uint8_t*>(in.data()) + y0 * rb;
        p.out = reinterpret_cast<std::uint8_t*>(out.data()) + y0 * rb;
        p.inRowBytes = p.outRowBytes = rb;
        p.inPlanes = p.outPlanes = 3;
        return p;
    }
    // The host copies the input to the output before each piece.
    void copyBand(int y0, int y1) {
        // These offsets count samples, so sizeof(T) enters only in the byte count of the copy.
        const std::size_t a = std::size_t(y0) * w * 3, b = std::size_t(y1) * w * 3;
        std::memcpy(out.data() + a, in.data() + a, (b - a) * sizeof(T));
    }
};

DNRenderState castState() {
    DNRenderState st;
    st.source = dnPack(150, 128, 104);
    st.target = dnPack(128, 128, 128);
    return st;
}

template <class T>
void finalRender(benchmark::State& state, int ct) {
    static Scene<T> scene(6000, 4000);
    DNRenderState st = castState();
    // The preview's measurements, as the dialog leaves them for the final render.
    st.lo = 8 * (sizeof(T) == 1 ? 1 : 128), st.hi = 240 * (sizeof(T) == 1 ? 1 : 128), st.fix = 12;
    DNRenderParams p;
    p.c = controls(ct, 0);
    p.threads = static_cast<int>(state.range(0));
    p.imageW = scene.w, p.imageH = scene.h;
    for (auto _ : state) {
        for (int y = 0; y < scene.h; y += 100) {
            // Keeps the last band inside the image if the height is not a multiple of 100; 4000
            // rows give 40 full bands.
            const int y1 = std::min(scene.h, y + 100);
            scene.copyBand(y, y1);
            dnRender<T>(st, p, scene.piece(y, y1));
        }
        benchmark::DoNotOptimize(scene.out.data());
    }
}

void preview(benchmark::State& state, int ct, int view) {
    static Scene<std::uint8_t> scene(1024, 768);
    DNRenderState st = castState();
    DNRenderParams p;
    p.c = controls(ct, view);
    p.dialogUp = true;
    p.threads = static_cast<int>(state.range(0));
    // The full image has the same 4:3 shape as the preview, about 5.86 times larger each way.
    p.imageW = 6000, p.imageH = 4500;
    p.splitX = 300, p.splitY = 200;
    p.marqueeCount = 1;
    p.m1[0] = 100, p.m1[1] = 400, p.m1[2] = 100, p.m1[3] = 300;
    for (auto _ : state) {
        scene.copyBand(0, scene.h);
        dnRender<std::uint8_t>(st, p, scene.piece(0, scene.h));
        benchmark::DoNotOptimize(scene.out.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // 8 cast types times 2 depths and 11 views make 104 benchmarks, each run with 1 and with 8
    // threads.
    for (int ct : kCastTypes) {
        const std::string n = std::to_string(ct);
        // The lambda copies ct, because it runs long after this loop has ended.
        benchmark::RegisterBenchmark(("final24MP_8bit/cast" + n).c_str(), [ct](benchmark::State& s) { finalRender<std::uint8_t>(s, ct); })
            ->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("final24MP_16bit/cast" + n).c_str(), [ct](benchmark::State& s) { finalRender<std::uint16_t>(s, ct); })
            ->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
        for (int view : kViews)
            benchmark::RegisterBenchmark(("preview1024x768/cast" + n + "/view" + std::to_string(view)).c_str(),
                                         [ct, view](benchmark::State& s) { preview(s, ct, view); })
                ->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
