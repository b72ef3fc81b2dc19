// The kept columns of a moire reduction, worked out once per page: the
// horizontal pass smooths only the pixels that the column table keeps,
// straight from the padded work line, instead of smoothing every pixel and
// dropping most of them.  Where the processor has the AVX-512 byte-permute
// set, the kept samples of each tap are gathered 64 output bytes at a time.
#pragma once

#include <cstdint>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/filters/MoireKernel.h"
#include "QorIp/filters/MoireLanes.h"

namespace Qor {
namespace Ip {

class MoireColumns {
public:
    // Bytes past the work line that a gather may load (their values are
    // never used).
    static constexpr long kGatherSlack = kMoireGatherWindow;

    // The pixels of a line of `width` that `table` keeps (non-zero
    // entries), for `spp` bytes a pixel and the kernel's taps.
    void Plan(const MoireKernel& kernel, const short* table, long width, int spp);

    long Kept() const { return static_cast<long>(kept_.size()); }
    // Size of the work line that Filter needs.
    long WorkBytes() const { return workBytes_; }

    // Copies the line of `width` pixels into `work` between copies of its
    // end pixels and writes the smoothed kept pixels, in order, at `out`
    // (Kept() x spp bytes; `out` may overlap the line).  Returns Kept().
    long Filter(const MoireKernel& kernel, const uint8_t* line, uint8_t* work, uint8_t* out) const;

private:
    IpVector<int32_t> kept_;
    IpVector<MoireGatherBlock> blocks_;
    long width_ = 0;
    long workBytes_ = 0;
    int spp_ = 1;
};

// The plain form: out[k] = smoothed pixel kept[k] of the work line.
void MoireFilterKeptPlain(const MoireKernel& kernel, const uint8_t* work, const int32_t* kept, long count, int spp,
                          uint8_t* out);

} // namespace Ip
} // namespace Qor
