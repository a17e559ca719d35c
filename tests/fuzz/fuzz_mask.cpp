// Selection masks: a grey image of the input's size, or a refusal.
#include "FuzzInput.h"
#include "ImageIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = quo::fuzz::asFile(data, size, ".png");
  quo::host::HostImage mask;
  std::string error;
  if (!quo::host::loadMask(path, 64, 48, mask, error) && error.empty()) __builtin_trap();
  return 0;
}
