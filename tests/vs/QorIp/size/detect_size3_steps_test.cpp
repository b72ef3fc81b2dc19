// The simplex size detector's result steps on hand-made edge rows: the
// slant of one edge, the agreement of the top and bottom candidates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "QorIp/size/DetectSize3.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace detect_size3_steps_test {

using Opt = CDetectSize3::tagOPTION;

constexpr double kPi = 3.14159265358979323846;
constexpr int kBorderRow = 4;
constexpr int kShadowRow = 5;

// A detector at 300 dpi over a uniform page of w x h pixels, fed whole:
// the rows stay empty and the scanner's count is h - 16 (n = 17).
struct Fed {
    std::vector<unsigned char> pixels;
    CDetectSize3 d;
    Fed(long w, long h, void (*adjust)(Opt&) = nullptr) : pixels(static_cast<std::size_t>(w * h), 180)
    {
        CImg::tagIMGSET set{pixels.data(), w, h, w, 300, 300, 8, 0};
        Opt o{};
        o.size = sizeof(Opt);
        o.sensor1x = o.sensor1y = o.sensor2x = o.sensor2y = -1;
        o.lowThreshold = o.highThreshold = -1;
        o.inset = 0;
        o.lineDistance = o.runCap = o.darkLevel = -1;
        if (adjust != nullptr)
            adjust(o);
        EXPECT_EQ(d.Initialize(set, o), 0);
        EXPECT_EQ(d.first(set), 0);
    }
};

// Profiles of 600 columns at 300 dpi: the median window is 11 columns, the
// shortest trusted segment 118 columns, nothing above line 30 is trusted.
TEST(DetectSize3Steps, SlantOfOneEdge)
{
    struct Case {
        const char* what;
        int32_t (*y)(int32_t x);
        int32_t width;
        bool found;
        Qor::tagPOINT slant;
    };
    const Case cases[] = {
        // A flat extreme as long as both sides: no slant.
        {"flat", [](int32_t) { return 100; }, 600, true, {599, 0}},
        // Apex at 300, slope 1: the median lifts the apex to a flat 103
        // over columns 297..303; the left arm (0..297) beats the right
        // (303..599), and a left arm gives (dy, dx).
        {"V", [](int32_t x) { return 100 + std::abs(x - 300); }, 600, true, {297, 297}},
        // Arms of 100 columns are all shorter than 10 mm.
        {"short arms", [](int32_t x) { return 100 + std::abs(x - 100) / 5; }, 200, false, {0, 0}},
    };
    for (const Case& c : cases) {
        Fed f(c.width, 40);
        std::vector<int32_t> row(static_cast<std::size_t>(c.width));
        for (int32_t x = 0; x < c.width; ++x)
            row[static_cast<std::size_t>(x)] = c.y(x);
        Qor::tagPOINT slant{0, 0};
        int32_t first = -5, last = -5;
        EXPECT_EQ(f.d.calc_slant_and_width_core(row, true, slant, first, last), c.found) << c.what;
        EXPECT_EQ(first, 0) << c.what;
        EXPECT_EQ(last, c.width - 1) << c.what;
        if (c.found) {
            EXPECT_EQ(slant.x, c.slant.x) << c.what;
            EXPECT_EQ(slant.y, c.slant.y) << c.what;
        }
    }
    Fed f(10, 40);
    std::vector<int32_t> none(10, -1);
    Qor::tagPOINT slant{0, 0};
    int32_t first = 0, last = 0;
    EXPECT_FALSE(f.d.calc_slant_and_width_core(none, true, slant, first, last));
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, -1);
}

// A straight top edge and a bottom edge turned by the given angle: within
// about 1 degree they confirm each other, beyond about 6 degrees there is
// no slant, in between the top slant stands unconfirmed.
TEST(DetectSize3Steps, CandidatesAgree)
{
    struct Case {
        double degrees;
        bool confirmed;
        bool slanted;
    };
    for (const Case c : {Case{0.9, true, true}, Case{3, false, true}, Case{7, false, false}}) {
        const int32_t w = 3000;
        Fed f(w, 1200);
        auto& top = f.d.rowForTest(kBorderRow);
        auto& bottom = f.d.rowForTest(kShadowRow);
        const double k = std::tan(c.degrees * kPi / 180);
        for (int32_t x = 0; x < w; ++x) {
            top[static_cast<std::size_t>(x)] = 200;
            bottom[static_cast<std::size_t>(x)] = 800 + static_cast<int32_t>(std::lround(x * k));
        }
        f.d.calc_slant_and_rect();
        const Qor::tagPOINT s = f.d.slantForTest();
        EXPECT_EQ(f.d.confirmedForTest(), c.confirmed) << c.degrees;
        if (c.slanted) {
            EXPECT_EQ(s.x, w - 1) << c.degrees;
            EXPECT_EQ(s.y, 0) << c.degrees;
        } else {
            EXPECT_EQ(s.x, 1) << c.degrees;
            EXPECT_EQ(s.y, 0) << c.degrees;
        }
        const Qor::tagPOINT b = f.d.candidatesForTest()[1];
        EXPECT_NEAR(std::atan2(b.y, b.x) * 180 / kPi, c.degrees, 0.05) << b.x << "," << b.y;
    }
}

// The plausibility checks, each failing alone, on a 600 x 1000 page at
// 300 dpi (n = 17, 984 comparisons, 10 mm = 118 pixels) with
// margins left 5, right 7, top 3.  The found paper: no slant worth turning,
// rectangle left 50, top 100, right 550, bottom 960.
struct Verdict {
    Qor::tagPOINT slant;
    int32_t left, bottom, right, top;
};

constexpr Verdict kStands{{1000, 0}, 50, 960, 550, 100};
constexpr Verdict kFull{{1, 0}, 5, 984, 593, 3};
constexpr Verdict kSlantOnly{{1, 0}, 50, 960, 550, 3};

TEST(DetectSize3Steps, PlausibilityChecksAndRollBacks)
{
    struct Case {
        const char* what;
        bool refTop;
        int32_t p0x; // bottom-left x (560 breaks the inner order)
        int32_t bottom;
        int32_t paperLength;
        int32_t bottomMargin;
        int32_t sensorY;  // -1: sensors off; both sensors at column 300
        int32_t rowValue; // the reference row's value over 50..549
        Verdict expected;
    };
    const Case cases[] = {
        {"all pass", true, 50, 960, 0, 0, 150, 100, kStands},
        {"inner order", true, 560, 960, 0, 0, -1, 100, kFull},
        {"paper longer than scanned", true, 50, 960, 2000, 0, -1, 100, kFull},
        {"bottom reference without bottom margin", false, 50, 960, 0, 0, -1, 960, kFull},
        {"sensors off the top edge", true, 50, 960, 0, 0, 500, 100, kSlantOnly},
        {"border row off the line", true, 50, 960, 0, 0, -1, 400, kSlantOnly},
        {"shadow row off the line", false, 50, 960, 0, 60, -1, 500, kFull},
        // Paper ending well inside the scan stands before the later checks.
        {"short paper stands", true, 50, 800, 0, 0, 500, 400, {{1000, 0}, 50, 800, 550, 100}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> pixels(600 * 1000, 180);
        CImg::tagIMGSET set{pixels.data(), 600, 1000, 600, 300, 300, 8, 0};
        Opt o{};
        o.size = sizeof(Opt);
        o.sensor1x = o.sensor2x = c.sensorY < 0 ? -1 : 300;
        o.sensor1y = o.sensor2y = c.sensorY;
        o.paperLength = c.paperLength;
        o.bottomMargin = c.bottomMargin;
        o.topMargin = 3;
        o.leftMargin = 5;
        o.rightMargin = 7;
        o.lowThreshold = o.highThreshold = -1;
        o.inset = 0;
        o.lineDistance = o.runCap = o.darkLevel = -1;
        CDetectSize3 d;
        ASSERT_EQ(d.Initialize(set, o), 0);
        ASSERT_EQ(d.first(set), 0);
        ASSERT_EQ(d.counter(), 984);
        auto& row = d.rowForTest(c.refTop ? kBorderRow : kShadowRow);
        std::fill(row.begin() + 50, row.begin() + 550, c.rowValue);
        d.setRectForTest(50, c.bottom, 550, 100);
        d.setSlantForTest({1000, 0}, true, c.refTop);
        d.setPointsForTest({Qor::tagPOINT{c.p0x, c.bottom}, Qor::tagPOINT{550, c.bottom}, Qor::tagPOINT{550, 100},
                            Qor::tagPOINT{50, 100}});
        CDetectSize3::tagDETECTSIZEINFO info{};
        d.make_result(info);
        const Verdict& e = c.expected;
        EXPECT_EQ(info.slant.x, e.slant.x) << c.what;
        EXPECT_EQ(info.slant.y, e.slant.y) << c.what;
        EXPECT_EQ(info.left, e.left) << c.what;
        EXPECT_EQ(info.bottom, e.bottom) << c.what;
        EXPECT_EQ(info.right, e.right) << c.what;
        EXPECT_EQ(info.top, e.top) << c.what;
        if (e.slant.x == 1) {
            const Qor::tagPOINT corners[4] = {
                {e.left, e.bottom}, {e.right, e.bottom}, {e.right, e.top}, {e.left, e.top}};
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(info.pt[i].x, corners[i].x) << c.what << " P" << i;
                EXPECT_EQ(info.pt[i].y, corners[i].y) << c.what << " P" << i;
            }
        }
    }
}

// Corners of a (50, 1) slant from two columns of each edge, confirmed and
// away from the page's borders, without and with an inset, against
// detect_size3_corners.py beside this test.  The inset's terms are each
// truncated: 25 moves P0's y by -50, where the whole move (1 - 100) * 25 / 50
// would give -49.
TEST(DetectSize3Steps, CornersOfASlantedRectangle)
{
    struct Case {
        int32_t inset;
        Qor::tagPOINT expected[4];
    };
    const Case cases[] = {
        {0, {{94, 808}, {497, 816}, {511, 109}, {108, 101}}},
        {25, {{120, 758}, {473, 766}, {486, 134}, {133, 126}}},
    };
    for (const Case& c : cases) {
        static int32_t inset;
        inset = c.inset;
        Fed f(600, 1000, [](Opt& o) { o.inset = inset; });
        auto& top = f.d.rowForTest(kBorderRow);
        auto& bottom = f.d.rowForTest(kShadowRow);
        top[100] = 102;
        top[499] = 110;
        bottom[100] = 810;
        bottom[499] = 818;
        f.d.setRectForTest(100, 800, 500, 100);
        f.d.setSlantForTest({50, 1}, true, true);
        f.d.calc_points();
        const auto& got = f.d.pointsForTest();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(got[static_cast<std::size_t>(i)].x, c.expected[i].x) << "inset " << c.inset << " P" << i;
            EXPECT_EQ(got[static_cast<std::size_t>(i)].y, c.expected[i].y) << "inset " << c.inset << " P" << i;
        }
    }
}

// Paper of 900 mm or more gets no slant however clear its edges; with the
// shadow on top and no bottom edge both candidates are the top's, and the
// slant stands unconfirmed.
TEST(DetectSize3Steps, LongPaperAndMissingBottomEdge)
{
    const int32_t w = 3000;
    const double k = std::tan(2 * kPi / 180);
    {
        Fed f(w, 1200, [](Opt& o) { o.paperLength = 10629; }); // 900 mm at 300 dpi
        auto& top = f.d.rowForTest(kBorderRow);
        auto& bottom = f.d.rowForTest(kShadowRow);
        for (int32_t x = 0; x < w; ++x) {
            top[static_cast<std::size_t>(x)] = 200 + static_cast<int32_t>(std::lround(x * k));
            bottom[static_cast<std::size_t>(x)] = 900 + static_cast<int32_t>(std::lround(x * k));
        }
        f.d.calc_slant_and_rect();
        EXPECT_EQ(f.d.slantForTest().x, 1);
        EXPECT_EQ(f.d.slantForTest().y, 0);
        EXPECT_FALSE(f.d.confirmedForTest());
    }
    {
        Fed f(w, 1200, [](Opt& o) { o.shadowAtTop = 1; });
        auto& top = f.d.rowForTest(kShadowRow);
        for (int32_t x = 0; x < w; ++x)
            top[static_cast<std::size_t>(x)] = 200 + static_cast<int32_t>(std::lround(x * k));
        f.d.calc_slant_and_rect();
        const auto& c = f.d.candidatesForTest();
        EXPECT_EQ(c[0].x, c[1].x);
        EXPECT_EQ(c[0].y, c[1].y);
        EXPECT_EQ(f.d.slantForTest().x, c[0].x);
        EXPECT_EQ(f.d.slantForTest().y, c[0].y);
        EXPECT_FALSE(f.d.confirmedForTest());
        EXPECT_TRUE(f.d.referenceIsTopForTest());
        // A top edge falling to the right, found on its right-hand part.
        EXPECT_NEAR(std::atan2(c[0].y, c[0].x) * 180 / kPi, 2, 0.05) << c[0].x << "," << c[0].y;
    }
}

} // namespace detect_size3_steps_test
