// The Grisolde settings record as a file: one decimal integer a line after the header
// "Grisolde1.0". The settings file, presets (.grp) and logged settings share it; the dialog-size
// file and the silent-mode file are two small files beside it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "GRTypes.h"

namespace grisolde {

inline constexpr char kHeader[] = "Grisolde1.0";
constexpr int kRecordLines = 351;       // header included
constexpr int kControlsEnd = 257;       // a file may end after the control values
constexpr int kMaskSetsEnd = 269;       // or after the two mask parameter sets
constexpr int kPathMax = 256;           // bytes of a path buffer, terminator included

// Writes the whole record; a failed write leaves the previous file whole.
bool writeRecordFile(const std::string& path, const Record& rec);

// The numbers of a record file as read: lines 2 to 351, `count` of them present.
struct RecordFile {
  int values[kRecordLines - 1] = {};
  int count = 0;
};
// None when the file is missing, empty or cut inside a line; the header is not examined.
std::optional<RecordFile> readRecordFile(const std::string& path);

// Which controls a read may change.
struct LoadRules {
  bool partial = false;     // presets, logged settings, "Previous Settings"
  bool loadingGRP = false;  // a preset chosen in the preset menu
};

// What applying a file did that the dialog must follow up.
struct Applied {
  bool modeChanged = false;   // control 0 took a new value
  bool joinChanged = false;   // partial load: control 27 took a new value
  bool masks = false, ranges = false;  // the mask sets / the hue-range sections were taken
};

// Applies a file to the record under the load rules, every value clamped into its control's
// (or its table's) range. Sections the file does not hold in full keep their values.
Applied applyRecordFile(Record& rec, const RecordFile& file, const LoadRules& rules);

// Whether a read of this path is a full load: a settings file (".ini") outside "Previous Settings".
bool isFullLoad(std::string_view path, bool previousSettings);

// The whole record in file order (lines 2 to 351).
void recordValues(const Record& rec, int out[kRecordLines - 1]);

// The name of an image's logged settings: its title with path separators replaced, or, without
// a title, the processor clock count in digits.
std::string loggedSettingsName(std::string_view title, long clockCount);

// The record of a fresh dialog: initial control values, the initial mask sets, default hue ranges.
Record initialRecord();
// Array 30 at dialog start.
void initialMaskSets(Record& rec);
// The default hue borders of the nine ranges (command 14).
void defaultHueRanges(Record& rec);

}  // namespace grisolde
