// The checks of the scanner's measurement-units page (MODE SENSE page 3):
// its divisor fixes the unit of every window coordinate the driver sends,
// and the driver keeps the open's for the session, so a divisor that no
// scanner of the family sends (noise on the link under a good status), or
// one read from an answer cut short, must never reach a window.  A divisor
// of 0 in a whole answer is the scanner's default unit.
#pragma once

#include "vs/Command/ReadAgain.h"

class CMode;

namespace mode_page {

// The page as the user knows it.
inline constexpr char kWhat[] = "unit of measurement (its mode page)";
// An answer carries what the driver keeps once its divisor (bytes 8-9) came.
constexpr long kWholeBytes = 10;

// Null when the page's divisor is one a scanner of the family sends (or 0);
// else a short text naming what does not make sense.
const char* nonsense(const CMode& page);
// What the driver keeps of the page: its unit, 1/N inch.
KeptValues kept(const CMode& page);
// The page's reads as read_confirmed judges them; `name` for the log.
ConfirmedReply confirmed_reply(CMode& page);

// Tells the user (standard error) that the scanner's unit of measurement
// could not be read as `report` says (`page` holds the last answer), and
// `advice`.
void tell_unconfirmed(const CMode& page, const ReadReport& report, const char* advice);

} // namespace mode_page
