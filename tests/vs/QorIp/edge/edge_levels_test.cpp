// Level tables of the edge functions at their breakpoints.  Expected values
// come from edge_levels_golden.py beside this file (edge_levels_golden.inc).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QorIp/edge/EdgeFuncMembers.h"
#include "QorIp/edge/EdgeLegacy.h"
#include "vs/support/IpImage.h"

#include "edge_levels_golden.inc"

// A namespace of the file's own: it builds in one unit with other tests.
namespace edge_levels_test {

namespace {

using Pairs = std::vector<std::pair<long, int>>;

// Filled on the first call from the pairs in the generated include and kept until the program
// ends, so callers may hold the reference. The key is a table name; each pair holds a difference d
// and the level expected for it.
const std::map<std::string, Pairs>& HandleGolden()
{
    static const std::map<std::string, Pairs> golden = {EDGE_HANDLE_GOLDEN};
    return golden;
}

// One row per class under test. The name only labels a failure, table is the key into
// HandleGolden(), and range is what LevelRange() must return.
struct Member {
    const char* name;
    // Hands over a new object that the caller owns; EveryMemberAtItsBreakpoints puts it straight
    // into a unique_ptr.
    std::function<CEdgeFuncGray*()> make;
    const char* table;
    long range;
};

// Wraps construction of T so that classes of different types fit in one list. The T* from the
// lambda is converted to CEdgeFuncGray*, so a class not derived from it does not compile here.
template <class T> std::function<CEdgeFuncGray*()> Maker()
{
    return [] { return new T(); };
}

constexpr long k3 = kEdgeTableRange3x3;
constexpr long k5 = kEdgeTableRange3x5;

const std::vector<Member>& Members()
{
    // Several classes may share one expected table: R1, G1 and B1 all name "Div16". A new class
    // needs a row here, and its table name must exist in the golden map.
    static const std::vector<Member> members = {
        {"On", Maker<CEdgeFuncOn>(), "Full", k3},
        {"A", Maker<CEdgeFuncA>(), "Full", k3},
        {"2", Maker<CEdgeFunc2>(), "Sharpen192", k3},
        {"3", Maker<CEdgeFunc3>(), "Sharpen128", k3},
        {"4", Maker<CEdgeFunc4>(), "QuarterHalf", k3},
        {"5", Maker<CEdgeFunc5>(), "HalfFull", k3},
        {"6", Maker<CEdgeFunc6>(), "Capped16", k3},
        {"7", Maker<CEdgeFunc7>(), "Capped8", k3},
        {"8", Maker<CEdgeFunc8>(), "Capped4", k3},
        {"9", Maker<CEdgeFunc9>(), "Capped2", k3},
        {"R1", Maker<CEdgeFuncR1>(), "Div16", k3},
        {"G1", Maker<CEdgeFuncG1>(), "Div16", k3},
        {"B1", Maker<CEdgeFuncB1>(), "Div16", k3},
        {"R3", Maker<CEdgeFuncR3>(), "Sharpen128", k3},
        {"G3", Maker<CEdgeFuncG3>(), "Sharpen128", k3},
        {"B3", Maker<CEdgeFuncB3>(), "Sharpen128", k3},
        {"R4", Maker<CEdgeFuncR4>(), "QuarterHalf", k3},
        {"G4", Maker<CEdgeFuncG4>(), "QuarterHalf", k3},
        {"B4", Maker<CEdgeFuncB4>(), "QuarterHalf", k3},
        {"R5", Maker<CEdgeFuncR5>(), "HalfFull", k3},
        {"G5", Maker<CEdgeFuncG5>(), "HalfFull", k3},
        {"B5", Maker<CEdgeFuncB5>(), "HalfFull", k3},
        {"V3", Maker<CEdgeFuncV3>(), "V3Default", k3},
        {"MS", Maker<CEdgeFuncMS>(), "Full", k5},
        {"MS1", Maker<CEdgeFuncMS1>(), "Zero", k5},
        {"MS2", Maker<CEdgeFuncMS2>(), "MS2", k5},
        {"MS3", Maker<CEdgeFuncMS3>(), "MS3", k5},
        {"MS4", Maker<CEdgeFuncMS4>(), "MS4", k5},
        {"MS5", Maker<CEdgeFuncMS5>(), "MS5", k5},
        {"MSforGray1", Maker<CEdgeFuncMSforGray1>(), "Zero", k5},
        {"MSforGray2", Maker<CEdgeFuncMSforGray2>(), "MSGray2", k5},
        {"MSforGray3", Maker<CEdgeFuncMSforGray3>(), "MSGray3", k5},
        {"MSforGray4", Maker<CEdgeFuncMSforGray4>(), "MSGray4", k5},
        {"MSforGray5", Maker<CEdgeFuncMSforGray5>(), "MSGray5", k5},
        {"ColorRGB", Maker<CEdgeFuncColorRGB>(), "Full", k3},
        {"ColorRGB1", Maker<CEdgeFuncColorRGB1>(), "Zero", k3},
        {"ColorRGB2", Maker<CEdgeFuncColorRGB2>(), "Sharpen192", k3},
        {"ColorRGB3", Maker<CEdgeFuncColorRGB3>(), "Sharpen128", k3},
        {"ColorRGB4", Maker<CEdgeFuncColorRGB4>(), "QuarterHalf", k3},
        {"ColorRGB5", Maker<CEdgeFuncColorRGB5>(), "HalfFull", k3},
        {"ColorV3RGB", Maker<CEdgeFuncColorV3RGB>(), "V3Default", k3},
        {"ColorV2RGB4", Maker<CEdgeFuncColorV2RGB4>(), "Zero", k3},
        {"ColorV2RGB5", Maker<CEdgeFuncColorV2RGB5>(), "Sharpen128", k3},
        {"ColorRGBAve", Maker<CEdgeFuncColorRGBAve>(), "Ave", k3},
        {"Avg_Th1Div8", Maker<CEdgeFuncColorRGBAvg_Th1Div8>(), "Th1Div8", k3},
        {"V2RGB1", Maker<CEdgeFuncColorV2RGB1>(), "Th1Div8", k3},
        {"Avg_Th192Div8_Th1Div16", Maker<CEdgeFuncColorRGBAvg_Th192Div8_Th1Div16>(), "Th192Div8Th1Div16", k3},
        {"V2RGB2", Maker<CEdgeFuncColorV2RGB2>(), "Th192Div8Th1Div16", k3},
        {"Avg_Th1Div16", Maker<CEdgeFuncColorRGBAvg_Th1Div16>(), "Th1Div16", k3},
        {"V2RGB3", Maker<CEdgeFuncColorV2RGB3>(), "Th1Div16", k3},
    };
    return members;
}

// Builds the table of f and compares it with the named golden pairs. Parameters must already be
// set with SetInfo(), because the table is built here. A failed ASSERT only leaves this helper, so
// the calling loop goes on with its next case.
void ExpectTable(CEdgeFuncGray& f, const std::string& table, long range)
{
    ASSERT_EQ(f.MakeLevelTable(), 1);
    ASSERT_EQ(f.LevelRange(), range);
    // at() throws for an unknown name, so a misspelt key fails the test instead of comparing
    // against an empty list.
    const Pairs& golden = HandleGolden().at(table);
    for (const auto& [d, level] : golden) {
        // The range is half open: d equal to -range is checked, d equal to range is not. Golden
        // pairs outside it are skipped, so a table is not asked for a level beyond its ends.
        if (d >= -range && d < range) {
            EXPECT_EQ(f.Level(d), level) << "d " << d;
        }
    }
}

TEST(EdgeLevels, EveryMemberAtItsBreakpoints)
{
    for (const Member& m : Members()) {
        SCOPED_TRACE(m.name);
        // The object is deleted through the base pointer, which relies on CEdgeFuncGray having a
        // virtual destructor.
        std::unique_ptr<CEdgeFuncGray> f(m.make());
        ExpectTable(*f, m.table, m.range);
    }
}

// The caller's six parameters reach the table through the record; a zero
// divisor selects the defaults.
TEST(EdgeLevels, ParameterisedTablesTakeTheRecordsWords)
{
    struct Case {
        // In order: threshold, multiplier and divisor of the first step, then the same three of
        // the second.
        long params[6];
        const char* table;
    };
    // The last two rows differ from the first in one divisor each, so either divisor being zero is
    // enough to get "V3Default", even with the other five words set.
    const Case cases[] = {
        {{224, 1, 8, 192, 1, 32}, "V3Gray3"},
        {{255, 0, 64, 128, -1, 16}, "V3Color1"},
        {{224, 1, 0, 192, 1, 32}, "V3Default"},
        {{224, 1, 8, 192, 1, 0}, "V3Default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        qortest::SizedRecord<tagEDGEINFO> rec(kEdgeInfoParamSize);
        // Set in every row, so the defaults in the last two rows come from the zero divisor and
        // not from a cleared flag.
        rec->ucUseParameter = 1;
        rec->lThreshold1 = c.params[0];
        rec->lMultiplier1 = c.params[1];
        rec->lDivisor1 = c.params[2];
        rec->lThreshold2 = c.params[3];
        rec->lMultiplier2 = c.params[4];
        rec->lDivisor2 = c.params[5];
        CEdgeFuncV3 gray;
        gray.SetInfo(rec.get());
        ExpectTable(gray, c.table, k3);
        // The same record must give the colour class the same table as the gray one.
        CEdgeFuncColorV3RGB color;
        color.SetInfo(rec.get());
        ExpectTable(color, c.table, k3);
    }
}

TEST(EdgeLevels, LegacyTablesByType)
{
    const std::map<long, Pairs> golden = {EDGE_LEGACY_GOLDEN};
    for (const auto& [type, pairs] : golden) {
        SCOPED_TRACE(type);
        // The table read below belongs to no object, so it has to be rebuilt for each type before
        // its levels are read.
        MakeIntToByteTable(type);
        for (const auto& [d, level] : pairs) {
            EXPECT_EQ(Qor::Ip::EdgeLegacyLevelForTest(d), level) << "d " << d;
        }
    }
    // Type 2 and unknown types keep the level table; all build the clamp.
    MakeIntToByteTable(5);
    // Type 5 is built first so that there is a known table to keep. It leaves 300 as it is and
    // halves -100 to -50; both values must still be there after the calls with 2 and 7.
    MakeIntToByteTable(2);
    MakeIntToByteTable(7);
    EXPECT_EQ(Qor::Ip::EdgeLegacyLevelForTest(300), 300);
    EXPECT_EQ(Qor::Ip::EdgeLegacyLevelForTest(-100), -50);
    // The pairs sit on both sides of each limit: -1 and 0 at the bottom, 255 and 256 at the top,
    // plus one value in between and two far outside.
    const std::pair<long, int> clamp[] = {{-1024, 0}, {-1, 0}, {0, 0}, {77, 77}, {255, 255}, {256, 255}, {1023, 255}};
    for (const auto& [v, out] : clamp)
        EXPECT_EQ(Qor::Ip::EdgeLegacyClampForTest(v), out) << "v " << v;
}

} // namespace

} // namespace edge_levels_test
