// The file formats behind ImageIO: PNG, JPEG and TIFF read from and written to memory with
// their own libraries, so that broken files are told apart, grey with alpha stays grey with
// alpha and rows move in bulk. Internal to the host's image files.
#pragma once

#include "HostImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quo::host::codec {

enum class Decoded { Ok, NotMine, Failed };

// Whether an image of this size fits in what memory allows: the host keeps it and a working
// copy. False with a one-line error naming the size.
bool fitsInMemory(int64_t width, int64_t height, int planes, int depth, std::string& error);
// Allocates the image after checking it with fitsInMemory.
bool allocate(HostImage& image, int64_t width, int64_t height, int planes, int depth, bool hasAlpha,
              std::string& error);

// Decoders leave a file they do not handle (NotMine) to the general reader; Failed means the
// file is corrupt, truncated or too large, with error set.
Decoded decodePng(const uint8_t* data, size_t size, HostImage& image, double& dpi, std::string& error);
Decoded decodeJpeg(const uint8_t* data, size_t size, HostImage& image, double& dpi, std::string& error);
Decoded decodeTiff(const uint8_t* data, size_t size, HostImage& image, double& dpi, std::string& error);

// Encoders stop with "cancelled" when the cancel flag is raised.
bool encodePng(const HostImage& image, double dpi, std::vector<uint8_t>& out, std::string& error);
bool encodeJpeg(const HostImage& image, double dpi, int quality, std::vector<uint8_t>& out, std::string& error);
bool encodeTiff(const HostImage& image, double dpi, std::vector<uint8_t>& out, std::string& error);
// A TIFF with the image's tags and one strip of kStandInBytes zeros in place of its samples,
// for metadata to be added to without copying the samples (see ImageIO).
constexpr size_t kStandInBytes = 70000;  // above 65535: its byte count is stored as a LONG
bool encodeTiffStandIn(const HostImage& image, double dpi, std::vector<uint8_t>& out, std::string& error);

// 16-bit samples between the protocol's scale and the file's, the whole image at once.
void protocolFromFile16(HostImage& image);
Samples16 fileSamples16(const HostImage& image);
// Rows first..last of a 16-bit image on the file's scale into out, on every processor.
void toFileSamples16(const HostImage& image, int64_t first, int64_t last, uint16_t* out);

}  // namespace quo::host::codec
