// The Grisolde render of one piece: Color Contrast, the conversion method with Brightness and
// ND grad, Selective B/W, the Lab effects, Colorize, the tone table, then grain, mask blend,
// vignette and frame; with multigrade and soften as further passes over the pass-1 image.
#pragma once

#include "GRTypes.h"
#include "QuoScratch.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace grisolde {

// Interleaved samples: sample (x, y, c) at data + y * rowBytes + (x * planes + c) * sizeof(T).
template <class T>
struct Pixels {
    T* data = nullptr;
    std::ptrdiff_t rowBytes = 0;
    int planes = 3;
    T* at(int x, int y) const {
        using Byte = std::conditional_t<std::is_const_v<T>, const unsigned char, unsigned char>;
        return reinterpret_cast<T*>(reinterpret_cast<Byte*>(data) + y * rowBytes) + std::ptrdiff_t(x) * planes;
    }
};

// The host's selection mask, one byte per pixel; data null when there is none.
struct SelectionMask {
    const std::uint8_t* data = nullptr;
    std::ptrdiff_t rowBytes = 0;
    int colStep = 1;
    int at(int x, int y) const { return data[y * rowBytes + std::ptrdiff_t(x) * colStep]; }
};

// Input, output (holding a copy of the input on entry) and selection, addressed from the
// band's top left corner.
template <class T>
struct Image {
    Pixels<const T> in;
    Pixels<T> out;
    SelectionMask mask;
};

// The band in image positions (x1, y1 exclusive), the image size of this render and the
// preview's zoom divisor (1 in the final render).
struct Geometry {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int X = 0, Y = 0;
    int zoom = 1;
    int w() const { return x1 - x0; }
    int h() const { return y1 - y0; }
};

struct RenderParams {
    Record rec;
    bool dialogUp = false;
    int dragState = 0;               // split divider being dragged
    double splitX = 0, splitY = 0;   // divider point of the split tool
    bool selectionPreview = false;   // blend the preview with the host's selection
    int threads = 1;                 // 1..16; the bytes do not depend on it
    std::uint64_t grainSeed = 1;     // where the grain's sequence starts
    std::function<bool()> testAbort; // polled once per row on the calling thread
    std::function<void(int done, int total)> progress;
};

struct RenderStats {
    bool rendered = false;        // false when Preview was off or a divider drag skipped it
    std::int64_t blown = 0;       // pixels the effect burnt out (Show Blown Highlights)
};

struct RenderTables;

// What a render leaves for the next render of its caller: the working planes, so that a render
// no larger than the last allocates nothing and touches no fresh pages, and the tables with the
// settings they were filled for. A state serves one render at a time; a caller frees what it
// holds (release) once the renders of a run are done.
class RenderState {
public:
    static constexpr int kSlots = 8;
    RenderState();
    ~RenderState();
    // The storage of a slot, at least `bytes`: the one held when it is large enough, its cells as
    // an earlier render left them.
    void* plane(int slot, std::size_t bytes);
    RenderTables& tables();
    void release();
    std::size_t bytesHeld() const;  // of the planes

private:
    QuoScratch<unsigned char> planes_[kSlots];
    std::size_t bytes_[kSlots] = {};
    std::unique_ptr<RenderTables> tables_;
};

// Renders the piece; false when the user aborted (the output is then partly written).
template <class T>
bool renderGrisolde(RenderState& state, const RenderParams& p, const Geometry& geo, const Image<T>& img,
                    RenderStats* stats = nullptr);
// The same with a state of its own, freed as it returns.
template <class T>
bool renderGrisolde(const RenderParams& p, const Geometry& geo, const Image<T>& img, RenderStats* stats = nullptr);

// Effect flags of a record, as the render and the mode popup's marks see them.
bool colorizeOn(const Record& r);
bool labOn(const Record& r);
bool toneTableOn(const Record& r);
bool softenOn(const Record& r);
bool maskViewOn(const Record& r);

}  // namespace grisolde
