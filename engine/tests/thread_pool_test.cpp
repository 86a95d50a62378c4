// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's pool of threads: every task runs once, on no more workers
// than asked and than there are tasks, worker numbers below that count; a
// call from within a task runs on its caller's thread; the exception of the
// lowest task that threw reaches the caller; the pool's threads keep the
// stop signals blocked; and the reading of a KESTREL_THREADS value.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "kestrel/engine/services/thread_pool.hpp"

namespace kestrel::engine {
namespace {

TEST(Thread_Pool, EveryTaskRunsOnceOnTheWorkersAsked) {
    for (int count : {1, 2, 7, 100, 1000})
        for (int threads : {1, 2, 3, 8, 40}) {
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            std::mutex m;
            std::set<int> workers;
            std::set<std::thread::id> ids;
            Run_Pool_Tasks(count, threads, [&](int i, int w) {
                runs[static_cast<std::size_t>(i)].fetch_add(1);
                std::lock_guard<std::mutex> l(m);
                workers.insert(w);
                ids.insert(std::this_thread::get_id());
            });
            for (int i = 0; i < count; ++i) ASSERT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << count << " " << i;
            const int used = Pool_Threads_For(count, threads);
            EXPECT_EQ(used, std::max(1, std::min(count, threads)));
            EXPECT_LE(static_cast<int>(ids.size()), used);
            EXPECT_GE(*workers.begin(), 0);
            EXPECT_LT(*workers.rbegin(), used) << count << " " << threads;
        }
    EXPECT_EQ(Pool_Threads_For(0, 4), 1);
    EXPECT_EQ(Pool_Threads_For(1000, 0), std::min(1000, Default_Thread_Count()));
}

TEST(Thread_Pool, ACallFromATaskRunsOnItsCallersThread) {
    std::atomic<int> inner{0}, wrong{0};
    Run_Pool_Tasks(16, 4, [&](int, int) {
        const auto me = std::this_thread::get_id();
        Run_Pool_Tasks(8, 4, [&](int, int w) {
            if (w != 0 || std::this_thread::get_id() != me) wrong.fetch_add(1);
            inner.fetch_add(1);
        });
    });
    EXPECT_EQ(inner.load(), 16 * 8);
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Thread_Pool, TheLowestFailingTasksExceptionReachesTheCaller) {
    for (int threads : {1, 4}) {
        try {
            Run_Pool_Tasks(200, threads, [](int i, int) {
                if (i == 37 || i == 150) throw std::runtime_error("task " + std::to_string(i));
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "task 37") << threads;
        }
        // The pool serves the next call.
        std::atomic<int> n{0};
        Run_Pool_Tasks(50, threads, [&](int, int) { n.fetch_add(1); });
        EXPECT_EQ(n.load(), 50);
    }
}

TEST(Thread_Pool, ThePoolsThreadsBlockTheStopSignals) {
    std::atomic<int> seen{0}, unblocked{0};
    Run_Pool_Tasks(64, 4, [&](int, int w) {
        if (w == 0) {
            // The caller waits (a while at most) for a pool thread to take a task.
            for (int k = 0; k < 2000 && seen.load() == 0; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        sigset_t s;
        pthread_sigmask(SIG_BLOCK, nullptr, &s);
        seen.fetch_add(1);
        if (!sigismember(&s, SIGINT) || !sigismember(&s, SIGTERM)) unblocked.fetch_add(1);
    });
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(unblocked.load(), 0);
    // The caller's own mask is left as it was.
    sigset_t s;
    pthread_sigmask(SIG_BLOCK, nullptr, &s);
    EXPECT_FALSE(sigismember(&s, SIGINT));
}

TEST(Thread_Pool, ThreadCountValues) {
    EXPECT_EQ(Thread_Count_From(nullptr), 0);
    EXPECT_EQ(Thread_Count_From(""), 0);
    EXPECT_EQ(Thread_Count_From("4"), 4);
    EXPECT_EQ(Thread_Count_From("1"), 1);
    EXPECT_EQ(Thread_Count_From("0"), 0);
    EXPECT_EQ(Thread_Count_From("-2"), 0);
    EXPECT_EQ(Thread_Count_From("3x"), 0);
    EXPECT_EQ(Thread_Count_From("many"), 0);
    EXPECT_EQ(Thread_Count_From("100000"), 256);
    EXPECT_GE(Default_Thread_Count(), 1);
}

}  // namespace
}  // namespace kestrel::engine
