// JPEG through libjpeg: grey and RGB, with any warning about corrupt or missing data taken as
// the error it is; written at the host's quality with the resolution in the JFIF header.
#include "ImageCodecs.h"

#include "SafeFile.h"

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace quo::host::codec {
namespace {

// The error manager handed to libjpeg. pub must stay the first member: libjpeg keeps only a
// pointer to it, and the callbacks cast that pointer back to the whole struct.
struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
  bool damaged = false;  // the decoder met corrupt or missing data and made up the rest
  bool cancelled = false;
};

// libjpeg requires that error_exit does not return, so this keeps the text and jumps to the setjmp
// of the running encode or decode.
void onError(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  c->err->format_message(c, e->message);
  longjmp(e->jump, 1);
}

// Warnings that mean pixels were invented; others (odd but whole files) are let through.
void onMessage(j_common_ptr c, int level) {
  // Levels of zero and above are trace messages; only negative ones are warnings.
  if (level >= 0) return;
  auto* e = reinterpret_cast<JpegError*>(c->err);
  switch (c->err->msg_code) {
    case JWRN_JPEG_EOF: case JWRN_HIT_MARKER: case JWRN_HUFF_BAD_CODE: case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL: case JWRN_BOGUS_PROGRESSION:
      // The first damage message is kept, since later ones tend to follow from it.
      if (!e->damaged) c->err->format_message(c, e->message);
      e->damaged = true;
      break;
    default:
      break;
  }
}

}  // namespace

Decoded decodeJpeg(const uint8_t* data, size_t size, HostImage& image, double& dpi, std::string& error) {
  if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return Decoded::NotMine;
  jpeg_decompress_struct cinfo{};
  JpegError err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onError;
  err.pub.emit_message = onMessage;
  // rows and sizeError are built before setjmp, so a longjmp skips no destructor of theirs.
  // tooLarge is volatile because it changes between setjmp and longjmp, and a plain local could
  // then read back stale.
  std::vector<JSAMPROW> rows;
  std::string sizeError;
  volatile bool tooLarge = false;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    error = tooLarge ? sizeError : std::string("the JPEG file is corrupt or truncated: ") + err.message;
    return Decoded::Failed;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&cinfo);
    return Decoded::NotMine;  // the general reader turns CMYK into RGB
  }
  // One component stays grey and anything else is asked for as RGB. This has to be set before
  // jpeg_start_decompress, which fixes the output format.
  const int planes = cinfo.num_components == 1 ? 1 : 3;
  cinfo.out_color_space = planes == 1 ? JCS_GRAYSCALE : JCS_RGB;
  if (!allocate(image, cinfo.image_width, cinfo.image_height, planes, 8, false, sizeError)) {
    // Takes the same way out as a libjpeg error, with the flag choosing the size message over the
    // corruption one.
    tooLarge = true;
    longjmp(err.jump, 1);
  }
  jpeg_start_decompress(&cinfo);
  constexpr int kBatch = 16;
  rows.resize(kBatch);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int n = int(std::min<JDIMENSION>(kBatch, cinfo.output_height - cinfo.output_scanline));
    // libjpeg may deliver fewer rows than asked for, so the pointers are worked out afresh from
    // output_scanline on each turn. With 100 rows, a turn starting at 96 asks for the last 4.
    for (int i = 0; i < n; ++i)
      rows[size_t(i)] = image.data.data() + int64_t(cinfo.output_scanline + i) * image.rowBytes();
    jpeg_read_scanlines(&cinfo, rows.data(), JDIMENSION(n));
  }
  jpeg_finish_decompress(&cinfo);
  dpi = 72.0;
  // Without a usable JFIF density the result stays at 72. Unit 1 is dots per inch and unit 2 dots
  // per centimetre, so 28 per centimetre gives 71.12 dpi.
  if (cinfo.saw_JFIF_marker && cinfo.X_density > 0) {
    if (cinfo.density_unit == 1) dpi = cinfo.X_density;
    else if (cinfo.density_unit == 2) dpi = cinfo.X_density * 2.54;
  }
  jpeg_destroy_decompress(&cinfo);
  // Damage can be reported up to the end of the data, so it is judged only now. The image is
  // already filled by then, and a caller must not use it after Failed.
  if (err.damaged) {
    error = std::string("the JPEG file is corrupt or truncated: ") + err.message;
    return Decoded::Failed;
  }
  return Decoded::Ok;
}

// Feeds rows one at a time to libjpeg, which compresses into a malloc'd buffer that is then copied
// to out. JPEG has no alpha, so only the colour planes are written.
bool encodeJpeg(const HostImage& image, double dpi, int quality, std::vector<uint8_t>& out, std::string& error) {
  jpeg_compress_struct cinfo{};
  JpegError err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onError;
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  const int colours = image.colourPlanes();
  const bool direct = image.depth == 8 && !image.hasAlpha;  // rows go in as they are
  std::vector<uint8_t> row;
  if (!direct) row.resize(size_t(image.width) * size_t(colours));
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    error = err.cancelled ? std::string("cancelled") : std::string("cannot encode JPEG: ") + err.message;
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &length);
  cinfo.image_width = JDIMENSION(image.width);
  cinfo.image_height = JDIMENSION(image.height);
  cinfo.input_components = colours;
  cinfo.in_color_space = colours == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.density_unit = 1;
  // Rounds to the nearest whole number and keeps it within the 16-bit field: 71.6 becomes 72, and
  // 0.2 becomes 1.
  const uint16_t density = uint16_t(std::clamp(dpi + 0.5, 1.0, 65535.0));
  cinfo.X_density = cinfo.Y_density = density;
  jpeg_start_compress(&cinfo, TRUE);
  const int planes = image.planes;
  while (cinfo.next_scanline < cinfo.image_height) {
    const int64_t y = cinfo.next_scanline;
    // Looks for a cancel every 256 rows and leaves through the setjmp branch, which frees the
    // compressor and the buffer.
    if ((y & 255) == 0 && cancelRequested()) {
      err.cancelled = true;
      longjmp(err.jump, 1);
    }
    const uint8_t* src = image.data.data() + y * image.rowBytes();
    JSAMPROW r;
    if (direct) {
      r = const_cast<JSAMPROW>(src);
    } else {
      for (int64_t x = 0; x < image.width; ++x)
        for (int c = 0; c < colours; ++c) {
          // The step is planes but only colours are copied, which drops alpha: with 4 planes,
          // pixel 2's green is sample 9.
          const int64_t i = x * planes + c;
          uint32_t v;
          if (image.depth == 16) {
            uint16_t s;
            std::memcpy(&s, src + i * 2, 2);
            // Maps 0..32768 to 0..255 with rounding, larger samples being capped first: 16384
            // gives 128 and 32768 gives 255.
            v = (std::min<uint32_t>(s, 32768) * 255 + 16384) / 32768;
          } else {
            v = src[i];
          }
          row[size_t(x * colours + c)] = uint8_t(v);
        }
      r = row.data();
    }
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  try {
    // The copy may throw, and the buffer belongs to this function, so it is freed on both paths.
    out.assign(buffer, buffer + length);
  } catch (const std::bad_alloc&) {
    std::free(buffer);
    error = "not enough memory to write the JPEG file";
    return false;
  }
  std::free(buffer);
  return true;
}

}  // namespace quo::host::codec
