// The sense check of the scanner's measurement-units page (MODE SENSE page
// 3): its divisor fixes the unit of every window coordinate the driver
// sends, and the driver keeps the probe's for the session, so a divisor
// that no scanner of the family sends (noise on the link under a good
// status) must never reach a window.  A divisor of 0 is the scanner's
// default unit and a reply cut short before the page is read as such.
#pragma once

#include "vs/Command/ReadAgain.h"

class CMode;

namespace mode_page {

// A mode page that makes no sense is read this many times in all before the
// driver gives up on it.
constexpr int kReads = kSenselessReplyReads;
// The page as the user knows it.
inline constexpr char kWhat[] = "unit of measurement (its mode page)";

// Null when the page's divisor is one a scanner of the family sends (or 0);
// else a short text naming what does not make sense.
const char* nonsense(const CMode& page);

// Tells the user (standard error) that the scanner's unit of measurement
// made no sense at every read, and what to try.
void tell_senseless(const CMode& page, int reads);

} // namespace mode_page
