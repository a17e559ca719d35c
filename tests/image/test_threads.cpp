#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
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
