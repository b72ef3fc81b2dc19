// The clock and the pause of the scan stage's polls of the page
// information (eject, paper length): a monotonic clock, so that a change of
// the wall clock never ends or stretches a poll, and a short pause between
// two READs.  Tests replace both to run the time limit without waiting.
#pragma once

// Milliseconds of a monotonic clock.
long long poll_clock_ms();
// Waits briefly before the next poll.
void poll_pause();

#ifdef QOR_TEST_SEAM
// Null functions restore the real clock and pause.
void SetPollClockForTest(long long (*now_ms)(), void (*pause)());
#endif
