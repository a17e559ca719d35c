// Speed of the host's side of a run on a 24-megapixel photo-like image, 8 and 16 bits: reading
// TIFF, PNG and JPEG files, serving the whole image to a plug-in, committing its output,
// running the Invert fixture, and writing the files. Where OpenCV is installed, its imread and
// imwrite of the same files are timed beside ours and the ratios printed.
#include <benchmark/benchmark.h>

#include "Bundle.h"
#include "Host.h"
#include "ImageIO.h"
#include "SafeFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#ifdef QUO_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#endif

namespace fs = std::filesystem;
using namespace quo::host;

namespace {

// Measures file reading and writing and whole plug-in runs on one synthetic photo per depth, made
// when first asked for and then kept. Read benchmarks load a file that is written once from that
// photo, while write benchmarks save to a name of their own. The serve benchmarks drive a small
// plug-in entry defined here, which learns through a global flag whether to ask for input or
// output. All files live in one temporary folder that main removes at the very end, after the
// optional comparison has used it too.
constexpr int32_t kWidth = 6000, kHeight = 4000;
const char* const kFormats[] = {"tif", "png", "jpg"};

// Smooth gradients with sensor-like noise: compresses like a photograph, not like a test card.
HostImage photo(int depth) {
  HostImage img = HostImage::make(kWidth, kHeight, 3, depth, false);
  std::mt19937 rng(11);
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = img.data.data() + int64_t(y) * img.rowBytes();
    for (int32_t x = 0; x < kWidth; ++x)
      for (int p = 0; p < 3; ++p) {
        // The remainder runs 0..511 and is folded on the next line into a triangle of 0..255, so
        // the gradient has no jumps. At x = 2400, y = 0 the third plane has 100 * 3 = 300, which
        // folds to 211.
        const int base = (x / 24 * (p + 1) + y / 16) % 512;
        const int v = std::clamp((base < 256 ? base : 511 - base) + int(rng() % 13) - 6, 0, 255);
        if (depth == 16) {
          const uint16_t s = toProtocol16(uint16_t(v * 257 + int(rng() % 200)));
          // Copied as bytes because the row is a byte pointer; this avoids writing through a cast
          // pointer.
          std::memcpy(row + (int64_t(x) * 3 + p) * 2, &s, 2);
        } else {
          row[int64_t(x) * 3 + p] = uint8_t(v);
        }
      }
  }
  return img;
}

const HostImage& image(int depth) {
  static HostImage images[2];
  // Slot 1 holds the 16-bit photo and slot 0 the 8-bit one. The returned reference stays valid for
  // the whole process.
  HostImage& img = images[depth == 16];
  if (img.empty()) img = photo(depth);
  return img;
}

fs::path folder() {
  static const fs::path dir = [] {
    // The process id keeps two benchmark processes running at once out of each other's files.
    fs::path d = fs::temp_directory_path() / ("bench_host." + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The file of a format and depth, written once (JPEG holds 8 bits only).
std::string file(const std::string& format, int depth) {
  const std::string path = (folder() / ("photo" + std::to_string(depth) + "." + format)).string();
  if (!fs::exists(path)) {
    std::string error, warning;
    // A failed save is only printed and the path is returned all the same; a read benchmark then
    // reports the failure when it cannot load the file.
    if (!saveImageAtomically(image(depth), path, {}, error, warning)) std::fprintf(stderr, "%s\n", error.c_str());
  }
  return path;
}

void rate(benchmark::State& st) {
  // A rate counter is divided by the measured time, so 24 megapixels times the iterations gives
  // megapixels per second.
  st.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * double(st.iterations()),
                                           benchmark::Counter::kIsRate);
}

void BM_Read(benchmark::State& st, const char* format, int depth) {
  // Fetched before the loop, so that writing the file on first use is not timed.
  const std::string path = file(format, depth);
  for (auto _ : st) {
    // A new image for each iteration, so the time includes allocating the pixels, as a first load
    // would.
    HostImage img;
    ImageMetadata meta;
    std::string error;
    if (!loadImage(path, img, meta, error)) st.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(img.data.data());
  }
  rate(st);
}

void BM_Write(benchmark::State& st, const char* format, int depth) {
  // A different name from the files that the read benchmarks load, which must stay as they were
  // written.
  const std::string path = (folder() / ("out" + std::to_string(depth) + "." + format)).string();
  for (auto _ : st) {
    std::string error, warning;
    if (!saveImageAtomically(image(depth), path, {}, error, warning)) st.SkipWithError(error.c_str());
  }
  rate(st);
}

// A plug-in that asks for the whole image at Start: as input (serve), or as output that goes
// back into the document (serve and commit).
bool g_output = false;
void wholeImage(int16_t selector, void* record, intptr_t* data, int16_t* result) {
  *result = 0;
  // Returns before the cast below, because an About call does not carry a filter record.
  if (selector == QUO_SELECTOR_ABOUT) return;
  *data = selector == QUO_SELECTOR_FINISH ? 0 : 1;
  auto& r = *static_cast<FilterRecord*>(record);
  r.inLoPlane = r.outLoPlane = 0;
  // Plane numbers are inclusive: three planes are 0..2.
  r.inHiPlane = r.outHiPlane = int16_t(r.planes - 1);
  // Empty rectangles ask for nothing, which is the request left standing for selectors other than
  // Start.
  r.inRect = r.outRect = r.maskRect = Rect{};
  if (selector != QUO_SELECTOR_START) return;
  VRect all{0, 0, kHeight, kWidth};
  r.bigDocumentData->PluginUsing32BitCoordinates = 1;
  // One of the two rectangles covers the image and the other is empty, so a run measures either
  // serving alone or serving with the commit.
  r.bigDocumentData->inRect32 = g_output ? VRect{} : all;
  r.bigDocumentData->outRect32 = g_output ? all : VRect{};
  *result = r.advanceState();
  // Cleared after the request has been met, so that no further data is asked for when Start
  // returns.
  r.bigDocumentData->inRect32 = r.bigDocumentData->outRect32 = VRect{};
}

void BM_Serve(benchmark::State& st, bool output, int depth) {
  Host host;
  host.setImage(image(depth));
  // The entry point has a fixed signature with no room for an extra argument, so the choice goes
  // through the global and must be set before the first run.
  g_output = output;
  for (auto _ : st) {
    const RunResult run = host.run(wholeImage);
    if (run.result) st.SkipWithError("the run failed");
  }
  rate(st);
}

void BM_Invert(benchmark::State& st, int depth) {
  Bundle bundle;
  // Without the fixture the benchmark is marked as skipped with a message and the others still
  // run.
  if (!bundle.load(fs::path(QUO_PLUGIN_DIR) / "Invert.plugin")) {
    st.SkipWithError("no Invert fixture (build with the tests)");
    return;
  }
  Host host;
  host.setImage(image(depth));
  host.options().script = Descriptor{};
  // Runs with the script's values and no dialog, which would otherwise wait for a user.
  host.options().playInfo = QUO_PLAY_DONT_DISPLAY;
  for (auto _ : st) {
    const RunResult run = host.run(bundle.entry());
    if (run.result) st.SkipWithError("the run failed");
  }
  rate(st);
}

void registerAll() {
  for (int depth : {8, 16}) {
    const std::string d = std::to_string(depth) + "bit";
    for (const char* f : kFormats) {
      if (std::string(f) == "jpg" && depth == 16) continue;  // JPEG holds 8 bits
      benchmark::RegisterBenchmark(("Read/" + std::string(f) + "/" + d).c_str(), BM_Read, f, depth)
          ->Unit(benchmark::kMillisecond)->UseRealTime();
      benchmark::RegisterBenchmark(("Write/" + std::string(f) + "/" + d).c_str(), BM_Write, f, depth)
          ->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::RegisterBenchmark(("Serve/input/" + d).c_str(), BM_Serve, false, depth)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("ServeAndCommit/output/" + d).c_str(), BM_Serve, true, depth)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("Invert/run/" + d).c_str(), BM_Invert, depth)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
}

#ifdef QUO_HAVE_OPENCV
// Median of a few runs, in milliseconds.
template <class F>
double millis(F&& f) {
  std::vector<double> t;
  for (int i = 0; i < 5; ++i) {
    const auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  // With five sorted times this is the third, so one slow cold run does not shift the result.
  return t[t.size() / 2];
}

void compareWithOpenCV() {
  std::printf("\n24 MP files: ours / OpenCV imread and imwrite (a ratio at or below 1: ours is as fast)\n");
  for (int depth : {8, 16})
    for (const char* f : kFormats) {
      if (std::string(f) == "jpg" && depth == 16) continue;
      const std::string path = file(f, depth), out = (folder() / ("cv" + std::to_string(depth) + "." + f)).string();
      const double ourRead = millis([&] {
        HostImage img;
        ImageMetadata meta;
        std::string error;
        loadImage(path, img, meta, error);
      });
      // Declared outside the lambda because the write timing below saves the image that was read
      // here.
      cv::Mat m;
      // The unchanged flag keeps 16-bit samples; the default would reduce them to 8 bits and make
      // the reading unequal.
      const double theirRead = millis([&] { m = cv::imread(path, cv::IMREAD_UNCHANGED); });
      const std::string ours = (folder() / ("ours" + std::to_string(depth) + "." + f)).string();
      const double ourWrite = millis([&] {
        std::string error, warning;
        saveImageAtomically(image(depth), ours, {}, error, warning);
      });
      const double theirWrite = millis([&] { cv::imwrite(out, m); });
      std::printf("  %s %2d-bit  read %7.1f / %7.1f ms  ratio %.2f   write %7.1f / %7.1f ms  ratio %.2f\n", f, depth,
                  ourRead, theirRead, ourRead / theirRead, ourWrite, theirWrite, ourWrite / theirWrite);
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Unknown flags end the program here, before any photo or folder has been made.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
#ifdef QUO_HAVE_OPENCV
  compareWithOpenCV();
#endif
  // The error code overload does not throw, so a folder that cannot be removed does not turn a
  // finished benchmark into a failure.
  std::error_code ec;
  fs::remove_all(folder(), ec);
  return 0;
}
