// The cell store (1024 integers addressed modulo 1024), the gamma table and the 100 numbered
// user arrays with padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct QuoPixels;

constexpr int QUO_CELLS = 1024;
constexpr int QUO_ARRAYS = 100;

// Cell store

inline int32_t cellGet(const int32_t* cells, int i) { return cells[i & (QUO_CELLS - 1)]; }
inline int32_t cellPut(int32_t* cells, int32_t v, int i) { return cells[i & (QUO_CELLS - 1)] = v; }
// entry i = (int)(255 * (i / 255)^(1 / g) + 0.5)
void fillGammaTable(int32_t* table256, double g);

// One user array slot. X and Y include twice the padding.
struct QuoArray {
    void* buf = nullptr;
    int32_t pad = 0;
    int32_t bytes = 0;
    int32_t cellBytes = 0;
    int32_t X = 0, Y = 0, Z = 0;

    // Index of cell (x, y, z) in cells, 64-bit so that no product wraps.
    int64_t index(int64_t x, int64_t y, int64_t z) const { return ((y + pad) * X + x + pad) * Z + z; }
    template <class T> T* cells() const { return static_cast<T*>(buf); }
};

// What the framework shows when an array cannot be allocated.
struct QuoAllocFailure {
    int array;
    int64_t asked;       // bytes asked for
    uint64_t maxBlock;   // findMaxMemBlockAllocatable(0)
    int64_t allocated;   // all slots, the refused one already emptied
    uint64_t processUse; // reportUsedMemoryInBytes()
};
// "Can't allocate array %d of size %s bytes\n..." with thousands separated by commas.
std::string allocFailureText(const QuoAllocFailure& f);

uint64_t reportUsedMemoryInBytes();
uint64_t findMaxMemBlockAllocatable(uint64_t limit);

class QuoArrays {
public:
    QuoArrays() = default;
    ~QuoArrays() { freeAll(); }
    QuoArrays(const QuoArrays&) = delete;
    QuoArrays& operator=(const QuoArrays&) = delete;

    int allocArray(int n, int X, int Y, int Z, int cellBytes) { return allocArrayQuo(n, X, Y, Z, cellBytes, 0); }
    int allocArrayPad(int n, int X, int Y, int Z, int cellBytes, int pad) { return allocArrayQuo(n, X, Y, Z, cellBytes, pad); }
    int allocArrayQuo(int n, int X, int Y, int Z, int cellBytes, int pad);
    int putArray(int n, int x, int y, int z, int v);
    int getArray(int n, int x, int y, int z) const;
    int putArrayString(int n, int i, const char* text);
    const char* getArrayString(int n, int i) const;
    int getArrayDim(int n, int d) const;
    int fillArray(int n, int v);
    void swapArray(int a, int b);
    int freeArray(int n);
    int copyArray(int a, int b);
    // Copies the current band's input (8- or 16-bit samples by image mode) into array n.
    int copyImage2Array(int n, const QuoPixels& px);

    void freeAll();
    int64_t allocatedBytes() const;
    // nullptr for numbers outside 0..99 and for empty slots.
    const QuoArray* array(int n) const;
    QuoArray* array(int n);

    // Called after a refused allocation, slot already emptied; the owner shows the alert.
    std::function<void(const QuoAllocFailure&)> onAllocFailure;
    // The resizing allocator; replaceable so that tests can refuse memory.
    void* (*resize)(void*, size_t) = &defaultResize;

private:
    static void* defaultResize(void* p, size_t n);
    bool resizeSlot(QuoArray& a, int64_t bytes);  // frees the old buffer when refused
    static bool valid(int n) { return n >= 0 && n < QUO_ARRAYS; }

    QuoArray slots_[QUO_ARRAYS];
};
