// Rectangles, planes, reduced rates, padding and masks served by advanceState, and how
// the output comes back.
#include "FakePlugin.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace quo::host::test {
namespace {

// Holds copies, because the checks run after host.run has returned and should not read through the
// host's own pointers. bytes stays empty when no input was served.
struct Served {
  std::vector<uint8_t> bytes;
  int32_t rowBytes = 0, columnBytes = 0;
  int16_t result = 0;
};

// Runs one request at Start and keeps a copy of the served input.
Served serveOnce(Host& host, VRect in, int lo, int hi, QuoFixed rate, int16_t padding) {
  Served s;
  atStart([&](FilterRecord& r) {
    r.inLoPlane = int16_t(lo);
    r.inHiPlane = int16_t(hi);
    r.inputRate = rate;
    r.inputPadding = padding;
    // The empty third argument asks for no output, so this request concerns the input alone.
    s.result = request(r, in, {});
    if (r.inData) {
      // Widening before the subtraction keeps the height, and the product with inRowBytes below,
      // in 64 bits.
      const int64_t h = int64_t(in.bottom) - in.top;
      s.bytes.assign(static_cast<uint8_t*>(r.inData), static_cast<uint8_t*>(r.inData) + r.inRowBytes * h);
    }
    s.rowBytes = r.inRowBytes;
    s.columnBytes = r.inColumnBytes;
    // Must come after the copying above. A rectangle that is still set asks the host for another
    // piece, as BigDocument below shows.
    emptyRects(r);
    return int16_t(0);
  });
  host.run(FakePlugin::Main);
  return s;
}

// in is given in the pixels of the reduced image, not of the full one. lo and hi are both
// included, and rate is a fixed-point number with 16 fraction bits.
struct PlaneCase {
  const char* name;
  VRect in;
  int lo, hi, depth;
  QuoFixed rate;
};
// GoogleTest prints a parameter through this operator, so a failure shows the case's name instead
// of a dump of its bytes.
std::ostream& operator<<(std::ostream& o, const PlaneCase& c) { return o << c.name; }

class ServedInput : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(ServedInput, HoldsTheImageSamplesOfTheRectPlanesAndRate) {
  const PlaneCase c = GetParam();
  Host host;
  const HostImage img = gradient(40, 30, 3, c.depth);
  host.setImage(img);
  Served s = serveOnce(host, c.in, c.lo, c.hi, c.rate, 0);
  ASSERT_EQ(s.result, 0);
  // Both plane bounds count, hence the + 1. For plane2only16, n is 1 and bps 2, so a column takes
  // 2 bytes and a row of columns 4 to 10 takes 7 * 1 * 2 = 14.
  const int n = c.hi - c.lo + 1, bps = c.depth / 8;
  EXPECT_EQ(s.columnBytes, n * bps);
  EXPECT_EQ(s.rowBytes, (c.in.right - c.in.left) * n * bps);
  for (int y = 0; y < c.in.bottom - c.in.top; ++y)
    for (int x = 0; x < c.in.right - c.in.left; ++x)
      for (int p = 0; p < n; ++p) {
        // The rectangle's origin is added before scaling, so the sampling grid starts at the
        // image's corner and not at the rectangle's. The shift drops the fraction: at rate 3/2,
        // column 3 maps to 4.5 and reads image column 4.
        const int sx = int((int64_t(c.in.left + x) * c.rate) >> 16), sy = int((int64_t(c.in.top + y) * c.rate) >> 16);
        // Positions and planes in the served block count from its own start, so p = 0 there is
        // plane c.lo of the image. ASSERT stops at the first wrong sample instead of reporting
        // thousands.
        ASSERT_EQ(served(s.bytes.data(), s.rowBytes, n, bps, x, y, p), img.sample(sx, sy, c.lo + p))
            << "at " << x << "," << y << " plane " << p;
      }
}

// At reduced rates the rectangles shrink with the image: rate2 covers all 30 rows and 40 columns
// with 15 and 20. In rateThreeHalves the last column, 25, maps to 37.5 and reads image column 37,
// still inside.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServedInput,
    ::testing::Values(PlaneCase{"whole8", {0, 0, 30, 40}, 0, 2, 8, QUO_FIXED_ONE},
                      PlaneCase{"inner8", {5, 7, 21, 33}, 0, 2, 8, QUO_FIXED_ONE},
                      PlaneCase{"planes1to2", {5, 7, 21, 33}, 1, 2, 8, QUO_FIXED_ONE},
                      PlaneCase{"plane2only16", {3, 4, 9, 11}, 2, 2, 16, QUO_FIXED_ONE},
                      PlaneCase{"whole16", {0, 0, 30, 40}, 0, 2, 16, QUO_FIXED_ONE},
                      PlaneCase{"rate2", {0, 0, 15, 20}, 0, 2, 8, 2 * QUO_FIXED_ONE},
                      PlaneCase{"rate3inner16", {2, 1, 10, 13}, 0, 2, 16, 3 * QUO_FIXED_ONE},
                      PlaneCase{"rateThreeHalves", {0, 0, 20, 26}, 0, 2, 8, QUO_FIXED_ONE * 3 / 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct PadCase {
  const char* name;
  int depth;
  // One field carries either a fill value or one of the QUO_PADDING constants.
  int16_t padding;
  uint32_t outside;  // sample served at (-2, -2); ~0u: the corner sample (replicated)
};
std::ostream& operator<<(std::ostream& o, const PadCase& c) { return o << c.name; }

class Padding : public ::testing::TestWithParam<PadCase> {};

TEST_P(Padding, FillsSamplesOutsideTheImage) {
  const PadCase c = GetParam();
  Host host;
  const HostImage img = gradient(10, 8, 1, c.depth);
  host.setImage(img);
  // The image is 10 wide and 8 high, and the rectangle reaches two pixels past it on each side,
  // giving a block of 14 by 12. Block position (2, 2) is therefore image sample (0, 0), and (11,
  // 9) is image sample (9, 7).
  Served s = serveOnce(host, {-2, -2, 10, 12}, 0, 0, QUO_FIXED_ONE, c.padding);
  ASSERT_EQ(s.result, 0);
  const int bps = c.depth / 8;
  const uint32_t expected = c.outside == ~0u ? img.sample(0, 0, 0) : c.outside;
  EXPECT_EQ(served(s.bytes.data(), s.rowBytes, 1, bps, 0, 0, 0), expected);
  EXPECT_EQ(served(s.bytes.data(), s.rowBytes, 1, bps, 2, 2, 0), img.sample(0, 0, 0));
  EXPECT_EQ(served(s.bytes.data(), s.rowBytes, 1, bps, 11, 9, 0), img.sample(9, 7, 0));
  // Block position (13, 11) lies past the bottom right corner, so replication has to pick the
  // nearest sample there and not reuse the top left one.
  if (c.padding == QUO_PADDING_REPLICATE) {
    EXPECT_EQ(served(s.bytes.data(), s.rowBytes, 1, bps, 13, 11, 0), img.sample(9, 7, 0));
  }
}

// The fill value is given on the 8-bit scale and is multiplied by 128 for 16-bit images, so 7 is
// served as 896.
INSTANTIATE_TEST_SUITE_P(Cases, Padding,
                         ::testing::Values(PadCase{"zero", 8, 0, 0}, PadCase{"value7", 8, 7, 7},
                                           PadCase{"value7at16bit", 16, 7, 7 * 128},
                                           PadCase{"replicate", 8, QUO_PADDING_REPLICATE, ~0u},
                                           PadCase{"noneIsZero", 16, QUO_PADDING_NONE, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadRequest {
  const char* name;
  // An empty rectangle means that side is not requested, which lets a case put its fault in the
  // input or the output alone.
  VRect in, out;
  int lo, hi;
  QuoFixed rate;
  int16_t expected;
};
std::ostream& operator<<(std::ostream& o, const BadRequest& c) { return o << c.name; }

class Refused : public ::testing::TestWithParam<BadRequest> {};

// Requests that would read or write outside the host's buffers are answered with an error
// and nothing is served.
TEST_P(Refused, AnswersAnErrorAndServesNothing) {
  const BadRequest c = GetParam();
  Host host;
  host.setImage(gradient(40, 30, 3, 8));
  // One MiB is ample for the small rectangles, which need 300 bytes for 10 by 10 pixels in three
  // planes, so those cases can't fail for lack of memory.
  host.options().maxSpace = 1 << 20;
  // Both starting values are ones the checks below reject, so the test also fails if the Start
  // handler never runs.
  int16_t result = 0;
  bool anyData = true;
  atStart([&](FilterRecord& r) {
    r.inLoPlane = r.outLoPlane = int16_t(c.lo);
    r.inHiPlane = r.outHiPlane = int16_t(c.hi);
    r.inputRate = c.rate;
    result = request(r, c.in, c.out);
    anyData = r.inData || r.outData;
    emptyRects(r);
    return int16_t(0);
  });
  host.run(FakePlugin::Main);
  EXPECT_EQ(result, c.expected);
  EXPECT_FALSE(anyData);
}

// The input may lie outside the image, where it is padded, but the output may not. That is why
// largerThanMaxSpace fails on memory: 60000 * 60000 * 3 bytes is far beyond the limit. At rate 2
// the image is 15 rows high, so an output bottom of 16 is already too far.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(BadRequest{"outPastRight", {0, 0, 10, 10}, {0, 35, 10, 41}, 0, 2, QUO_FIXED_ONE, QUO_PARAM_ERR},
                      BadRequest{"outNegative", {0, 0, 10, 10}, {-1, 0, 10, 10}, 0, 2, QUO_FIXED_ONE, QUO_PARAM_ERR},
                      BadRequest{"outPastBottomAtRate2", {}, {0, 0, 16, 20}, 0, 2, 2 * QUO_FIXED_ONE, QUO_PARAM_ERR},
                      BadRequest{"planeBeyondImage", {0, 0, 10, 10}, {}, 0, 3, QUO_FIXED_ONE, QUO_PARAM_ERR},
                      BadRequest{"planesReversed", {0, 0, 10, 10}, {}, 2, 1, QUO_FIXED_ONE, QUO_PARAM_ERR},
                      BadRequest{"zeroRate", {0, 0, 10, 10}, {}, 0, 2, 0, QUO_PARAM_ERR},
                      BadRequest{"largerThanMaxSpace", {-30000, -30000, 30000, 30000}, {}, 0, 2, QUO_FIXED_ONE, QUO_MEM_FULL_ERR}),
    [](const auto& info) { return std::string(info.param.name); });

// The output block is written back into its rectangle and planes only, and only for pieces
// served at full rate.
TEST(Output, CommitsTheServedRectAndPlanesOnlyAtFullRate) {
  for (QuoFixed rate : {QUO_FIXED_ONE, 2 * QUO_FIXED_ONE}) {
    Host host;
    const HostImage img = gradient(40, 30, 3, 8);
    host.setImage(img);
    // At rate 2 the image measures 20 by 15, so right = 19 and bottom = 14 still fit and the
    // request is accepted.
    const VRect out{5, 10, 14, 19};  // inside the image at both rates
    atStart([&](FilterRecord& r) {
      r.outLoPlane = 1;
      r.outHiPlane = 2;
      r.inputRate = rate;
      EXPECT_EQ(request(r, {}, out), 0);
      auto* b = static_cast<uint8_t*>(r.outData);
      // Inverting in place relies on the output block arriving filled with the image's samples.
      // Zeros there would come back as 255 and fail the comparison below.
      for (int64_t i = 0; i < int64_t(r.outRowBytes) * (out.bottom - out.top); ++i) b[i] = uint8_t(255 - b[i]);
      emptyRects(r);
      return int16_t(0);
    });
    // The run counts as committed at rate 2 as well, although no sample changes.
    ASSERT_TRUE(host.run(FakePlugin::Main).committed);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        for (int p = 0; p < 3; ++p) {
          // At rate 2 this is false everywhere, so the whole output must equal the source image.
          const bool inside = rate == QUO_FIXED_ONE && p >= 1 && x >= out.left && x < out.right &&
                              y >= out.top && y < out.bottom;
          ASSERT_EQ(host.output().sample(x, y, p), inside ? 255 - img.sample(x, y, p) : img.sample(x, y, p))
              << x << "," << y << "," << p << " rate " << rate;
        }
  }
}

// 16-bit samples above 32768 are not on the protocol's scale; the host keeps them in range.
TEST(Output, ClampsSixteenBitSamplesToTheScale) {
  Host host;
  host.setImage(gradient(4, 4, 1, 16));
  atStart([](FilterRecord& r) {
    request(r, {}, {0, 0, 4, 4});
    auto* s = static_cast<uint16_t*>(r.outData);
    // Sixteen samples cover the 4 by 4 block of a single plane.
    for (int i = 0; i < 16; ++i) s[i] = 65535;
    emptyRects(r);
    return int16_t(0);
  });
  ASSERT_TRUE(host.run(FakePlugin::Main).committed);
  EXPECT_EQ(host.output().sample(3, 3, 0), 32768u);
}

struct MaskCase {
  const char* name;
  bool autoMask;
};
std::ostream& operator<<(std::ostream& o, const MaskCase& c) { return o << c.name; }

class Selection : public ::testing::TestWithParam<MaskCase> {};

TEST_P(Selection, IsServedAndBlendsTheOutputWhenTheHostMasks) {
  Host host;
  const HostImage img = gradient(6, 2, 1, 8);
  host.setImage(img);
  HostImage mask = HostImage::make(6, 2, 1, 8, false);
  // The columns come in pairs of unselected, half selected and fully selected, so one row
  // exercises both ends and the middle of the blend.
  const uint32_t m[6] = {0, 0, 128, 128, 255, 255};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) mask.setSample(x, y, 0, m[x]);
  host.setMask(mask);
  std::vector<uint8_t> servedMask;
  atStart([&](FilterRecord& r) {
    EXPECT_TRUE(r.haveMask);
    r.autoMask = GetParam().autoMask;
    // The mask rectangle starts one column later than the other two. It is 5 wide, so its rows
    // take 5 bytes and begin with the mask value of column 1.
    EXPECT_EQ(request(r, {0, 0, 2, 6}, {0, 0, 2, 6}, {0, 1, 2, 6}), 0);
    EXPECT_EQ(r.maskRowBytes, 5);
    servedMask.assign(static_cast<uint8_t*>(r.maskData), static_cast<uint8_t*>(r.maskData) + 10);
    std::fill_n(static_cast<uint8_t*>(r.outData), 12, uint8_t(255));
    emptyRects(r);
    return int16_t(0);
  });
  ASSERT_TRUE(host.run(FakePlugin::Main).committed);
  EXPECT_EQ(servedMask, (std::vector<uint8_t>{0, 128, 128, 255, 255, 0, 128, 128, 255, 255}));
  for (int x = 0; x < 6; ++x) {
    const uint32_t in = img.sample(x, 1, 0);
    // The expected blend is weighted by the mask, and + 127 rounds to the nearest value. With mask
    // 128 over an input of 100 it gives (32640 + 12700 + 127) / 255 = 178. Without autoMask the
    // plug-in's 255 stands even where the mask is 0.
    const uint32_t expected = GetParam().autoMask ? (255 * m[x] + in * (255 - m[x]) + 127) / 255 : 255;
    EXPECT_EQ(host.output().sample(x, 1, 0), expected) << "column " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Selection,
                         ::testing::Values(MaskCase{"hostMasks", true}, MaskCase{"pluginMasks", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With 32-bit coordinates switched on, only the 32-bit rectangles count.
TEST(BigDocument, ServesTheThirtyTwoBitRectangles) {
  Host host;
  const HostImage img = gradient(40, 30, 1, 8);
  host.setImage(img);
  int continues = 0;
  // Handles the selectors directly because the test has to act at Parameters and Continue as well
  // as at Start.
  FakePlugin::onSelector = [&](int16_t s, FilterRecord& r) -> int16_t {
    if (s == QUO_SELECTOR_PARAMETERS) {
      EXPECT_EQ(r.bigDocumentData->imageSize32.h, 40);
      EXPECT_EQ(r.bigDocumentData->filterRect32.bottom, 30);
      // Switched on at Parameters, so that it already holds when Start makes its first request.
      r.bigDocumentData->PluginUsing32BitCoordinates = 1;
    }
    if (s == QUO_SELECTOR_START) {
      r.inRect = Rect{0, 0, 1, 1};  // ignored
      // Rows 10 and 11, columns 20 to 22: three bytes per row in one 8-bit plane. The 16-bit
      // rectangle above would have given a row of one byte.
      r.bigDocumentData->inRect32 = {10, 20, 12, 23};
      EXPECT_EQ(r.advanceState(), 0);
      EXPECT_EQ(r.inRowBytes, 3);
      EXPECT_EQ(static_cast<uint8_t*>(r.inData)[0], img.sample(20, 10, 0));
      r.inRect = Rect{};  // the 32-bit rectangle still asks for more
    }
    // The first Continue leaves the rectangle set, so the host serves it and calls again. The
    // second empties it, which ends the loop with the count at 2. The selector is tested first, so
    // other calls don't advance the count.
    if (s == QUO_SELECTOR_CONTINUE && ++continues == 2) r.bigDocumentData->inRect32 = {};
    return 0;
  };
  host.run(FakePlugin::Main);
  EXPECT_EQ(continues, 2);
}

}  // namespace
}  // namespace quo::host::test
