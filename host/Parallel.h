// Row ranges spread over the processors the process may run on. Each row is written by one
// thread only, so results never depend on the thread count.
#pragma once

#include <cstdint>
#include <functional>

namespace quo::host {

int processorCount();

// Calls fn(first, last) on disjoint ranges covering [0, rows); spread over threads when
// bytesPerRow * rows is worth it, else one call on this thread.
void parallelRows(int64_t rows, int64_t bytesPerRow, const std::function<void(int64_t, int64_t)>& fn);

// Bytes the process may still allocate: the smaller of the memory the system has available
// and the address-space and data limits left to the process.
int64_t availableMemory();

// Asks for large pages behind a big buffer that is not touched yet: a whole image then
// costs a few hundred page faults instead of tens of thousands.
void adviseLargePages(void* data, size_t bytes);
// Has the kernel fault in a big untouched buffer's pages on every processor, so that the one
// thread that fills it next does not take every fault itself.
void prefault(void* data, size_t bytes);

}  // namespace quo::host
