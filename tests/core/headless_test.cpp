// Runs without the dialog start from the filter's control table: the real Tenebrix filter
// through the in-process host, with a descriptor that names nothing but the mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "Host.h"
#include "TenebrixPlugin.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace fs = std::filesystem;
using quo::host::Host;
using quo::host::HostImage;

QuoPlugin* AllocatePlugin() {
  auto* p = new TenebrixPlugin();
  std::snprintf(p->rsrcFolder, sizeof p->rsrcFolder, "%s/Tenebrix.plugin/Contents/Resources/", QUO_PLUGIN_DIR);
  return p;
}
void About() {}

namespace {

// Soft gradients with texture, so that every contrast layer has something to work on.
HostImage photoLike(int w, int h) {
  HostImage img = HostImage::make(w, h, 3, 8, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int texture = ((x * 7 + y * 13) % 17) * 3;
      img.setSample(x, y, 0, 40 + x * 150 / w + texture);
      img.setSample(x, y, 1, 60 + y * 120 / h + texture / 2);
      img.setSample(x, y, 2, 90 + ((x / 8 + y / 8) % 2) * 40);
    }
  return img;
}

class HeadlessDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("quo_headless_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(home); }

  std::vector<uint8_t> renderMode(const HostImage& input, int mode) {
    Host h;
    h.setImage(input);
    h.options().script = quo::host::Descriptor{{*quo::host::keyFromString("0000"), QUO_TYPE_INTEGER, mode, ""}};
    h.options().playInfo = QUO_PLAY_DONT_DISPLAY;
    EXPECT_EQ(h.run(&PluginMain).result, 0) << "mode " << mode;
    return h.output().data;
  }
  fs::path home;
};

TEST_F(HeadlessDefaults, EachModeRendersItsOwnDefaults) {
  const HostImage input = photoLike(64, 48);
  std::map<int, std::vector<uint8_t>> out;
  for (int mode : {0, 2, 3, 4, 5, 7}) {
    out[mode] = renderMode(input, mode);
    ASSERT_EQ(out[mode].size(), input.data.size());
    EXPECT_NE(out[mode], input.data) << "mode " << mode << " left the image as it was";
  }
  // Novice and Expert mix the same three layers with the same weights; only their pages differ.
  EXPECT_EQ(out[0], out[7]);
  for (auto a = out.begin(); a != out.end(); ++a)
    for (auto b = std::next(a); b != out.end(); ++b) {
      if (a->first == 0 && b->first == 7) continue;
      EXPECT_NE(a->second, b->second) << "modes " << a->first << " and " << b->first << " render alike";
    }
}

}  // namespace
