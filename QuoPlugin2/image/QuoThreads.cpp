#include "QuoThreads.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

namespace {

int platformProcessors() {
    int n = gProcessors.load(std::memory_order_relaxed);
    if (n > 0) return n;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n > 0) gProcessors.store(n, std::memory_order_relaxed);  // a failure is retried next time
    return n;
}

}  // namespace

int countProcessors() {
    if (int o = gProcessorOverride.load(std::memory_order_relaxed); o > 0) return o;
    return platformProcessors();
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

// Only the thread itself ever writes its id into a slot, so finding its own slot needs no lock,
// and a free slot is taken with one exchange that no other thread can win twice.
Sync* QuoBarrier::claimSlot() {
    const std::thread::id me = std::this_thread::get_id();
    const int n = count_.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (slots_[i].owner.load(std::memory_order_relaxed) == me) return &slots_[i];
    for (int i = 0; i < n; ++i) {
        std::thread::id none{};
        if (slots_[i].owner.compare_exchange_strong(none, me, std::memory_order_acq_rel)) return &slots_[i];
    }
    return nullptr;
}

void QuoBarrier::waitForSync(int stage) {
    const int n = count_.load(std::memory_order_acquire);
    if (n < 2) return;
    Sync* mine = claimSlot();
    if (!mine) return;  // every slot belongs to another thread
    mine->stage.store(stage, std::memory_order_release);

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
    if (Sync* mine = claimSlot()) mine->stage.store(INT_MAX, std::memory_order_release);
}

void QuoBarrier::shrink(int participants) {
    int n = count_.load(std::memory_order_relaxed);
    while (participants < n && !count_.compare_exchange_weak(n, participants, std::memory_order_acq_rel)) {
    }
}

// Fork/join

namespace {

// One forkJoin call: what its workers run and where the first failure is kept. Lives on the
// caller's stack; a pool thread stops touching it before it reports its worker done.
struct Job {
    Job(void* f, quo_detail::WorkerCall c, QuoBarrier* b) : fn(f), call(c), barrier(b) {}
    void* fn;
    quo_detail::WorkerCall call;
    QuoBarrier* barrier;
    std::atomic<int> count{0};  // 0 until the split is final
    std::mutex failureLock;
    std::exception_ptr failure;

    // An exception (a refused allocation) never leaves a worker: the first one is kept and
    // thrown again on the calling thread once every worker has finished. The failed worker
    // leaves the barrier, so no other waits for it.
    void run(int worker) {
        try {
            call(fn, worker, count.load(std::memory_order_acquire));
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failureLock);
            if (!failure) failure = std::current_exception();
        }
        if (barrier) barrier->leave();
    }
};

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

// A word that one thread changes while another waits for the change: the waiter spins for up to
// 50 microseconds (runs come in quick succession: a blur's row pass, then its column pass), then
// sleeps in the kernel with `sleepers` raised, so that a change nobody sleeps on makes no
// system call.
struct Signal {
    std::atomic<uint32_t> word{0};
    std::atomic<uint32_t> sleepers{0};

    uint32_t load() const { return word.load(std::memory_order_acquire); }
    void set(uint32_t v) {
        word.store(v, std::memory_order_seq_cst);
        if (sleepers.load(std::memory_order_seq_cst) != 0) wakeAll();
    }
    // Changes `expected` to v; false (expected updated) when the word held something else. With
    // `wake`, sleepers are woken: only where the new value is what they wait for.
    bool change(uint32_t& expected, uint32_t v, bool wake) {
        if (!word.compare_exchange_strong(expected, v, std::memory_order_seq_cst)) return false;
        if (wake && sleepers.load(std::memory_order_seq_cst) != 0) wakeAll();
        return true;
    }
    // The word's value once it differs from old.
    uint32_t awaitChange(uint32_t old) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        for (unsigned spins = 1;; ++spins) {
            const uint32_t v = load();
            if (v != old) return v;
            cpuRelax();
            if ((spins & 63) == 0 && std::chrono::steady_clock::now() >= until) break;
        }
        for (;;) {
            sleepers.fetch_add(1, std::memory_order_seq_cst);
            if (word.load(std::memory_order_seq_cst) == old)
                syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, old, nullptr, nullptr, 0);
            sleepers.fetch_sub(1, std::memory_order_relaxed);
            const uint32_t v = load();
            if (v != old) return v;
        }
    }

private:
    void wakeAll() { syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0); }
};

// Worker threads created once and reused by every forkJoin. A call reserves idle threads for
// all its workers at once, since workers meeting at a barrier must run side by side; a nested
// or concurrent call that finds too few idle threads starts the rest as threads of its own (or,
// when its workers never wait for one another, runs them itself).
class WorkerPool {
public:
    explicit WorkerPool(int size) : slots_(size_t(std::max(size, 0))) {
        for (Slot& s : slots_) {
            try {
                s.thread = std::thread([&s] { serve(s); });
            } catch (...) {  // no thread (or no memory for one): a smaller pool
                break;
            }
            ++started_;
        }
    }
    ~WorkerPool() {
        for (int i = 0; i < started_; ++i) {
            Slot& s = slots_[size_t(i)];
            s.state.set(kStop);
            // exit() from inside a worker: that thread cannot join itself.
            if (s.thread.get_id() == std::this_thread::get_id()) s.thread.detach();
            else s.thread.join();
        }
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Up to `want` idle threads, marked busy; their indexes into `out`.
    int reserve(int want, int* out) {
        int got = 0;
        for (int i = 0; i < started_ && got < want; ++i) {
            std::atomic<bool>& busy = slots_[size_t(i)].busy;
            if (!busy.load(std::memory_order_relaxed) && !busy.exchange(true, std::memory_order_acquire)) out[got++] = i;
        }
        return got;
    }
    // Hands a reserved thread worker `worker` of `job`.
    void post(int slot, Job* job, int worker) {
        Slot& s = slots_[size_t(slot)];
        s.job = job;
        s.worker = worker;
        s.state.set(kPosted);
    }
    // Takes a posted worker back before its thread starts it, and gives the thread back; false
    // when the thread has it already.
    bool takeBack(int slot) {
        Slot& s = slots_[size_t(slot)];
        uint32_t posted = kPosted;
        if (!s.state.change(posted, kIdle, false)) return false;  // the thread waits for a post, not this
        s.busy.store(false, std::memory_order_release);
        return true;
    }
    // Waits until the thread has finished what it was posted, and gives it back.
    void finish(int slot) {
        Slot& s = slots_[size_t(slot)];
        for (uint32_t v = s.state.load(); v != kDone;) v = s.state.awaitChange(v);
        s.state.word.store(kIdle, std::memory_order_relaxed);  // the thread waits for kPosted, not for this
        s.busy.store(false, std::memory_order_release);
    }

private:
    // A slot's state: the caller posts (idle or done -> posted) and may take the post back
    // (-> idle); the thread takes it (-> running) and reports it (-> done).
    enum : uint32_t { kIdle, kPosted, kRunning, kDone, kStop };
    struct alignas(64) Slot {
        Signal state;
        std::atomic<bool> busy{false};  // reserved by a forkJoin
        Job* job = nullptr;
        int worker = 0;
        std::thread thread;
    };

    static void serve(Slot& s) {
        for (uint32_t v = s.state.load();;) {
            while (v != kPosted && v != kStop) v = s.state.awaitChange(v);
            if (v == kStop) return;
            if (!s.state.change(v, kRunning, false)) continue;  // taken back: v holds what came instead
            s.job->run(s.worker);
            v = kRunning;
            if (!s.state.change(v, kDone, true) && v == kStop) return;  // the caller waits for kDone
            v = kDone;
        }
    }

    std::vector<Slot> slots_;
    int started_ = 0;
};

std::atomic<WorkerPool*> gPool{nullptr};

// A forked child has none of the parent's threads: it leaves the copied pool alone (never
// posting to it, never joining it) and makes its own on first use.
void abandonPoolInChild() { gPool.store(nullptr, std::memory_order_relaxed); }

// Joins the pool's threads when the process exits or the library holding this code is unloaded.
struct PoolOwner {
    ~PoolOwner() { delete gPool.exchange(nullptr); }
} gPoolOwner;

WorkerPool& pool() {
    WorkerPool* p = gPool.load(std::memory_order_acquire);
    if (p) return *p;
    static std::once_flag atfork;
    std::call_once(atfork, [] { pthread_atfork(nullptr, nullptr, abandonPoolInChild); });
    // Every worker but the caller's own, for the processor count the platform reports.
    auto* made = new WorkerPool(std::clamp(platformProcessors(), 1, QUO_MAX_THREADS) - 1);
    if (gPool.compare_exchange_strong(p, made, std::memory_order_acq_rel)) return *made;
    delete made;  // another thread made one first
    return *p;
}

}  // namespace

void setThreadStartLimit(int limit) { gThreadStartLimit.store(limit); }

int quo_detail::forkJoinCall(int n, void* fn, WorkerCall call, QuoBarrier* barrier, bool shared) {
    n = std::clamp(n, 1, QUO_MAX_THREADS);
    if (n == 1) {
        try {
            call(fn, 0, 1);
        } catch (...) {
            if (barrier) barrier->leave();
            throw;
        }
        if (barrier) barrier->leave();
        return 1;
    }
    Job job(fn, call, barrier);
    const int limit = gThreadStartLimit.load();
    const int extra = limit >= 0 ? std::min(n - 1, limit) : n - 1;
    WorkerPool& workers = pool();
    int slots[QUO_MAX_THREADS];
    const int reserved = workers.reserve(extra, slots);
    // Threads of this call's own wait at the gate until the count is final, so one that fails
    // to start changes the split before any row is touched.
    std::vector<std::thread> own;
    for (int i = reserved; i < extra && !shared; ++i) {
        const int worker = 1 + i;
        try {
            own.emplace_back([&job, worker] {
                job.count.wait(0, std::memory_order_acquire);
                job.run(worker);
            });
        } catch (...) {  // no thread (or no memory for one): the others share the work
            break;
        }
    }
    const int started = shared ? n : 1 + reserved + int(own.size());
    if (barrier && started < n) barrier->shrink(started);
    job.count.store(started, std::memory_order_release);
    if (!own.empty()) job.count.notify_all();
    for (int i = 0; i < reserved; ++i) workers.post(slots[i], &job, 1 + i);
    job.run(0);
    bool takenBack[QUO_MAX_THREADS] = {};
    if (shared) {
        for (int worker = 1 + reserved; worker < n; ++worker) job.run(worker);
        for (int i = 0; i < reserved; ++i)
            if ((takenBack[i] = workers.takeBack(slots[i]))) job.run(1 + i);
    }
    for (int i = 0; i < reserved; ++i)
        if (!takenBack[i]) workers.finish(slots[i]);
    for (std::thread& t : own) t.join();
    if (job.failure) std::rethrow_exception(job.failure);
    return started;
}

int forkJoin(int n, const std::function<void(int, int)>& fn, QuoBarrier* barrier) {
    return quo_detail::forkJoinCall(
        n, const_cast<void*>(static_cast<const void*>(&fn)),
        [](void* f, int worker, int count) { (*static_cast<const std::function<void(int, int)>*>(f))(worker, count); },
        barrier, false);
}

// Stage gate

namespace {
// Waits while waiting(word) holds: a spin of up to a millisecond (the tail of a short stage),
// then a sleep on the word, so that on a loaded machine a waiting worker gives its processor
// back to the ones still working.
template <class T, class F>
void awaitWord(const std::atomic<T>& word, F waiting) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(1000);
    for (unsigned spins = 1; waiting(word.load(std::memory_order_acquire)); ++spins) {
        cpuRelax();
        if ((spins & 1023) == 0) std::this_thread::yield();
        if ((spins & 63) == 0 && std::chrono::steady_clock::now() >= until) {
            for (T v; waiting(v = word.load(std::memory_order_acquire));) word.wait(v, std::memory_order_acquire);
            return;
        }
    }
}
}  // namespace

void QuoStageGate::wait(int count) {
    const uint32_t phase = phase_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
        // Reset before the phase moves on: a worker released by it arrives at the next gate.
        arrived_.store(0, std::memory_order_relaxed);
        phase_.fetch_add(1, std::memory_order_release);
        phase_.notify_all();
        return;
    }
    awaitWord(phase_, [phase](uint32_t p) { return p == phase; });
}

bool quo_detail::runStagesCall(int n, int stages, void* fn, StageCall call, QuoAbort& abort) {
    QuoStageGate gate;
    std::mutex failureLock;
    std::exception_ptr failure;
    forkJoin(std::clamp(n, 1, QUO_MAX_THREADS), [&](int worker, int count) {
        for (int i = 0; i < stages; ++i) {
            if (!abort.aborted()) {
                try {
                    call(fn, i, worker);
                } catch (...) {
                    const std::lock_guard<std::mutex> hold(failureLock);
                    if (!failure) failure = std::current_exception();
                    abort.raise();
                }
            }
            if (i + 1 < stages) gate.wait(count);
        }
    });
    if (failure) std::rethrow_exception(failure);
    return !abort.aborted();
}

void QuoStages::job(std::size_t stage, int n, Item fn, bool lead) {
    if (n < 1) return;
    if (stages_.size() <= stage) stages_.resize(stage + 1);
    stages_[stage].push_back({n, std::move(fn), lead, nullptr});
}

void QuoStages::run(int threads, QuoAbort& abort) {
    std::erase_if(stages_, [](const std::vector<Job>& s) { return s.empty(); });
    const int n = std::clamp(threads, 1, QUO_MAX_THREADS);
    struct Left {
        alignas(64) std::atomic<int> count{0};  // items of the stage not done
    };
    std::deque<Left> left(stages_.size());
    for (std::size_t s = 0; s < stages_.size(); ++s) {
        int items = 0;
        for (Job& j : stages_[s]) j.items = &queues_.emplace_back(j.lead ? j.n - (j.n + n - 1) / n : j.n), items += j.n;
        left[s].count.store(items, std::memory_order_relaxed);
    }
    std::mutex failureLock;
    std::exception_ptr failure;
    forkJoinShared(n, [&](int w, int) {
        for (std::size_t s = 0; s < stages_.size(); ++s) {
            int done = 0;
            auto one = [&](const Job& j, int i) {
                if (!abort.aborted()) {
                    try {
                        j.fn(i, w);
                    } catch (...) {
                        const std::lock_guard<std::mutex> hold(failureLock);
                        if (!failure) failure = std::current_exception();
                        abort.raise();
                    }
                }
                ++done;
            };
            for (const Job& j : stages_[s]) {
                if (j.lead && w == 0)
                    for (int i = 0; i < j.n; i += n) one(j, i);
                // Lead jobs hand out the items worker 0 does not keep: 1, 2 .. n - 1, n + 1 ..
                for (int k; j.items->next(k);) one(j, j.lead ? k / (n - 1) * n + k % (n - 1) + 1 : k);
            }
            std::atomic<int>& c = left[s].count;
            if (done && c.fetch_sub(done, std::memory_order_acq_rel) == done) c.notify_all();
            awaitWord(c, [](int v) { return v > 0; });
        }
    });
    if (failure) std::rethrow_exception(failure);
}
