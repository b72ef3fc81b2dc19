// The low-pass kernels of the moire filters and the two line passes that
// apply them: along a line (one line in, filtered pixels out) and across
// lines (a window of lines in, one line out).  Raw line pointers only; the
// filters in ReduceMoireFilter.h own the buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "QorIp/core/IpAlloc.h"

namespace Qor {
namespace Ip {

// One row of the built-in kernel table: a resolution pair, up to
// kMoireTableTaps taps of which the first lCount are used, and the scale.
constexpr int kMoireTableTaps = 10;
struct tagMOIREKERNELROW {
    long lInResolution;
    long lOutResolution;
    short sTaps[kMoireTableTaps];
    long lCount;
    long lScale;
};
constexpr int kMoireTableRows = 9;
extern const tagMOIREKERNELROW g_tbl[kMoireTableRows];

// A filtered value is (sum of tap x sample) x scale / 16384, truncated toward
// zero and clamped to 0..255.
constexpr int kMoireScaleShift = 14;
// A sum of tap x sample products as the filtered byte.
inline uint8_t MoireClamp(int64_t sum)
{
    if (sum < 0)
        return 0;
    sum >>= kMoireScaleShift;
    return static_cast<uint8_t>(sum > 255 ? 255 : sum);
}
// Caller kernels are bounded so that every sum fits in 64 bits.
constexpr long kMoireMaxTaps = 255;
constexpr long kMoireMaxScale = 0x7fffffffL;

// A kernel ready to run: each tap already multiplied by the scale (the
// product distributes over the sum, so the result is the same integer).
class MoireKernel {
public:
    // Throws the moire filters' empty-kernel code for no taps.
    MoireKernel(const short* taps, long count, long scale);

    long Taps() const { return static_cast<long>(weights_.size()); }
    long Half() const { return Taps() / 2; }
    // Whether every sum fits a 32-bit accumulator (all built-in rows do).
    bool Narrow() const { return narrow_; }
    // Whether, besides, every weight fits 16 bits.
    bool Short() const { return short_; }
    const IpVector<int64_t>& Weights() const { return weights_; }
    // The weights as 32-bit numbers; filled only for a narrow kernel.
    const IpVector<int32_t>& NarrowWeights() const { return narrowWeights_; }
    // For a short kernel, the weights two by two in 32 bits, the first in
    // the low half; an odd last tap pairs with a zero weight.
    const IpVector<int32_t>& Pairs() const { return pairs_; }

private:
    IpVector<int64_t> weights_;
    IpVector<int32_t> narrowWeights_;
    IpVector<int32_t> pairs_;
    bool narrow_ = false;
    bool short_ = true;
};

// The table row for a resolution pair, or null when the pair has none.
const tagMOIREKERNELROW* FindMoireKernelRow(long inResolution, long outResolution);

// Scratch of the passes, sized once per page for lines of up to `bytes`.
class MoireScratch {
public:
    void Reserve(const MoireKernel& kernel, long bytes);
    int32_t* Narrow() { return narrow_.data(); }
    int64_t* Wide() { return wide_.data(); }

private:
    IpVector<int32_t> narrow_;
    IpVector<int64_t> wide_;
};

// out[j] = filtered value of rows[0][j] ... rows[t-1][j] for j < bytes.
void MoireFilterRows(const MoireKernel& kernel, const uint8_t* const* rows, long bytes, MoireScratch& scratch,
                     uint8_t* out);

// Copies a line of `width` pixels into `work` ((2 x half + width) x spp
// bytes) between `half` copies of each of its end pixels.
void MoirePadLine(long half, const uint8_t* line, long width, int spp, uint8_t* work);

// Along one line of `width` pixels of `spp` bytes: copies it into `work`
// ((2 x half + width) x spp bytes) between copies of its end pixels, filters
// every pixel into `filtered` (width x spp bytes) and then keeps the pixels
// whose `table` entry is non-zero, in order, at `out`; with no table every
// pixel is kept and `filtered` may be `out`.  Returns the pixels written.
// `out` may overlap the source line.
long MoireFilterLine(const MoireKernel& kernel, const uint8_t* line, long width, int spp, const short* table,
                     uint8_t* work, uint8_t* filtered, MoireScratch& scratch, uint8_t* out);

} // namespace Ip
} // namespace Qor
