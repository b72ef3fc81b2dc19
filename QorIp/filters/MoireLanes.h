// The AVX-512 forms of the moire passes (byte-permute set), for kernels of
// 16-bit weights: 64 output bytes a step, each tap pair summed with one
// multiply-add, then clamped as MoireClamp does.  On other processors the
// functions do nothing; callers ask IpAvx512Available() first.
#pragma once

#include <cstdint>

namespace Qor {
namespace Ip {

// Up to 64 output bytes whose tap-0 samples lie within 128 bytes of the
// work line from `base`: output byte m of the block reads base + index[m].
struct MoireGatherBlock {
    int32_t base;
    int32_t out;
    int32_t bytes;
    uint8_t index[64];
};
constexpr long kMoireGatherOut = 64;
constexpr long kMoireGatherWindow = 128;

// `pairs` holds the taps two by two (MoireKernel::Pairs()).  Tap i of a
// block reads `work` from base + i x spp: up to 127 bytes past the last
// sample a block uses may be read.
void MoireGatherBlocksAvx512(const MoireGatherBlock* blocks, long count, const int32_t* pairs, long taps, int spp,
                             const uint8_t* work, uint8_t* out);

// out[j] = the filtered value of rows[0][j] ... rows[taps-1][j], j < bytes.
void MoireFilterRowsAvx512(const int32_t* pairs, long taps, const uint8_t* const* rows, long bytes, uint8_t* out);

} // namespace Ip
} // namespace Qor
