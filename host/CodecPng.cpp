// PNG through libpng: every colour type read, grey with alpha kept, 16-bit samples swapped to
// the machine's order; written at zlib's fastest level.
#include "ImageCodecs.h"

#include "SafeFile.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

namespace quo::host::codec {
namespace {

constexpr double kInchesPerMeter = 0.0254;

struct PngState {
  const uint8_t* data = nullptr;
  size_t size = 0, at = 0;
  std::vector<uint8_t>* out = nullptr;
  char message[256] = {};
  bool cancelled = false;
};

void onError(png_structp png, png_const_charp msg) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", msg ? msg : "unknown error");
  png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep dst, size_t n) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  if (n > s->size - s->at) png_error(png, "the file ends early");
  std::memcpy(dst, s->data + s->at, n);
  s->at += n;
}

void writeBytes(png_structp png, png_bytep src, size_t n) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  try {
    s->out->insert(s->out->end(), src, src + n);
  } catch (const std::bad_alloc&) {
    png_error(png, "not enough memory");
  }
}
void flushBytes(png_structp) {}

}  // namespace

Decoded decodePng(const uint8_t* data, size_t size, HostImage& image, double& dpi, std::string& error) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return Decoded::NotMine;
  PngState state;
  state.data = data;
  state.size = size;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_bytep> rows;
  std::string sizeError;
  volatile bool tooLarge = false;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "not enough memory to read the PNG file";
    return Decoded::Failed;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = tooLarge ? sizeError : std::string("the PNG file is corrupt or truncated: ") + state.message;
    return Decoded::Failed;
  }
  png_set_read_fn(png, &state, readBytes);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);  // the memory check below decides
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int bitDepth = 0, colourType = 0;
  png_get_IHDR(png, info, &w, &h, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_swap(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  const int depth = png_get_bit_depth(png, info) == 16 ? 16 : 8;
  const bool alpha = channels == 2 || channels == 4;
  if (!allocate(image, w, h, channels, depth, alpha, sizeError)) {
    tooLarge = true;
    png_error(png, "too large");
  }
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = image.data.data() + int64_t(y) * image.rowBytes();
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_uint_32 xres = 0, yres = 0;
  int unit = 0;
  dpi = 72.0;
  if (png_get_pHYs(png, info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER && xres > 0)
    dpi = xres * kInchesPerMeter;
  png_destroy_read_struct(&png, &info, nullptr);
  if (depth == 16) protocolFromFile16(image);
  return Decoded::Ok;
}

bool encodePng(const HostImage& image, double dpi, std::vector<uint8_t>& out, std::string& error) {
  PngState state;
  state.out = &out;
  out.clear();
  std::vector<uint16_t> deep;
  try {
    out.reserve(size_t(image.rowBytes() * image.height / 2));
    if (image.depth == 16) deep = fileSamples16(image);
  } catch (const std::bad_alloc&) {
    error = "not enough memory to write the PNG file";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "not enough memory to write the PNG file";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = state.cancelled ? std::string("cancelled") : std::string("cannot encode PNG: ") + state.message;
    return false;
  }
  png_set_write_fn(png, &state, writeBytes, flushBytes);
  const int colours = image.colourPlanes();
  const int type = colours == 1 ? (image.hasAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                                : (image.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
  png_set_IHDR(png, info, uint32_t(image.width), uint32_t(image.height), image.depth, type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The fastest level with one cheap filter: a large photo costs about what filtering it does.
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  const double dpm = dpi / kInchesPerMeter + 0.5;
  if (dpm >= 1 && dpm < 4294967295.0)
    png_set_pHYs(png, info, uint32_t(dpm), uint32_t(dpm), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  if (image.depth == 16) png_set_swap(png);
  const int64_t rowBytes = image.rowBytes();
  const uint8_t* base = image.depth == 16 ? reinterpret_cast<const uint8_t*>(deep.data()) : image.data.data();
  for (int32_t y = 0; y < image.height; ++y) {
    if ((y & 255) == 0 && cancelRequested()) {
      state.cancelled = true;
      png_error(png, "cancelled");
    }
    png_bytep row = const_cast<png_bytep>(base + int64_t(y) * rowBytes);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace quo::host::codec
