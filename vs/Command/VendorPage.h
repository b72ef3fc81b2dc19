// The sense check of the scanner's vendor page (INQUIRY page 0xF0): its
// basic resolutions and largest window decide every window the driver
// sends, so a page that no scanner of the family sends (noise on the link
// under a good status) must never reach a window.  The bounds are wide:
// they refuse only what no model can send.
#pragma once

class CInquiryCmd;

namespace vendor_page {

// A vendor page that did not come or makes no sense is read this many
// times in all before the driver gives up on it.
constexpr int kReads = 3;

// Null when every field the driver reads lies within what a scanner of the
// family sends; else a short text naming the first field that does not.
const char* nonsense(const CInquiryCmd& page);

// Zeroes the page's data block before a read, so that nothing of an
// earlier answer outlives a shorter one.
void clear(CInquiryCmd& page);

} // namespace vendor_page
