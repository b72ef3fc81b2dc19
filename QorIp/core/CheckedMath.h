// Overflow-checked arithmetic for sizes taken from callers' records: every
// product or sum of record fields that sizes a buffer, a copy or a loop goes
// through these, so that a hostile field is refused instead of wrapping (or
// overflowing a signed word, which is undefined).  Each returns true and
// stores the result when it fits the result's type, false otherwise (the
// result is then not to be used).
#pragma once

#include <cstdint>
#include <type_traits>

namespace Qor {

template <class T, class A, class B> inline bool CheckedMul(A a, B b, T& out)
{
    static_assert(std::is_integral<T>::value && std::is_integral<A>::value && std::is_integral<B>::value,
                  "integers only");
    return !__builtin_mul_overflow(a, b, &out);
}

template <class T, class A, class B> inline bool CheckedAdd(A a, B b, T& out)
{
    static_assert(std::is_integral<T>::value && std::is_integral<A>::value && std::is_integral<B>::value,
                  "integers only");
    return !__builtin_add_overflow(a, b, &out);
}

template <class T, class A, class B> inline bool CheckedSub(A a, B b, T& out)
{
    static_assert(std::is_integral<T>::value && std::is_integral<A>::value && std::is_integral<B>::value,
                  "integers only");
    return !__builtin_sub_overflow(a, b, &out);
}

// a * b * c.
template <class T, class A, class B, class C> inline bool CheckedMul(A a, B b, C c, T& out)
{
    T ab;
    return CheckedMul(a, b, ab) && CheckedMul(ab, c, out);
}

// a * b / c (c != 0), truncated towards zero, with the product taken in 128
// bits: for a point on a segment between two words, where the product of
// two differences passes 64 bits but the quotient fits.
inline int64_t MulDivWide(int64_t a, int64_t b, int64_t c)
{
    return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}

} // namespace Qor
