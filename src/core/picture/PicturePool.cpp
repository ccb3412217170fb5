// The picture's helper threads: a run is published in one atomic word, tasks are taken
// from it by compare-and-swap, and the pool threads sleep on a counter between runs.
#include "core/picture/PicturePool.h"

#include <algorithm>
#include <bit>
#include <chrono>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/picture/BuildPool.h"

namespace quorvane {

namespace {

constexpr uint64_t runNumber(uint64_t state) { return state >> 32; }
constexpr uint64_t taskCount(uint64_t state) { return (state >> 16) & 0xffff; }
constexpr uint64_t taken(uint64_t state) { return state & 0xffff; }

void pause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

}  // namespace

int PicturePool::defaultWorkers() { return std::clamp(usableCores(), 1, 8); }

PicturePool& PicturePool::shared() {
    static PicturePool pool(defaultWorkers());
    return pool;
}

PicturePool::PicturePool(int workers) {
    for (int w = 1; w < workers; ++w) threads_.emplace_back([this, w] { serve(size_t(w)); });
}

PicturePool::~PicturePool() {
    stopping_.store(true);
    wake_.fetch_add(1);
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void PicturePool::runTasks(size_t tasks, Job job) {
    if (tasks == 0) return;
    std::unique_lock caller(caller_, std::try_to_lock);
    if (threads_.empty() || tasks == 1 || tasks > maxTasks || !caller.owns_lock()) {
        std::exception_ptr failure;
        for (size_t i = 0; i < tasks; ++i) {
            try {
                job.call(job.context, i);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
        return;
    }
    // Every task of the last run has returned, so no pool thread reads the job now; the
    // store that publishes the run makes the job visible to whoever takes a task of it.
    job_ = job;
    done_.store(0, std::memory_order_relaxed);
    const uint64_t run = runNumber(state_.load(std::memory_order_relaxed)) + 1;
    state_.store((run << 32) | (uint64_t(tasks) << 16), std::memory_order_release);
    wake_.fetch_add(1, std::memory_order_release);
    wake_.notify_all();
    take(0);
    // Only tasks a pool thread has begun are left: a short wait, unless the system took
    // that thread off its core.
    for (int spins = 0; done_.load(std::memory_order_acquire) < tasks; ++spins) {
        if (spins < 4096) {
            pause();
        } else {
            std::this_thread::yield();
        }
    }
    std::exception_ptr failure;
    {
        const std::lock_guard guard(failureLock_);
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

void PicturePool::take(size_t first) {
    uint64_t state = state_.load(std::memory_order_acquire);
    while (true) {
        const uint64_t all = (uint64_t(1) << taskCount(state)) - 1;
        const uint64_t left = all & ~taken(state);
        if (left == 0) return;
        const uint64_t mine = first < maxTasks ? uint64_t(1) << first : 0;
        const uint64_t task = (left & mine) != 0 ? mine : left & (~left + 1);
        if (!state_.compare_exchange_weak(state, state | task, std::memory_order_acquire, std::memory_order_acquire)) {
            continue;
        }
        // The run cannot end before this task returns, so its job is still the one taken.
        try {
            job_.call(job_.context, size_t(std::countr_zero(task)));
        } catch (...) {
            const std::lock_guard guard(failureLock_);
            if (!failure_) failure_ = std::current_exception();
        }
        done_.fetch_add(1, std::memory_order_release);
        state = state_.load(std::memory_order_acquire);
    }
}

void PicturePool::prepare() {
    wake_.fetch_add(1, std::memory_order_release);
    wake_.notify_all();
}

void PicturePool::serve(size_t worker) {
    using Clock = std::chrono::steady_clock;
    uint32_t seen = wake_.load(std::memory_order_acquire);
    while (!stopping_.load()) {
        take(worker);
        const uint64_t handled = runNumber(state_.load(std::memory_order_acquire));
        wake_.wait(seen, std::memory_order_acquire);
        seen = wake_.load(std::memory_order_acquire);
        // Woken by a run, or ahead of one: wait on this core until one with tasks left
        // is there, for a while.
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(2);
        for (uint32_t spins = 1; !stopping_.load(std::memory_order_relaxed); ++spins) {
            const uint64_t state = state_.load(std::memory_order_acquire);
            if (runNumber(state) != handled || taken(state) != (uint64_t(1) << taskCount(state)) - 1) break;
            pause();
            if (spins % 64 == 0 && Clock::now() > until) break;
        }
    }
}

}  // namespace quorvane
