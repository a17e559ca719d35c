// filterhost end to end with the Invert bundle: file kinds, bit depths, metadata, mask,
// rectangle, record and replay, and failures that must leave no output behind.
#include "HostImage.h"
#include "ImageIO.h"

#include <QColorSpace>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace quo::host;

namespace {

// The exit code is -1 when the command could not be started or did not end by a normal exit.
struct ProcResult {
  int exitCode;
  std::string output;
};

// Runs the command through the shell with stderr joined to stdout, so the output also holds the
// error messages. The shell splits args at spaces, so a path within it must not contain any.
ProcResult Filterhost(const std::string& args) {
  std::string cmd = std::string(QUO_BIN_DIR) + "/filterhost " + args + " 2>&1";
  ProcResult r{-1, {}};
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.output += buf;
    // Waits for the process to end, so the files it wrote can be read as soon as this function
    // returns.
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

// Gives each test a scratch folder, named by process id and test name so that parallel runs do not
// meet, and removes it afterwards.
class FilterhostRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("quo-fh-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string name = dir.filename().string();
    for (char& c : name)
      if (c == '/') c = '_';
    dir = dir.parent_path() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The filterhost process inherits this variable, so the presets and settings it writes land in
    // the scratch folder and not in the user's own configuration.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::string bundle() const { return std::string(QUO_PLUGIN_DIR) + "/Invert.plugin"; }
  // Invert has no dialog: its runs replay an empty action.
  std::string noDialog() {
    // The stream is a temporary: it is destroyed at the end of the statement, which closes the
    // file before filterhost is started to read it.
    std::ofstream(path("none.json")) << R"({"playInfo": 0, "descriptor": []})";
    return " --no-progress --actions " + path("none.json");
  }

  fs::path dir;
};

// Fills every plane, alpha included, with values that differ between neighbouring pixels and
// planes, so that shifted or swapped data shows. Sample (1, 1) of plane 1 is 37 + 11 + 90 = 138 at
// 8 bits and 138 * 131 = 18078 at 16 bits.
HostImage Pattern(int w, int h, int planes, int depth, bool alpha) {
  HostImage img = HostImage::make(w, h, planes, depth, alpha);
  // The largest 16-bit sample is 32768, not 65535; the modulo by top + 1 keeps the top value
  // itself reachable.
  const uint32_t top = depth == 16 ? 32768 : 255;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int p = 0; p < planes; ++p) img.setSample(x, y, p, (static_cast<uint32_t>(x * 37 + y * 11 + p * 90) * (depth == 16 ? 131 : 1)) % (top + 1));
  return img;
}

std::vector<uint8_t> ToBytes(const QByteArray& a) { return std::vector<uint8_t>(a.begin(), a.end()); }

// One file format and pixel layout to test. The plane count includes alpha, so 4 planes with alpha
// are three colours and one alpha plane.
struct Kind {
  const char* ext;
  int planes;
  bool alpha;
  int depth;
  int tolerance;  // JPEG is lossy; everything else is exact
};

class FileKinds : public FilterhostRun, public ::testing::WithParamInterface<Kind> {};

TEST_P(FileKinds, ComeOutInverted) {
  const Kind& k = GetParam();
  HostImage in = Pattern(37, 23, k.planes, k.depth, k.alpha);
  ImageMetadata meta;
  // One IFD entry: Make = "Quo".
  meta.exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x0F, 0, 2, 0, 0, 0, 4, 'Q', 'u', 'o', 0, 0, 0, 0, 0};
  meta.icc = ToBytes(QColorSpace(QColorSpace::SRgb).iccProfile());
  std::string inPath = path(std::string("in.") + k.ext), outPath = path(std::string("out.") + k.ext);
  std::string error, warning;
  ASSERT_TRUE(saveImageAtomically(in, inPath, meta, error, warning)) << error;
  HostImage written;
  double dpi = 0;
  // The input is read back and serves as the reference in place of the pattern, because saving as
  // JPEG has already altered the pixels filterhost will see.
  ASSERT_TRUE(loadImage(inPath, written, dpi, error)) << error;

  ProcResult r = Filterhost("run " + bundle() + " " + inPath + " " + outPath + noDialog());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  HostImage out;
  ASSERT_TRUE(loadImage(outPath, out, dpi, error)) << error;
  // Has to stop the test on a mismatch, since the loops below use the output's plane count to read
  // both images.
  ASSERT_EQ(out.planes, written.planes);
  const uint32_t top = k.depth == 16 ? 32768 : 255;
  // Keeps only the largest error, so a bad run gives one failure and not one for each sample.
  int worst = 0;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      for (int p = 0; p < out.planes; ++p) {
        // Alpha is the last plane and must come through unchanged; the other planes are inverted
        // against the top value of their depth.
        bool colour = !(written.hasAlpha && p == written.planes - 1);
        int want = static_cast<int>(colour ? top - written.sample(x, y, p) : written.sample(x, y, p));
        worst = std::max(worst, std::abs(static_cast<int>(out.sample(x, y, p)) - want));
      }
  EXPECT_LE(worst, k.tolerance);
  ImageMetadata kept = readMetadata(outPath);
  EXPECT_FALSE(kept.exif.empty());
  EXPECT_EQ(kept.icc, meta.icc);
}

INSTANTIATE_TEST_SUITE_P(
    All, FileKinds,
    ::testing::Values(Kind{"png", 1, false, 8, 0}, Kind{"png", 3, false, 8, 0}, Kind{"png", 4, true, 8, 0},
                      Kind{"png", 1, false, 16, 0}, Kind{"png", 3, false, 16, 0}, Kind{"png", 4, true, 16, 0},
                      Kind{"tif", 1, false, 8, 0}, Kind{"tif", 3, false, 8, 0}, Kind{"tif", 4, true, 8, 0},
                      Kind{"tif", 3, false, 16, 0}, Kind{"tif", 4, true, 16, 0},
                      Kind{"jpg", 1, false, 8, 40}, Kind{"jpg", 3, false, 8, 40}),
    [](const auto& info) {
      // Gives names such as png3x8. GoogleTest needs them unique and free of punctuation, so a new
      // Kind must differ from the others in extension, planes or depth.
      return std::string(info.param.ext) + std::to_string(info.param.planes) + "x" + std::to_string(info.param.depth);
    });

TEST_F(FilterhostRun, MaskAndRectLimitTheEffect) {
  HostImage in = Pattern(40, 30, 3, 8, false);
  HostImage mask = HostImage::make(40, 30, 1, 8, false);
  // The left half is fully selected and the right half not at all, so x = 3 must be inverted and x
  // = 30 must keep its value.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) mask.setSample(x, y, 0, x < 20 ? 255 : 0);
  std::string error, warning;
  ASSERT_TRUE(saveImageAtomically(in, path("in.png"), {}, error, warning));
  ASSERT_TRUE(saveImageAtomically(mask, path("mask.png"), {}, error, warning));

  ProcResult masked = Filterhost("run " + bundle() + " " + path("in.png") + " " + path("m.png") + noDialog() + " --mask " + path("mask.png"));
  ASSERT_EQ(masked.exitCode, 0) << masked.output;
  ProcResult rect = Filterhost("run " + bundle() + " " + path("in.png") + " " + path("r.png") + noDialog() + " --rect 5,6,10,4");
  ASSERT_EQ(rect.exitCode, 0) << rect.output;
  HostImage m, r;
  double dpi;
  ASSERT_TRUE(loadImage(path("m.png"), m, dpi, error));
  ASSERT_TRUE(loadImage(path("r.png"), r, dpi, error));
  EXPECT_EQ(m.sample(3, 3, 0), 255 - in.sample(3, 3, 0));
  EXPECT_EQ(m.sample(30, 3, 0), in.sample(30, 3, 0));
  // The rectangle is left, top, width, height: 5,6,10,4 covers x 5..14 and y 6..9. Its first and
  // last pixels are inverted, while (15, 9) and (5, 10), one step past the right and bottom edges,
  // are not.
  EXPECT_EQ(r.sample(5, 6, 1), 255 - in.sample(5, 6, 1));
  EXPECT_EQ(r.sample(14, 9, 2), 255 - in.sample(14, 9, 2));
  EXPECT_EQ(r.sample(15, 9, 2), in.sample(15, 9, 2));
  EXPECT_EQ(r.sample(5, 10, 0), in.sample(5, 10, 0));
}

TEST_F(FilterhostRun, RecordThenReplay) {
  HostImage in = Pattern(16, 16, 3, 8, false);
  std::string error, warning;
  ASSERT_TRUE(saveImageAtomically(in, path("in.png"), {}, error, warning));
  {
    std::ofstream(path("a.json")) << R"({"playInfo": 0, "descriptor": [["0003", 40], ["0017", -5]]})";
  }
  ProcResult r = Filterhost("run " + bundle() + " " + path("in.png") + " " + path("o.png") + " --no-progress --actions " +
                     path("a.json") + " --record " + path("rec.json"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(fs::exists(path("o.png")));
  // The first run seeded the user's presets from the bundle's factory presets.
  EXPECT_TRUE(fs::exists(dir / "config" / "Quillon" / "Invert" / "Presets" / "Factory.txp"));
  // The recording is fed back as an action file, which shows that filterhost accepts what it
  // writes. Only the exit code is checked here, not the pixels or the recorded values.
  ProcResult replay = Filterhost("run " + bundle() + " " + path("in.png") + " " + path("p.png") +
                                 " --no-progress --actions " + path("rec.json"));
  EXPECT_EQ(replay.exitCode, 0) << replay.output;
}

// The first run seeds the presets from the older folder, then merges the factory presets over
// them: a factory file replaces the older one of its name, the user's own files stay.
TEST_F(FilterhostRun, FactoryPresetsAreMergedOverTheOlderOnes) {
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  const fs::path older = dir / "data" / "Quillon" / "Invert" / "Presets";
  fs::create_directories(older / "sub");
  // One file shares its name with a factory preset, one does not, and one lies in a subfolder, so
  // replacing, keeping and recursive copying are each covered.
  std::ofstream(older / "Factory.txp") << "older";
  std::ofstream(older / "Mine.txp") << "mine";
  std::ofstream(older / "sub" / "Deep.txp") << "deep";
  HostImage in = Pattern(8, 8, 3, 8, false);
  std::string error, warning;
  ASSERT_TRUE(saveImageAtomically(in, path("in.png"), {}, error, warning));
  ProcResult r = Filterhost("run " + bundle() + " " + path("in.png") + " " + path("o.png") + noDialog());
  // Cleared before the exit code is asserted: a failed ASSERT leaves the test at once, and later
  // tests in this process would inherit the variable.
  unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto text = [](const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
  };
  const fs::path presets = dir / "config" / "Quillon" / "Invert" / "Presets";
  const std::string factory = text(fs::path(QUO_SOURCE_DIR) / "tests/fixtures/invert/Resources/Presets/Factory.txp");
  // A file that cannot be opened also reads as an empty string, so without this check two missing
  // files would compare as equal.
  ASSERT_FALSE(factory.empty());
  EXPECT_EQ(text(presets / "Factory.txp"), factory);
  EXPECT_EQ(text(presets / "Mine.txp"), "mine");
  EXPECT_EQ(text(presets / "sub" / "Deep.txp"), "deep");
}

TEST_F(FilterhostRun, FailuresWriteNothing) {
  {
    std::ofstream(path("broken.png")) << "not a png";
  }
  HostImage in = Pattern(8, 8, 3, 8, false);
  std::string error, warning;
  ASSERT_TRUE(saveImageAtomically(in, path("in.png"), {}, error, warning));
  // An input that is no image, an input that does not exist, a bundle path that does not exist and
  // an unknown filter name. The outputs are numbered o1 to o4 in this order, and the loop rebuilds
  // those names from i, so a new case must continue the numbering.
  const std::string cases[] = {
      "run " + bundle() + " " + path("broken.png") + " " + path("o1.png"),
      "run " + bundle() + " " + path("missing.png") + " " + path("o2.png"),
      "run " + path("Nothing.plugin") + " " + path("in.png") + " " + path("o3.png"),
      "run NoSuchFilter " + path("in.png") + " " + path("o4.png"),
  };
  int i = 1;
  for (const std::string& args : cases) {
    ProcResult r = Filterhost(args + noDialog());
    EXPECT_NE(r.exitCode, 0) << args;
    // A failure also has to say something; a bare exit code is not enough.
    EXPECT_FALSE(r.output.empty()) << args;
    EXPECT_FALSE(fs::exists(path("o" + std::to_string(i) + ".png"))) << args;
    ++i;
  }
  // Writing over the input is refused even though the image and the bundle are both valid.
  ProcResult same = Filterhost("run " + bundle() + " " + path("in.png") + " " + path("in.png") + noDialog());
  EXPECT_NE(same.exitCode, 0);
}

}  // namespace
