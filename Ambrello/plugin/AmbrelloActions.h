// A built-in preset as script values: what a replayed action needs to render the preset
// without the dialog (the controls it changes and the texts of the working state).
#pragma once

#include <string>
#include <vector>

namespace ambrello {

struct ActionItem {
  std::string key;   // "0020" for a control, "t000".."t030" for a text slot
  int value = 0;     // controls
  std::string text;  // text slots
  bool isText = false;
};

// The items of row r applied to the initial values: changed controls 0..309, and the text slots
// of the curves and selective values that differ from their defaults.
std::vector<ActionItem> presetActions(int row);
// The actions file ({"playInfo": 0, "descriptor": [...]}) of those items.
std::string actionsJson(const std::vector<ActionItem>& items);
// The row of an English preset name, -1 when none has it.
int presetRowOf(const std::string& name);

}  // namespace ambrello
