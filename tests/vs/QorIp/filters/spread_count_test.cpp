// Spread-count tables: the 16-bit library function and the 32-bit instance
// of the same rule.  Expected tables come from spread_count_golden.py.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "QorIp/filters/SpreadCount.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace spread_count_test {

using Qor::Ip::CQorShortArray;
using Qor::Ip::MakeSpreadCountTable;
using Qor::Ip::MakeSpreadCountTableOf;

namespace {

// Checks the tables that give, for each of n inputs, how many of v outputs are finished at it, in
// a 16-bit and a long form. Fixed tables pin where the counts fall, a sweep over sizes checks
// their sum and that both forms agree, and the rest covers reuse, refusal and overflow. The
// functions take v before n, the reverse of the order in the cases.
struct SpreadCase {
    long n; // inputs
    long v; // outputs
    std::vector<int> expected;
};

// Reducing 7 to 3 closes outputs at the second, fifth and seventh input; enlarging 2 to 3 takes
// one output from the first input and two from the second.
const SpreadCase kCases[] = {
    {4, 2, {0, 1, 0, 1}},          {3, 2, {1, 0, 1}},       {2, 3, {1, 2}}, {3, 5, {1, 2, 2}},    {3, 1, {0, 0, 1}},
    {7, 3, {0, 1, 0, 0, 1, 0, 1}}, {5, 8, {1, 2, 2, 1, 2}}, {1, 1, {1}},    {4, 4, {1, 1, 1, 1}}, {1, 4, {4}},
};

TEST(SpreadCount, TablesOfTheWrittenRule)
{
    for (const SpreadCase& c : kCases) {
        CQorShortArray t16;
        std::vector<long> t32;
        EXPECT_EQ(c.v, MakeSpreadCountTable(t16, c.v, c.n)) << c.n << " -> " << c.v;
        EXPECT_EQ(c.v, MakeSpreadCountTableOf(t32, c.v, c.n));
        EXPECT_EQ(std::vector<int>(t16.begin(), t16.end()), c.expected) << c.n << " -> " << c.v;
        EXPECT_EQ(std::vector<int>(t32.begin(), t32.end()), c.expected) << c.n << " -> " << c.v;
    }
}

TEST(SpreadCount, EntriesSumToTheOutputsAndBothWidthsAgree)
{
    // Both tables live across the loops, so what an earlier pair left in them must not reach the
    // next one.
    CQorShortArray t16;
    std::vector<long> t32;
    for (long n = 1; n <= 300; ++n) {
        for (long v = 1; v <= 300; ++v) {
            MakeSpreadCountTable(t16, v, n);
            MakeSpreadCountTableOf(t32, v, n);
            ASSERT_EQ(static_cast<std::size_t>(n), t16.size());
            ASSERT_EQ(v, std::accumulate(t16.begin(), t16.end(), 0L)) << n << " -> " << v;
            ASSERT_TRUE(std::equal(t16.begin(), t16.end(), t32.begin())) << n << " -> " << v;
        }
    }
}

TEST(SpreadCount, ReusedTableIsRebuiltFromZero)
{
    // Counting on top of the old sevens would give 7, 8, 7, 8.
    CQorShortArray t(10, 7);
    MakeSpreadCountTable(t, 2, 4);
    EXPECT_EQ((CQorShortArray{0, 1, 0, 1}), t);
}

TEST(SpreadCount, NoInputsOrNoOutputsThrowMinusTwo)
{
    const long bad[][2] = {{0, 3}, {3, 0}, {-1, 3}, {3, -5}, {0, 0}};
    for (const auto& b : bad) {
        CQorShortArray t16;
        std::vector<long> t32;
        try {
            MakeSpreadCountTable(t16, b[1], b[0]);
            ADD_FAILURE() << "no throw for n " << b[0] << " v " << b[1];
        } catch (int code) {
            EXPECT_EQ(-2, code);
        }
        EXPECT_THROW(MakeSpreadCountTableOf(t32, b[1], b[0]), int);
    }
}

TEST(SpreadCount, EntryBeyondItsTypeThrowsInsteadOfWrapping)
{
    CQorShortArray t16;
    // The single input must carry all 40000 outputs, more than the 32767 a signed 16-bit entry can
    // hold.
    EXPECT_THROW(MakeSpreadCountTable(t16, 40000, 1), int);
    std::vector<long> t32;
    EXPECT_EQ(40000, MakeSpreadCountTableOf(t32, 40000, 1));
    EXPECT_EQ(40000, t32[0]);
}

} // namespace

} // namespace spread_count_test
