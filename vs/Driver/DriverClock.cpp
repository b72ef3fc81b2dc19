/*
 * Reads the wall and processor clocks, unless a test build has set a function to answer in their
 * place.
 */
#include "vs/Driver/DriverClock.h"

namespace {
#ifdef QOR_TEST_SEAM
std::time_t (*g_time_for_test)() = nullptr;
std::clock_t (*g_clock_for_test)() = nullptr;
#endif
} // namespace

std::time_t driver_time()
{
#ifdef QOR_TEST_SEAM
    if (g_time_for_test != nullptr)
        return g_time_for_test();
#endif
    return std::time(nullptr);
}

bool driver_localtime(std::tm& out)
{
    std::time_t now = driver_time();
    // time() reports failure as -1, which localtime_r would accept as the second before the epoch,
    // so it is refused first.
    if (now == static_cast<std::time_t>(-1))
        return false;
    return localtime_r(&now, &out) != nullptr;
}

std::clock_t driver_clock()
{
#ifdef QOR_TEST_SEAM
    if (g_clock_for_test != nullptr)
        return g_clock_for_test();
#endif
    return std::clock();
}

#ifdef QOR_TEST_SEAM
void SetDriverTimeForTest(std::time_t (*now)()) { g_time_for_test = now; }
void SetDriverClockForTest(std::clock_t (*now)()) { g_clock_for_test = now; }
#endif
