/*
 * Converts ratios between 32-bit and 16-bit parts, narrowing by shifting both parts right
 * together.
 */
#include "QorIp/binary/Rational.h"

namespace Qor {
namespace Ip {

namespace {
constexpr uint32_t kShortMax = 0x7FFF;
constexpr uint32_t kUnsignedShortMax = 0xFFFF;
} // namespace

tagLONGRAT ToLONGRAT(tagSHORTRAT r) { return Widen(r); }

tagSHORTRAT ToSHORTRAT(tagLONGRAT r)
{
    uint32_t n = r.lNumerator > 0 ? static_cast<uint32_t>(r.lNumerator) : 0;
    uint32_t d = r.lDenominator > 0 ? static_cast<uint32_t>(r.lDenominator) : 0;
    while (n > kShortMax || d > kShortMax) {
        // 40000/20000 takes this single shift, to 20000/10000, while 100000/40000 is first shifted
        // by 2, to 25000/10000, and then already fits.
        if (n <= kUnsignedShortMax && d <= kUnsignedShortMax) {
            n >>= 1;
            d >>= 1;
            break;
        }
        n >>= 2;
        d >>= 2;
    }
    return tagSHORTRAT{static_cast<int16_t>(n), static_cast<int16_t>(d)};
}

} // namespace Ip
} // namespace Qor
