// Silent runs of the built bundle through filterhost on a photograph: every conversion method in
// 8 and 16 bits, the same bytes on one thread and on many.
#include "QuoLineFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "GRSettings.h"
#include "ImageIO.h"
#include "TestFiles.h"

using namespace grisolde;
namespace fs = std::filesystem;
using quo::host::HostImage;

namespace {

class GrisoldeSilent : public ::testing::Test {
 protected:
  // One folder per test: CTest runs the tests of this file side by side.
  static fs::path dir() {
    return fs::path(QUO_TEST_OUTPUT_DIR) / "grisolde_silent" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  static fs::path prefs() { return dir() / "config" / "Quillon" / "PS13" / "Grisolde"; }

  void SetUp() override {
    fs::remove_all(dir());
    fs::create_directories(prefs());
    const std::string sample = (dir() / "photo.jpg").string();
    ASSERT_EQ(std::system((std::string(QUO_BIN_DIR) + "/make_sample '" + sample + "'").c_str()), 0);
    // The same photograph as a 16-bit file.
    HostImage img;
    double dpi;
    std::string error, warning;
    ASSERT_TRUE(quo::host::loadImage(sample, img, dpi, error)) << error;
    HostImage deep = HostImage::make(img.width, img.height, 3, 16, false);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        for (int p = 0; p < 3; ++p) deep.setSample(x, y, p, img.sample(x, y, p) * 128 + (x + y) % 97);
    ASSERT_TRUE(quo::host::saveImageAtomically(deep, (dir() / "photo16.png").string(), {}, error, warning)) << error;
  }

  // Runs the filter silently with these settings; the output's path.
  static fs::path run(const Record& rec, const std::string& input, const std::string& name) {
    EXPECT_TRUE(writeRecordFile((prefs() / "Grisolde.ini").string(), rec));
    EXPECT_TRUE(quo::writeCloakFile((prefs() / "cloak.ini").string()));
    const fs::path out = dir() / name;
    // No display at all: a silent run shows no window.
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME='" +
                            (dir() / "config").string() + "' " + QUO_BIN_DIR + "/filterhost run Grisolde '" +
                            (dir() / input).string() + "' '" + out.string() + "' --no-progress 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out;
  }
};

}  // namespace

TEST_F(GrisoldeSilent, EveryMethodInBothDepthsOnOneAndManyThreads) {
  struct Method {
    int value;
    const char* name;
  };
  const Method methods[] = {{0, "standard"}, {1, "desaturation"}, {3, "colorfilter"},
                            {4, "channelmixer"}, {6, "infrared"}, {7, "splitbw"}};
  for (const char* input : {"photo.jpg", "photo16.png"}) {
    std::string previous;
    for (const Method& m : methods) {
      Record rec = initialRecord();
      rec[kMethod] = m.value;
      rec[kGrain] = 3;  // with grain: the generator's sequence must not depend on the threads
      rec[kGrainSize] = 5;
      rec[kReseed] = 0;  // R off: every render draws from seed 1
      rec[kMultiCpuOff] = 1;
      const std::string base = std::string(m.name) + (input[5] == '1' ? "16" : "8");
      const std::string one = quo::test::fileContents(run(rec, input, base + "-1.png"));
      rec[kMultiCpuOff] = 0;
      const std::string many = quo::test::fileContents(run(rec, input, base + ".png"));
      ASSERT_FALSE(one.empty()) << base;
      EXPECT_TRUE(one == many) << base;
      EXPECT_TRUE(one != previous) << base;  // each method makes its own picture
      previous = one;
    }
  }
}

TEST_F(GrisoldeSilent, DefaultsGiveTheY709Grey) {
  const fs::path out = run(initialRecord(), "photo.jpg", "defaults.png");
  HostImage in, res;
  double dpi;
  std::string error;
  ASSERT_TRUE(quo::host::loadImage((dir() / "photo.jpg").string(), in, dpi, error)) << error;
  ASSERT_TRUE(quo::host::loadImage(out.string(), res, dpi, error)) << error;
  ASSERT_EQ(res.width, in.width);
  for (int y = 0; y < in.height; y += 37)
    for (int x = 0; x < in.width; x += 41) {
      const int r = in.sample(x, y, 0), g = in.sample(x, y, 1), b = in.sample(x, y, 2);
      ASSERT_EQ(int(res.sample(x, y, 0)), (213 * r + 715 * g + 72 * b) / 1000) << x << "," << y;
    }
}

TEST_F(GrisoldeSilent, StoredSwatchColoursReachTheFrame) {
  Record rec = initialRecord();
  rec[kMaskKind] = 10;
  rec[kOutside] = 125, rec[kBorder] = 400, rec[kInside] = 40;
  rec[kMaskColor] = 0x0000FF;  // red line, 0x00BBGGRR
  const int frame[kMaskParams] = {125, 400, 40, 0, 0, 0x0000FF};
  std::copy(frame, frame + kMaskParams, rec.maskSets[kFrameSet]);
  const fs::path out = run(rec, "photo.jpg", "frame.png");
  HostImage res;
  double dpi;
  std::string error;
  ASSERT_TRUE(quo::host::loadImage(out.string(), res, dpi, error)) << error;
  ASSERT_GE(res.planes, 3);
  const int o = 125 * 768 / 2000, bw = 400 * 768 / 8000;
  EXPECT_EQ(res.sample(2, 300, 0), 255u);  // paper
  EXPECT_EQ(res.sample(o + bw / 2, 300, 0), 255u);  // the line, in red
  EXPECT_EQ(res.sample(o + bw / 2, 300, 1), 0u);
}
