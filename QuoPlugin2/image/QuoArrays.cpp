/*
 * Manages numbered arrays whose slots each own one heap buffer, and moves cells between slots,
 * callers and image pixels. allocArrayQuo works out a slot's shape and size, resizeSlot obtains
 * the memory, and emptySlot brings a slot back to all zeros, so a null buffer marks an empty slot.
 * Cell access goes through array(n) and then QuoArray's index. When allocArrayQuo cannot get
 * memory, it passes figures from the memory probes here to onAllocFailure.
 */
#include "QuoArrays.h"

#include "QuoText.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QuoPixels.h"

namespace {

// Sizes must stay below this limit, so the largest accepted one, 2147483647, still fits the int32
// bytes field.
constexpr int64_t kMaxArrayBytes = int64_t(1) << 31;

template <class T>
T clampCell(int v, int hi) {
    return T(std::clamp(v, 0, hi));
}

// Also works on an empty slot, since free ignores null. Clearing the fields takes the slot out of
// allocatedBytes.
void emptySlot(QuoArray& a) {
    std::free(a.buf);
    a = QuoArray{};
}

}  // namespace

void fillGammaTable(int32_t* table, double g) {
    // Adding 0.5 rounds to nearest: with g = 2, entry 64 is 255 * sqrt(64 / 255) = 127.75, stored
    // as 128.
    for (int i = 0; i < 256; ++i) table[i] = int(255.0 * std::pow(i / 255.0, 1.0 / g) + 0.5);
}

std::string allocFailureText(const QuoAllocFailure& f) {
    // 32 bytes hold any signed 64-bit number: 19 digits, 6 commas, a sign and the terminator make
    // 27.
    char asked[32], maxBlock[32], allocated[32], processUse[32];
    CommaSeparateNumber(asked, f.asked, sizeof asked);
    CommaSeparateNumber(maxBlock, int64_t(f.maxBlock), sizeof maxBlock);
    CommaSeparateNumber(allocated, f.allocated, sizeof allocated);
    CommaSeparateNumber(processUse, int64_t(f.processUse), sizeof processUse);
    char text[1024];
    std::snprintf(text, sizeof text,
                  "Can't allocate array %d of size %s bytes\nMaximum allocatable memory size is %s bytes\n"
                  "Already allocated arrays of size %s bytes\nPS uses %s bytes",
                  f.array, asked, maxBlock, allocated, processUse);
    return text;
}

uint64_t reportUsedMemoryInBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    const int got = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    if (got != 2) return 0;
    // The second field of statm counts resident pages, hence the page size factor.
    return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
}

// Bisects with trial allocations: lo is the largest size granted so far, hi a refused size or the
// starting limit. It stops once the gap is under 1 MiB, so with a limit of 4 MiB and every trial
// granted it returns 3.5 MiB.
uint64_t findMaxMemBlockAllocatable(uint64_t limit) {
    uint64_t lo = 0, hi = limit ? limit : 4294967295ULL;
    while (hi - lo >= 1048576) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (void* p = std::malloc(mid)) {
            std::free(p);
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// User arrays

void* QuoArrays::defaultResize(void* p, size_t n) { return std::realloc(p, n); }

const QuoArray* QuoArrays::array(int n) const { return valid(n) && slots_[n].buf ? &slots_[n] : nullptr; }
QuoArray* QuoArrays::array(int n) { return valid(n) && slots_[n].buf ? &slots_[n] : nullptr; }

bool QuoArrays::resizeSlot(QuoArray& a, int64_t bytes) {
    // A size of zero or less, or one at the limit, counts as refused without calling the
    // allocator.
    void* p = bytes > 0 && bytes < kMaxArrayBytes ? resize(a.buf, size_t(bytes)) : nullptr;
    if (!p) {
        emptySlot(a);  // a refused resize keeps the old block: release it with the slot
        return false;
    }
    a.buf = p;
    a.bytes = int32_t(bytes);
    return true;
}

int QuoArrays::allocArrayQuo(int n, int X, int Y, int Z, int cellBytes, int pad) {
    if (!valid(n) || (cellBytes != 1 && cellBytes != 2 && cellBytes != 4 && cellBytes != 8)) return 0;
    // Y and Z are raised to 1, but X is not: X plus twice the padding must come out positive.
    Y = std::max(Y, 1);
    Z = std::max(Z, 1);
    const int64_t Xp = int64_t(X) + 2 * int64_t(pad), Yp = int64_t(Y) + 2 * int64_t(pad);
    if (Xp <= 0 || Yp <= 0) return 0;
    // Each factor is checked before the next product, so the byte count cannot wrap.
    int64_t bytes = Xp;
    // The product stops growing at the limit, so the reported size can be below the full request:
    // 65536 x 65536 cells of 4 bytes report 4294967296.
    for (int64_t f : {Yp, int64_t(Z), int64_t(cellBytes)}) bytes = bytes >= kMaxArrayBytes ? bytes : bytes * f;
    QuoArray& a = slots_[n];
    if (bytes < kMaxArrayBytes) {
        a.cellBytes = cellBytes, a.Z = Z, a.X = int32_t(Xp), a.Y = int32_t(Yp), a.pad = pad;
        // With an equal byte count the buffer and its contents stay and only the shape changes, as
        // from 100 x 50 to 50 x 100.
        if (a.buf && a.bytes == bytes) return 1;
        if (resizeSlot(a, bytes)) return 1;
    } else {
        emptySlot(a);
    }
    if (onAllocFailure)
        onAllocFailure({n, bytes, findMaxMemBlockAllocatable(0), allocatedBytes(), reportUsedMemoryInBytes()});
    return 0;
}

int QuoArrays::putArray(int n, int x, int y, int z, int v) {
    QuoArray* a = array(n);
    if (!a || a->cellBytes == 8) return 0;
    const int64_t i = a->index(x, y, z);
    // The bound is on the position in the whole buffer, compared in bytes.
    if (i < 0 || i * a->cellBytes >= a->bytes) return 0;
    switch (a->cellBytes) {
        case 1: a->cells<uint8_t>()[i] = clampCell<uint8_t>(v, 255); break;
        case 2: a->cells<uint16_t>()[i] = clampCell<uint16_t>(v, 65535); break;
        default: a->cells<int32_t>()[i] = v; break;
    }
    return 1;
}

int QuoArrays::getArray(int n, int x, int y, int z) const {
    const QuoArray* a = array(n);
    if (!a || z < 0 || z >= a->Z || a->cellBytes == 8) return 0;
    // Reads outside the padded area repeat its edge cell: with pad 2 and a stored X of 14, x is
    // held to -2..11. An out-of-range z returns 0 instead.
    x = std::clamp(x, -a->pad, a->X - a->pad - 1);
    y = std::clamp(y, -a->pad, a->Y - a->pad - 1);
    const int64_t i = a->index(x, y, z);
    switch (a->cellBytes) {
        case 1: return a->cells<uint8_t>()[i];
        case 2: return a->cells<uint16_t>()[i];
        default: return a->cells<int32_t>()[i];
    }
}

int QuoArrays::putArrayString(int n, int i, const char* text) {
    QuoArray* a = array(n);
    if (!a || !text) return 0;
    // Each string starts Y bytes after the one before: with pad 0 and Y = 256, string 3 starts at
    // byte 768.
    const int64_t off = (int64_t(i) + a->pad) * a->Y;
    const int64_t len = int64_t(std::strlen(text));
    // Equality is refused too, because the terminator needs one more byte.
    if (off < 0 || off + len >= a->bytes) return 0;
    char* dst = a->cells<char>() + off;
    std::memcpy(dst, text, size_t(len) + 1);
    std::replace(dst, dst + len, '|', '\n');
    return 1;
}

const char* QuoArrays::getArrayString(int n, int i) const {
    const QuoArray* a = array(n);
    if (!a) return "";
    const int64_t off = (int64_t(i) + a->pad) * a->Y;
    if (off < 0 || off >= a->bytes) return "";
    // Points into the slot's own buffer, so it is valid only until that buffer is resized or
    // freed.
    return a->cells<const char>() + off;
}

int QuoArrays::getArrayDim(int n, int d) const {
    if (!valid(n)) return 0;
    const QuoArray& a = slots_[n];
    switch (d) {
        case 0: return a.X;
        case 1: return a.Y;
        case 2: return a.Z;
        case 3: return a.cellBytes;
        default: return 0;
    }
}

int QuoArrays::fillArray(int n, int v) {
    QuoArray* a = array(n);
    if (!a || a->bytes == 0) return 0;
    // Counted from the byte size, so padding cells are filled as well.
    const int64_t cells = a->bytes / a->cellBytes;
    switch (a->cellBytes) {
        case 1: std::memset(a->buf, std::clamp(v, 0, 255), size_t(a->bytes)); break;
        case 2: std::fill_n(a->cells<uint16_t>(), cells, clampCell<uint16_t>(v, 65535)); break;
        case 4: std::fill_n(a->cells<int32_t>(), cells, v); break;
        default: break;
    }
    return 1;
}

void QuoArrays::swapArray(int a, int b) {
    // Buffers change owner along with their shapes; no cell is copied.
    if (valid(a) && valid(b)) std::swap(slots_[a], slots_[b]);
}

int QuoArrays::freeArray(int n) {
    if (!valid(n)) return 0;
    const bool had = slots_[n].buf != nullptr;
    emptySlot(slots_[n]);
    return had ? 1 : 0;
}

int QuoArrays::copyArray(int a, int b) {
    if (a == b || !valid(b)) return 0;
    const QuoArray* s = array(a);
    if (!s || s->bytes == 0) return 0;
    QuoArray& d = slots_[b];
    // On failure slot b ends up empty and slot a is unchanged.
    if (!resizeSlot(d, s->bytes)) return 0;
    std::memcpy(d.buf, s->buf, size_t(s->bytes));
    // The struct assignment also copies the source's buffer pointer. Restoring b's own keeps two
    // slots from freeing one block.
    void* keep = d.buf;
    d = *s;
    d.buf = keep;
    return 1;
}

int QuoArrays::copyImage2Array(int n, const QuoPixels& px) {
    if (!valid(n) || !px.in) return 0;
    const int cb = px.deep() ? 2 : 1;
    const int X = px.x1 - px.x0, Y = px.y1 - px.y0, Z = std::min(px.Z, 4);
    QuoArray& a = slots_[n];
    if (X <= 0 || Y <= 0 || Z <= 0 || !resizeSlot(a, int64_t(X) * Y * Z * cb)) {
        emptySlot(a);
        return 0;
    }
    a.pad = 0, a.cellBytes = cb, a.X = X, a.Y = Y, a.Z = Z;
    for (int y = 0; y < Y; ++y) {
        for (int x = 0; x < X; ++x) {
            // Channels of a pixel are adjacent, matching index() with pad 0: for X = 10 and Z = 3,
            // pixel (3, 2) starts at cell 69.
            const int64_t at = (int64_t(y) * X + x) * Z;
            for (int z = 0; z < Z; ++z) {
                const int v = px.inAt(px.x0 + x, px.y0 + y, z);
                if (cb == 2) a.cells<uint16_t>()[at + z] = uint16_t(v);
                else a.cells<uint8_t>()[at + z] = uint8_t(v);
            }
        }
    }
    return 1;
}

void QuoArrays::freeAll() {
    for (QuoArray& a : slots_) emptySlot(a);
}

int64_t QuoArrays::allocatedBytes() const {
    // The sum is 64-bit because two large slots together can already exceed int32.
    int64_t sum = 0;
    for (const QuoArray& a : slots_) sum += a.bytes;
    return sum;
}
