// Exact ratios: narrowing to 16-bit parts and comparisons in every pairing.
#include <gtest/gtest.h>

#include <vector>

#include "QorIp/binary/Rational.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace rational_test {

using namespace Qor::Ip;

namespace {

TEST(Rational, ToShortShiftsUntilBothPartsFit)
{
    struct Case {
        int32_t n, d;
        int16_t sn, sd;
    };
    const std::vector<Case> cases = {
        {30000, 32767, 30000, 32767},   // fits: unchanged
        {40000, 20000, 20000, 10000},   // 16 bits, one above 32767: halved once
        {100000, 200000, 12500, 25000}, // by 2 to 25000/50000, then halved
        {300000, 10, 18750, 0},         // by 2 twice
        {0x7FFFFFFF, 1, 32767, 0},      // 2^31-1 >> 16
        {-5, 10, 0, 10},                // negative parts count as 0
        {5, -10, 5, 0},
    };
    for (const Case& c : cases) {
        const tagSHORTRAT r = ToSHORTRAT(tagLONGRAT{c.n, c.d});
        EXPECT_EQ(r.sNumerator, c.sn) << c.n << "/" << c.d;
        EXPECT_EQ(r.sDenominator, c.sd) << c.n << "/" << c.d;
    }
}

TEST(Rational, ToLongSignExtends)
{
    const tagLONGRAT r = ToLONGRAT(tagSHORTRAT{-3, 32767});
    EXPECT_EQ(r.lNumerator, -3);
    EXPECT_EQ(r.lDenominator, 32767);
}

TEST(Rational, ComparisonsCrossMultiplyInEveryPairing)
{
    struct Case {
        tagLONGRAT a, b;
        int order; // sign of a - b
    };
    const std::vector<Case> cases = {
        {{1, 2}, {2, 3}, -1},        {{2, 4}, {1, 2}, 0},         {{-1, 2}, {0, 1}, -1},
        {{30000, 7}, {29999, 7}, 1}, {{32767, 1}, {1, 32767}, 1}, // products beyond 32 bits in the long form
    };
    auto check = [](auto a, auto b, int order) {
        EXPECT_EQ(a < b, order < 0);
        EXPECT_EQ(a > b, order > 0);
        EXPECT_EQ(a <= b, order <= 0);
        EXPECT_EQ(a >= b, order >= 0);
        EXPECT_EQ(a == b, order == 0);
        EXPECT_EQ(a != b, order != 0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.lNumerator << "/" << c.a.lDenominator << " vs " << c.b.lNumerator << "/"
                                        << c.b.lDenominator);
        const tagSHORTRAT sa{static_cast<int16_t>(c.a.lNumerator), static_cast<int16_t>(c.a.lDenominator)};
        const tagSHORTRAT sb{static_cast<int16_t>(c.b.lNumerator), static_cast<int16_t>(c.b.lDenominator)};
        check(c.a, c.b, c.order);
        check(sa, sb, c.order);
        check(c.a, sb, c.order);
        check(sa, c.b, c.order);
    }
    // Large long parts: 2^31-1 / 2 against 2^30 / 1.
    check(tagLONGRAT{0x7FFFFFFF, 2}, tagLONGRAT{0x40000000, 1}, -1);
}

} // namespace

} // namespace rational_test
