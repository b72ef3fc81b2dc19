// The band slant-and-size entry points: the command flow and its refusals,
// the corner placement, the tuning words of the second record, the
// one-call four-line fit, and the straight-line functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

#include "QorIp/size/DetectSize.h"
#include "QorIp/detect/DetectSlantAndSize.h"
#include "QorIp/core/IpAlloc.h"
#include "vs/QorIp/SlantSizeKit.h"
#include "vs/support/FoundCorners.h"
#include "vs/support/SyntheticPage.h"

// A namespace of the file's own: test files share unity translation units.
namespace slantband {

using Qor::tagPOINT;
using qortest::slantsize::BandOf;
using qortest::slantsize::ImageOf;

constexpr int kBadRecord = static_cast<int>(0x80000008UL);
constexpr int kNoMemory = static_cast<int>(0x80000002UL);
constexpr int kBadArg = static_cast<int>(0x80000003UL);

template <class Info> Info NewRecord()
{
    Info r{};
    r.size = sizeof(Info);
    r.ref1x = r.ref1y = r.ref2x = r.ref2y = -1;
    return r;
}

tagSLANTSIZEINFO2 NewRecord2()
{
    auto r = NewRecord<tagSLANTSIZEINFO2>();
    r.threshold0 = r.threshold1 = r.inset = r.window = -1;
    return r;
}

// Releases whatever detector the record holds at the end of the scope.
template <class Info> struct Held {
    Info r;
    explicit Held(Info init) : r(init) {}
    ~Held()
    {
        r.command = SLANTSIZE_CMD_RELEASE;
        Call(nullptr);
    }
    int Call(tagQORIMAGEINFO* image)
    {
        if constexpr (std::is_same_v<Info, tagSLANTSIZEINFO>)
            return DetectSlantAndSize(image, &r);
        else
            return DetectSlantAndSize2(image, &r);
    }
    int Run(long command, tagQORIMAGEINFO* image)
    {
        r.command = command;
        return Call(image);
    }
    // Create, the page in bands, result (with no image).
    int Feed(tagQORIMAGEINFO& page, long bandLines)
    {
        int rc = Run(SLANTSIZE_CMD_CREATE, &page);
        for (long y = 0; rc == 0 && y < page.lHeight; y += bandLines) {
            tagQORIMAGEINFO band = BandOf(page, y, std::min(bandLines, page.lHeight - y));
            rc = Run(y == 0 ? SLANTSIZE_CMD_FIRST : SLANTSIZE_CMD_MID, &band);
        }
        if (rc == 0)
            rc = Run(SLANTSIZE_CMD_LAST, nullptr);
        return rc != 0 ? rc : Run(SLANTSIZE_CMD_RESULT, nullptr);
    }
};

TEST(DetectSlantAndSize, RefusedRecordsAndCommands)
{
    const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(0);
    tagQORIMAGEINFO img = ImageOf(page);
    EXPECT_EQ(DetectSlantAndSize(&img, nullptr), kBadRecord);
    EXPECT_EQ(DetectSlantAndSize2(&img, nullptr), kBadRecord);
    EXPECT_EQ(DetectSlantAndSize3(&img, nullptr), kBadRecord);
    int marker = 0;
    for (long delta : {-static_cast<long>(sizeof(long)), static_cast<long>(sizeof(long))}) {
        auto r = NewRecord<tagSLANTSIZEINFO>();
        r.size += delta;
        r.handle = &marker; // untouched
        r.command = SLANTSIZE_CMD_RELEASE;
        EXPECT_EQ(DetectSlantAndSize(&img, &r), kBadRecord) << delta;
        EXPECT_EQ(r.handle, &marker);
        auto r2 = NewRecord2();
        r2.size += delta;
        r2.handle = &marker;
        r2.command = SLANTSIZE_CMD_RELEASE;
        EXPECT_EQ(DetectSlantAndSize2(&img, &r2), kBadRecord) << delta;
        EXPECT_EQ(r2.handle, &marker);
        EXPECT_EQ(DetectSlantAndSize3(&img, &r2), kBadRecord) << delta;
    }
    // Without a detector: the band and result commands are refused, the
    // release is fine.
    for (long command : {SLANTSIZE_CMD_FIRST, SLANTSIZE_CMD_MID, SLANTSIZE_CMD_LAST, SLANTSIZE_CMD_RESULT}) {
        Held<tagSLANTSIZEINFO> a(NewRecord<tagSLANTSIZEINFO>());
        EXPECT_EQ(a.Run(command, &img), kBadRecord) << command;
        EXPECT_EQ(a.r.handle, nullptr);
        Held<tagSLANTSIZEINFO2> b(NewRecord2());
        EXPECT_EQ(b.Run(command, &img), kBadRecord) << command;
    }
    Held<tagSLANTSIZEINFO> none(NewRecord<tagSLANTSIZEINFO>());
    EXPECT_EQ(none.Run(SLANTSIZE_CMD_RELEASE, nullptr), 0);
    // An unknown command releases the detector.
    for (long command : {-1L, 6L, 100L}) {
        Held<tagSLANTSIZEINFO> h(NewRecord<tagSLANTSIZEINFO>());
        ASSERT_EQ(h.Run(SLANTSIZE_CMD_CREATE, &img), 0);
        ASSERT_NE(h.r.handle, nullptr);
        EXPECT_EQ(h.Run(command, &img), kBadRecord) << command;
        EXPECT_EQ(h.r.handle, nullptr);
    }
}

// Records beyond the layout limits, or whose sizes do not fit a long, are
// refused before anything is allocated or copied: by the one-call fit and
// by every band entry at create and at a band.
TEST(DetectSlantAndSize, RecordsBeyondTheLayoutLimits)
{
    const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(0);
    tagQORIMAGEINFO img = ImageOf(page);
    for (const qortest::slantsize::BadLayout& c : qortest::slantsize::BadLayouts()) {
        tagQORIMAGEINFO bad = qortest::slantsize::WithLayout(img, c);
        auto r3 = NewRecord2();
        EXPECT_EQ(DetectSlantAndSize3(&bad, &r3), kBadArg) << c.what;
        Held<tagSLANTSIZEINFO> create(NewRecord<tagSLANTSIZEINFO>());
        EXPECT_EQ(create.Run(SLANTSIZE_CMD_CREATE, &bad), kBadArg) << c.what;
        EXPECT_EQ(create.r.handle, nullptr) << c.what;
        Held<tagSLANTSIZEINFO2> band(NewRecord2());
        ASSERT_EQ(band.Run(SLANTSIZE_CMD_CREATE, &img), 0) << c.what;
        EXPECT_EQ(band.Run(SLANTSIZE_CMD_FIRST, &bad), kBadArg) << c.what;
        EXPECT_EQ(band.r.handle, nullptr) << c.what;
    }
    // A line window whose ring would pass the limits cannot be made, and a
    // resolution whose default window overflows.
    Held<tagSLANTSIZEINFO2> window(NewRecord2());
    window.r.window = INT32_MAX;
    EXPECT_EQ(window.Run(SLANTSIZE_CMD_CREATE, &img), kNoMemory);
    EXPECT_EQ(window.r.handle, nullptr);
    tagQORIMAGEINFO fine = img;
    fine.lYResolution = LONG_MAX;
    Held<tagSLANTSIZEINFO2> dpi(NewRecord2());
    EXPECT_EQ(dpi.Run(SLANTSIZE_CMD_CREATE, &fine), kBadArg);
    EXPECT_EQ(dpi.r.handle, nullptr);
}

TEST(DetectSlantAndSize, FailingCommandsReleaseTheDetector)
{
    const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(0);
    tagQORIMAGEINFO img = ImageOf(page);
    // A null image at create: no resolutions.
    Held<tagSLANTSIZEINFO> h(NewRecord<tagSLANTSIZEINFO>());
    EXPECT_EQ(h.Run(SLANTSIZE_CMD_CREATE, nullptr), kBadArg);
    EXPECT_EQ(h.r.handle, nullptr);
    // A band of another width.
    ASSERT_EQ(h.Run(SLANTSIZE_CMD_CREATE, &img), 0);
    tagQORIMAGEINFO narrow = BandOf(img, 0, 50);
    narrow.lWidth -= 1;
    EXPECT_EQ(h.Run(SLANTSIZE_CMD_FIRST, &narrow), kBadArg);
    EXPECT_EQ(h.r.handle, nullptr);
    // A 1 x 1 page is taken and falls back to the whole page.
    unsigned char one = 200;
    tagQORIMAGEINFO tiny = img;
    tiny.lpImage = &one;
    tiny.lWidth = tiny.lHeight = tiny.lSync = 1;
    EXPECT_EQ(h.Feed(tiny, 1), 0);
    EXPECT_EQ(h.r.left, 0);
    EXPECT_EQ(h.r.right, 1);
    // No memory for the detector.
    Qor::Ip::IpFailAllocationForTest(1);
    EXPECT_EQ(h.Run(SLANTSIZE_CMD_CREATE, &img), kNoMemory);
    Qor::Ip::IpFailAllocationForTest(0);
    EXPECT_EQ(h.r.handle, nullptr);
}

TEST(DetectSlantAndSize, CreateOverAHeldDetectorReleasesIt)
{
    const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(0);
    tagQORIMAGEINFO img = ImageOf(page);
    Held<tagSLANTSIZEINFO> h(NewRecord<tagSLANTSIZEINFO>());
    ASSERT_EQ(h.Run(SLANTSIZE_CMD_CREATE, &img), 0);
    void* first = h.r.handle;
    ASSERT_EQ(h.Run(SLANTSIZE_CMD_CREATE, &img), 0); // the leak checker sees the first
    EXPECT_NE(h.r.handle, nullptr);
    (void)first;
    Held<tagSLANTSIZEINFO2> h2(NewRecord2());
    ASSERT_EQ(h2.Run(SLANTSIZE_CMD_CREATE, &img), 0);
    ASSERT_EQ(h2.Run(SLANTSIZE_CMD_CREATE, &img), 0);
}

// Whether the four corners lie as their names say.
template <class Info> void ExpectCornersNamed(const Info& r, const char* what)
{
    EXPECT_LT(r.topLeftX, r.topRightX) << what;
    EXPECT_LT(r.bottomLeftX, r.bottomRightX) << what;
    EXPECT_LT(r.topLeftY, r.bottomLeftY) << what;
    EXPECT_LT(r.topRightY, r.bottomRightY) << what;
}

TEST(DetectSlantAndSize, ResultPlacesCornersAtTheCreateResolutions)
{
    struct Case {
        double angle;
        long xdpi, ydpi, bands;
    };
    // Turned either way, so the slant is wide in one and steep in the other
    // labelling; the result command comes without an image.
    const Case cases[] = {
        {0, 300, 300, 64}, {2, 300, 300, 64}, {-2, 300, 300, 1000}, {2, 300, 150, 50}, {-2, 300, 150, 50}};
    for (const Case& c : cases) {
        const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(c.angle, c.xdpi, c.ydpi);
        tagQORIMAGEINFO img = ImageOf(page);
        Held<tagSLANTSIZEINFO> h(NewRecord<tagSLANTSIZEINFO>());
        ASSERT_EQ(h.Feed(img, c.bands), 0) << c.angle;
        ExpectCornersNamed(h.r, "DetectSlantAndSize");
        const tagPOINT tl{static_cast<int32_t>(h.r.topLeftX), static_cast<int32_t>(h.r.topLeftY)};
        const double mmX = c.xdpi / 25.4, mmY = c.ydpi / 25.4;
        EXPECT_LE(std::hypot((tl.x - page.paper.corner[0][0]) / mmX, (tl.y - page.paper.corner[0][1]) / mmY), 3.2)
            << c.angle << " " << c.xdpi << "x" << c.ydpi;
        EXPECT_NEAR(qortest::slantsize::BandSlantDegrees(
                        {static_cast<int32_t>(h.r.slantX), static_cast<int32_t>(h.r.slantY)}, c.xdpi, c.ydpi),
                    c.angle, 0.3);
        if (c.angle == 0) {
            // No slant: the second placement, top-left is P3 (left, leading).
            EXPECT_EQ(h.r.slantX, 1);
            EXPECT_EQ(h.r.slantY, 0);
            EXPECT_EQ(h.r.topLeftX, h.r.bottomLeftX);
            EXPECT_EQ(h.r.topLeftY, h.r.top);
        }
    }
}

// The second record's tuning words reach the detector: each case changes
// one word and looks at what it changes.
TEST(DetectSlantAndSize2, TuningWordsReachTheDetector)
{
    const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(0);
    tagQORIMAGEINFO img = ImageOf(page);
    auto run = [&](void (*adjust)(tagSLANTSIZEINFO2&)) {
        Held<tagSLANTSIZEINFO2> h(NewRecord2());
        adjust(h.r);
        EXPECT_EQ(h.Feed(img, 80), 0);
        return h.r;
    };
    const auto base = run([](tagSLANTSIZEINFO2&) {});
    // Margins (fields 25 to 27) make the fallback when the paper is longer
    // than the page; field 24 is passed on and not used.
    const auto fallback = run([](tagSLANTSIZEINFO2& r) {
        r.paperLength = 100000;
        r.reserved2 = 50;
        r.leadingMargin = 9;
        r.leftMargin = 11;
        r.rightMargin = 13;
        r.window = 5; // field 31: the lines compared are the lines less 4
    });
    EXPECT_EQ(fallback.top, 9);
    EXPECT_EQ(fallback.left, 11);
    EXPECT_EQ(fallback.right, page.width - 13);
    EXPECT_EQ(fallback.bottom, page.height - 4);
    // Field 30: the inset, half of it at the sides.
    const auto noInset = run([](tagSLANTSIZEINFO2& r) { r.inset = 0; });
    EXPECT_EQ(base.topLeftX - noInset.topLeftX, 11 / 2);
    EXPECT_EQ(base.topLeftY - noInset.topLeftY, 11);
    // Fields 28 and 29: nothing exceeds thresholds of 255, so no edge is
    // found and the result falls back to the whole page.
    const auto blind = run([](tagSLANTSIZEINFO2& r) { r.threshold0 = r.threshold1 = 255; });
    EXPECT_EQ(blind.left, 0);
    EXPECT_EQ(blind.top, 0);
    EXPECT_EQ(blind.right, page.width);
    // The first record reads the leading margin from field 24.
    Held<tagSLANTSIZEINFO> one(NewRecord<tagSLANTSIZEINFO>());
    one.r.paperLength = 100000;
    one.r.leadingMargin = 9;
    one.r.reserved2 = 50;
    ASSERT_EQ(one.Feed(img, 80), 0);
    EXPECT_EQ(one.r.top, 9);
}

TEST(DetectSlantAndSize2, UniformBandsAreScannedOnlyWhenAsked)
{
    // The first band lies in the black margin above the sheet; the second
    // starts in the middle of the sheet.  Without noise the margin's lines
    // are uniform.
    const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(0, 300, 300, qortest::PageFormat::Gray, 0);
    tagQORIMAGEINFO img = ImageOf(page);
    const long mid = img.lHeight / 2;
    for (long ask : {0L, 1L}) {
        Held<tagSLANTSIZEINFO2> h(NewRecord2());
        h.r.uniformBands = ask;
        h.r.paperLength = 100000; // falls back: the bottom is the lines compared
        ASSERT_EQ(h.Run(SLANTSIZE_CMD_CREATE, &img), 0);
        tagQORIMAGEINFO first = BandOf(img, 0, 20), rest = BandOf(img, mid, img.lHeight - mid);
        ASSERT_EQ(h.Run(SLANTSIZE_CMD_FIRST, &first), 0);
        ASSERT_EQ(h.Run(SLANTSIZE_CMD_LAST, &rest), 0);
        ASSERT_EQ(h.Run(SLANTSIZE_CMD_RESULT, nullptr), 0);
        const long window = 300 * 10 / 254;
        EXPECT_EQ(h.r.bottom, (ask ? 20 : 0) + (img.lHeight - mid) - window + 1) << ask;
    }
}

TEST(DetectSlantAndSize3, FitsFourLinesToABrightPageOnBlack)
{
    for (double angle : {0.0, 2.0, -3.0}) {
        const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(angle);
        tagQORIMAGEINFO img = ImageOf(page);
        auto r = NewRecord2();
        r.left = 12345; // not written
        ASSERT_EQ(DetectSlantAndSize3(&img, &r), 0) << angle;
        const double mm = 300 / 25.4;
        const long got[4][2] = {{r.topLeftX, r.topLeftY},
                                {r.topRightX, r.topRightY},
                                {r.bottomRightX, r.bottomRightY},
                                {r.bottomLeftX, r.bottomLeftY}};
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(std::hypot(got[i][0] - page.paper.corner[i][0], got[i][1] - page.paper.corner[i][1]) / mm, 2.0)
                << angle << " corner " << i << ": " << got[i][0] << "," << got[i][1];
        EXPECT_EQ(r.left, 12345);
    }
}

TEST(DetectSlantAndSize3, RefusedImages)
{
    auto r = NewRecord2();
    // A 1-bit page has no gray form.
    std::vector<unsigned char> bits(16 * 16 / 8, 0);
    tagQORIMAGEINFO bin{};
    bin.ulSize = sizeof bin;
    bin.lpImage = bits.data();
    bin.lWidth = bin.lHeight = 16;
    bin.lSync = 2;
    bin.lBps = bin.lSpp = 1;
    bin.lXResolution = bin.lYResolution = 300;
    EXPECT_EQ(DetectSlantAndSize3(&bin, &r), kNoMemory);
    EXPECT_EQ(DetectSlantAndSize3(nullptr, &r), kNoMemory);
    // An all-black page: no paper point.
    std::vector<unsigned char> dark(40 * 40, 10);
    tagQORIMAGEINFO gray = bin;
    gray.lpImage = dark.data();
    gray.lWidth = gray.lHeight = gray.lSync = 40;
    gray.lBps = 8;
    EXPECT_EQ(DetectSlantAndSize3(&gray, &r), kStraightNoPoint);
    // A 1 x 1 bright page: at offset 0 both points of the top side are the
    // same one (5); the last offset looks outside the image (1).
    unsigned char one = 250;
    gray.lpImage = &one;
    gray.lWidth = gray.lHeight = gray.lSync = 1;
    EXPECT_EQ(DetectSlantAndSize3(&gray, &r), kStraightNoPoint);
    CImg::tagIMGSET dotSet{&one, 1, 1, 1, 300, 300, 8, 0};
    std::unique_ptr<CImg> dot(CImg::Set(dotSet));
    tagSTRAIGHT top{};
    EXPECT_EQ(GetTopStraight(top, dot.get(), 0), kStraightSamePoint);
}

// ---- straight lines ----

tagSTRAIGHT Through(tagPOINT p, tagPOINT q)
{
    tagSTRAIGHT s{};
    EXPECT_EQ(CalcStraight(s, p, q), kStraightOk);
    return s;
}

TEST(Straight, LineThroughTwoPoints)
{
    tagSTRAIGHT s{};
    tagPOINT p{3, 4}, q{3, 4};
    EXPECT_EQ(CalcStraight(s, p, q), kStraightSamePoint);
    s = Through({10, 5}, {10, 50});
    EXPECT_EQ(s.kind, STRAIGHT_VERTICAL);
    EXPECT_EQ(s.vertical, 10);
    s = Through({0, 5}, {0, 50}); // the left border is a vertical line too
    EXPECT_EQ(s.kind, STRAIGHT_VERTICAL);
    EXPECT_EQ(s.vertical, 0);
    s = Through({5, 0}, {50, 0});
    EXPECT_EQ(s.kind, STRAIGHT_HORIZONTAL);
    EXPECT_EQ(s.horizontal, 0);
    s = Through({0, 10}, {4, 18});
    EXPECT_EQ(s.kind, STRAIGHT_SLOPED);
    EXPECT_DOUBLE_EQ(s.slope, 2);
    EXPECT_DOUBLE_EQ(s.intercept, 10);
    EXPECT_EQ(SetXGetY(s, 7), 24);
    s = Through({0, 0}, {3, 1});
    EXPECT_EQ(SetXGetY(s, 2), 0); // 0.67 truncated
}

TEST(Straight, Crossings)
{
    struct Case {
        const char* what;
        tagSTRAIGHT a, b;
        int rc;
        tagPOINT pt;
    };
    const tagSTRAIGHT diagonal = Through({0, 0}, {1, 1});
    const tagSTRAIGHT steep = Through({0, 10}, {1, 12}); // y = 2x + 10
    const tagSTRAIGHT h20 = Through({0, 20}, {5, 20});
    const tagSTRAIGHT h0 = Through({3, 0}, {5, 0});
    const tagSTRAIGHT v0 = Through({0, 3}, {0, 5});
    const tagSTRAIGHT v7 = Through({7, 3}, {7, 5});
    const tagSTRAIGHT nearly = Through({0, 0}, {1000000, 1000001});
    const Case cases[] = {
        {"sloped and horizontal", diagonal, h20, 0, {20, 20}},
        {"horizontal and sloped", h20, diagonal, 0, {20, 20}},
        {"sloped and the top border", steep, h0, 0, {-5, 0}},
        {"the left border and sloped", v0, steep, 0, {0, 10}},
        {"vertical and horizontal", v7, h20, 0, {7, 20}},
        {"the two borders", h0, v0, 0, {0, 0}},
        {"two sloped", diagonal, steep, 0, {-10, -10}},
        {"two horizontal", h20, h0, kStraightSameAxis, {}},
        {"two vertical", v0, v7, kStraightSameAxis, {}},
        {"parallel", diagonal, Through({0, 5}, {1, 6}), kStraightParallel, {}},
        {"crossing beyond 32 bits", diagonal, Through({0, 3000}, {1000000, 1003000}), kStraightParallel, {}},
        {"crossing far but inside", diagonal, nearly, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        tagSTRAIGHT a = c.a, b = c.b;
        tagPOINT pt{-99, -99};
        EXPECT_EQ(CalcPointFrom2Straights(a, b, pt), c.rc) << c.what;
        if (c.rc == 0) {
            EXPECT_EQ(pt.x, c.pt.x) << c.what;
            EXPECT_EQ(pt.y, c.pt.y) << c.what;
        }
    }
    // A hand-made sloped line without slope never divides by it.
    tagSTRAIGHT flat{};
    tagSTRAIGHT h = h20;
    tagPOINT pt{};
    EXPECT_EQ(CalcPointStraightandXParallel(flat, h, pt), kStraightParallel);
}

TEST(Straight, EdgePointsAndDrawing)
{
    // 12 x 10 gray, dark, with a bright block over columns 3..8, lines 2..6.
    std::vector<unsigned char> px(12 * 10, 10);
    for (int y = 2; y <= 6; ++y)
        for (int x = 3; x <= 8; ++x)
            px[static_cast<std::size_t>(y * 12 + x)] = 200;
    CImg::tagIMGSET set{px.data(), 12, 10, 12, 300, 300, 8, 0};
    std::unique_ptr<CImg> img(CImg::Set(set));
    ASSERT_TRUE(img);
    tagPOINT p{};
    EXPECT_EQ(GetTopPoint(img.get(), p, 4), 0);
    EXPECT_EQ(p.y, 2);
    EXPECT_EQ(GetBottomPoint(img.get(), p, 4), 0);
    EXPECT_EQ(p.y, 6);
    EXPECT_EQ(GetLeftPoint(img.get(), p, 3), 0);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(GetRightPoint(img.get(), p, 3), 0);
    EXPECT_EQ(p.x, 8);
    EXPECT_EQ(GetTopPoint(img.get(), p, 0), kStraightNoPoint);
    EXPECT_EQ(GetLeftPoint(img.get(), p, 9), kStraightNoPoint);
    EXPECT_EQ(GetTopPoint(img.get(), p, 40), kStraightNoPoint); // outside the image
    EXPECT_EQ(GetTopPoint(nullptr, p, 4), kStraightNoPoint);
    // The four sides of the block.
    tagSTRAIGHT t{}, b{}, l{}, r{};
    ASSERT_EQ(GetPaperLine(t, b, l, r, img.get()), 0);
    auto info = NewRecord2();
    ASSERT_EQ(CalcSlantFrom4Straight(t, b, l, r, &info), 0);
    EXPECT_EQ(info.topLeftX, 3);
    EXPECT_EQ(info.topLeftY, 2);
    EXPECT_EQ(info.bottomRightX, 8);
    EXPECT_EQ(info.bottomRightY, 6);
    // Drawing marks the line across the image, and nothing outside it.
    tagSTRAIGHT d = Through({0, 0}, {2, 1});
    DebugDrawStraight(img.get(), d);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[12 * 5 + 11], 255); // x 11: y 5
    tagSTRAIGHT v = Through({11, 0}, {11, 1});
    DebugDrawStraight(img.get(), v);
    EXPECT_EQ(px[12 * 9 + 11], 255);
    tagSTRAIGHT far = Through({0, 1000}, {1, 1000});
    DebugDrawStraight(img.get(), far);
    DebugDrawStraight(nullptr, far);
}

} // namespace slantband
