// 16-bit scale, image files with their metadata, actions files, bundles, and filterhost as
// a command.
#include "Actions.h"
#include "Bundle.h"
#include "CommandUtil.h"
#include "FakePlugin.h"
#include "ImageIO.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace quo::host::test {
namespace {

// Checks the file side of the host: 16-bit sample scaling, image, mask, metadata and actions
// files, bundle lookup and loading, and then the built filterhost program. The early tests call
// the library directly and leave their files in folders under QUO_TEST_OUTPUT_DIR. The command
// tests start filterhost as a separate process through FilterHostCommand, so they judge it by exit
// code, stderr and the files it leaves. The fake bundle does the filtering there, and the mode
// number in the actions file picks its behaviour. Expected pixels come from gradient(), so a
// changed formula there changes the samples compared here.
TEST(Scale16, ProtocolSamplesSurviveTheFileAndFileSamplesComeBackWithinOne) {
  for (uint32_t p = 0; p <= 32768; ++p) ASSERT_EQ(toProtocol16(toFile16(uint16_t(p))), p) << p;
  // The counter is wider than 16 bits because a uint16_t would wrap at 65535 and the loop would
  // not end. 65536 file values share 32769 protocol values, so an exact return is impossible and
  // one step of error is allowed.
  for (uint32_t v = 0; v <= 65535; ++v) {
    const int back = toFile16(toProtocol16(uint16_t(v)));
    ASSERT_LE(std::abs(back - int(v)), 1) << v;
  }
  EXPECT_EQ(toProtocol16(65535), 32768);
  EXPECT_EQ(toProtocol16(0), 0);
  EXPECT_EQ(toFile16(32768), 65535);
  // 16384 * 65535 / 32768 is 32767.5, so this pins the rounding of a half upwards.
  EXPECT_EQ(toFile16(16384), 32768);
}

// One pixel format to test. Alpha counts as a plane, so 4 planes with alpha set means three
// colours and alpha.
struct Kind {
  const char* name;
  int planes, depth;
  bool alpha;
};
// Makes GoogleTest print the case by name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& o, const Kind& c) { return o << c.name; }
// The names serve as test name suffixes and as file names, so they must be unique and made of
// letters, digits or underscores.
const Kind kKinds[] = {{"grey8", 1, 8, false}, {"grey16", 1, 16, false}, {"rgb8", 3, 8, false},
                       {"rgb16", 3, 16, false}, {"rgba8", 4, 8, true}, {"rgba16", 4, 16, true}};

class ImageKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(ImageKinds, RoundTripExactlyThroughQImage) {
  const Kind k = GetParam();
  // The odd width matters: QImage aligns scan lines to 4 bytes, so a row of 17 grey 8-bit samples
  // takes 20 bytes there, and the 3 padding bytes must not end up in the samples.
  const HostImage img = gradient(17, 9, k.planes, k.depth, k.alpha);
  const HostImage back = fromQImage(toQImage(img));
  EXPECT_EQ(back.planes, img.planes);
  EXPECT_EQ(back.depth, img.depth);
  EXPECT_EQ(back.hasAlpha, img.hasAlpha);
  EXPECT_EQ(back.imageMode(), img.imageMode());
  EXPECT_EQ(back.data, img.data);
}

TEST_P(ImageKinds, RoundTripExactlyThroughPngAndTiffFiles) {
  const Kind k = GetParam();
  const HostImage img = gradient(17, 9, k.planes, k.depth, k.alpha);
  // The folder is shared with the mask test and is not emptied, so the kind's name in each file
  // name keeps cases that run in parallel apart.
  const fs::path dir = fs::path(QUO_TEST_OUTPUT_DIR) / "host-files";
  fs::create_directories(dir);
  for (const char* ext : {".png", ".tif"}) {
#ifndef QUO_HAVE_LIBTIFF
    // Premultiplied 8-bit colour cannot come back exactly: colour 200 at alpha 10 is stored as 8
    // and returns as 204. Only this combination is skipped; 16-bit alpha is still compared.
    if (k.depth == 8 && k.alpha && std::string(ext) == ".tif") continue;  // Qt alone premultiplies
#endif
    const std::string path = (dir / (std::string(k.name) + ext)).string();
    std::string error, warning;
    ASSERT_TRUE(saveImageAtomically(img, path, {}, error, warning)) << error;
    HostImage back;
    double dpi = 0;
    ASSERT_TRUE(loadImage(path, back, dpi, error)) << error;
    EXPECT_EQ(back.data, img.data) << path;
    EXPECT_EQ(back.imageMode(), img.imageMode()) << path;
    // PNG keeps resolution as whole pixels per metre: 72 dpi becomes 2835, which reads back as
    // about 72.01, hence the tolerance.
    EXPECT_NEAR(dpi, 72.0, 0.5);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFiles, RefuseAnUnknownFormatAndLeaveNoTemporaryFile) {
  const fs::path dir = fs::path(QUO_TEST_OUTPUT_DIR) / "host-unknown";
  // Emptied first, so that the is_empty check at the end speaks for this run alone.
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string error, warning;
  EXPECT_FALSE(saveImageAtomically(gradient(4, 4, 3, 8), (dir / "out.bmpx").string(), {}, error, warning));
  EXPECT_NE(error.find("unsupported"), std::string::npos);
  // Covers the output and a temporary of whatever name, since the folder must hold nothing at all.
  EXPECT_TRUE(fs::is_empty(dir));
}

// An output whose name takes all 255 bytes a name may have is written, over an older one too,
// and nothing is left beside it.
TEST(ImageFiles, LongestNameIsWrittenAndReplaced) {
  const fs::path dir = fs::path(QUO_TEST_OUTPUT_DIR) / "host-long-name";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // 251 letters and the 4 of ".png" make 255. A temporary named by adding to the output's name
  // would be too long for the file system.
  const fs::path out = dir / (std::string(251, 'n') + ".png");
  std::string error, warning;
  // The second pass writes 6 x 6 over the 4 x 4 file, so the width read back proves the
  // replacement.
  for (int side : {4, 6}) {
    ASSERT_TRUE(saveImageAtomically(gradient(side, side, 3, 8), out.string(), {}, error, warning)) << error;
    HostImage back;
    double dpi = 0;
    ASSERT_TRUE(loadImage(out.string(), back, dpi, error)) << error;
    EXPECT_EQ(back.width, side);
  }
  // Directory iteration lists hidden entries too, so a count of 1 leaves no room for a stray
  // temporary.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(ImageFiles, MaskMustMatchTheImage) {
  const fs::path dir = fs::path(QUO_TEST_OUTPUT_DIR) / "host-files";
  fs::create_directories(dir);
  std::string path = (dir / "mask.png").string(), error, warning;
  ASSERT_TRUE(saveImageAtomically(gradient(6, 5, 1, 8), path, {}, error, warning));
  HostImage mask;
  ASSERT_TRUE(loadMask(path, 6, 5, mask, error)) << error;
  EXPECT_EQ(mask.data, gradient(6, 5, 1, 8).data);
  // The same 6 x 5 file is refused when the image is 7 wide: a mask is not scaled or padded to
  // fit.
  EXPECT_FALSE(loadMask(path, 7, 5, mask, error));
}


TEST(Metadata, ExifAndIccAreCarriedIntoTheOutput) {
  const fs::path dir = fs::path(QUO_TEST_OUTPUT_DIR) / "host-meta";
  fs::create_directories(dir);
  const std::string sample = (dir / "sample.jpg").string();
  // The EXIF block comes from a JPEG that the built make_sample program writes, so that program
  // has to be built before this test runs.
  ASSERT_EQ(runCommand(binary("make_sample") + " " + sample), 0);
  ImageMetadata meta = readMetadata(sample);
  ASSERT_FALSE(meta.exif.empty());
  const std::string exif(meta.exif.begin(), meta.exif.end());
  EXPECT_NE(exif.find("Quillon"), std::string::npos);
  meta.icc.assign(200, 7);  // a profile header: size, then the signature at 36
  // The size is big-endian and must equal the length of the vector: 0, 0, 0, 200. A length above
  // 255 would need the higher bytes as well.
  meta.icc[0] = meta.icc[1] = meta.icc[2] = 0;
  meta.icc[3] = 200;
  std::copy_n("acsp", 4, meta.icc.begin() + 36);
  for (const char* name : {"copy.png", "copy.jpg", "copy.tif"}) {
    const std::string out = (dir / name).string();
    std::string error, warning;
    ASSERT_TRUE(saveImageAtomically(gradient(8, 8, 3, 8), out, meta, error, warning)) << error;
    EXPECT_EQ(warning, "");
    const ImageMetadata back = readMetadata(out);
    // EXIF is only searched for a known word, which lets a format rewrite the block around it,
    // while the ICC profile must return byte for byte.
    EXPECT_NE(std::string(back.exif.begin(), back.exif.end()).find("Quillon"), std::string::npos) << name;
    EXPECT_EQ(back.icc, meta.icc) << name;
  }
}

TEST(Actions, RoundTripAndRejectBadFiles) {
  const fs::path dir = fs::path(QUO_TEST_OUTPUT_DIR) / "host-actions";
  fs::create_directories(dir);
  const std::string path = (dir / "values.json").string();
  // The keys are out of order on purpose: 0017 stands before 0003, so a reader or writer that
  // sorted them would fail the comparison below.
  const Actions a{{{QUO_FOURCC('0', '0', '1', '7'), QUO_TYPE_INTEGER, -5, {}},
                   {QUO_FOURCC('0', '0', '0', '3'), QUO_TYPE_INTEGER, 40, {}},
                   {QUO_FOURCC('n', 'a', 'm', 'e'), QUO_TYPE_TEXT, 0, "Soft light"}},
                  QUO_PLAY_SILENT};
  std::string error;
  ASSERT_TRUE(writeActions(path, a, error)) << error;
  Actions back;
  ASSERT_TRUE(readActions(path, back, error)) << error;
  EXPECT_EQ(back.values, a.values);  // in their order
  EXPECT_EQ(back.playInfo, QUO_PLAY_SILENT);

  // The temporary stream closes at the end of the statement, so the text is on disk before it is
  // read. With playInfo absent the default must apply, and since back still holds three values and
  // QUO_PLAY_SILENT from the first read, the checks also show that reading replaces old contents.
  std::ofstream(path) << R"({"descriptor": [["0003", 40], ["0017", -5]]})";
  ASSERT_TRUE(readActions(path, back, error)) << error;
  EXPECT_EQ(back.values.size(), 2u);
  EXPECT_EQ(back.playInfo, QUO_PLAY_DONT_DISPLAY);

  // In turn: a fraction, a number above the int32 limit of 2147483647, a key without a value, a
  // playInfo that is not accepted, the wrong member name, text that is not JSON, and an object
  // without a descriptor.
  for (const char* bad : {R"({"descriptor": [["0003", 1.5]]})",
                          R"({"descriptor": [["0003", 3000000000]]})", R"({"descriptor": [["0003"]]})",
                          R"({"descriptor": [], "playInfo": 7})", R"({"values": {"0003": 1}})", "not json", "{}"}) {
    std::ofstream(path) << bad;
    EXPECT_FALSE(readActions(path, back, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(readActions((dir / "missing.json").string(), back, error));
}

TEST(Bundles, AreFoundInThePluginsFolderBesideTheExecutablesFolder) {
  const fs::path exe = "/opt/build/bin/filterhost";
  EXPECT_EQ(pluginFolderFor(exe), fs::path("/opt/build/plugins"));
  struct Case { std::string given; fs::path expected; };
  // A bare name, with or without the suffix, resolves into the plugins folder; a name containing a
  // slash is returned as given.
  for (const Case& c : {Case{"Tenebrix", "/opt/build/plugins/Tenebrix.plugin"},
                        Case{"Tenebrix.plugin", "/opt/build/plugins/Tenebrix.plugin"},
                        Case{"/elsewhere/X.plugin", "/elsewhere/X.plugin"},
                        Case{"./X.plugin", "./X.plugin"},
                        Case{"Absent.plugin", "/opt/build/plugins/Absent.plugin"}})
    EXPECT_EQ(resolveBundle(c.given, exe), c.expected) << c.given;
  EXPECT_EQ(bundleLibrary("/a/Orvalis.plugin"), fs::path("/a/Orvalis.plugin/Contents/Linux/Orvalis.so"));
  // With a trailing slash the last path component is empty, so the library name has to be taken
  // from the component before it.
  EXPECT_EQ(bundleLibrary("/a/Orvalis.plugin/"), fs::path("/a/Orvalis.plugin/Contents/Linux/Orvalis.so"));
}

TEST(Bundles, NamesAreTheBundleFoldersOfAFolderSorted) {
  const fs::path dir = fs::path(QUO_TEST_OUTPUT_DIR) / "bundle-names";
  fs::remove_all(dir);
  // Only the first two qualify: "plugin" has no dot and "Other" no suffix. Orvalis is created
  // before Ambrello, yet must be listed after it.
  for (const char* d : {"Orvalis.plugin", "Ambrello.plugin/Contents", "plugin", "Other"}) fs::create_directories(dir / d);
  // The suffix alone is not enough; the entry must be a folder.
  std::ofstream(dir / "Loose.plugin") << "a file, not a bundle";
  std::ofstream(dir / "notes.txt") << "";
  EXPECT_EQ(bundleNames(dir), (std::vector<std::string>{"Ambrello", "Orvalis"}));
  EXPECT_TRUE(bundleNames(dir / "missing").empty());
}

TEST(Bundles, LoadPluginMainOrExplainWhyNot) {
  Bundle bundle;
  ASSERT_TRUE(bundle.load(FAKE_BUNDLE)) << bundle.error();
  ASSERT_NE(bundle.entry(), nullptr);
  Host host;
  host.setImage(gradient(5, 3, 3, 8));
  EXPECT_EQ(host.runAbout(bundle.entry()), 0);
  EXPECT_EQ(host.dataWord(), 0);
  RunResult run = host.run(bundle.entry());
  ASSERT_TRUE(run.committed);
  // No actions are set, so the bundle stays in mode 0 and inverts. The sample is 4*7 + 2*13 + 1*50
  // = 104, which gives 151.
  EXPECT_EQ(host.output().sample(4, 2, 1), 255 - host.image().sample(4, 2, 1));

  EXPECT_FALSE(bundle.load("/nonexistent/None.plugin"));
  EXPECT_NE(bundle.error().find("no plug-in bundle"), std::string::npos);
  // The folder exists but holds no library, so the error must name the missing .so instead of the
  // bundle.
  const fs::path empty = fs::path(QUO_TEST_OUTPUT_DIR) / "Empty.plugin";
  fs::create_directories(empty);
  EXPECT_FALSE(bundle.load(empty));
  EXPECT_NE(bundle.error().find("Empty.so"), std::string::npos);
  // The same object loaded a bundle successfully above, so a failed load must also drop the
  // earlier entry point.
  EXPECT_EQ(bundle.entry(), nullptr);
}


TEST_F(FilterHostCommand, RendersRecordsAndWritesTheOutput) {
  const std::string record = (dir / "rec.json").string();
  std::string err;
  ASSERT_EQ(run("--record " + record + " " + common(0), &err), 0) << err;
  const HostImage out = load(output);
  // The bundle works in bands of 100 rows, so these are the first row, both sides of the first
  // seam, and the last row of the short third band.
  for (int y : {0, 99, 100, 249})
    EXPECT_EQ(out.sample(7, y, 2), 255 - image.sample(7, y, 2)) << y;
  Actions recorded;
  std::string error;
  ASSERT_TRUE(readActions(record, recorded, error)) << error;
  // The bundle writes these two values at Finish, in this order; 42 appears in no input, so it
  // shows that the record comes from the plug-in.
  EXPECT_EQ(recorded.values, (Descriptor{{QUO_FOURCC('0', '0', '0', '0'), QUO_TYPE_INTEGER, 0, {}},
                                  {QUO_FOURCC('0', '0', '0', '1'), QUO_TYPE_INTEGER, 42, {}}}));
}

TEST_F(FilterHostCommand, KeepsSixteenBitSamplesAndTheSelection) {
  // Replaces the 8-bit image from SetUp in the member as well as on disk, because the expectations
  // below read the member.
  image = gradient(30, 40, 3, 16);
  std::string error, warning;
  ASSERT_TRUE(saveImageAtomically(image, input, {}, error, warning));
  HostImage mask = HostImage::make(30, 40, 1, 8, false);
  // Selects columns 5 to 14 and rows 10 to 19. The samples checked below are two corners just
  // inside and two pixels just outside.
  for (int y = 10; y < 20; ++y)
    for (int x = 5; x < 15; ++x) mask.setSample(x, y, 0, 255);
  const std::string maskPath = (dir / "mask.png").string();
  ASSERT_TRUE(saveImageAtomically(mask, maskPath, {}, error, warning));
  std::string err;
  ASSERT_EQ(run("--mask " + maskPath + " " + common(0), &err), 0) << err;
  const HostImage out = load(output);
  EXPECT_EQ(out.depth, 16);
  // White is 32768 on the protocol scale, so that is what a 16-bit inversion subtracts from, not
  // 65535.
  EXPECT_EQ(out.sample(5, 10, 0), 32768 - image.sample(5, 10, 0));
  EXPECT_EQ(out.sample(14, 19, 2), 32768 - image.sample(14, 19, 2));
  EXPECT_EQ(out.sample(15, 19, 2), image.sample(15, 19, 2));
  EXPECT_EQ(out.sample(4, 10, 0), image.sample(4, 10, 0));
  // a rectangle X,Y,W,H instead of the mask
  ASSERT_EQ(run(common(0) + " --rect 5,6,10,4", &err), 0) << err;
  const HostImage boxed = load(output);
  // The rectangle covers x 5 to 14 and y 6 to 9, so x = 15 and y = 10 are the first column and row
  // left unchanged.
  EXPECT_EQ(boxed.sample(5, 6, 1), 32768 - image.sample(5, 6, 1));
  EXPECT_EQ(boxed.sample(14, 9, 2), 32768 - image.sample(14, 9, 2));
  EXPECT_EQ(boxed.sample(15, 9, 2), image.sample(15, 9, 2));
  EXPECT_EQ(boxed.sample(5, 10, 0), image.sample(5, 10, 0));
  // the identity mode gives back every 16-bit sample exactly
  ASSERT_EQ(run(common(3), &err), 0) << err;
  // Exact equality holds because a protocol value survives the trip through the file scale, as the
  // first test shows.
  EXPECT_EQ(load(output).data, image.data);
}

// One failing command line. The test fills in the placeholders: {A0}, {A1} and {A2} are actions
// files for those modes, {B} the bundle, {IN} and {OUT} the image paths, {DIR} the test's folder.
struct FailCase {
  const char* name;
  std::string args;  // {A} = the actions of mode 1, {IN}, {OUT}
  int exitCode;
  const char* message;
};
std::ostream& operator<<(std::ostream& o, const FailCase& c) { return o << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's own.
class FilterHostFailure : public FilterHostCommand, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FilterHostFailure, ExitsNonZeroWithAMessageAndWritesNothing) {
  const FailCase c = GetParam();
  // An existing output lets the end of the test tell an untouched file from one that was truncated
  // or rewritten.
  std::ofstream(output) << "previous";
  std::string args = c.args;
  auto replace = [&](const std::string& from, const std::string& to) {
    // Searches from the start until the placeholder is gone, which handles {IN} appearing twice; a
    // replacement containing its own placeholder would loop forever.
    for (size_t at; (at = args.find(from)) != std::string::npos;) args.replace(at, from.size(), to);
  };
  replace("{A1}", actions(1));
  replace("{A2}", actions(2));
  replace("{A0}", actions(0));
  replace("{B}", FAKE_BUNDLE);
  replace("{IN}", input);
  replace("{OUT}", output);
  replace("{DIR}", dir.string());
  std::ofstream(dir / "display.json") << R"({"playInfo": 1, "descriptor": []})";
  // The comma between "0000" and 3 is left out on the third line of the text, which is where the
  // message must point.
  std::ofstream(dir / "syntax.json") << "{\n  \"playInfo\": 0,\n  \"descriptor\": [[\"0000\" 3]]\n}\n";
  HostImage left = HostImage::make(30, 250, 1, 8, false);  // selects x < 15
  for (int32_t y = 0; y < 250; ++y)
    for (int32_t x = 0; x < 15; ++x) left.setSample(x, y, 0, 255);
  std::string error, warning;
  ASSERT_TRUE(saveImageAtomically(left, (dir / "left.png").string(), {}, error, warning));
  std::string err;
  EXPECT_EQ(run(args, &err), c.exitCode) << err;
  EXPECT_NE(err.find(c.message), std::string::npos) << err;
  // one line of ours (Qt may add its own notes)
  size_t lines = 0;
  for (size_t at = 0; (at = err.find("filterhost: ", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 1u) << err;
  std::ifstream in(output);
  std::string contents((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(contents, "previous");
  // Matters most for the case that names the input as the output.
  EXPECT_EQ(load(input).data, image.data);
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_FALSE(e.path().filename().string().starts_with(".")) << "temporary left";
}

// Exit code 2 stands for a wrong command line, 1 for a failure in the work itself and 3 for a
// cancel. Bounds are hit closely: 1 + 30 is one column past the 30 wide image, and 1 + 2147483647
// is one past int32.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterHostFailure,
    ::testing::Values(
        FailCase{"pluginError", "--actions {A1} {B} {IN} {OUT}", 1, "not enough memory (-108)"},
        FailCase{"cancelled", "--actions {A2} {B} {IN} {OUT}", 3, "cancelled"},
        FailCase{"outputIsInput", "--actions {A0} {B} {IN} {IN}", 2, "--overwrite-input"},
        FailCase{"missingInput", "--actions {A0} {B} {DIR}/none.png {OUT}", 1, "none.png: no such file"},
        FailCase{"missingBundle", "--actions {A0} {DIR}/None.plugin {IN} {OUT}", 1, "no plug-in bundle"},
        FailCase{"unknownFilterName", "--actions {A0} Nosuch {IN} {OUT}", 2, "no filter named Nosuch; the filters in"},
        FailCase{"rectOutside", "--actions {A0} --rect 1,0,30,10 {B} {IN} {OUT}", 2, "--rect must lie inside"},
        FailCase{"rectEmpty", "run {B} {IN} {OUT} --actions {A0} --rect 1,0,0,10", 2, "--rect needs X,Y,W,H"},
        FailCase{"dialogAskedForWithoutDisplay", "run {B} {IN} {OUT} --actions {DIR}/display.json", 1, "needs a display"},
        FailCase{"missingMask", "--actions {A0} --mask {DIR}/blank.png {B} {IN} {OUT}", 1, "blank.png: no such file"},
        FailCase{"badActions", "--actions {DIR}/none.json {B} {IN} {OUT}", 1, "none.json: no such file"},
        FailCase{"unknownOption", "--bogus {B} {IN} {OUT}", 2, "unknown option --bogus"},
        FailCase{"directoryInput", "run {B} {DIR} {OUT} --actions {A0}", 1, "is a directory"},
        FailCase{"rectOverflow", "run {B} {IN} {OUT} --actions {A0} --rect 1,0,2147483647,1", 2, "inside 32-bit"},
        FailCase{"maskAndRectSelectNothing", "run {B} {IN} {OUT} --actions {A0} --mask {DIR}/left.png --rect 20,0,10,250",
                 1, "selects nothing inside --rect"},
        FailCase{"recordIntoMissingFolder", "run {B} {IN} {OUT} --actions {A0} --record {DIR}/none/rec.json", 1,
                 "cannot write the actions file"},
        FailCase{"outputIntoMissingFolder", "run {B} {IN} {DIR}/none/out.png --actions {A0}", 1, "does not exist"},
        FailCase{"actionsSyntax", "run {B} {IN} {OUT} --actions {DIR}/syntax.json", 1, "line 3, column"},
        FailCase{"actionsFromDevZero", "run {B} {IN} {OUT} --actions /dev/zero", 1, "not a regular file"},
        FailCase{"keysWithoutAbout", "run {B} {IN} {OUT} --keys", 2, "--keys goes with about"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilterHostCommand, RefusesAMaskThatSelectsNothing) {
  std::string error, warning;
  const std::string maskPath = (dir / "black.png").string();
  // The mask has the size of the image, so the refusal can only be about its contents.
  ASSERT_TRUE(saveImageAtomically(HostImage::make(30, 250, 1, 8, false), maskPath, {}, error, warning));
  std::string err;
  EXPECT_EQ(run("--mask " + maskPath + " " + common(0), &err), 1);
  EXPECT_NE(err.find("selects nothing"), std::string::npos) << err;
  // Nothing was put at the output path beforehand, so its absence shows that no file was started.
  EXPECT_FALSE(fs::exists(output));
}

}  // namespace
}  // namespace quo::host::test

int main(int argc, char** argv) {
  // Must exist before an image is read or written and outlive the tests, so it is a local of main.
  QCoreApplication app(argc, argv);  // image format plug-ins
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
