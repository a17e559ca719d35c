// Grisolde's record files (settings file, presets, logged settings, own defaults), read and
// applied to a fresh record under every load rule. Applying clamps, so a second application of
// the same file changes nothing.
#include "FuzzInput.h"
#include "GRSettings.h"

#include <cstring>

namespace {

bool same(const grisolde::Record& a, const grisolde::Record& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = grisolde::readRecordFile(quo::fuzz::asFile(data, size, ".grp"));
  if (!file) return 0;
  if (file->count < 0 || file->count > grisolde::kRecordLines - 1) __builtin_trap();
  for (bool partial : {false, true})
    for (bool grp : {false, true}) {
      grisolde::Record rec = grisolde::initialRecord();
      grisolde::applyRecordFile(rec, *file, {partial, grp});
      if (rec.selectedRange < 0 || rec.selectedRange >= grisolde::kRanges) __builtin_trap();
      for (const auto& range : rec.hueBorders)
        for (int v : range)
          if (v < 0 || v > 255) __builtin_trap();
      grisolde::Record again = rec;
      grisolde::applyRecordFile(again, *file, {partial, grp});
      if (!same(rec, again)) __builtin_trap();
    }
  return 0;
}
