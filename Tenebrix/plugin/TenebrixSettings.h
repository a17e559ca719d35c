// Tenebrix settings files: the settings file with all three preview slots, presets, logged
// settings and own defaults share one line-based format; plus the silent-mode and dialog-size files.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tenebrix {

constexpr int kEntries = 257;  // entries 0..256 of one slot
constexpr int kSlots = 3;
constexpr int kPathMax = 256;  // bytes of a path buffer, terminator included
inline constexpr char kHeader[] = "Tenebrix1.0";

using Column = std::array<int, kEntries>;
using Store = std::array<Column, kSlots>;

// Step one of every store: entries 0..239 from the controls, 256 marks the column stored.
template <typename Values>
void storeColumn(Column& col, const Values& c) {
  for (int n = 0; n < 240; ++n) col[n] = c[n];
  col[256] = -1;
}

// A path whose last four characters are ".ini" names the settings file (all slots).
bool isSettingsPath(std::string_view path);

// Writes header, slot count, slot, values and own-defaults path. The settings file gets all three
// columns, every other file only the column of `slot`.
bool writeSettingsFile(const std::string& path, const Store& store, int slot,
                       std::string_view ownDefaults);

struct SettingsFile {
  int count = 0, slot = 0;
  Store columns{};          // settings file: all three; otherwise column 0 only
  std::string ownDefaults;  // settings file only
};

// Reads a file written by writeSettingsFile; none when it is missing, empty or cut (a settings
// file that ends before its last line is cut). Missing numbers repeat the last number read; the
// own-defaults path is the line after the values, dropped when it would not fit a path buffer.
std::optional<SettingsFile> readSettingsFile(const std::string& path);

}  // namespace tenebrix
