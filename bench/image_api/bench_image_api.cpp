// Speed of the image API's blurs, luma pass and colour conversions, in megapixels per second,
// on a 24-megapixel image and a 1024 x 768 preview, with 1 and 8 threads. Where OpenCV is
// installed, like operations on the same data are timed beside ours and the ratios printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "QuoBlur.h"
#include "QuoCellOps.h"
#include "QuoColor.h"

#ifdef QUO_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times image functions on synthetic buffers that are built on first use and shared for the rest
// of the process. Benchmarks pick a buffer through an index into the size list, and their other
// arguments arrive by position from the argument functions further down, so both sides must keep
// the same order. The blurs receive only the shared plane, and whatever they write there stays for
// later iterations. The colour conversions read a separate image and write to buffers of their
// own. After the registered runs, an optional comparison times OpenCV on images of the same size.
struct Size {
    int w, h;
};
constexpr Size kSizes[] = {{6000, 4000}, {1024, 768}};

// Smooth content with noise, so that no branch is trivially predicted.
template <class T>
std::vector<T> makeImage(int w, int h, int channels, int maxv) {
    std::vector<T> v(size_t(w) * h * channels);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                // Each channel has its own slope, and the fold on the next line turns 0..511 into
                // a triangle of 0..255.
                const int base = ((x * (c + 1) + y * 3) % 512);
                const int tri = base < 256 ? base : 511 - base;
                // The noise of 0..7 is added after scaling and only upwards, so only the top needs
                // a limit. At x = 300, y = 0 the first channel folds to 211, which is 27113 for
                // 16-bit cells before the noise.
                v[(size_t(y) * w + x) * channels + c] = T(std::min(maxv, tri * maxv / 255 + int(rng() % 8)));
            }
    return v;
}

template <class T>
std::vector<T>& plane(int sizeIndex) {
    // One pair of planes per cell type, since each instantiation has its own static. Callers get
    // the shared plane itself, not a copy.
    static std::vector<T> planes[2];
    std::vector<T>& p = planes[sizeIndex];
    if (p.empty()) p = makeImage<T>(kSizes[sizeIndex].w, kSizes[sizeIndex].h, 1, sizeof(T) == 1 ? 255 : 32768);
    return p;
}

// Planes of Z interleaved channels (2 or 3), for the blur's multi-channel rows.
template <class T>
std::vector<T>& interleaved(int sizeIndex, int Z) {
    static std::vector<T> planes[2][2];
    // The second index is valid for Z of 2 or 3 only; any other value would fall outside the
    // array.
    std::vector<T>& p = planes[sizeIndex][Z - 2];
    if (p.empty()) p = makeImage<T>(kSizes[sizeIndex].w, kSizes[sizeIndex].h, Z, sizeof(T) == 1 ? 255 : 32768);
    return p;
}

// Kept apart from the three-channel planes above, so that the blurs do not change the input of the
// colour conversions.
std::vector<uint8_t>& rgb(int sizeIndex) {
    static std::vector<uint8_t> images[2];
    std::vector<uint8_t>& p = images[sizeIndex];
    if (p.empty()) p = makeImage<uint8_t>(kSizes[sizeIndex].w, kSizes[sizeIndex].h, 3, 255);
    return p;
}

void rate(benchmark::State& st, int sizeIndex) {
    const double mp = double(kSizes[sizeIndex].w) * kSizes[sizeIndex].h / 1e6;
    st.counters["MP/s"] = benchmark::Counter(mp * double(st.iterations()), benchmark::Counter::kIsRate);
}

// Arguments: size index, cell bytes, radius in tenths, threads.
void BM_fastGauss(benchmark::State& st) {
    const int s = int(st.range(0)), bytes = int(st.range(1)), radius = int(st.range(2)), threads = int(st.range(3));
    // The plane type takes an untyped pointer, so the cell size passed with it has to match the
    // type chosen here.
    void* data = bytes == 1 ? static_cast<void*>(plane<uint8_t>(s).data()) : static_cast<void*>(plane<uint16_t>(s).data());
    const QuoCellPlane p{data, bytes, kSizes[s].w, kSizes[s].h, 1};
    for (auto _ : st) fastGauss(p, radius, threads, false);
    rate(st, s);
}

// Arguments: size index, cell bytes, channels, threads; radius 100.
void BM_fastGaussChannels(benchmark::State& st) {
    const int s = int(st.range(0)), bytes = int(st.range(1)), Z = int(st.range(2)), threads = int(st.range(3));
    void* data = bytes == 1 ? static_cast<void*>(interleaved<uint8_t>(s, Z).data())
                            : static_cast<void*>(interleaved<uint16_t>(s, Z).data());
    const QuoCellPlane p{data, bytes, kSizes[s].w, kSizes[s].h, Z};
    for (auto _ : st) fastGauss(p, 100, threads, false);
    rate(st, s);
}

// Shares its argument list with BM_fastGauss, so rows with equal arguments can be compared
// directly.
void BM_fastPreciseGauss(benchmark::State& st) {
    const int s = int(st.range(0)), bytes = int(st.range(1)), radius = int(st.range(2)), threads = int(st.range(3));
    void* data = bytes == 1 ? static_cast<void*>(plane<uint8_t>(s).data()) : static_cast<void*>(plane<uint16_t>(s).data());
    const QuoCellPlane p{data, bytes, kSizes[s].w, kSizes[s].h, 1};
    for (auto _ : st) fastPreciseGauss(p, radius, 1, threads);
    rate(st, s);
}

// With --benchmark_repetitions, the fastest run beside mean and median.
benchmark::internal::Benchmark* withMin(benchmark::internal::Benchmark* b) {
    // Hands back the same benchmark, so that the call can close a chain of settings.
    return b->ComputeStatistics("min", [](const std::vector<double>& t) { return *std::min_element(t.begin(), t.end()); });
}

void blurArgs(benchmark::internal::Benchmark* b) {
    // Two sizes, two cell sizes, three radii and two thread counts give 24 runs.
    for (int s : {0, 1})
        for (int bytes : {1, 2})
            for (int radius : {20, 100, 500})
                for (int threads : {1, 8}) b->Args({s, bytes, radius, threads});
    // The names go with the arguments by position. Wall-clock time is used because the workers'
    // CPU time is not that of the calling thread.
    withMin(b->ArgNames({"size", "bytes", "radius", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime());
}

void channelArgs(benchmark::internal::Benchmark* b) {
    for (int s : {0, 1})
        for (int bytes : {1, 2})
            for (int Z : {2, 3})
                for (int threads : {1, 8}) b->Args({s, bytes, Z, threads});
    withMin(b->ArgNames({"size", "bytes", "Z", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime());
}

// An empty parallel region: what one fork/join costs the caller, in microseconds.
void BM_forkJoin(benchmark::State& st) {
    const int threads = int(st.range(0));
    std::atomic<int> sink{0};
    // The workers add to one counter at the same time, so it must be atomic; relaxed order is
    // enough because nothing else depends on when a sum becomes visible.
    for (auto _ : st) forkJoin(threads, [&](int w, int) { sink.fetch_add(w, std::memory_order_relaxed); });
    benchmark::DoNotOptimize(sink.load());
}

// The same for workers that need no thread of their own (a late one runs on the caller).
void BM_forkJoinShared(benchmark::State& st) {
    const int threads = int(st.range(0));
    std::atomic<int> sink{0};
    // The same body as in BM_forkJoin, so a difference in time comes from how the workers are
    // started.
    for (auto _ : st) forkJoinShared(threads, [&](int w, int) { sink.fetch_add(w, std::memory_order_relaxed); });
    benchmark::DoNotOptimize(sink.load());
}

// scl on cell-sized operands (a stretch of 0..32768 values onto a range), nanoseconds a call.
void BM_scl(benchmark::State& st) {
    std::mt19937 rng(3);
    // 4096 operand sets are drawn before the timing starts, so the generator is not part of the
    // result.
    std::vector<int> v(4096), lo(4096), hi(4096);
    for (size_t i = 0; i < v.size(); ++i) {
        // hi is at least lo + 1, so the source range is never empty. The value is drawn
        // independently of both, so it can also lie below lo or above hi.
        lo[i] = int(rng() % 1000), hi[i] = lo[i] + 1 + int(rng() % 31000), v[i] = int(rng() % 32769);
    }
    int sink = 0;
    for (auto _ : st)
        for (size_t i = 0; i < v.size(); ++i) sink += scl(v[i], lo[i], hi[i], 0, 32768);
    benchmark::DoNotOptimize(sink);
    // Counts calls, not passes: one iteration makes 4096 of them.
    st.SetItemsProcessed(st.iterations() * int64_t(v.size()));
}

void sizeThreadArgs(benchmark::internal::Benchmark* b) {
    for (int s : {0, 1})
        for (int threads : {1, 8}) b->Args({s, threads});
    withMin(b->ArgNames({"size", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime());
}

void BM_calcYCC(benchmark::State& st) {
    const int s = int(st.range(0)), threads = int(st.range(1));
    const int w = kSizes[s].w, h = kSizes[s].h;
    QuoPixels px;
    px.X = w, px.Y = h, px.Z = 3, px.channels = 3, px.imageMode = 3, px.x1 = w, px.y1 = h;
    px.in = rgb(s).data(), px.inRowBytes = int64_t(w) * 3, px.inPlanes = 3;
    QuoArrays arrays;
    // Allocated once before the loop, so only the conversion is timed.
    arrays.allocArray(0, w, h, 1, 1);
    for (auto _ : st) calcYCC(arrays.array(0), nullptr, px, threads);
    rate(st, s);
}

void BM_rgb2hsl(benchmark::State& st) {
    const int s = int(st.range(0)), threads = int(st.range(1));
    const int w = kSizes[s].w, h = kSizes[s].h;
    // The output is separate from the shared image, so each iteration converts the same input.
    std::vector<uint8_t> out(size_t(w) * h * 3);
    for (auto _ : st) rgb2hslImage8(rgb(s).data(), int64_t(w) * 3, 3, out.data(), int64_t(w) * 3, w, h, threads);
    rate(st, s);
}

void BM_rgb2lab(benchmark::State& st) {
    const int s = int(st.range(0)), threads = int(st.range(1));
    const int w = kSizes[s].w, h = kSizes[s].h;
    // Signed cells, because the a and b components of Lab can be negative.
    std::vector<int16_t> out(size_t(w) * h * 3);
    for (auto _ : st) rgb2labImage8(rgb(s).data(), int64_t(w) * 3, 3, out.data(), int64_t(w) * 3, w, h, threads);
    rate(st, s);
}

// The HSL conversions of one preview's pixels (1024 x 768) on one thread, held as three int rows
// of 1024: the row forms against the scalar forms pixel by pixel. Forms: 0 rgb2hsl_fast8,
// 1 hsl2rgb_fast8, 2 rgb2hslTriple at 255, 3 hsl2rgbTriple at 255, 4 rgb2hsl_fast16,
// 5 hsl2rgb_fast16.
void BM_hslRows(benchmark::State& st) {
    const int form = int(st.range(0));
    const bool row = st.range(1) != 0;
    // Forms 4 and 5 work on 0..32768 and the others on 0..255, so the same 8-bit source is scaled
    // to the range of its form.
    const int w = kSizes[1].w, h = kSizes[1].h, top = form >= 4 ? 32768 : 255;
    const std::vector<uint8_t>& src = rgb(1);
    std::vector<int> base(size_t(w) * h * 3);  // per image row: w reds, w greens, w blues
    // Image row y takes three runs of w ints, one per channel: with w = 1024, the blues of row 1
    // start at 5 * 1024 = 5120. A source value of 128 becomes 16448 for the 16-bit forms.
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < w; ++x) base[(size_t(y) * 3 + c) * w + x] = src[(size_t(y) * w + x) * 3 + c] * top / 255;
    // Odd form numbers are the inverse conversions. Their input is prepared with the row functions
    // for scalar runs too, so both kinds start from identical numbers.
    if (form % 2 == 1)  // the inverse conversions start from HSL
        for (int y = 0; y < h; ++y) {
            int* r = base.data() + size_t(y) * 3 * w;
            form == 5 ? rgb2hslRow16(r, r + w, r + 2 * w, w) : rgb2hslRow(r, r + w, r + 2 * w, w, 255);
        }
    std::vector<int> work(base.size());
    for (auto _ : st) {
        // The conversions overwrite their input, so each iteration needs a fresh copy. The copy is
        // timed in row and scalar runs alike and adds the same work to both.
        std::copy(base.begin(), base.end(), work.begin());
        for (int y = 0; y < h; ++y) {
            int* r = work.data() + size_t(y) * 3 * w;
            int *g = r + w, *b = g + w;
            if (row) {
                switch (form) {
                case 0: rgb2hslRow8(r, g, b, w); break;
                case 1: hsl2rgbRow8(r, g, b, w); break;
                case 2: rgb2hslRow(r, g, b, w, 255); break;
                case 3: hsl2rgbRow(r, g, b, w, 255); break;
                case 4: rgb2hslRow16(r, g, b, w); break;
                default: hsl2rgbRow16(r, g, b, w); break;
                }
            } else {
                for (int x = 0; x < w; ++x) {
                    int o[3];
                    switch (form) {
                    case 0: rgb2hsl_fast8(r + x, g + x, b + x); break;
                    case 1: hsl2rgb_fast8(r + x, g + x, b + x); break;
                    // This form takes values and returns its result in o, which is copied back so
                    // that the result ends up in place as with the other forms.
                    case 2: rgb2hslTriple(r[x], g[x], b[x], 255, o), r[x] = o[0], g[x] = o[1], b[x] = o[2]; break;
                    case 3: hsl2rgbTriple(r[x], g[x], b[x], 255, o), r[x] = o[0], g[x] = o[1], b[x] = o[2]; break;
                    case 4: rgb2hsl_fast16(r + x, g + x, b + x); break;
                    default: hsl2rgb_fast16(r + x, g + x, b + x); break;
                    }
                }
            }
        }
        benchmark::DoNotOptimize(work.data());
    }
    // Index 1 is the 1024 x 768 size, the only one used here.
    rate(st, 1);
}

BENCHMARK(BM_fastGauss)->Apply(blurArgs);
BENCHMARK(BM_fastGaussChannels)->Apply(channelArgs);
BENCHMARK(BM_fastPreciseGauss)->Apply(blurArgs);
void forkJoinArgs(benchmark::internal::Benchmark* b) {
    // Microseconds, since starting and joining a few workers is far too short to read in
    // milliseconds.
    withMin(b->ArgName("threads")->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMicrosecond)->UseRealTime());
}
BENCHMARK(BM_forkJoin)->Apply(forkJoinArgs);
BENCHMARK(BM_forkJoinShared)->Apply(forkJoinArgs);
BENCHMARK(BM_scl)->Apply([](benchmark::internal::Benchmark* b) { withMin(b->Unit(benchmark::kMicrosecond)); });
BENCHMARK(BM_calcYCC)->Apply(sizeThreadArgs);
BENCHMARK(BM_rgb2hsl)->Apply(sizeThreadArgs);
BENCHMARK(BM_rgb2lab)->Apply(sizeThreadArgs);
// Six forms, each scalar and by rows, give 12 runs. The work stays on the calling thread, so the
// default CPU time is the right measure.
BENCHMARK(BM_hslRows)->Apply([](benchmark::internal::Benchmark* b) {
    for (int form = 0; form < 6; ++form)
        for (int row : {0, 1}) b->Args({form, row});
    withMin(b->ArgNames({"form", "row"})->Unit(benchmark::kMillisecond));
});

#ifdef QUO_HAVE_OPENCV
// Median of a few runs, in milliseconds.
template <class F>
double millis(F&& f) {
    std::vector<double> t;
    for (int i = 0; i < 7; ++i) {
        // The steady clock never runs backwards, so a change of the system time cannot spoil an
        // interval.
        const auto a = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    // The fourth of seven sorted times, which ignores a slow first call that still has to allocate
    // its output.
    return t[t.size() / 2];
}

void compareWithOpenCV(int kThreads) {
    // Gives OpenCV the same number of threads as our own calls, otherwise the ratio would compare
    // unequal resources.
    cv::setNumThreads(kThreads);
    const int w = kSizes[0].w, h = kSizes[0].h;
    std::printf("\n24 MP, %d threads: ours / OpenCV (a ratio at or below 1 means ours is as fast)\n", kThreads);
    auto line = [](const char* what, double ours, double theirs) {
        std::printf("  %-44s %8.1f ms %8.1f ms  ratio %.2f\n", what, ours, theirs, ours / theirs);
    };
    for (int bytes : {1, 2}) {
        void* data = bytes == 1 ? static_cast<void*>(plane<uint8_t>(0).data()) : static_cast<void*>(plane<uint16_t>(0).data());
        const QuoCellPlane p{data, bytes, w, h, 1};
        cv::Mat m(h, w, bytes == 1 ? CV_8UC1 : CV_16UC1), dst;
        // The upper bound is exclusive, so 8-bit cells get 0..254. The image is noise of the same
        // size and depth as our plane, not a copy of it.
        cv::randu(m, 0, bytes == 1 ? 255 : 32768);
        for (int sigma : {10, 50}) {
            // An empty kernel size lets OpenCV derive the kernel from sigma. The time is taken
            // once per sigma and compared with both radii below.
            const double theirs = millis([&] { cv::GaussianBlur(m, dst, cv::Size(0, 0), sigma); });
            for (int radius : {20, 500}) {
                char what[96];
                std::snprintf(what, sizeof what, "fastGauss %d-bit r%d vs GaussianBlur sigma %d", bytes * 8, radius, sigma);
                line(what, millis([&] { fastGauss(p, radius, kThreads, false); }), theirs);
            }
        }
    }
    // A view of the shared image without a copy. The samples are in RGB order, whatever the
    // variable is called, hence the RGB conversion codes below.
    cv::Mat bgr(h, w, CV_8UC3, rgb(0).data()), out;
    std::vector<uint8_t> hsl(size_t(w) * h * 3);
    std::vector<int16_t> lab(size_t(w) * h * 3);
    line("rgb2hslImage8 vs cvtColor HLS", millis([&] { rgb2hslImage8(rgb(0).data(), int64_t(w) * 3, 3, hsl.data(), int64_t(w) * 3, w, h, kThreads); }),
         millis([&] { cv::cvtColor(bgr, out, cv::COLOR_RGB2HLS); }));
    line("rgb2labImage8 vs cvtColor Lab", millis([&] { rgb2labImage8(rgb(0).data(), int64_t(w) * 3, 3, lab.data(), int64_t(w) * 3, w, h, kThreads); }),
         millis([&] { cv::cvtColor(bgr, out, cv::COLOR_RGB2Lab); }));
}
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Stops on a mistyped flag before any of the long runs begin.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifdef QUO_HAVE_OPENCV
    // Runs after the benchmarks, first with 8 threads and then with 1, on the planes they have
    // already built.
    for (int threads : {8, 1}) compareWithOpenCV(threads);
#endif
    return 0;
}
