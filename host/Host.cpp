/*
 * Runs a plug-in over an in-memory image and answers the callbacks it makes. run() has
 * prepareRecord() copy image_ to working_ and fill the record, then calls the selectors in order,
 * repeating Continue while a requested rectangle is non-empty. During a call the static callbacks
 * find their host through Impl::current. advanceState() first writes the previous output back to
 * working_, then serves the next input, output and mask. Pointers coming back from the plug-in are
 * looked up in the host's tables before use. Only a run without an error turns working_ into
 * result_.
 */
#include "Host.h"

#include "ColorConvert.h"
#include "Parallel.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <thread>

// The opaque records of the protocol header, defined by the host.
struct PSBuffer {
  std::vector<uint8_t> bytes;
  int locks = 0;
};
struct QuoHandleRec {
  std::vector<char> bytes;
  // While this is above zero sSetHandleSize() refuses to resize; disposing of the handle ignores
  // it.
  int locks = 0;
  uint64_t serial = 0;  // tells a handle from a later one at the same address
};
struct QuoReadDescriptor {
  quo::host::Descriptor items;
  size_t next = 0;
  // The item sGetKey() handed out last, which sGetInteger() and sGetString() then read. Empty
  // until the first key is fetched.
  std::optional<size_t> current;
};
struct QuoWriteDescriptor {
  quo::host::Descriptor items;
};

namespace quo::host {

namespace {

bool empty(const VRect& r) { return r.right <= r.left || r.bottom <= r.top; }
VRect fromRect(const Rect& r) { return {r.top, r.left, r.bottom, r.right}; }
// Saturates instead of wrapping: 40000 becomes 32767. The 32-bit rectangles of bigDocument carry
// the exact value.
int16_t clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }
Rect toRect(const VRect& r) {
  return {clamp16(r.top), clamp16(r.left), clamp16(r.bottom), clamp16(r.right)};
}
// Image coordinate of a pixel of a rectangle given at a reduced rate (16.16).
int64_t sourceCoord(int64_t reduced, QuoFixed rate) { return (reduced * rate) >> 16; }

// One served block: the bytes behind inData, outData or maskData. Its memory is kept from
// one request to the next and left uninitialised: fill writes every byte.
struct Block {
  std::unique_ptr<uint8_t[]> memory;
  size_t size = 0, capacity = 0;
  void resize(size_t n) {
    if (n > capacity) {
      // The old memory goes before the new is allocated, so both never exist at once. Capacity is
      // zeroed first so that a throwing new doesn't leave it describing memory already freed.
      memory.reset();
      capacity = 0;
      memory.reset(new uint8_t[n]);
      capacity = n;
      adviseLargePages(memory.get(), n);
    }
    size = n;
  }
  // Keeps the memory for the next request; release() is what gives it back.
  void clear() { size = 0; }
  void release() {
    memory.reset();
    size = capacity = 0;
  }
  bool empty() const { return size == 0; }
  uint8_t* bytes() { return memory.get(); }
  void* data() { return size ? memory.get() : nullptr; }
};

// Writes count samples of value v (bps bytes each) at dst.
void fillSamples(uint8_t* dst, int64_t count, uint32_t v, int bps) {
  if (bps == 1) {
    std::memset(dst, int(v), size_t(count));
    return;
  }
  const uint16_t s = uint16_t(v);
  for (int64_t i = 0; i < count; ++i) std::memcpy(dst + i * 2, &s, 2);
}

// Copies planes lo..lo+n-1 of count pixels of planes samples each into packed pixels.
void gatherPlanes(uint8_t* dst, const uint8_t* src, int64_t count, int planes, int lo, int n, int bps) {
  // Whole pixels are copied in one go and lo is ignored, so src must already point at the first
  // plane wanted.
  if (n == planes) {
    std::memcpy(dst, src, size_t(count * planes * bps));
    return;
  }
  const int64_t in = int64_t(planes) * bps, out = int64_t(n) * bps, skip = int64_t(lo) * bps;
  // A single 8-bit plane is the one-byte case: plane 2 of 3 reads src[3x + 2].
  if (out == 1) {
    for (int64_t x = 0; x < count; ++x) dst[x] = src[x * in + skip];
    return;
  }
  for (int64_t x = 0; x < count; ++x) std::memcpy(dst + x * out, src + x * in + skip, size_t(out));
}

}  // namespace

// The state behind the callbacks. The record handed to the plug-in points at the proc tables in
// here, so this object must stay at one address while a record is in use.
struct Host::Impl {
  Host& host;
  BufferProcs bufferProcs{};
  HandleProcs handleProcs{};
  PropertyProcs propertyProcs{};
  ReadDescriptorProcs readProcs{};
  WriteDescriptorProcs writeProcs{};
  PIDescriptorParameters descriptor{};
  QuoBasicSuite basicSuite{};
  QuoUIHooksSuite uiHooks{};
  BigDocumentStruct bigDocument{};
  AboutRecord about{};

  // Keyed by the raw pointer the plug-in holds, so a stale or foreign pointer can be looked up
  // without being dereferenced.
  std::map<PSBuffer*, std::unique_ptr<PSBuffer>> buffers;
  std::map<QuoHandleRec*, std::unique_ptr<QuoHandleRec>> handles;
  // The sets own their tokens through plain pointers: closing a token deletes it, and ~Host
  // deletes those still open.
  std::set<QuoReadDescriptor*> readTokens;
  std::set<QuoWriteDescriptor*> writeTokens;
  // The script handle passed in by prepareRecord(), with its serial, so that run() can tell
  // whether the plug-in left a different descriptor in its place.
  PIDescriptorHandle givenDescriptor = nullptr;
  uint64_t givenSerial = 0;
  uint64_t handleSerial = 0;

  Block inBlock, outBlock, maskBlock;
  // The output block to write back when the plug-in moves on: only pieces served at full rate.
  std::optional<VRect> pendingOut;
  // First and last plane of the pending block, both inclusive.
  int16_t pendingLo = 0, pendingHi = 0;
  bool pendingInPlace = false;  // the plug-in wrote straight into the working image

  int advanceCalls = 0;
  int bufferAllocations = 0;
  // Drives the abort that sAbort() triggers at a chosen row. It only grows during a run.
  int32_t rowsReached = 0;  // rows of the filter rectangle requested or reported done
  std::thread::id thread;

  static Host* current;

  explicit Impl(Host& h) : host(h) {}

  // -- callback plumbing ---------------------------------------------------------------
  // The host answering the running call, or none from outside a call or from another
  // thread (the protocol allows callbacks only from the calling thread).
  static Host* active() {
    Host* h = current;
    if (!h) return nullptr;
    // A callback from another thread is counted and then treated as if no host were active, so it
    // gets the callback's failure answer.
    if (std::this_thread::get_id() != h->impl_->thread) {
      ++h->offThreadCalls_;
      return nullptr;
    }
    return h;
  }
  static Impl& of(Host* h) { return *h->impl_; }

  // The reference points into calls_, so it is only good until the next call is recorded. Code
  // that lets other callbacks run in between keeps an index instead.
  HostCall& record(std::string name, int32_t arg = 0) {
    HostCall c;
    c.name = std::move(name);
    c.arg = arg;
    host.calls_.push_back(std::move(c));
    return host.calls_.back();
  }

  // True only when the host offered the big document record and the plug-in set its flag. All
  // three rectangles then come from there, never a mix of both.
  bool using32() const {
    return host.record_.bigDocumentData && host.record_.bigDocumentData->PluginUsing32BitCoordinates;
  }
  VRect inRect() const { return using32() ? bigDocument.inRect32 : fromRect(host.record_.inRect); }
  VRect outRect() const { return using32() ? bigDocument.outRect32 : fromRect(host.record_.outRect); }
  VRect maskRect() const { return using32() ? bigDocument.maskRect32 : fromRect(host.record_.maskRect); }

  // -- image service -------------------------------------------------------------------
  static uint32_t padSample(const HostImage& img, int16_t padding) {
    // Negative paddings give 0 here; fill() deals with replication itself. Positive ones are
    // capped at 255 and scaled for 16 bits, so 255 becomes 32640.
    if (padding < 0) return 0;
    uint32_t v = uint32_t(std::min<int16_t>(padding, 255));
    return img.depth == 16 ? v * 128 : v;
  }

  // Fills block with rect (reduced by rate) of planes lo..hi of img, row by row in bulk; rows
  // are spread over threads.
  void fill(Block& block, const HostImage& img, const VRect& rect, int lo, int hi, QuoFixed rate,
            int16_t padding, int32_t& rowBytes) {
    const int n = hi - lo + 1, bps = img.bytesPerSample(), planes = img.planes;
    const int64_t w = int64_t(rect.right) - rect.left, h = int64_t(rect.bottom) - rect.top;
    const int64_t pixelBytes = int64_t(n) * bps;
    // Rows are packed without gaps. The width fits 32 bits because check() has refused longer
    // rows.
    rowBytes = int32_t(w * pixelBytes);
    block.resize(size_t(int64_t(rowBytes) * h));
    uint8_t* base = block.bytes();
    const bool replicate = padding == QUO_PADDING_REPLICATE;
    const uint32_t pad = padSample(img, padding);
    const int64_t imgRow = img.rowBytes(), imgPixel = int64_t(planes) * bps;
    // Each row writes its own slice of the block, so the threads share no output bytes.
    parallelRows(h, rowBytes, [&](int64_t first, int64_t last) {
      for (int64_t y = first; y < last; ++y) {
        uint8_t* dst = base + y * rowBytes;
        // The shift rounds down. At rate 2.0 row 5 reads image row 10, at 0.5 it reads row 2, and
        // a negative row stays negative and so counts as outside.
        int64_t sy = sourceCoord(rect.top + y, rate);
        // A row above or below the image is either padding throughout or, when replicating, a
        // repeat of the nearest edge row.
        if (sy < 0 || sy >= img.height) {
          if (!replicate) {
            fillSamples(dst, w * n, pad, bps);
            continue;
          }
          sy = std::clamp<int64_t>(sy, 0, img.height - 1);
        }
        // Already moved on to plane lo of column 0, which is why the edge copies below pass 0 as
        // their first plane.
        const uint8_t* src = img.data.data() + sy * imgRow + int64_t(lo) * bps;
        if (rate == QUO_FIXED_ONE) {
          // columns left of the image, inside it, right of it
          const int64_t x0 = std::clamp<int64_t>(-int64_t(rect.left), 0, w);
          // With left = -2, a width of 8 and an image 4 wide, x0 = 2 and x1 = 6: two padded
          // pixels, four copied, two padded. A rectangle wholly outside gives x0 = x1, or padding
          // on one side only.
          const int64_t x1 = std::clamp<int64_t>(int64_t(img.width) - rect.left, x0, w);
          for (int64_t x = 0; x < x0; ++x)
            replicate ? gatherPlanes(dst + x * pixelBytes, src, 1, planes, 0, n, bps)
                      : fillSamples(dst + x * pixelBytes, n, pad, bps);
          // gatherPlanes() adds lo itself, so the offset built into src is taken off again.
          if (x1 > x0)
            gatherPlanes(dst + x0 * pixelBytes, src - int64_t(lo) * bps + (rect.left + x0) * imgPixel, x1 - x0,
                         planes, lo, n, bps);
          for (int64_t x = x1; x < w; ++x)
            replicate ? gatherPlanes(dst + x * pixelBytes, src + (img.width - 1) * imgPixel, 1, planes, 0, n, bps)
                      : fillSamples(dst + x * pixelBytes, n, pad, bps);
          continue;
        }
        // At other rates each pixel takes the one image pixel it maps to; nothing is averaged.
        for (int64_t x = 0; x < w; ++x) {
          int64_t sx = sourceCoord(rect.left + x, rate);
          if (sx < 0 || sx >= img.width) {
            if (!replicate) {
              fillSamples(dst + x * pixelBytes, n, pad, bps);
              continue;
            }
            sx = std::clamp<int64_t>(sx, 0, img.width - 1);
          }
          std::memcpy(dst + x * pixelBytes, src + sx * imgPixel, size_t(pixelBytes));
        }
      }
    });
  }

  // Checks one request; 0 or the error to answer.
  int16_t check(const VRect& rect, int lo, int hi, QuoFixed rate, int bps, int planes,
                bool mustBeInside, int32_t width, int32_t height) const {
    // An empty rectangle means nothing is wanted, so its planes and rate are not looked at.
    if (empty(rect)) return QUO_NO_ERR;
    if (rate <= 0 || lo < 0 || hi < lo || hi >= planes) return QUO_PARAM_ERR;
    const int64_t w = int64_t(rect.right) - rect.left, h = int64_t(rect.bottom) - rect.top;
    const int64_t row = w * (hi - lo + 1) * bps;
    // The row test must come first: with row within 31 bits and h within 32, the product cannot
    // overflow 64 bits.
    if (row > INT32_MAX || row * h > host.options_.maxSpace) return QUO_MEM_FULL_ERR;
    // Tests where the last pixel lands. At rate 2.0 on an image 101 wide, right = 51 ends at
    // column 100 and passes, while right = 52 ends at 102 and is refused.
    if (mustBeInside &&
        (rect.left < 0 || rect.top < 0 || sourceCoord(int64_t(rect.right) - 1, rate) >= width ||
         sourceCoord(int64_t(rect.bottom) - 1, rate) >= height))
      return QUO_PARAM_ERR;
    return QUO_NO_ERR;
  }

  // Takes back everything served, so the record holds no pointer to an earlier block. Run
  // commitPending() first: once outBlock is cleared, its pixels are no longer written back.
  void clearServed() {
    FilterRecord& r = host.record_;
    inBlock.clear();
    outBlock.clear();
    maskBlock.clear();
    r.inData = r.outData = r.maskData = nullptr;
    r.inRowBytes = r.outRowBytes = r.maskRowBytes = 0;
  }

  // Writes the last full-rate output block back into the working image, through the
  // selection when the host masks automatically; rows in bulk, spread over threads.
  void commitPending() {
    // The pixels are already in working_, so only their range needs attention.
    if (pendingOut && pendingInPlace) {
      commitInPlace(*pendingOut);
      pendingOut.reset();
      return;
    }
    if (!pendingOut || outBlock.empty()) {
      pendingOut.reset();
      return;
    }
    const VRect r = *pendingOut;
    // Reset before the work, so the same block is not written back twice.
    pendingOut.reset();
    HostImage& out = host.working_;
    // Blending takes the untouched original, not working_, as the unselected side.
    const HostImage& src = host.image_;
    // autoMask is read now, not when the block was served. The mask is indexed with image
    // coordinates, so it has to cover the same pixels as the image.
    const bool masked = !host.mask_.empty() && host.record_.autoMask;
    const int n = pendingHi - pendingLo + 1, bps = out.bytesPerSample(), planes = out.planes, lo = pendingLo;
    const int64_t w = int64_t(r.right) - r.left, rowBytes = w * n * bps;
    const uint8_t* block = outBlock.bytes();
    parallelRows(int64_t(r.bottom) - r.top, rowBytes, [&](int64_t first, int64_t last) {
      for (int64_t i = first; i < last; ++i) {
        const int32_t y = int32_t(r.top + i);
        const uint8_t* row = block + i * rowBytes;
        uint8_t* dst = out.data.data() + out.offset(r.left, y, lo);
        // With every plane present and no selection, a row of the block has the same layout as its
        // stretch of the image and can be copied whole.
        if (!masked && n == planes) {
          if (bps == 1) {
            std::memcpy(dst, row, size_t(rowBytes));
          } else {  // 16-bit samples are kept at or below white
            for (int64_t k = 0; k < w * n; ++k) {
              uint16_t s;
              std::memcpy(&s, row + k * 2, 2);
              s = std::min<uint16_t>(s, QUO_16BIT_WHITE);
              std::memcpy(dst + k * 2, &s, 2);
            }
          }
          continue;
        }
        // Stays null without a selection; every pixel then counts as fully selected.
        const uint8_t* maskRow = masked ? host.mask_.data.data() + host.mask_.offset(r.left, y, 0) : nullptr;
        const uint8_t* orig = src.data.data() + src.offset(r.left, y, lo);
        for (int64_t x = 0; x < w; ++x) {
          const uint32_t m = maskRow ? maskRow[x] : 255;
          const int64_t at = x * planes * bps;
          for (int p = 0; p < n; ++p) {
            uint32_t v, o = 0;
            if (bps == 2) {
              uint16_t s;
              std::memcpy(&s, row + (x * n + p) * 2, 2);
              // Limited before blending, so a value above white doesn't leak into partly selected
              // pixels.
              v = std::min<uint32_t>(s, QUO_16BIT_WHITE);
              if (m != 255) {
                std::memcpy(&s, orig + at + p * 2, 2);
                o = s;
              }
            } else {
              v = row[x * n + p];
              if (m != 255) o = orig[at + p];
            }
            // Adding 127 rounds to nearest. v = 200, o = 100 and m = 128 give (25600 + 12700 +
            // 127) / 255 = 150, and m = 0 gives back o exactly.
            if (m != 255) v = (v * m + o * (255 - m) + 127) / 255;
            if (bps == 2) {
              const uint16_t s = uint16_t(v);
              std::memcpy(dst + at + p * 2, &s, 2);
            } else {
              dst[at + p] = uint8_t(v);
            }
          }
        }
      }
    });
  }

  // Rows the plug-in wrote in place keep 16-bit samples at or below white.
  void commitInPlace(const VRect& r) {
    HostImage& out = host.working_;
    // With 8 bits every value is valid, so there is nothing to limit.
    if (out.depth != 16) return;
    // Covers the full width and every plane, which matches what is served in place: whole rows
    // only.
    const int64_t samples = out.rowBytes() / 2;
    parallelRows(int64_t(r.bottom) - r.top, out.rowBytes(), [&](int64_t first, int64_t last) {
      for (int64_t i = first; i < last; ++i) {
        uint8_t* row = out.data.data() + (r.top + i) * out.rowBytes();
        for (int64_t k = 0; k < samples; ++k) {
          uint16_t s;
          std::memcpy(&s, row + k * 2, 2);
          if (s > QUO_16BIT_WHITE) {
            s = QUO_16BIT_WHITE;
            std::memcpy(row + k * 2, &s, 2);
          }
        }
      }
    });
  }

  // Answers one request for data. The rectangles, planes, rates and paddings are read from the
  // record and logged before anything else changes, then the previous output is committed and the
  // new request is checked and served. On an error every served pointer is null, but the output
  // committed on the way in stays.
  int16_t advanceState() {
    FilterRecord& r = host.record_;
    HostCall& c = record("advanceState");
    const VRect in = inRect(), out = outRect(), mask = maskRect();
    c.inRect = in;
    c.outRect = out;
    c.maskRect = mask;
    c.inLoPlane = r.inLoPlane;
    c.inHiPlane = r.inHiPlane;
    c.outLoPlane = r.outLoPlane;
    c.outHiPlane = r.outHiPlane;
    c.inputRate = r.inputRate;
    c.maskRate = r.maskRate;
    c.inputPadding = r.inputPadding;
    c.outputPadding = r.outputPadding;
    c.maskPadding = r.maskPadding;
    // The closing lambda looks the entry up again by index, so it doesn't depend on a reference
    // into the log.
    const size_t callIndex = host.calls_.size() - 1;
    auto answer = [&](int16_t result) {
      host.calls_[callIndex].result = result;
      return result;
    };

    // This order matters: clearServed() empties the block that commitPending() still has to read.
    commitPending();
    clearServed();
    // Counted from 0, and requests that fail count too. The error planned for one call comes after
    // the commit, so the block before it is not lost.
    const int call = advanceCalls++;
    if (call == host.faults_.advanceStateErrorAt) return answer(host.faults_.advanceStateError);

    const HostImage& img = host.image_;
    const int bps = img.bytesPerSample();
    const bool wantMask = !host.mask_.empty() && !empty(mask);
    // Input and mask may reach beyond the image, since padding fills the rest. Output must lie
    // inside, because it is written back. It shares the input's rate.
    int16_t err = check(in, r.inLoPlane, r.inHiPlane, r.inputRate, bps, img.planes, false,
                        img.width, img.height);
    if (!err)
      err = check(out, r.outLoPlane, r.outHiPlane, r.inputRate, bps, img.planes, true, img.width,
                  img.height);
    if (!err && wantMask) err = check(mask, 0, 0, r.maskRate, 1, 1, false, img.width, img.height);
    if (err) return answer(err);

    try {
      // Whole rows of every plane at full rate have the image's own layout: they are served
      // where they lie, the input read-only, the output written in place when no selection
      // has to be blended in afterwards.
      auto wholeRows = [&](const VRect& rect, int lo, int hi) {
        // The top and bottom must lie inside too, because memory served directly has no room for
        // padding.
        return r.inputRate == QUO_FIXED_ONE && lo == 0 && hi == img.planes - 1 && rect.left == 0 &&
               rect.right == img.width && rect.top >= 0 && rect.bottom <= img.height;
      };
      if (!empty(in)) {
        if (wholeRows(in, r.inLoPlane, r.inHiPlane)) {
          // Points straight into image_, whose pixels are also the original that commitPending()
          // blends with, so the plug-in must not write here.
          r.inData = const_cast<uint8_t*>(img.data.data()) + int64_t(in.top) * img.rowBytes();
          r.inRowBytes = int32_t(img.rowBytes());
        } else {
          fill(inBlock, img, in, r.inLoPlane, r.inHiPlane, r.inputRate, r.inputPadding, r.inRowBytes);
          r.inData = inBlock.data();
        }
        // The same for both ways of serving: the distance between neighbouring pixels. With planes
        // 0..2 at 16 bits it is 6 bytes.
        r.inColumnBytes = (r.inHiPlane - r.inLoPlane + 1) * bps;
        r.inPlaneBytes = bps;
      }
      if (!empty(out)) {
        const bool masked = !host.mask_.empty() && r.autoMask;
        // A selection rules this out, because blending needs the plug-in's pixels kept apart from
        // working_ until the commit.
        pendingInPlace = !masked && wholeRows(out, r.outLoPlane, r.outHiPlane);
        if (pendingInPlace) {
          r.outData = host.working_.data.data() + int64_t(out.top) * img.rowBytes();
          r.outRowBytes = int32_t(img.rowBytes());
        } else {
          // Filled from working_, not image_, so the plug-in finds the output of its earlier
          // blocks.
          fill(outBlock, host.working_, out, r.outLoPlane, r.outHiPlane, r.inputRate, r.outputPadding,
               r.outRowBytes);
          r.outData = outBlock.data();
        }
        r.outColumnBytes = (r.outHiPlane - r.outLoPlane + 1) * bps;
        r.outPlaneBytes = bps;
        // Output at a reduced rate is served but not remembered, so it is not written back.
        if (r.inputRate == QUO_FIXED_ONE) {
          pendingOut = out;
          pendingLo = r.outLoPlane;
          pendingHi = r.outHiPlane;
        }
      }
      if (wantMask) {
        fill(maskBlock, host.mask_, mask, 0, 0, r.maskRate, r.maskPadding, r.maskRowBytes);
        r.maskData = maskBlock.data();
      }
    } catch (const std::bad_alloc&) {
      // The output may already have been set up when the mask runs out of memory. Everything is
      // withdrawn, so the half-served request commits nothing.
      clearServed();
      pendingOut.reset();
      return answer(QUO_MEM_FULL_ERR);
    }
    // Asking for a block counts the rows above it as reached: with the filter starting at row 10,
    // a request from row 74 gives 64.
    if (r.inputRate == QUO_FIXED_ONE && !empty(in))
      rowsReached = std::max(rowsReached, in.top - host.filterRect_.top);
    return answer(QUO_NO_ERR);
  }

  // -- static callbacks ------------------------------------------------------------------
  static int16_t sAdvanceState() {
    Host* h = active();
    return h ? of(h).advanceState() : QUO_PARAM_ERR;
  }

  static uint8_t sAbort() {
    Host* h = active();
    if (!h) return 0;
    // The hook is asked first. The planned row applies only if the hook doesn't abort; a negative
    // row switches it off, and 0 aborts at the first question.
    if (h->abortHook && h->abortHook()) return 1;
    const int row = h->faults_.abortAtRow;
    return row >= 0 && of(h).rowsReached >= row;
  }

  static void sProgress(int32_t done, int32_t total) {
    Host* h = active();
    if (!h) return;
    h->progress_.emplace_back(done, total);
    // done is taken as a number of rows, whatever total says.
    of(h).rowsReached = std::max(of(h).rowsReached, done);
    if (h->progressHook) h->progressHook(done, total);
  }

  // Buffers.
  static int16_t sAllocateBuffer(int64_t size, PSBuffer** buffer) {
    Host* h = active();
    if (!h || !buffer) return QUO_PARAM_ERR;
    Impl& I = of(h);
    *buffer = nullptr;
    // The log holds 32 bits, so larger sizes appear there as INT32_MAX.
    HostCall& c = I.record("allocateBuffer", int32_t(std::min<int64_t>(size, INT32_MAX)));
    const int n = I.bufferAllocations++;
    const HostFaults& f = h->faults_;
    // Requests are numbered from 0, refused ones included. From 2 with a count of 3, requests 2, 3
    // and 4 are refused and 5 is served again.
    if ((f.refuseBuffersFrom >= 0 && n >= f.refuseBuffersFrom &&
         int64_t(n) - f.refuseBuffersFrom < f.refuseBuffersCount) ||
        size < 0 || size > h->options_.maxSpace) {
      c.result = QUO_MEM_FULL_ERR;
      return QUO_MEM_FULL_ERR;
    }
    try {
      auto b = std::make_unique<PSBuffer>();
      // At least one byte is reserved, so that locking a buffer of size zero still gives a
      // non-null pointer.
      b->bytes.reserve(size_t(std::max<int64_t>(size, 1)));
      b->bytes.assign(size_t(size), 0);
      *buffer = b.get();
      I.buffers.emplace(b.get(), std::move(b));
    } catch (const std::bad_alloc&) {
      c.result = QUO_MEM_FULL_ERR;
      return QUO_MEM_FULL_ERR;
    }
    return QUO_NO_ERR;
  }
  // Returns the buffer only if this host still holds it, otherwise null. It also takes a null
  // host, so callers can pass active() directly.
  static PSBuffer* liveBuffer(Host* h, PSBuffer* b) {
    return h && of(h).buffers.count(b) ? b : nullptr;
  }
  static void* sLockBuffer(PSBuffer* buffer, uint8_t) {
    PSBuffer* b = liveBuffer(active(), buffer);
    if (!b) return nullptr;
    ++b->locks;
    return b->bytes.data();
  }
  static void sUnlockBuffer(PSBuffer* buffer) {
    // Surplus unlocks are ignored, so the count cannot fall below zero.
    if (PSBuffer* b = liveBuffer(active(), buffer); b && b->locks > 0) --b->locks;
  }
  static void sFreeBuffer(PSBuffer* buffer) {
    Host* h = active();
    if (!h) return;
    of(h).record("freeBuffer");
    // Erasing destroys the buffer even while locked, and pointers from sLockBuffer() end with it.
    // An unknown pointer is logged but otherwise ignored.
    of(h).buffers.erase(buffer);
  }
  static int64_t sBufferSpace() {
    Host* h = active();
    if (!h) return 0;
    // Added up afresh from the live buffers each time; handles are not counted.
    int64_t used = 0;
    for (auto& [p, b] : of(h).buffers) used += int64_t(b->bytes.size());
    return std::max<int64_t>(0, h->options_.maxSpace - used);
  }

  // Handles.
  QuoHandle newHandle(const void* bytes, int64_t size) {
    // Makes a handle owned by the handles table and returns its raw pointer, or null when the size
    // is out of range or memory runs out. Without source bytes the contents are zero.
    if (size < 0 || size > host.options_.maxSpace) return nullptr;
    try {
      auto hr = std::make_unique<QuoHandleRec>();
      hr->bytes.reserve(size_t(std::max<int64_t>(size, 1)));
      hr->bytes.resize(size_t(size));
      // Serials start at 1, which leaves 0 to mean that no script handle was given.
      hr->serial = ++handleSerial;
      if (bytes && size) std::memcpy(hr->bytes.data(), bytes, size_t(size));
      QuoHandle q = hr.get();
      handles.emplace(q, std::move(hr));
      return q;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  QuoHandleRec* liveHandle(QuoHandle q) { return handles.count(q) ? q : nullptr; }
  static QuoHandle sNewHandle(int64_t size) {
    Host* h = active();
    return h ? of(h).newHandle(nullptr, size) : nullptr;
  }
  static void sDisposeHandle(QuoHandle q) {
    if (Host* h = active()) of(h).handles.erase(q);
  }
  static int64_t sGetHandleSize(QuoHandle q) {
    Host* h = active();
    QuoHandleRec* r = h ? of(h).liveHandle(q) : nullptr;
    return r ? int64_t(r->bytes.size()) : 0;
  }
  static int16_t sSetHandleSize(QuoHandle q, int64_t size) {
    Host* h = active();
    QuoHandleRec* r = h ? of(h).liveHandle(q) : nullptr;
    if (!r || size < 0) return QUO_PARAM_ERR;
    // Resizing may move the bytes, which would leave a locked handle's pointer dangling.
    if (size > h->options_.maxSpace || r->locks) return QUO_MEM_FULL_ERR;
    try {
      r->bytes.resize(size_t(size));
    } catch (const std::bad_alloc&) {
      return QUO_MEM_FULL_ERR;
    }
    return QUO_NO_ERR;
  }
  static char* sLockHandle(QuoHandle q, uint8_t) {
    Host* h = active();
    QuoHandleRec* r = h ? of(h).liveHandle(q) : nullptr;
    if (!r) return nullptr;
    ++r->locks;
    return r->bytes.data();
  }
  static void sUnlockHandle(QuoHandle q) {
    Host* h = active();
    QuoHandleRec* r = h ? of(h).liveHandle(q) : nullptr;
    if (r && r->locks > 0) --r->locks;
  }

  // Properties.
  static int16_t sGetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t* simple,
                              QuoHandle* complex) {
    Host* h = active();
    if (!h) return QUO_PARAM_ERR;
    Impl& I = of(h);
    HostCall& c = I.record("getProperty", int32_t(key));
    auto answer = [&c](int16_t e) {
      c.result = e;
      return e;
    };
    // Only the protocol's own signature and index 0 are answered.
    if (signature != QUO_HOST_SIG_PROTOCOL || index != 0) return answer(QUO_PARAM_ERR);
    const HostOptions& o = h->options_;
    auto giveHandle = [&](const void* bytes, size_t size) -> int16_t {
      // An empty title or EXIF block is reported as an error, not as an empty handle. A handle
      // that is given stays in the table until it is disposed of.
      if (!complex || size == 0) return answer(QUO_PARAM_ERR);
      *complex = I.newHandle(bytes, int64_t(size));
      return answer(*complex ? QUO_NO_ERR : QUO_MEM_FULL_ERR);
    };
    switch (key) {
      case QUO_PROP_VERSION:
      case QUO_PROP_HDPI:
        if (!simple) return answer(QUO_PARAM_ERR);
        *simple = key == QUO_PROP_VERSION ? intptr_t(o.hostVersion) : intptr_t(o.hdpi);
        return answer(QUO_NO_ERR);
      case QUO_PROP_TITLE: return giveHandle(o.title.data(), o.title.size());
      case QUO_PROP_EXIF: return giveHandle(o.exif.data(), o.exif.size());
      default: return answer(QUO_PARAM_ERR);
    }
  }
  static int16_t sSetProperty(uint32_t, uint32_t key, int32_t, intptr_t, QuoHandle) {
    Host* h = active();
    // Setting is always refused; the attempt is still logged.
    if (h) of(h).record("setProperty", int32_t(key)).result = QUO_PARAM_ERR;
    return QUO_PARAM_ERR;
  }

  // Colour services.
  static int16_t sColorServices(ColorServicesInfo* info) {
    Host* h = active();
    if (!h || !info) return QUO_PARAM_ERR;
    HostCall& c = of(h).record("colorServices", info->selector);
    auto answer = [&c](int16_t e) {
      c.result = e;
      return e;
    };
    // A record shorter than the structure used here is refused before the fields needed for the
    // work are touched.
    if (info->recordSize < int32_t(sizeof(ColorServicesInfo))) return answer(QUO_PARAM_ERR);
    if (info->selector == QUO_COLOR_SELECTOR_CONVERT) {
      // Works in place and leaves the components alone when it fails.
      if (!convertColor(info->sourceSpace, info->resultSpace, info->components))
        return answer(QUO_PARAM_ERR);
      info->gamutValid = 1;
      info->inGamut = 1;
      return answer(QUO_NO_ERR);
    }
    if (info->selector != QUO_COLOR_SELECTOR_PICK) return answer(QUO_PARAM_ERR);
    std::string prompt;
    // The first byte is the length and the text follows it, without a terminator.
    if (info->prompt) prompt.assign(reinterpret_cast<const char*>(info->prompt + 1), info->prompt[0]);
    c.text = prompt;
    // Without a hook there is nobody to pick, which is answered like a user who cancels.
    if (!h->pickerHook) return answer(QUO_USER_CANCELED_ERR);
    std::array<uint8_t, 3> start;
    // The hook takes bytes, so -5 starts as 0 and 300 as 255.
    for (int i = 0; i < 3; ++i) start[size_t(i)] = uint8_t(std::clamp<int16_t>(info->components[i], 0, 255));
    auto picked = h->pickerHook(start, prompt);
    if (!picked) return answer(QUO_USER_CANCELED_ERR);
    // The fourth component keeps its value.
    for (int i = 0; i < 3; ++i) info->components[i] = (*picked)[size_t(i)];
    return answer(QUO_NO_ERR);
  }

  // Display.
  static int16_t sDisplayPixels(const PSPixelMap* map, const VRect* srcRect, int32_t dstRow,
                                int32_t dstCol, void* platformContext) {
    Host* h = active();
    if (!h) return QUO_PARAM_ERR;
    HostCall& c = of(h).record("displayPixels");
    // Only 8-bit samples are accepted, and both strides must be positive.
    if (!map || !srcRect || !map->baseAddr || map->version < 1 || map->planeBytes != 1 ||
        map->colBytes < 1 || map->rowBytes < 1) {
      c.result = QUO_PARAM_ERR;
      return QUO_PARAM_ERR;
    }
    int shown;  // samples read per pixel
    switch (map->imageMode) {
      case QUO_MODE_BITMAP: case QUO_MODE_GRAYSCALE: case QUO_MODE_INDEXED: case QUO_MODE_DUOTONE:
        shown = 1; break;
      case QUO_MODE_CMYK: shown = 4; break;
      case QUO_MODE_RGB: case QUO_MODE_HSL: case QUO_MODE_HSB: case QUO_MODE_MULTICHANNEL:
      case QUO_MODE_LAB: shown = 3; break;
      default: c.result = QUO_PARAM_ERR; return QUO_PARAM_ERR;  // 16-bit maps are not shown
    }
    // The pixel stride has to span the samples read, or neighbouring pixels would be mixed.
    if (map->colBytes < shown) {
      c.result = QUO_PARAM_ERR;
      return QUO_PARAM_ERR;
    }
    // Clipped to the map's bounds, so the loops below stay within the area the map describes. The
    // log and the hook get the clipped area.
    VRect r = *srcRect;
    r.top = std::max(r.top, map->bounds.top);
    r.left = std::max(r.left, map->bounds.left);
    r.bottom = std::min(r.bottom, map->bounds.bottom);
    r.right = std::min(r.right, map->bounds.right);
    c.inRect = r;
    DisplayedPixels px;
    px.dstRow = dstRow;
    px.dstCol = dstCol;
    if (!empty(r)) {
      px.width = r.right - r.left;
      px.height = r.bottom - r.top;
      px.rgba.resize(size_t(int64_t(px.width) * px.height * 4));
      const auto* base = static_cast<const uint8_t*>(map->baseAddr);
      // Only the first mask is used. Without one every pixel is opaque.
      const PSPixelMask* mask = map->masks && map->masks->maskData ? map->masks : nullptr;
      for (int32_t y = 0; y < px.height; ++y)
        for (int32_t x = 0; x < px.width; ++x) {
          // The bounds need not start at zero: with bounds.top = 100 and r.top = 110, the first
          // row read is row 10 of the data.
          const int64_t sy = int64_t(r.top - map->bounds.top + y), sx = int64_t(r.left - map->bounds.left + x);
          const uint8_t* s = base + sy * map->rowBytes + sx * map->colBytes;
          uint8_t* d = px.rgba.data() + (int64_t(y) * px.width + x) * 4;
          if (shown == 1) {
            d[0] = d[1] = d[2] = s[0];
          } else if (shown == 4) {
            int16_t comps[4] = {s[0], s[1], s[2], s[3]};
            // Converted pixel by pixel, where 0 means no ink.
            convertColor(QUO_SPACE_CMYK, QUO_SPACE_RGB, comps);
            for (int i = 0; i < 3; ++i) d[i] = uint8_t(comps[i]);
          } else {
            d[0] = s[0], d[1] = s[1], d[2] = s[2];
          }
          // The mask has strides of its own but shares the map's origin.
          d[3] = mask ? static_cast<const uint8_t*>(mask->maskData)[sy * mask->rowBytes + sx * mask->colBytes]
                      : 255;
        }
    }
    h->lastDisplayed_ = px;
    const auto* ctx = static_cast<const MyPSPlatformContext*>(platformContext);
    // An area clipped to nothing is not drawn, though the display hook still hears of it.
    if (ctx && ctx->drawPixels && !px.rgba.empty())
      ctx->drawPixels(ctx->graphicsContext, px.rgba.data(), px.width, px.height, int64_t(px.width) * 4,
                      px.dstRow, px.dstCol);
    if (h->displayHook) h->displayHook(px, ctx);
    return QUO_NO_ERR;
  }

  // Descriptors.
  static PIReadDescriptor sOpenRead(PIDescriptorHandle descriptor, const DescriptorKeyID*) {
    Host* h = active();
    if (!h) return nullptr;
    Impl& I = of(h);
    HostCall& c = I.record("openReadDescriptor");
    QuoHandleRec* r = I.liveHandle(descriptor);
    // The items are decoded into the token, so reading goes on working even if the handle is
    // disposed of meanwhile.
    auto items = r ? decodeDescriptor(reinterpret_cast<const uint8_t*>(r->bytes.data()), r->bytes.size())
                   : std::nullopt;
    if (!items) {
      c.result = QUO_PARAM_ERR;
      return nullptr;
    }
    auto* t = new QuoReadDescriptor{std::move(*items), 0, std::nullopt};
    I.readTokens.insert(t);
    return t;
  }
  static QuoReadDescriptor* liveRead(PIReadDescriptor t) {
    Host* h = active();
    return h && of(h).readTokens.count(t) ? t : nullptr;
  }
  static uint8_t sGetKey(PIReadDescriptor token, DescriptorKeyID* key, DescriptorTypeID* type,
                         int32_t* flags) {
    QuoReadDescriptor* t = liveRead(token);
    // Returning 0 at the end is what stops the plug-in's loop. The last item stays current, so its
    // value can still be read.
    if (!t || !key || !type || t->next >= t->items.size()) return 0;
    t->current = t->next++;
    *key = t->items[*t->current].key;
    *type = t->items[*t->current].type;
    if (flags) *flags = 0;
    return 1;
  }
  static int16_t sGetInteger(PIReadDescriptor token, int32_t* value) {
    QuoReadDescriptor* t = liveRead(token);
    // The type must match; an integer is not made out of a text. Reading doesn't advance, so it
    // can be repeated.
    if (!t || !value || !t->current || t->items[*t->current].type != QUO_TYPE_INTEGER)
      return QUO_PARAM_ERR;
    *value = t->items[*t->current].integer;
    return QUO_NO_ERR;
  }
  static int16_t sGetString(PIReadDescriptor token, char* buffer, int32_t size) {
    QuoReadDescriptor* t = liveRead(token);
    if (!buffer || size <= 0) return QUO_PARAM_ERR;
    // Terminated before the remaining checks, so a refused read leaves an empty string behind.
    buffer[0] = 0;
    if (!t || !t->current || t->items[*t->current].type != QUO_TYPE_TEXT) return QUO_PARAM_ERR;
    const std::string& text = t->items[*t->current].text;
    // The size includes the terminator: a text of 3 bytes needs a buffer of 4.
    if (text.size() + 1 > size_t(size)) return QUO_PARAM_ERR;  // never a silently cut text
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return QUO_NO_ERR;
  }
  static int16_t sCloseRead(PIReadDescriptor token) {
    Host* h = active();
    // Erased from the set before the delete, so a second close finds nothing and is refused.
    if (!h || !of(h).readTokens.erase(token)) return QUO_PARAM_ERR;
    of(h).record("closeReadDescriptor");
    delete token;
    return QUO_NO_ERR;
  }
  static PIWriteDescriptor sOpenWrite() {
    Host* h = active();
    if (!h) return nullptr;
    of(h).record("openWriteDescriptor");
    auto* t = new QuoWriteDescriptor;
    of(h).writeTokens.insert(t);
    return t;
  }
  static QuoWriteDescriptor* liveWrite(PIWriteDescriptor t) {
    Host* h = active();
    return h && of(h).writeTokens.count(t) ? t : nullptr;
  }
  static int16_t sPutInteger(PIWriteDescriptor token, DescriptorKeyID key, int32_t value) {
    QuoWriteDescriptor* t = liveWrite(token);
    if (!t) return QUO_PARAM_ERR;
    // Items keep the order of the calls, and a repeated key is added again, not replaced.
    t->items.push_back({key, QUO_TYPE_INTEGER, value, {}});
    return QUO_NO_ERR;
  }
  static int16_t sPutString(PIWriteDescriptor token, DescriptorKeyID key, const char* text) {
    QuoWriteDescriptor* t = liveWrite(token);
    if (!t || !text) return QUO_PARAM_ERR;
    t->items.push_back({key, QUO_TYPE_TEXT, 0, text});
    return QUO_NO_ERR;
  }
  static int16_t sCloseWrite(PIWriteDescriptor token, PIDescriptorHandle* newDescriptor) {
    Host* h = active();
    // A missing destination is refused before the token is touched, so it stays open.
    if (!h || !of(h).writeTokens.count(token) || !newDescriptor) return QUO_PARAM_ERR;
    Impl& I = of(h);
    I.writeTokens.erase(token);
    I.record("closeWriteDescriptor");
    // Encoded before the token goes. If no handle can be made afterwards the token is gone all the
    // same, and the plug-in cannot retry with it.
    std::vector<uint8_t> bytes = encodeDescriptor(token->items);
    delete token;
    *newDescriptor = I.newHandle(bytes.data(), int64_t(bytes.size()));
    return *newDescriptor ? QUO_NO_ERR : QUO_MEM_FULL_ERR;
  }

  // Basic suite and UI hooks.
  static int32_t sAcquireSuite(const char* name, int32_t version, const void** suite) {
    Host* h = active();
    if (!h || !suite) return QUO_PARAM_ERR;
    *suite = nullptr;
    HostCall& c = of(h).record("acquireSuite", version);
    c.text = name ? name : "";
    // One suite in one version is on offer; *suite stays null for others.
    if (c.text != QUO_UIHOOKS_SUITE_NAME || version != QUO_UIHOOKS_SUITE_VERSION) {
      c.result = QUO_PARAM_ERR;
      return QUO_PARAM_ERR;
    }
    *suite = &of(h).uiHooks;
    ++h->suitesHeld_;
    return QUO_NO_ERR;
  }
  static int32_t sReleaseSuite(const char* name, int32_t version) {
    Host* h = active();
    // The name must match and at least one suite must be held, so the count cannot go negative.
    // The version is only logged.
    if (!h || !name || std::string(name) != QUO_UIHOOKS_SUITE_NAME || h->suitesHeld_ == 0)
      return QUO_PARAM_ERR;
    of(h).record("releaseSuite", version).text = name;
    --h->suitesHeld_;
    return QUO_NO_ERR;
  }
  static int32_t sSetCursor(const char* name) {
    Host* h = active();
    if (!h) return QUO_PARAM_ERR;
    h->cursors_.emplace_back(name ? name : "");
    of(h).record("setCursor").text = h->cursors_.back();
    return QUO_NO_ERR;
  }
  static uint32_t sTickCount() {
    using namespace std::chrono;
    // Counts sixtieths of a second: 500 ms give 30. Multiplying first keeps the fraction, and the
    // result wraps at 32 bits.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 60 / 1000);
  }

  void setUpProcs() {
    // The entries are positional, so they must follow the field order of the header, and the
    // second number matches how many functions come after it. In the descriptor tables close
    // follows directly after open.
    bufferProcs = {1, 5, sAllocateBuffer, sLockBuffer, sUnlockBuffer, sFreeBuffer, sBufferSpace};
    handleProcs = {1, 6, sNewHandle, sDisposeHandle, sGetHandleSize, sSetHandleSize, sLockHandle,
                   sUnlockHandle};
    propertyProcs = {1, 2, sGetProperty, sSetProperty};
    readProcs = {1, 5, sOpenRead, sCloseRead, sGetKey, sGetInteger, sGetString};
    writeProcs = {1, 4, sOpenWrite, sCloseWrite, sPutInteger, sPutString};
    basicSuite = {sAcquireSuite, sReleaseSuite};
    uiHooks = {sSetCursor, sTickCount};
  }
};

Host* Host::Impl::current = nullptr;

namespace {
// Makes a host the one that answers callbacks for the duration of a PluginMain call.
struct ActiveHost {
  Host* previous;
  // Also notes the thread, which active() compares with the caller's. The previous host is put
  // back at the end, so a run started from within another host's callback doesn't cut that one
  // off.
  explicit ActiveHost(Host* h, Host::Impl& impl) : previous(Host::Impl::current) {
    Host::Impl::current = h;
    impl.thread = std::this_thread::get_id();
  }
  ~ActiveHost() { Host::Impl::current = previous; }
};
}  // namespace

Host::Host() : impl_(std::make_unique<Impl>(*this)) { impl_->setUpProcs(); }

Host::~Host() {
  // Tokens need deleting by hand; buffers and handles go with their maps.
  if (Impl::current == this) Impl::current = nullptr;
  for (auto* t : impl_->readTokens) delete t;
  for (auto* t : impl_->writeTokens) delete t;
}

void Host::setImage(HostImage image) {
  image_ = std::move(image);
  working_ = HostImage{};
  result_ = HostImage{};
  committed_ = false;
  // The filter area returns to the whole image, so setFilterRect() has to come after setImage().
  // The mask is left as it was.
  filterRect_ = {0, 0, image_.height, image_.width};
}

void Host::setMask(HostImage mask) { mask_ = std::move(mask); }
void Host::setFilterRect(VRect rect) { filterRect_ = rect; }

// Brings the host to the state a run starts from: counters at zero, nothing served, a fresh
// working copy and a new record. The call log is not cleared and grows over several runs until
// clearCalls().
void Host::prepareRecord() {
  Impl& I = *impl_;
  I.clearServed();
  I.pendingOut.reset();
  I.advanceCalls = 0;
  I.bufferAllocations = 0;
  I.rowsReached = 0;
  // The working copy, rows copied on every processor into memory on large pages.
  working_ = HostImage::make(image_.width, image_.height, image_.planes, image_.depth, image_.hasAlpha);
  // Rows are copied in runs at equal offsets on both sides, which relies on both images having the
  // same row size.
  parallelRows(image_.height, image_.rowBytes(), [&](int64_t first, int64_t last) {
    std::memcpy(working_.data.data() + first * image_.rowBytes(), image_.data.data() + first * image_.rowBytes(),
                size_t((last - first) * image_.rowBytes()));
  });

  FilterRecord& r = record_;
  // Wipes what an earlier plug-in call left in the record, its rectangles included, so the next
  // run starts with nothing requested.
  r = FilterRecord{};
  const bool alpha = image_.hasAlpha, masked = !mask_.empty();
  r.serialNumber = 1;
  r.abortProc = Impl::sAbort;
  r.progressProc = Impl::sProgress;
  // Sizes beyond 16 bits are cut to 32767 here; the big document record further down holds the
  // true ones.
  r.imageSize = {clamp16(image_.height), clamp16(image_.width)};
  r.wholeSize = r.imageSize;
  r.planes = int16_t(image_.planes);
  r.filterRect = toRect(filterRect_);
  r.background = {0xFFFF, 0xFFFF, 0xFFFF};
  r.foreground = {0, 0, 0};
  std::fill(std::begin(r.backColor), std::end(r.backColor), uint8_t(255));
  r.maxSpace = options_.maxSpace;
  r.bufferSpace = options_.maxSpace;
  r.inputRate = r.maskRate = QUO_FIXED_ONE;
  r.haveMask = masked;
  r.autoMask = masked;
  r.hostSig = options_.hostSig;
  r.imageMode = image_.imageMode();
  r.depth = int16_t(image_.depth);
  r.imageHRes = r.imageVRes = options_.resolution;
  r.filterCase = int16_t(alpha ? (masked ? QUO_FILTER_CASE_TRANSPARENCY_WITH_SELECTION
                                         : QUO_FILTER_CASE_TRANSPARENCY_NO_SELECTION)
                               : (masked ? QUO_FILTER_CASE_FLAT_WITH_SELECTION
                                         : QUO_FILTER_CASE_FLAT_NO_SELECTION));
  // The planes count as layer planes when the image has alpha and as non-layer planes when it is
  // flat; the other group stays 0.
  r.inLayerPlanes = r.outLayerPlanes = int16_t(alpha ? image_.colourPlanes() : 0);
  r.inTransparencyMask = r.outTransparencyMask = alpha ? 1 : 0;
  r.inNonLayerPlanes = r.outNonLayerPlanes = int16_t(alpha ? 0 : image_.planes);
  r.advanceState = Impl::sAdvanceState;
  r.displayPixels = Impl::sDisplayPixels;
  r.handleProcs = &I.handleProcs;
  // A service that is not offered keeps the null pointer of the fresh record.
  if (options_.offerBufferProcs) r.bufferProcs = &I.bufferProcs;
  if (options_.offerColorServices) r.colorServices = Impl::sColorServices;
  if (options_.offerObsoleteProperty) r.getPropertyObsolete = Impl::sGetProperty;
  if (options_.offerPropertyProcs) r.propertyProcs = &I.propertyProcs;
  if (options_.offerBasicSuite) r.sSPBasic = &I.basicSuite;
  if (options_.offerDescriptor) {
    I.descriptor = PIDescriptorParameters{};
    I.descriptor.descriptorParametersVersion = 1;
    I.descriptor.playInfo = options_.playInfo;
    I.descriptor.recordInfo = QUO_PLAY_DISPLAY;
    I.descriptor.readDescriptorProcs = &I.readProcs;
    I.descriptor.writeDescriptorProcs = &I.writeProcs;
    if (options_.script) {
      std::vector<uint8_t> bytes = encodeDescriptor(*options_.script);
      I.descriptor.descriptor = I.newHandle(bytes.data(), int64_t(bytes.size()));
    }
    I.givenDescriptor = I.descriptor.descriptor;
    // The serial is kept beside the pointer, because a handle made after this one is disposed of
    // may get the same address.
    I.givenSerial = I.givenDescriptor ? I.givenDescriptor->serial : 0;
    r.descriptorParameters = &I.descriptor;
  }
  if (options_.offerBigDocument) {
    // Starts fresh, so the plug-in has to set its 32-bit flag again in each run before its 32-bit
    // rectangles count.
    I.bigDocument = BigDocumentStruct{};
    I.bigDocument.imageSize32 = {image_.height, image_.width};
    I.bigDocument.wholeSize32 = I.bigDocument.imageSize32;
    I.bigDocument.filterRect32 = filterRect_;
    r.bigDocumentData = &I.bigDocument;
  }
  // Takes the basic suite from the record, so it must come after the options have been applied.
  I.about = AboutRecord{nullptr, r.sSPBasic, nullptr};
}

int16_t Host::callSelector(PluginMainProc main, int16_t selector) {
  ActiveHost active(this, *impl_);
  impl_->record("selector", selector);
  // The plug-in's callbacks add to the log while main runs, so the entry is found again by index.
  const size_t index = calls_.size() - 1;
  int16_t result = 0;
  void* rec = selector == QUO_SELECTOR_ABOUT ? static_cast<void*>(&impl_->about) : &record_;
  main(selector, rec, &data_, &result);
  // The plug-in may return with its last block written but no further advanceState() to store it.
  // This is what saves that block.
  if (selector == QUO_SELECTOR_START || selector == QUO_SELECTOR_CONTINUE) impl_->commitPending();
  calls_[index].result = result;
  return result;
}

int16_t Host::runAbout(PluginMainProc main) {
  prepareRecord();
  return callSelector(main, QUO_SELECTOR_ABOUT);
}

RunResult Host::run(PluginMainProc main) {
  Impl& I = *impl_;
  prepareRecord();
  recorded_.reset();
  RunResult out;
  // Keeps the first error and its selector, so a later failure in Finish doesn't hide the cause.
  auto call = [&](int16_t selector) {
    int16_t res = callSelector(main, selector);
    if (res && !out.result) {
      out.result = res;
      out.selector = selector;
    }
    return res;
  };
  for (int16_t s : {QUO_SELECTOR_PARAMETERS, QUO_SELECTOR_PREPARE, QUO_SELECTOR_START})
    if (call(s)) break;
  if (!out.result) {
    int continues = 0;
    // The plug-in ends the loop by leaving all three rectangles empty.
    while (!empty(I.inRect()) || !empty(I.outRect()) || !empty(I.maskRect())) {
      // With a limit of 3, three Continue calls are made and the fourth round ends the run with an
      // error.
      if (continues++ == options_.maxContinueCalls) {  // a plug-in that never finishes
        out.result = QUO_PARAM_ERR;
        out.selector = QUO_SELECTOR_CONTINUE;
        break;
      }
      if (call(QUO_SELECTOR_CONTINUE)) break;
    }
  }
  // Finish lets the plug-in free its object, also after a failure.
  if (data_ != 0) call(QUO_SELECTOR_FINISH);

  if (record_.descriptorParameters) {
    PIDescriptorHandle d = I.descriptor.descriptor;
    QuoHandleRec* rec = d ? I.liveHandle(d) : nullptr;
    // Only a handle other than the one passed in counts as newly recorded. If the plug-in left the
    // host's own handle in place, recorded_ stays empty.
    if (rec && rec->serial != I.givenSerial)
      recorded_ = decodeDescriptor(reinterpret_cast<const uint8_t*>(rec->bytes.data()), rec->bytes.size());
    // Descriptors belong to the host once the plug-in has returned.
    if (rec) I.handles.erase(d);
    // If both were the same handle it has just been erased and is not found here; otherwise the
    // script handle is still the host's to free.
    QuoHandleRec* given = I.givenDescriptor ? I.liveHandle(I.givenDescriptor) : nullptr;
    if (given && given->serial == I.givenSerial) I.handles.erase(given);
    I.descriptor.descriptor = I.givenDescriptor = nullptr;
  }
  I.clearServed();
  // Between requests the blocks keep their memory; after a run it is given back.
  for (Block* b : {&I.inBlock, &I.outBlock, &I.maskBlock}) b->release();
  I.pendingOut.reset();
  // After an error result_ is not replaced, and out.committed is not set.
  if (!out.result) {
    result_ = std::move(working_);
    working_ = HostImage{};
    committed_ = true;
    out.committed = true;
  }
  return out;
}

std::vector<HostCall> Host::callsNamed(const std::string& name) const {
  std::vector<HostCall> v;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(v),
               [&](const HostCall& c) { return c.name == name; });
  return v;
}

// Whatever the plug-in didn't free is still counted here after a run, which makes leaks visible.
int64_t Host::liveBuffers() const { return int64_t(impl_->buffers.size()); }
int64_t Host::liveHandles() const { return int64_t(impl_->handles.size()); }

// Empties the logs only; live buffers, handles and images stay.
void Host::clearCalls() {
  calls_.clear();
  progress_.clear();
  cursors_.clear();
}

}  // namespace quo::host
