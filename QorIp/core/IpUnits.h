// Lengths of callers' records (micrometres) into pixels at a resolution.
#pragma once

#include <climits>

#include "QorIp/core/CheckedMath.h"

namespace Qor {
namespace Ip {

constexpr long kIpMicronsPerInch = 25400;

// microns * dpi / 25400, truncated.  Both are record words: a product
// beyond a long is a length beyond every image, saturated by its sign.
inline long IpMicronsToPixels(long microns, long dpi)
{
    long product = 0;
    if (!CheckedMul(microns, dpi, product))
        return ((microns < 0) != (dpi < 0) ? LONG_MIN : LONG_MAX) / kIpMicronsPerInch;
    return product / kIpMicronsPerInch;
}

} // namespace Ip
} // namespace Qor
