/*
 * Checks a pool whose forEach shares indexed calls between its worker threads and the calling
 * thread, and whose post hands a task to one chosen worker. The tests cover pools without threads,
 * exceptions, threads that fail to start, and which workers are picked. Where several threads
 * write the results, the tests use atomics or a mutex; they read them after forEach has returned
 * or a promise has been fulfilled.
 */
#include "sessions/WorkerPool.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

using namespace stillwick;

TEST(WorkerPool, ForEachCallsEachIndexOnceOverTheWorkersAndTheCaller)
{
    // Without workers the caller makes every call itself. The counts include no work, less work
    // than threads and far more.
    for (int threads : {0, 1, 3}) {
        WorkerPool pool(threads);
        ASSERT_EQ(pool.size(), threads);
        for (qsizetype count : {0, 1, 2, 100}) {
            std::vector<std::atomic<int>> calls(static_cast<size_t>(count));
            std::mutex lock;
            std::set<std::thread::id> callers;
            pool.forEach(count, [&](qsizetype i) {
                ++calls[size_t(i)];
                std::lock_guard guard(lock);
                callers.insert(std::this_thread::get_id());
            });
            for (qsizetype i = 0; i < count; ++i)
                EXPECT_EQ(calls[size_t(i)], 1) << threads << " threads, " << count << " calls, index " << i;
            // An upper bound only: a fast thread may take several calls, so not every worker need
            // show up. The one added is the caller.
            EXPECT_LE(callers.size(), size_t(threads + 1));
        }
    }
}

TEST(WorkerPool, AnExceptionReachesTheCallerAfterTheOtherCallsHaveReturned)
{
    WorkerPool pool(3);
    std::atomic<int> running = 0;
    EXPECT_THROW(pool.forEach(64,
                              [&](qsizetype i) {
                                  ++running;
                                  if (i == 5) {
                                      // Counted down before the throw too, so a value other than
                                      // zero at the end can only mean a call still in progress.
                                      --running;
                                      throw std::runtime_error("fault");
                                  }
                                  --running;
                              }),
                 std::runtime_error);
    EXPECT_EQ(running, 0) << "no call still runs once forEach has returned";
    // The pool is not spent by it.
    std::atomic<int> calls = 0;
    pool.forEach(10, [&](qsizetype) { ++calls; });
    EXPECT_EQ(calls, 10);
}

TEST(WorkerPool, ThreadsThatCannotStartAreLeftOut)
{
    std::promise<void> posted;
    int attempts = 0;
    // The third and fourth attempts to start a thread fail, so the pool settles for the two it has
    // and its constructor does not throw.
    WorkerPool pool(4, [&](std::function<void()> body) {
        if (++attempts > 2)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    });
    EXPECT_EQ(pool.size(), 2);
    // Index 1 is the last worker that did start; waiting on the promise proves that it takes work.
    ASSERT_TRUE(pool.post(1, [&] { posted.set_value(); }));
    posted.get_future().wait();
    std::atomic<int> calls = 0;
    pool.forEach(8, [&](qsizetype) { ++calls; });
    EXPECT_EQ(calls, 8);
    WorkerPool none(2, [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_EQ(none.size(), 0);
    EXPECT_FALSE(none.post(0, [] {}));
    // A plain int is enough, since without workers all three calls run on this thread.
    int onCaller = 0;
    none.forEach(3, [&](qsizetype) { ++onCaller; });
    EXPECT_EQ(onCaller, 3);
}

// Only the threads that work uses grow their memory arenas: work for two helpers goes to the
// first two workers every time, never to whichever happens to be free.
TEST(WorkerPool, WorkForFewHelpersAlwaysGoesToTheFirstWorkers)
{
    WorkerPool pool(4);
    std::vector<std::thread::id> workers(4);
    for (int i = 0; i < 4; ++i) {
        std::promise<void> started;
        ASSERT_TRUE(pool.post(i, [&, i] {
            workers[size_t(i)] = std::this_thread::get_id();
            started.set_value();
        }));
        // Waiting here keeps the promise alive until the task has used it, and makes the worker's
        // id visible to this thread before it is compared.
        started.get_future().wait();
    }
    std::mutex lock;
    std::set<std::thread::id> used;
    for (int round = 0; round < 200; ++round) {
        // Three calls need the caller and two helpers at most. The many rounds give a wrongly
        // chosen third or fourth worker the chance to show up.
        pool.forEach(3, [&](qsizetype) {
            std::lock_guard guard(lock);
            used.insert(std::this_thread::get_id());
        });
    }
    // The caller takes part as well, so its id is removed before the rest are compared with the
    // first two workers.
    used.erase(std::this_thread::get_id());
    for (const std::thread::id &id : used)
        EXPECT_TRUE(id == workers[0] || id == workers[1]);
}
