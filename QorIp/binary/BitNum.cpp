#include "QorIp/binary/BitNum.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "QorIp/core/BitCopy.h"
#include "QorIp/core/CpuFeatures.h"
#include "QorIp/geometry/TextSlant.h"

namespace Qor {
namespace Ip {

namespace {

constexpr long kBitsPerByte = 8;
constexpr long kWordBytes = sizeof(uint64_t);

// Pixels of the run of colour black that starts at bit x and goes forwards
// (step 1) or backwards (step -1), at most n.
long RunLength(const unsigned char* line, long x, long n, long step, long black)
{
    long len = 0;
    while (len < n && (GetBit(line, x + step * len) != 0) == (black != 0))
        ++len;
    return len;
}

#if defined(__x86_64__) || defined(__i386__)
// Set bits of the whole words of n bytes through the processor's population
// count, four words a round in separate sums.
__attribute__((target("popcnt"))) uint64_t CountWordsPopcnt(const unsigned char* bytes, long n)
{
    constexpr long kRoundBytes = 4 * kWordBytes;
    uint64_t sums[4] = {};
    long i = 0;
    for (; i + kRoundBytes <= n; i += kRoundBytes) {
        uint64_t w[4];
        std::memcpy(w, bytes + i, sizeof w);
        for (int k = 0; k < 4; ++k)
            sums[k] += static_cast<uint64_t>(__builtin_popcountll(w[k]));
    }
    for (; i + kWordBytes <= n; i += kWordBytes) {
        uint64_t w;
        std::memcpy(&w, bytes + i, sizeof w);
        sums[0] += static_cast<uint64_t>(__builtin_popcountll(w));
    }
    return sums[0] + sums[1] + sums[2] + sums[3];
}
#else
uint64_t CountWordsPopcnt(const unsigned char*, long) { return 0; }
#endif

} // namespace

unsigned long GetBitNumByte(const unsigned char* bytes, long n)
{
    // Eight bytes at a time as one word, the rest through the table.
    unsigned long count = 0;
    long i = 0;
    if (n > 0 && IpPopcntAvailable()) {
        count = static_cast<unsigned long>(CountWordsPopcnt(bytes, n));
        i = n / kWordBytes * kWordBytes;
    }
    for (; i + kWordBytes <= n; i += kWordBytes) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (word != 0) // pages are mostly white
            count += static_cast<unsigned long>(__builtin_popcountll(word));
    }
    for (; i < n; ++i)
        count += kBitCount[bytes[i]];
    return count;
}

unsigned long GetBitNumBit(const unsigned char* line, long x, long n)
{
    unsigned long count = 0;
    // Single bits up to a byte boundary, whole bytes, then the last bits.
    while (n > 0 && x % kBitsPerByte != 0) {
        count += GetBit(line, x) != 0;
        ++x;
        --n;
    }
    const long bytes = n / kBitsPerByte;
    count += GetBitNumByte(line + x / kBitsPerByte, bytes);
    x += bytes * kBitsPerByte;
    n -= bytes * kBitsPerByte;
    for (; n > 0; ++x, --n)
        count += GetBit(line, x) != 0;
    return count;
}

unsigned long GetBitNumBit(const unsigned char* line, long x, long n, long stride)
{
    unsigned long count = 0;
    for (long i = 0; i < n; ++i)
        count += GetBit(line + static_cast<std::ptrdiff_t>(i) * stride, x) != 0;
    return count;
}

unsigned long GetBitNumFrame(const unsigned char* line, long x, long n, long invert, long /*unused*/, long& border)
{
    border = 0;
    if (n <= 0)
        return 0;
    // The frame is of the colour opposite to what is counted as content
    // outside it: black with invert, white without.
    const long frameBlack = invert ? 1 : 0;
    const long lead = RunLength(line, x, n, 1, frameBlack);
    const unsigned long black = GetBitNumBit(line, x, n);
    if (lead == n) {
        border = n;
        return 0;
    }
    const long trail = RunLength(line, x + n - 1, n, -1, frameBlack);
    border = lead + trail;
    return invert ? black - static_cast<unsigned long>(lead + trail) : black;
}

} // namespace Ip
} // namespace Qor
