// What the Tenebrix buttons and menus do to control values, as data and small pure functions:
// defaults, the layer and adjustment menus, zoom steps and the bottom-bar centring.
#pragma once

#include <span>

#include "TenebrixControls.h"

namespace tenebrix {

// Values that follow "FX Values": F is 100 with it set, else 50.
constexpr int kF = -1001, kHalfF = -1002;

constexpr int fxValue(int v, bool fx) {
  const int f = fx ? 100 : 50;
  return v == kF ? f : v == kHalfF ? f / 2 : v;
}

// Layers of the defaults command: which modes a row applies to.
enum ModeMask : unsigned {
  kNovice = 1u << 0, kGlobal = 1u << 2, kDynamic = 1u << 3, kAdaptive = 1u << 4,
  kLocal = 1u << 5, kExpert = 1u << 7, kAllModes = 0xFFu,
};

struct Assign {
  int n, v;
  unsigned modes = kAllModes;
};

// Command 8: the defaults of the layers that mode m shows; mode, slot, swatches, preferences stay.
inline constexpr Assign kDefaults[] = {
    {18, kF, kNovice | kDynamic | kExpert},  {10, 80, kNovice | kDynamic | kExpert},
    {12, 50, kNovice | kDynamic | kExpert},  {14, 0, kNovice | kDynamic | kExpert},
    {15, 0, kNovice | kDynamic | kExpert},   {16, 0, kNovice | kDynamic | kExpert},
    {37, kF, kNovice | kAdaptive | kExpert}, {30, 40, kNovice | kAdaptive | kExpert},
    {36, 1, kNovice | kAdaptive | kExpert},  {35, 50, kNovice | kAdaptive | kExpert},
    {31, 50, kNovice | kAdaptive | kExpert}, {34, 50, kNovice | kAdaptive | kExpert},
    {38, 0, kNovice | kAdaptive | kExpert},  {32, 0, kNovice | kAdaptive | kExpert},
    {33, 0, kNovice | kAdaptive | kExpert},  {29, kF, kNovice | kLocal | kExpert},
    {22, 40, kNovice | kLocal | kExpert},    {20, 100, kNovice | kLocal | kExpert},
    {21, 100, kNovice | kLocal | kExpert},   {24, 50, kNovice | kLocal | kExpert},
    {25, 0, kNovice | kLocal | kExpert},     {70, kHalfF, kNovice | kExpert},
    {71, kHalfF, kNovice | kExpert},         {72, kHalfF, kNovice | kExpert},
    {74, 0}, {76, 0}, {78, 0}, {46, 0}, {40, 0}, {41, 0}, {42, 0}, {43, 0}, {44, 0},
    {54, 0}, {59, 10}, {58, 0}, {64, 0}, {60, 0}, {62, 0}, {50, 0}, {51, 0}, {206, 0},
};

// Applies command 8 to a value array.
void applyDefaults(Values& c, bool fx);

// Menus of the layer (170) and adjustment (171) buttons.
constexpr int kSep = -1;  // a "---" item
enum Effect : int { kValue, kClick45, kSwatch, kMixWeights };

struct Choice {
  int item;    // 1-based menu item
  Effect effect;
  int n, v;    // kValue: control n = v; kSwatch: swatch n gets colour v; kMixWeights: v is row
};

struct Menu {
  std::span<const int> texts;  // text numbers of table 25, kSep for separators
  std::span<const Choice> choices;
};

inline constexpr int kMixTexts[] = {0, kSep, 1, 2, 3, kSep, 4, 5, 6, kSep, 7, 8, 9, 10, kSep, 11, 12};
inline constexpr Choice kMixChoices[] = {
    {1, kValue, 70, kHalfF}, {1, kValue, 71, kHalfF}, {1, kValue, 72, kHalfF},
    {1, kValue, 74, 0},      {1, kValue, 76, 0},      {1, kValue, 78, 0},
    {3, kMixWeights, 0, 0},  {4, kMixWeights, 0, 1},  {5, kMixWeights, 0, 2},
    {7, kValue, 70, kF},     {7, kValue, 71, 0},      {7, kValue, 72, 0},
    {8, kValue, 71, kF},     {8, kValue, 70, 0},      {8, kValue, 72, 0},
    {9, kValue, 72, kF},     {9, kValue, 70, 0},      {9, kValue, 71, 0},
    {7, kValue, 74, 0},      {7, kValue, 76, 0},      {7, kValue, 78, 0},
    {8, kValue, 74, 0},      {8, kValue, 76, 0},      {8, kValue, 78, 0},
    {9, kValue, 74, 0},      {9, kValue, 76, 0},      {9, kValue, 78, 0},
#define TX_MIX(item, a, b, c)                                                                   \
  {item, kValue, 70, kF}, {item, kValue, 71, kF}, {item, kValue, 72, kF}, {item, kValue, 74, a}, \
      {item, kValue, 76, b}, {item, kValue, 78, c}
    TX_MIX(11, 0, 3, 3), TX_MIX(12, 3, 0, 3), TX_MIX(13, 3, 3, 0), TX_MIX(14, 3, 3, 3),
    TX_MIX(16, 2, 1, 3), TX_MIX(17, 1, 2, 3),
#undef TX_MIX
};
// Mix items 3 to 5 set the non-zero weights by how many of them there are (1, 2 or 3).
inline constexpr int kMixWeightRows[3][3] = {{25, 18, 10}, {50, 33, 25}, {100, 75, 50}};

inline constexpr int kDynamicTexts[] = {13, kSep, 14, 15, kSep, 16, 17, kSep, 18, 19};
inline constexpr Choice kDynamicChoices[] = {
    {1, kValue, 18, kF}, {1, kValue, 10, 80}, {1, kValue, 12, 50}, {1, kValue, 14, 0},
    {1, kValue, 15, 0},  {1, kValue, 16, 0},  {3, kValue, 10, 120}, {4, kValue, 10, 40},
    {6, kValue, 14, 50}, {7, kValue, 14, 100}, {9, kValue, 15, 50}, {10, kValue, 16, 50},
};

inline constexpr int kAdaptiveTexts[] = {20, kSep, 21, 22, kSep, 23, 24, kSep, 25, 26};
inline constexpr Choice kAdaptiveChoices[] = {
    {1, kValue, 37, kF},  {1, kValue, 30, 40}, {1, kValue, 36, 1},  {1, kValue, 35, 100},
    {1, kValue, 31, 64},  {1, kValue, 34, 50}, {1, kValue, 38, 0},  {1, kValue, 32, 0},
    {1, kValue, 33, 0},   {3, kValue, 30, 20}, {4, kValue, 30, 80}, {6, kValue, 38, 1},
    {6, kValue, 34, 100}, {7, kValue, 31, 8},  {7, kValue, 38, 1},  {7, kValue, 34, 50},
    {9, kValue, 32, 100}, {10, kValue, 33, 100},
};

inline constexpr int kLocalTexts[] = {27, kSep, 28, 29, kSep, 30, 31, kSep, 32};
inline constexpr Choice kLocalChoices[] = {
    {1, kValue, 29, kF},  {1, kValue, 22, 40},  {1, kValue, 20, 100}, {1, kValue, 21, 100},
    {1, kValue, 24, 50},  {1, kValue, 25, 0},   {3, kValue, 22, 20},  {4, kValue, 22, 80},
    {6, kValue, 22, 5},   {6, kValue, 20, 0},   {6, kValue, 21, 200}, {6, kValue, 24, 0},
    {6, kValue, 25, 0},   {7, kValue, 22, 40},  {7, kValue, 20, 150}, {7, kValue, 21, 0},
    {7, kValue, 24, 50},  {7, kValue, 25, 0},   {9, kValue, 25, 50},
};

// Global: items 8 to 10 exist only outside Novice mode (globalMenuTexts).
inline constexpr int kGlobalTexts[] = {33, kSep, 34, 35, 36, 37, kSep, 38, 39, 40};
constexpr int kGlobalNoviceItems = 6;
inline constexpr Choice kGlobalChoices[] = {
    {1, kClick45, 45, 0}, {1, kValue, 40, 0},   {1, kValue, 44, 0},   {1, kValue, 41, 0},
    {1, kValue, 42, 0},   {1, kValue, 43, 0},   {3, kValue, 40, -40}, {3, kValue, 44, -40},
    {4, kValue, 40, 20},  {4, kValue, 44, 20},  {5, kClick45, 45, 0}, {5, kValue, 40, 20},
    {5, kValue, 44, -40}, {6, kClick45, 45, 0}, {6, kValue, 40, -40}, {6, kValue, 44, 20},
    {8, kValue, 42, 50},  {9, kValue, 43, 50},  {10, kValue, 43, -50},
};

inline constexpr int kSaturationTexts[] = {41, kSep, 42, 43, kSep, 44, 45, 46};
inline constexpr Choice kSaturationChoices[] = {
    {1, kValue, 54, 0},  {1, kValue, 59, 10}, {1, kValue, 58, 0},  {3, kValue, 59, 0},
    {3, kValue, 58, 0},  {4, kValue, 59, 20}, {4, kValue, 58, 0},  {6, kValue, 59, 10},
    {6, kValue, 58, 30}, {7, kValue, 59, 25}, {7, kValue, 58, 50}, {8, kValue, 59, 40},
    {8, kValue, 58, 40},
};

inline constexpr int kMaskTexts[] = {47, kSep, 48, 49, 50, kSep, 51, 52, 53};
inline constexpr Choice kMaskChoices[] = {
    {1, kValue, 64, 0},         {1, kValue, 60, 0},  {1, kValue, 62, 0},
    {1, kValue, 51, 0},         {1, kValue, 50, 0},  {3, kValue, 60, 64},
    {3, kValue, 62, 0},         {4, kValue, 60, 0},  {4, kValue, 62, 64},
    {5, kValue, 60, 128},       {5, kValue, 62, 128}, {7, kSwatch, 52, 0x9EC8EE},
    {7, kValue, 51, 32},        {8, kSwatch, 52, 0x5E6E89}, {8, kValue, 51, 32},
    {9, kSwatch, 55, 0xB08864}, {9, kValue, 50, 32},
};

inline constexpr Menu kLayerMenus[] = {
    {kMixTexts, kMixChoices}, {kDynamicTexts, kDynamicChoices},
    {kAdaptiveTexts, kAdaptiveChoices}, {kLocalTexts, kLocalChoices}};
inline constexpr Menu kAdjustMenus[] = {
    {kGlobalTexts, kGlobalChoices}, {kSaturationTexts, kSaturationChoices},
    {kMaskTexts, kMaskChoices}};

// Layer page shown for mode m and tab-7 page p: 0 Mix .. 3 Local, -1 in Global mode.
constexpr int layerPage(int m, int p) {
  switch (m) {
    case 0: return 0;
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 7: return p >= 0 && p <= 3 ? p : -1;
    default: return -1;
  }
}

// Applies every value change of a menu choice that needs no dialog (kValue, kMixWeights);
// the caller handles kClick45 and kSwatch rows in order through `other`.
template <typename Other>
void applyChoice(const Menu& menu, int item, Values& c, bool fx, Other&& other) {
  for (const Choice& ch : menu.choices) {
    if (ch.item != item) continue;
    if (ch.effect == kValue) {
      c[ch.n] = fxValue(ch.v, fx);
    } else if (ch.effect == kMixWeights) {
      int nonZero = (c[70] != 0) + (c[71] != 0) + (c[72] != 0);
      if (nonZero == 0) continue;
      for (int n : {70, 71, 72})
        if (c[n] != 0) c[n] = kMixWeightRows[ch.v][nonZero - 1];
    } else {
      other(ch);
    }
  }
}

// Zoom: the pop-up's items and the divisors they stand for.
constexpr int kZoomFit = -888;
constexpr int kZoomFitItem = 15;

constexpr int divisorOfItem(int item) {
  return item <= 11 ? item + 1 : item == 12 ? 14 : item == 13 ? 16 : kZoomFit;
}
constexpr int itemOfDivisor(int d) { return d == kZoomFit ? 15 : d == 14 ? 12 : d == 16 ? 13 : d - 1; }

struct ZoomStep {
  int divisor, item;
  bool plusEnabled, minusEnabled;
};

enum Modifier { kNoModifier = 0, kShift = 16, kControl = 17 };

ZoomStep zoomFromItem(int item);
ZoomStep zoomIn(int z, int modifier);   // the "+" button
ZoomStep zoomOut(int z, int modifier);  // the "-" button

// Shift of the split-view pop-up and Multi box that centres them between Preview and Fit.
constexpr int centringShift(int x229, int w229, int x137, int x39, int x136, int w136) {
  return (x229 + w229 + x137) / 2 - (x39 + x136 + w136) / 2;
}

}  // namespace tenebrix
