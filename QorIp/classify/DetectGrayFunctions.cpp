// Histogram and one-bit window helpers of the gray decision.
#include "QorIp/classify/DetectGrayFunctions.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"

namespace DetectGray_FunctionSpace {

namespace {

constexpr int kGaussTaps = 8;
constexpr int kGaussShift = 11;
constexpr double kGaussScale = 2048.0;
constexpr long kMaxXRadius = 7;

// The plain forms of the two passes, a byte at a time.
template <class Combine>
void AcrossBytes(const unsigned char* bits, unsigned char* out, long bpl, long lines, long rx, Combine op)
{
    for (long y = 0; y < lines; ++y) {
        const unsigned char* line = bits + y * bpl;
        unsigned char* to = out + y * bpl;
        for (long i = 0; i < bpl; ++i) {
            const uint32_t prev = i > 0 ? line[i - 1] : 0;
            const uint32_t next = i + 1 < bpl ? line[i + 1] : line[0];
            const uint32_t w = prev << 16 | static_cast<uint32_t>(line[i]) << 8 | next;
            unsigned char v = line[i];
            for (long s = 1; s <= rx; ++s) {
                v = op(v, static_cast<unsigned char>(w >> (8 - s)));
                v = op(v, static_cast<unsigned char>(w >> (8 + s)));
            }
            to[i] = v;
        }
    }
}

// Lines of eight bytes a word: the bits of a word in pixel order (the first
// pixel on top), its neighbours' bits from the byte before and after it.
// A line is staged in `edge` (kWordEdge + bpl + kWordTail bytes): a zero
// before it, its first byte after it.  Stores of whole words run up to seven
// bytes past a line into the next (written afterwards) or into the slack
// after `out`.
constexpr long kWordBytes = 8;
constexpr long kWordEdge = kWordBytes;
constexpr long kWordTail = 2 * kWordBytes;
constexpr long kWordSlack = kWordBytes;

inline uint64_t LoadWord(const unsigned char* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return __builtin_bswap64(w);
}

template <class WordOp>
void AcrossWords(const unsigned char* bits, unsigned char* out, unsigned char* edge, long bpl, long lines, long rx,
                 WordOp op)
{
    unsigned char* staged = edge + kWordEdge;
    std::memset(edge, 0, static_cast<std::size_t>(kWordEdge + bpl + kWordTail));
    for (long y = 0; y < lines; ++y) {
        const unsigned char* line = bits + y * bpl;
        std::memcpy(staged, line, static_cast<std::size_t>(bpl));
        staged[bpl] = line[0];
        unsigned char* to = out + y * bpl;
        for (long i = 0; i < bpl; i += kWordBytes) {
            const uint64_t cur = LoadWord(staged + i);
            const uint64_t prev = staged[i - 1];
            const uint64_t next = staged[i + kWordBytes];
            uint64_t v = cur;
            for (long s = 1; s <= rx; ++s) {
                v = op(v, cur << s | next >> (8 - s));
                v = op(v, cur >> s | prev << (64 - s));
            }
            v = __builtin_bswap64(v);
            std::memcpy(to + i, &v, sizeof v);
        }
    }
}

// Each line combined with the lines up to ry above and below it, wrapping
// round the image's ends.
template <class Combine>
void Down(const unsigned char* bits, unsigned char* out, long bpl, long lines, long ry, Combine op)
{
    for (long y = 0; y < lines; ++y) {
        unsigned char* to = out + y * bpl;
        std::memcpy(to, bits + y * bpl, static_cast<std::size_t>(bpl));
        for (long k = -ry; k <= ry; ++k) {
            if (k == 0)
                continue;
            const long src = ((y + k) % lines + lines) % lines;
            const unsigned char* in = bits + src * bpl;
            for (long i = 0; i < bpl; ++i)
                to[i] = op(to[i], in[i]);
        }
    }
}

template <class Combine, class WordOp>
long Window(unsigned char* bits, long bpl, long lines, long rx, long ry, bool skipWhenZero, Combine op, WordOp wordOp)
{
    using namespace Qor::Ip;
    if (rx > kMaxXRadius)
        return kDetectHrBadArg;
    if (bits == nullptr || bpl <= 0 || lines <= 0)
        return 0;
    // One buffer: the staged line, then the image's copy and its slack (a
    // size beyond memory is no memory).
    std::size_t total = 0;
    std::size_t staging = 0;
    std::size_t size = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(bpl), static_cast<std::size_t>(lines), &total) ||
        __builtin_add_overflow(static_cast<std::size_t>(bpl), std::size_t(kWordEdge + kWordTail), &staging) ||
        __builtin_add_overflow(staging, total, &size) || __builtin_add_overflow(size, std::size_t(kWordSlack), &size))
        return kDetectHrNoMemory;
    IpBytes buffer(IpAllocBytes(size, false));
    if (!buffer)
        return kDetectHrNoMemory;
    if (skipWhenZero && rx == 0 && ry == 0)
        return 0;
    unsigned char* edge = buffer.get();
    unsigned char* work = edge + staging;
    // The word form reads words in the x86 byte order; the byte form is its
    // plain reference (and the form elsewhere).
    const bool words = IsSSE2FeatureAvailable();
    // Across into the copy and down back into the image where both run.
    const unsigned char* across = bits;
    if (rx > 0) {
        if (words)
            AcrossWords(bits, work, edge, bpl, lines, rx, wordOp);
        else
            AcrossBytes(bits, work, bpl, lines, rx, op);
        across = work;
    }
    if (ry > 0) {
        if (across == bits) {
            Down(bits, work, bpl, lines, ry, op);
            across = work;
        } else {
            Down(work, bits, bpl, lines, ry, op);
            across = bits;
        }
    }
    if (across != bits)
        std::memcpy(bits, across, total);
    return 0;
}

} // namespace

int HistgramToWhite(unsigned int* hist, long count, long index)
{
    if (hist == nullptr || index >= count || index < 0)
        return 0;
    for (long k = index + 1; k < count; ++k) {
        hist[index] += hist[k];
        hist[k] = 0;
    }
    return 1;
}

void GaussianFilter(unsigned int* hist, long count, double variance)
{
    if (variance <= 0 || hist == nullptr || count <= 0)
        return;
    uint64_t wt[kGaussTaps];
    for (int i = 0; i < kGaussTaps; ++i)
        wt[i] = static_cast<uint64_t>(kGaussScale / std::sqrt(2 * M_PI * variance) *
                                      std::exp(-static_cast<double>(i * i) / (2 * variance)));
    Qor::Ip::IpVector<unsigned int> copy(hist, hist + count);
    for (long k = 0; k < count; ++k) {
        uint64_t sum = wt[0] * copy[static_cast<std::size_t>(k)];
        for (long i = 1; i < kGaussTaps; ++i) {
            if (k - i >= 0)
                sum += wt[i] * copy[static_cast<std::size_t>(k - i)];
            if (k + i < count)
                sum += wt[i] * copy[static_cast<std::size_t>(k + i)];
        }
        hist[k] = static_cast<unsigned int>(sum >> kGaussShift);
    }
}

long CompressWnd(unsigned char* bits, long bytesPerLine, long lines, long xRadius, long yRadius)
{
    return Window(
        bits, bytesPerLine, lines, xRadius, yRadius, false,
        [](unsigned char a, unsigned char b) { return static_cast<unsigned char>(a & b); },
        [](uint64_t a, uint64_t b) { return a & b; });
}

long ExtendWnd(unsigned char* bits, long bytesPerLine, long lines, long xRadius, long yRadius)
{
    return Window(
        bits, bytesPerLine, lines, xRadius, yRadius, true,
        [](unsigned char a, unsigned char b) { return static_cast<unsigned char>(a | b); },
        [](uint64_t a, uint64_t b) { return a | b; });
}

} // namespace DetectGray_FunctionSpace
