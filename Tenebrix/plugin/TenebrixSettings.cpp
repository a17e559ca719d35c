/*
 * Saves a Store as lines through quo::LineWriter and loads it back through quo::LineReader. Both
 * directions choose the layout from the path's ending alone, so a file must be read under the same
 * kind of name it was written with; the stored count does not decide it.
 */
#include "TenebrixSettings.h"

#include "QuoLineFile.h"

namespace tenebrix {

bool isSettingsPath(std::string_view path) { return path.size() >= 4 && path.substr(path.size() - 4) == ".ini"; }

bool writeSettingsFile(const std::string& path, const Store& store, int slot, std::string_view ownDefaults) {
  const bool all = isSettingsPath(path);
  quo::LineWriter w;
  w.text(kHeader).value(all ? kSlots : 1).value(slot);
  for (int s = 0; s < kSlots; ++s) {
    if (!all && s != slot) continue;
    for (int v : store[s]) w.value(v);
  }
  w.text(ownDefaults);
  return w.commit(path);
}

std::optional<SettingsFile> readSettingsFile(const std::string& path) {
  auto in = quo::LineReader::open(path);
  if (!in) return std::nullopt;
  SettingsFile out;
  in->text();  // header, not checked
  out.count = in->value();
  out.slot = in->value();
  const bool all = isSettingsPath(path);
  // A single column lands in columns[0] whatever its slot; out.slot keeps the number.
  for (int s = 0; s < (all ? kSlots : 1); ++s)
    for (int& v : out.columns[s]) v = in->value();
  if (!all) return out;
  // The settings file is always written whole: one that ends early was cut, and is no settings.
  const auto p = in->text();
  if (!p || !in->report().missing.empty()) return std::nullopt;
  if (p->size() < kPathMax) out.ownDefaults = *p;
  return out;
}

}  // namespace tenebrix
