// Ambrello's preset files (".amp", also its logged settings) and the curves files it imports
// (".acv"), loaded alone and combined with the state there is: a refused file changes nothing,
// an accepted one leaves a usable state.
#include "AmbrelloCheck.h"
#include "AmbrelloFiles.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* suffix : {".amp", ".acv"}) {
    const std::string path = quo::fuzz::asFile(data, size, suffix);
    for (bool combine : {false, true}) {
      quo::fuzz::AmbrelloState state;
      state.v[97] = ambrello::ctlMax(97);  // something a load without combine resets
      const quo::fuzz::AmbrelloState before = state;
      std::string error;
      if (!ambrello::openPreset(path, combine, state.target(), &error)) {
        if (error.empty() || !(state == before)) __builtin_trap();
        continue;
      }
      quo::fuzz::checkAmbrello(state);
    }
  }
  return 0;
}
