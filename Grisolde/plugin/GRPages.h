// The dialog's pages as data: where B/W Quick Mode, Expert Mode and the icon pages put the
// controls they borrow, and the icon pages' grids, pictures and tile tints.
#pragma once

#include <cstdint>
#include <span>

namespace grisolde {

// A control moved to y (and x when given) in a view.
struct Place {
  int n, y, x = -1;
};

// B/W Quick Mode: the three group boxes.
inline constexpr Place kQuickConvert[] = {{162, 35, 0}, {41, 45}, {46, 26}, {48, 7}};
inline constexpr Place kQuickSelective[] = {{164, 110}, {142, 120}, {143, 101}, {144, 82}, {145, 63},
                                            {146, 44},  {147, 25},  {148, 6}};
inline constexpr Place kQuickGeneral[] = {{160, 70}, {20, 80}, {25, 61}, {26, 42}, {27, 51}, {22, 23}, {24, 4}};

// Expert Mode: the tab pages (tab, page, places).
struct PagePlaces {
  int tab, page;
  std::span<const Place> places;
};
inline constexpr Place kExpConvert[] = {{162, 135}, {41, 118}, {46, 118}, {48, 99}, {81, 99}, {82, 42}, {83, 23}};
inline constexpr Place kExpSelective[] = {{149, 137, 223}, {164, 135, 0}, {142, 118}, {143, 99}, {144, 80},
                                          {145, 61},       {146, 42},     {147, 23},  {148, 4}};
inline constexpr Place kExpColorize[] = {{163, 135}, {51, 118}, {52, 99}, {53, 80}, {50, 61}, {59, 42}, {57, 23}};
inline constexpr Place kExpGeneral[] = {{160, 135, 0}, {20, 138}, {25, 118}, {26, 99}, {27, 108},
                                        {22, 80},      {24, 61},  {21, 42},  {23, 23}};
inline constexpr Place kExpMask[] = {{11, 78}, {12, 59}, {13, 40}, {14, 21}, {28, 21}, {10, 78}, {18, 59}, {15, 49}};
inline constexpr Place kExpSoften[] = {{30, 78}, {31, 59}, {32, 40}, {33, 21}};
inline constexpr Place kExpGrain[] = {{70, 78}, {71, 59}, {90, 68}};
inline constexpr Place kExpLab[] = {{49, 95}, {75, 78}, {36, 59}, {37, 40}, {76, 59}, {77, 40}, {78, 21}};
inline constexpr PagePlaces kExpertPages[] = {{97, 0, kExpConvert}, {97, 1, kExpSelective}, {97, 3, kExpColorize},
                                              {97, 2, kExpGeneral}, {93, 0, kExpMask},      {93, 1, kExpSoften},
                                              {93, 2, kExpGrain},   {93, 3, kExpLab}};

// Icon pages: the container, the borrowed controls (shown: the page shows them itself) and the
// effect pop-up that is refreshed when it holds one of the listed values (any value: -1).
struct Borrowed {
  int n, y;
  bool show = false;
};
struct IconPage {
  int page, container;
  std::span<const Borrowed> controls;
  int trigger, data;  // pop-up to refresh, and the data sent (-1: its value)
  int when[3];        // values that trigger; {-1} always, {} never
};
inline constexpr Borrowed kIpFilms[] = {{142, 120}, {143, 101}, {144, 82}, {145, 63}, {146, 44}, {147, 25}, {148, 6}};
inline constexpr Borrowed kIpGrain[] = {{70, 31}, {71, 12}, {90, 18}};
inline constexpr Borrowed kIpFilters[] = {{41, 46}, {46, 27}, {48, 8}};
inline constexpr Borrowed kIpND[] = {{48, 106, true}, {24, 87, true}, {11, 49}, {12, 30}, {14, 11}};
inline constexpr Borrowed kIpDiffusion[] = {{30, 66}, {31, 47}, {32, 28}, {33, 9}};
inline constexpr Borrowed kIpDevelopment[] = {{46, 86, true}, {20, 67, true}, {27, 38, true}, {22, 10, true}};
inline constexpr Borrowed kIpLab[] = {{49, 86}, {75, 67}, {36, 48}, {37, 29}, {76, 48}, {77, 29}, {78, 10}};
inline constexpr Borrowed kIpPaper[] = {{21, 26, true}, {23, 7, true}};
inline constexpr Borrowed kIpTone[] = {{51, 26}, {50, 7}};
inline constexpr Borrowed kIpSplitBW[] = {{41, 126}, {81, 107}, {82, 76}, {83, 57}, {46, 26}, {48, 7}};
inline constexpr Borrowed kIpSelective[] = {{10, 26}, {18, 7}, {15, 9}};
inline constexpr Borrowed kIpSplitColor[] = {{51, 126}, {50, 107}, {53, 76}, {52, 57}, {59, 26}, {57, 7}};
inline constexpr Borrowed kIpVignette[] = {{30, 126}, {31, 107}, {11, 88}, {12, 69}, {13, 50}, {14, 31}};
inline constexpr Borrowed kIpMist[] = {{30, 66}, {31, 47}, {32, 28}, {33, 9}};
inline constexpr IconPage kIconPages[] = {
    {4, 110, kIpFilms, 6, -1, {2, 2, 2}},        {5, 111, kIpGrain, 7, -1, {3, 3, 3}},
    {6, 112, kIpFilters, 4, 3, {3, 3, 3}},       {7, 113, kIpND, 1, -1, {2, 2, 2}},
    {8, 114, kIpDiffusion, 3, -1, {-1, -1, -1}}, {9, 115, kIpDevelopment, -1, 0, {}},
    {10, 116, kIpLab, 8, -1, {-1, -1, -1}},      {11, 117, kIpPaper, -1, 0, {}},
    {12, 118, kIpTone, 5, -1, {2, 2, 2}},        {13, -1, {}, -1, 0, {}},
    {15, 121, kIpSplitBW, 4, 7, {7, 7, 7}},      {16, 122, kIpSelective, 1, -1, {5, 6, 7}},
    {17, 123, kIpSplitColor, 5, -1, {5, 6, 6}},  {18, 124, kIpVignette, 1, -1, {3, 3, 3}},
    {19, 125, kIpMist, 3, -1, {7, 7, 7}},
};

// The grid of an icon page: image size, tile size, columns, rows, painting style, label margin.
struct IconGrid {
  int w, h, tw, th, cols, rows, style, margin;
};
// By page value - 4; index 10 (page 14) is the separator.
inline constexpr IconGrid kIconGrids[16] = {
    {230, 184, 46, 46, 5, 4, 1, 6}, {138, 92, 46, 46, 3, 2, 1, 6},  {256, 192, 64, 64, 4, 3, 0, 0},
    {256, 192, 64, 64, 4, 3, 0, 0}, {256, 192, 64, 64, 4, 3, 0, 0}, {256, 176, 64, 44, 4, 4, 4, 4},
    {256, 88, 64, 44, 4, 2, 2, 4},  {192, 88, 64, 44, 3, 2, 2, 4},  {256, 220, 64, 44, 4, 5, 4, 4},
    {256, 220, 64, 44, 4, 5, 3, 4}, {},                             {256, 88, 64, 44, 4, 2, 5, 4},
    {256, 132, 64, 44, 4, 3, 5, 4}, {256, 176, 64, 44, 4, 4, 5, 4}, {192, 132, 64, 44, 3, 3, 5, 4},
    {192, 132, 64, 44, 3, 3, 5, 4}};
inline const IconGrid* iconGrid(int page) {
  return page >= 4 && page <= 19 && page != 14 ? &kIconGrids[page - 4] : nullptr;
}

// Labels of the pages that do not take theirs from the language table.
inline constexpr const char* kBWFilms[20] = {"Ortho",        "Ortho-\npan",     "Pan",            "Super-\npan",
                                             "IR",           "Agfa\nAPX",       "Agfa\nScala",    "Fuji\nAcros",
                                             "Fuji\nNeopan", "Illford\nDelta",  "Illford\nFP4+",  "Illford\nHP5+",
                                             "Illford\nOrtho+", "Illford\nPAN F+", "Illford\n XP2 S", "Kodak\nBW CN",
                                             "Kodak\nPLUS-X", "Kodak\nT-MAX",   "Kodak\nTRI-X",   "Rollei\nR3"};
inline constexpr const char* kISO[6] = {"ISO 100", "ISO 200", "ISO 400", "ISO 800", "ISO1600", "ISO3200"};
inline constexpr const char* kNDFilter[12] = {"ND2", "ND4", "ND8", "ND Grad", "ND2 L", "ND4 M",
                                              "ND8", "ND8 S", "ND8 F", "Pol L", "Pol M", "Pol S"};

// The first entry of a page's labels in the filter's icon label table; -1 for the fixed tables.
inline constexpr int kLabelStart[16] = {-1, -1, 0, -1, 12, 24, 40, 48, 54, 74, -1, 94, 102, 114, 130, 139};
// The Text2 entries behind the icon label table, in its order.
int iconLabelEntry(int k);

// The tint of tile (col, row) on a page, 0x00BBGGRR.
uint32_t tileTint(int page, int col, int row);

}  // namespace grisolde
