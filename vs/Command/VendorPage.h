// The sense check of the scanner's vendor page (INQUIRY page 0xF0): its
// basic resolutions and largest window decide every window the driver
// sends, so a page that no scanner of the family sends (noise on the link
// under a good status) must never reach a window.  The bounds are wide:
// they refuse only what no model can send.
#pragma once

#include "vs/Command/ReadAgain.h"

class CInquiryCmd;

namespace vendor_page {

// A vendor page that did not come or makes no sense is read this many
// times in all before the driver gives up on it.
constexpr int kReads = kSenselessReplyReads;
// The page as the user knows it.
inline constexpr char kWhat[] = "description of itself (its resolutions and largest page)";

// Null when every field the driver reads lies within what a scanner of the
// family sends; else a short text naming the first field that does not.
const char* nonsense(const CInquiryCmd& page);

// Tells the user (standard error) that the scanner's description of itself
// made no sense at every read of the open (`wrong` names the field), or did
// not come at all (`wrong` null), and what to try.
void tell_unread(const char* wrong, int reads);

} // namespace vendor_page
