// Image files as users bring them: truncated, claiming sizes no memory holds, larger than
// Qt's reader allows, grey with alpha, with every kind of metadata, or not files at all;
// and writes that are cancelled.
#include "Actions.h"
#include "CommandUtil.h"
#include "FakePlugin.h"
#include "ImageIO.h"
#include "SafeFile.h"

#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace quo::host::test {
namespace {

// Reads raw bytes through the stream buffer, so no whitespace is skipped. A file that cannot be
// opened gives an empty vector rather than an error, which the size assertions of the callers then
// catch.
std::vector<uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the bytes
// are in the file before a loader opens it. An existing file is replaced, not appended to.
void writeAll(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Uses EXPECT_EQ because an ASSERT macro returns without a value and so cannot stand in a function
// that returns a string. The path comes back even when make_sample failed.
std::string sampleJpeg(const fs::path& dir) {
  const std::string path = (dir / "photo.jpg").string();
  EXPECT_EQ(runCommand(binary("make_sample") + " " + path), 0);
  return path;
}

// --- truncated files --------------------------------------------------------------------

TEST(BrokenFiles, TruncatedFilesOfEachFormatAreRefusedInOneLine) {
  const fs::path dir = testFolder("host-broken");
  const std::string photo = sampleJpeg(dir);
  std::string error, warning;
  // the first 50 KB of a photo, and the first half of a PNG and of a TIFF
  ASSERT_TRUE(saveImageAtomically(gradient(300, 200, 3, 8), (dir / "whole.png").string(), {}, error, warning));
  ASSERT_TRUE(saveImageAtomically(gradient(300, 200, 3, 16), (dir / "whole.tif").string(), {}, error, warning));
  // A keep of 0 stands for half of the file, whose size is known only once it has been written.
  const struct { std::string from; size_t keep; const char* name; } cases[] = {
      {photo, 50 * 1024, "cut.jpg"},
      {(dir / "whole.png").string(), 0, "cut.png"},
      {(dir / "whole.tif").string(), 0, "cut.tif"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = readAll(c.from);
    // Without this check a source shorter than keep would be lengthened with zeros by resize and
    // not cut. For the two cases with keep 0 it asserts that the file is not empty.
    ASSERT_GT(bytes.size(), c.keep);
    bytes.resize(c.keep ? c.keep : bytes.size() / 2);
    writeAll(dir / c.name, bytes);
    HostImage img;
    double dpi;
    EXPECT_FALSE(loadImage((dir / c.name).string(), img, dpi, error)) << c.name;
    EXPECT_NE(error.find("corrupt or truncated"), std::string::npos) << c.name << ": " << error;
    // The command prints this text as one line of its report, so the message itself must hold no
    // line break.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  // the whole photo reads
  HostImage img;
  double dpi;
  EXPECT_TRUE(loadImage(photo, img, dpi, error)) << error;
  // The uncut photo is the control: it shows that the refusals above come from the cut and not
  // from the sample.
  EXPECT_EQ(img.width, 1024);
}

// --- sizes ----------------------------------------------------------------------------------

// Finds the IFD entry of tag in a little-endian TIFF and makes it the LONG value v.
void patchTiffTag(std::vector<uint8_t>& t, uint16_t tag, uint32_t v) {
  auto u16 = [&](size_t at) { return uint16_t(t[at] | t[at + 1] << 8); };
  // The top byte is widened to unsigned before its shift, since a byte of 128 or more shifted by
  // 24 as an int would reach the sign bit.
  auto u32 = [&](size_t at) { return uint32_t(t[at] | t[at + 1] << 8 | t[at + 2] << 16 | uint32_t(t[at + 3]) << 24); };
  // A TIFF that starts with "II" is little-endian. The byte order of both readers above and of the
  // value written below depends on it.
  ASSERT_EQ(t[0], 'I');
  const size_t ifd = u32(4);
  for (size_t i = 0, n = u16(ifd); i < n; ++i) {
    // An IFD is a two-byte entry count followed by entries of 12 bytes: tag at 0, type at 2, count
    // at 4, value at 8. Entry 1 therefore starts at ifd + 14.
    const size_t e = ifd + 2 + i * 12;
    if (u16(e) != tag) continue;
    // The type is changed together with the value because a SHORT ends at 65535 and could not hold
    // 100000. The count stays as it is, so this suits tags with a single value.
    t[e + 2] = 4, t[e + 3] = 0;  // LONG
    // Low byte first: 100000 is 0x000186A0 and is stored as A0 86 01 00.
    for (int b = 0; b < 4; ++b) t[e + 8 + b] = uint8_t(v >> (8 * b));
    return;
  }
  FAIL() << "no tag " << tag;
}

// The bitwise CRC-32 that PNG uses: the register starts as all ones, takes in each byte at its low
// end and is complemented at the end.
uint32_t crc32Of(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only for a 1 bit, without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Rewrites the size in place, relying on IHDR being the first chunk after the eight-byte
// signature. The CRC has to be renewed too, or a reader could refuse the file for its checksum
// before it looks at the size.
void patchPngSize(std::vector<uint8_t>& png, uint32_t w, uint32_t h) {
  // IHDR: length 8..11, type 12..15, width 16..19, height 20..23, CRC over type and data at 29
  for (int b = 0; b < 4; ++b) {
    // PNG numbers are big-endian: 100000 becomes 00 01 86 A0, the reverse of the order in
    // patchTiffTag.
    png[16 + b] = uint8_t(w >> (24 - 8 * b));
    png[20 + b] = uint8_t(h >> (24 - 8 * b));
  }
  // 17 bytes are the four of the chunk type plus the 13 of IHDR data, offsets 12 to 28. The length
  // field is not part of the checksum.
  const uint32_t crc = crc32Of(png.data() + 12, 17);
  for (int b = 0; b < 4; ++b) png[29 + b] = uint8_t(crc >> (24 - 8 * b));
}

TEST(BrokenFiles, ClaimedSizesAreCheckedBeforeAnythingIsAllocated) {
  const fs::path dir = testFolder("host-broken");
  std::string error, warning;
  ASSERT_TRUE(saveImageAtomically(gradient(2, 2, 4, 8, true), (dir / "small.tif").string(), {}, error, warning));
  ASSERT_TRUE(saveImageAtomically(gradient(2, 2, 4, 8, true), (dir / "small.png").string(), {}, error, warning));
  const std::vector<uint8_t> tif = readAll(dir / "small.tif"), png = readAll(dir / "small.png");
  ASSERT_LT(tif.size(), 4096u);
  // 4 KB files claiming 100000 x 100000 and 46341 x 46341 RGBA pixels: too small to hold them
  for (uint32_t side : {100000u, 46341u}) {
    std::vector<uint8_t> t = tif, p = png;
    // Tags 256 and 257 are width and height. 46341 is the smallest side whose square, 2147488281,
    // exceeds a signed 32-bit integer; with four bytes a pixel the total would wrap in 32 bits to
    // only 18532, which would look plausible for a small file.
    patchTiffTag(t, 256, side);
    patchTiffTag(t, 257, side);
    patchPngSize(p, side, side);
    writeAll(dir / "huge.tif", t);
    writeAll(dir / "huge.png", p);
    for (const char* name : {"huge.tif", "huge.png"}) {
      HostImage img;
      double dpi;
      EXPECT_FALSE(loadImage((dir / name).string(), img, dpi, error)) << name;
      const std::string size = std::to_string(side) + " x " + std::to_string(side) + " pixels";
      EXPECT_NE(error.find("cannot hold " + size), std::string::npos) << error;
      // An untouched image shows that the refusal came before any pixel storage was handed out.
      EXPECT_TRUE(img.data.empty());
    }
  }
  // compressed strips may hold anything: then memory decides, with the size in the message
  std::vector<uint8_t> t = tif;
  patchTiffTag(t, 256, 100000);
  patchTiffTag(t, 257, 100000);
  patchTiffTag(t, 259, 8);  // Deflate
  writeAll(dir / "deflated.tif", t);
  HostImage img;
  double dpi;
  EXPECT_FALSE(loadImage((dir / "deflated.tif").string(), img, dpi, error));
  // At four bytes a pixel this is 40 billion bytes, which is why the message is expected to give
  // its figure in GB.
  EXPECT_NE(error.find("not enough memory for the 100000 x 100000 image"), std::string::npos) << error;
  EXPECT_NE(error.find(" GB"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// Qt's reader refuses images above 128 MB; these are read whole.
TEST(BrokenFiles, ImagesAboveQtsAllocationLimitAreRead) {
  const fs::path dir = testFolder("host-broken");
  // The limit of 128 MB is 134217728 bytes. 8200 x 8200 x 2 is 134480000 and 8200 x 5500 x 3 is
  // 135300000, so both cases lie just above it and the test stays as small as it can.
  const struct { const char* name; int32_t w, h; int planes, depth; } cases[] = {
      {"grey16.tif", 8200, 8200, 1, 16},  // 134 MB
      {"rgb8.jpg", 8200, 5500, 3, 8},     // 45 megapixels, 135 MB decoded
  };
  for (const auto& c : cases) {
    HostImage big = HostImage::make(c.w, c.h, c.planes, c.depth, false);
    // Marks one pixel in every 97th row of the middle column, in the first plane only, so that a
    // shifted row or column shows up when the file is read back.
    for (int32_t y = 0; y < c.h; y += 97) big.setSample(c.w / 2, y, 0, c.depth == 16 ? 30000 : 200);
    std::string error, warning;
    const std::string path = (dir / c.name).string();
    ASSERT_TRUE(saveImageAtomically(big, path, {}, error, warning)) << error;
    HostImage back;
    double dpi;
    ASSERT_TRUE(loadImage(path, back, dpi, error)) << c.name << ": " << error;
    EXPECT_EQ(back.width, c.w);
    EXPECT_EQ(back.height, c.h);
    EXPECT_EQ(back.depth, c.depth);
    // Only the TIFF is compared by value; JPEG is lossy, so for it the size and depth have to do.
    if (c.depth == 16) {
      // Row 97 * 50 = 4850 is one of the marked rows. Its right-hand neighbour must still be 0,
      // which catches a shift by one pixel.
      EXPECT_EQ(back.sample(c.w / 2, 97 * 50, 0), 30000u);
      EXPECT_EQ(back.sample(c.w / 2 + 1, 97 * 50, 0), 0u);
    }
    fs::remove(path);
  }
}

// --- grey with alpha, metadata ----------------------------------------------------------------

TEST(ImageFiles, GreyWithAlphaStaysGreyWithAlpha) {
  const fs::path dir = testFolder("host-files");
  for (int depth : {8, 16})
    for (const char* ext : {".png", ".tif"}) {
      // The plane count includes alpha: 2 means one grey plane and one alpha plane. A reader that
      // expanded grey to colour would come back with 4.
      const HostImage img = gradient(19, 7, 2, depth, true);
      const std::string path = (dir / ("ga" + std::to_string(depth) + ext)).string();
      std::string error, warning;
      ASSERT_TRUE(saveImageAtomically(img, path, {}, error, warning)) << error;
      HostImage back;
      double dpi;
      ASSERT_TRUE(loadImage(path, back, dpi, error)) << error;
      EXPECT_EQ(back.planes, 2) << path;
      EXPECT_TRUE(back.hasAlpha) << path;
      EXPECT_EQ(back.imageMode(), depth == 16 ? QUO_MODE_GRAY16 : QUO_MODE_GRAYSCALE);
      // Both formats are lossless, so the bytes must match exactly, alpha included. Scaling grey
      // by alpha on the way would fail here.
      EXPECT_EQ(back.data, img.data) << path;
    }
}

// Builds one small block of each kind. expectAllFourKinds searches for the same texts, so the two
// must be changed together.
ImageMetadata allFourKinds() {
  ImageMetadata meta;
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Quillon";
  exif["Exif.Photo.FNumber"] = Exiv2::URational(8, 1);
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
  meta.exif.assign(blob.begin(), blob.end());
  meta.icc.assign(200, 7);  // a profile header: size, then the signature at 36
  // The profile size is big-endian: 0 0 0 200 is 200, the length of the vector itself.
  meta.icc[0] = meta.icc[1] = meta.icc[2] = 0;
  meta.icc[3] = 200;
  std::copy_n("acsp", 4, meta.icc.begin() + 36);
  Exiv2::XmpData xmp;
  xmp["Xmp.dc.creator"] = "Ada Example";
  Exiv2::XmpParser::encode(meta.xmp, xmp);
  Exiv2::IptcData iptc;
  iptc["Iptc.Application2.Caption"] = "Lake at dusk";
  const Exiv2::DataBuf raw = Exiv2::IptcParser::encode(iptc);
  // The bytes are copied out because raw owns its buffer and frees it on return.
  meta.iptc.assign(raw.pData_, raw.pData_ + raw.size_);
  return meta;
}

// The ICC profile must come back byte for byte. The other blocks may be encoded anew by a writer,
// so Exif and XMP are searched for their text and IPTC is decoded and asked for its caption.
void expectAllFourKinds(const ImageMetadata& back, const ImageMetadata& meta, const std::string& what) {
  const std::string exif(back.exif.begin(), back.exif.end());
  EXPECT_NE(exif.find("Quillon"), std::string::npos) << what;
  EXPECT_EQ(back.icc, meta.icc) << what;
  EXPECT_NE(back.xmp.find("Ada Example"), std::string::npos) << what;
  Exiv2::IptcData iptc;
  ASSERT_EQ(Exiv2::IptcParser::decode(iptc, back.iptc.data(), uint32_t(back.iptc.size())), 0) << what;
  auto caption = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
  // findKey gives end() for a missing key, and reading through that would be undefined, so the
  // test has to stop here.
  ASSERT_NE(caption, iptc.end()) << what;
  EXPECT_EQ(caption->toString(), "Lake at dusk") << what;
}

TEST(Metadata, XmpAndIptcTravelWithExifAndIccInEveryFormat) {
  const fs::path dir = testFolder("host-meta");
  const ImageMetadata meta = allFourKinds();
  for (const char* name : {"all.jpg", "all.png", "all.tif"}) {
    const std::string path = (dir / name).string();
    std::string error, warning;
    ASSERT_TRUE(saveImageAtomically(gradient(16, 12, 3, 8), path, meta, error, warning)) << error;
    // A save can succeed and still report something through warning, so the return value alone
    // would not show that all went in.
    EXPECT_TRUE(warning.empty()) << warning;
    expectAllFourKinds(readMetadata(path), meta, name);
    // loading reads the same metadata in the same pass
    HostImage img;
    ImageMetadata loaded;
    ASSERT_TRUE(loadImage(path, img, loaded, error)) << error;
    expectAllFourKinds(loaded, meta, std::string("loaded ") + name);
  }
}

// --- what is not an image file ------------------------------------------------------------

TEST(SpecialFiles, OnlyRegularFilesAreReadAsImagesMasksAndActions) {
  const fs::path dir = testFolder("host-special");
  const std::string fifo = (dir / "pipe").string();
  // mkfifo fails when the path already exists, so a repeated run relies on testFolder handing back
  // an empty folder.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct { std::string path; const char* says; } cases[] = {
      {dir.string(), "is a directory"},
      {fifo, "is not a regular file"},  // would block a reader for ever
      {"/dev/zero", "is not a regular file"},  // would never end
      {(dir / "none").string(), "no such file"},
  };
  for (const auto& c : cases) {
    std::string error;
    HostImage img;
    double dpi;
    EXPECT_FALSE(loadImage(c.path, img, dpi, error));
    EXPECT_NE(error.find("image " + c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_FALSE(loadMask(c.path, 4, 4, img, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    Actions a;
    EXPECT_FALSE(readActions(c.path, a, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  Bytes bytes;
  std::string error;
  // 2000 spaces against a limit of 1000: the size alone must lead to the refusal, before anyone
  // parses the content.
  std::ofstream(dir / "big.json") << std::string(2000, ' ');
  EXPECT_FALSE(readRegularFile((dir / "big.json").string(), "actions file", 1000, bytes, error));
  EXPECT_NE(error.find("more than the 1000 bytes allowed"), std::string::npos) << error;
}

// --- writing -----------------------------------------------------------------------------------

TEST(Writing, ACancelledWriteLeavesThePreviousFileAndNothingElse) {
  const fs::path dir = testFolder("host-write");
  for (const char* name : {"out.png", "out.jpg", "out.tif"}) {
    const fs::path path = dir / name;
    std::ofstream(path) << "previous";
    // The flag is shared by the whole process and is set before the save starts, so the save meets
    // the request without any timing between threads.
    cancelRequested() = true;
    std::string error, warning;
    const bool saved = saveImageAtomically(gradient(64, 64, 3, 8), path.string(), allFourKinds(), error, warning);
    // Cleared before the first check, so that no later save in this process starts out cancelled.
    cancelRequested() = false;
    EXPECT_FALSE(saved) << name;
    EXPECT_EQ(error, "cancelled");
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous");
  }
  // Exactly the three output files: a temporary file left by any of the cancelled saves would
  // raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

TEST(Writing, AWholeWriteReplacesTheFileInOneStepWithTheUsualMode) {
  const fs::path dir = testFolder("host-write");
  const fs::path path = dir / "file.bin";
  std::ofstream(path) << "previous";
  const std::vector<uint8_t> bytes(3 << 20, 0x5A);
  std::string error;
  ASSERT_TRUE(writeFileAtomically(path.string(), bytes.data(), bytes.size(), error)) << error;
  EXPECT_EQ(readAll(path), bytes);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The umask can be read only by setting it, so it is set to 0 and put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  // With a umask of 022 this is 0644, the mode an ordinary open would give. A temporary file made
  // by mkstemp starts as 0600, and that must not show in the finished file.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // A folder that does not exist is reported as an error with a message; it is not created on the
  // way.
  EXPECT_FALSE(writeFileAtomically((dir / "no" / "such" / "folder.bin").string(), bytes.data(), 10, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace quo::host::test
