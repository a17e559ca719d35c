// TIFF through libtiff, read from memory: grey or RGB, with or without unassociated alpha,
// 8 or 16 bits, strips contiguous or planar; strips decoded on several threads, each with a
// handle of its own. Other layouts go to the general reader. Written uncompressed.
#include "ImageCodecs.h"

#include "Parallel.h"
#include "SafeFile.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>

namespace quo::host::codec {
namespace {

// libtiff's handler has no link to a particular decode here, so the text is kept per thread. Each
// user clears it before opening a handle, and workers cannot mix up their messages.
thread_local std::string t_tiffError;

void onError(const char* module, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  // The first message is kept; clearing the string is what lets a new one in.
  if (t_tiffError.empty()) t_tiffError = text;
}

// A file in memory for libtiff's callbacks, with either data set for reading or out for writing.
// It must outlive the TIFF handle, which holds its address, and does not own the bytes.
struct MemFile {
  const uint8_t* data = nullptr;  // reading
  std::vector<uint8_t>* out = nullptr;  // writing
  uint64_t size = 0, at = 0;
};

tmsize_t readProc(thandle_t h, void* dst, tmsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  if (!f->data || n < 0) return -1;
  // Short reads are allowed, down to 0 at or past the end: 10 bytes wanted at 95 of 100 give 5.
  // libtiff sees the shortfall and reports it.
  const uint64_t k = std::min<uint64_t>(uint64_t(n), f->at < f->size ? f->size - f->at : 0);
  std::memcpy(dst, f->data + f->at, k);
  f->at += k;
  return tmsize_t(k);
}
tmsize_t writeProc(thandle_t h, void* src, tmsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  if (!f->out || n < 0) return -1;
  const auto* bytes = static_cast<const uint8_t*>(src);
  try {
    if (f->at == f->out->size()) {  // appending, the usual case: no zero fill first
      f->out->insert(f->out->end(), bytes, bytes + n);
    } else {
      // Reached when libtiff goes back to patch something already written, or after a seek beyond
      // the end, where resize fills the gap with zeros.
      if (f->at + uint64_t(n) > f->out->size()) f->out->resize(size_t(f->at + uint64_t(n)));
      std::memcpy(f->out->data() + f->at, bytes, size_t(n));
    }
  } catch (const std::bad_alloc&) {
    // Exceptions must not cross libtiff's C code, so running out of memory becomes a write error.
    return -1;
  }
  f->at += uint64_t(n);
  f->size = f->out->size();
  return n;
}
toff_t seekProc(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  const int64_t base = whence == SEEK_CUR ? int64_t(f->at) : whence == SEEK_END ? int64_t(f->size) : 0;
  // toff_t is unsigned; as a signed number a backward offset works. Going past the end is allowed,
  // as with a file, while a position before the start is refused.
  const int64_t to = base + int64_t(off);
  if (to < 0) return toff_t(-1);
  f->at = uint64_t(to);
  return f->at;
}
// Nothing to release: the bytes belong to whoever made the MemFile.
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<MemFile*>(h)->size; }
int mapProc(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<MemFile*>(h);
  // When writing there is nothing to map, and libtiff uses the read and write callbacks. When
  // reading it gets the caller's bytes directly, so unmapProc has nothing to undo.
  if (!f->data) return 0;
  *base = const_cast<uint8_t*>(f->data);
  *size = f->size;
  return 1;
}
void unmapProc(thandle_t, void*, toff_t) {}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The handlers are global to libtiff. Setting them again from several threads stores the same
// values each time.
TIFF* openMemory(MemFile& f, const char* mode) {
  TIFFSetErrorHandler(onError);
  TIFFSetWarningHandler(nullptr);
  return TIFFClientOpen("image", mode, &f, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc, unmapProc);
}

// What the strip workers need to know of the file, copied out so that the handle it came from can
// be closed.
struct Layout {
  uint32_t width = 0, height = 0, rowsPerStrip = 0;
  uint16_t spp = 0, bps = 0, planar = PLANARCONFIG_CONTIG;
  bool alpha = false;
};

// The layouts read here; false leaves the file to the general reader.
bool ourLayout(TIFF* t, Layout& l) {
  uint16_t photometric = 0, format = SAMPLEFORMAT_UINT, extraCount = 0;
  uint16_t* extra = nullptr;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.height);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bps);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
  // A missing tag yields a huge default, which the clamp at the end of this function turns into
  // one strip of the full height.
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &l.rowsPerStrip);
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  // Zero stands for a photometric type not handled here, such as a palette or white-is-zero.
  const int colours = photometric == PHOTOMETRIC_MINISBLACK ? 1 : photometric == PHOTOMETRIC_RGB ? 3 : 0;
  if (!colours || TIFFIsTiled(t) || format != SAMPLEFORMAT_UINT || (l.bps != 8 && l.bps != 16)) return false;
  if (l.spp == colours) {
    l.alpha = false;
  } else if (l.spp == colours + 1 && extraCount == 1 && extra && extra[0] != EXTRASAMPLE_ASSOCALPHA) {
    l.alpha = true;  // associated alpha needs undoing: the general reader does that
  } else {
    return false;
  }
  if (l.rowsPerStrip == 0 || l.rowsPerStrip > l.height) l.rowsPerStrip = l.height;
  return true;
}

double resolutionOf(TIFF* t) {
  float xres = 0;
  uint16_t unit = RESUNIT_INCH;
  // A missing, non-finite or non-positive resolution becomes 72 dpi. Values per centimetre are
  // converted: 100 gives 254.
  if (!TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres) || !std::isfinite(xres) || xres <= 0) return 72.0;
  TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
  return unit == RESUNIT_CENTIMETER ? double(xres) * 2.54 : double(xres);
}

}  // namespace

Decoded decodeTiff(const uint8_t* data, size_t size, HostImage& image, double& dpi, std::string& error) {
  // II marks little-endian and MM big-endian; 42 is classic TIFF and 43 BigTIFF, stored in the
  // file's own byte order.
  const bool magic = size >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                                   (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43)));
  if (!magic) return Decoded::NotMine;
  t_tiffError.clear();
  // Declared before the handle, so it is destroyed after it.
  MemFile file{data, nullptr, size, 0};
  TiffPtr tif(openMemory(file, "r"));
  if (!tif) {
    error = "the TIFF file is corrupt or truncated: " + (t_tiffError.empty() ? std::string("no image") : t_tiffError);
    return Decoded::Failed;
  }
  Layout l;
  if (!ourLayout(tif.get(), l)) return Decoded::NotMine;
  // Uncompressed strips must lie inside the file: a file too small for its claimed size is
  // refused before the pixels are allocated.
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
  // Computed in double so that huge claimed dimensions cannot overflow: 1000 x 1000 RGB at 16 bits
  // needs 6,000,000 bytes. Compressed files skip this test, as their strips may rightly be
  // smaller.
  const double need = double(l.width) * l.height * l.spp * (l.bps / 8);
  if (compression == COMPRESSION_NONE && need > double(size)) {
    error = "the TIFF file is corrupt or truncated: " + std::to_string(size) + " bytes cannot hold " +
            std::to_string(l.width) + " x " + std::to_string(l.height) + " pixels";
    return Decoded::Failed;
  }
  if (!allocate(image, l.width, l.height, l.spp, l.bps, l.alpha, error)) return Decoded::Failed;
  dpi = resolutionOf(tif.get());
  // The workers do not share this handle, as a TIFF handle keeps a current position and decoder
  // state.
  tif.reset();

  // Rounded up: 100 rows in strips of 32 make 4 strips, the last with 4 rows.
  const uint32_t stripsPerPlane = (l.height + l.rowsPerStrip - 1) / l.rowsPerStrip;
  const int64_t rowBytes = image.rowBytes(), bps = l.bps / 8;
  std::atomic<bool> failed{false};
  std::string firstError;
  std::atomic_flag errorTaken = ATOMIC_FLAG_INIT;
  // Each thread opens its own handle on the same bytes and decodes its share of the strips.
  parallelRows(stripsPerPlane, rowBytes * l.rowsPerStrip, [&](int64_t a, int64_t b) {
    t_tiffError.clear();
    MemFile mine{data, nullptr, size, 0};
    TiffPtr t(openMemory(mine, "r"));
    std::vector<uint8_t> plane;
    auto fail = [&] {
      failed = true;
      // Only the first thread to fail writes firstError, so the string needs no lock; it is read
      // after parallelRows returns. The others see failed and stop before their next strip.
      if (!errorTaken.test_and_set()) firstError = t_tiffError.empty() ? std::string("read error") : t_tiffError;
    };
    if (!t) return fail();
    for (int64_t s = a; s < b && !failed; ++s) {
      const int64_t y0 = s * l.rowsPerStrip, rows = std::min<int64_t>(l.rowsPerStrip, l.height - y0);
      uint8_t* dst = image.data.data() + y0 * rowBytes;
      if (l.planar == PLANARCONFIG_CONTIG) {
        const tmsize_t want = tmsize_t(rows * rowBytes);
        // Contiguous strips have the image's own layout and decode straight into it. A short count
        // is a failure too, since it would leave rows unfilled.
        if (TIFFReadEncodedStrip(t.get(), uint32_t(s), dst, want) != want) return fail();
        continue;
      }
      const int64_t planeRow = int64_t(l.width) * bps;
      plane.resize(size_t(rows * planeRow));
      for (int p = 0; p < l.spp; ++p) {
        const tmsize_t want = tmsize_t(rows * planeRow);
        // A planar file stores all strips of plane 0, then all of plane 1, and so on: with 4
        // strips a plane, strip 1 of plane 2 is number 9.
        if (TIFFReadEncodedStrip(t.get(), uint32_t(s + int64_t(p) * stripsPerPlane), plane.data(), want) != want)
          return fail();
        for (int64_t r = 0; r < rows; ++r)
          for (int64_t x = 0; x < l.width; ++x)
            std::memcpy(dst + r * rowBytes + (x * l.spp + p) * bps, plane.data() + r * planeRow + x * bps, size_t(bps));
      }
    }
  });
  if (failed) {
    // Drops the partly filled pixels so that a failed decode leaves no half image behind.
    image = HostImage{};
    error = "the TIFF file is corrupt or truncated: " + firstError;
    return Decoded::Failed;
  }
  if (l.bps == 16) protocolFromFile16(image);
  return Decoded::Ok;
}

namespace {

// Shared by both public writers. With standIn the tags describe the full image, but the single
// strip holds just kStandInBytes zeros and no pixel is read. After false, out may hold a partial
// file.
bool encode(const HostImage& image, double dpi, bool standIn, std::vector<uint8_t>& out, std::string& error) {
  t_tiffError.clear();
  out.clear();
  const int64_t rowBytes = image.rowBytes();
  const uint32_t rowsPerStrip =
      standIn ? uint32_t(image.height)
              : uint32_t(std::clamp<int64_t>((int64_t(1) << 20) / std::max<int64_t>(1, rowBytes), 1, image.height));
  // 16-bit samples go to the file's scale a batch of strips at a time, on every processor.
  const int64_t batchRows = int64_t(rowsPerStrip) * 16;
  std::vector<uint16_t> deep;
  try {
    // Reserving the full size, with some room for header and tags, saves moving the data as strips
    // are appended.
    out.reserve(standIn ? kStandInBytes + 65536 : size_t(rowBytes * image.height + 65536));
    adviseLargePages(out.data(), out.capacity());
    if (image.depth == 16 && !standIn) deep.resize(size_t(std::min<int64_t>(batchRows, image.height) * rowBytes / 2));
  } catch (const std::bad_alloc&) {
    error = "not enough memory to write the TIFF file";
    return false;
  }
  MemFile file{nullptr, &out, 0, 0};
  TiffPtr tif(openMemory(file, rowBytes * image.height > (int64_t(1) << 32) - (int64_t(1) << 26) ? "w8" : "w"));
  if (!tif) {
    error = "cannot encode TIFF: " + t_tiffError;
    return false;
  }
  TIFF* t = tif.get();
  const int colours = image.colourPlanes();
  // libtiff needs the layout tags before the first strip is written, because they settle how many
  // strips there are.
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(image.planes));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(image.depth));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, colours == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  if (image.hasAlpha) {
    // Without this tag a reader could not tell what the additional sample means.
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
  }
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  if (std::isfinite(dpi) && dpi > 0) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, float(dpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, float(dpi));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
  }
  if (standIn) {
    const std::vector<uint8_t> zeros(kStandInBytes);
    if (TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(zeros.data()), tmsize_t(zeros.size())) < 0 || !TIFFFlush(t)) {
      error = "cannot encode TIFF: " + t_tiffError;
      return false;
    }
    // The handle is closed before out is used, as closing may still write through file into it.
    tif.reset();
    out.resize(size_t(file.size));
    return true;
  }
  // Uncompressed strips are written raw, straight from the rows (in the machine's order,
  // which libtiff records as the file's).
  for (int64_t b0 = 0; b0 < image.height; b0 += batchRows) {
    if (cancelRequested()) {
      error = "cancelled";
      return false;
    }
    const int64_t b1 = std::min<int64_t>(image.height, b0 + batchRows);
    const uint8_t* base = image.data.data() + b0 * rowBytes;
    if (image.depth == 16) {
      toFileSamples16(image, b0, b1, deep.data());
      // deep holds this batch alone, starting at row b0, which is why strips below are addressed
      // by y0 - b0.
      base = reinterpret_cast<const uint8_t*>(deep.data());
    }
    for (int64_t y0 = b0; y0 < b1; y0 += rowsPerStrip) {
      const int64_t rows = std::min<int64_t>(rowsPerStrip, image.height - y0);
      // The strip number counts from the top of the image: with 43 rows a strip, the second batch
      // starts at row 688, strip 16.
      if (TIFFWriteRawStrip(t, uint32_t(y0 / rowsPerStrip), const_cast<uint8_t*>(base + (y0 - b0) * rowBytes),
                            tmsize_t(rows * rowBytes)) < 0) {
        error = "cannot encode TIFF: " + t_tiffError;
        return false;
      }
    }
  }
  // Writes the tag directory. TIFFClose returns no result, so a failure has to be caught here.
  if (!TIFFFlush(t)) {
    error = "cannot encode TIFF: " + t_tiffError;
    return false;
  }
  tif.reset();
  out.resize(size_t(file.size));
  return true;
}

}  // namespace

bool encodeTiff(const HostImage& image, double dpi, std::vector<uint8_t>& out, std::string& error) {
  return encode(image, dpi, false, out, error);
}

bool encodeTiffStandIn(const HostImage& image, double dpi, std::vector<uint8_t>& out, std::string& error) {
  return encode(image, dpi, true, out, error);
}

}  // namespace quo::host::codec
