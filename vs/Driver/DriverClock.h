// Wall clock and processor clock of the driver core.  The scanner's date
// page, the agent's history stamps and the pre-scan adjustment read the time
// only through these functions, so that tests can hold the clocks still.
#pragma once

#include <ctime>

// time(NULL), or the time a test has set.
std::time_t driver_time();
// The local time of driver_time(); false when it cannot be had.
bool driver_localtime(std::tm& out);
// clock(), or the processor time a test has set.
std::clock_t driver_clock();

#ifdef QOR_TEST_SEAM
// A null function restores the real clock.
void SetDriverTimeForTest(std::time_t (*now)());
void SetDriverClockForTest(std::clock_t (*now)());
#endif
