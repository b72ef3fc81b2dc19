// Golden values are worked by hand from the model's threshold knots:
// a segment value is level*(y1-y2)/(x1-x2) + (y1*x2-x1*y2)/(x2-x1),
// truncated, and for resolutions outside 100/150/200/240/300/400 the
// truncated value of the common curve times dpi/600, truncated again.
#include <gtest/gtest.h>

#include <cstring>

#include "Log.h"
#include "support/TempRoot.h"
#include "vs/Tamor_LLiPm/ModelFunctions.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace model_functions_test {

TEST(ModelFunctions, FixedAnswers)
{
    EXPECT_STREQ("1.0.0.0", LLiPm_Version());
    EXPECT_EQ(nullptr, GetUsbModuleName());
    EXPECT_EQ(nullptr, ScannerName());
    EXPECT_EQ(472, margin_mud());
    EXPECT_EQ(1, cmd_version());
    long height = 1234;
    shorten(300, height);
    EXPECT_EQ(1234, height);
}

TEST(ModelFunctions, ErrorNames)
{
    const char* names[] = {"RTN_OK", "RTN_NOSPT", "RTN_PAR", "RTN_NOMEM", "RTN_DEBUG", "RTN_SEQ"};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(names[i], LLiPmError2Str(static_cast<Qor::LLiPm::tagRTN>(i)));
    EXPECT_STREQ("unknown", LLiPmError2Str(static_cast<Qor::LLiPm::tagRTN>(6)));
    EXPECT_STREQ("unknown", LLiPmError2Str(static_cast<Qor::LLiPm::tagRTN>(-1)));
}

TEST(ModelFunctions, BlankPageThresholds)
{
    struct Case {
        long level, bpp, dpi, expected;
    };
    const Case cases[] = {
        // colour, common curve: 484 + (1386-484)*10/30 = 784
        {30, 24, 300, 784},   {30, 24, 600, 784}, // 784*600/600
        {30, 24, 500, 653},                       // 784*500/600 = 653.33
        {30, 24, 1200, 1568},                     // truncated first, then doubled
        {5, 1, 100, 200},                         // 5*400/10
        {30, 8, 300, 266},                        // 168 + 294*10/30
        {0, 8, 200, 0},       {10, 8, 200, 84},   // knot
        {20, 1, 150, 1320},                       // knot
        {50, 24, 240, 1386},                      // knot
        {100, 1, 400, 80000},                     // knot
        {100, 8, 100, 4000},                      // knot, 100 dpi curve
        {15, 8, 100, 73},                         // 50 + (96-50)*5/10 = 73
        {-10, 8, 300, -84},                       // first segment extended below 0
        {150, 8, 200, 13538},                     // 462 + (7000-462)*100/50 = 13538
        {12, 1, 75, 97},                          // (640 + 680*2/10 = 776) * 75/600 = 97
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, GetThresh(c.level, c.bpp, c.dpi, false)) << c.level << " " << c.bpp << " " << c.dpi;
    }
    // The last argument is not used.
    EXPECT_EQ(97, GetThresh(12, 1, 75, true));
}

TEST(ModelFunctions, UnknownBppGivesZeroAndLogs)
{
    qortest::TempRoot root;
    LogResetForTest();
    VsEnableLog(1);
    EXPECT_EQ(0, GetThresh(30, 16, 300, false));
    EXPECT_NE(std::string::npos, qortest::ReadFile(root("/tmp/vs.log")).find("]Unknown bpp! : 16\r\n"));
    LogResetForTest();
}

} // namespace model_functions_test
