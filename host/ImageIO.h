// Image files for the host: PNG, JPEG and TIFF, grey or RGB, with or without alpha, 8 or
// 16 bits; EXIF, ICC, XMP and IPTC data carried over with Exiv2. Only regular files are
// read; broken files, sizes memory cannot hold and failed writes are errors.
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
  std::string xmp;            // the XMP packet, empty when none
  std::vector<uint8_t> iptc;  // the IPTC records, empty when none
  double dotsPerInch = 72.0;
  bool empty() const { return exif.empty() && icc.empty() && xmp.empty() && iptc.empty(); }
};

// 16-bit files map to the protocol's 0..32768 scale (toProtocol16).
HostImage fromQImage(const QImage& image);
QImage toQImage(const HostImage& image);

// The image and its metadata from one reading of the file.
bool loadImage(const std::string& path, HostImage& image, ImageMetadata& meta, std::string& error);
bool loadImage(const std::string& path, HostImage& image, double& dotsPerInch, std::string& error);
// A grey image of the given size: 255 selects, 0 leaves alone.
bool loadMask(const std::string& path, int32_t width, int32_t height, HostImage& mask,
              std::string& error);

// Metadata of a file; empty fields when it has none or cannot be read.
ImageMetadata readMetadata(const std::string& path);

// Writes the image in the format its extension names (.png, .jpg/.jpeg, .tif/.tiff) with its
// metadata, so that path is either the complete new file or untouched, and nothing else is
// left behind (see writeFileAtomically). warning gets one line for each thing the format cannot
// keep. error is "cancelled" when the cancel flag stopped it.
bool saveImageAtomically(const HostImage& image, const std::string& path, const ImageMetadata& meta,
                         std::string& error, std::string& warning);

}  // namespace quo::host
