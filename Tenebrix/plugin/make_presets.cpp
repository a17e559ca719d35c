// Writes the factory presets: each starts from the dialog's initial values and the defaults of
// its mode, then changes a few effect values.
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "TenebrixControls.h"
#include "TenebrixRules.h"
#include "TenebrixSettings.h"

using namespace tenebrix;

namespace {

struct Preset {
  const char* name;
  int mode;
  // Each pair is a control number and its value. The list only refers to its array, which lives as
  // long as kPresets because it is initialised in place there.
  std::initializer_list<std::pair<int, int>> values;
};

const Preset kPresets[] = {
    {"Natural Boost", 7, {}},
    {"Hazy Landscape", 7, {{70, 50}, {71, 40}, {72, 30}, {41, 20}, {59, 20}, {99, 20}}},
    {"Fine Detail", 3, {{18, 80}, {10, 40}, {12, 70}}},
    {"Soft Portrait", 5, {{29, 40}, {22, 80}, {24, 60}, {64, 20}, {60, 64}}},
    {"Open Shadows", 4, {{37, 60}, {33, 60}, {40, 20}, {44, 20}}},
    {"Dramatic Mono", 7, {{70, 100}, {71, 50}, {72, 50}, {59, -100}, {99, -100}, {40, 30}, {44, 30}}},
    {"Gentle Global", 2, {{46, 40}, {40, 20}, {44, 10}, {42, 20}, {59, 15}, {99, 15}}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_presets RESOURCES\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Presets";
  std::error_code made;
  // The error_code overload reports failure without throwing; the loop runs on regardless, and the
  // write result decides the exit code.
  std::filesystem::create_directories(folder, made);
  for (const Preset& p : kPresets) {
    Values c{};
    forEachCtl([&](const Ctl& row, const Group&) { c[row.n] = row.init; });
    // The mode must be in c[0] before applyDefaults, and the preset's own pairs come last so the
    // defaults cannot overwrite them: {70, 50} ends as c[70] = clampToControl(70, 50).
    c[0] = p.mode;
    applyDefaults(c, false);
    for (auto [n, v] : p.values) c[n] = clampToControl(n, v);
    Store store{};
    storeColumn(store[0], c);
    const std::string path = (folder / (std::string(p.name) + ".txp")).string();
    // The .txp ending makes this a one-column file: count 1, slot 0, then store[0].
    if (!writeSettingsFile(path, store, 0, "")) {
      std::fprintf(stderr, "make_presets: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
