// Bit and byte copies of the rectangle copies.  Pixels of binary lines are
// numbered from the most significant bit of the first byte.
#pragma once

namespace Qor {
namespace Ip {

// Non-zero when bit x of data is set.
long GetBit(const unsigned char* data, long x);
// Sets (on non-zero) or clears bit x.
void PutBit(unsigned char* data, long x, long on);
// Sets or clears bits x to x + n - 1: masks on the first and last byte,
// whole bytes between them.
void BitSet(unsigned char* data, long x, long on, long n);
// count runs of n bytes, the pointers advancing by their steps (one run of
// n * count bytes when both steps are n).  The ranges may overlap.
void MemStepCopy(unsigned char* dst, const unsigned char* src, long n, long count, long dstStep, long srcStep);
// height lines of width bits from bit srcX of src to bit dstX of dst; the
// destination's other bits are kept.
void BitStepCopy(unsigned char* dst, long dstX, const unsigned char* src, long srcX, long width, long height,
                 long dstStep, long srcStep);

} // namespace Ip
} // namespace Qor
