// What the filters share from the framework: saturation by method, luminance changes that keep
// the chroma, decimals from language-table formats and the first run's language.
#include <gtest/gtest.h>

#include "CheckedDecimals.h"
#include "QuoChannels.h"
#include "QuoLocaleLanguage.h"
#include "QuoSaturation.h"

TEST(Saturation, MethodGreyOfAnOrangeColour) {
  // (200, 100, 50): largest 200, smallest 50.
  const int expect[][2] = {{0, 125}, {1, 125}, {2, 100}, {3, 117}, {4, 116}, {5, 125}, {6, 200},
                           {7, 100}, {8, 50},  {9, 75},  {10, 125}, {11, 150}, {99, 125}};
  for (const auto& e : expect) EXPECT_EQ(quoMethodGrey(e[0], 200, 100, 50), e[1]) << "method " << e[0];
}

TEST(Saturation, RaiseCountsTwiceCutOnce) {
  struct Case {
    int saturation, method;
    int out[3];
  };
  const Case cases[] = {
      {50, 0, {275, 75, -25}},     // k 100 away from 125
      {-100, 0, {125, 125, 125}},  // all the way to the grey
      {-50, 6, {200, 150, 125}},   // halfway to the red component
      {0, 3, {200, 100, 50}},
  };
  for (const Case& k : cases) {
    int c[3] = {200, 100, 50};
    quoSaturate(c, k.saturation, k.method);
    EXPECT_EQ(c[0], k.out[0]) << k.saturation << "/" << k.method;
    EXPECT_EQ(c[1], k.out[1]) << k.saturation << "/" << k.method;
    EXPECT_EQ(c[2], k.out[2]) << k.saturation << "/" << k.method;
  }
}

TEST(Saturation, LumaMapKeepsTheChroma) {
  // Y 124, Cb -83, Cr 108 (integer weights, truncated): the way back loses a unit here and there.
  int same[3] = {200, 100, 50};
  quoMapLuma(same, [](int y) { return y; });
  EXPECT_EQ(same[0], 199);
  EXPECT_EQ(same[1], 100);
  EXPECT_EQ(same[2], 51);
  int brighter[3] = {200, 100, 50};
  quoMapLuma(brighter, [](int y) { return y + 10; });
  EXPECT_EQ(brighter[0], 209);
  EXPECT_EQ(brighter[1], 110);
  EXPECT_EQ(brighter[2], 61);
}

TEST(Channels, GreyPixelsAnswerForEveryChannel) {
  for (int planes : {1, 2}) {
    EXPECT_TRUE(quoGreyPixel(planes));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(quoChannel(planes, k), 0);
  }
  for (int planes : {3, 4})
    for (int k = 0; k < 3; ++k) EXPECT_EQ(quoChannel(planes, k), k);
}

TEST(CheckedDecimals, OnlyFormatsThatTakeTheDecimalsGiven) {
  struct Case {
    const char* fmt;
    std::vector<double> values;
    const char* out;
  };
  const Case cases[] = {
      {"%.2f K", {3.14159}, "3.14 K"},
      {"R %.0f G %.0f B %.0f (100%%)", {1, 2.4, 3.6}, "R 1 G 2 B 4 (100%)"},
      {"%+8.1e", {1500}, "+1.5e+03"},
      {"%g%%", {50}, "50%"},
      {"%d K", {3}, ""},          // an integer conversion would read a double as an int
      {"%s", {1}, ""},            // a string conversion would read a double as a pointer
      {"%.1f %.1f", {1}, ""},     // more conversions than values
      {"%.1f", {1, 2}, ""},       // fewer
      {"%.1f", {}, ""},
      {"no number", {}, "no number"},
      {"%f%f%f%f%f", {1, 2, 3, 4, 5}, ""},  // more values than the formatter takes
      {"%", {1}, ""},
  };
  for (const Case& k : cases) EXPECT_EQ(formatDoubles(k.fmt, k.values), k.out) << k.fmt;
  EXPECT_EQ(formatDoubles(nullptr, {}), "");
}

TEST(LocaleLanguage, FirstNameTheLocaleContains) {
  const std::initializer_list<const char*> names = {"English", "German", "Dutch", "French", "Spanish", "Portugue"};
  struct Case {
    const char* locale;
    int language;
  };
  for (const Case& k : {Case{"German (Germany)", 1}, Case{"FRENCH", 3}, Case{"portuguese (Brazil)", 5},
                        Case{"Japanese", -1}, Case{"", -1}})
    EXPECT_EQ(quoLanguageOfLocale(k.locale, names), k.language) << k.locale;
  EXPECT_EQ(quoLanguageOfLocale(nullptr, names), -1);
  // A text naming two languages speaks the first one listed.
  EXPECT_EQ(quoLanguageOfLocale("German (English keyboard)", {"German"}), 0);
  EXPECT_EQ(quoLanguageOfLocale("German (English keyboard)", names), 0);
}
