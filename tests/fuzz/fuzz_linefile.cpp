// The line-per-value reader behind every settings, preset, logged-settings, dialog-size and cloak
// file: any bytes give values inside the asked range or a refusal.
#include "QuoLineFile.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto in = quo::LineReader::parse(std::string(reinterpret_cast<const char*>(data), size));
  if (!in) return 0;
  // Alternate texts and clamped values the way the filters' readers do, past the end too.
  for (int n = 0; n < 600; ++n) {
    if (n % 7 == 0) {
      if (const auto t = in->text(); t && t->find('\n') != std::string::npos) std::abort();
      continue;
    }
    const int lo = -(n % 5) * 100, hi = 255 + n;
    const int v = in->value(lo, hi, n);
    if (v < lo || v > hi) std::abort();
  }
  return 0;
}
