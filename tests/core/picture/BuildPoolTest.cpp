// The art build's worker pool: every task runs once, on the caller and the pool's
// threads, those threads at the lowest priority, and a task's failure reaches the
// caller.
#include "core/picture/BuildPool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace quorvane {
namespace {

TEST(BuildPool, EveryTaskRunsOnceAndThePoolsThreadsAtTheLowestPriority) {
    BuildPool pool(3);
    EXPECT_EQ(pool.workers(), 3);
    std::mutex lock;
    std::map<int, ThreadPriority> priorities;  // by worker
    std::map<int, std::set<std::thread::id>> threads;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::atomic<int>> runs(200);
        std::atomic<int> inside{0};
        pool.run(runs.size(), [&](size_t index, int worker) {
            ++runs[index];
            ++inside;
            // Wait a little for the others, so that every worker takes some tasks.
            for (int spin = 0; spin < 2000 && inside.load() < 3; ++spin) std::this_thread::yield();
            const std::lock_guard guard(lock);
            priorities[worker] = priorityOfThisThread();
            threads[worker].insert(std::this_thread::get_id());
        });
        for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
    }
    EXPECT_EQ(threads[0], std::set<std::thread::id>{std::this_thread::get_id()});
    for (const auto& [worker, priority] : priorities) {
        ASSERT_GE(worker, 0);
        ASSERT_LT(worker, 3);
        EXPECT_EQ(threads[worker].size(), 1u) << worker;
        if (worker == 0) continue;
        EXPECT_EQ(priority.nice, 19) << worker;
        EXPECT_TRUE(priority.idle) << worker;
    }
    EXPECT_FALSE(priorityOfThisThread().idle);
}

TEST(BuildPool, ATasksFailureReachesTheCallerOnceAllHaveEnded) {
    for (const int workers : {1, 4}) {
        BuildPool pool(workers);
        std::atomic<int> ran{0};
        EXPECT_THROW(pool.run(50,
                              [&](size_t index, int) {
                                  ++ran;
                                  if (index == 7) throw std::runtime_error("band 7");
                              }),
                     std::runtime_error);
        EXPECT_EQ(ran.load(), 50) << workers;
        // The pool goes on serving.
        ran = 0;
        pool.run(10, [&](size_t, int) { ++ran; });
        EXPECT_EQ(ran.load(), 10);
    }
}

TEST(BuildPool, LeavesACoreToTheGame) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(BuildPool::defaultWorkers(), std::max(1, CPU_COUNT(&allowed) - 1));
}

}  // namespace
}  // namespace quorvane
