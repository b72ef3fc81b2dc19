// Histogram and one-bit window helpers of the gray decision.
#include "QorIp/classify/DetectGrayFunctions.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/core/IpAlloc.h"

namespace DetectGray_FunctionSpace {

namespace {

constexpr int kGaussTaps = 8;
constexpr int kGaussShift = 11;
constexpr double kGaussScale = 2048.0;
constexpr long kMaxXRadius = 7;

template <class Combine>
long Window(unsigned char* bits, long bpl, long lines, long rx, long ry, bool skipWhenZero, Combine op)
{
    using namespace Qor::Ip;
    if (rx > kMaxXRadius)
        return kDetectHrBadArg;
    if (bits == nullptr || bpl <= 0 || lines <= 0)
        return 0;
    IpBytes work(IpAllocBytes(static_cast<std::size_t>(bpl) * static_cast<std::size_t>(lines), false));
    if (!work)
        return kDetectHrNoMemory;
    if (skipWhenZero && rx == 0 && ry == 0)
        return 0;
    const std::size_t total = static_cast<std::size_t>(bpl) * static_cast<std::size_t>(lines);
    if (rx > 0) {
        for (long y = 0; y < lines; ++y) {
            const unsigned char* line = bits + y * bpl;
            unsigned char* out = work.get() + y * bpl;
            for (long i = 0; i < bpl; ++i) {
                const uint32_t prev = i > 0 ? line[i - 1] : 0;
                const uint32_t next = i + 1 < bpl ? line[i + 1] : line[0];
                const uint32_t w = prev << 16 | static_cast<uint32_t>(line[i]) << 8 | next;
                unsigned char v = line[i];
                for (long s = 1; s <= rx; ++s) {
                    v = op(v, static_cast<unsigned char>(w >> (8 - s)));
                    v = op(v, static_cast<unsigned char>(w >> (8 + s)));
                }
                out[i] = v;
            }
        }
        std::memcpy(bits, work.get(), total);
    }
    if (ry > 0) {
        for (long y = 0; y < lines; ++y) {
            unsigned char* out = work.get() + y * bpl;
            std::memcpy(out, bits + y * bpl, static_cast<std::size_t>(bpl));
            for (long k = -ry; k <= ry; ++k) {
                if (k == 0)
                    continue;
                const long src = ((y + k) % lines + lines) % lines;
                const unsigned char* in = bits + src * bpl;
                for (long i = 0; i < bpl; ++i)
                    out[i] = op(out[i], in[i]);
            }
        }
        std::memcpy(bits, work.get(), total);
    }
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
    return Window(bits, bytesPerLine, lines, xRadius, yRadius, false,
                  [](unsigned char a, unsigned char b) { return static_cast<unsigned char>(a & b); });
}

long ExtendWnd(unsigned char* bits, long bytesPerLine, long lines, long xRadius, long yRadius)
{
    return Window(bits, bytesPerLine, lines, xRadius, yRadius, true,
                  [](unsigned char a, unsigned char b) { return static_cast<unsigned char>(a | b); });
}

} // namespace DetectGray_FunctionSpace
