/*
 * Spreads row work over threads, estimates free memory and advises the kernel on paging big
 * buffers. parallelRows takes its thread count from processorCount, and prefault runs on it with
 * blocks of 2 MiB as rows. No state is kept between calls.
 */
#include "Parallel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quo::host {

int processorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Honours a CPU affinity set from outside, which hardware_concurrency need not do.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

// fn must not throw: an exception leaving a pool thread ends the process.
void parallelRows(int64_t rows, int64_t bytesPerRow, const std::function<void(int64_t, int64_t)>& fn) {
  if (rows <= 0) return;
  constexpr int64_t kWorthIt = int64_t(4) << 20;  // below this a thread costs more than it saves
  // One thread per full MiB: 1000 rows of 6000 bytes make 5.
  const int64_t byWork = std::max<int64_t>(1, rows * std::max<int64_t>(bytesPerRow, 1) / (int64_t(1) << 20));
  const int threads = int(std::min<int64_t>({processorCount(), rows, byWork, 16}));
  if (threads <= 1 || rows * bytesPerRow < kWorthIt) {
    fn(0, rows);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(size_t(threads - 1));
  // Rounded up so that the last rows are covered. With 17 rows and 16 threads step is 2, and
  // ranges from t = 9 on are empty.
  const int64_t step = (rows + threads - 1) / threads;
  try {
    for (int t = 1; t < threads; ++t) {
      const int64_t a = t * step, b = std::min(rows, a + step);
      if (a < b) pool.emplace_back([&fn, a, b] { fn(a, b); });
    }
  } catch (const std::system_error&) {
    // no more threads: what is not started runs here
    const int64_t started = int64_t(pool.size() + 1) * step;
    if (started < rows) fn(started, rows);
  }
  fn(0, std::min(rows, step));
  // The threads refer to fn and the caller's locals, so all must end before this returns.
  for (auto& t : pool) t.join();
}

int64_t availableMemory() {
  // Stays when neither meminfo nor a limit gives a figure.
  int64_t avail = INT64_MAX;
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      long long kb = 0;
      if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) {
        avail = int64_t(kb) * 1024;
        break;
      }
    }
    std::fclose(f);
  }
  // What the process already uses counts against its own limits.
  int64_t used = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    long long pages = 0;
    if (std::fscanf(f, "%lld", &pages) == 1) used = int64_t(pages) * sysconf(_SC_PAGESIZE);
    std::fclose(f);
  }
  for (int which : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit lim{};
    if (getrlimit(which, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
      avail = std::min<int64_t>(avail, std::max<int64_t>(0, int64_t(lim.rlim_cur) - used));
  }
  return avail;
}

void adviseLargePages(void* data, size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  if (bytes < 4 * kHuge) return;
  // Rounded inwards to whole 2 MiB blocks: 20 MiB starting at 3 MiB gives 4 to 22 MiB.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void prefault(void* data, size_t bytes) {
  constexpr uintptr_t kPage = uintptr_t(2) << 20;
  if (bytes < 4 * kPage) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kPage - 1);
  if (end <= begin) return;
  // Whole blocks per thread, so no two threads fault in the same large page.
  parallelRows(int64_t((end - begin) / kPage), int64_t(kPage), [&](int64_t first, int64_t last) {
    // Where the kernel cannot, the first writes fault the pages in as they would have.
    madvise(reinterpret_cast<void*>(begin + uintptr_t(first) * kPage), size_t(last - first) * kPage,
            MADV_POPULATE_WRITE);
  });
}

}  // namespace quo::host
