/*
 * Supplies the time and the short sleep used by polling loops, with replaceable versions in test
 * builds. The clock's starting point is arbitrary, so only the difference between two readings
 * means anything.
 */
#include "vs/Sequence/PollClock.h"

#include <chrono>
#include <thread>

namespace {
constexpr std::chrono::milliseconds kPause{10};
#ifdef QOR_TEST_SEAM
long long (*g_now_for_test)() = nullptr;
void (*g_pause_for_test)() = nullptr;
#endif
} // namespace

long long poll_clock_ms()
{
#ifdef QOR_TEST_SEAM
    if (g_now_for_test != nullptr)
        return g_now_for_test();
#endif
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void poll_pause()
{
#ifdef QOR_TEST_SEAM
    // The replacement takes the place of the sleep, so no real time passes.
    if (g_pause_for_test != nullptr) {
        g_pause_for_test();
        return;
    }
#endif
    std::this_thread::sleep_for(kPause);
}

#ifdef QOR_TEST_SEAM
void SetPollClockForTest(long long (*now_ms)(), void (*pause)())
{
    g_now_for_test = now_ms;
    g_pause_for_test = pause;
}
#endif
