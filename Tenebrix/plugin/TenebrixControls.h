// The Tenebrix dialog as data: every control with its kind, text, frame, range, initial value,
// divisor, gamma, action, page and scripting flag. CreateCtls walks these tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tenebrix {

// Values are those of the framework's control kinds; Label is a static text placed beside an
// anchor control (x = anchor, y = placement 0 left / 1 above).
enum class Kind : int {
  // The numbers are passed on as they are, so they must not be renumbered. A new kind that is not
  // named in rangeOf falls into its default range of 0 to 255 unless its rows set their own.
  Slider = 1, PushButton = 6, CheckBox = 7, Preview = 10, Popup = 12, Progress = 14,
  StaticText = 16, SquareButton = 26, Tab = 28, ImageCheckBox = 31, ImageButton = 32,
  HelpButton = 35, Segmented = 36, ColorControl = 37, Histogram = 40, Label = 1000,
};

// Resulting control actions (framework values).
enum Act : int { None = 1, Cancel = 2, Ok = 3, Prev = 4 };

// rangeOf tests min alone for this value, so a row should set both bounds or neither.
constexpr int kNoRange = INT32_MIN;  // min/max left to the kind

// The rows below fill this struct by position. Inserting or moving a field shifts the meaning of
// every column after it, and where the types still convert, the compiler will not object.
struct Ctl {
  // The control's index, unique across all tables and within 0 to 255; checkTable enforces both.
  int n;
  Kind kind;
  // For image buttons and image check boxes this is a bitmap file name, for sliders, buttons and
  // labels the caption. It points at a literal or one of the item lists below, so the struct owns
  // nothing.
  const char* text;  // items for pop-ups, tabs and segments
  int x, y, w, h;
  // Both bounds are inclusive and in the same undivided units as init: control 10 has 20 to 320,
  // starts at 80 and has a divisor of 10.
  int min, max;
  // Must lie within rangeOf(row), or the build fails. For pop-ups, tabs and segments it is an item
  // index that counts separator lines too.
  int init;
  // Neither value takes part in the range checks or in clampToControl.
  int div, gam;
  int action;
  // A scripted row may have an index of at most 239; checkTable rejects a higher one.
  bool scripted;
  // For tabs and segmented controls, style must equal the number of items in text.
  int style, exstyle, state;
};

// Item lists.
inline constexpr char kModeItems[] =
    "Novice Mode|--|Global Contrast|Dynamic Contrast|Adaptive Contrast|Local Contrast|--|Expert Mode";
// Three items, matching the style 3 of control 230. Adding a slot means changing both.
inline constexpr char kSlotItems[] = "Preview 1|Preview 2|Preview 3";
// The order of the items is the page order: item 0 belongs to kMixPage and item 3 to kLocalPage,
// as kGroups lists them.
inline constexpr char kTab7Items[] = "Mix|Dynamic|Adaptive|Local";
// Shared by pop-ups 74, 76 and 78, so a change here alters the meaning of stored values for all
// three.
inline constexpr char kMixItems[] = "Normal|Highlights|Shadows|Edges|Surface";
// Item 0 belongs to kGlobalPage, item 1 to kSaturationPage and item 2 to kMaskPage.
inline constexpr char kTab8Items[] = "Global|Saturation|Mask";
inline constexpr char kSatMethodItems[] =
    "Normal|--|Median|Luminance|Intensity|--|Red|Green|Blue|Cyan|Magenta|Yellow";
// Item 0 belongs to kHelpPage, followed by kHistoPage, kInfoPage and kPrefsPage.
inline constexpr char kTab9Items[] = "Help|Histo|Info|Prefs";
// Fifteen items without separator lines, so the values of control 202 run from 0 to 14.
inline constexpr char kHistoChannelItems[] =
    "RGB|Intensity|Luminosity|Red|Green|Blue|Hue|Saturation|Lightness|Colors|Cyan|Magenta|Yellow|Black|White";
inline constexpr char kHistoStyleItems[] = "Filled|Gradient|Line|Dot";
// The order differs from kResetItems: here 0 is the previous settings and 1 the defaults, there it
// is the other way round. An index of one list must not be used with the other.
inline constexpr char kStartUpItems[] = "Previous Settings|Default Settings|Logged Settings";
inline constexpr char kResetItems[] = "Default Settings|Previous Settings|Own Defaults|Logged Settings";
inline constexpr char kLanguageItems[] = "English|German";
// Index 1 is a separator line, so the four views have the values 2 to 5, not 1 to 4.
inline constexpr char kSplitItems[] = "Split View Off|--|Right View|Left View|Bottom View|Top View";
// Index 14 is the separator and 15 is Fit, the initial value of control 129. New zoom steps would
// shift both, along with that initial value.
inline constexpr char kZoomItems[] = "100%|50%|33%|25%|20%|16%|14%|12%|11%|10%|9%|8%|7%|6%|--|Fit";

inline constexpr char kHelpIntro[] =
    "This text box displays useful information when moving the mouse over a control or when "
    "creating a sample area on the preview. If you know Tenebrix very well, you can deactivate the "
    "check box at the right bottom to keep this text box from updating.";

// Counts the bars and adds one, so separator lines count as items and an empty text counts as one
// item. kSplitItems gives 6.
constexpr int itemCount(const char* s) {
  int n = 1;
  for (; *s; ++s) n += (*s == '|');
  return n;
}

// Styles and flags shared by many rows.
constexpr int kPopupStyle = 2097155, kImageStyle = 258, kCheckStyle = 3;
// A short name that keeps the table columns narrow.
constexpr int kR = kNoRange;
constexpr int kShown = 3, kHidden = 0;

// clang-format off
//  n    kind                  text                   x    y    w    h    min   max      init      div  gam  action  S      style          exstyle state
inline constexpr Ctl kTopBar[] = {
  {253, Kind::Preview,       "",                      3,  35, 496, 530,  kR,   kR,       0,        1, 100, Prev,  false, 0,             18, kShown},
  {169, Kind::ImageButton,   "buttonmenu_simple2.bmp",504,568, 25,  25,  kR,   kR,       0,        1, 100, Prev,  false, kImageStyle,    9, kShown},
  {  0, Kind::Popup,         kModeItems,            574, 568, 145,  22,  kR,   kR,       7,        1, 100, Prev,  true,  kPopupStyle,    9, kShown},
  {140, Kind::Label,         "Mode",                  0,   0,   0,  14,  kR,   kR,       0,        1, 100, None,  false, 1,              9, kShown},
  { 84, Kind::PushButton,    "&Reset",              730, 568,  65,  28,  kR,   kR,       0,        1, 100, Prev,  false, 0,              9, kShown},
  {230, Kind::Segmented,     kSlotItems,              3, 568, 280,  25,  kR,   kR,       0,        1, 100, Prev,  false, 3,              8, kShown},
  {199, Kind::ImageCheckBox, "hand_on.bmp",         433, 568,  22,  22,  kR,   kR,       0,        1, 100, Prev,  false, kImageStyle,    9, kShown},
  {201, Kind::ImageCheckBox, "splitdrag_off.bmp",   455, 568,  22,  22,  kR,   kR,       0,        1, 100, Prev,  false, kImageStyle,    9, kShown},
  {200, Kind::ImageCheckBox, "eyedropper_off.bmp",  477, 568,  22,  22,  kR,   kR,       0,        1, 100, Prev,  false, kImageStyle,    9, kShown},
  {  7, Kind::Tab,           kTab7Items,            501, 370, 299, 195,  kR,   kR,       0,        1, 100, Prev,  false, 4,              9, kShown},
};

// Each label row follows the row of its anchor: 73 names 74 in its x column, 75 names 76 and 77
// names 78. checkTable makes sure that the anchor exists but not that it comes first, so keep this
// order when adding rows. The three labels start hidden.
inline constexpr Ctl kMixPage[] = {
  {170, Kind::ImageButton,   "buttonmenu_simple2.bmp",  0, 130,  25,  25,  kR,   kR,       0,        1, 100, Prev,  false, kImageStyle,    0, kShown},
  { 70, Kind::Slider,        "Dynamic",              88, 123, 140,  12,   0,  100,      25,        1, 100, Prev,  true,  0,              0, kShown},
  { 71, Kind::Slider,        "Adaptive",             88, 104, 140,  12,   0,  100,      25,        1, 100, Prev,  true,  0,              0, kShown},
  { 72, Kind::Slider,        "Local",                88,  85, 140,  12,   0,  100,      25,        1, 100, Prev,  true,  0,              0, kShown},
  { 74, Kind::Popup,         kMixItems,               3,   9,  86,  22,  kR,   kR,       0,        1, 100, Prev,  true,  kPopupStyle,    0, kShown},
  { 73, Kind::Label,         "Dynamic Mix",          74,   1,   0,  14,  kR,   kR,       0,        1, 100, None,  false, 1,              0, kHidden},
  { 76, Kind::Popup,         kMixItems,              95,   9,  86,  22,  kR,   kR,       0,        1, 100, Prev,  true,  kPopupStyle,    0, kShown},
  { 75, Kind::Label,         "Adaptive Mix",         76,   1,   0,  14,  kR,   kR,       0,        1, 100, None,  false, 1,              0, kHidden},
  { 78, Kind::Popup,         kMixItems,             186,   9,  86,  22,  kR,   kR,       0,        1, 100, Prev,  true,  kPopupStyle,    0, kShown},
  { 77, Kind::Label,         "Local Mix",            78,   1,   0,  14,  kR,   kR,       0,        1, 100, None,  false, 1,              0, kHidden},
};

// Highlights and Shadows run from 0 to 100 here, whereas the rows of the same names on the
// adaptive page also accept negative values. Copying a value from there needs a clamp.
inline constexpr Ctl kDynamicPage[] = {
  { 18, Kind::Slider,        "Intensity",            88, 126, 140,  12,   0,  100,      50,        1, 100, Prev,  true,  0,              0, kShown},
  { 10, Kind::Slider,        "Detail",               88, 107, 140,  12,  20,  320,      80,       10, 100, Prev,  true,  0,              0, kShown},
  { 12, Kind::Slider,        "Strength",             88,  78, 140,  12,   0,  100,      50,        1, 100, Prev,  true,  0,              0, kShown},
  { 14, Kind::Slider,        "Variation",            88,  59, 140,  12,   0,  100,       0,        1, 100, Prev,  true,  0,              0, kShown},
  { 15, Kind::Slider,        "Highlights",           88,  30, 140,  12,   0,  100,       0,        1, 100, Prev,  true,  0,              0, kShown},
  { 16, Kind::Slider,        "Shadows",              88,  11, 140,  12,   0,  100,       0,        1, 100, Prev,  true,  0,              0, kShown},
};

// The check boxes 36 and 38 have no caption of their own; they share a line with sliders 30 and
// 34, at y 121 and 68. Moving one of those sliders means moving its box as well.
inline constexpr Ctl kAdaptivePage[] = {
  { 37, Kind::Slider,        "Intensity",            88, 140, 140,  12,   0,  100,      50,        1, 100, Prev,  true,  0,              0, kShown},
  { 30, Kind::Slider,        "Radius",               88, 121, 140,  12,   5,  160,      40,       10, 100, Prev,  true,  0,              0, kShown},
  { 36, Kind::CheckBox,      "",                     25, 121,  18,  18,  kR,   kR,       1,        1, 100, Prev,  true,  kCheckStyle,    0, kShown},
  { 19, Kind::CheckBox,      "Speedup",             198, 102,  70,  18,  kR,   kR,       1,        1, 100, Prev,  true,  kCheckStyle,    0, kShown},
  { 31, Kind::Slider,        "Range",                88,  87, 140,  12,   1,  100,      50,        1, 100, Prev,  true,  0,              0, kShown},
  { 34, Kind::Slider,        "Boost",                88,  68, 140,  12,   0,  100,      50,        1, 100, Prev,  true,  0,              0, kShown},
  { 38, Kind::CheckBox,      "",                     25,  68,  18,  18,  kR,   kR,       0,        1, 100, Prev,  true,  kCheckStyle,    0, kShown},
  { 35, Kind::Slider,        "Soften",               88,  49, 140,  12,   0,  100,      50,        1, 100, Prev,  true,  0,              0, kShown},
  { 32, Kind::Slider,        "Highlights",           88,  25, 140,  12,-100,  100,       0,        1, 100, Prev,  true,  0,              0, kShown},
  { 33, Kind::Slider,        "Shadows",              88,   6, 140,  12,-100,  100,       0,        1, 100, Prev,  true,  0,              0, kShown},
};

// Compress and Expand start at 100, the middle of their range of 0 to 200. The radius may be 0
// here, while control 30 on the adaptive page starts at 5.
inline constexpr Ctl kLocalPage[] = {
  { 29, Kind::Slider,        "Intensity",            88, 126, 140,  12,   0,  100,      50,        1, 100, Prev,  true,  0,              0, kShown},
  { 22, Kind::Slider,        "Radius",               88, 107, 140,  12,   0,  160,      40,       10, 100, Prev,  true,  0,              0, kShown},
  { 20, Kind::Slider,        "Compress",             88,  78, 140,  12,   0,  200,     100,        1, 100, Prev,  true,  0,              0, kShown},
  { 21, Kind::Slider,        "Expand",               88,  59, 140,  12,   0,  200,     100,        1, 100, Prev,  true,  0,              0, kShown},
  { 24, Kind::Slider,        "Soft Light",           88,  30, 140,  12,   0,  100,      50,        1, 100, Prev,  true,  0,              0, kShown},
  { 25, Kind::Slider,        "Shadows",              88,  11, 140,  12,   0,  100,       0,        1, 100, Prev,  true,  0,              0, kShown},
};

// A table of its own, because the rows of a tab control and of its pages belong to different
// groups, and the tab has to precede its pages in kGroups.
inline constexpr Ctl kTab8[] = {
  {  8, Kind::Tab,           kTab8Items,            501, 215, 299, 155,  kR,   kR,       0,        1, 100, Prev,  false, 3,              9, kShown},
};

// Sliders 42 and 99 have the same frame at (88, 25), and 99 starts hidden. Code that shows one of
// them has to hide the other, or they cover each other.
inline constexpr Ctl kGlobalPage[] = {
  {171, Kind::ImageButton,   "buttonmenu_simple2.bmp",  0,  95,  25,  25,  kR,   kR,       0,        1, 100, Prev,  false, kImageStyle,    0, kShown},
  { 46, Kind::Slider,        "Brighten",             88, 101, 140,  12,-300,  300,       0,      100, 200, Prev,  true,  0,              0, kShown},
  { 40, Kind::Slider,        "S-Contrast",           88,  82, 140,  12,-100,  100,       0,        1, 200, Prev,  true,  0,              0, kShown},
  { 44, Kind::Slider,        "H-Contrast",           88,  63, 140,  12,-100,  100,       0,        1, 200, Prev,  true,  0,              0, kShown},
  { 45, Kind::CheckBox,      "",                      0,  72,  18,  18,  kR,   kR,       0,        1, 100, Prev,  true,  kCheckStyle,    0, kShown},
  { 41, Kind::Slider,        "Stretch",              88,  44, 140,  12,   0,  128,       0,        1, 200, Prev,  true,  0,              0, kShown},
  { 42, Kind::Slider,        "Equalize",             88,  25, 140,  12,   0,  100,       0,        1, 100, Prev,  true,  0,              0, kShown},
  { 43, Kind::Slider,        "Polarize",             88,   6, 140,  12,-100,  100,       0,        1, 100, Prev,  true,  0,              0, kShown},
  { 99, Kind::Slider,        "Saturation",           88,  25, 140,  12,-100,  100,      10,        1, 200, Prev,  true,  0,              0, kHidden},
};

// Control 59 has the same caption, range and initial value as control 99 on the global page, but
// its own index and therefore its own value; setting one does not set the other.
inline constexpr Ctl kSaturationPage[] = {
  { 54, Kind::Popup,         kSatMethodItems,        88,  85, 135,  22,  kR,   kR,       0,        1, 100, Prev,  true,  kPopupStyle,    0, kShown},
  { 53, Kind::Label,         "Method",               54,   0,   0,  14,  kR,   kR,       0,        1, 100, None,  false, 1,              0, kShown},
  { 59, Kind::Slider,        "Saturation",           88,  63, 140,  12,-100,  100,      10,        1, 200, Prev,  true,  0,              0, kShown},
  { 58, Kind::Slider,        "Sat. Mask",            88,  44, 140,  12,   0,  100,       0,        1, 100, Prev,  true,  0,              0, kShown},
};

// Colour controls 52 and 55 stand on the same lines as sliders 51 and 50, at y 44 and 25. Their
// range ends at 16777215, which is 0xFFFFFF, so a value fits in 24 bits.
inline constexpr Ctl kMaskPage[] = {
  { 64, Kind::Slider,        "Fade",                 88, 101, 140,  12,   0,  100,       0,        1, 100, Prev,  true,  0,              0, kShown},
  { 60, Kind::Slider,        "Highlights",           88,  82, 140,  12,   0,  255,       0,        1, 100, Prev,  true,  0,              0, kShown},
  { 62, Kind::Slider,        "Shadows",              88,  63, 140,  12,   0,  255,       0,        1, 100, Prev,  true,  0,              0, kShown},
  { 51, Kind::Slider,        "Color1",               88,  44, 140,  12,   0,  128,       0,        1, 100, Prev,  true,  0,              0, kShown},
  { 52, Kind::ColorControl,  "",                      3,  44,  16,  16,   0, 16777215, 0x9EC8EE,  1, 100, Prev,  true,  0,              0, kShown},
  { 50, Kind::Slider,        "Color2",               88,  25, 140,  12,   0,  128,       0,        1, 100, Prev,  true,  0,              0, kShown},
  { 55, Kind::ColorControl,  "",                      3,  25,  16,  16,   0, 16777215, 0x9EC8EE,  1, 100, Prev,  true,  0,              0, kShown},
};

// The number of items, the style 4 and the four page groups of tab 9 in kGroups have to change
// together.
inline constexpr Ctl kTab9[] = {
  {  9, Kind::Tab,           kTab9Items,            501,  35, 299, 180,  kR,   kR,       0,        1, 100, Prev,  false, 4,              9, kShown},
};

// Frames of 88 and 86 follow tab 9's content rectangle; CreateCtls places them.
inline constexpr Ctl kHelpPage[] = {
  { 88, Kind::StaticText,    kHelpIntro,              0,   0,   0,   0,  kR,   kR,       0,        1, 100, Prev,  false, 4,              0, kShown},
  { 86, Kind::CheckBox,      "",                      0,   0,  18,  18,  kR,   kR,       1,        1, 100, None,  false, kCheckStyle,    0, kShown},
};

// The static texts 203 and 205 hold starting values that show the layout of the finished line.
// Pop-up 202 gets its range from its 15 items and pop-up 204 from its 4.
inline constexpr Ctl kHistoPage[] = {
  { 85, Kind::Histogram,     "",                      9,  82, 260,  58,  kR,   kR,       0,        1, 100, None,  false, 0,              0, kShown},
  {203, Kind::StaticText,    "Peak: 0  Mean: 0",      0,  63, 279,  14,  kR,   kR,       0,        1, 100, Prev,  false, 1,              0, kShown},
  {202, Kind::Popup,         kHistoChannelItems,      3,  39,  97,  22,  kR,   kR,       0,        1, 100, None,  false, 3,              0, kShown},
  {204, Kind::Popup,         kHistoStyleItems,      189,  39,  85,  22,  kR,   kR,       0,        1, 100, None,  false, kPopupStyle,    0, kShown},
  {205, Kind::StaticText,    "Shadows: 0%   Midtones: 0%   Highlights: 0%", 0, 20, 279, 14, kR, kR, 0, 1, 100, Prev, false, 1, 0, kShown},
};

// The rows 209, 208 and 197 are text lines to the right of the colour field 207. Row 197 starts
// empty, which is valid for a static text because its range does not depend on the text.
inline constexpr Ctl kInfoPage[] = {
  {206, Kind::CheckBox,      "Show Blown Highlights", 3, 120, 260,  18,  kR,   kR,       0,        1, 100, Prev,  false, kCheckStyle,    0, kShown},
  {207, Kind::ColorControl,  "",                      3,  80,  36,  36,   0, 16777215, 0x808080,  1, 100, Prev,  false, 0,              0, kShown},
  {209, Kind::StaticText,    "HSL: 0,0,0",           42,  97, 245,  14,  kR,   kR,       0,        1, 100, Prev,  false, 0,              0, kShown},
  {208, Kind::StaticText,    "RGB: 0,0,0  x: 0  y: 0",42, 80, 245,  14,  kR,   kR,       0,        1, 100, Prev,  false, 0,              0, kShown},
  {197, Kind::StaticText,    "",                     42,  63, 245,  14,  kR,   kR,       0,        1, 100, None,  false, 0,              0, kShown},
};

// None of these rows is scripted, although 47, 130, 132 and 138 have indices low enough for it.
// The labels 211, 213 and 227 are placed by way of the pop-ups 212, 214 and 228, so moving a
// pop-up is enough.
inline constexpr Ctl kPrefsPage[] = {
  {212, Kind::Popup,         kStartUpItems,         100, 120, 135,  22,  kR,   kR,       0,        1, 100, None,  false, kPopupStyle,    0, kShown},
  {211, Kind::Label,         "On Start Up",         212,   0,   0,  14,  kR,   kR,       0,        1, 100, None,  false, 2,              0, kShown},
  {214, Kind::Popup,         kResetItems,           100,  98, 135,  22,  kR,   kR,       0,        1, 100, None,  false, kPopupStyle,    0, kShown},
  {213, Kind::Label,         "On Reset",            214,   0,   0,  14,  kR,   kR,       0,        1, 100, None,  false, 2,              0, kShown},
  {228, Kind::Popup,         kLanguageItems,        100,  76, 135,  22,  kR,   kR,       0,        1, 100, None,  false, kPopupStyle,    0, kShown},
  {227, Kind::Label,         "Language",            228,   0,   0,  14,  kR,   kR,       0,        1, 100, None,  false, 2,              0, kShown},
  {219, Kind::CheckBox,      "Multi-CPU Off",         3,  55, 260,  18,  kR,   kR,       0,        1, 100, None,  false, kCheckStyle,    0, kShown},
  { 47, Kind::CheckBox,      "Histo Zoom",            3,  37, 130,  18,  kR,   kR,       1,        1, 100, None,  false, kCheckStyle,    0, kShown},
  {130, Kind::CheckBox,      "Instant Preview",     110,  37, 165,  18,  kR,   kR,       0,        1, 100, Prev,  false, kCheckStyle,    0, kShown},
  {132, Kind::CheckBox,      "FX Values",             3,  19, 130,  18,  kR,   kR,       0,        1, 100, None,  false, kCheckStyle,    0, kShown},
  {138, Kind::CheckBox,      "Log Settings",        110,  19, 130,  18,  kR,   kR,       0,        1, 100, None,  false, kCheckStyle,    0, kShown},
};

// Progress bar 252 and text 210 occupy nearly the same place at x 511, and the bar starts hidden.
// The zoom controls 91, 129 and 92 touch without a gap: 379 to 399, 399 to 479 and 479 to 499, so
// a change of one width moves its neighbours.
inline constexpr Ctl kBottomBar[] = {
  {229, Kind::CheckBox,      "Preview",               3,   7,  73,  18,  kR,   kR,       1,        1, 100, Prev,  false, kCheckStyle,    0, kShown},
  { 39, Kind::Popup,         kSplitItems,            80,   5, 109,  22,  kR,   kR,       0,        1, 100, Prev,  false, kPopupStyle,    0, kShown},
  {136, Kind::CheckBox,      "Multi",               192,   8,  68,  18,  kR,   kR,       0,        1, 100, Prev,  false, kCheckStyle,    0, kShown},
  {137, Kind::SquareButton,  "Fit",                 293,   7,  40,  20,  kR,   kR,       0,        1, 100, Prev,  false, 0,              1, kShown},
  {139, Kind::SquareButton,  "100%",                336,   7,  40,  20,  kR,   kR,       0,        1, 100, Prev,  false, 0,              1, kShown},
  { 91, Kind::SquareButton,  "-",                   379,   7,  20,  20,  kR,   kR,       0,        1, 100, Prev,  false, 0,              1, kShown},
  {129, Kind::Popup,         kZoomItems,            399,   4,  80,  22,  kR,   kR,      15,        1, 100, Prev,  false, 3,              1, kShown},
  { 92, Kind::SquareButton,  "+",                   479,   7,  20,  20,  kR,   kR,       0,        1, 100, Prev,  false, 0,              1, kShown},
  {252, Kind::Progress,      "",                    511,   9, 100,  13,  kR,   kR,       0,        1, 100, Prev,  false, 0,              1, kHidden},
  {210, Kind::StaticText,    "700 ms-> 2.9 s",      511,  10, 100,  14,  kR,   kR,       0,        1, 100, None,  false, 0,              1, kShown},
  {255, Kind::PushButton,    "OK",                  715,   4,  70,  24,  kR,   kR,       0,        1, 100, Ok,    false, 0,             33, kShown},
  {254, Kind::PushButton,    "Cancel",              639,   4,  70,  24,  kR,   kR,       0,        1, 100, Cancel,false, 0,             33, kShown},
  { 89, Kind::HelpButton,    "?",                   612,   4,  21,  23,  kR,   kR,       0,        1, 100, None,  false, 0,             33, kShown},
};
// clang-format on

// Controls created without the usual properties 512.
constexpr int propertiesOf(int n) { return n == 252 ? 0 : 512; }

// One page of a tab control, or the content view (tab -1).
struct Group {
  // tab is the index of a tab control and page the position of one of its items, counted from 0.
  // In kGroups a tab's own row comes in an earlier group than its pages; keep it so, since a page
  // needs its tab to exist.
  int tab, page;
  // A view of a static table, not a copy. The same tab -1 may occur in several groups, so the
  // content view's controls are spread over four of them.
  std::span<const Ctl> rows;
};

// Creation order.
inline constexpr Group kGroups[] = {
    {-1, -1, kTopBar},   {7, 0, kMixPage},        {7, 1, kDynamicPage}, {7, 2, kAdaptivePage},
    {7, 3, kLocalPage},  {-1, -1, kTab8},         {8, 0, kGlobalPage},  {8, 1, kSaturationPage},
    {8, 2, kMaskPage},   {-1, -1, kTab9},         {9, 0, kHelpPage},    {9, 1, kHistoPage},
    {9, 2, kInfoPage},   {9, 3, kPrefsPage},      {-1, -1, kBottomBar},
};

// Also the size of the duplicate check in checkTable and of Values, so an index can be used
// directly as a subscript.
constexpr int kControlCount = 256;
constexpr int kSettingsValues = 256;  // entries 0..256 per slot

// Controls that get no hover-help tracking rectangle.
inline constexpr int kNoTrackingArea[] = {86,  88,  202, 203, 85,  204, 205, 206, 207, 208, 209,
                                          211, 212, 213, 214, 227, 228, 219, 132, 47,  138};

// A plain search through the list. Controls it does not name, including unknown indices, give
// false.
constexpr bool dontAddTrackingArea(int n) {
  for (int k : kNoTrackingArea)
    if (k == n) return true;
  return false;
}

// Visits the rows in creation order and hands over references into the static tables, so a
// callback may keep their addresses. There is no early exit: the lookups below run through every
// row, which is cheap at this size and works in constant expressions.
template <typename F>
constexpr void forEachCtl(F&& f) {
  for (const Group& g : kGroups)
    for (const Ctl& c : g.rows) f(c, g);
}

// Returns null for an index that no row has. The pointer refers to a static table and stays valid
// for the whole run. With duplicates the last row would win, but checkTable rules them out.
constexpr const Ctl* findCtl(int n) {
  const Ctl* hit = nullptr;
  forEachCtl([&](const Ctl& c, const Group&) {
    if (c.n == n) hit = &c;
  });
  return hit;
}

// Tab and page of control n, or {-1, -1} for the content view or an unknown index.
constexpr std::pair<int, int> pageOf(int n) {
  // For instance, control 46 gives {8, 0}, while tab control 8 itself gives {-1, -1}. As an
  // unknown index gives the same answer, use hasCtl where the difference matters.
  std::pair<int, int> where{-1, -1};
  forEachCtl([&](const Ctl& c, const Group& g) {
    if (c.n == n) where = {g.tab, g.page};
  });
  return where;
}

// Both ends belong to the range.
struct Range {
  int min, max;
};

// The range a loaded value is clamped into: the row's own, else what the kind allows.
constexpr Range rangeOf(const Ctl& c) {
  // A row's own bounds take precedence over its kind, whatever the kind is.
  if (c.min != kNoRange) return {c.min, c.max};
  switch (c.kind) {
    case Kind::Popup:
    case Kind::Tab:
    case Kind::Segmented:
      // The last valid index is one less than the item count: the eight entries of kModeItems, two
      // separators included, give 0 to 7. Separator lines are thus inside the range;
      // clampToControl steps off them.
      return {0, itemCount(c.text) - 1};
    case Kind::CheckBox:
    case Kind::ImageCheckBox:
      return {0, 1};
    default:
      // Reached by kinds such as buttons, static texts, labels and the progress bar when their row
      // has no bounds.
      return {0, 255};
  }
}

constexpr bool hasCtl(int n) {
  bool found = false;
  forEachCtl([&](const Ctl& c, const Group&) { found |= c.n == n; });
  return found;
}

// Returns 0 for an unknown index, which makes checkTable reject any page assigned to a tab that
// does not exist. For a control without a list it returns 1.
constexpr int itemsOf(int n) {
  int items = 0;
  forEachCtl([&](const Ctl& c, const Group&) {
    if (c.n == n) items = itemCount(c.text);
  });
  return items;
}

// Evaluated by the compiler through the static_assert below, so it costs nothing at run time. It
// collects the result in one flag instead of stopping at the first bad row.
constexpr bool checkTable() {
  bool seen[kControlCount] = {};
  bool ok = true;
  forEachCtl([&](const Ctl& c, const Group& g) {
    // The bounds are tested before seen is read, and the order matters: reading outside the array
    // is not allowed in a constant expression and would end the evaluation with a different error.
    if (c.n < 0 || c.n >= kControlCount || seen[c.n]) ok = false;
    else seen[c.n] = true;
    Range r = rangeOf(c);
    // Applies to every row, so a row without bounds also needs an init that its kind accepts, such
    // as 0 or 1 for a check box.
    if (r.min > r.max || c.init < r.min || c.init > r.max) ok = false;
    // Pop-ups are left out here, since their style column holds flags and not an item count.
    if ((c.kind == Kind::Tab || c.kind == Kind::Segmented) && itemCount(c.text) != c.style) ok = false;
    // A label's x is the index of its anchor, so a typing error there is caught here unless it
    // happens to name another control.
    if (c.kind == Kind::Label && !hasCtl(c.x)) ok = false;
    if (c.scripted && c.n > 239) ok = false;
    // Catches a page number past the tab's last item. A tab item for which no group exists is not
    // noticed, so a new item needs its group added by hand.
    if (g.tab >= 0 && g.page >= itemsOf(g.tab)) ok = false;
  });
  return ok;
}
// A row that breaks one of the rules stops the build. The message does not say which row it was,
// so add rows in small steps.
static_assert(checkTable(), "control table: duplicate index, bad range, item count or page");

// Whether item i of a '|'-separated list is a separator line ("--...").
constexpr bool isSeparatorItem(const char* list, int i) {
  // Skips i bars and then looks at the first two characters. For kModeItems and i = 1 it stops
  // behind "Novice Mode|" and finds "--". If i is past the last item it stops at the terminating
  // zero, and the result is false without reading further.
  for (; i > 0 && *list; ++list)
    if (*list == '|') --i;
  return list[0] == '-' && list[1] == '-';
}

// A value read from a file or script, limited to what control n accepts: into its range, and off
// a pop-up's separator lines onto the item before; entries of no control pass.
constexpr int clampToControl(int n, int v) {
  // Entries without a row, such as 256, are returned unchanged, because no range is known for
  // them.
  const Ctl* c = findCtl(n);
  if (!c) return v;
  const Range r = rangeOf(*c);
  // The range comes first, so the separator test below works on an index that exists in the list.
  // For control 129 the value 99 becomes 15, which is Fit, and -5 becomes 0.
  v = v < r.min ? r.min : v > r.max ? r.max : v;
  // For control 0 the value 6 is a separator and becomes 5, Local Contrast; for control 129 the
  // value 14 becomes 13. The loop stops at 0 at the latest, so the result stays within the range.
  if (c->kind == Kind::Popup)
    while (v > 0 && isSeparatorItem(c->text, v)) --v;
  return v;
}
// Guards the list against an entry lost or added by accident; an intended change has to update
// this number too.
static_assert(std::size(kNoTrackingArea) == 21);

// Settings-store entries that hold no control value.
constexpr int kSlotEntry = 230, kStoredEntry = 256;

// Control values as the settings store and the render see them.
using Values = std::array<int, kControlCount>;

}  // namespace tenebrix
