// Waiting in threaded tests.  WaitFor guards against a hang: it waits for a
// condition up to a generous limit, which only turns a lost wake-up into a
// failure and never decides a passing result.  LetItRun gives a thread that
// should be blocked the chance to run past its wait: a sound program passes
// whatever the pause; a faulty one shows itself there.
#pragma once

#include <chrono>
#include <thread>

namespace qortest {

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::seconds limit = std::chrono::seconds(20))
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

} // namespace qortest
