#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "QuoThreads.h"

namespace {
struct ProcessorCount {
    explicit ProcessorCount(int n) { setProcessorCountOverride(n); }
    ~ProcessorCount() {
        setProcessorCountOverride(0);
        setThreadStartLimit(-1);
    }
};
}  // namespace

TEST(Threads, CountFollowsMultiAndTheCap) {
    struct Case {
        int processors, multi, threads;
    } cases[] = {{24, 1, 16}, {24, 0, 1}, {8, 1, 8}, {8, -1, 1}, {1, 1, 1}};
    for (const Case& c : cases) {
        ProcessorCount pc(c.processors);
        EXPECT_EQ(threadCountFor(c.multi), c.threads) << c.processors << " " << c.multi;
    }
    EXPECT_GE(countProcessors(), 1);
}

TEST(Threads, RowsAreInterleavedAndWorkerZeroIsTheCaller) {
    ProcessorCount pc(24);
    const int n = threadCountFor(1);
    ASSERT_EQ(n, 16);
    std::vector<int> owner(40, -1);
    std::atomic<bool> zeroOnCaller{false};
    const auto caller = std::this_thread::get_id();
    std::mutex m;
    std::set<std::thread::id> ids;
    EXPECT_EQ(forkJoin(n, [&](int w, int count) {
        if (w == 0) zeroOnCaller = std::this_thread::get_id() == caller;
        {
            std::lock_guard<std::mutex> lock(m);
            ids.insert(std::this_thread::get_id());
        }
        for (int row = w; row < 40; row += count) owner[row] = w;
    }), 16);
    EXPECT_TRUE(zeroOnCaller);
    EXPECT_EQ(ids.size(), 16u);
    for (int row = 0; row < 40; ++row) EXPECT_EQ(owner[row], row % 16);
}

TEST(Threads, FewRowsLeaveWorkersIdle) {
    std::vector<std::atomic<int>> rows(8);
    forkJoin(8, [&](int w, int count) {
        for (int row = w; row < 3; row += count) ++rows[w];
    });
    for (int w = 0; w < 8; ++w) EXPECT_EQ(rows[w].load(), w < 3 ? 1 : 0) << w;
}

TEST(Threads, SingleThreadCreatesNone) {
    const auto caller = std::this_thread::get_id();
    int calls = 0;
    forkJoin(1, [&](int w, int count) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(count, 1);
        ++calls;
    });
    EXPECT_EQ(calls, 1);
}

TEST(Threads, ThreadsThatCannotStartShrinkTheRun) {
    ProcessorCount pc(8);
    setThreadStartLimit(2);  // only two extra threads start
    QuoBarrier barrier;
    ASSERT_EQ(barrier.createSync(8), 1);
    std::vector<int> done(100, 0);
    const int used = forkJoin(8, [&](int w, int count) {
        for (int row = w; row < 100; row += count) ++done[row];
        barrier.waitForSync(1);  // would wait for five workers that never came
        for (int row = w; row < 100; row += count) ++done[row];
    }, &barrier);
    EXPECT_EQ(used, 3);
    for (int row = 0; row < 100; ++row) ASSERT_EQ(done[row], 2) << row;
}

TEST(Barrier, ReleasesWhenTheLastArrives) {
    QuoBarrier b;
    ASSERT_EQ(b.createSync(4), 1);
    std::atomic<int> passed{0};
    std::atomic<bool> finish{false};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            b.waitForSync(2);
            ++passed;
            while (!finish) std::this_thread::yield();  // keep the slot's owner alive
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(passed.load(), 0);
    b.waitForSync(2);  // the fourth
    while (passed.load() < 3) std::this_thread::yield();
    // A fifth thread finds every slot taken by another thread and does not wait.
    std::thread fifth([&] { b.waitForSync(9); });
    fifth.join();
    finish = true;
    for (auto& t : waiters) t.join();
    b.deleteSync();
    EXPECT_EQ(b.participants(), 0);
}

TEST(Barrier, OneParticipantAndTooMany) {
    QuoBarrier b;
    ASSERT_EQ(b.createSync(1), 1);
    b.waitForSync(5);  // returns at once
    EXPECT_EQ(b.createSync(17), 0);
    EXPECT_EQ(b.participants(), 1);
}

TEST(Barrier, AbortAtAnyRowReturnsFromEveryThread) {
    for (int abortRow : {0, 1, 7, 39}) {
        QuoAbort abort;
        int polls = 0;
        abort.test = [&] { return polls++ == abortRow; };
        QuoBarrier b;
        ASSERT_EQ(b.createSync(8, abort.flag()), 1);
        std::atomic<int> returned{0};
        forkJoin(8, [&](int w, int count) {
            // Rows of worker 0 decide; the others wait at the barrier after each row.
            for (int row = 0; row < 40; ++row) {
                if (abort.poll(w, row, 40)) break;
                if (w != 0 && row == 2) break;  // workers that leave early must not hold anyone
                b.waitForSync(row + 1);
            }
            ++returned;
        }, &b);
        EXPECT_EQ(returned.load(), 8) << abortRow;
        EXPECT_TRUE(abort.aborted());
    }
}

// A worker that throws (a refused allocation) ends neither the process nor the others: they
// finish their rows, nobody waits for it at the barrier, and the caller gets the exception.
TEST(Threads, AWorkersExceptionReachesTheCallerAfterTheJoin) {
    for (int thrower : {0, 3, 7}) {
        QuoBarrier b;
        ASSERT_EQ(b.createSync(8), 1);
        std::atomic<int> rows{0};
        bool caught = false;
        try {
            forkJoin(8, [&](int w, int) {
                for (int row = 0; row < 5; ++row) {
                    if (w == thrower && row == 2) throw std::bad_alloc();
                    ++rows;
                    b.waitForSync(row + 1);
                }
            }, &b);
        } catch (const std::bad_alloc&) {
            caught = true;
        }
        EXPECT_TRUE(caught) << thrower;
        EXPECT_EQ(rows.load(), 7 * 5 + 2) << thrower;
    }
}

TEST(Threads, TryLockAndCache) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    EXPECT_EQ(MyTryLockMutex(&m, 10), 0);
    pthread_mutex_unlock(&m);
    std::atomic<bool> held{false};
    std::thread other([&] {
        pthread_mutex_lock(&m);
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pthread_mutex_unlock(&m);
    });
    while (!held) std::this_thread::yield();
    EXPECT_EQ(MyTryLockMutex(&m, 10), 0);  // waits for the release
    pthread_mutex_unlock(&m);
    other.join();

    struct Case {
        int64_t l2, l3;
        int kib, level;
    } cases[] = {{512 * 1024, 32 << 20, 32768, 3}, {1 << 20, 0, 1024, 2}, {0, 0, 512, 2}, {512, 0, 512, 2},
                 {0, 8LL << 30, 512, 3}};
    for (const Case& c : cases) {
        int level = 0;
        EXPECT_EQ(cacheKiBFromSizes(c.l2, c.l3, &level), c.kib);
        EXPECT_EQ(level, c.level);
    }
    int level = 0;
    EXPECT_GE(GetCPUCache(&level), 512);
    EXPECT_TRUE(level == 2 || level == 3);
}

// The pool: threads made once and reused, calls from several threads at once, calls from inside
// a worker, and the barrier and abort rules on reused threads.
namespace {

// Rows 0..rows-1 split among the workers; each worker writes its rows, meets the others, then
// checks that every row of the first stage is written before it writes its second stage.
struct TwoStageRows {
    explicit TwoStageRows(int rows) : first(size_t(rows)), second(size_t(rows)) {}
    std::vector<std::atomic<int>> first, second;
    std::atomic<int> unseen{0};  // first-stage rows found missing after the barrier

    void work(QuoBarrier& b, int w, int count) {
        const int rows = int(first.size());
        for (int row = w; row < rows; row += count) first[size_t(row)].fetch_add(1);
        b.waitForSync(1);
        for (int row = 0; row < rows; ++row)
            if (first[size_t(row)].load() != 1) ++unseen;
        for (int row = w; row < rows; row += count) second[size_t(row)].fetch_add(1);
    }
    int rowsDoneTwice() const {
        int n = 0;
        for (size_t i = 0; i < first.size(); ++i) n += first[i].load() == 1 && second[i].load() == 1;
        return n;
    }
};

// Waits up to ten seconds for `done()`; false when it never came.
template <class F>
bool within10s(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(ThreadPool, RunsReuseTheSameThreadsAndSurviveAThrow) {
    std::mutex m;
    std::set<std::thread::id> ids;
    for (int run = 0; run < 40; ++run) {
        if (run == 20) {
            EXPECT_THROW(forkJoin(8, [](int w, int) {
                if (w == 5) throw std::bad_alloc();
            }), std::bad_alloc);
        }
        EXPECT_EQ(forkJoin(8, [&](int, int count) {
            EXPECT_EQ(count, 8);
            const std::lock_guard<std::mutex> hold(m);
            ids.insert(std::this_thread::get_id());
        }), 8);
    }
    // Fresh threads per run would give 7 new ids each time.
    EXPECT_LE(ids.size(), size_t(QUO_MAX_THREADS));
}

TEST(ThreadPool, ConcurrentCallsWithBarriersAllComplete) {
    // More callers than the pool can serve at once: some runs get threads of their own.
    constexpr int kCallers = 6, kRuns = 15, kRows = 97;
    std::atomic<int> badRuns{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            for (int run = 0; run < kRuns; ++run) {
                const int n = 2 + (c + run) % 7;
                QuoBarrier b;
                b.createSync(n);
                TwoStageRows rows(kRows);
                const int used = forkJoin(n, [&](int w, int count) { rows.work(b, w, count); }, &b);
                if (used != n || rows.rowsDoneTwice() != kRows || rows.unseen.load() != 0) ++badRuns;
            }
        });
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(badRuns.load(), 0);
}

TEST(ThreadPool, NestedCallsRunSideBySide) {
    // Every outer worker runs an inner run whose workers meet at a barrier: an inner worker
    // queued behind a busy thread would keep its barrier waiting.
    constexpr int kOuter = 8, kInner = 4, kRows = 31;
    std::vector<std::atomic<int>> innerOk(kOuter);
    std::vector<std::atomic<int>> outerRows(kRows);
    forkJoin(kOuter, [&](int w, int count) {
        for (int row = w; row < kRows; row += count) ++outerRows[size_t(row)];
        QuoBarrier b;
        b.createSync(kInner);
        TwoStageRows rows(kRows);
        const int used = forkJoin(kInner, [&](int iw, int icount) { rows.work(b, iw, icount); }, &b);
        innerOk[size_t(w)] = used == kInner && rows.rowsDoneTwice() == kRows && rows.unseen.load() == 0;
    });
    for (int w = 0; w < kOuter; ++w) EXPECT_EQ(innerOk[size_t(w)].load(), 1) << w;
    for (int row = 0; row < kRows; ++row) EXPECT_EQ(outerRows[size_t(row)].load(), 1) << row;
}

TEST(ThreadPool, AnAbortReleasesEveryWorkerWaitingAtTheBarrier) {
    for (int run = 0; run < 3; ++run) {  // later runs on the reused threads
        QuoAbort abort;
        QuoBarrier b;
        ASSERT_EQ(b.createSync(8, abort.flag()), 1);
        std::atomic<int> released{0};
        bool allReleased = false;
        forkJoin(8, [&](int w, int) {
            if (w != 0) {
                b.waitForSync(1);  // worker 0 never arrives: only the abort lets them go
                ++released;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            abort.raise();
            // Worker 0 stays until the others are out, so its leaving cannot be what freed them.
            allReleased = within10s([&] { return released.load() == 7; });
        }, &b);
        EXPECT_TRUE(allReleased) << run;
    }
}

TEST(ThreadPool, TheStartLimitAppliesToPoolThreads) {
    ProcessorCount pc(8);
    for (int limit : {0, 1, 4}) {
        setThreadStartLimit(limit);
        std::mutex m;
        std::set<std::thread::id> ids;
        std::vector<int> done(50, 0);
        const int used = forkJoin(8, [&](int w, int count) {
            {
                const std::lock_guard<std::mutex> hold(m);
                ids.insert(std::this_thread::get_id());
            }
            for (int row = w; row < 50; row += count) ++done[size_t(row)];
        });
        EXPECT_EQ(used, limit + 1);
        EXPECT_EQ(ids.size(), size_t(limit + 1));
        for (int row = 0; row < 50; ++row) ASSERT_EQ(done[size_t(row)], 1) << limit << " " << row;
    }
}

// Workers that never wait for one another: each index runs once with the full count, wherever it
// runs, and a run whose threads are all taken runs on its caller instead of waiting or starting
// threads.
TEST(ThreadPool, SharedRunsCoverEveryWorkerWithoutWaitingForThreads) {
    for (int n : {2, 5, 8, 16}) {
        std::vector<std::atomic<int>> ran(static_cast<size_t>(n));
        std::atomic<int> badCount{0};
        EXPECT_EQ(forkJoinShared(n, [&](int w, int count) {
            ++ran[size_t(w)];
            if (count != n) ++badCount;
        }), n);
        for (int w = 0; w < n; ++w) EXPECT_EQ(ran[size_t(w)].load(), 1) << n << " " << w;
        EXPECT_EQ(badCount.load(), 0) << n;
    }

    // Every pool thread (and one of its own) held by another caller's run.
    std::atomic<bool> release{false};
    std::atomic<int> holding{0};
    std::thread other([&] {
        forkJoin(QUO_MAX_THREADS, [&](int, int) {
            ++holding;
            while (!release) std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
    });
    ASSERT_TRUE(within10s([&] { return holding.load() == QUO_MAX_THREADS; }));
    const auto caller = std::this_thread::get_id();
    std::vector<int> owner(40, -1);
    std::atomic<int> elsewhere{0};
    forkJoinShared(8, [&](int w, int count) {
        if (std::this_thread::get_id() != caller) ++elsewhere;
        for (int row = w; row < 40; row += count) owner[size_t(row)] = w;
    });
    release = true;
    other.join();
    EXPECT_EQ(elsewhere.load(), 0);
    for (int row = 0; row < 40; ++row) EXPECT_EQ(owner[size_t(row)], row % 8) << row;
}

TEST(ThreadPool, AQueueHandsOutEveryItemOnce) {
    for (int items : {0, 1, 7, 1000}) {
        for (int threads : {1, 3, 8}) {
            QuoQueue queue(items);
            std::vector<std::atomic<int>> taken(static_cast<size_t>(items));
            forkJoinShared(threads, [&](int, int) {
                for (int i; queue.next(i);) ++taken[size_t(i)];
            });
            int once = 0;
            for (auto& t : taken) once += t.load() == 1;
            EXPECT_EQ(once, items) << items << " " << threads;
            int i = -1;
            EXPECT_FALSE(queue.next(i));  // drained stays drained
        }
    }
    QuoQueue open;  // unbounded: the consumer stops at its own count
    int i = -1;
    for (int k = 0; k < 5; ++k) ASSERT_TRUE(open.next(i));
    EXPECT_EQ(i, 4);
}

// Stage s reads what every worker wrote in stage s - 1 and writes the other of two buffers; the
// writers are staggered (and now and then one sleeps past the gate's spin), so a gate that lets
// a worker through early shows as a value of the wrong stage.
TEST(StageGate, EveryStageSeesWhatEveryWorkerWroteBefore) {
    constexpr int kStages = 60;
    for (int n = 1; n <= QUO_MAX_THREADS; ++n) {
        std::atomic<int> slot[2][QUO_MAX_THREADS];
        for (auto& buffer : slot)
            for (auto& v : buffer) v.store(-1);
        std::atomic<int> ran[kStages] = {}, stale{0};
        QuoAbort abort;
        const bool done = quoRunStages(n, kStages, [&](int s, int w) {
            ++ran[s];
            if (s > 0)
                for (int k = 0; k < n; ++k)
                    if (slot[(s - 1) % 2][k].load(std::memory_order_relaxed) != s - 1) ++stale;
            if (s % 17 == 5 && w == s % n) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const auto busyUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(3 * w);
            while (std::chrono::steady_clock::now() < busyUntil) {
            }
            slot[s % 2][w].store(s, std::memory_order_relaxed);
        }, abort);
        EXPECT_TRUE(done);
        EXPECT_EQ(stale.load(), 0) << n << " workers";
        for (int s = 0; s < kStages; ++s) EXPECT_EQ(ran[s].load(), n) << "stage " << s << ", " << n << " workers";
    }
}

// When threads cannot start, the gates wait for the workers that did: the run completes and
// every stage runs once on each of them.
TEST(StageGate, AShrunkRunWaitsOnlyForTheWorkersThatStarted) {
    ProcessorCount pc(8);
    setThreadStartLimit(2);  // only two extra threads start
    constexpr int kStages = 5;
    std::atomic<int> ran[kStages] = {}, highest{0};
    QuoAbort abort;
    EXPECT_TRUE(quoRunStages(8, kStages, [&](int s, int w) {
        ++ran[s];
        for (int seen = highest.load(); w > seen && !highest.compare_exchange_weak(seen, w);) {
        }
    }, abort));
    EXPECT_EQ(highest.load(), 2);
    for (int s = 0; s < kStages; ++s) EXPECT_EQ(ran[s].load(), 3) << s;
}

// An abort or a throw in a stage skips the later stages on every worker, and the run returns:
// every worker still passes every gate. A throw reaches the caller after the join.
TEST(StageGate, AnAbortOrAThrowSkipsTheRestAndReturns) {
    constexpr int kStages = 8, kFailing = 3;
    for (const bool raiseByThrow : {false, true})
        for (const int n : {1, 2, 5, QUO_MAX_THREADS}) {
            std::atomic<int> ran[kStages] = {};
            QuoAbort abort;
            auto stage = [&](int s, int w) {
                ++ran[s];
                if (s == kFailing && w == n - 1) {
                    if (raiseByThrow) throw std::runtime_error("stage failed");
                    abort.raise();
                }
            };
            bool done = true;
            if (raiseByThrow) EXPECT_THROW(quoRunStages(n, kStages, stage, abort), std::runtime_error);
            else done = quoRunStages(n, kStages, stage, abort);
            EXPECT_FALSE(done && !raiseByThrow);
            EXPECT_TRUE(abort.aborted());
            for (int s = 0; s < kStages; ++s) {
                if (s < kFailing) EXPECT_EQ(ran[s].load(), n) << s;
                else if (s == kFailing) EXPECT_GE(ran[s].load(), 1) << s;
                else EXPECT_EQ(ran[s].load(), 0) << s << " ran after the failure, " << n << " workers";
            }
        }
}

// The thread sanitizer does not follow a fork of a threaded process, and this compiler's address
// sanitizer can fork while another thread holds its allocator's lock, so the child hangs in its
// own first allocation: the test runs in builds without either.
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
TEST(ThreadPool, AForkedChildMakesItsOwnThreads) {
    forkJoin(8, [](int, int) {});  // the parent's pool exists
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::atomic<int> rows{0};
        const int used = forkJoin(8, [&](int w, int count) {
            for (int row = w; row < 40; row += count) ++rows;
        });
        _exit(used == 8 && rows.load() == 40 ? 0 : 1);
    }
    int status = -1;
    const bool ended = within10s([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the child's run never finished";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
#endif
