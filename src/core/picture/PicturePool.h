// PicturePool: the threads that help draw one picture. The room picture is drawn in
// bands of rows that share no pixel, so that several cores can draw one picture at once
// and every pixel still sees the same cels in the same order as when one thread draws it.
//
// The thread that asks for a picture draws too, and never waits for a pool thread that
// has not yet taken a task: the tasks are taken one at a time, so a pool thread that the
// system is slow to wake finds nothing left and the caller has done the work itself.
// The caller waits only for tasks a pool thread has begun. Each thread first takes the
// task of its own number (the caller 0, the pool's threads 1 on), so that from one
// picture to the next a band of rows tends to stay with the core that has it in its
// cache. Pool threads sleep between pictures and run at the ordinary priority, as the
// game does.
//
// Lifecycle: `shared()` makes the process's one pool the first time a picture asks for
// it and keeps it until the program ends; its destructor stops and joins the threads.
// One caller runs tasks on it at a time: another caller meanwhile runs its own tasks
// alone. Copying is deleted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane {

class PicturePool {
public:
    // The most tasks one run can hand out.
    static constexpr size_t maxTasks = 16;

    // The threads a picture uses by default, the caller among them: the cores this
    // process may run on, at most eight (a picture of 320 x 200 has too little work for
    // more to help much), at least one.
    static int defaultWorkers();
    // The process's pool, with defaultWorkers() workers, made on first use.
    static PicturePool& shared();

    // `workers` in all, the caller among them: workers - 1 threads are started. At least 1.
    explicit PicturePool(int workers);
    ~PicturePool();
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    int workers() const { return int(threads_.size()) + 1; }

    // Wakes the pool's threads to wait on their cores for the next run, for a few
    // milliseconds at most: a caller that will ask for one shortly (once the figures
    // are posed) saves the time the system takes to wake a sleeping thread.
    void prepare();

    // Calls task(index) once for every index below `tasks`, on the calling thread and the
    // pool's, and returns when all have returned (more than maxTasks run on the calling
    // thread alone). Every task runs; the first exception one throws is thrown here once
    // all have ended.
    template <class Task>
    void run(size_t tasks, const Task& task) {
        runTasks(tasks, Job{&task, [](const void* context, size_t index) { (*static_cast<const Task*>(context))(index); }});
    }

private:
    struct Job {
        const void* context = nullptr;
        void (*call)(const void*, size_t) = nullptr;
    };

    void runTasks(size_t tasks, Job job);
    // Takes and runs the tasks of the current run until none is left, task `first`
    // first where it is still there.
    void take(size_t first);
    void serve(size_t worker);

    std::vector<std::thread> threads_;
    // The current run as (run number << 32) | (tasks << 16) | a bit per task taken: a
    // task is taken by setting its bit, which fails once a new run has begun.
    std::atomic<uint64_t> state_{0};
    std::atomic<uint32_t> done_{0};    // tasks of the current run that have returned
    std::atomic<uint32_t> wake_{0};    // moved on to wake the pool threads
    std::atomic<bool> stopping_{false};
    Job job_;                          // written before a run is published
    std::mutex caller_;                // one caller at a time
    std::mutex failureLock_;
    std::exception_ptr failure_;
};

}  // namespace quorvane
