// Pixels of a line exchanged end for end, in place or between two lines:
// the half turn and the mirror of the page steps.
#pragma once

#include <utility>

namespace Qor {
namespace LLiPm {

// Pixel k of a line of n pixels of `bytes` bytes exchanged with pixel
// n-1-k of other (the same line allowed: then only the first half is
// walked).
inline void SwapReversed(unsigned char* line, unsigned char* other, long n, long bytes)
{
    const long count = line == other ? n / 2 : n;
    for (long k = 0; k < count; ++k) {
        unsigned char* a = line + k * bytes;
        unsigned char* b = other + (n - 1 - k) * bytes;
        for (long i = 0; i < bytes; ++i)
            std::swap(a[i], b[i]);
    }
}

} // namespace LLiPm
} // namespace Qor
