// The models' binarisation threshold tables.  Interpolated entries are
// worked by hand: the straight line between the two known neighbours,
// rounded to the nearest level, halves up.
#include <gtest/gtest.h>

#include <functional>

#include "llipm/model/ThresholdTable.h"

using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace threshold_table_test {

using Lookup = std::function<int(unsigned char)>;

// Ollin's one-argument forms among its overloads.
int (*OllinOne(int (*table)(unsigned char)))(unsigned char) { return table; }

// Checks that neighbouring entries are equal or fall by exactly one. A mistyped entry usually
// breaks this on one side: two swapped entries, say 145 before 146, give a step of -1. Failures do
// not stop the loop, so one run reports all bad places.
void ExpectFallingSteadily(const Lookup& table, const char* what)
{
    // Starts at 1 because each entry is compared with the one before it.
    for (int b = 1; b < 256; ++b) {
        const int step = table(static_cast<unsigned char>(b - 1)) - table(static_cast<unsigned char>(b));
        EXPECT_TRUE(step == 0 || step == 1) << what << " at " << b << " falls by " << step;
    }
}

// Pins single entries first and then the steps between them. Neither is enough alone: a table
// shifted as a whole still falls steadily, and a few right entries say nothing about the rest.
TEST(ThresholdTable, TamorTablesAtTheirEndsAndMiddle)
{
    EXPECT_EQ(242, Tamor::BinarizeTableBuilder::getThresholdTable(0));
    EXPECT_EQ(146, Tamor::BinarizeTableBuilder::getThresholdTable(128));
    EXPECT_EQ(47, Tamor::BinarizeTableBuilder::getThresholdTable(255));
    // The two tables lie close together but differ at all three points: 247 against 242, 143
    // against 146 and 48 against 47. Lookups that were mixed up would fail here.
    EXPECT_EQ(247, Tamor::BinarizeTableBuilder::getThresholdTableVardex(0));
    EXPECT_EQ(143, Tamor::BinarizeTableBuilder::getThresholdTableVardex(128));
    EXPECT_EQ(48, Tamor::BinarizeTableBuilder::getThresholdTableVardex(255));
    // A few rows' starts, where a shifted row would show.
    EXPECT_EQ(206, Tamor::BinarizeTableBuilder::getThresholdTable(48));
    EXPECT_EQ(96, Tamor::BinarizeTableBuilder::getThresholdTable(192));
    EXPECT_EQ(182, Tamor::BinarizeTableBuilder::getThresholdTableVardex(80));
    EXPECT_EQ(83, Tamor::BinarizeTableBuilder::getThresholdTableVardex(208));
    // Together with the entries above this leaves little room for error: from 128 to 192 the
    // normal table falls from 146 to 96, which is 50 single falls within 64 steps.
    ExpectFallingSteadily(Tamor::BinarizeTableBuilder::getThresholdTable, "normal");
    ExpectFallingSteadily(Tamor::BinarizeTableBuilder::getThresholdTableVardex, "vardex");
}

TEST(ThresholdTable, SharedTablesGiveTheSameEntries)
{
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<unsigned char>(v);
        const int tn = Tamor::BinarizeTableBuilder::getThresholdTable(b);
        EXPECT_EQ(tn, Brakk::BinarizeTableBuilder::getThresholdTable(b));
        // Brakk's vardex lookup is expected to follow Tamor's normal table, not Tamor's vardex
        // table, which has other values.
        EXPECT_EQ(tn, Brakk::BinarizeTableBuilder::getThresholdTableVardex(b));
        // Quenta and Rilbo give one table under both names, which is why the next test lists just
        // their plain lookups.
        EXPECT_EQ(Quenta::BinarizeTableBuilder::getThresholdTable(b),
                  Quenta::BinarizeTableBuilder::getThresholdTableVardex(b));
        EXPECT_EQ(Rilbo::BinarizeTableBuilder::getThresholdTable(b),
                  Rilbo::BinarizeTableBuilder::getThresholdTableVardex(b));
        // With a second argument Ollin's lookup chooses between two tables: 0 and 2 give the
        // first, 1 gives the second. The one-argument forms are checked against known levels in
        // the next test, so equality here carries those checks over.
        EXPECT_EQ(Ollin::BinarizeTableBuilder::getThresholdTable(b),
                  Ollin::BinarizeTableBuilder::getThresholdTable(b, 0));
        EXPECT_EQ(Ollin::BinarizeTableBuilder::getThresholdTable(b),
                  Ollin::BinarizeTableBuilder::getThresholdTable(b, 2));
        EXPECT_EQ(Ollin::BinarizeTableBuilder::getThresholdTable2(b),
                  Ollin::BinarizeTableBuilder::getThresholdTable(b, 1));
        EXPECT_EQ(Ollin::BinarizeTableBuilder::getThresholdTableVardex(b),
                  Ollin::BinarizeTableBuilder::getThresholdTableVardex(b, 1));
    }
}

TEST(ThresholdTable, OtherTablesAtTheirKnownLevelsAndBetween)
{
    const struct {
        const char* what;
        Lookup table;
        // The last stretch, from 192 to 255, is 63 steps wide and not 64. Entries interpolated
        // there divide by 63, as the sums for 224, 200 and 250 below do.
        int known[5]; // at brightness 0, 64, 128, 192, 255
        unsigned char between;
        // The expected value at brightness between, rounded with halves up: 216.5 becomes 217 and
        // 156.5 becomes 157, where cutting off the fraction would give 216 and 156.
        int interpolated;
    } tables[] = {
        // 245 + (188 - 245) * 32 / 64 = 216.5
        {"Yarne", Yarne::BinarizeTableBuilder::getThresholdTable, {245, 188, 132, 83, 35}, 32, 217},
        {"Yarne vardex", Yarne::BinarizeTableBuilder::getThresholdTableVardex, {245, 188, 132, 83, 35}, 32, 217},
        // 188 + (132 - 188) * 36 / 64 = 156.5
        {"Garro", Garro::BinarizeTableBuilder::getThresholdTable, {245, 188, 132, 86, 40}, 100, 157},
        {"Garro vardex", Garro::BinarizeTableBuilder::getThresholdTableVardex, {245, 188, 132, 86, 40}, 100, 157},
        // 132 + (84 - 132) * 32 / 64 = 108
        {"Velan", Velan::BinarizeTableBuilder::getThresholdTable, {245, 188, 132, 84, 40}, 160, 108},
        {"Velan vardex", Velan::BinarizeTableBuilder::getThresholdTableVardex, {245, 188, 132, 84, 40}, 160, 108},
        // 91 + (40 - 91) * 32 / 63 = 65.10
        {"Lumet", Lumet::BinarizeTableBuilder::getThresholdTable, {230, 187, 143, 91, 40}, 224, 65},
        {"Wispen vardex", Wispen::BinarizeTableBuilder::getThresholdTableVardex, {230, 187, 143, 91, 40}, 224, 65},
        {"Pirel vardex", Pirel::BinarizeTableBuilder::getThresholdTableVardex, {230, 187, 143, 91, 40}, 224, 65},
        {"Istel vardex", Istel::BinarizeTableBuilder::getThresholdTableVardex, {230, 187, 143, 91, 40}, 224, 65},
        {"Ollin vardex",
         OllinOne(Ollin::BinarizeTableBuilder::getThresholdTableVardex),
         {230, 187, 143, 91, 40},
         224,
         65},
        // 220 + (171 - 220) * 10 / 64 = 212.34
        {"Lumet vardex", Lumet::BinarizeTableBuilder::getThresholdTableVardex, {220, 171, 123, 66, 10}, 10, 212},
        // 100 + (46 - 100) * 8 / 63 = 93.14
        {"Pirel", Pirel::BinarizeTableBuilder::getThresholdTable, {232, 193, 155, 100, 46}, 200, 93},
        {"Istel", Istel::BinarizeTableBuilder::getThresholdTable, {232, 193, 155, 100, 46}, 200, 93},
        // 187 + (147 - 187) * 32 / 64 = 167
        {"Ollin", OllinOne(Ollin::BinarizeTableBuilder::getThresholdTable), {227, 187, 147, 91, 36}, 96, 167},
        // 89 + (36 - 89) * 58 / 63 = 40.21
        {"Ollin second", Ollin::BinarizeTableBuilder::getThresholdTable2, {227, 185, 144, 89, 36}, 250, 40},
        // 220 + (178 - 220) * 50 / 64 = 187.19
        {"Quenta", Quenta::BinarizeTableBuilder::getThresholdTable, {220, 178, 135, 85, 36}, 50, 187},
        // 137 + (90 - 137) * 12 / 64 = 128.19
        {"Rilbo", Rilbo::BinarizeTableBuilder::getThresholdTable, {218, 178, 137, 90, 44}, 140, 128},
    };
    // Must stay in step with known: entry k of the one belongs to entry k of the other.
    const unsigned char levels[5] = {0, 64, 128, 192, 255};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.what);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(t.known[k], t.table(levels[k])) << "brightness " << int(levels[k]);
        EXPECT_EQ(t.interpolated, t.table(t.between));
        // Equal neighbours have to be allowed: Yarne falls by 57 levels over the 64 steps from 0
        // to 64, so at least 7 of those steps are flat. A rise is refused.
        for (int b = 1; b < 256; ++b)
            EXPECT_LE(t.table(static_cast<unsigned char>(b)), t.table(static_cast<unsigned char>(b - 1)));
    }
}

} // namespace threshold_table_test
