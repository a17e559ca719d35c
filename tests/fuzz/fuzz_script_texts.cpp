// Text slots of a script descriptor as a plug-in reads them back: a slot of 256 bytes that may
// not end within itself is bounded, then read as comma-ended integers into a table of a given
// size; what is read is never more than fits and writes back to the same values.
#include "QuoScriptKeys.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char slot[kScriptTextBytes];
  std::memset(slot, 0, sizeof slot);
  std::memcpy(slot, data, std::min(size, sizeof slot));
  ScriptTextBound(slot);
  if (!std::memchr(slot, 0, sizeof slot)) __builtin_trap();
  for (int capacity : {0, 1, 16, 200}) {
    int values[200];
    bool cut = false;
    const int n = ScriptTextToInts(slot, values, capacity, &cut);
    if (n < 0 || n > capacity) __builtin_trap();
    char again[kScriptTextBytes];
    const int written = ScriptIntsToText(values, n, again);
    int back[200];
    bool cutBack = false;
    const int m = ScriptTextToInts(again, back, 200, &cutBack);
    if (written > n || m != written || !std::equal(back, back + m, values)) __builtin_trap();
  }
  return 0;
}
