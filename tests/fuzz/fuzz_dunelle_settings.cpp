// Dunelle's settings format (settings file, presets, logged settings, own defaults): method,
// source and target colours, zoom flag, up to 120 control values and the own-defaults path.
#include "DunelleSettings.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto s = dunelle::readSettingsFile(quo::fuzz::asFile(data, size, ".ini"));
  if (!s) return 0;
  if (s->values.size() > size_t(dunelle::kValues) || s->ownDefaults.size() >= size_t(dunelle::kPathMax))
    __builtin_trap();
  for (int i = 0; i < 3; ++i)
    if (s->source[i] < 0 || s->source[i] > 255 || s->target[i] < 0 || s->target[i] > 255) __builtin_trap();
  if (s->method == 0) __builtin_trap();
  return 0;
}
