// Level tables of the edge functions.
#include "QorIp/edge/EdgeLevels.h"

#include <algorithm>
#include <cstdlib>

namespace Qor {
namespace Ip {

namespace {

constexpr long kLevelMax = 255;

long Abs(long d) { return d < 0 ? -d : d; }

// The step at 256 doubles the strength: 255 gives 15 and 256 gives 32. Division truncates, so with
// threshold 128 a response of -200 gives -12.
long Sharpen(long d, long threshold)
{
    const long a = Abs(d);
    if (a <= threshold)
        return 0;
    return a < 256 ? d / 16 : d / 8;
}

// The fixed end values equal the quotient at 254 for the divisors used here, so the curve goes
// flat without a jump: with s = 16 both 254 / 16 and 255 / 16 are 15, with s = 2 both are 127.
long Capped(long d, long s)
{
    constexpr long kLinear = 254;
    if (d < -kLinear)
        return -(kLevelMax / s);
    if (d > kLinear)
        return kLevelMax / s;
    return d / s;
}

// Only the upper side is limited: with s = 8 a response of 2400 gives 255, while -2400 gives -300.
long Smooth(long d, long threshold, long s) { return Abs(d) <= threshold ? 0 : std::min(d / s, kLevelMax); }

// 0 while k|d| <= 247, else clamp(k*d/8).
long Weighted8(long d, long k)
{
    constexpr long kThreshold = 247;
    // The threshold applies to the product, and multiplying first keeps the fraction: with k = 12,
    // 20 gives 240 and so 0, while 21 gives 252 and so 31.
    return k * Abs(d) <= kThreshold ? 0 : EdgeLevelClamp(k * d / 8);
}

} // namespace

long EdgeLevelClamp(long x) { return std::max(-kLevelMax, std::min(x, kLevelMax)); }

long EdgeLevelFull(long d) { return EdgeLevelClamp(d); }
long EdgeLevelSharpen192(long d) { return Sharpen(d, 192); }
long EdgeLevelSharpen128(long d) { return Sharpen(d, 128); }

long EdgeLevelQuarterHalf(long d)
{
    const long a = Abs(d);
    if (a <= 128)
        return 0;
    // A quarter of at most 255 is 63, so only the half needs the clamp. The level jumps from 63 to
    // 128 at 256.
    return a < 256 ? d / 4 : EdgeLevelClamp(d / 2);
}

long EdgeLevelHalfFull(long d)
{
    const long a = Abs(d);
    if (a <= 64)
        return 0;
    return a <= 192 ? d / 2 : EdgeLevelClamp(d);
}

long EdgeLevelCapped16(long d) { return Capped(d, 16); }
long EdgeLevelCapped8(long d) { return Capped(d, 8); }
long EdgeLevelCapped4(long d) { return Capped(d, 4); }
long EdgeLevelCapped2(long d) { return Capped(d, 2); }
long EdgeLevelDiv16(long d) { return d / 16; }
long EdgeLevelZero(long) { return 0; }
long EdgeLevelSmooth192Div8(long d) { return Smooth(d, 192, 8); }
long EdgeLevelSmooth1Div8(long d) { return Smooth(d, 1, 8); }
long EdgeLevelSmooth1Div16(long d) { return Smooth(d, 1, 16); }

long EdgeLevelSmooth1Div16Then8(long d)
{
    const long a = Abs(d);
    if (a <= 1)
        return 0;
    // The level doubles at the step: 192 gives 12 and 193 gives 24.
    return std::min(a <= 192 ? d / 16 : d / 8, kLevelMax);
}

// In this MS and MSGray family the thresholds let the first non-zero level come out at 31, or 32
// for MS5: 62 / 2 here, 124 / 4 in MSGray2, 83 * 3 / 8 in MSGray3.
long EdgeLevelMS2(long d) { return Abs(d) <= 61 ? 0 : EdgeLevelClamp(d / 2); }
long EdgeLevelMS3(long d) { return Abs(d) <= 30 ? 0 : EdgeLevelClamp(d); }
long EdgeLevelMS4(long d) { return Weighted8(d, 12); }
long EdgeLevelMS5(long d) { return Abs(d) <= 15 ? 0 : EdgeLevelClamp(2 * d); }
long EdgeLevelMSGray2(long d) { return Abs(d) <= 123 ? 0 : EdgeLevelClamp(d / 4); }
long EdgeLevelMSGray3(long d) { return Weighted8(d, 3); }
long EdgeLevelMSGray4(long d) { return Weighted8(d, 5); }
long EdgeLevelMSGray5(long d) { return Weighted8(d, 6); }

long EdgeLevelTwoStep(const EdgeTwoStep& p, long d)
{
    // The caller's words may be anything: the product is taken in 128 bits
    // (|d| stays below 2^13) and the quotient limited before it narrows.
    auto step = [d](long m, long div) {
        const __int128 q = static_cast<__int128>(d) * m / div;
        return static_cast<long>(std::max<__int128>(-kLevelMax, std::min<__int128>(q, kLevelMax)));
    };
    const long a = Abs(d);
    // The first step is tested first, so the second acts only between threshold2 and threshold1.
    // With the default record 300 gives 300 / 16 = 18, 200 gives 200 / 32 = 6 and 192 gives 0.
    if (a > p.threshold1)
        return step(p.multiplier1, p.divisor1);
    if (a > p.threshold2)
        return step(p.multiplier2, p.divisor2);
    return 0;
}

} // namespace Ip
} // namespace Qor
