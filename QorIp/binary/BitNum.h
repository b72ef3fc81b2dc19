// Black-pixel counts of binary lines (bit 0 is the most significant bit of
// the first byte), used by the blank-page test, the frame and the width
// detection.
#pragma once

namespace Qor {
namespace Ip {

// Set bits of n bytes.
unsigned long GetBitNumByte(const unsigned char* bytes, long n);
// Set bits among the n bits from bit x of line.
unsigned long GetBitNumBit(const unsigned char* line, long x, long n);
// Lines among n, stride bytes apart from line, whose bit x is set.
unsigned long GetBitNumBit(const unsigned char* line, long x, long n, long stride);
// Black pixels of the n pixels from bit x of line, leaving out the line's
// frame, whose pixels go to border.  With invert the black pixels of the
// leading and trailing black runs are frame and the other black pixels are
// counted; without it every black pixel is counted and the white pixels of
// the leading and trailing white runs are frame.  A line that holds no pixel
// of the other colour is frame throughout.  unused is not read.
unsigned long GetBitNumFrame(const unsigned char* line, long x, long n, long invert, long unused, long& border);

} // namespace Ip
} // namespace Qor
