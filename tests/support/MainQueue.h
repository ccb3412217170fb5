// A stand-in for the application's main queue: work posted from any thread, run on the
// test's own thread when the test asks for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace quorvane::test {

class MainQueue {
public:
    void post(std::function<void()> work) {
        const std::lock_guard guard(lock_);
        work_.push_back(std::move(work));
        ready_.notify_all();
    }
    // Runs posted work until `done` holds after a step (or 20 s pass).
    void runUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end) {
            std::unique_lock guard(lock_);
            ready_.wait_for(guard, std::chrono::milliseconds(50), [&] { return !work_.empty(); });
            while (!work_.empty()) {
                auto step = std::move(work_.front());
                work_.pop_front();
                guard.unlock();
                step();
                guard.lock();
            }
        }
    }

private:
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> work_;
};

}  // namespace quorvane::test
