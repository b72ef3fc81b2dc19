// Level tables of the edge functions: the amount L(d) added to a sample for
// a kernel response d.  Divisions truncate toward zero.
#pragma once

namespace Qor {
namespace Ip {

// x limited to -255 .. 255.
long EdgeLevelClamp(long x);

long EdgeLevelFull(long d);        // clamp(d)
long EdgeLevelSharpen192(long d);  // 0 to 192, d/16 below 256, d/8 from 256
long EdgeLevelSharpen128(long d);  // the same from 128
long EdgeLevelQuarterHalf(long d); // 0 to 128, d/4 below 256, clamp(d/2) from 256
long EdgeLevelHalfFull(long d);    // 0 to 64, d/2 to 192, clamp(d) above
long EdgeLevelCapped16(long d);    // d/16 within +-254, else +-(255/16)
long EdgeLevelCapped8(long d);
long EdgeLevelCapped4(long d);
long EdgeLevelCapped2(long d);
long EdgeLevelDiv16(long d);             // d/16
long EdgeLevelZero(long d);              // 0
long EdgeLevelSmooth192Div8(long d);     // 0 to 192, else min(d/8, 255)
long EdgeLevelSmooth1Div8(long d);       // 0 to 1, else min(d/8, 255)
long EdgeLevelSmooth1Div16Then8(long d); // 0 to 1, d/16 to 192, d/8 above, at most 255
long EdgeLevelSmooth1Div16(long d);      // 0 to 1, else min(d/16, 255)
long EdgeLevelMS2(long d);               // 0 to 61, else clamp(d/2)
long EdgeLevelMS3(long d);               // 0 to 30, else clamp(d)
long EdgeLevelMS4(long d);               // 0 while 12|d| <= 247, else clamp(12d/8)
long EdgeLevelMS5(long d);               // 0 to 15, else clamp(2d)
long EdgeLevelMSGray2(long d);           // 0 to 123, else clamp(d/4)
long EdgeLevelMSGray3(long d);           // 0 while k|d| <= 247, else clamp(kd/8), k = 3
long EdgeLevelMSGray4(long d);           // k = 5
long EdgeLevelMSGray5(long d);           // k = 6

// The caller's two-step table: clamp(d*m1/div1) above t1, else
// clamp(d*m2/div2) above t2, else 0.  Both divisors non-zero.
struct EdgeTwoStep {
    long threshold1;
    long multiplier1;
    long divisor1;
    long threshold2;
    long multiplier2;
    long divisor2;
};
constexpr EdgeTwoStep kEdgeTwoStepDefault = {255, 1, 16, 192, 1, 32};
long EdgeLevelTwoStep(const EdgeTwoStep& p, long d);

} // namespace Ip
} // namespace Qor
