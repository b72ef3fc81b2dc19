// Waiting in threaded tests.  WaitFor guards against a hang: it waits for a
// condition up to a generous limit, which only turns a lost wake-up into a
// failure and never decides a passing result.  LetItRun gives a thread that
// should be blocked the chance to run past its wait: a sound program passes
// whatever the pause; a faulty one shows itself there.  A Watchdog ends the
// process when a test has not finished within its limit (threads that hang
// cannot be taken back any other way).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace qortest {

template <typename Pred> bool WaitFor(Pred pred, std::chrono::seconds limit = std::chrono::seconds(20))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void LetItRun() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

class Watchdog {
public:
    explicit Watchdog(const char* what, std::chrono::seconds limit = std::chrono::seconds(60))
        : thread_([this, what, limit] {
              std::unique_lock<std::mutex> lock(lock_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "%s has not finished within %lld s\n", what,
                               static_cast<long long>(limit.count()));
                  std::abort();
              }
          })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(lock_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex lock_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace qortest
