// A line's pixels copied end for end: the half turn of a page is every line
// copied this way into the line at the other end of the page.
#pragma once

namespace Qor {
namespace Ip {

// dst pixel k = src pixel n-1-k for the n pixels of bytesPerPixel bytes
// (1, 2, 3 or 6; other sizes do nothing).  Exactly n x bytesPerPixel bytes
// are read and written; src and dst do not overlap.  One and three-byte
// pixels take vector lanes where the processor has them.
void CopyPixelsReversed(unsigned char* dst, const unsigned char* src, long n, long bytesPerPixel);

} // namespace Ip
} // namespace Qor
