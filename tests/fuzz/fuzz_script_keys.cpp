// A bundle's list of scripted keys, read through the host as filterhost reads it, then used to
// check replayed values at the limits of every key it lists: what is kept lies in its key's range.
#include "Actions.h"
#include "FuzzInput.h"

#include <algorithm>
#include <climits>
#include <filesystem>

namespace {

const std::string& bundleFolder() {
  static const std::string folder = [] {
    const std::string f = quo::fuzz::scratchFolder() + "/Keys.plugin";
    std::filesystem::create_directories(f + "/Contents/Resources");
    return f;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string list = bundleFolder() + "/Contents/Resources/" + quo::kScriptKeysFile;
  std::filesystem::rename(quo::fuzz::asFile(data, size, ".txt"), list);
  std::string error;
  const auto keys = quo::host::readScriptKeys(bundleFolder(), error);
  if (!keys) return error.empty() ? __builtin_trap(), 0 : 0;
  quo::host::Actions actions;
  for (const quo::ScriptKey& k : *keys) {
    const auto id = quo::host::keyFromString(k.key);
    if (!id) __builtin_trap();
    for (int32_t v : {INT_MIN, k.min, k.init, k.max, INT_MAX}) actions.values.push_back({*id, QUO_TYPE_INTEGER, v, {}});
    actions.values.push_back({*id, QUO_TYPE_TEXT, 0, "text"});
  }
  std::vector<std::string> warnings;
  quo::host::checkActions(actions, *keys, warnings);
  for (const auto& item : actions.values) {
    const auto k = std::find_if(keys->begin(), keys->end(),
                                [&](const quo::ScriptKey& s) { return s.key == quo::host::keyToString(item.key); });
    if (k == keys->end() || item.type != QUO_TYPE_INTEGER || item.integer < k->min || item.integer > k->max)
      __builtin_trap();
  }
  return 0;
}
