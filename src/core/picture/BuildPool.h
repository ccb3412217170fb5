// BuildPool: the worker threads of one high-resolution art build, and the lowest CPU
// priority that every thread of a build runs at.
//
// A build competes with the running game for the processor. Its threads therefore run
// at the lowest priority the system offers to an ordinary user (on Linux the idle
// scheduling class and a niceness of 19), so that the game's tick and picture take a
// core whenever they want one, and the pool leaves one core to the game besides: it
// works with one thread fewer than the cores the process may run on, and at least one.
//
// Lifecycle: the upscaler makes one pool when it first runs and keeps it for as long as
// it lives, which is one build; every convolution of every picture hands its bands to
// the same threads. The destructor stops and joins them. Copying is deleted.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane {

// The scheduling of one thread as the system reports it.
struct ThreadPriority {
    int nice = 0;
    bool idle = false;  // in the idle scheduling class
};

// Puts the calling thread at the lowest priority (idle class, niceness 19). Best
// effort: a system that refuses leaves the thread as it was.
void lowestPriorityForThisThread();
// The calling thread's niceness and scheduling class.
ThreadPriority priorityOfThisThread();
// The cores this process may run on (taskset, cgroups' cpusets), else all; at least 1.
int usableCores();

class BuildPool {
public:
    // The workers a build uses: one fewer than the cores the process may run on, at
    // least one.
    static int defaultWorkers();
    // How many pools this process has made (each build makes one).
    static uint64_t made();

    // `workers` in all, the thread that calls run() among them: workers - 1 threads are
    // started, each at the lowest priority. At least 1.
    explicit BuildPool(int workers);
    ~BuildPool();
    BuildPool(const BuildPool&) = delete;
    BuildPool& operator=(const BuildPool&) = delete;

    int workers() const { return workers_; }

    // Calls task(index, worker) for every index below `tasks`, spread over the workers
    // (worker 0 is the calling thread, the others the pool's; a worker's tasks never run
    // at the same time), and returns when all are done. Every task runs; the first
    // exception one throws is thrown here once all have ended.
    void run(size_t tasks, const std::function<void(size_t, int)>& task);

private:
    void serve(int worker);
    void work(int worker);

    const int workers_;
    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable wake_, finished_;
    const std::function<void(size_t, int)>* task_ = nullptr;
    size_t tasks_ = 0, next_ = 0, done_ = 0;
    uint64_t round_ = 0;
    int busy_ = 0;  // pool threads still inside the current round
    bool stopping_ = false;
    std::exception_ptr failure_;
};

}  // namespace quorvane
