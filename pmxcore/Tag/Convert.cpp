/*
 * Works in plain long and falls back to long double or a limit only on overflow.
 */
#include "pmxcore/Tag/Convert.h"

#include <climits>

namespace {

long clamp(long double value)
{
    if (value >= static_cast<long double>(LONG_MAX))
        return LONG_MAX;
    if (value <= static_cast<long double>(LONG_MIN))
        return LONG_MIN;
    return static_cast<long>(value);
}

} // namespace

long convert_resolution(long value, long from, long to)
{
    if (from == 0)
        return 0;
    long product;
    // LONG_MIN / -1 does not fit a long either, so it takes the clamped path too.
    if (__builtin_mul_overflow(value, to, &product) || (product == LONG_MIN && from == -1))
        return clamp(static_cast<long double>(value) * to / from);
    return product / from;
}

long add_clamped(long a, long b)
{
    long sum;
    // Addition overflows only when both operands share a sign, so b alone shows the direction.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? LONG_MAX : LONG_MIN;
    return sum;
}

long sub_clamped(long a, long b)
{
    long difference;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? LONG_MAX : LONG_MIN;
    return difference;
}
