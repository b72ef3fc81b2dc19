// Exact ratios of the blank-page test: a 32-bit and a 16-bit rational.
// Comparisons cross-multiply in 64 bits (denominators are positive), the
// 16-bit form sign-extended first, so any pairing of the two compares.
#pragma once

#include <cstdint>

namespace Qor {
namespace Ip {

struct tagLONGRAT {
    int32_t lNumerator;
    int32_t lDenominator;
};
struct tagSHORTRAT {
    int16_t sNumerator;
    int16_t sDenominator;
};
static_assert(sizeof(tagSHORTRAT) == sizeof(uint32_t), "a short rational packs into a word");

// Sign-extends both parts.
tagLONGRAT ToLONGRAT(tagSHORTRAT r);
// Shifts both parts right until they fit 16-bit fields: by 2 while either
// is above 65535, then once more when either is still above 32767.
// Negative parts are taken as 0.
tagSHORTRAT ToSHORTRAT(tagLONGRAT r);

namespace rational_detail {
// a/b against c/d: negative, zero or positive.
inline int Compare(int64_t a, int64_t b, int64_t c, int64_t d)
{
    const int64_t l = a * d;
    const int64_t r = c * b;
    return l < r ? -1 : (l > r ? 1 : 0);
}
inline int Compare(tagLONGRAT x, tagLONGRAT y)
{
    return Compare(x.lNumerator, x.lDenominator, y.lNumerator, y.lDenominator);
}
} // namespace rational_detail

#define QOR_RATIONAL_COMPARISONS(A, B)                                                                                 \
    inline bool operator<(A x, B y) { return rational_detail::Compare(Widen(x), Widen(y)) < 0; }                       \
    inline bool operator>(A x, B y) { return rational_detail::Compare(Widen(x), Widen(y)) > 0; }                       \
    inline bool operator<=(A x, B y) { return rational_detail::Compare(Widen(x), Widen(y)) <= 0; }                     \
    inline bool operator>=(A x, B y) { return rational_detail::Compare(Widen(x), Widen(y)) >= 0; }                     \
    inline bool operator==(A x, B y) { return rational_detail::Compare(Widen(x), Widen(y)) == 0; }                     \
    inline bool operator!=(A x, B y) { return rational_detail::Compare(Widen(x), Widen(y)) != 0; }

inline tagLONGRAT Widen(tagLONGRAT r) { return r; }
inline tagLONGRAT Widen(tagSHORTRAT r) { return tagLONGRAT{r.sNumerator, r.sDenominator}; }

QOR_RATIONAL_COMPARISONS(tagLONGRAT, tagLONGRAT)
QOR_RATIONAL_COMPARISONS(tagSHORTRAT, tagSHORTRAT)
QOR_RATIONAL_COMPARISONS(tagLONGRAT, tagSHORTRAT)
QOR_RATIONAL_COMPARISONS(tagSHORTRAT, tagLONGRAT)

#undef QOR_RATIONAL_COMPARISONS

} // namespace Ip
} // namespace Qor
