// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's pool of threads. The threads wait on a condition variable for
// a call; a call hands out tickets to as many of them as it takes, the
// caller works too, and when every task has been taken the tickets left are
// withdrawn, so that a thread woken late finds nothing and waits again. The
// pool is never destroyed: a program that ends (std::exit, possibly from a
// task) leaves its threads waiting.
#include "kestrel/engine/services/thread_pool.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "kestrel/core/program_main.hpp"
#include "kestrel/core/thread_setting.hpp"

namespace kestrel::engine {
namespace {

// Threads of the pool at most (the caller works besides them).
constexpr int Max_Pool_Threads = 255;

thread_local bool in_task = false;

class Pool {
public:
    void run(int count, int used, Pool_Task fn, void* context) {
        std::unique_lock<std::mutex> call(call_mutex_, std::try_to_lock);
        if (!call.owns_lock()) {
            serial(count, fn, context);
            return;
        }
        grow(used - 1);
        {
            std::lock_guard<std::mutex> l(m_);
            fn_ = fn;
            context_ = context;
            count_ = count;
            next_.store(0, std::memory_order_relaxed);
            stop_.store(false, std::memory_order_relaxed);
            error_ = nullptr;
            error_task_ = count;
            tickets_ = used - 1;
            next_worker_ = 1;
            active_ = 0;
        }
        for (int t = 1; t < used; ++t) wake_.notify_one();
        in_task = true;
        work(0, fn, context, count);
        in_task = false;
        std::unique_lock<std::mutex> l(m_);
        tickets_ = 0;  // every task is taken: a thread not yet awake stays out
        done_.wait(l, [&] { return active_ == 0; });
        fn_ = nullptr;
        context_ = nullptr;
        if (error_) {
            std::exception_ptr e = error_;
            error_ = nullptr;
            std::rethrow_exception(e);
        }
    }

private:
    static void serial(int count, Pool_Task fn, void* context) {
        for (int i = 0; i < count; ++i) fn(context, i, 0);
    }

    void work(int worker, Pool_Task fn, void* context, int count) {
        for (int i = next_.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next_.fetch_add(1, std::memory_order_relaxed)) {
            if (stop_.load(std::memory_order_relaxed)) break;
            try {
                fn(context, i, worker);
            } catch (...) {
                std::lock_guard<std::mutex> l(m_);
                if (i < error_task_) {
                    error_task_ = i;
                    error_ = std::current_exception();
                }
                stop_.store(true, std::memory_order_relaxed);
            }
        }
    }

    void serve() {
        in_task = true;
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            wake_.wait(l, [&] { return tickets_ > 0; });
            --tickets_;
            const int worker = next_worker_++;
            ++active_;
            Pool_Task fn = fn_;
            void* context = context_;
            const int count = count_;
            l.unlock();
            work(worker, fn, context, count);
            l.lock();
            if (--active_ == 0) done_.notify_one();
        }
    }

    // At least n threads; they start with the stop signals blocked.
    void grow(int n) {
        n = std::min(n, Max_Pool_Threads);
        if (static_cast<int>(threads_.size()) >= n) return;
        sigset_t s, old;
        sigemptyset(&s);
        sigaddset(&s, SIGINT);
        sigaddset(&s, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &s, &old);
        try {
            while (static_cast<int>(threads_.size()) < n) {
                threads_.emplace_back([this] { serve(); });
                threads_.back().detach();
            }
        } catch (const std::system_error&) {
            // No memory for the thread's stack, or the process limit: the
            // job ends naming the limit, not as an internal error.
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
            throw core::Resource_Limit_Error("could not start a thread: a memory or process limit");
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }

    std::mutex call_mutex_;  // one call at a time
    std::mutex m_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    Pool_Task fn_ = nullptr;
    void* context_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
    std::atomic<bool> stop_{false};
    std::exception_ptr error_;
    int error_task_ = 0;
    int tickets_ = 0, next_worker_ = 1, active_ = 0;
};

Pool& pool() {
    static Pool* p = new Pool;  // never destroyed, see above
    return *p;
}

}  // namespace

int Thread_Count_From(const char* value) {
    return static_cast<int>(std::min<long>(core::Thread_Setting_From(value), Max_Pool_Threads + 1));
}

int Default_Thread_Count() {
    static const int n = [] {
        if (const int t = Thread_Count_From(std::getenv("KESTREL_THREADS")); t > 0) return t;
        const unsigned h = std::thread::hardware_concurrency();
        return h == 0 ? 1 : static_cast<int>(std::min<unsigned>(h, Max_Pool_Threads + 1));
    }();
    return n;
}

int Pool_Threads_For(int count, int threads) {
    if (threads <= 0) threads = Default_Thread_Count();
    return std::clamp(std::min(threads, count), 1, Max_Pool_Threads + 1);
}

void Run_Pool_Tasks(int count, int threads, Pool_Task fn, void* context) {
    if (count <= 0) return;
    const int used = Pool_Threads_For(count, threads);
    if (used == 1 || in_task) {
        for (int i = 0; i < count; ++i) fn(context, i, 0);
        return;
    }
    pool().run(count, used, fn, context);
}

}  // namespace kestrel::engine
