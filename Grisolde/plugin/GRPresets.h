// The built-in looks as one code space, code = 100 x category + item, and the tables behind it.
// Applying a code writes control values and table cells of the record; what the dialog must do
// afterwards (effect pop-ups to refresh, the highlighted tile, shown and hidden controls) comes
// back as a list of follow-ups.
#pragma once

#include <utility>
#include <vector>

#include "GRTypes.h"

namespace grisolde {

// clang-format off
// 70 Intensity, 71 Size
inline constexpr int kFilmGrain[6][2] = {
    {10, 0},  // 201 ISO 100
    {18, 0},  // 202 ISO 200
    {25, 2},  // 203 ISO 400
    {37, 5},  // 204 ISO 800
    {50, 10},  // 205 ISO 1600
    {75, 15},  // 206 ISO 3200
};
// 142..148: red, orange, yellow, green, cyan, blue, magenta
inline constexpr int kFilms[57][7] = {
    {-50, 45, 55, 75, 55, 75, 100},  // 304 Agfa APX
    {-40, 25, 60, 85, 45, 80, 80},  // 305 Agfa Scala
    {-50, -25, 15, 0, -50, 20, 10},  // 306 Fuji Neopan Acros
    {-50, -40, 0, -10, -20, 40, 10},  // 307 Fuji Neopan
    {-50, -35, 0, 10, -30, -10, -40},  // 308 Illford Delta
    {-25, 90, 75, 55, 45, 10, -50},  // 309 Illford FP4 Plus
    {-40, 10, 70, 55, 45, 30, -10},  // 310 Illford HP5 Plus
    {-100, -100, -100, 10, 60, 80, 0},  // 311 Illford Ortho Plus
    {-50, 0, 80, 50, 35, 0, -70},  // 312 Illford PAN F Plus
    {-40, 10, 75, 70, 50, 40, -30},  // 313 Illford XP2 Super
    {-45, -10, 15, 30, -10, -30, -100},  // 314 Kodak BW CN
    {-35, 10, 25, 40, 25, 65, -50},  // 315 Kodak PLUS-X
    {-35, 0, 10, 20, 0, 25, 50},  // 316 Kodak TMAX
    {-25, 15, 35, 40, 25, 45, 60},  // 317 Kodak TRI-X
    {25, 35, 40, 45, 35, 65, 100},  // 318 Rollei R3
    {},  // 319
    {-100, 40, 25, 0, -10, 0, 20},  // 320 Adox CHS 50
    {25, 10, 40, -25, -10, 0, -15},  // 321 Adox CHS 100
    {20, 35, 0, 20, 0, 10, 20},  // 322 Adox CHS 100 PL
    {-100, 35, -10, 20, -45, -20, 10},  // 323 Adox CMS 20
    {70, 40, 20, -10, -5, 0, -35},  // 324 Classicpan
    {-75, 40, 25, 0, -15, -25, -40},  // 325 Fomapan Classic
    {70, 40, 25, 0, -15, -25, -40},  // 326 Fomapan
    {60, 40, 25, 0, -10, 0, -40},  // 327 Fortepan
    {50, 20, 10, 0, 0, 35, 70},  // 328 Kodak Tech Pan
    {-50, 35, 25, 0, -25, -15, -35},  // 329 Kodak PORTRA
    {-100, -100, -50, -10, 0, 25, 50},  // 330 Kodak Copy Film
    {25, 10, 15, 0, 15, 35, 50},  // 331 Maco Cube
    {-100, 0, 25, 15, 25, 30, 10},  // 332 Maco PO
    {-100, 35, 0, -30, -45, -10, 40},  // 333 Polaroid 54
    {-100, 40, 50, 10, -25, 10, 30},  // 334 Polaroid 55
    {-100, -20, 30, 45, 25, 65, 40},  // 335 Rollei Ortho
    {-75, 10, 20, -10, -15, -20, 50},  // 336 Rollei Retro
    {},  // 337
    {100, 75, 15, 0, 10, 25, 15},  // 338 Ilford SFX
    {100, 100, 50, -90, -50, 30, 80},  // 339 Kodak HIE
    {100, 0, 25, 25, 25, 20, -40},  // 340 Konica IR
    {100, 50, 25, 20, 10, 15, -50},  // 341 Maco IR
    {95, 50, 25, 15, 20, 25, 40},  // 342 Rollei IR
    {},  // 343
    {},  // 344
    {},  // 345
    {},  // 346
    {},  // 347
    {},  // 348
    {},  // 349
    {},  // 350
    {},  // 351
    {},  // 352
    {},  // 353
    {},  // 354
    {},  // 355
    {-100, -100, -100, 0, 50, 50, 0},  // 356 Orthochromatic
    {-100, -50, 0, 25, 50, 50, 0},  // 357 Orthopanchromatic
    {-100, 0, 25, 25, 25, 25, 0},  // 358 Panchromatic
    {0, 25, 25, 25, 25, 25, 0},  // 359 Superpanchromatic
    {100, 100, 100, 50, -100, -100, -100},  // 360 Infra-Red
};
// 1 Mask, 24 Color Contrast, 48 Brightness, 11 Offset, 12 Density, 35 ND Grad
inline constexpr int kND[15][6] = {
    {0, 0, 0, 0, 0, 0},  // 400 None
    {0, 0, -21, 0, 0, 0},  // 401 ND2
    {0, 0, -43, 0, 0, 0},  // 402 ND4
    {0, 0, -64, 0, 0, 0},  // 403 ND8
    {},  // 404
    {2, 0, -43, 48, 192, 1},  // 405 ND Grad
    {2, 0, -21, 32, 255, 1},  // 406 ND2 Grad L
    {2, 0, -43, 64, 160, 1},  // 407 ND4 Grad M
    {2, 0, -64, 128, 64, 1},  // 408 ND8 Grad
    {2, 0, -64, 128, 192, 1},  // 409 ND8 Grad S
    {2, 0, -64, 128, 255, 1},  // 410 ND8 Grad F
    {},  // 411
    {0, 20, 0, 0, 0, 0},  // 412 Polarizer Light
    {0, 35, 0, 0, 0, 0},  // 413 Polarizer Medium
    {0, 50, 0, 0, 0, 0},  // 414 Polarizer Strong
};
// 3 Soften, 30 Intensity, 31 Radius, 32 Threshold, 33 Color Filter
inline constexpr int kDiffusion[15][5] = {
    {0, 0, 0, 0, 0},  // 500 None
    {2, 25, 8, 0, 0},  // 501 Diffusor Light
    {2, 50, 16, 0, 0},  // 502 Diffusor 1
    {2, 75, 32, 0, 0},  // 503 Diffusor 2
    {2, 100, 64, 0, 0},  // 504 Diffusor 3
    {},  // 505
    {4, 20, 16, 0, 0},  // 506 Pastel 1
    {4, 40, 32, 0, 0},  // 507 Pastel 2
    {4, 50, 48, 0, 0},  // 508 Pastel 3
    {4, 60, 64, 0, 0},  // 509 Pastel 4
    {},  // 510
    {6, 100, 16, 32, 75},  // 511 Mist 1
    {6, 100, 25, 48, 75},  // 512 Mist 2
    {6, 100, 50, 64, 75},  // 513 Mist 3
    {6, 100, 100, 96, 75},  // 514 Mist 4
};
// 20 Brighten, 25 S-Contrast, 26 H-Contrast, 22 Amplify, 46 for method 0, 46 for method 3
inline constexpr int kDevelopment[20][6] = {
    {0, 0, 0, 0, 0, 0},  // 600 None (Standard)
    {0, 0, 0, 0, -40, -96},  // 601 Extra Short
    {0, 0, 0, 0, -20, -64},  // 602 Short
    {0, 0, 0, 0, 30, 32},  // 603 Long
    {0, 0, 0, 0, 60, 64},  // 604 Extra Long
    {},  // 605
    {0, -100, -100, 0, 0, 0},  // 606 Flat Contrast
    {0, -50, -50, 0, 0, 0},  // 607 Low Contrast
    {0, 25, 25, 0, 0, 0},  // 608 High Contrast
    {0, 50, 50, 0, 0, 0},  // 609 Hard Contrast
    {},  // 610
    {0, 50, 0, 0, 0, 0},  // 611 Dark Shadows
    {0, 0, 50, 0, 0, 0},  // 612 Bright Hightlights
    {-100, 0, 0, 0, 0, 0},  // 613 Darken
    {50, 0, 0, 0, 0, 0},  // 614 Brighten
    {},  // 615
    {-300, 100, 10, 128, 0, 0},  // 616 Hard Darkness
    {100, 100, 50, -127, 0, 0},  // 617 Hard Brightness
    {-200, 50, 100, -10, 0, 0},  // 618 Low Key
    {66, 50, 100, 10, 0, 0},  // 619 High Key
};
// 21 Multigrade, 23 Paper Density
inline constexpr int kPaper[6][2] = {
    {0, 0},  // 700 Grade 2 - Normal
    {-20, 10},  // 701 Grade 0 - Extra Soft
    {-10, 10},  // 702 Grade 1 - Soft
    {10, 10},  // 703 Grade 3 - Special
    {20, 10},  // 704 Grade 4 - Hard
    {30, 10},  // 705 Grade 5 - Extra Hard
};
// 5 Colorize, 51 Hue, 50 Saturation
inline constexpr int kColorTone[21][3] = {
    {0, 0, 0},  // 800 None
    {2, 40, -85},  // 801 Bromoil
    {2, 25, -75},  // 802 Collodion
    {2, 25, -25},  // 803 Copper
    {2, 233, -90},  // 804 Chrysotype
    {2, 140, -25},  // 805 Cyanotype
    {2, 35, -90},  // 806 Daguerreotype
    {2, 20, -25},  // 807 Gold
    {2, 130, -50},  // 808 Iron
    {2, 23, -60},  // 809 Kallitype
    {2, 85, -85},  // 810 Lead
    {2, 20, -80},  // 811 Palladium
    {2, 35, -65},  // 812 Platinum
    {2, 215, -90},  // 813 Selenium
    {2, 20, -50},  // 814 Sepia
    {2, 25, -50},  // 815 Sepia Yellow
    {2, 15, -50},  // 816 Sepia Red
    {2, 5, -25},  // 817 Sienna
    {2, 125, -85},  // 818 Silver
    {2, 23, -90},  // 819 Silver Gelatin
    {2, 0, -65},  // 820 Uranium
};
// 8 Lab, 75 Intensity, 36 Amount, 37 Amount B, 49 Double, 76 Threshold, 77 Shadows, 78 Highlights
inline constexpr int kLabEffects[9][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},  // 900 None
    {2, 100, 128, 0, 0, 0, 0, 0},  // 901 Lith-Film Strong
    {2, 100, 64, 0, 0, 0, 0, 0},  // 902 Lith-Film Light
    {3, 100, 0, 0, 0, 128, 32, 16},  // 903 Monochrome Strong
    {3, 100, 0, 0, 0, 128, 64, 64},  // 904 Monochrome Light
    {4, 100, 64, 0, 0, 0, 0, 0},  // 905 Posterized Strong
    {4, 100, 32, 0, 0, 0, 0, 0},  // 906 Posterized Light
    {5, 100, 128, 0, 0, 0, 0, 0},  // 907 Solarization
    {5, 100, 128, 128, 1, 0, 0, 0},  // 908 Double Solarization
};
// A mask kind, B..F parameters, G colour 0x00BBGGRR
inline constexpr int kFrames[24][7] = {
    {0, 0, 0, 0, 0, 0, 0},  // 1000 None
    {10, 125, 0, 0, 0, 0, 0},  // 1001 Rect - White Simple
    {10, 125, 40, 0, 0, 0, 0},  // 1002 Rect - White Line
    {10, 125, 40, 40, 0, 0, 0},  // 1003 Rect - White Border
    {10, 125, 40, 40, 16, 0, 0},  // 1004 Rect - White Transparent
    {10, 125, 40, 0, 100, 0, 0xFFFFFF},  // 1005 Rect - White Thin
    {10, 47, 470, 0, 0, 1, 0},  // 1006 Rect - White Double
    {},  // 1007
    {10, 125, 0, 0, 0, 1, 0},  // 1008 Rect - Black Simple
    {10, 125, 40, 0, 0, 1, 0},  // 1009 Rect - Black Line
    {10, 125, 40, 40, 0, 1, 0},  // 1010 Rect - Black Border
    {10, 125, 40, 40, 50, 1, 0},  // 1011 Rect - Black Transparent
    {10, 125, 40, 0, 100, 0, 0},  // 1012 Rect - Black Thin
    {10, 47, 470, 0, 0, 0, 0},  // 1013 Rect - Black Double
    {},  // 1014
    {9, 160, 32, 50, 90, 0, 0xFFFFFF},  // 1015 Oval - White Hard
    {9, 175, 48, 50, 90, 0, 0xFFFFFF},  // 1016 Oval - White Medium
    {9, 191, 64, 50, 90, 0, 0xFFFFFF},  // 1017 Oval - White Soft
    {9, 160, 32, 50, 90, 0, 0},  // 1018 Oval - Black Hard
    {9, 175, 48, 50, 90, 0, 0},  // 1019 Oval - Black Medium
    {9, 191, 64, 50, 90, 0, 0},  // 1020 Oval - Black Soft
    {},  // 1021
    {9, 175, 48, 0, 0, 0, 0xFFFFFF},  // 1022 Circular - White Vignette
    {9, 175, 48, 0, 0, 0, 0},  // 1023 Circular - Black Vignette
};
// A, B, C
inline constexpr int kSelectiveBW[12][3] = {
    {6, 0, 128},  // 1101 (Text2 100)
    {6, 128, 128},  // 1102 (Text2 101)
    {7, 255, 128},  // 1103 (Text2 102)
    {7, 128, 128},  // 1104 (Text2 103)
    {255, 0, 0},  // 1105 (Text2 1)
    {255, 128, 0},  // 1106 (Text2 2)
    {255, 255, 0},  // 1107 (Text2 3)
    {0, 255, 0},  // 1108 (Text2 5)
    {0, 255, 255},  // 1109 (Text2 7)
    {0, 0, 255},  // 1110 (Text2 9)
    {255, 0, 255},  // 1111 (Text2 11)
    {128, 128, 128},  // 1112 (Text2 104)
};
// A..F
inline constexpr int kSplitColor[16][6] = {
    {0, 30, 0, 0, 0, 0},  // 1201 (Text2 105)
    {10, -30, 0, 0, 0, 0},  // 1202 (Text2 106)
    {20, 0, 0, 0, 0, 0},  // 1203 (Text2 107)
    {32, 20, 0, 0, 0, 0},  // 1204 (Text2 108)
    {70, -70, 0, 0, 0, 0},  // 1205 (Text2 109)
    {135, -30, 0, 0, 0, 0},  // 1206 (Text2 110)
    {160, -30, 0, 0, 0, 0},  // 1207 (Text2 111)
    {210, -50, 0, 0, 0, 0},  // 1208 (Text2 112)
    {128, 30, 15, 0, 25, 0},  // 1209 (Text2 113)
    {128, 30, 30, 50, 10, 50},  // 1210 (Text2 114)
    {128, 30, 30, 40, 160, -20},  // 1211 (Text2 115)
    {128, 30, 0, 50, 160, -20},  // 1212 (Text2 116)
    {128, 30, 30, 50, 90, -50},  // 1213 (Text2 117)
    {128, 30, 15, 30, 205, -30},  // 1214 (Text2 118)
    {128, 30, 20, 100, 50, -50},  // 1215 (Text2 119)
    {128, 30, 200, 0, 160, 50},  // 1216 (Text2 120)
};
// 3 Soften, 31 Radius, 11 Offset, 12 Density
inline constexpr int kVignetteBlur[9][4] = {
    {2, 10, 96, 32},  // 1301 (Text2 121)
    {2, 25, 112, 48},  // 1302 (Text2 122)
    {2, 50, 128, 64},  // 1303 (Text2 123)
    {3, 10, 96, 32},  // 1304 (Text2 124)
    {3, 25, 112, 48},  // 1305 (Text2 125)
    {3, 50, 128, 64},  // 1306 (Text2 126)
    {4, 10, 96, 32},  // 1307 (Text2 127)
    {4, 25, 112, 48},  // 1308 (Text2 128)
    {4, 50, 128, 64},  // 1309 (Text2 129)
};
// 31 Radius, 32 Threshold
inline constexpr int kDarkMist[9][2] = {
    {8, 32},  // 1401 (Text2 130)
    {32, 32},  // 1402 (Text2 131)
    {64, 32},  // 1403 (Text2 132)
    {8, 48},  // 1404 (Text2 133)
    {32, 48},  // 1405 (Text2 134)
    {64, 48},  // 1406 (Text2 135)
    {8, 64},  // 1407 (Text2 136)
    {32, 64},  // 1408 (Text2 137)
    {64, 64},  // 1409 (Text2 138)
};
// 41 Hue, 81 Highlight-Hue, 82 Threshold, 83 Transition
inline constexpr int kSplitBW[8][4] = {
    {60, 30, 128, 30},  // 1501 (Text2 95)
    {40, 0, 128, 30},  // 1502 (Text2 337)
    {80, 215, 128, 30},  // 1503 (Text2 96)
    {205, 60, 128, 60},  // 1504 (Text2 338)
    {170, 0, 169, 30},  // 1505 (Text2 339)
    {60, 170, 128, 40},  // 1506 (Text2 97)
    {60, 0, 64, 30},  // 1507 (Text2 98)
    {40, 170, 100, 50},  // 1508 (Text2 99)
};
// clang-format on

// B/W filter hues of codes 105 to 117 (0 for the separator 111).
inline constexpr int kFilterHues[13] = {0, 21, 43, 64, 85, 98, 0, 128, 150, 171, 192, 213, 234};

// The category of a code (1..15) and its item; 0 for codes outside the space.
constexpr int categoryOf(int code) { return code >= 100 && code <= 1599 ? code / 100 : 0; }

struct PresetContext {
  int page = 2;           // value of the mode pop-up
  bool portrait = false;  // the image is narrower than high
};

struct PresetEffects {
  enum class Tile { kKeep, kClear, kSet };
  Tile tile = Tile::kKeep;
  int col = -1, row = -1;
  std::vector<std::pair<int, int>> clicks;  // EV_CLICK (control, data), in order
  std::vector<int> show, hide;
  std::vector<std::pair<int, int>> texts;   // control, Text2 entry
  bool densityRange = false;                // slider 12 takes the range 0..255
  bool hueDefaults = false;                 // the hue ranges went back to their defaults
  int previewCursor = -1;
};

// Applies a code to the record; false when the code changes nothing.
bool applyPresetCode(Record& rec, int code, const PresetContext& ctx, PresetEffects& fx);

// The codes a category pop-up (170..179) sends, in order, for its value v: none for values past
// its table; films add 101 while the B/W filter pop-up is at None; the B/W filters re-apply the
// ND and development looks that share their sliders.
std::vector<int> popupCodes(int popup, int v, const Record& rec);

// The code of tile i on an icon page (value of the mode pop-up); 0 when the page has no tiles.
int tileCode(int page, int i);
// Columns of an icon page's grid.
int tileColumns(int page);

// The value control n takes in the full reset (quick: B/W Quick Mode); false for the controls
// the reset keeps.
bool resetValue(int n, bool quick, int* value);

}  // namespace grisolde
