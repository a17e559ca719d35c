// Properties, descriptors, colour services, displayPixels, the basic suite, buffers and
// handles as a plug-in sees them.
#include "FakePlugin.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

namespace quo::host::test {
namespace {

// Runs body at Start against a small RGB image.
void during(Host& host, std::function<void(FilterRecord&)> body) {
  // An image set by the test beforehand is kept.
  if (host.image().empty()) host.setImage(gradient(4, 4, 3, 8));
  atStart([&](FilterRecord& r) {
    // body returns void, which GoogleTest's ASSERT macros require. A failed ASSERT leaves body
    // alone, and the handler still returns 0 so that the host can finish its run.
    body(r);
    return int16_t(0);
  });
  host.run(FakePlugin::Main);
}

// bytes decides how a case is checked: when it is empty the answer is expected in simple,
// otherwise in a handle with exactly these contents.
struct PropertyCase {
  const char* name;
  uint32_t signature, key;
  int16_t error;
  intptr_t simple;
  std::string bytes;  // a complex property's contents
};
std::ostream& operator<<(std::ostream& o, const PropertyCase& c) { return o << c.name; }

class Properties : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(Properties, AnswerThroughBothProcedures) {
  const PropertyCase c = GetParam();
  Host host;
  host.options().hostVersion = 0x000D0000;
  host.options().hdpi = true;
  host.options().title = "Photo.png";
  // The same five bytes as in the exif case below, since 42 is the character code of '*'.
  host.options().exif = {'I', 'I', 42, 0, 8};
  during(host, [&](FilterRecord& r) {
    ASSERT_TRUE(r.propertyProcs && r.propertyProcs->numPropertyProcs >= 1);
    // The current procedure and the obsolete one have the same signature and must give the same
    // answers.
    for (GetPropertyProc get : {r.propertyProcs->getPropertyProc, r.getPropertyObsolete}) {
      // No case expects -1, so a procedure that reports success without storing a value is caught.
      intptr_t simple = -1;
      QuoHandle h = nullptr;
      EXPECT_EQ(get(c.signature, c.key, 0, &simple, &h), c.error);
      // A refused property has no value to compare and no handle to dispose of.
      if (c.error) continue;
      if (c.bytes.empty()) {
        EXPECT_EQ(simple, c.simple);
        continue;
      }
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(r.handleProcs->getSizeProc(h), int64_t(c.bytes.size()));
      // The length is passed explicitly because the exif bytes contain a zero, where a plain C
      // string would end.
      EXPECT_EQ(std::string(r.handleProcs->lockProc(h, 0), c.bytes.size()), c.bytes);
      r.handleProcs->unlockProc(h);
      // The caller owns the handle it was given. Each of the two procedures hands out its own, and
      // leaving out this call would show in the live count below.
      r.handleProcs->disposeProc(h);
    }
  });
  EXPECT_EQ(host.liveHandles(), 0);
}

// The exif text is built with its length of 5, or it would stop after "II*". The last two cases
// separate an unknown key under a known signature from a known key under an unknown one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Properties,
    ::testing::Values(
        PropertyCase{"version", QUO_HOST_SIG_PROTOCOL, QUO_PROP_VERSION, 0, 0x000D0000, ""},
        PropertyCase{"hdpi", QUO_HOST_SIG_PROTOCOL, QUO_PROP_HDPI, 0, 1, ""},
        PropertyCase{"title", QUO_HOST_SIG_PROTOCOL, QUO_PROP_TITLE, 0, 0, "Photo.png"},
        PropertyCase{"exif", QUO_HOST_SIG_PROTOCOL, QUO_PROP_EXIF, 0, 0, std::string("II*\0\x08", 5)},
        PropertyCase{"unknownKey", QUO_HOST_SIG_PROTOCOL, QUO_FOURCC('x', 'x', 'x', 'x'), QUO_PARAM_ERR, 0, ""},
        PropertyCase{"otherSignature", QUO_FOURCC('A', 'B', 'C', 'D'), QUO_PROP_VERSION, QUO_PARAM_ERR, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Properties, AreMissingWhenNotOfferedAndTitleAndExifWhenEmpty) {
  Host host;
  // The two ways to the properties are switched off separately. Each then appears as a null
  // pointer, which a plug-in has to test before calling.
  host.options().offerPropertyProcs = false;
  host.options().offerObsoleteProperty = false;
  during(host, [](FilterRecord& r) {
    EXPECT_EQ(r.propertyProcs, nullptr);
    EXPECT_EQ(r.getPropertyObsolete, nullptr);
  });
  // This host offers the procedures but has neither title nor exif. Both are answered with an
  // error and h stays null, rather than with an empty handle.
  Host plain;
  during(plain, [](FilterRecord& r) {
    QuoHandle h = nullptr;
    EXPECT_EQ(r.propertyProcs->getPropertyProc(QUO_HOST_SIG_PROTOCOL, QUO_PROP_TITLE, 0, nullptr, &h), QUO_PARAM_ERR);
    EXPECT_EQ(r.propertyProcs->getPropertyProc(QUO_HOST_SIG_PROTOCOL, QUO_PROP_EXIF, 0, nullptr, &h), QUO_PARAM_ERR);
    EXPECT_EQ(h, nullptr);
  });
}

// A plug-in in the usual style: reads its values at Start, writes new ones at Finish.
TEST(Descriptor, IsReadAtStartAndRecordedAtFinish) {
  Host host;
  host.setImage(gradient(4, 4, 3, 8));
  host.options().playInfo = QUO_PLAY_DONT_DISPLAY;
  // Each entry holds key, type, integer and text, and the field its type doesn't use stays 0 or
  // empty. The order matters, as the values read back are compared as a sequence.
  host.options().script = Descriptor{{QUO_FOURCC('0', '0', '0', '3'), QUO_TYPE_INTEGER, 40, {}},
                                     {QUO_FOURCC('0', '0', '1', '7'), QUO_TYPE_INTEGER, -5, {}},
                                     {QUO_FOURCC('t', 'x', 't', '1'), QUO_TYPE_TEXT, 0, "hello"}};
  std::vector<std::pair<std::string, std::string>> read;
  int16_t tooSmall = 0, wrongType = 0, playInfo = -1;
  FakePlugin::onSelector = [&](int16_t s, FilterRecord& r) -> int16_t {
    PIDescriptorParameters* d = r.descriptorParameters;
    if (s == QUO_SELECTOR_START) {
      playInfo = d->playInfo;
      // The script has no ctl0 entry, yet its three entries are all expected below, so the key
      // list given here does not filter what is read.
      const DescriptorKeyID keys[] = {QUO_FOURCC('c', 't', 'l', '0'), 0};
      PIReadDescriptor token = d->readDescriptorProcs->openReadDescriptorProc(d->descriptor, keys);
      DescriptorKeyID key;
      DescriptorTypeID type;
      int32_t flags;
      // Each call moves to the next entry and reports its key and type; the get procedures then
      // read the value of that entry. A false result ends the list.
      while (d->readDescriptorProcs->getKeyProc(token, &key, &type, &flags)) {
        if (type == QUO_TYPE_INTEGER) {
          int32_t v = 0;
          EXPECT_EQ(d->readDescriptorProcs->getIntegerProc(token, &v), 0);
          read.emplace_back(keyToString(key), std::to_string(v));
        } else {
          // "hello" needs 6 bytes with its closing zero, so small is one byte short and big has
          // room to spare.
          char small[5], big[16];
          tooSmall = d->readDescriptorProcs->getStringProc(token, small, sizeof small);
          // After the refusal the buffer holds an empty string, not the start of the text.
          EXPECT_EQ(small[0], 0);
          int32_t v;
          wrongType = d->readDescriptorProcs->getIntegerProc(token, &v);
          // Reading still succeeds after the two failed attempts, so a failure does not use up the
          // entry.
          EXPECT_EQ(d->readDescriptorProcs->getStringProc(token, big, sizeof big), 0);
          read.emplace_back(keyToString(key), big);
        }
      }
      EXPECT_EQ(d->readDescriptorProcs->closeReadDescriptorProc(token), 0);
      // Disposed of only after the read token is closed. The field is then cleared, since it would
      // otherwise keep pointing at a released handle until Finish stores the new one.
      r.handleProcs->disposeProc(d->descriptor);
      d->descriptor = nullptr;
    }
    if (s == QUO_SELECTOR_FINISH) {
      PIWriteDescriptor token = d->writeDescriptorProcs->openWriteDescriptorProc();
      d->writeDescriptorProcs->putIntegerProc(token, QUO_FOURCC('0', '0', '0', '5'), 7);
      d->writeDescriptorProcs->putIntegerProc(token, QUO_FOURCC('0', '1', '2', '0'), 300);
      d->writeDescriptorProcs->putStringProc(token, QUO_FOURCC('t', 'x', 't', '1'), "bye");
      // Closing turns the entries put so far into a handle and stores it in the record, where the
      // host picks it up as the recorded descriptor. The plug-in does not dispose of this one; the
      // live count at the end shows that the host does.
      EXPECT_EQ(d->writeDescriptorProcs->closeWriteDescriptorProc(token, &d->descriptor), 0);
      d->recordInfo = QUO_PLAY_DONT_DISPLAY;
    }
    return 0;
  };
  host.run(FakePlugin::Main);
  EXPECT_EQ(playInfo, QUO_PLAY_DONT_DISPLAY);
  EXPECT_EQ(read, (std::vector<std::pair<std::string, std::string>>{{"0003", "40"}, {"0017", "-5"}, {"txt1", "hello"}}));
  EXPECT_EQ(tooSmall, QUO_PARAM_ERR);  // never a silently cut text
  EXPECT_EQ(wrongType, QUO_PARAM_ERR);
  // Has to be an ASSERT, because the next check dereferences the value.
  ASSERT_TRUE(host.recorded());
  EXPECT_EQ(*host.recorded(), (Descriptor{{QUO_FOURCC('0', '0', '0', '5'), QUO_TYPE_INTEGER, 7, {}},
                                          {QUO_FOURCC('0', '1', '2', '0'), QUO_TYPE_INTEGER, 300, {}},
                                          {QUO_FOURCC('t', 'x', 't', '1'), QUO_TYPE_TEXT, 0, "bye"}}));
  EXPECT_EQ(host.liveHandles(), 0);
}

TEST(Descriptor, GivenAndUntouchedIsNotTakenAsRecorded) {
  Host host;
  host.options().script = Descriptor{{QUO_FOURCC('0', '0', '0', '1'), QUO_TYPE_INTEGER, 1, {}}};
  // The plug-in neither disposes of the given descriptor nor replaces it, so the handle still in
  // the record at the end is the host's own. It must not be reported as a recording, and the host
  // has to release it.
  during(host, [](FilterRecord&) {});
  EXPECT_FALSE(host.recorded());
  EXPECT_EQ(host.liveHandles(), 0);
}

TEST(Descriptor, BytesRoundTripAndMalformedBytesAreRejected) {
  // The negative integer checks that the sign survives, and the text with a zero inside checks
  // that its length is stored and not found by searching for the end.
  const Descriptor d{{QUO_FOURCC('0', '0', '0', '3'), QUO_TYPE_INTEGER, -7, {}},
                     {QUO_FOURCC('a', 'b', 'c', 'd'), QUO_TYPE_TEXT, 0, std::string("x\0y", 3)}};
  const std::vector<uint8_t> bytes = encodeDescriptor(d);
  auto back = decodeDescriptor(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, d);

  // Each damaged copy starts from the valid bytes above, so its rejection comes from the damage
  // alone. Surplus bytes at the end count as malformed just as missing ones do.
  std::vector<uint8_t> hugeCount = bytes;
  hugeCount[0] = 0x7F;
  std::vector<uint8_t> badType = bytes;
  badType[8] = 'Z';
  std::vector<uint8_t> longText = bytes;
  longText.back() = 0;  // cut text
  longText.pop_back();
  std::vector<uint8_t> trailing = bytes;
  trailing.push_back(0);
  for (const auto& bad : {hugeCount, badType, longText, trailing, std::vector<uint8_t>{0, 0}})
    EXPECT_FALSE(decodeDescriptor(bad.data(), bad.size()));
  // The claimed length of 10 must not lead to a read through the null pointer.
  EXPECT_FALSE(decodeDescriptor(nullptr, 10));
}

// in and out have room for four components. Spaces with fewer leave the rest at 0, and those
// places in out are not compared.
struct ColourCase {
  const char* name;
  int16_t from, to;
  std::array<int16_t, 4> in, out;
};
std::ostream& operator<<(std::ostream& o, const ColourCase& c) { return o << c.name; }

class Conversion : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Conversion, GivesTheHostsColour) {
  const ColourCase c = GetParam();
  Host host;
  during(host, [&](FilterRecord& r) {
    ColorServicesInfo info{};
    // The service checks the size of the record and refuses a wrong one, so each request has to
    // fill it in.
    info.recordSize = sizeof info;
    info.selector = QUO_COLOR_SELECTOR_CONVERT;
    info.sourceSpace = c.from;
    info.resultSpace = c.to;
    std::copy(c.in.begin(), c.in.end(), info.components);
    EXPECT_EQ(r.colorServices(&info), 0);
    // Compares as many components as the result space has: four for CMYK, one for grey and three
    // for the others. The tolerance of 1 allows for rounding.
    for (int i = 0; i < (c.to == QUO_SPACE_CMYK ? 4 : c.to == QUO_SPACE_GRAY ? 1 : 3); ++i)
      EXPECT_NEAR(info.components[i], c.out[size_t(i)], 1) << "component " << i;
  });
}

// Components run from 0 to 255 in each space. For CMYK 255 is full ink, and for Lab 128 is the
// neutral a and b. Pure red is about L 53.2, a 80, b 67, which becomes 53.2 * 2.55 = 136, 80 + 128
// = 208 and 67 + 128 = 195.
INSTANTIATE_TEST_SUITE_P(
    Cases, Conversion,
    ::testing::Values(ColourCase{"cmykNoInkIsWhite", QUO_SPACE_CMYK, QUO_SPACE_RGB, {0, 0, 0, 0}, {255, 255, 255, 0}},
                      ColourCase{"cmykFullBlack", QUO_SPACE_CMYK, QUO_SPACE_RGB, {0, 0, 0, 255}, {0, 0, 0, 0}},
                      ColourCase{"labWhite", QUO_SPACE_LAB, QUO_SPACE_RGB, {255, 128, 128, 0}, {255, 255, 255, 0}},
                      ColourCase{"labBlack", QUO_SPACE_LAB, QUO_SPACE_RGB, {0, 128, 128, 0}, {0, 0, 0, 0}},
                      ColourCase{"redToCmyk", QUO_SPACE_RGB, QUO_SPACE_CMYK, {255, 0, 0, 0}, {0, 255, 255, 0}},
                      ColourCase{"greyToRgb", QUO_SPACE_GRAY, QUO_SPACE_RGB, {100, 0, 0, 0}, {100, 100, 100, 0}},
                      ColourCase{"rgbToGrey", QUO_SPACE_RGB, QUO_SPACE_GRAY, {255, 255, 255, 0}, {255, 0, 0, 0}},
                      ColourCase{"redToLab", QUO_SPACE_RGB, QUO_SPACE_LAB, {255, 0, 0, 0}, {136, 208, 195, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColourServices, RoundTripThroughLabAndRefuseBadRequests) {
  Host host;
  during(host, [](FilterRecord& r) {
    for (std::array<int16_t, 3> rgb : {std::array<int16_t, 3>{12, 200, 90}, {255, 128, 0}, {40, 40, 41}}) {
      ColorServicesInfo info{};
      info.recordSize = sizeof info;
      info.selector = QUO_COLOR_SELECTOR_CONVERT;
      info.sourceSpace = QUO_SPACE_RGB;
      info.resultSpace = QUO_SPACE_LAB;
      std::copy(rgb.begin(), rgb.end(), info.components);
      ASSERT_EQ(r.colorServices(&info), 0);
      // The result replaces the input in components, so swapping the two spaces is enough to
      // convert it back.
      std::swap(info.sourceSpace, info.resultSpace);
      ASSERT_EQ(r.colorServices(&info), 0);
      // 8-bit Lab is coarse: a and b steps move saturated colours by a few levels
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(info.components[i], rgb[size_t(i)], 5);
    }
    ColorServicesInfo bad{};
    bad.recordSize = sizeof bad;
    bad.selector = QUO_COLOR_SELECTOR_CONVERT;
    bad.sourceSpace = 9;
    // A marker value: a refused request must leave the components as they were.
    bad.components[0] = 77;
    EXPECT_EQ(r.colorServices(&bad), QUO_PARAM_ERR);
    EXPECT_EQ(bad.components[0], 77);
    // The source space is made valid again before the size is spoiled, so the second refusal can't
    // come from the space.
    bad.sourceSpace = QUO_SPACE_RGB;
    bad.recordSize = 20;
    EXPECT_EQ(r.colorServices(&bad), QUO_PARAM_ERR);
    EXPECT_EQ(r.colorServices(nullptr), QUO_PARAM_ERR);
  });
}

TEST(ColourServices, PickerGoesThroughTheHookAndCancelsWithoutOne) {
  // A Pascal string: the first byte is the length and no zero follows the text. The hook has to
  // receive it as "Pick", without the length byte.
  const uint8_t prompt[] = {4, 'P', 'i', 'c', 'k'};
  // Runs one picker request against the given host and returns the error code with the first three
  // components, copied out because info ends with the handler.
  auto pick = [&](Host& host) {
    int16_t result = 0;
    std::array<int16_t, 3> got{};
    during(host, [&](FilterRecord& r) {
      ColorServicesInfo info{};
      info.recordSize = sizeof info;
      info.selector = QUO_COLOR_SELECTOR_PICK;
      // The first three are the starting colour the hook should see. The fourth is not passed on,
      // as the hook takes three components.
      info.components[0] = 1, info.components[1] = 2, info.components[2] = 3, info.components[3] = 255;
      info.prompt = prompt;
      result = r.colorServices(&info);
      got = {info.components[0], info.components[1], info.components[2]};
    });
    return std::make_pair(result, got);
  };
  Host none;
  // With no hook there is nobody to ask, so the plug-in gets the same answer as when the user
  // cancels.
  EXPECT_EQ(pick(none).first, QUO_USER_CANCELED_ERR);

  Host hooked;
  std::string seenPrompt;
  std::array<uint8_t, 3> seenStart{};
  hooked.pickerHook = [&](std::array<uint8_t, 3> start, const std::string& p)
      -> std::optional<std::array<uint8_t, 3>> {
    seenStart = start;
    seenPrompt = p;
    return std::array<uint8_t, 3>{10, 20, 30};
  };
  auto [result, got] = pick(hooked);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(got, (std::array<int16_t, 3>{10, 20, 30}));
  EXPECT_EQ(seenPrompt, "Pick");
  EXPECT_EQ(seenStart, (std::array<uint8_t, 3>{1, 2, 3}));

  Host cancelling;
  // An empty optional is how a hook reports that the user cancelled.
  cancelling.pickerHook = [](std::array<uint8_t, 3>, const std::string&) { return std::nullopt; };
  EXPECT_EQ(pick(cancelling).first, QUO_USER_CANCELED_ERR);
}

TEST(DisplayPixels, HandsTheHookRgbaOfTheSourceRectangle) {
  Host host;
  // Keeps a copy of each picture the hook receives, to be compared after the run.
  std::vector<DisplayedPixels> shown;
  const MyPSPlatformContext* seenContext = nullptr;
  host.displayHook = [&](const DisplayedPixels& px, const MyPSPlatformContext* ctx) {
    shown.push_back(px);
    seenContext = ctx;
  };
  // the plug-in's view: records what the host draws into it
  struct Drawn {
    std::vector<uint8_t> rgba;
    // -1 marks a view that was never drawn into.
    int32_t row = -1, col = -1;
  } drawn;
  MyPSPlatformContext context{};
  context.graphicsContext = &drawn;
  // The lambda captures nothing and finds its target through the first argument, which is the
  // graphicsContext set above.
  context.drawPixels = [](void* g, const uint8_t* rgba, int32_t w, int32_t h, int64_t rowBytes, int32_t row,
                          int32_t col) {
    auto* d = static_cast<Drawn*>(g);
    // The pixels are copied during the call, so the later checks don't depend on how long the host
    // keeps its buffer.
    d->rgba.assign(rgba, rgba + rowBytes * h);
    d->row = row;
    d->col = col;
    EXPECT_EQ(rowBytes, w * 4);
  };
  during(host, [&](FilterRecord& r) {
    // 3 x 2 RGB pixels, 4 bytes per pixel (the fourth ignored), 16 bytes per row
    uint8_t pixels[2][16] = {{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}, {10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18, 0}};
    // One alpha byte per pixel and three per row, matching the 3 and 1 in the mask below.
    uint8_t alpha[2][3] = {{255, 128, 0}, {1, 2, 3}};
    PSPixelMask mask{nullptr, alpha, 3, 1, QUO_MASK_DESCRIPTION_SIMPLE};
    PSPixelMap map{1, {0, 0, 2, 3}, QUO_MODE_RGB, 16, 4, 1, pixels, nullptr};
    // Top 0, left 1, bottom 2, right 3: the first column is left out, so pixels 1,2,3 and 10,11,12
    // must not appear in the result.
    const VRect src{0, 1, 2, 3};
    EXPECT_EQ(r.displayPixels(&map, &src, 5, 6, &context), 0);
    EXPECT_EQ(drawn.row, 5);
    EXPECT_EQ(drawn.col, 6);
    // 2 by 2 pixels of 4 bytes each; the row padding of the source is gone.
    EXPECT_EQ(drawn.rgba.size(), 16u);
    map.masks = &mask;
    EXPECT_EQ(r.displayPixels(&map, &src, 0, 0, &context), 0);
    map.imageMode = QUO_MODE_RGB48;
    EXPECT_EQ(r.displayPixels(&map, &src, 0, 0, &context), QUO_PARAM_ERR);
    // The mode is restored first, so the null address is the one fault left in the next call.
    map.imageMode = QUO_MODE_RGB;
    map.baseAddr = nullptr;
    EXPECT_EQ(r.displayPixels(&map, &src, 0, 0, &context), QUO_PARAM_ERR);
  });
  // Four calls were made, but the two refused ones must not reach the hook.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(seenContext, &context);
  EXPECT_EQ(shown[0].width, 2);
  EXPECT_EQ(shown[0].height, 2);
  EXPECT_EQ(shown[0].dstRow, 5);
  EXPECT_EQ(shown[0].dstCol, 6);
  EXPECT_EQ(shown[0].rgba, (std::vector<uint8_t>{4, 5, 6, 255, 7, 8, 9, 255, 13, 14, 15, 255, 16, 17, 18, 255}));
  // With the mask, alpha comes from columns 1 and 2 of the alpha rows, while without it alpha was
  // 255. The colours are not multiplied by it: 7,8,9 keeps its values at alpha 0.
  EXPECT_EQ(shown[1].rgba, (std::vector<uint8_t>{4, 5, 6, 128, 7, 8, 9, 0, 13, 14, 15, 2, 16, 17, 18, 3}));
  EXPECT_EQ(host.lastDisplayed()->rgba, shown[1].rgba);
}

TEST(BasicSuite, GivesTheUiHooksSuiteWhoseCursorProcedureRecordsNames) {
  Host host;
  int32_t wrongVersion = 0, unknown = 0;
  during(host, [&](FilterRecord& r) {
    const void* suite = nullptr;
    // The name is right and the version is not. The suite pointer must stay null, so that a
    // plug-in can't call through it by mistake.
    wrongVersion = r.sSPBasic->AcquireSuite(QUO_UIHOOKS_SUITE_NAME, 2, &suite);
    EXPECT_EQ(suite, nullptr);
    unknown = r.sSPBasic->AcquireSuite("Another Suite", 1, &suite);
    ASSERT_EQ(r.sSPBasic->AcquireSuite(QUO_UIHOOKS_SUITE_NAME, QUO_UIHOOKS_SUITE_VERSION, &suite), 0);
    auto* hooks = static_cast<const QuoUIHooksSuite*>(suite);
    EXPECT_EQ(hooks->SetCursor(QUO_CURSOR_WATCH), 0);
    // A null name is accepted and recorded as an empty string, as the list below shows.
    EXPECT_EQ(hooks->SetCursor(nullptr), 0);
    EXPECT_EQ(hooks->SetCursor(QUO_CURSOR_ARROW), 0);
    // Two failed requests and one successful one leave a count of 1, so failures are not counted.
    EXPECT_EQ(host.suitesHeld(), 1);
    EXPECT_EQ(r.sSPBasic->ReleaseSuite(QUO_UIHOOKS_SUITE_NAME, QUO_UIHOOKS_SUITE_VERSION), 0);
    // The suite was acquired once, so a second release is an error and must not push the count
    // below zero.
    EXPECT_NE(r.sSPBasic->ReleaseSuite(QUO_UIHOOKS_SUITE_NAME, QUO_UIHOOKS_SUITE_VERSION), 0);
  });
  EXPECT_NE(wrongVersion, 0);
  EXPECT_NE(unknown, 0);
  EXPECT_EQ(host.cursorNames(), (std::vector<std::string>{QUO_CURSOR_WATCH, "", QUO_CURSOR_ARROW}));
  EXPECT_EQ(host.suitesHeld(), 0);
}

TEST(Memory, BuffersAndHandlesAreTrackedAndBounded) {
  Host host;
  host.options().maxSpace = 1 << 20;
  during(host, [&](FilterRecord& r) {
    // Taken as the base for the next check, which needs the difference and not the absolute
    // figure.
    const int64_t space = r.bufferProcs->spaceProc();
    PSBuffer* b = nullptr;
    ASSERT_EQ(r.bufferProcs->allocateProc(1000, &b), 0);
    EXPECT_EQ(r.bufferProcs->spaceProc(), space - 1000);
    auto* bytes = static_cast<uint8_t*>(r.bufferProcs->lockProc(b, 1));
    EXPECT_EQ(std::count(bytes, bytes + 1000, 0), 1000);  // handed out cleared
    r.bufferProcs->unlockProc(b);
    r.bufferProcs->freeProc(b);
    r.bufferProcs->freeProc(b);  // a second free is ignored
    // b still holds its old value after the free, so the host has to recognise that it no longer
    // stands for a live buffer.
    EXPECT_EQ(r.bufferProcs->lockProc(b, 0), nullptr);
    PSBuffer* huge = nullptr;
    // One TiB against a limit of one MiB. The pointer must stay null after the refusal.
    EXPECT_EQ(r.bufferProcs->allocateProc(int64_t(1) << 40, &huge), QUO_MEM_FULL_ERR);
    EXPECT_EQ(huge, nullptr);

    QuoHandle h = r.handleProcs->newProc(3);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(r.handleProcs->setSizeProc(h, 10), 0);
    EXPECT_EQ(r.handleProcs->getSizeProc(h), 10);
    char* p = r.handleProcs->lockProc(h, 0);
    // Resizing may move the memory, which would leave p pointing at the old place. The refusal
    // keeps p valid for the write that follows.
    EXPECT_EQ(r.handleProcs->setSizeProc(h, 20), QUO_MEM_FULL_ERR);  // not while locked
    std::memcpy(p, "abc", 3);
    r.handleProcs->unlockProc(h);
    // Tried after unlocking, so that the error is about the negative size and not about the lock.
    EXPECT_EQ(r.handleProcs->setSizeProc(h, -1), QUO_PARAM_ERR);
    // newProc has no error code to return, so a null handle is the sign of failure.
    EXPECT_EQ(r.handleProcs->newProc(int64_t(1) << 40), nullptr);
    // Just h is alive: the refused allocation added nothing to the count.
    EXPECT_EQ(host.liveHandles(), 1);
    r.handleProcs->disposeProc(h);
    // A handle that has been disposed of reports size 0.
    EXPECT_EQ(r.handleProcs->getSizeProc(h), 0);
  });
  EXPECT_EQ(host.liveBuffers(), 0);
  EXPECT_EQ(host.liveHandles(), 0);
}

}  // namespace
}  // namespace quo::host::test
