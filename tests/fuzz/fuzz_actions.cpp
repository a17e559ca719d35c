// Actions files (JSON): values or one error message.
#include "Actions.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quo::host::Actions actions;
  std::string error;
  if (!quo::host::readActions(quo::fuzz::asFile(data, size, ".json"), actions, error) && error.empty())
    __builtin_trap();
  return 0;
}
