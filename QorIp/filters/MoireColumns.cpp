/*
 * Filters a line horizontally at only those columns whose table entry is non-zero, and packs the
 * results side by side. Plan turns the table into a column list and, for a short kernel on a
 * processor with AVX-512, also into gather blocks. Filter then pads each line into the work buffer
 * and runs the blocks or the plain loops. Plan has to run first and with the same kernel, since
 * Filter relies on the stored width, pixel size and blocks.
 */
#include "QorIp/filters/MoireColumns.h"

#include "QorIp/core/CpuFeatures.h"

namespace Qor {
namespace Ip {

namespace {

// Spp: the pixel size when fixed at compile time, 0 when it is `spp`.
template <typename Acc, int Spp>
void KeptWith(const Acc* weights, long taps, const uint8_t* work, const int32_t* kept, long count, int spp,
              uint8_t* out)
{
    // A pixel size known at compile time lets the channel loop be unrolled for the common sizes 1
    // and 3.
    const long step = Spp != 0 ? Spp : spp;
    for (long k = 0; k < count; ++k) {
        // Padding in front shifts the line by half a kernel, so the first tap for column x lies at
        // pixel x of work.
        const uint8_t* p = work + kept[k] * step;
        uint8_t* q = out + k * step;
        for (long c = 0; c < step; ++c) {
            Acc sum = 0;
            for (long i = 0; i < taps; ++i)
                sum += weights[i] * p[i * step + c];
            q[c] = MoireClamp(sum);
        }
    }
}

template <typename Acc>
void KeptBySize(const Acc* weights, long taps, const uint8_t* work, const int32_t* kept, long count, int spp,
                uint8_t* out)
{
    if (spp == 3)
        KeptWith<Acc, 3>(weights, taps, work, kept, count, spp, out);
    else if (spp == 1)
        KeptWith<Acc, 1>(weights, taps, work, kept, count, spp, out);
    else
        KeptWith<Acc, 0>(weights, taps, work, kept, count, spp, out);
}

} // namespace

void MoireFilterKeptPlain(const MoireKernel& kernel, const uint8_t* work, const int32_t* kept, long count, int spp,
                          uint8_t* out)
{
    if (kernel.Narrow())
        KeptBySize(kernel.NarrowWeights().data(), kernel.Taps(), work, kept, count, spp, out);
    else
        KeptBySize(kernel.Weights().data(), kernel.Taps(), work, kept, count, spp, out);
}

void MoireColumns::Plan(const MoireKernel& kernel, const short* table, long width, int spp)
{
    width_ = width;
    spp_ = spp;
    // Size the work buffer needs: with half 2, width 100 and 3 samples it is 312 bytes plus the
    // slack.
    workBytes_ = (2 * kernel.Half() + width) * spp + kGatherSlack;
    kept_.clear();
    for (long x = 0; x < width; ++x)
        if (table[x] != 0)
            kept_.push_back(static_cast<int32_t>(x));
    // Cleared before the early return, so that blocks of an earlier plan cannot send Filter down
    // the vector path.
    blocks_.clear();
    if (!kernel.Short() || !IpAvx512Available())
        return;
    // Output byte m reads tap 0 at work byte kept[m / spp] x spp + m % spp.
    const long total = Kept() * spp;
    // With 3 samples and kept columns 0, 2, 5, output byte 4 is channel 1 of the second kept pixel
    // and reads from byte 7.
    auto source = [&](long m) { return static_cast<long>(kept_[static_cast<std::size_t>(m / spp)]) * spp + m % spp; };
    for (long o = 0; o < total;) {
        MoireGatherBlock b{};
        b.base = static_cast<int32_t>(source(o));
        b.out = static_cast<int32_t>(o);
        long n = 0;
        for (; n < kMoireGatherOut && o + n < total; ++n) {
            const long offset = source(o + n) - b.base;
            // Kept columns ascend, so offsets only grow and the first one outside the window ends
            // the block. A block may end inside a pixel, because each byte has its own index.
            if (offset >= kMoireGatherWindow)
                break;
            b.index[n] = static_cast<uint8_t>(offset);
        }
        b.bytes = static_cast<int32_t>(n);
        blocks_.push_back(b);
        o += n;
    }
}

long MoireColumns::Filter(const MoireKernel& kernel, const uint8_t* line, uint8_t* work, uint8_t* out) const
{
    MoirePadLine(kernel.Half(), line, width_, spp_, work);
    if (!blocks_.empty() && IpAvx512Available())
        MoireGatherBlocksAvx512(blocks_.data(), static_cast<long>(blocks_.size()), kernel.Pairs().data(), kernel.Taps(),
                                spp_, work, out);
    else
        MoireFilterKeptPlain(kernel, work, kept_.data(), Kept(), spp_, out);
    // The result counts pixels; out receives that many times spp bytes.
    return Kept();
}

} // namespace Ip
} // namespace Qor
