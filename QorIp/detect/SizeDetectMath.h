// Small arithmetic the size detectors share: values formed wide and
// clamped back to 32 bits, integer square roots, and the order check of a
// result's corner points.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QorIp/QorIp.h"

namespace Qor {
namespace Ip {

inline int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

inline int32_t Clamp32(__int128 v) { return static_cast<int32_t>(std::clamp<__int128>(v, INT32_MIN, INT32_MAX)); }

// v * num / den, formed in 128 bits (num and den may be any words, a
// resolution or a length of the caller's); v itself for den 0.
inline int32_t Scale(int32_t v, int64_t num, int64_t den)
{
    return den == 0 ? v : Clamp32(static_cast<__int128>(v) * num / den);
}

// floor(sqrt(v)) for v >= 0, held to 32 bits; the squares are compared in
// 128 bits, as the root of a v near the top of its word squares past it.
inline int32_t ISqrt(int64_t v)
{
    auto h = static_cast<int64_t>(std::sqrt(static_cast<long double>(v)));
    while (h > 0 && static_cast<__int128>(h) * h > v)
        --h;
    while (static_cast<__int128>(h + 1) * (h + 1) <= v)
        ++h;
    return Clamp32(h);
}

// floor(|(x, y)|) of a vector of two 32-bit words, held to 32 bits (a slant
// and its length are 32-bit words).  The sum of the squares passes a long
// only at (-2^31, -2^31), whose root is that of 2^63 - 1.
inline int32_t VectorLength(int32_t x, int32_t y)
{
    const uint64_t sum = static_cast<uint64_t>(int64_t{x} * x) + static_cast<uint64_t>(int64_t{y} * y);
    return ISqrt(static_cast<int64_t>(std::min<uint64_t>(sum, INT64_MAX)));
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

// y at x on the line through p and q; vertical for a vertical line.
inline int64_t YOnLine(Qor::tagPOINT p, Qor::tagPOINT q, int64_t x, int64_t vertical)
{
    if (p.x == q.x)
        return vertical;
    const __int128 step =
        static_cast<__int128>(x - p.x) * (static_cast<int64_t>(q.y) - p.y) / (static_cast<int64_t>(q.x) - p.x);
    return static_cast<int64_t>(std::clamp<__int128>(p.y + step, INT64_MIN / 2, INT64_MAX / 2));
}

// Brings edge rows of columns at x dpi to y dpi (y < x): entry i takes
// entry i x / y and the rows are cut to width y / x.  Returns the new width.
template <class Rows> int64_t ThinColumns(Rows& rows, int64_t x, int64_t y)
{
    const int64_t thin = y * static_cast<int64_t>(rows[0].size()) / x;
    for (auto& row : rows) {
        for (int64_t i = 0; i < thin; ++i)
            row[static_cast<std::size_t>(i)] = row[static_cast<std::size_t>(i * x / y)];
        row.resize(static_cast<std::size_t>(thin));
    }
    return thin;
}

// Scales every valid entry (0 or more) of the rows by num / den.
template <class Rows> void ScaleValues(Rows& rows, int64_t num, int64_t den)
{
    for (auto& row : rows)
        for (int32_t& v : row)
            if (v >= 0)
                v = Scale(v, num, den);
}

// The whole-image result of a band size detector: Initialize, the image as
// its first band, an empty last band, result; the first negative code ends
// it.  bad for an info of another size.
template <class Det, class Set, class Info, class Opt>
long WholeImageResult(Det& det, Set& img, Info& info, Opt& option, long bad)
{
    if (info.size != static_cast<int32_t>(sizeof(Info)))
        return bad;
    long rc = det.Initialize(img, option);
    if (rc < 0)
        return rc;
    if ((rc = det.first(img)) < 0)
        return rc;
    Set none{};
    if ((rc = det.last(none)) < 0)
        return rc;
    return det.result(info, option);
}

} // namespace Ip
} // namespace Qor
