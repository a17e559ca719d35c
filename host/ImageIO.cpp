#include "ImageIO.h"

#include "ImageCodecs.h"
#include "Parallel.h"
#include "SafeFile.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

namespace quo::host {
namespace {

// Multiplies Qt's dots per metre into dots per inch: 11811 * 0.0254 is about 300.
constexpr double kInchesPerMeter = 0.0254;
constexpr int kJpegQuality = 98;  // little loss when a result is filtered again
constexpr int kOtherFormatLimitMB = 128;  // a picture in a format beyond PNG, JPEG and TIFF

// Floating-point formats count as deep too, so they come in as 16-bit integers; a format outside
// this list is converted to 8 bits a sample.
bool isDeep(const QImage& img) {
  switch (img.format()) {
    case QImage::Format_Grayscale16: case QImage::Format_RGBA64: case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied: case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBX16FPx4: case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBA32FPx4: case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
      return true;
    default:
      return false;
  }
}

// Palette and one-bit pictures are grey only when their colour table is grey throughout and has no
// transparency. An RGB picture that happens to look grey keeps its three planes.
bool isGrey(const QImage& img) {
  return img.format() == QImage::Format_Grayscale8 || img.format() == QImage::Format_Grayscale16 ||
         ((img.format() == QImage::Format_Indexed8 || img.format() == QImage::Format_Mono ||
           img.format() == QImage::Format_MonoLSB) &&
          img.isGrayscale() && !img.hasAlphaChannel());
}

std::string formatFor(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
  // above 127 are where char is signed.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (ext == ".png") return "png";
  if (ext == ".jpg" || ext == ".jpeg") return "jpeg";
  if (ext == ".tif" || ext == ".tiff") return "tiff";
  return {};
}

// Image files are bounded by what memory can hold.
int64_t imageFileLimit() { return std::max<int64_t>(availableMemory(), int64_t(64) << 20); }

// Files the codecs leave alone (CMYK JPEG, tiled or palette TIFF, other formats) go to Qt.
bool decodeWithQt(const Bytes& bytes, HostImage& image, double& dpi, std::string& error) {
  // fromRawData does not copy, so bytes must outlive raw, the buffer and the reader.
  QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  QBuffer buffer(&raw);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Pixels stay as stored, since the EXIF block with its orientation is carried along separately;
  // turning them here as well would make a viewer turn the picture twice.
  reader.setAutoTransform(false);
  // Comes from the header, before any decoding. A reader that cannot tell gives an invalid size,
  // the check below is skipped, and the allocation limit is what bounds the picture.
  const QSize size = reader.size();
  // Qt holds the decoded picture beside the host's image and its working copy.
  if (size.isValid() && !codec::fitsInMemory(size.width(), int64_t(size.height()) * 3, 4, 16, error)) return false;
  // PNG, JPEG and TIFF may be as large as memory allows (checked above); other formats, some of
  // which paint a canvas of any size from a few bytes, stay within a bound of their own.
  const QByteArray kind = reader.format();
  const bool promised = kind == "png" || kind == "jpeg" || kind == "tiff";
  // The limit is in megabytes and holds for the whole process, so it is set before each read. With
  // 12 GiB available, a sixth is 2 GiB and the limit 2048. The lower bound of 1 matters because Qt
  // takes 0 as no limit.
  QImageReader::setAllocationLimit(promised ? int(std::clamp<int64_t>(availableMemory() / 6 >> 20, 1, INT_MAX))
                                            : kOtherFormatLimitMB);
  const QImage img = reader.read();
  if (img.isNull()) {
    error = "cannot read the image: " + reader.errorString().toStdString();
    return false;
  }
  try {
    image = fromQImage(img);
  } catch (const std::bad_alloc&) {
    error = "not enough memory for the " + std::to_string(img.width()) + " x " + std::to_string(img.height()) + " image";
    return false;
  }
  dpi = img.dotsPerMeterX() > 0 ? img.dotsPerMeterX() * kInchesPerMeter : 72.0;
  return true;
}

bool decode(const Bytes& bytes, HostImage& image, double& dpi, std::string& error) {
  // NotMine breaks out of the switch, not the loop, so the next codec gets its turn. Failed ends
  // the search at once: a corrupt PNG keeps the codec's error and is not tried again by Qt.
  for (auto* fn : {codec::decodePng, codec::decodeJpeg, codec::decodeTiff}) {
    switch (fn(bytes.data(), bytes.size(), image, dpi, error)) {
      case codec::Decoded::Ok: return true;
      case codec::Decoded::Failed: return false;
      case codec::Decoded::NotMine: break;
    }
  }
  return decodeWithQt(bytes, image, dpi, error);
}

// Leaves dotsPerInch at its default of 72; loadImage fills it from the decoder.
ImageMetadata metadataOf(const uint8_t* data, size_t size) {
  ImageMetadata meta;
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  try {
    auto img = Exiv2::ImageFactory::open(data, long(size));
    img->readMetadata();
    if (!img->exifData().empty()) {
      Exiv2::Blob blob;
      // The block is encoded anew as little-endian, whatever byte order the file used, so
      // meta.exif need not match the file byte for byte.
      Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, img->exifData());
      meta.exif.assign(blob.begin(), blob.end());
    }
    if (img->iccProfileDefined()) {
      const Exiv2::DataBuf* icc = img->iccProfile();
      meta.icc.assign(icc->pData_, icc->pData_ + icc->size_);
    }
    meta.xmp = img->xmpPacket();
    // The packet is taken as the file has it; it is built from the parsed properties only when
    // there is no packet text.
    if (meta.xmp.empty() && !img->xmpData().empty()) Exiv2::XmpParser::encode(meta.xmp, img->xmpData());
    if (!img->iptcData().empty()) {
      const Exiv2::DataBuf iptc = Exiv2::IptcParser::encode(img->iptcData());
      meta.iptc.assign(iptc.pData_, iptc.pData_ + iptc.size_);
    }
  } catch (const std::exception&) {
    // Blocks gathered before the exception are dropped with the rest.
    return {};  // a file without readable metadata simply has none
  }
  return meta;
}

using Sink = std::function<bool(const uint8_t*, size_t)>;

// Hands sink the encoded image with the metadata put in, straight from Exiv2's buffer; when
// Exiv2 cannot add it, the image without it and a warning.
bool withMetadata(const std::vector<uint8_t>& bytes, const ImageMetadata& meta, std::string& warning, const Sink& sink) {
  // With nothing to add, the encoder's bytes go out untouched and Exiv2 never sees them.
  if (meta.empty()) return sink(bytes.data(), bytes.size());
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  std::string why;
  try {
    auto img = Exiv2::ImageFactory::open(bytes.data(), long(bytes.size()));
    // Read before anything is set, so that kinds of metadata absent from meta stay as the encoder
    // wrote them.
    img->readMetadata();
    if (!meta.exif.empty()) {
      Exiv2::ExifData exif;
      Exiv2::ExifParser::decode(exif, meta.exif.data(), uint32_t(meta.exif.size()));
      img->setExifData(exif);
    }
    if (!meta.icc.empty()) {
      Exiv2::DataBuf icc(meta.icc.data(), long(meta.icc.size()));
      // False skips Exiv2's validity test, so an unusual profile is still passed on.
      img->setIccProfile(icc, false);
    }
    if (!meta.xmp.empty()) {
      img->setXmpPacket(meta.xmp);
      // Makes Exiv2 write the packet text itself instead of composing a new one from the parsed
      // properties.
      img->writeXmpFromPacket(true);
    }
    if (!meta.iptc.empty()) {
      Exiv2::IptcData iptc;
      if (Exiv2::IptcParser::decode(iptc, meta.iptc.data(), uint32_t(meta.iptc.size())) == 0)
        img->setIptcData(iptc);
    }
    img->writeMetadata();
    Exiv2::BasicIo& io = img->io();
    io.open();
    const long size = io.size();
    // The mapping is valid until munmap below, so sink must use or copy the data before it
    // returns.
    const Exiv2::byte* data = io.mmap(false);
    const bool ok = sink(data, size_t(size));
    io.munmap();
    io.close();
    return ok;
  } catch (const std::bad_alloc&) {
    why = "not enough memory to add the metadata";
  } catch (const std::exception& e) {
    why = std::string("cannot write EXIF/ICC/XMP/IPTC data: ") + e.what();
  }
  // Added on a line of its own, because warning may already hold the one about a dropped alpha
  // plane.
  warning += (warning.empty() ? "" : "\n") + why + "; the image is written without it";
  return sink(bytes.data(), bytes.size());
}

bool encodePixels(const HostImage& image, const std::string& path, double dpi, std::vector<uint8_t>& bytes,
                  std::string& error, std::string& warning) {
  const std::string format = formatFor(path);
  if (format.empty()) {
    error = "unsupported output format for " + path + " (use .png, .jpg or .tif)";
    return false;
  }
  if (image.empty()) {
    error = "no image to write to " + path;
    return false;
  }
  // Cleared here, before the first warning can arise; withMetadata later appends to what this
  // leaves.
  warning.clear();
  bool ok = false;
  std::string why;
  if (format == "png") {
    ok = codec::encodePng(image, dpi, bytes, why);
  } else if (format == "tiff") {
    ok = codec::encodeTiff(image, dpi, bytes, why);
  } else {
    if (image.hasAlpha) warning = "JPEG has no transparency: the alpha plane is dropped in " + path;
    ok = codec::encodeJpeg(image, dpi, kJpegQuality, bytes, why);
  }
  // "cancelled" passes through bare so that callers can compare it; other reasons get the path in
  // front.
  if (!ok) error = why == "cancelled" ? why : "cannot write " + path + ": " + why;
  return ok;
}

// Metadata goes into a TIFF through a stand-in whose one strip is kStandInBytes of zeros:
// Exiv2 rewrites the small stand-in, and the image's samples take the stand-in strip's place
// in the file, so they are not copied for Exiv2. False when the rewritten stand-in is not laid
// out as expected.
bool placeStrip(std::vector<uint8_t>& t, uint64_t stripBytes) {
  // The samples are read byte by byte as little-endian, which needs no alignment and gives the
  // same value on any processor.
  auto u16 = [&](size_t at) { return uint32_t(t[at] | t[at + 1] << 8); };
  auto u32 = [&](size_t at) { return uint32_t(t[at] | t[at + 1] << 8 | t[at + 2] << 16 | uint32_t(t[at + 3]) << 24); };
  auto set32 = [&](size_t at, uint64_t v) {
    for (int b = 0; b < 4; ++b) t[at + b] = uint8_t(v >> (8 * b));
  };
  // Accepts classic little-endian TIFF alone: "II", then 42. BigTIFF carries 43 and has wider
  // fields, which the offsets below would misread.
  if (t.size() < 8 || t[0] != 'I' || t[1] != 'I' || u16(2) != 42) return false;
  const size_t ifd = u32(4);
  // A directory is a two-byte count followed by entries of 12 bytes. The first test must pass
  // before the count itself may be read.
  if (ifd + 2 > t.size() || ifd + 2 + size_t(u16(ifd)) * 12 > t.size()) return false;
  size_t offsetAt = 0, countAt = 0;
  for (size_t i = 0, n = u16(ifd); i < n; ++i) {
    const size_t e = ifd + 2 + i * 12;
    // 273 is StripOffsets and 279 StripByteCounts.
    const uint32_t tag = u16(e);
    if (tag != 273 && tag != 279) continue;
    // Type 4 is LONG. A single LONG is stored in the entry itself, at e + 8, so it can be patched
    // there; several strips would be listed elsewhere.
    if (u16(e + 2) != 4 || u32(e + 4) != 1) return false;  // one LONG each
    (tag == 273 ? offsetAt : countAt) = e + 8;
  }
  if (!offsetAt || !countAt || u32(countAt) != codec::kStandInBytes) return false;
  const uint64_t at = u32(offsetAt);
  if (at + codec::kStandInBytes > t.size()) return false;
  uint64_t place = at;
  // With the strip at 200 in a file of 70200 bytes, the file is cut to 200 and the samples start
  // there. Were the file 70301 bytes, data would follow the strip: one byte of padding makes it
  // 70302, an even offset as TIFF asks, and the samples start there.
  if (at + codec::kStandInBytes == t.size()) {
    t.resize(size_t(at));  // the stand-in strip came last: the samples go where it was
  } else {
    if (t.size() % 2) t.push_back(0);
    place = t.size();
  }
  // Classic TIFF offsets are 32 bits wide, and set32 would drop the rest without notice. The head
  // may already be cut or padded here, so the caller has to discard it on false.
  if (place + stripBytes > UINT32_MAX) return false;
  set32(offsetAt, place);
  set32(countAt, stripBytes);
  return true;
}

// NotThisWay means nothing was written and error is untouched, so the ordinary way may still be
// tried; Failed is final.
enum class Saved { Yes, Failed, NotThisWay };

Saved saveTiffWithMetadata(const HostImage& image, const std::string& path, const ImageMetadata& meta,
                           std::string& error) {
  std::vector<uint8_t> standIn, head;
  std::string why, metaWarning;
  if (!codec::encodeTiffStandIn(image, meta.dotsPerInch, standIn, why)) return Saved::NotThisWay;
  try {
    // The head is copied because Exiv2's buffer is gone once withMetadata returns.
    withMetadata(standIn, meta, metaWarning, [&](const uint8_t* data, size_t size) {
      head.assign(data, data + size);
      return true;
    });
  } catch (const std::bad_alloc&) {
    return Saved::NotThisWay;
  }
  const uint64_t stripBytes = uint64_t(image.rowBytes()) * uint64_t(image.height);
  // A warning means that the metadata did not go in; the ordinary way then tries again and reports
  // it to the user.
  if (!metaWarning.empty() || !placeStrip(head, stripBytes)) return Saved::NotThisWay;
  Samples16 deep;
  try {
    // Deep samples need a second buffer on the file's scale, while 8-bit samples are written
    // straight from the image.
    if (image.depth == 16) deep = codec::fileSamples16(image);
  } catch (const std::bad_alloc&) {
    error = "not enough memory to write " + path;
    return Saved::Failed;
  }
  const uint8_t* samples = image.depth == 16 ? reinterpret_cast<const uint8_t*>(deep.data()) : image.data.data();
  // The samples must directly follow the head: placeStrip leaves the recorded strip offset equal
  // to head.size().
  return writeFileAtomically(path, FilePieces{{head.data(), head.size()}, {samples, size_t(stripBytes)}}, error)
             ? Saved::Yes
             : Saved::Failed;
}

}  // namespace

HostImage fromQImage(const QImage& source) {
  const bool deep = isDeep(source), grey = isGrey(source), alpha = source.hasAlphaChannel();
  // Qt has no format for grey with alpha, so such a picture arrives here as colour with four
  // planes.
  const int planes = grey ? 1 : (alpha ? 4 : 3);
  HostImage out = HostImage::make(source.width(), source.height(), planes, deep ? 16 : 8, !grey && alpha);
  // 8-bit colour without alpha comes as three samples a pixel, so its rows copy whole.
  const bool rgb888 = !grey && !deep && !alpha;
  const QImage img = source.convertToFormat(
      grey ? (deep ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8)
           : (deep ? QImage::Format_RGBA64 : (rgb888 ? QImage::Format_RGB888 : QImage::Format_RGBA8888)));
  // Samples per pixel in img, which can exceed planes: deep colour without alpha has 4 against 3.
  // Pixel 10 then copies 6 bytes from offset 80 to offset 60.
  const int stride = grey ? 1 : (rgb888 ? 3 : 4);
  parallelRows(out.height, out.rowBytes(), [&](int64_t a, int64_t b) {
    for (int64_t y = a; y < b; ++y) {
      const uchar* line = img.constScanLine(int(y));
      uint8_t* dst = out.data.data() + y * out.rowBytes();
      if (stride == planes) {
        std::memcpy(dst, line, size_t(out.rowBytes()));
      } else {  // RGBX: drop the fourth sample
        const int bps = deep ? 2 : 1;
        for (int64_t x = 0; x < out.width; ++x)
          std::memcpy(dst + x * planes * bps, line + x * stride * bps, size_t(planes * bps));
      }
    }
  });
  // Comes after the copy, since until now the rows hold the file's scale.
  if (deep) codec::protocolFromFile16(out);
  return out;
}

// Grey with alpha becomes four-channel colour.
QImage toQImage(const HostImage& img) {
  const bool deep = img.depth == 16, grey = img.colourPlanes() == 1 && !img.hasAlpha;
  QImage::Format format = deep ? (img.hasAlpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                               : (img.hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
  if (grey) format = deep ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
  QImage out(img.width, img.height, format);
  // Qt gives a null image when it cannot allocate one, so callers have to test for that.
  if (out.isNull()) return out;
  const int colours = img.colourPlanes();
  for (int32_t y = 0; y < img.height; ++y) {
    uchar* line = out.scanLine(y);
    for (int32_t x = 0; x < img.width; ++x) {
      if (grey) {
        uint32_t v = img.sample(x, y, 0);
        if (deep) {
          uint16_t s = toFile16(uint16_t(v));
          std::memcpy(line + int64_t(x) * 2, &s, 2);
        } else {
          line[x] = uint8_t(v);
        }
        continue;
      }
      // The fourth sample is the last plane when there is alpha, else full opacity: 32768 on the
      // protocol's scale or 255 at 8 bits.
      for (int c = 0; c < 4; ++c) {
        // grey with alpha spreads its one colour plane over red, green and blue
        uint32_t v = c < 3 ? img.sample(x, y, colours == 1 ? 0 : c)
                           : (img.hasAlpha ? img.sample(x, y, img.planes - 1) : (deep ? 32768u : 255u));
        if (deep) {
          uint16_t s = toFile16(uint16_t(v));
          std::memcpy(line + (int64_t(x) * 4 + c) * 2, &s, 2);
        } else {
          line[int64_t(x) * 4 + c] = uint8_t(v);
        }
      }
    }
  }
  return out;
}

bool loadImage(const std::string& path, HostImage& image, ImageMetadata& meta, std::string& error) {
  Bytes bytes;
  if (!readRegularFile(path, "image", imageFileLimit(), bytes, error)) return false;
  double dpi = 72.0;
  if (!decode(bytes, image, dpi, error)) {
    error = path + ": " + error;
    return false;
  }
  meta = metadataOf(bytes.data(), bytes.size());
  // Set after metadataOf, whose result replaces the whole struct.
  meta.dotsPerInch = dpi;
  return true;
}

bool loadImage(const std::string& path, HostImage& image, double& dotsPerInch, std::string& error) {
  ImageMetadata meta;
  if (!loadImage(path, image, meta, error)) return false;
  dotsPerInch = meta.dotsPerInch;
  return true;
}

bool loadMask(const std::string& path, int32_t width, int32_t height, HostImage& mask, std::string& error) {
  Bytes bytes;
  if (!readRegularFile(path, "mask", imageFileLimit(), bytes, error)) return false;
  HostImage img;
  double dpi = 72;
  if (!decode(bytes, img, dpi, error)) {
    error = "mask " + path + ": " + error;
    return false;
  }
  // A mask is not scaled: its pixels must match the image's one for one.
  if (img.width != width || img.height != height) {
    error = "mask " + path + " is " + std::to_string(img.width) + "x" + std::to_string(img.height) +
            ", the image " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  mask = HostImage::make(width, height, 1, 8, false);
  const bool grey = img.colourPlanes() == 1;
  parallelRows(height, img.rowBytes(), [&](int64_t a, int64_t b) {
    for (int64_t y = a; y < b; ++y)
      for (int32_t x = 0; x < width; ++x) {
        // Three 8-bit channels; for grey all come from plane 0. The weights below add up to 32, so
        // white stays 255, while pure red gives 255 * 11 / 32 = 87. Alpha plays no part.
        uint32_t c[3];
        for (int p = 0; p < 3; ++p) {
          uint32_t v = img.sample(x, int32_t(y), grey ? 0 : p);
          // Rounds to nearest: 16384 becomes 128 and 32768 becomes 255. The min keeps larger
          // samples from passing 255.
          c[p] = img.depth == 16 ? (std::min<uint32_t>(v, 32768) * 255 + 16384) / 32768 : v;
        }
        // the grey of a colour mask weighs its channels as Qt's qGray does
        mask.data[size_t(y * width + x)] = uint8_t(grey ? c[0] : (c[0] * 11 + c[1] * 16 + c[2] * 5) / 32);
      }
  });
  return true;
}

ImageMetadata readMetadata(const std::string& path) {
  Bytes bytes;
  std::string error;
  if (!readRegularFile(path, "image", imageFileLimit(), bytes, error)) return {};
  return metadataOf(bytes.data(), bytes.size());
}

bool saveImageAtomically(const HostImage& image, const std::string& path, const ImageMetadata& meta,
                         std::string& error, std::string& warning) {
  // An empty image is left to encodePixels, which has the error message for it. Without metadata
  // there is nothing for Exiv2 to do, and the resolution goes in through the encoder.
  if (formatFor(path) == "tiff" && !meta.empty() && !image.empty()) {
    switch (saveTiffWithMetadata(image, path, meta, error)) {
      // This way skips encodePixels, which would otherwise have cleared old warnings.
      case Saved::Yes: warning.clear(); return true;
      case Saved::Failed: return false;
      case Saved::NotThisWay: break;
    }
  }
  std::vector<uint8_t> pixels;
  if (!encodePixels(image, path, meta.dotsPerInch, pixels, error, warning)) return false;
  return withMetadata(pixels, meta, warning, [&](const uint8_t* data, size_t size) {
    return writeFileAtomically(path, data, size, error);
  });
}

}  // namespace quo::host
