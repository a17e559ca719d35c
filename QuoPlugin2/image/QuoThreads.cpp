#include "QuoThreads.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int> gProcessors{0};
std::atomic<int> gProcessorOverride{0};
std::atomic<int> gCacheKiB{0};
std::atomic<int> gCacheLevel{0};
std::atomic<int> gThreadStartLimit{-1};

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

int countProcessors() {
    if (int o = gProcessorOverride.load(std::memory_order_relaxed); o > 0) return o;
    int n = gProcessors.load(std::memory_order_relaxed);
    if (n > 0) return n;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n > 0) gProcessors.store(n, std::memory_order_relaxed);  // a failure is retried next time
    return n;
}

void setProcessorCountOverride(int n) { gProcessorOverride.store(n > 0 ? n : 0); }

int threadCountFor(int multi) {
    int n = multi > 0 ? countProcessors() : 1;
    return std::clamp(n, 1, QUO_MAX_THREADS);
}

int cacheKiBFromSizes(int64_t l2Bytes, int64_t l3Bytes, int* level) {
    int64_t bytes = l3Bytes;
    int lv = 3;
    if (bytes <= 0) {
        bytes = l2Bytes;
        lv = 2;
    }
    if (level) *level = lv;
    if (bytes < 1024 || bytes > 4294966272LL) return 512;
    return int(bytes / 1024);
}

int GetCPUCache(int* level) {
    int kib = gCacheKiB.load(std::memory_order_relaxed);
    if (kib == 0) {
        int lv = 0;
        kib = cacheKiBFromSizes(sysconf(_SC_LEVEL2_CACHE_SIZE), sysconf(_SC_LEVEL3_CACHE_SIZE), &lv);
        gCacheLevel.store(lv, std::memory_order_relaxed);
        gCacheKiB.store(kib, std::memory_order_relaxed);
    }
    if (level) *level = gCacheLevel.load(std::memory_order_relaxed);
    return kib;
}

int MyTryLockMutex(pthread_mutex_t* mutex, int micros) {
    int rc;
    while ((rc = pthread_mutex_trylock(mutex)) == EBUSY) {
        timespec ts{0, long(micros) * 1000};
        nanosleep(&ts, nullptr);
    }
    return rc;
}

// Barrier

QuoBarrier::QuoBarrier() { pthread_mutex_init(&mutex_, nullptr); }
QuoBarrier::~QuoBarrier() { pthread_mutex_destroy(&mutex_); }

int QuoBarrier::createSync(int participants, const std::atomic<bool>* abortFlag) {
    if (participants > QUO_MAX_THREADS) return 0;
    abort_ = abortFlag;
    for (Sync& s : slots_) {
        s.owner.store(std::thread::id{}, std::memory_order_relaxed);
        s.stage.store(0, std::memory_order_relaxed);
    }
    count_.store(participants, std::memory_order_release);
    return 1;
}

void QuoBarrier::deleteSync() {
    if (count_.load() >= 2) count_.store(0, std::memory_order_release);
}

Sync* QuoBarrier::claimSlot() {
    const std::thread::id me = std::this_thread::get_id();
    const int n = count_.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        if (slots_[i].owner.load(std::memory_order_relaxed) == me) return &slots_[i];
    for (int i = 0; i < n; ++i) {
        if (slots_[i].owner.load(std::memory_order_relaxed) == std::thread::id{}) {
            slots_[i].owner.store(me, std::memory_order_release);
            return &slots_[i];
        }
    }
    return nullptr;
}

void QuoBarrier::waitForSync(int stage) {
    const int n = count_.load(std::memory_order_acquire);
    if (n < 2) return;
    MyTryLockMutex(&mutex_, 10);
    Sync* mine = claimSlot();
    if (mine) mine->stage.store(stage, std::memory_order_release);
    pthread_mutex_unlock(&mutex_);
    if (!mine) return;  // every slot belongs to another thread

    for (unsigned spins = 0;; ++spins) {
        if (abort_ && abort_->load(std::memory_order_acquire)) return;
        const int live = count_.load(std::memory_order_acquire);
        bool all = true;
        for (int i = 0; i < live && all; ++i)
            all = slots_[i].owner.load(std::memory_order_acquire) != std::thread::id{} &&
                  slots_[i].stage.load(std::memory_order_acquire) >= stage;
        if (all) return;
        cpuRelax();
        // More workers than processors (a loaded machine, a sanitizer run) must still progress.
        if ((spins & 1023) == 1023) std::this_thread::yield();
    }
}

void QuoBarrier::leave() {
    if (count_.load(std::memory_order_acquire) < 2) return;
    MyTryLockMutex(&mutex_, 10);
    if (Sync* mine = claimSlot()) mine->stage.store(INT_MAX, std::memory_order_release);
    pthread_mutex_unlock(&mutex_);
}

void QuoBarrier::shrink(int participants) {
    MyTryLockMutex(&mutex_, 10);
    if (participants < count_.load(std::memory_order_relaxed)) count_.store(participants, std::memory_order_release);
    pthread_mutex_unlock(&mutex_);
}

// Fork/join

void setThreadStartLimit(int limit) { gThreadStartLimit.store(limit); }

int forkJoin(int n, const std::function<void(int, int)>& fn, QuoBarrier* barrier) {
    n = std::clamp(n, 1, QUO_MAX_THREADS);
    if (n == 1) {
        try {
            fn(0, 1);
        } catch (...) {
            if (barrier) barrier->leave();
            throw;
        }
        if (barrier) barrier->leave();
        return 1;
    }
    // Workers wait at this gate until the count is final, so a thread that fails to start
    // changes the split before any row is touched.
    std::atomic<int> count{0};
    std::vector<std::thread> threads;
    threads.reserve(n - 1);
    // An exception (a refused allocation) never leaves a worker: the first one is kept and
    // thrown again on the calling thread once every worker has been joined. The failed worker
    // leaves the barrier, so no other waits for it.
    std::mutex failureLock;
    std::exception_ptr failure;
    auto run = [&](int worker, int c) {
        try {
            fn(worker, c);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failureLock);
            if (!failure) failure = std::current_exception();
        }
        if (barrier) barrier->leave();
    };
    auto body = [&](int worker) {
        count.wait(0, std::memory_order_acquire);
        const int c = count.load(std::memory_order_acquire);
        if (worker < c) {
            run(worker, c);
        } else if (barrier) {
            barrier->leave();
        }
    };
    const int limit = gThreadStartLimit.load();
    for (int i = 1; i < n; ++i) {
        if (limit >= 0 && i > limit) break;
        try {
            threads.emplace_back(body, i);
        } catch (...) {  // no thread (or no memory for one): the others share the work
            break;
        }
    }
    const int started = int(threads.size()) + 1;
    if (barrier && started < n) barrier->shrink(started);
    count.store(started, std::memory_order_release);
    count.notify_all();
    run(0, started);
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
    return started;
}
