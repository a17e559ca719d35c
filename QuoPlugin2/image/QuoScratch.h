// Working memory that a pass writes in full before it reads any: made without clearing, and in
// huge pages when large, so a 24-megapixel render neither faults in its planes page by page nor
// spends long giving them back.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

struct QuoFree {
    void operator()(void* p) const { std::free(p); }
};

// At least `bytes` bytes, rounded up to whole huge pages when large (`bytes` then says how
// many); throws std::bad_alloc when refused. Give it back with std::free (QuoFree).
void* quoAllocScratch(std::size_t& bytes);

template <class C>
using QuoScratch = std::unique_ptr<C[], QuoFree>;

// `n` uncleared cells of type C.
template <class C>
QuoScratch<C> quoScratchCells(std::size_t n) {
    std::size_t bytes = n * sizeof(C);
    return QuoScratch<C>(static_cast<C*>(quoAllocScratch(bytes)));
}
