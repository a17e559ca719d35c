// Image files for the host: PNG, JPEG and TIFF, grey or RGB, with or without alpha, 8 or
// 16 bits, read through Qt; EXIF and ICC data carried over with Exiv2.
#pragma once

#include "HostImage.h"

#include <cstdint>
#include <string>
#include <vector>

class QImage;

namespace quo::host {

struct ImageMetadata {
  std::vector<uint8_t> exif;  // the EXIF block (TIFF header first), empty when none
  std::vector<uint8_t> icc;   // the ICC profile, empty when none
  double dotsPerInch = 72.0;
};

// 16-bit files map to the protocol's 0..32768 scale (toProtocol16).
HostImage fromQImage(const QImage& image);
QImage toQImage(const HostImage& image);

bool loadImage(const std::string& path, HostImage& image, double& dotsPerInch, std::string& error);
// A grey image of the given size: 255 selects, 0 leaves alone.
bool loadMask(const std::string& path, int32_t width, int32_t height, HostImage& mask,
              std::string& error);

// Metadata of a file; empty fields when it has none or cannot be read.
ImageMetadata readMetadata(const std::string& path);
// Writes EXIF and ICC into an existing file; false with error when that fails.
bool writeMetadata(const std::string& path, const ImageMetadata& meta, std::string& error);

// Writes the image with its metadata into a temporary file beside path, then renames it
// over path: path is either the complete new file or untouched. The format follows the
// extension (.png, .jpg/.jpeg, .tif/.tiff). A metadata failure is reported in warning.
bool saveImageAtomically(const HostImage& image, const std::string& path, const ImageMetadata& meta,
                         std::string& error, std::string& warning);

}  // namespace quo::host
