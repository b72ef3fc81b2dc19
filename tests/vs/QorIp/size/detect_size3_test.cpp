// The simplex size detector: refused input, the fallbacks of a page without
// edges, and small hand-made pages.
#include <gtest/gtest.h>

#include <climits>

#include <vector>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/size/DetectSize3.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace detect_size3_test {

using Qor::Ip::kDetectHrBadArg;
using Qor::Ip::kDetectHrNoMemory;
using Opt = CDetectSize3::tagOPTION;
using Info = CDetectSize3::tagDETECTSIZEINFO;

// Value-initialisation leaves fields not named here at zero, so paperLength and the margins start
// at 0. Each test takes this accepted option and changes only the fields it is about.
Opt Option()
{
    Opt o{};
    // Initialize compares this with the exact record size: 76 is accepted, while 75 and 77 are
    // refused.
    o.size = sizeof(Opt);
    o.sensor1x = o.sensor1y = o.sensor2x = o.sensor2y = -1;
    o.lowThreshold = 10;
    o.highThreshold = 50;
    o.inset = 0;
    o.lineDistance = o.runCap = o.darkLevel = -1;
    return o;
}

// The caller has to fill in the size before asking for a result; the call on a whole image refuses
// a record that gives another one.
Info NewInfo()
{
    Info i{};
    i.size = sizeof(Info);
    return i;
}

// A uniform gray page of w x h pixels at 300 dpi.
struct Flat {
    // Must stay declared before set: members are initialised in declaration order, and set takes
    // its pointer from this vector. A copied Flat would still point into the first one's pixels.
    std::vector<unsigned char> pixels;
    CImg::tagIMGSET set;
    // Lines are packed without padding, so sync is the width times the bytes per pixel: 40 columns
    // at 24 bits give 120.
    Flat(long w, long h, long bpp = 8, unsigned long order = 0)
        : pixels(static_cast<std::size_t>(w * h * (bpp / 8)), 180), set{pixels.data(), w,   h,   w * (bpp / 8),
                                                                        300,           300, bpp, order}
    {}
};

TEST(DetectSize3, InitializeRefusesBadOptionAndGeometry)
{
    struct Case {
        const char* what;
        int32_t optionSize;
        long width, xdpi, ydpi;
        long expected;
    };
    // Each refused row differs from the good one in a single field, so a failure names the check.
    // Width 0 is answered with the out-of-memory code, unlike a negative width.
    const Case cases[] = {
        {"option size 75", 75, 40, 300, 300, kDetectHrBadArg},
        {"option size 77", 77, 40, 300, 300, kDetectHrBadArg},
        {"x resolution 0", 76, 40, 0, 300, kDetectHrBadArg},
        {"y resolution 0", 76, 40, 300, 0, kDetectHrBadArg},
        {"negative width", 76, -4, 300, 300, kDetectHrBadArg},
        {"width 0", 76, 0, 300, 300, kDetectHrNoMemory},
        // Resolutions past 32 bits, which the millimetre lengths multiply.
        {"x resolution past 32 bits", 76, 40, 1L << 40, 300, kDetectHrBadArg},
        {"y resolution past 32 bits", 76, 40, 300, LONG_MAX, kDetectHrBadArg},
        {"good", 76, 40, 300, 300, 0},
    };
    for (const Case& c : cases) {
        // The buffer is built from good dimensions and only the description is altered afterwards;
        // a width of -4 passed to Flat would ask the vector for a huge size.
        Flat page(40, 10);
        page.set.width = c.width;
        page.set.xdpi = c.xdpi;
        page.set.ydpi = c.ydpi;
        Opt o = Option();
        o.size = c.optionSize;
        CDetectSize3 d;
        EXPECT_EQ(d.Initialize(page.set, o), c.expected) << c.what;
    }
}

TEST(DetectSize3, BandsUnlikeThePageAreRefusedUnread)
{
    struct Case {
        const char* what;
        void (*spoil)(CImg::tagIMGSET&);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    const Case cases[] = {
        {"another width", [](CImg::tagIMGSET& s) { s.width = 39; }},
        {"another depth", [](CImg::tagIMGSET& s) { s.bpp = 24; }},
        {"another x resolution", [](CImg::tagIMGSET& s) { s.xdpi = 600; }},
        {"another y resolution", [](CImg::tagIMGSET& s) { s.ydpi = 600; }},
        {"lines without pixels", [](CImg::tagIMGSET& s) { s.img = nullptr; }},
        {"short lines", [](CImg::tagIMGSET& s) { s.sync = 39; }},
        {"negative height", [](CImg::tagIMGSET& s) { s.height = -1; }},
    };
    for (const Case& c : cases) {
        Flat page(40, 30);
        Opt o = Option();
        CDetectSize3 d;
        ASSERT_EQ(d.Initialize(page.set, o), 0);
        // The detector already holds the page's geometry, so spoiling this copy makes the band
        // disagree with it.
        CImg::tagIMGSET band = page.set;
        c.spoil(band);
        EXPECT_EQ(d.first(band), kDetectHrBadArg) << c.what;
        EXPECT_EQ(d.mid(band), kDetectHrBadArg) << c.what;
        // Had the 30 lines been taken, the count would be 30 - 17 + 1 = 14.
        EXPECT_EQ(d.counter(), 0) << c.what;
    }
}

TEST(DetectSize3, ColourBandOfTheOtherOrderIsRefused)
{
    // Same width, depth and line length as the band below, which leaves the pixel order as the
    // only difference.
    Flat page(40, 30, 24, 0);
    Opt o = Option();
    CDetectSize3 d;
    ASSERT_EQ(d.Initialize(page.set, o), 0);
    CImg::tagIMGSET band = page.set;
    band.pixelorder = 1;
    EXPECT_EQ(d.first(band), kDetectHrBadArg);
}

TEST(DetectSize3, NothingBeforeInitialize)
{
    Flat page(40, 30);
    CDetectSize3 d;
    Opt o = Option();
    // Record and option are both well formed, so the refusal can only come from the missing
    // Initialize.
    Info info = NewInfo();
    EXPECT_EQ(d.first(page.set), kDetectHrBadArg);
    EXPECT_EQ(d.result(info, o), kDetectHrBadArg);
}

TEST(DetectSize3, WholeImageResultChecksTheRecordSize)
{
    Flat page(40, 30);
    Opt o = Option();
    for (int32_t size : {59, 61}) {
        // A new detector for each size keeps one refusal from influencing the next. This form of
        // result needs no earlier Initialize, as it takes the image and the option itself.
        CDetectSize3 d;
        Info info = NewInfo();
        info.size = size;
        EXPECT_EQ(d.result(page.set, info, o), kDetectHrBadArg) << size;
    }
    CDetectSize3 d;
    Opt bad = Option();
    bad.size = 75;
    Info info = NewInfo();
    EXPECT_EQ(d.result(page.set, info, bad), kDetectHrBadArg);
}

TEST(DetectSize3, LastWithAnEmptySetReadsNothing)
{
    Flat page(40, 30);
    Opt o = Option();
    CDetectSize3 d;
    ASSERT_EQ(d.Initialize(page.set, o), 0);
    CImg::tagIMGSET none{};
    EXPECT_EQ(d.last(none), 0);
    // first and mid refuse lines without pixels, but last takes them as an empty closing band and
    // returns 0.
    CImg::tagIMGSET nullWithLines = page.set;
    nullWithLines.img = nullptr;
    EXPECT_EQ(d.last(nullWithLines), 0);
    EXPECT_EQ(d.counter(), 0);
}

// A page without edges ends in the fallback: no slant, the rectangle of the
// empty rows (left = right = 0, top = bottom = -1), which stands when the
// paper ended well inside the scanned length, and the margin rectangle when
// the known paper length is longer than what was scanned.
TEST(DetectSize3, UniformPageFallsBack)
{
    Flat page(40, 200); // 300 dpi: n = 17, 184 comparisons
    {
        CDetectSize3 d;
        Opt o = Option();
        Info info = NewInfo();
        ASSERT_EQ(d.result(page.set, info, o), 0);
        EXPECT_EQ(d.counter(), 200 - 17 + 1);
        EXPECT_EQ(info.slant.x, 1);
        EXPECT_EQ(info.slant.y, 0);
        for (const auto& p : info.pt) {
            EXPECT_EQ(p.x, 0);
            EXPECT_EQ(p.y, -1);
        }
        EXPECT_EQ(info.left, 0);
        EXPECT_EQ(info.right, 0);
        EXPECT_EQ(info.bottom, -1);
        // The corners above keep y = -1 while top reads 0, so top is not a plain copy of a
        // corner's y; bottom does stay at -1.
        EXPECT_EQ(info.top, 0);
    }
    {
        CDetectSize3 d;
        Opt o = Option();
        // Longer than the 184 lines compared, which selects the margin rectangle.
        o.paperLength = 1000;
        o.leftMargin = 3;
        o.rightMargin = 5;
        o.topMargin = 2;
        Info info = NewInfo();
        ASSERT_EQ(d.result(page.set, info, o), 0);
        EXPECT_EQ(info.left, 3);
        // 40 columns less the right margin of 5.
        EXPECT_EQ(info.right, 35);
        EXPECT_EQ(info.top, 2);
        // The bottom comes from the 184 comparisons, not from the page's 200 lines; the bottom
        // margin is 0 here.
        EXPECT_EQ(info.bottom, 184);
        // Points 0 and 2 are the bottom-left and top-right corners, and this diagonal fixes the
        // whole rectangle.
        EXPECT_EQ(info.pt[0].x, 3);
        EXPECT_EQ(info.pt[0].y, 184);
        EXPECT_EQ(info.pt[2].x, 35);
        EXPECT_EQ(info.pt[2].y, 2);
    }
}

// Tiny pages and pages shorter than the comparison window compare nothing
// and still give a result.
TEST(DetectSize3, TinyPagesGiveTheFallback)
{
    struct Case {
        long w, h;
    };
    // 16 lines are one short of the window of 17, and 17 lines give exactly one comparison.
    for (const Case c : {Case{1, 1}, Case{40, 16}, Case{2, 17}}) {
        Flat page(c.w, c.h);
        CDetectSize3 d;
        Opt o = Option();
        Info info = NewInfo();
        ASSERT_EQ(d.result(page.set, info, o), 0) << c.w << "x" << c.h;
        // The plain formula would turn negative for the shortest page: 1 - 16 = -15.
        EXPECT_EQ(d.counter(), c.h >= 17 ? c.h - 16 : 0);
        EXPECT_EQ(info.slant.x, 1);
        EXPECT_EQ(info.slant.y, 0);
    }
}

TEST(DetectSize3, TooLongPaper)
{
    Flat page(40, 30); // 300 dpi: 900 mm is 10629 lines
    struct Case {
        int32_t length;
        bool tooLong;
    };
    // 900 * 300 / 25.4 is 10629.9, cut to 10629, and that length already counts as too long. Zero
    // and negative lengths do not.
    for (const Case c : {Case{0, false}, Case{10628, false}, Case{10629, true}, Case{-5, false}}) {
        CDetectSize3 d;
        Opt o = Option();
        o.paperLength = c.length;
        // The limit depends on the resolution and the length handed over here; no band has to be
        // fed before asking.
        ASSERT_EQ(d.Initialize(page.set, o), 0);
        EXPECT_EQ(d.IsTooLongPaper(), c.tooLong) << c.length;
    }
}

} // namespace detect_size3_test
