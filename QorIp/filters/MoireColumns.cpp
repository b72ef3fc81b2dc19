#include "QorIp/filters/MoireColumns.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "QorIp/core/CpuFeatures.h"

namespace Qor {
namespace Ip {

namespace {

constexpr long kBlockBytes = 64;
constexpr long kWindowBytes = 128;

// Spp: the pixel size when fixed at compile time, 0 when it is `spp`.
template <typename Acc, int Spp>
void KeptWith(const Acc* weights, long taps, const uint8_t* work, const int32_t* kept, long count, int spp,
              uint8_t* out)
{
    const long step = Spp != 0 ? Spp : spp;
    for (long k = 0; k < count; ++k) {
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

#if defined(__x86_64__) || defined(__i386__)
#define QOR_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// Adds a x wa + b x wb into 64 sums (16 a register, each register's lanes
// in the order of the bytes' 128-bit lanes); pair holds wa low, wb high.
QOR_AVX512 inline void MaddPair(__m512i a, __m512i b, __m512i pair, __m512i* acc)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lo = _mm512_unpacklo_epi8(a, b);
    const __m512i hi = _mm512_unpackhi_epi8(a, b);
    acc[0] = _mm512_add_epi32(acc[0], _mm512_madd_epi16(_mm512_unpacklo_epi8(lo, zero), pair));
    acc[1] = _mm512_add_epi32(acc[1], _mm512_madd_epi16(_mm512_unpackhi_epi8(lo, zero), pair));
    acc[2] = _mm512_add_epi32(acc[2], _mm512_madd_epi16(_mm512_unpacklo_epi8(hi, zero), pair));
    acc[3] = _mm512_add_epi32(acc[3], _mm512_madd_epi16(_mm512_unpackhi_epi8(hi, zero), pair));
}

// MoireClamp of the 64 sums, back in byte order (the packs undo the
// unpacks lane by lane).
QOR_AVX512 inline __m512i ClampPack(const __m512i* acc)
{
    const __m512i zero = _mm512_setzero_si512();
    __m512i q[4];
    for (int k = 0; k < 4; ++k)
        q[k] = _mm512_srai_epi32(_mm512_max_epi32(acc[k], zero), kMoireScaleShift);
    return _mm512_packus_epi16(_mm512_packs_epi32(q[0], q[1]), _mm512_packs_epi32(q[2], q[3]));
}

QOR_AVX512 inline __m512i Gather(const uint8_t* p, __m512i index)
{
    return _mm512_permutex2var_epi8(_mm512_loadu_si512(p), index, _mm512_loadu_si512(p + kBlockBytes));
}

QOR_AVX512 void FilterBlocksAvx512(const MoireGatherBlock* blocks, long count, const int32_t* pairs, long taps, int spp,
                                   const uint8_t* work, uint8_t* out)
{
    const __m512i zero = _mm512_setzero_si512();
    for (long j = 0; j < count; ++j) {
        const MoireGatherBlock& b = blocks[j];
        const __m512i index = _mm512_loadu_si512(b.index);
        const uint8_t* p = work + b.base;
        __m512i acc[4] = {zero, zero, zero, zero};
        long i = 0;
        for (; i + 1 < taps; i += 2)
            MaddPair(Gather(p + i * spp, index), Gather(p + (i + 1) * spp, index), _mm512_set1_epi32(pairs[i / 2]),
                     acc);
        if (i < taps)
            MaddPair(Gather(p + i * spp, index), zero, _mm512_set1_epi32(pairs[i / 2]), acc);
        const __mmask64 mask = b.bytes == kBlockBytes ? ~__mmask64(0) : (__mmask64(1) << b.bytes) - 1;
        _mm512_mask_storeu_epi8(out + b.out, mask, ClampPack(acc));
    }
}
#undef QOR_AVX512
#else
void FilterBlocksAvx512(const MoireGatherBlock*, long, const int32_t*, long, int, const uint8_t*, uint8_t*) {}
#endif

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
    workBytes_ = (2 * kernel.Half() + width) * spp + kGatherSlack;
    kept_.clear();
    for (long x = 0; x < width; ++x)
        if (table[x] != 0)
            kept_.push_back(static_cast<int32_t>(x));
    blocks_.clear();
    pairs_.clear();
    if (!kernel.Short() || !IpAvx512Available())
        return;
    // Tap weights two by two, the first in the low half; an odd last tap
    // pairs with a zero weight.
    const IpVector<int64_t>& w = kernel.Weights();
    for (std::size_t i = 0; i < w.size(); i += 2) {
        const uint32_t lo = static_cast<uint16_t>(static_cast<int16_t>(w[i]));
        const uint32_t hi = i + 1 < w.size() ? static_cast<uint16_t>(static_cast<int16_t>(w[i + 1])) : 0;
        pairs_.push_back(static_cast<int32_t>(lo | hi << 16));
    }
    // Output byte m reads tap 0 at work byte kept[m / spp] x spp + m % spp.
    const long total = Kept() * spp;
    auto source = [&](long m) { return static_cast<long>(kept_[static_cast<std::size_t>(m / spp)]) * spp + m % spp; };
    for (long o = 0; o < total;) {
        MoireGatherBlock b{};
        b.base = static_cast<int32_t>(source(o));
        b.out = static_cast<int32_t>(o);
        long n = 0;
        for (; n < kBlockBytes && o + n < total; ++n) {
            const long offset = source(o + n) - b.base;
            if (offset >= kWindowBytes)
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
        FilterBlocksAvx512(blocks_.data(), static_cast<long>(blocks_.size()), pairs_.data(), kernel.Taps(), spp_, work,
                           out);
    else
        MoireFilterKeptPlain(kernel, work, kept_.data(), Kept(), spp_, out);
    return Kept();
}

} // namespace Ip
} // namespace Qor
