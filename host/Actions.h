// Actions files: a run's script values as JSON,
//   {"playInfo": 0, "descriptor": [["0003", 40], ["name", "text"]]}
// Without "playInfo" a replay shows no dialog.
#pragma once

#include "Descriptor.h"
#include "QuoScriptKeyList.h"

#include <string>
#include <vector>

namespace quo::host {

struct Actions {
  Descriptor values;
  int16_t playInfo = QUO_PLAY_DONT_DISPLAY;
};

// False with error for a file that cannot be used (a syntax error names its line and
// column); warnings gets one line for each member or key that is ignored.
bool readActions(const std::string& path, Actions& actions, std::string& error,
                 std::vector<std::string>* warnings = nullptr);
// Written through an unnamed file linked into place when whole.
bool writeActions(const std::string& path, const Actions& actions, std::string& error);

// Checks replayed control values (keys of four digits) against a bundle's scripted keys, one
// warning line each, naming the key, the value and what is used instead: a value outside its
// control's range is clamped; a pop-up value on a separator, a text where a number belongs and
// a control key the bundle does not list are dropped, so the control keeps the value it would
// have without them. Other keys (text slots, a recording's size) pass as they are.
void checkActions(Actions& actions, const std::vector<ScriptKey>& keys, std::vector<std::string>& warnings);

// The bundle's list of scripted keys; nothing when the bundle carries none.
std::optional<std::vector<ScriptKey>> readScriptKeys(const std::string& bundle, std::string& error);

}  // namespace quo::host
