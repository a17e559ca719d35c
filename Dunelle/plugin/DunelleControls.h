// The Dunelle dialog as data: every control with its kind, text, frame, range, initial value,
// divisor, action, style and page. CreateCtls walks these tables in order.
#pragma once

#include <climits>
#include <span>

namespace dunelle {

// Values of the framework's control kinds; Label is a static text beside an anchor control
// (x = the anchor, y = placement: 0 left of it, 2 right of it).
enum class Kind : int {
  Slider = 1, PushButton = 6, CheckBox = 7, Preview = 10, Popup = 12, Progress = 14, StaticText = 16,
  SquareButton = 26, Tab = 28, ImageCheckBox = 31, ImageButton = 32, HelpButton = 35, ColorControl = 37,
  Histogram = 40, Label = 1000,
};
// Unscoped, unlike Kind, so that a row can put Prev or Ok straight into the int field action of
// Ctl without a cast.
enum Act : int { None = 1, Cancel = 2, Ok = 3, Prev = 4 };
// Stands in both min and max of a row. It has to be a number no real bound uses, and 0 would not
// do: the contrast slider 40 really starts at 0, and sliders 8 and 13 really start at -300.
constexpr int kR = INT_MIN;  // range left to the kind

// One row of the tables below. Rows are filled by position, so the field order here is the column
// order there; a field added in the middle would shift every value after it. The row {46, Label,
// "Source:", 30, 0, ...} is control 46, placed to the left of control 30, not at pixel 30.
struct Ctl {
  // The number by which the plugin's code reads and sets the control, and the position of its
  // value in a settings file. It must be unique across all tables, because findCtl returns the
  // first match, and renumbering a control would make older files load into the wrong one.
  int n;
  Kind kind;
  const char* text;
  int x, y, w, h;
  // min, max and init are in stored units, before div is applied: slider 40 starts at 20 with div
  // 100, which is 0.2. For a pop-up, init is the index of the chosen item.
  int min, max, init, div;
  int action, style, exstyle, state, properties;
};

// Items are split at the bar, and a "--" separator takes an index of its own. So Off is 0, the
// separator 1 and Autodetect 2, which is why code that turns the cast correction on sets control
// 60 to 2. Inserting an item moves all later indices, both in the handlers and in stored settings.
inline constexpr char kCastTypes[] =
    "Off|--|Autodetect|Standard|Green Cast|Red/Orange Cast|--|Standard Light|Special Case|Old Photo|Extreme Cast";
// The indices are 0 RGB, 1 HSL, 2 Lab, 3 YCbCr and, past the separator at 4, 5 for
// ColorTemperature. The handlers of sliders 5 to 7 branch on these numbers.
inline constexpr char kColourModels[] = "RGB|HSL|Lab|YCbCr|--|ColorTemperature";
// Off is 0, Mild to Extreme are 2 to 6, and Manual is 8 because of the second separator at 7. The
// click handler of control 20 treats everything up to 6 as a fixed level and gives slider 40
// another range above that.
inline constexpr char kAutoContrast[] = "Off|--|Mild|Normal|Strong|Intense|Extreme|--|Manual";
inline constexpr char kExposureFix[] =
    "Off|--|Autodetect|Enhance Shadows|Balance Midtones|Fix Highlights|--|Mild|Normal|Strong|Intense|Extreme";
inline constexpr char kSatMethods[] = "Normal|--|Median|Luminance|Intensity|--|Red|Green|Blue|Cyan|Magenta|Yellow";
// There are no separators here, so the indices run straight from 0 for RGB to 16 for Highlights.
inline constexpr char kHistoChannels[] =
    "RGB|Intensity|Luminosity|Red|Green|Blue|Hue|Saturation|Lightness|Colors|Cyan|Magenta|Yellow|Black|White|"
    "Shadows|Highlights";
inline constexpr char kHistoStyles[] = "Filled|Gradient|Line|Dot";
// OnFilterStart switches on this index in control 11: 0 keeps what the settings file brought, 1
// and 2 apply the defaults or the neutral state, 3 reads the logged settings, and 4 to 7 ask for a
// measurement.
inline constexpr char kStartUp[] =
    "Previous Settings|Default Settings|Original Image|Logged Settings|Auto1|Auto2|Auto3|Auto4";
// loadByReset takes this index as its choice, and the menu on the Reset button passes 2 to 4 to
// the same method, so the order of the items is part of the code.
inline constexpr char kOnReset[] = "Default Settings|Original Image|Previous Settings|Own Defaults|Logged Settings";
// The order must agree with kLanguageNames in the plugin's source: the value of control 79 indexes
// both lists, from 0 to 6.
inline constexpr char kLanguages[] = "English|German|Dutch|French|Spanish|Portugue|Romanian";
// With the separators counted, 2 to 5 are the plain split views, 7 and 8 the cast types, 9 Adjust
// Cast, 11 to 14 the hue and temperature stripes and grids, and 16 the exposure stripes. The
// handlers test ranges of these numbers, for example 11 to 14 for views from which a colour can be
// picked.
inline constexpr char kSplitViews[] =
    "Split View Off|--|Right View|Left View|Bottom View|Top View|--|Cast Types Vert.|Cast Types Horiz.|Adjust Cast|--|"
    "Hue Stripes|Color Temp. Stripes|Hue Grid|Color Temp. Grid|--|Exposure Stripes";
// Fit has index 15, since the separator takes 14. The Fit button sets control 87 to 15 and the
// 100% button sets it to 0.
inline constexpr char kZoomItems[] = "100%|50%|33%|25%|20%|16%|14%|12%|11%|10%|9%|8%|7%|6%|--|Fit";

constexpr int kPopupStyle = 3, kWidePopupStyle = 2097155, kCheckStyle = 3, kImageStyle = 258, kSwatchStyle = 256;

// One page of controls: its tab control and page, -1 for the content view.
struct Page {
  // The page counts from 0 within its tab. The span only refers to a table and owns nothing; it
  // stays valid because the tables live as long as the program.
  int tab, page;
  std::span<const Ctl> rows;
};

// clang-format off
//  n    kind                 text                     x    y    w    h    min   max       init      div act   style            ex  state props
inline constexpr Ctl kTop[] = {
  {253, Kind::Preview,       "",                       3,  35, 496, 530,  kR,   kR,        0,        1, Prev, 0,               18, 3, 512},
  {199, Kind::ImageCheckBox, "hand_off.bmp",         411, 568,  22,  22,  kR,   kR,        0,        1, Prev, kImageStyle,      9, 3, 512},
  {200, Kind::ImageCheckBox, "marqee_on.bmp",        433, 568,  22,  22,  kR,   kR,        0,        1, Prev, kImageStyle,      9, 3, 512},
  {201, Kind::ImageCheckBox, "eyedropper_off.bmp",   455, 568,  22,  22,  kR,   kR,        0,        1, Prev, kImageStyle,      9, 3, 512},
  {202, Kind::ImageCheckBox, "splitdrag_off.bmp",    477, 568,  22,  22,  kR,   kR,        0,        1, Prev, kImageStyle,      9, 3, 512},
  { 31, Kind::Popup,         "0|1|2|3|4|5|6|7",        0,   0, 180,  20,  kR,   kR,        5,        1, Prev, kPopupStyle,      0, 0, 512},
  { 68, Kind::ImageButton,   "buttonmenu_simple2.bmp",504, 569,  25,  25,  kR,   kR,        0,        1, Prev, 0,                9, 3, 512},
  { 28, Kind::Popup,         "Easy Mode|Expert Mode",574, 569, 145,  22,  kR,   kR,        1,        1, Prev, kWidePopupStyle,  9, 3, 512},
  { 64, Kind::Label,         "Mode",                  28,   0,   0,  14,  kR,   kR,        0,        1, None, 1,                9, 3, 512},
  { 73, Kind::PushButton,    "Reset",                730, 569,  65,  28,  kR,   kR,        0,        1, Prev, 0,                9, 3, 512},
  {101, Kind::Tab,           "Cast|Color",           501, 405, 299, 160,  kR,   kR,        0,        1, Prev, 2,                9, 3, 512},
};
// The five Auto buttons must keep the consecutive numbers 74 to 78, because onAuto subtracts 74 to
// index its list of methods. A label row such as 61 stands after the row of its anchor, here 60,
// so the anchor is created first; the same holds in the other tables.
inline constexpr Ctl kCast[] = {
  { 74, Kind::SquareButton,  "Auto&1",                12, 102,  45,  18,  kR,   kR,        0,        1, Prev, 0,                0, 3, 512},
  { 75, Kind::SquareButton,  "Auto&2",                64, 102,  45,  18,  kR,   kR,        0,        1, Prev, 0,                0, 3, 512},
  { 76, Kind::SquareButton,  "Auto&3",               116, 102,  45,  18,  kR,   kR,        0,        1, Prev, 0,                0, 3, 512},
  { 77, Kind::SquareButton,  "Auto&4",               168, 102,  45,  18,  kR,   kR,        0,        1, Prev, 0,                0, 3, 512},
  { 78, Kind::SquareButton,  "Auto&5",               220, 102,  45,  18,  kR,   kR,        0,        1, Prev, 0,                0, 3, 512},
  { 60, Kind::Popup,         kCastTypes,              83,  74, 130,  22,  kR,   kR,        2,        1, Prev, kPopupStyle,      0, 3, 512},
  { 61, Kind::Label,         "Cast Type",             60,   0,   0,  14,  kR,   kR,        0,        1, None, 2,                0, 3, 512},
  { 21, Kind::CheckBox,      "Precise",              213,  77,  70,  18,  kR,   kR,        1,        1, Prev, kCheckStyle,      0, 3, 512},
  {  4, Kind::Slider,        "Adjust Cast",           83,  56, 140,  12, -100,  100,       0,        1, Prev, 0,                0, 3, 512},
  { 81, Kind::Slider,        "Highlights",            83,  38, 140,  12, -100,  100,       0,        1, Prev, 0,                0, 3, 512},
  { 82, Kind::Slider,        "Shadows",               83,  20, 140,  12, -100,  100,       0,        1, Prev, 0,                0, 3, 512},
  { 94, Kind::StaticText,    "Cast",                   0,   0, 279,  14,  kR,   kR,        0,        1, Prev, 1,                0, 3, 512},
};
// Sliders 5 to 7 serve all colour models. The rows describe the RGB state; a change of model
// rewrites labels, defaults and, for the temperature, the range of slider 5. Swatch 30 holds the
// source colour and 32 the target, both starting at the mid grey 0x808080.
inline constexpr Ctl kColour[] = {
  { 30, Kind::ColorControl,  "",                      83,  92,  27,  27,   0, 16777215, 0x808080,  1, Prev, kSwatchStyle,     0, 3, 512},
  { 46, Kind::Label,         "Source:",               30,   0,   0,  14,  kR,   kR,        0,        1, None, 2,                0, 3, 512},
  { 23, Kind::ImageCheckBox, "Balance_sel.bmp",      136,  96,  34,  18,  kR,   kR,        1,        1, Prev, kImageStyle,      0, 3, 512},
  { 32, Kind::ColorControl,  "",                     223,  92,  27,  27,   0, 16777215, 0x808080,  1, Prev, kSwatchStyle,     0, 3, 512},
  { 48, Kind::Label,         "Target:",               32,   0,   0,  14,  kR,   kR,        0,        1, None, 2,                0, 3, 512},
  { 62, Kind::Popup,         kColourModels,           83,  64, 140,  22,  kR,   kR,        0,        1, Prev, kPopupStyle,      0, 3, 512},
  { 63, Kind::Label,         "Color Model",           62,   0,   0,  14,  kR,   kR,        0,        1, None, 2,                0, 3, 512},
  { 44, Kind::Label,         "------",                62,   2,   0,  14,  kR,   kR,        0,        1, None, 0,                0, 3, 512},
  {  5, Kind::Slider,        "Red",                   83,  46, 140,  12,   0,  255,      128,        1, Prev, 0,                0, 3, 512},
  {  6, Kind::Slider,        "Green",                 83,  28, 140,  12,   0,  255,      128,        1, Prev, 0,                0, 3, 512},
  {  7, Kind::Slider,        "Blue",                  83,  10, 140,  12,   0,  255,      128,        1, Prev, 0,                0, 3, 512},
};
// A table of its own, so that tab 103 is created on the content view before the two tables whose
// pages lie inside it.
inline constexpr Ctl kTab103[] = {
  {103, Kind::Tab,           "Brightness|Extras",    501, 230, 299, 175,  kR,   kR,        0,        1, Prev, 2,                9, 3, 512},
};
// The range and divisor of slider 40 given here fit the levels up to 6 of pop-up 20. Choosing a
// higher one changes them at run time to -100 to 100 with divisor 1.
inline constexpr Ctl kBrightness[] = {
  { 20, Kind::Popup,         kAutoContrast,           83, 111, 110,  22,  kR,   kR,        3,        1, Prev, kPopupStyle,      0, 3, 512},
  { 26, Kind::Label,         "Auto Contrast",         20,   0,   0,  14,  kR,   kR,        0,        1, None, 2,                0, 3, 512},
  { 33, Kind::CheckBox,      "Boost",                193, 114, 100,  18,  kR,   kR,        0,        1, Prev, kCheckStyle,      0, 3, 512},
  { 40, Kind::Slider,        "Contrast (%)",          83,  94, 140,  12,   0, 1500,       20,      100, Prev, 0,                0, 3, 512},
  {  9, Kind::Popup,         kExposureFix,            83,  67, 130,  22,  kR,   kR,        3,        1, Prev, kPopupStyle,      0, 3, 512},
  { 45, Kind::Label,         "Exposure Fix",           9,   0,   0,  14,  kR,   kR,        0,        1, None, 2,                0, 3, 512},
  {  8, Kind::Slider,        "Exposure (EV)",         83,  50, 140,  12, -300,  300,       20,      100, Prev, 0,                0, 3, 512},
  { 13, Kind::Slider,        "Sensitivity",           83,  33, 140,  12, -300,  300,       20,      100, Prev, 0,                0, 3, 512},
  { 49, Kind::CheckBox,      "Sat &Fix",              20,  10, 140,  18,  kR,   kR,        0,        1, Prev, kCheckStyle,      0, 3, 512},
  { 24, Kind::CheckBox,      "Histo Fix",            149,  10, 150,  18,  kR,   kR,        0,        1, Prev, kCheckStyle,      0, 3, 512},
};
// The range of -64 to 64 on the four tone sliders also keeps their tint valid: sliderColours adds
// 191 or 64, which gives greys from 127 to 255 or from 0 to 128.
inline constexpr Ctl kExtras[] = {
  { 41, Kind::Slider,        "Highlights",            83, 115, 140,  12,  -64,   64,       0,        1, Prev, 0,                0, 3, 512},
  { 51, Kind::Slider,        "H-Contrast",            83,  97, 140,  12,  -64,   64,       0,        1, Prev, 0,                0, 3, 512},
  { 43, Kind::Slider,        "Shadows",               83,  79, 140,  12,  -64,   64,       0,        1, Prev, 0,                0, 3, 512},
  { 52, Kind::Slider,        "S-Contrast",            83,  61, 140,  12,  -64,   64,       0,        1, Prev, 0,                0, 3, 512},
  { 54, Kind::Popup,         kSatMethods,             83,  33, 100,  22,  kR,   kR,        0,        1, Prev, kPopupStyle,      0, 3, 512},
  { 53, Kind::Label,         "Sat. Method",           54,   0,   0,  14,  kR,   kR,        0,        1, None, 2,                0, 3, 512},
  { 55, Kind::Slider,        "Saturation",            83,  15, 140,  12, -100,  100,       0,        1, Prev, 0,                0, 3, 512},
};
// Four pages, of which the tables fill only 1 to 3. Page 0 gets the help text box and its check
// box from CreateCtls, when this row has been created.
inline constexpr Ctl kTab105[] = {
  {105, Kind::Tab,           "Help|Histo|Info|Prefs",501,  46, 299, 184,  kR,   kR,        0,        1, Prev, 4,                9, 3, 512},
};
// CreateCtls connects the histogram as soon as row 98 exists and passes the other controls by
// number, so a new number here must be changed in that call too.
inline constexpr Ctl kHisto[] = {
  { 98, Kind::Histogram,     "",                       9,  74, 260,  70,  kR,   kR,        0,        1, None, 13,               0, 3,   0},
  { 92, Kind::StaticText,    "Peak: 0  Mean: 0",       0,  57, 279,  14,  kR,   kR,        0,        1, Prev, 1,                0, 3, 512},
  { 93, Kind::Popup,         kHistoChannels,           3,  28, 100,  22,  kR,   kR,        0,        1, None, kPopupStyle,      0, 3, 512},
  { 89, Kind::Popup,         kHistoStyles,           189,  28,  85,  22,  kR,   kR,        0,        1, None, kWidePopupStyle,  0, 3, 512},
  { 88, Kind::StaticText,    "Shadows: 0%   Midtones: 0%   Highlights: 0%", 0, 9, 279, 14, kR, kR, 0, 1, Prev, 1,      0, 3, 512},
};
// Swatch 18 and the texts 95 and 96 are read-outs that onPreview rewrites as the mouse moves, but
// only while this page is in front. Text 197 is filled at the start of a render.
inline constexpr Ctl kInfo[] = {
  { 17, Kind::CheckBox,      "Show Blown Highlights",  0, 110, 260,  18,  kR,   kR,        0,        1, Prev, kCheckStyle,      0, 3, 512},
  { 39, Kind::CheckBox,      "B/W",                    0,  90,  44,  18,  kR,   kR,        0,        1, Prev, 4099,             0, 3, 512},
  { 18, Kind::ColorControl,  "",                       0,  50,  36,  36,   0, 16777215, 0x808080,  1, None, 0,                0, 3, 512},
  { 96, Kind::StaticText,    "HSL: 0,0,0",            39,  67, 245,  14,  kR,   kR,        0,        1, Prev, 0,                0, 3, 512},
  { 95, Kind::StaticText,    "RGB: 0,0,0  x: 0  y: 0",39,  50, 245,  14,  kR,   kR,        0,        1, Prev, 0,                0, 3, 512},
  {197, Kind::StaticText,    "",                       0,  31, 245,  14,  kR,   kR,        0,        1, None, 0,                0, 3, 512},
};
// The initial language 0 is only a starting point: OnFilterStart replaces it from the settings
// file or, where that cannot be read, from the locale.
inline constexpr Ctl kPrefs[] = {
  { 11, Kind::Popup,         kStartUp,               100, 110, 135,  22,  kR,   kR,        0,        1, None, kPopupStyle,      0, 3, 512},
  { 85, Kind::Label,         "On Start Up:",          11,   0,   0,  14,  kR,   kR,        0,        1, None, 2,                0, 3, 512},
  { 34, Kind::Popup,         kOnReset,               100,  88, 135,  22,  kR,   kR,        0,        1, None, kPopupStyle,      0, 3, 512},
  { 86, Kind::Label,         "On Reset:",             34,   0,   0,  14,  kR,   kR,        0,        1, None, 2,                0, 3, 512},
  { 79, Kind::Popup,         kLanguages,             100,  66, 135,  22,  kR,   kR,        0,        1, None, kPopupStyle,      0, 3, 512},
  { 69, Kind::Label,         "Language:",             79,   0,   0,  14,  kR,   kR,        0,        1, None, 2,                0, 3, 512},
  { 83, Kind::CheckBox,      "B/W Before Correction",  3,  45, 130,  18,  kR,   kR,        0,        1, Prev, kCheckStyle,      0, 3, 512},
  { 38, Kind::CheckBox,      "Log Settings",         160,  45, 130,  18,  kR,   kR,        0,        1, Prev, kCheckStyle,      0, 3, 512},
  { 56, Kind::CheckBox,      "Histo Zoom",             3,  27, 130,  18,  kR,   kR,        1,        1, Prev, kCheckStyle,      0, 3, 512},
  { 27, Kind::CheckBox,      "Instant Preview",      160,  27, 130,  18,  kR,   kR,        1,        1, Prev, kCheckStyle,      0, 3, 512},
};
// The progress bar 252 and the text 112 share one frame on purpose of layout, so moving one means
// moving the other. Controls 25, 12 and 29 do not stay at the x given here: MoveControls centres
// them between 229 and 138.
inline constexpr Ctl kBottom[] = {
  {229, Kind::CheckBox,      "Preview",                3,   7,  73,  18,  kR,   kR,        1,        1, Prev, kCheckStyle,      0, 3, 512},
  { 25, Kind::Popup,         kSplitViews,             77,   3, 127,  22,  kR,   kR,        0,        1, Prev, kPopupStyle,      0, 3, 512},
  { 12, Kind::CheckBox,      "Multi",                204,   7,  63,  18,  kR,   kR,        0,        1, Prev, 4099,             0, 3, 512},
  { 29, Kind::CheckBox,      "Neutral",              267,   7,  62,  18,  kR,   kR,        0,        1, Prev, 4099,             0, 3, 512},
  {138, Kind::SquareButton,  "Fit",                  332,   7,  40,  18,  kR,   kR,        0,        1, Prev, 0,                1, 3, 512},
  {139, Kind::SquareButton,  "100%",                 375,   7,  40,  18,  kR,   kR,        0,        1, Prev, 0,                1, 3, 512},
  { 90, Kind::SquareButton,  "-",                    418,   7,  18,  18,  kR,   kR,        0,        1, Prev, 0,                1, 3, 512},
  { 87, Kind::Popup,         kZoomItems,             436,   4,  72,  22,  kR,   kR,        0,        1, Prev, kPopupStyle,      1, 3, 512},
  { 91, Kind::SquareButton,  "+",                    508,   7,  18,  18,  kR,   kR,        0,        1, Prev, 0,                1, 3, 512},
  {252, Kind::Progress,      "",                     528,   9,  82,  14,  kR,   kR,        0,        1, Prev, 0,                1, 3,   0},
  {112, Kind::StaticText,    "",                     528,   9,  82,  14,  kR,   kR,        0,        1, Prev, 0,                1, 3, 512},
  {255, Kind::PushButton,    "OK",                   715,   4,  70,  24,  kR,   kR,        0,        1, Ok,   0,               33, 3, 512},
  {254, Kind::PushButton,    "Cancel",               639,   4,  70,  24,  kR,   kR,        0,        1, Cancel, 0,             33, 3, 512},
  {100, Kind::HelpButton,    "?",                    612,   4,  21,  23,  kR,   kR,        0,        1, None, 0,               33, 3, 512},
};
// clang-format on

// In creation order: the top bar and tab 101, its pages, tab 103 and its pages, tab 105 and its
// pages, the bottom bar. The help text box 47 and its check box 59 are placed from tab 105.
inline constexpr Page kPages[] = {
    {-1, -1, kTop}, {101, 0, kCast}, {101, 1, kColour}, {-1, -1, kTab103}, {103, 0, kBrightness},
    {103, 1, kExtras}, {-1, -1, kTab105}, {105, 1, kHisto}, {105, 2, kInfo}, {105, 3, kPrefs}, {-1, -1, kBottom},
};

// Controls shown only in Expert mode.
inline constexpr int kExpertOnly[] = {77, 78, 21, 4, 94, 81, 82, 40, 13, 8, 49, 24};

// The row of control n, or null.
inline const Ctl* findCtl(int n) {
  // A linear search over all pages. Labels are found as well, because they have numbers of their
  // own, and the pointer returned refers to static data that must not be freed.
  for (const Page& p : kPages)
    for (const Ctl& c : p.rows)
      if (c.n == n) return &c;
  // Controls created outside the tables, such as 47 and 59, end here. Reading a settings file and
  // Undo use this to skip numbers that have no row.
  return nullptr;
}

}  // namespace dunelle
