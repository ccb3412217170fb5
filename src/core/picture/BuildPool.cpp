// The art build's worker pool and the lowest thread priority: Linux's idle scheduling
// class and niceness 19, set per thread (both are per-thread attributes there), and
// inherited by the threads the pool starts from a thread that already has them.
#include "core/picture/BuildPool.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace quorvane {

namespace {

// Shares out one round of numbered tasks at a time between the caller and a fixed set of threads.
// run() publishes the round under lock_, wakes the threads, takes tasks itself through work() and
// then waits; serve() sleeps between rounds and calls the same work(), which draws indices from
// one shared counter. The lock is released between these steps, so calls to run() on a pool with
// threads must not overlap or nest.
std::atomic<uint64_t> poolsMade{0};

pid_t threadId() { return pid_t(::syscall(SYS_gettid)); }

}  // namespace

void lowestPriorityForThisThread() {
#ifdef SCHED_IDLE
    sched_param param{};
    param.sched_priority = 0;
    ::sched_setscheduler(0, SCHED_IDLE, &param);  // 0: the calling thread
#endif
    ::setpriority(PRIO_PROCESS, id_t(threadId()), 19);
}

ThreadPriority priorityOfThisThread() {
    ThreadPriority out;
    errno = 0;
    out.nice = ::getpriority(PRIO_PROCESS, id_t(threadId()));
#ifdef SCHED_IDLE
    out.idle = ::sched_getscheduler(0) == SCHED_IDLE;
#endif
    return out;
}

int usableCores() {
    int cores = int(std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
    // hardware_concurrency may return 0 when the count is unknown, and that value stands if the
    // affinity call fails.
    return std::max(1, cores);
}

int BuildPool::defaultWorkers() { return std::max(1, usableCores() - 1); }

uint64_t BuildPool::made() { return poolsMade.load(); }

BuildPool::BuildPool(int workers) : workers_(std::max(1, workers)) {
    ++poolsMade;
    // Numbering starts at 1 because worker 0 is the caller: 4 workers start threads 1, 2 and 3.
    for (int w = 1; w < workers_; ++w) threads_.emplace_back([this, w] { serve(w); });
}

BuildPool::~BuildPool() {
    {
        const std::lock_guard guard(lock_);
        // Set under the lock so that a thread between testing its condition and falling asleep
        // cannot miss the wake-up.
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void BuildPool::run(size_t tasks, const std::function<void(size_t, int)>& task) {
    if (tasks == 0) return;
    if (threads_.empty() || tasks == 1) {
        std::exception_ptr failure;
        for (size_t i = 0; i < tasks; ++i) {
            try {
                task(i, 0);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
        return;
    }
    {
        const std::lock_guard guard(lock_);
        task_ = &task;
        tasks_ = tasks, next_ = 0, done_ = 0;
        // Counts every pool thread, even one that will find no index left, so each must pass
        // through the round before run() returns.
        busy_ = int(threads_.size());
        failure_ = nullptr;
        ++round_;
    }
    wake_.notify_all();
    work(0);
    std::exception_ptr failure;
    {
        std::unique_lock guard(lock_);
        // Every pool thread leaves the round before `task` goes out of scope.
        finished_.wait(guard, [&] { return done_ == tasks_ && busy_ == 0; });
        task_ = nullptr;
        failure = failure_;
        failure_ = nullptr;
    }
    if (failure) std::rethrow_exception(failure);
}

void BuildPool::serve(int worker) {
    lowestPriorityForThisThread();
    uint64_t seen = 0;
    while (true) {
        {
            std::unique_lock guard(lock_);
            // Comparing round numbers lets a thread that was not yet waiting at the notify still
            // join, and keeps it from entering the same round twice.
            wake_.wait(guard, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
        }
        work(worker);
        {
            const std::lock_guard guard(lock_);
            --busy_;
        }
        finished_.notify_all();
    }
}

void BuildPool::work(int worker) {
    while (true) {
        size_t index = 0;
        const std::function<void(size_t, int)>* task = nullptr;
        {
            const std::lock_guard guard(lock_);
            if (next_ >= tasks_) return;
            index = next_++;
            task = task_;
        }
        try {
            (*task)(index, worker);
        } catch (...) {
            const std::lock_guard guard(lock_);
            if (!failure_) failure_ = std::current_exception();
        }
        bool all = false;
        {
            const std::lock_guard guard(lock_);
            // A task that threw counts as done too; otherwise run() would wait forever.
            all = ++done_ == tasks_;
        }
        if (all) finished_.notify_all();
    }
}

}  // namespace quorvane
