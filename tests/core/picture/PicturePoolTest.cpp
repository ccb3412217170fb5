// The picture's thread pool: every task runs once whatever the threads, a task's
// exception reaches the caller after the others have run, and two callers at once each
// get all their tasks run.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/picture/PicturePool.h"

namespace quorvane {
namespace {

TEST(PicturePool, EveryTaskRunsOnceWhateverTheThreads) {
    for (const int workers : {1, 2, 3, 6}) {
        PicturePool pool(workers);
        EXPECT_EQ(pool.workers(), workers);
        // Up to the most a run hands out, and past it (run on the caller alone).
        for (const size_t tasks : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, PicturePool::maxTasks,
                                   PicturePool::maxTasks + 3}) {
            // Many runs, so that pool threads wake late, early and in between.
            for (int run = 0; run < 200; ++run) {
                std::vector<std::atomic<int>> ran(tasks);
                pool.run(tasks, [&](size_t index) { ran[index].fetch_add(1); });
                for (size_t i = 0; i < tasks; ++i) {
                    ASSERT_EQ(ran[i].load(), 1) << workers << " threads, task " << i << " of " << tasks;
                }
            }
        }
    }
}

TEST(PicturePool, ATasksExceptionComesAfterTheOthersHaveRun) {
    for (const int workers : {1, 4}) {
        PicturePool pool(workers);
        std::atomic<int> ran{0};
        try {
            pool.run(8, [&](size_t index) {
                ran.fetch_add(1);
                if (index % 3 == 1) throw std::runtime_error("band " + std::to_string(index));
            });
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("band ", 0), 0u);
        }
        EXPECT_EQ(ran.load(), 8);
        // The pool goes on working after a failed run.
        std::atomic<int> again{0};
        pool.run(8, [&](size_t) { again.fetch_add(1); });
        EXPECT_EQ(again.load(), 8);
    }
}

TEST(PicturePool, CallersAtOnceEachGetTheirTasksRun) {
    PicturePool pool(4);
    constexpr int callers = 4, runs = 300, tasks = 6;
    std::vector<std::atomic<int>> ran(callers);
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c) {
        threads.emplace_back([&, c] {
            for (int r = 0; r < runs; ++r) {
                std::vector<int> mine(tasks, 0);  // written only by this run's tasks
                pool.run(tasks, [&](size_t index) { ++mine[index]; });
                for (const int n : mine) ran[size_t(c)].fetch_add(n == 1 ? 1 : 1000);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int c = 0; c < callers; ++c) EXPECT_EQ(ran[size_t(c)].load(), runs * tasks) << "caller " << c;
}

}  // namespace
}  // namespace quorvane
