// PNG read through libpng: every colour type, grey with alpha kept, 16-bit samples swapped to
// the machine's order. Written by our own writer at zlib's fastest level on every processor.
#include "ImageCodecs.h"

#include "Parallel.h"
#include "SafeFile.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace quo::host::codec {
namespace {

constexpr double kInchesPerMeter = 0.0254;

// Serves both as the read cursor over the file's bytes and as the place where onError leaves its
// text. libpng holds a pointer to it, so it must outlive the read struct.
struct PngState {
  const uint8_t* data = nullptr;
  size_t size = 0, at = 0;
  char message[256] = {};
};

// libpng does not allow its error callback to return; the jump lands in decodePng's setjmp branch,
// which cleans up.
void onError(png_structp png, png_const_charp msg) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", msg ? msg : "unknown error");
  png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep dst, size_t n) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  // at never passes size, so the subtraction cannot wrap. png_error does not return, so the copy
  // below runs only when all n bytes are there.
  if (n > s->size - s->at) png_error(png, "the file ends early");
  std::memcpy(dst, s->data + s->at, n);
  s->at += n;
}


}  // namespace

Decoded decodePng(const uint8_t* data, size_t size, HostImage& image, double& dpi, std::string& error) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return Decoded::NotMine;
  PngState state;
  state.data = data;
  state.size = size;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // These live outside the setjmp region so that a longjmp skips no destructor, and tooLarge is
  // volatile because it is changed after setjmp.
  std::vector<png_bytep> rows;
  std::string sizeError;
  volatile bool tooLarge = false;
  // info is null when either create call failed; png_destroy_read_struct accepts a null png, so
  // one branch covers both.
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
  // These transforms bring each colour type to 1 to 4 channels of 8 or 16 bits: a palette becomes
  // RGB, grey below 8 bits is widened, and a tRNS chunk becomes an alpha channel. They must be
  // requested before png_read_update_info, which makes the channel count and depth read below
  // describe the converted rows.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  // PNG stores 16-bit samples with the high byte first; the swap suits a little-endian machine.
  if (bitDepth == 16) png_set_swap(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  const int depth = png_get_bit_depth(png, info) == 16 ? 16 : 8;
  const bool alpha = channels == 2 || channels == 4;
  // Deflate packs at most 1032 bytes into one: a file too small for its claimed size is
  // refused before the pixels are allocated.
  const double raw = double(h) * (1.0 + double(w) * channels * (depth / 8));
  if (raw > double(size) * 1032.0 + 65536.0) {
    sizeError = "the PNG file is corrupt or truncated: " + std::to_string(size) + " bytes cannot hold " +
                std::to_string(w) + " x " + std::to_string(h) + " pixels";
    // The flag is set before png_error so that the setjmp branch reports sizeError rather than the
    // short text passed here.
    tooLarge = true;
    png_error(png, "too small");
  }
  if (!allocate(image, w, h, channels, depth, alpha, sizeError)) {
    tooLarge = true;
    png_error(png, "too large");
  }
  rows.resize(h);
  // libpng writes straight into the image through these pointers, and png_read_image needs the
  // whole table because an interlaced file visits the rows in several passes.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = image.data.data() + int64_t(y) * image.rowBytes();
  png_read_image(png, rows.data());
  // Reads on to the end of the file, so damage after the pixels also makes the decode fail.
  png_read_end(png, nullptr);
  png_uint_32 xres = 0, yres = 0;
  int unit = 0;
  dpi = 72.0;
  // Only the horizontal density is used, and only when its unit is the metre: 2835 per metre gives
  // about 72.01 dpi.
  if (png_get_pHYs(png, info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER && xres > 0)
    dpi = xres * kInchesPerMeter;
  png_destroy_read_struct(&png, &info, nullptr);
  if (depth == 16) protocolFromFile16(image);
  return Decoded::Ok;
}

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// A chunk is its length, a four-letter type, the data and a CRC. The length counts the data alone,
// while the CRC covers type and data, hence start after the length and size + 4.
void putChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
  put32(out, uint32_t(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  put32(out, uint32_t(crc32(0, out.data() + start, uInt(size + 4))));
}

// One piece of the image's zlib stream: rows first..last filtered with Sub and deflated raw,
// ending on a byte boundary (a sync flush) unless it is the last piece.
struct Piece {
  // One thread fills each Piece. adler and filteredSize describe the bytes before compression,
  // which joining the checksums needs. ok stays false for a piece that failed or was never
  // reached.
  std::vector<uint8_t> deflated;
  uint32_t adler = 1;
  size_t filteredSize = 0;
  bool ok = false;
};

// Filters and compresses rows first up to but not including last. deep, when given, holds the
// whole image's 16-bit samples in file scale; filtered is scratch space the caller reuses between
// pieces.
void deflatePiece(const HostImage& image, const uint16_t* deep, int64_t first, int64_t last, bool final,
                  std::vector<uint8_t>& filtered, Piece& piece) {
  const int64_t rowBytes = image.rowBytes();
  // The filter's distance is a whole pixel in bytes, such as 3 for 8-bit RGB and 8 for 16-bit
  // RGBA.
  const int bpp = image.planes * image.bytesPerSample();
  filtered.resize(size_t((rowBytes + 1) * (last - first)));
  uint8_t* f = filtered.data();
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
  for (int64_t y = first; y < last; ++y) {
    const uint8_t* src = image.data.data() + y * rowBytes;
    if (deep) {  // file samples, big-endian
      const uint16_t* s = deep + y * (rowBytes / 2);
      for (int64_t i = 0; i < rowBytes / 2; ++i) {
        row[size_t(2 * i)] = uint8_t(s[i] >> 8);
        row[size_t(2 * i + 1)] = uint8_t(s[i]);
      }
      src = row.data();
    }
    *f++ = 1;  // Sub: each byte less the byte one pixel to the left
    // The first pixel has no left neighbour and is stored as it is. RGB bytes 10 20 30, 12 20 29
    // become 10 20 30, 2 0 255, the differences wrapping modulo 256.
    for (int64_t i = 0; i < bpp && i < rowBytes; ++i) f[i] = src[i];
    for (int64_t i = bpp; i < rowBytes; ++i) f[i] = uint8_t(src[i] - src[i - bpp]);
    f += rowBytes;
  }
  piece.filteredSize = filtered.size();
  piece.adler = uint32_t(adler32(1, filtered.data(), uInt(filtered.size())));
  z_stream z{};
  // The fastest level with run-length matching, as other tools write PNG by default.
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return;
  // The extra 16 bytes leave room for the marker of a sync flush, so that a single deflate call
  // can take the whole input.
  piece.deflated.resize(deflateBound(&z, uLong(filtered.size())) + 16);
  z.next_in = filtered.data();
  z.avail_in = uInt(filtered.size());
  z.next_out = piece.deflated.data();
  z.avail_out = uInt(piece.deflated.size());
  const int r = deflate(&z, final ? Z_FINISH : Z_SYNC_FLUSH);
  // Only the last piece may carry deflate's end-of-stream mark; an earlier one with it would make
  // a reader stop there. The others must have used up their input and return Z_OK.
  piece.ok = final ? r == Z_STREAM_END : (r == Z_OK && z.avail_in == 0);
  piece.deflated.resize(piece.deflated.size() - z.avail_out);
  deflateEnd(&z);
}

}  // namespace

// Written here rather than through libpng: the zlib stream is made in pieces on every
// processor, each a run of rows deflated on its own, and joined into one stream.
bool encodePng(const HostImage& image, double dpi, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  const int colours = image.colourPlanes();
  // PNG colour types: 0 is grey, 2 RGB, 4 grey with alpha and 6 RGB with alpha.
  const uint8_t type = colours == 1 ? (image.hasAlpha ? 4 : 0) : (image.hasAlpha ? 6 : 2);
  const int64_t rowBytes = image.rowBytes();
  // A piece holds about 4 MiB of rows, and at least one row. With 12,000 bytes a row that is 349
  // rows, so 3,000 rows make 9 pieces, the last with 208.
  const int64_t rowsPerPiece = std::max<int64_t>(1, (int64_t(4) << 20) / std::max<int64_t>(rowBytes, 1));
  const int64_t pieces = (image.height + rowsPerPiece - 1) / rowsPerPiece;
  std::vector<Piece> done;
  Samples16 deep;
  try {
    done.resize(size_t(pieces));
    if (image.depth == 16) deep = fileSamples16(image);
    parallelRows(pieces, rowsPerPiece * rowBytes, [&](int64_t a, int64_t b) {
      std::vector<uint8_t> filtered;
      // Each index writes only its own slot of done, which was sized beforehand, so the threads
      // need no lock.
      for (int64_t i = a; i < b && !cancelRequested(); ++i) {
        const int64_t first = i * rowsPerPiece, last = std::min<int64_t>(image.height, first + rowsPerPiece);
        deflatePiece(image, deep.empty() ? nullptr : deep.data(), first, last, i == pieces - 1, filtered, done[size_t(i)]);
      }
    });
  } catch (const std::bad_alloc&) {
    error = "not enough memory to write the PNG file";
    return false;
  }
  // Comes before the ok check, because pieces skipped by a cancel would otherwise be reported as a
  // compression failure.
  if (cancelRequested()) {
    error = "cancelled";
    return false;
  }
  size_t total = 0;
  for (const Piece& p : done) {
    if (!p.ok) {
      error = "cannot compress the PNG data";
      return false;
    }
    total += p.deflated.size();
  }
  try {
    out.reserve(total + total / 100000 * 12 + 1024);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    put32(header, uint32_t(image.width));
    put32(header, uint32_t(image.height));
    // The three zeros are the only compression and filter methods PNG defines, and no interlacing.
    header.insert(header.end(), {uint8_t(image.depth), type, 0, 0, 0});
    putChunk(out, "IHDR", header.data(), header.size());
    const double dpm = dpi / kInchesPerMeter + 0.5;
    // Rounded to whole dots per metre: 72 dpi gives 2835. A value that does not fit the field
    // leaves the chunk out, and a NaN fails both comparisons.
    if (dpm >= 1 && dpm < 4294967295.0) {
      std::vector<uint8_t> phys;
      put32(phys, uint32_t(dpm));
      put32(phys, uint32_t(dpm));
      phys.push_back(1);  // per metre
      putChunk(out, "pHYs", phys.data(), phys.size());
    }
    // the zlib stream: header, the pieces, the Adler-32 of everything filtered
    std::vector<uint8_t> stream;
    stream.reserve(total + 6);
    // The zlib header: deflate with a 32 KiB window at the fastest level. Read as one number,
    // 0x7801 is a multiple of 31, as the format demands.
    stream.insert(stream.end(), {0x78, 0x01});
    uint32_t adler = 1;
    for (const Piece& p : done) {
      stream.insert(stream.end(), p.deflated.begin(), p.deflated.end());
      // Joins the checksums without reading the data again. The order must be that of the rows,
      // and the length is the filtered one, not the compressed one.
      adler = uint32_t(adler32_combine(adler, p.adler, z_off_t(p.filteredSize)));
    }
    put32(stream, adler);
    // The stream is cut into IDAT chunks of 1 MiB at arbitrary points; PNG readers treat
    // consecutive ones as a single stream.
    constexpr size_t kIdat = size_t(1) << 20;
    for (size_t at = 0; at < stream.size(); at += kIdat)
      putChunk(out, "IDAT", stream.data() + at, std::min(kIdat, stream.size() - at));
    putChunk(out, "IEND", nullptr, 0);
  } catch (const std::bad_alloc&) {
    error = "not enough memory to write the PNG file";
    return false;
  }
  return true;
}

}  // namespace quo::host::codec
