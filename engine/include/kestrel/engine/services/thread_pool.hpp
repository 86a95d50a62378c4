// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's threads: one pool, made on first use and kept for the rest
// of the program, that runs a calculation's fixed tasks (chunks of points,
// reflections or matrix tiles) on the caller and some of its workers. The
// tasks of a call write disjoint results and are reduced by the caller in
// a fixed order, so that results do not depend on the number of threads.
#pragma once

namespace kestrel::engine {

// The number of threads the engine's calculations take when a caller asks
// for no particular number: KESTREL_THREADS when it holds a whole number of
// at least 1, else the machine's count (1 when unknown). Read once.
int Default_Thread_Count();

// The thread count a KESTREL_THREADS value asks for: a whole number of at
// least 1 (at most 256 are taken); 0 for no value or any other text.
int Thread_Count_From(const char* value);

// The threads a call of count tasks asked to run on threads threads (0:
// the default count) takes: no more than there are tasks, at least 1.
int Pool_Threads_For(int count, int threads);

// Runs fn(context, i, worker) for every task i in 0..count - 1 exactly once
// on Pool_Threads_For(count, threads) threads: the caller is worker 0, the
// pool's threads take the workers 1 and up, each worker's tasks one after
// the other. Worker numbers stay below that count, so that a caller keeps
// one scratch per worker. A call made from within a task, or while another
// thread's call runs, runs its tasks on the calling thread alone (worker
// 0). When a task throws, no further task starts, and the exception of the
// lowest task that threw is rethrown here once every worker has stopped.
// The pool's threads keep SIGINT and SIGTERM blocked, so that the signal
// handlers run on the program's own threads.
using Pool_Task = void (*)(void* context, int task, int worker);
void Run_Pool_Tasks(int count, int threads, Pool_Task fn, void* context);

template <class Task>
void Run_Pool_Tasks(int count, int threads, const Task& task) {
    Run_Pool_Tasks(
        count, threads, [](void* c, int i, int w) { (*static_cast<const Task*>(c))(i, w); },
        const_cast<void*>(static_cast<const void*>(&task)));
}

}  // namespace kestrel::engine
