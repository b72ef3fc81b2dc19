// The checks of the scanner's vendor page (INQUIRY page 0xF0): its basic
// resolutions and largest window decide every window the driver sends, so
// a page that no scanner of the family sends (noise on the link under a
// good status), or one cut short, must never reach a window.  The bounds
// are wide: they refuse only what no model can send.
#pragma once

#include "vs/Command/ReadAgain.h"

class CInquiryCmd;

namespace vendor_page {

// The page as the user knows it.
inline constexpr char kWhat[] = "description of itself (its resolutions and largest page)";
// An answer carries what the driver keeps once its flatbed flag (byte 31)
// came: the basic resolutions and the largest window come before it.
constexpr long kWholeBytes = 32;

// Null when every field the driver reads lies within what a scanner of the
// family sends; else a short text naming the first field that does not.
const char* nonsense(const CInquiryCmd& page);
// What the driver keeps of the page: the basic resolutions, the largest
// window and the flatbed flag.
KeptValues kept(const CInquiryCmd& page);
// The page's reads as read_confirmed judges them.
ConfirmedReply confirmed_reply(CInquiryCmd& page);

// Tells the user (standard error) that the scanner's description of itself
// could not be read as `report` says, and `advice`.
void tell_unconfirmed(const ReadReport& report, const char* advice);

} // namespace vendor_page
