// Fork/join worker threads, the barrier and the processor queries of the image API.
#pragma once

#include <pthread.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <thread>
#include <type_traits>
#include <vector>

constexpr int QUO_MAX_THREADS = 16;

// Processor count of the process's affinity set, cached after the first successful query.
int countProcessors();
// Test hook: n > 0 replaces the platform count, 0 restores it.
void setProcessorCountOverride(int n);
// Threads a threaded operation uses: 1, or countProcessors() cut into 1..16 when multi > 0.
int threadCountFor(int multi);

// Whether this processor runs AVX2, for code in functions built with target("avx2"); asked once.
inline bool quoHasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// Level-3 cache size in KiB (level-2 when there is no level 3); 512 when the query fails or
// gives an implausible size. *level receives 3 or 2. Cached after the first call.
int GetCPUCache(int* level);
// The decision behind GetCPUCache, for a platform's reported sizes in bytes (0 = none).
int cacheKiBFromSizes(int64_t l2Bytes, int64_t l3Bytes, int* level);

// Cancellation shared by the workers of one run. Only worker 0 asks the host (test, progress);
// every worker sees the flag once per row.
class QuoAbort {
public:
    std::function<bool()> test;                        // true = the user aborted
    std::function<void(int done, int total)> progress;

    // Worker 0 polls the host and reports progress; every worker learns whether to stop.
    bool poll(int worker, int done, int total) {
        if (worker == 0 && !aborted()) {
            if (test && test()) raise();
            else if (progress) progress(done, total);
        }
        return aborted();
    }
    bool aborted() const { return flag_.load(std::memory_order_acquire); }
    void raise() { flag_.store(true, std::memory_order_release); }
    void reset() { flag_.store(false, std::memory_order_release); }
    const std::atomic<bool>* flag() const { return &flag_; }

private:
    std::atomic<bool> flag_{false};
};

// Tries the mutex until it is free, sleeping u microseconds between tries; 0 when locked.
int MyTryLockMutex(pthread_mutex_t* mutex, int micros);

struct Sync {
    std::atomic<std::thread::id> owner{};
    std::atomic<int> stage{0};
};

// Barrier for the workers of one threaded run, met with rising stage numbers. A participant
// that has left (its worker returned) or an abort releases the others, so no wait is endless.
class QuoBarrier {
public:
    QuoBarrier() = default;
    QuoBarrier(const QuoBarrier&) = delete;
    QuoBarrier& operator=(const QuoBarrier&) = delete;

    // 1 when stored; 0 (nothing changed) for more than QUO_MAX_THREADS participants.
    int createSync(int participants, const std::atomic<bool>* abortFlag = nullptr);
    void waitForSync(int stage);
    void deleteSync();
    int participants() const { return count_.load(std::memory_order_acquire); }

    // Fork/join bookkeeping: the calling worker is done and will not arrive any more.
    void leave();
    // Fewer workers than announced were started.
    void shrink(int participants);

private:
    Sync* claimSlot();

    Sync slots_[QUO_MAX_THREADS];
    std::atomic<int> count_{0};
    const std::atomic<bool>* abort_ = nullptr;
};

// Runs fn(worker, count) for worker 0..n-1, worker 0 on the calling thread, and waits for them
// all. n is cut into 1..16. The other workers run side by side on threads made once per process
// (one fewer than the processors, at most 15); a nested or concurrent call that finds too few of
// them idle starts threads of its own for the rest. A thread that cannot start lowers the count
// for the whole run before any worker begins, so the rows are still all covered; the barrier
// (if any) is told the same count and every worker leaves it when it returns. A worker's
// exception is thrown again on the caller once all have finished. Returns the count the workers
// ran with.
int forkJoin(int n, const std::function<void(int worker, int count)>& fn, QuoBarrier* barrier = nullptr);

namespace quo_detail {
using WorkerCall = void (*)(void* fn, int worker, int count);
int forkJoinCall(int n, void* fn, WorkerCall call, QuoBarrier* barrier, bool shared);
template <class F>
void callWorker(void* fn, int worker, int count) {
    (*static_cast<F*>(fn))(worker, count);
}
template <class F>
concept WorkerFn = std::is_invocable_v<F&, int, int> &&
                   !std::is_same_v<std::remove_cvref_t<F>, std::function<void(int, int)>>;
}  // namespace quo_detail

// The same for any callable, without wrapping it in a std::function (no allocation per run).
template <quo_detail::WorkerFn F>
int forkJoin(int n, F&& fn, QuoBarrier* barrier = nullptr) {
    using Fn = std::remove_reference_t<F>;
    return quo_detail::forkJoinCall(n, const_cast<void*>(static_cast<const void*>(&fn)), quo_detail::callWorker<Fn>,
                                    barrier, false);
}

// forkJoin for workers that never wait for one another: worker indexes are not bound to
// threads. A worker whose thread has not started by the time the caller is through its own runs
// on the caller instead, so a thread the system holds back does not hold the join; workers no
// idle pool thread can take run on the caller too (no thread is started). Every worker
// 0..n-1 runs once, with count n (n cut into 1..16). Returns n.
template <quo_detail::WorkerFn F>
int forkJoinShared(int n, F&& fn) {
    using Fn = std::remove_reference_t<F>;
    return quo_detail::forkJoinCall(n, const_cast<void*>(static_cast<const void*>(&fn)), quo_detail::callWorker<Fn>,
                                    nullptr, true);
}

// Items 0, 1, 2 ... handed out one at a time to the workers of one run as each comes free: a
// worker the system holds back delays only the item it holds, where a fixed share would keep
// the join waiting for it. One queue per run and pass; n bounds the items (unbounded when left
// out, for a consumer that knows its own count).
class QuoQueue {
public:
    QuoQueue() = default;
    explicit QuoQueue(int n) : n_(n) {}
    QuoQueue(const QuoQueue&) = delete;
    QuoQueue& operator=(const QuoQueue&) = delete;
    bool next(int& i) {
        if (next_.load(std::memory_order_relaxed) >= n_) return false;  // drained: no more writes to the line
        i = next_.fetch_add(1, std::memory_order_relaxed);
        return i < n_;
    }

private:
    alignas(64) std::atomic<int> next_{0};
    int n_ = INT_MAX;
};

// Where the workers of one forkJoin meet between the stages of a parallel region: a spin of up
// to a millisecond (the tail of a short stage), then a sleep on the phase word, so that in long
// stages on a loaded machine a waiting worker gives its processor back to the ones still
// working. Every one of `count` workers must pass every gate: it knows no aborts and no workers
// that left (quoRunStages keeps every worker passing).
class QuoStageGate {
public:
    void wait(int count);

private:
    alignas(64) std::atomic<int> arrived_{0};
    alignas(64) std::atomic<std::uint32_t> phase_{0};
};

namespace quo_detail {
using StageCall = void (*)(void* fn, int stage, int worker);
template <class F>
void callStage(void* fn, int stage, int worker) {
    (*static_cast<F*>(fn))(stage, worker);
}
bool runStagesCall(int n, int stages, void* fn, StageCall call, QuoAbort& abort);
}  // namespace quo_detail

// Runs fn(stage, worker) for stage 0..stages-1 on every worker of one forkJoin of n workers,
// with a QuoStageGate between consecutive stages, so a stage sees everything the previous one
// wrote. After an abort (abort.raise(), or a stage's abort.poll) the remaining stages are
// skipped, but every worker still passes every gate; a stage's exception raises the abort too
// and the first one is thrown again after the join. False when aborted.
template <class F>
    requires std::is_invocable_v<F&, int, int>
bool quoRunStages(int n, int stages, F&& fn, QuoAbort& abort) {
    using Fn = std::remove_reference_t<F>;
    return quo_detail::runStagesCall(n, stages, const_cast<void*>(static_cast<const void*>(&fn)),
                                     quo_detail::callStage<Fn>, abort);
}

// The work of a render as stages of one parallel region: the workers start once, and each
// stage begins when every item of the one before is done. A stage is a set of independent jobs,
// each a count of items handed out one at a time as workers come free, so the result does not
// depend on who takes which. A worker waits for items, never for other workers: one the system
// holds back (or never starts) delays the region only by the item it holds.
class QuoStages {
public:
    using Item = std::function<void(int item, int worker)>;
    // A job of n items (none when n < 1) in stage `stage`; stages run in the order of their
    // numbers. With `lead`, worker 0 (the caller, the one that asks the host about aborts and
    // reports progress) takes every threads-th item itself, so that it sees the job's progress
    // however fast the others are.
    void job(std::size_t stage, int n, Item fn, bool lead = false);
    // A queue of its own for a job whose items hand out their parts themselves.
    QuoQueue& queue() { return queues_.emplace_back(); }
    // Runs every stage on up to `threads` workers. After an abort (or a failure, which raises
    // it and is thrown again here) the items left are counted off without running.
    void run(int threads, QuoAbort& abort);

private:
    struct Job {
        int n;
        Item fn;
        bool lead;
        QuoQueue* items;
    };
    std::vector<std::vector<Job>> stages_;
    std::deque<QuoQueue> queues_;
};

// Fault injection for tests: at most `limit` workers besides the caller per forkJoin (-1 = no limit).
void setThreadStartLimit(int limit);
