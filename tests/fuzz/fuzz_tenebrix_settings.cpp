// Tenebrix's settings file (all three slots) and its single-slot files: presets, logged settings
// and own defaults, read by suffix.
#include "FuzzInput.h"
#include "TenebrixSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* suffix : {".ini", ".txp"}) {
    const auto file = tenebrix::readSettingsFile(quo::fuzz::asFile(data, size, suffix));
    if (file && file->ownDefaults.size() >= tenebrix::kPathMax) __builtin_trap();
  }
  return 0;
}
