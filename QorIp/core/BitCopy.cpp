/*
 * Works on runs of bits inside byte lines and keeps no state between calls. Single bits are
 * reached through one mask helper, while longer runs are split into a masked first byte, whole
 * middle bytes and a masked last byte. The rectangle copy hands byte-aligned work to the byte
 * copy; otherwise it clears each destination run and then sets the bits that are one in the
 * source. Callers must pass bit positions that are not negative and lie within their buffers,
 * since nothing here checks them.
 */
#include "QorIp/core/BitCopy.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace Qor {
namespace Ip {

namespace {

constexpr long kBitsPerByte = 8;
// The n leading bits of a byte.
constexpr std::array<unsigned char, 8> kLeadingBits = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

// For x = 10 the remainder is 2 and the mask 0x20, applied by the callers to byte 1.
unsigned char BitMask(long x) { return static_cast<unsigned char>(0x80u >> (x % kBitsPerByte)); }

void ApplyMask(unsigned char& b, unsigned char mask, long on)
{
    b = static_cast<unsigned char>(on ? (b | mask) : (b & ~mask));
}

} // namespace

long GetBit(const unsigned char* data, long x) { return (data[x / kBitsPerByte] & BitMask(x)) != 0; }

void PutBit(unsigned char* data, long x, long on) { ApplyMask(data[x / kBitsPerByte], BitMask(x), on); }

void BitSet(unsigned char* data, long x, long on, long n)
{
    if (n <= 0)
        return;
    const long first = x / kBitsPerByte;
    const long end = x + n; // one past the last bit
    // With x = 3 and n = 10, end is 13, first is 0 and last is 1; head becomes 0x1F and tail 0xF8,
    // which is 5 + 5 bits. Using end - 1 keeps a run that stops on a byte boundary from touching
    // the next byte.
    const long last = (end - 1) / kBitsPerByte;
    // Bits from x's position to the end of its byte, and up to end's position.
    const unsigned char head = static_cast<unsigned char>(~kLeadingBits[x % kBitsPerByte]);
    const long tailBits = end % kBitsPerByte;
    // A remainder of 0 means the last byte is wholly covered, whereas the table's entry 0 would
    // select none of it.
    const unsigned char tail = tailBits == 0 ? 0xFF : kLeadingBits[tailBits];
    // Both ends share a byte, so only bits in both masks may change: x = 2, n = 3 gives 0x3F &
    // 0xF8 = 0x38.
    if (first == last) {
        ApplyMask(data[first], static_cast<unsigned char>(head & tail), on);
        return;
    }
    ApplyMask(data[first], head, on);
    if (last - first > 1)
        std::memset(data + first + 1, on ? 0xFF : 0x00, static_cast<std::size_t>(last - first - 1));
    ApplyMask(data[last], tail, on);
}

void MemStepCopy(unsigned char* dst, const unsigned char* src, long n, long count, long dstStep, long srcStep)
{
    if (n <= 0 || count <= 0)
        return;
    if (dstStep == n && srcStep == n) {
        std::memmove(dst, src, static_cast<std::size_t>(n) * static_cast<std::size_t>(count));
        return;
    }
    for (long i = 0; i < count; ++i) {
        std::memmove(dst, src, static_cast<std::size_t>(n));
        dst += dstStep;
        src += srcStep;
    }
}

void BitStepCopy(unsigned char* dst, long dstX, const unsigned char* src, long srcX, long width, long height,
                 long dstStep, long srcStep)
{
    if (width <= 0 || height <= 0)
        return;
    if (dstX % kBitsPerByte == 0 && srcX % kBitsPerByte == 0 && width % kBitsPerByte == 0) {
        MemStepCopy(dst + dstX / kBitsPerByte, src + srcX / kBitsPerByte, width / kBitsPerByte, height, dstStep,
                    srcStep);
        return;
    }
    for (long y = 0; y < height; ++y) {
        // Clearing the run first lets the loop write only the ones, and BitSet's masks keep the
        // neighbouring bits.
        BitSet(dst, dstX, 0, width);
        for (long i = 0; i < width; ++i)
            if (GetBit(src, srcX + i))
                PutBit(dst, dstX + i, 1);
        dst += dstStep;
        src += srcStep;
    }
}

} // namespace Ip
} // namespace Qor
