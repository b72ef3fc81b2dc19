// How often the driver reads a reply that sizes every window (the vendor
// page, the mode page's unit) when it makes no sense: noise on the link
// under a good status passes no length or status check, so the reply is
// read again before the driver gives up on it.
#pragma once

class CCommand;

constexpr int kSenselessReplyReads = 3;

// What the user reads when a reply of the open never came or never made
// sense: the scanner is not opened, and what to try.
inline constexpr char kUnopenedAdvice[] =
    "the scanner is not opened; check its cable and connection, switch it off and on, and open it again";

// Zeroes a reply's data block before a read, so that nothing of an earlier
// answer outlives a shorter one.
void clear_reply(CCommand& reply);
