// Preset files (".amp": header, then effect-group blocks of values), the curves-file import
// (".acv"), logged-settings names and the test of which effect groups are in use.
#pragma once

#include <string>

#include "AmbrelloPresets.h"

namespace ambrello {

inline constexpr char kPresetHeader[] = "Ambrello1.0";

// Flags of the groups a preset stores; true for group g when it is to be written.
struct GroupFlags {
  bool on[kEffectGroups] = {};
  int count() const {
    int n = 0;
    for (bool b : on) n += b;
    return n;
  }
};

// The groups in use by the current values and working state; their number.
int activatePresetSettings(const int* v, const WorkingState& ws, GroupFlags& flags);

// The text of a preset file with the flagged groups, in ascending group order.
std::string presetFileText(const int* v, const WorkingState& ws, const GroupFlags& flags);
// Written to a temporary file and renamed; false (and no file left behind) when a write fails.
bool savePreset(const std::string& path, const int* v, const WorkingState& ws, const GroupFlags& flags);

// Loads an ".amp" file or imports an ".acv" curves file into the target; without combine the
// target is reset first. A file that cannot be read, is cut, or does not hold whole group blocks
// is refused: false with a message in *error, and the target is left as it was. Values are
// limited to their controls; curves and hue borders are repaired.
bool openPreset(const std::string& path, bool combine, PresetTarget t, std::string* error);

// A preset name as a file name: kept as it stands ("Cool/Warm Grad", "Kodak Ektachr. G") with the
// characters a file name cannot hold replaced; never empty, never "." or "..".
std::string presetFileName(const std::string& name);
// The logged-settings file of a document: logFolder + the title's last path component, made a
// file name, + ".amp". Built alike for writing and reading; it stays inside logFolder.
std::string loggedSettingsPath(const std::string& logFolder, const std::string& title);

}  // namespace ambrello
