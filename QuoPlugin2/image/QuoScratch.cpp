/*
 * Serves small requests from malloc and those of 4 MiB or more as aligned blocks with a huge-page
 * hint.
 */
#include "QuoScratch.h"

#include <new>

#include <sys/mman.h>

void* quoAllocScratch(std::size_t& bytes) {
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    void* p = nullptr;
    if (bytes >= 2 * kHuge) {
        bytes = (bytes + kHuge - 1) / kHuge * kHuge;
        p = std::aligned_alloc(kHuge, bytes);
        if (p) madvise(p, bytes, MADV_HUGEPAGE);  // a hint: without it the pages are small
    } else {
        // malloc(0) may return null, which would pass for a refusal.
        p = std::malloc(bytes ? bytes : 1);
    }
    if (!p) throw std::bad_alloc();
    return p;
}
