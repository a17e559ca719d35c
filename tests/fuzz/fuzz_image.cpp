// Image files with their metadata, read through the host's own code, as PNG, JPEG and TIFF.
#include "FuzzInput.h"
#include "ImageIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* suffix : {".png", ".jpg", ".tif"}) {
    const std::string path = quo::fuzz::asFile(data, size, suffix);
    quo::host::HostImage image;
    double dpi = 0;
    std::string error;
    if (!quo::host::loadImage(path, image, dpi, error) && error.empty()) __builtin_trap();
    quo::host::readMetadata(path);
  }
  return 0;
}
