// Effect groups and the built-in presets: the 27 groups with their controls, the 619 preset
// rows (one or more groups of values each, curve points and tolerances as extra values), and
// their application to control values and the working state.
#pragma once

#include <string>
#include <vector>

#include "AMState.h"
#include "AmbrelloPresetNames.h"

namespace ambrello {

constexpr int kEffectGroups = 27;
constexpr int kKeep = -65535;  // a preset value that leaves its control as it is

struct EffectGroup {
  const char* id;    // key in preset files
  const char* name;  // display name ("" for the group without controls)
  int shown;         // controls the Presets page shows below the list
  std::vector<int> ctls;
};
const EffectGroup& effectGroup(int g);

// Row r: word 0 the group count (-1: reset everything), then per group: index, value count,
// values.
const std::vector<int>& presetValue(int row);
// The category of a row (the last whose first row is not above it).
int getPresetGroup(int row);
// First rows of the categories and, at 22, the row count.
extern const int kPresetBound[kPresetCategories + 1];
// The first 11 controls of the graduated filter per direction (Up .. Reflector).
extern const int kGradValue[7][11];
// Colours of the 28 graduated-filter colour names (0x00BBGGRR), the first and second colour.
extern const int kGradColour[28][2];

// The German name of row r (UTF-8), made from the English one word by word: film and maker
// names stay, descriptive words are translated, "None" rows read "Aus".
const std::string& presetNameDE(int row);

// Offsets within category k (3..20) after which its pop-up or menu shows a separator; for
// "Color Grad" (6) offsets among the 28 colours. Empty for other categories.
const std::vector<int>& presetSeparators(int k);

// The items of the Photography-mode popup of category k (3..14): the category's names in row order
// ("--" after the listed offsets), or for "Color Grad" the 28 colours; `rowOf` maps an item to its
// row (for "Color Grad" to the colour number), -1 for a separator. Names in English, or in German
// for `german` (UTF-8).
std::string photoPopupItems(int k, std::vector<int>* rowOf, bool german = false);

// What a preset changes: control values and the working state.
struct PresetTarget {
  int* v;  // values of controls 0..399
  WorkingState* ws;
};

// Controls 0..309 to their initial values, identity curves, selective values cleared.
void resetToDefaults(PresetTarget t);
// Applies row r; a row outside a "Mask" category resets first unless combine is set.
// False for a row outside the table.
bool setPreset(PresetTarget t, int row, bool combine);
// A graduated filter by colour (0 none, 1..27) and direction (0..6, negative: keep).
void setPhotoModeGrad(PresetTarget t, int colour, int direction, bool combine);

}  // namespace ambrello
