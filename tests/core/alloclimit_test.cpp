// A render that runs out of memory: every allocation through operator new above a limit is
// refused, as a machine short of memory would. The host gets the memory error and keeps its
// image; nothing ends the process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "Host.h"
#include "TenebrixPlugin.h"

namespace {
std::atomic<size_t> gLimit{SIZE_MAX};
std::atomic<int> gRefused{0};
}  // namespace

void* operator new(size_t n) {
  if (n > gLimit.load(std::memory_order_relaxed)) {
    ++gRefused;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return ::operator new(n); }
// These operators are the pair of the ones above, which take their memory from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace fs = std::filesystem;
using quo::host::Host;
using quo::host::HostImage;

namespace {
std::atomic<size_t> gRenderLimit{SIZE_MAX};

struct Limit {
  explicit Limit(size_t bytes) { gLimit = bytes; }
  ~Limit() { gLimit = SIZE_MAX; }
};

// The limit holds while the filter renders (its workers included), not while the host serves
// the image, so that it is the render that runs short.
struct LimitedTenebrix : TenebrixPlugin {
  bool ForEveryTile() override {
    Limit l(gRenderLimit);
    return TenebrixPlugin::ForEveryTile();
  }
};
}  // namespace

QuoPlugin* AllocatePlugin() {
  auto* p = new LimitedTenebrix();
  std::snprintf(p->rsrcFolder, sizeof p->rsrcFolder, "%s/Tenebrix.plugin/Contents/Resources/", QUO_PLUGIN_DIR);
  return p;
}
void About() {}

namespace {

TEST(AllocationLimit, ARefusedAllocationIsTheMemoryErrorAndTheImageStays) {
  const fs::path home = fs::temp_directory_path() / ("quo_alloc_" + std::to_string(::getpid()));
  fs::remove_all(home);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  HostImage img = HostImage::make(512, 384, 3, 8, false);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int z = 0; z < 3; ++z) img.setSample(x, y, z, (x * 3 + y * 5 + z * 70) % 256);
  // Expert mode renders every layer, on several threads.
  const auto runExpert = [&](size_t limit, quo::host::RunResult& r) {
    Host h;
    h.setImage(img);
    h.options().script = quo::host::Descriptor{{*quo::host::keyFromString("0000"), QUO_TYPE_INTEGER, 7, ""}};
    h.options().playInfo = QUO_PLAY_DONT_DISPLAY;
    gRefused = 0;
    gRenderLimit = limit;
    r = h.run(&PluginMain);
    gRenderLimit = SIZE_MAX;
    return h.output().data;
  };
  quo::host::RunResult limited, free;
  const auto kept = runExpert(64 * 1024, limited);
  EXPECT_GT(gRefused.load(), 0) << "nothing was refused: the limit tests nothing";
  EXPECT_EQ(limited.result, QUO_MEM_FULL_ERR);
  EXPECT_FALSE(limited.committed);
  EXPECT_EQ(kept, img.data);
  // Without the limit the same run renders.
  const auto rendered = runExpert(SIZE_MAX, free);
  EXPECT_EQ(free.result, 0);
  EXPECT_NE(rendered, img.data);
  fs::remove_all(home);
}

}  // namespace
