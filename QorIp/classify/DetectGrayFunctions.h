// Histogram and one-bit window helpers of the gray decision.
#pragma once

namespace DetectGray_FunctionSpace {

// Adds the bins above index into bin index and clears them: 1, or 0 (nothing
// done) for a null histogram or an index outside it.
int HistgramToWhite(unsigned int* hist, long count, long index);
// Smooths hist in place with weights trunc(2048 (2 pi v)^-1/2 e^(-i^2/2v)),
// i = 0..7, not renormalised at the edges; nothing for v <= 0.
void GaussianFilter(unsigned int* hist, long count, double variance);
// Erosion (Compress) and dilation (Extend) of a one-bit image in place over
// a (2 xRadius + 1) x (2 yRadius + 1) window: 0, 0x80000003 for a horizontal
// radius above 7, 0x80000002 without memory.  Past a line's last byte the
// line's first byte is read, before its first byte zeros; lines wrap round
// the image's ends.
long CompressWnd(unsigned char* bits, long bytesPerLine, long lines, long xRadius, long yRadius);
long ExtendWnd(unsigned char* bits, long bytesPerLine, long lines, long xRadius, long yRadius);

} // namespace DetectGray_FunctionSpace
