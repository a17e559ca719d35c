#include "ImageIO.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <exiv2/exiv2.hpp>

#ifdef QUO_HAVE_LIBTIFF
#include <tiffio.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quo::host {
namespace {

constexpr double kInchesPerMeter = 0.0254;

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

bool isGrey(const QImage& img) {
  return img.format() == QImage::Format_Grayscale8 || img.format() == QImage::Format_Grayscale16 ||
         ((img.format() == QImage::Format_Indexed8 || img.format() == QImage::Format_Mono ||
           img.format() == QImage::Format_MonoLSB) &&
          img.isGrayscale() && !img.hasAlphaChannel());
}

std::string formatFor(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (ext == ".png") return "png";
  if (ext == ".jpg" || ext == ".jpeg") return "jpeg";
  if (ext == ".tif" || ext == ".tiff") return "tiff";
  return {};
}

#ifdef QUO_HAVE_LIBTIFF
// Qt reads 8-bit TIFF with unassociated alpha through a premultiplied format, which loses
// colour where alpha is low; such files are read here sample for sample. False leaves the
// file to Qt.
bool loadAlphaTiff(const std::string& path, HostImage& image, double& dotsPerInch) {
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return false;
  uint32_t w = 0, h = 0;
  uint16_t spp = 0, bps = 0, planar = 0, photometric = 0, extraCount = 0, unit = RESUNIT_INCH;
  uint16_t* extra = nullptr;
  float xres = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  const bool ours = bps == 8 && spp == 4 && planar == PLANARCONFIG_CONTIG && photometric == PHOTOMETRIC_RGB &&
                    extraCount == 1 && extra && extra[0] != EXTRASAMPLE_ASSOCALPHA && !TIFFIsTiled(tif) &&
                    w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX;
  bool ok = ours;
  if (ours) {
    image = HostImage::make(int32_t(w), int32_t(h), 4, 8, true);
    for (uint32_t y = 0; ok && y < h; ++y)
      ok = TIFFReadScanline(tif, image.data.data() + image.offset(0, int32_t(y), 0), y) >= 0;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) && xres > 0) {
      TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
      dotsPerInch = unit == RESUNIT_CENTIMETER ? xres * 2.54 : xres;
    }
  }
  TIFFClose(tif);
  return ok;
}
#endif

}  // namespace

HostImage fromQImage(const QImage& source) {
  const bool deep = isDeep(source), grey = isGrey(source), alpha = source.hasAlphaChannel();
  const int planes = grey ? 1 : (alpha ? 4 : 3);
  HostImage out = HostImage::make(source.width(), source.height(), planes, deep ? 16 : 8, !grey && alpha);
  QImage img = source.convertToFormat(
      grey ? (deep ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8)
           : (deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888));
  for (int32_t y = 0; y < out.height; ++y) {
    const uchar* line = img.constScanLine(y);
    for (int32_t x = 0; x < out.width; ++x)
      for (int p = 0; p < planes; ++p) {
        const int q = grey ? 0 : p;
        const int stride = grey ? 1 : 4;
        if (deep) {
          uint16_t v;
          std::memcpy(&v, line + (int64_t(x) * stride + q) * 2, 2);
          out.setSample(x, y, p, toProtocol16(v));
        } else {
          out.setSample(x, y, p, line[int64_t(x) * stride + q]);
        }
      }
  }
  return out;
}

QImage toQImage(const HostImage& img) {
  const bool deep = img.depth == 16, grey = img.colourPlanes() == 1 && !img.hasAlpha;
  QImage::Format format = deep ? (img.hasAlpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                               : (img.hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
  if (grey) format = deep ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
  QImage out(img.width, img.height, format);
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

bool loadImage(const std::string& path, HostImage& image, double& dotsPerInch, std::string& error) {
#ifdef QUO_HAVE_LIBTIFF
  dotsPerInch = 72.0;
  if (formatFor(path) == "tiff" && loadAlphaTiff(path, image, dotsPerInch)) return true;
#endif
  QImageReader reader(QString::fromStdString(path));
  reader.setAutoTransform(false);
  QImage img = reader.read();
  if (img.isNull()) {
    error = "cannot read image " + path + ": " + reader.errorString().toStdString();
    return false;
  }
  image = fromQImage(img);
  dotsPerInch = img.dotsPerMeterX() > 0 ? img.dotsPerMeterX() * kInchesPerMeter : 72.0;
  return true;
}

bool loadMask(const std::string& path, int32_t width, int32_t height, HostImage& mask, std::string& error) {
  QImage img(QString::fromStdString(path));
  if (img.isNull()) {
    error = "cannot read mask " + path;
    return false;
  }
  if (img.width() != width || img.height() != height) {
    error = "mask " + path + " is " + std::to_string(img.width()) + "x" + std::to_string(img.height()) +
            ", the image " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  img = img.convertToFormat(QImage::Format_Grayscale8);
  mask = HostImage::make(width, height, 1, 8, false);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(mask.data.data() + mask.offset(0, y, 0), img.constScanLine(y), size_t(width));
  return true;
}

ImageMetadata readMetadata(const std::string& path) {
  ImageMetadata meta;
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  try {
    auto img = Exiv2::ImageFactory::open(path);
    img->readMetadata();
    if (!img->exifData().empty()) {
      Exiv2::Blob blob;
      Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, img->exifData());
      meta.exif.assign(blob.begin(), blob.end());
    }
    if (img->iccProfileDefined()) {
      const Exiv2::DataBuf* icc = img->iccProfile();
      meta.icc.assign(icc->pData_, icc->pData_ + icc->size_);
    }
  } catch (const std::exception&) {
    return {};  // a file without readable metadata simply has none
  }
  return meta;
}

bool writeMetadata(const std::string& path, const ImageMetadata& meta, std::string& error) {
  if (meta.exif.empty() && meta.icc.empty()) return true;
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  try {
    auto img = Exiv2::ImageFactory::open(path);
    img->readMetadata();
    if (!meta.exif.empty()) {
      Exiv2::ExifData exif;
      Exiv2::ExifParser::decode(exif, meta.exif.data(), uint32_t(meta.exif.size()));
      img->setExifData(exif);
    }
    if (!meta.icc.empty()) {
      Exiv2::DataBuf icc(meta.icc.data(), long(meta.icc.size()));
      img->setIccProfile(icc, false);
    }
    img->writeMetadata();
  } catch (const std::exception& e) {
    error = std::string("cannot write EXIF/ICC data: ") + e.what();
    return false;
  }
  return true;
}

bool saveImageAtomically(const HostImage& image, const std::string& path, const ImageMetadata& meta,
                         std::string& error, std::string& warning) {
  const std::string format = formatFor(path);
  if (format.empty() || !QImageWriter::supportedImageFormats().contains(QByteArray(format.c_str()))) {
    error = "unsupported output format for " + path + " (use .png, .jpg or .tif)";
    return false;
  }
  namespace fs = std::filesystem;
  fs::path target(path);
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) {
    error = "cannot create a temporary file in " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; the result gets the usual mode of a new file
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  const std::string tmp(name.data());
  auto fail = [&](const std::string& why) {
    std::remove(tmp.c_str());
    error = why;
    return false;
  };

  QImage out = toQImage(image);
  if (out.isNull()) return fail("out of memory converting the result");
  if (format == "jpeg")  // JPEG holds 8-bit samples and no alpha
    out = out.convertToFormat(out.isGrayscale() ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  const int dpm = int(meta.dotsPerInch / kInchesPerMeter + 0.5);
  out.setDotsPerMeterX(dpm);
  out.setDotsPerMeterY(dpm);
  QImageWriter writer(QString::fromStdString(tmp), QByteArray(format.c_str()));
  if (format == "jpeg") writer.setQuality(98);  // little loss when a result is filtered again
  if (!writer.write(out)) return fail("cannot write " + path + ": " + writer.errorString().toStdString());
  std::string metaError;
  if (!writeMetadata(tmp, meta, metaError)) warning = metaError;
  std::error_code ec;
  fs::rename(tmp, target, ec);
  if (ec) return fail("cannot move the result to " + path + ": " + ec.message());
  return true;
}

}  // namespace quo::host
