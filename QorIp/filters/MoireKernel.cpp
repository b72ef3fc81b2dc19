/*
 * Smooths 8-bit lines with a weighted sum of neighbouring samples, choosing the arithmetic by how
 * large the sums can get. A MoireKernel multiplies its taps by the scale once and classes itself
 * as short, narrow or wide; MoireFilterRows reads that class to choose a loop, and its
 * MoireScratch must first have been reserved for the same kernel and at least as many bytes. The
 * pass along a line reuses the pass across lines: the line is padded, and each tap gets the padded
 * copy shifted by one more pixel as its row.
 */
#include "QorIp/filters/MoireKernel.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>

#include "QorIp/filters/MoireCodes.h"
#include "QorIp/filters/MoireLanes.h"
#include "QorIp/core/CpuFeatures.h"

namespace Qor {
namespace Ip {

// Low-pass kernels by resolution pair (input dpi, output dpi).
const tagMOIREKERNELROW g_tbl[kMoireTableRows] = {
    {600, 100, {8, 11, 15, 18, 21, 18, 15, 11, 8, 0}, 9, 131},
    {600, 150, {8, 17, 25, 28, 25, 17, 8, 0, 0, 0}, 7, 128},
    {600, 200, {15, 30, 37, 30, 15, 0, 0, 0, 0, 0}, 5, 129},
    {600, 240, {15, 30, 37, 30, 15, 0, 0, 0, 0, 0}, 5, 129},
    {600, 300, {32, 64, 32, 0, 0, 0, 0, 0, 0, 0}, 3, 128},
    {300, 100, {-4, 15, 35, 53, 59, 53, 35, 15, -4, 0}, 9, 64},
    {300, 150, {-15, 22, 73, 96, 73, 22, -15, 0, 0, 0}, 7, 64},
    {300, 200, {31, 61, 73, 61, 31, 0, 0, 0, 0, 0}, 5, 64},
    {300, 240, {31, 61, 73, 61, 31, 0, 0, 0, 0, 0}, 5, 64},
};

// Both resolutions must match exactly, with no nearest fit: 600 to 200 finds a five-tap row, 600
// to 250 gives null, which MoireKernelOf turns into an error.
const tagMOIREKERNELROW* FindMoireKernelRow(long inResolution, long outResolution)
{
    for (const tagMOIREKERNELROW& row : g_tbl)
        if (row.lInResolution == inResolution && row.lOutResolution == outResolution)
            return &row;
    return nullptr;
}

MoireKernel::MoireKernel(const short* taps, long count, long scale)
{
    // The filter loops read the first weight unasked, so an empty kernel must not come into being.
    if (taps == nullptr || count <= 0)
        throw kMoireNoMemory;
    weights_.resize(static_cast<std::size_t>(count));
    int64_t magnitude = 0;
    for (long i = 0; i < count; ++i) {
        weights_[static_cast<std::size_t>(i)] = int64_t(taps[i]) * scale;
        magnitude += std::llabs(weights_[static_cast<std::size_t>(i)]);
        short_ = short_ && std::llabs(weights_[static_cast<std::size_t>(i)]) <= INT16_MAX;
    }
    // The worst sum has every sample at 255. In the 300 to 100 row the absolute taps add to 273,
    // times 64 is 17472, times 255 is 4455360, so 32 bits hold it.
    narrow_ = magnitude * 255 <= INT32_MAX;
    // The short loops add in 32 bits as well, so Short() has to imply Narrow().
    short_ = short_ && narrow_;
    if (narrow_)
        narrowWeights_.assign(weights_.begin(), weights_.end());
    if (!short_)
        return;
    // Each weight is cut to 16 unsigned bits before joining, or a negative low one would
    // sign-extend over its partner: -256 and 960 become 0xFF00 and 0x03C0, packed as 0x03C0FF00.
    for (std::size_t i = 0; i < weights_.size(); i += 2) {
        const uint32_t lo = static_cast<uint16_t>(static_cast<int16_t>(weights_[i]));
        const uint32_t hi = i + 1 < weights_.size() ? static_cast<uint16_t>(static_cast<int16_t>(weights_[i + 1])) : 0;
        pairs_.push_back(static_cast<int32_t>(lo | hi << 16));
    }
}

void MoireScratch::Reserve(const MoireKernel& kernel, long bytes)
{
    // Only the accumulator width this kernel uses is allocated, and it only grows. Old contents
    // may stay, because the loops set every sum before adding to it.
    const std::size_t n = static_cast<std::size_t>(bytes);
    if (kernel.Narrow()) {
        if (narrow_.size() < n)
            narrow_.resize(n);
    } else if (wide_.size() < n) {
        wide_.resize(n);
    }
}

namespace {

// Accumulates tap by tap over contiguous bytes so the compiler can vectorise
// the inner loop; Acc is wide enough for every sum of the kernel.
template <typename Acc>
void FilterRowsWith(const IpVector<int64_t>& weights, const uint8_t* const* rows, long bytes, Acc* __restrict acc,
                    uint8_t* __restrict out)
{
    // The first tap assigns instead of adding, which spares clearing the sums of the previous
    // line.
    const Acc w0 = static_cast<Acc>(weights[0]);
    const uint8_t* __restrict r0 = rows[0];
    for (long j = 0; j < bytes; ++j)
        acc[j] = w0 * r0[j];
    for (std::size_t i = 1; i < weights.size(); ++i) {
        const Acc w = static_cast<Acc>(weights[i]);
        const uint8_t* __restrict r = rows[i];
        for (long j = 0; j < bytes; ++j)
            acc[j] += w * r[j];
    }
    for (long j = 0; j < bytes; ++j)
        out[j] = MoireClamp(acc[j]);
}

// Weights of 16 bits (every built-in row): two taps a step, each product
// widened from 16 bits, which the compiler maps onto multiply-add pairs.
void FilterRowsShort(const IpVector<int64_t>& weights, const uint8_t* const* rows, long bytes, int32_t* __restrict acc,
                     uint8_t* __restrict out)
{
    const std::size_t taps = weights.size();
    for (long j = 0; j < bytes; ++j)
        acc[j] = 0;
    std::size_t i = 0;
    for (; i + 1 < taps; i += 2) {
        const int16_t w0 = static_cast<int16_t>(weights[i]);
        const int16_t w1 = static_cast<int16_t>(weights[i + 1]);
        const uint8_t* __restrict r0 = rows[i];
        const uint8_t* __restrict r1 = rows[i + 1];
        for (long j = 0; j < bytes; ++j)
            acc[j] += int32_t(w0) * int16_t(r0[j]) + int32_t(w1) * int16_t(r1[j]);
    }
    // An odd tap count, as in every built-in row, leaves one tap without a partner: nine taps run
    // as four pairs and this one.
    if (i < taps) {
        const int16_t w = static_cast<int16_t>(weights[i]);
        const uint8_t* __restrict r = rows[i];
        for (long j = 0; j < bytes; ++j)
            acc[j] += int32_t(w) * int16_t(r[j]);
    }
    for (long j = 0; j < bytes; ++j)
        out[j] = MoireClamp(acc[j]);
}

} // namespace

// The branches go from the strictest weight class to the widest. The AVX-512 form keeps its sums
// in registers and leaves `scratch` alone; the other loops promise the compiler that `out`
// overlaps no row, so callers must keep to that.
void MoireFilterRows(const MoireKernel& kernel, const uint8_t* const* rows, long bytes, MoireScratch& scratch,
                     uint8_t* out)
{
    if (kernel.Short() && IpAvx512Available())
        MoireFilterRowsAvx512(kernel.Pairs().data(), kernel.Taps(), rows, bytes, out);
    else if (kernel.Short())
        FilterRowsShort(kernel.Weights(), rows, bytes, scratch.Narrow(), out);
    else if (kernel.Narrow())
        FilterRowsWith<int32_t>(kernel.Weights(), rows, bytes, scratch.Narrow(), out);
    else
        FilterRowsWith<int64_t>(kernel.Weights(), rows, bytes, scratch.Wide(), out);
}

// Needs at least one pixel and a `work` apart from the line. With half 2 and 100 pixels of 3
// bytes, 104 x 3 = 312 bytes are written and the line itself starts at byte 6.
void MoirePadLine(long half, const uint8_t* line, long width, int spp, uint8_t* work)
{
    // Edge pixels repeat beyond both ends of the line.
    for (long k = 0; k < half; ++k)
        std::memcpy(work + k * spp, line, static_cast<std::size_t>(spp));
    std::memcpy(work + half * spp, line, static_cast<std::size_t>(width * spp));
    const uint8_t* last = line + (width - 1) * spp;
    for (long k = 0; k < half; ++k)
        std::memcpy(work + (half + width + k) * spp, last, static_cast<std::size_t>(spp));
}

long MoireFilterLine(const MoireKernel& kernel, const uint8_t* line, long width, int spp, const short* table,
                     uint8_t* work, uint8_t* filtered, MoireScratch& scratch, uint8_t* out)
{
    const long taps = kernel.Taps();
    // From here on only the padded copy is read, which is what lets `out` overlap the source line.
    MoirePadLine(kernel.Half(), line, width, spp, work);

    // The window of pixel x starts at work pixel x, so tap i reads the work
    // line shifted by i pixels.
    const uint8_t* rows[kMoireMaxTaps];
    // The shift is a whole pixel, so channels never mix: at 3 bytes a pixel, tap 2 starts 6 bytes
    // in. The array holds kMoireMaxTaps rows, a limit that MoireKernelOf enforces.
    for (long i = 0; i < taps; ++i)
        rows[i] = work + i * spp;
    MoireFilterRows(kernel, rows, width * spp, scratch, filtered);
    if (table == nullptr) {
        if (filtered != out)
            std::memmove(out, filtered, static_cast<std::size_t>(width * spp));
        return width;
    }
    // Kept pixels, with the pixel size fixed for the two image kinds.
    long written = 0;
    if (spp == 1) {
        // Entries act as flags, not repeat counts: 1, 0, 2 writes pixels 0 and 2 once each.
        for (long x = 0; x < width; ++x)
            if (table[x] != 0)
                out[written++] = filtered[x];
        return written;
    }
    if (spp == 3) {
        for (long x = 0; x < width; ++x) {
            if (table[x] == 0)
                continue;
            uint8_t* q = out + written * 3;
            const uint8_t* p = filtered + x * 3;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            ++written;
        }
        return written;
    }
    for (long x = 0; x < width; ++x) {
        if (table[x] == 0)
            continue;
        const uint8_t* p = filtered + x * spp;
        uint8_t* q = out + written * spp;
        for (int c = 0; c < spp; ++c)
            q[c] = p[c];
        ++written;
    }
    return written;
}

} // namespace Ip
} // namespace Qor
