// Small arithmetic the size detectors share: values formed wide and
// clamped back to 32 bits, integer square roots, and the order check of a
// result's corner points.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "QorIp/QorIp.h"

namespace Qor {
namespace Ip {

inline int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

inline int32_t Clamp32(__int128 v) { return static_cast<int32_t>(std::clamp<__int128>(v, INT32_MIN, INT32_MAX)); }

// v * num / den, formed in 64 bits; v itself for den 0.
inline int32_t Scale(int32_t v, int64_t num, int64_t den)
{
    return den == 0 ? v : Clamp32(static_cast<int64_t>(v) * num / den);
}

// floor(sqrt(v)) for v >= 0.
inline int32_t ISqrt(int64_t v)
{
    auto h = static_cast<int64_t>(std::sqrt(static_cast<long double>(v)));
    while (h > 0 && h * h > v)
        --h;
    while ((h + 1) * (h + 1) <= v)
        ++h;
    return Clamp32(h);
}

// Whether P0..P3 lie as the slant labels them: for a narrow slant
// (x < y) P0 above P1, P3 above P2, P0 left of P3 and P1 left of P2;
// otherwise P3 above P0, P2 above P1, P3 left of P2 and P0 left of P1.
inline bool CornersInOrder(Qor::tagPOINT slant, const Qor::tagPOINT* p)
{
    if (slant.x < slant.y)
        return p[0].y <= p[1].y && p[3].y <= p[2].y && p[0].x <= p[3].x && p[1].x <= p[2].x;
    return p[3].y <= p[0].y && p[2].y <= p[1].y && p[3].x <= p[2].x && p[0].x <= p[1].x;
}

} // namespace Ip
} // namespace Qor
