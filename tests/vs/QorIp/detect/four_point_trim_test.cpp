// Four-point trimming, the trim decision, the image-set conversion, the
// two-sided code mapping and the result dump of the slant-and-size
// detector, each against values worked by hand (the micrometre case from
// four_point_trim_golden.py).
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "QorIp/detect/DetectSlantAndSizeOneRadiateEx.h"
#include "QorIp/core/QorLogger.h"
#include "support/TempRoot.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace four_point_trim_test {

namespace {

using Qor::tagPOINT;

struct Quad {
    tagPOINT p[4];
};

bool Same(const Quad& a, const Quad& b)
{
    for (int i = 0; i < 4; ++i)
        if (a.p[i].x != b.p[i].x || a.p[i].y != b.p[i].y)
            return false;
    return true;
}

std::string Text(const Quad& q)
{
    std::string s;
    for (const tagPOINT& p : q.p)
        s += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
    return s;
}

// A straight rectangle 100..1000 x 200..1500 laid out for a wide slant:
// P0 bottom-left, P1 bottom-right, P2 top-right, P3 top-left.
const Quad kWide{{{100, 1500}, {1000, 1500}, {1000, 200}, {100, 200}}};
// The steep layout: P0 top-left, P1 bottom-left, P2 bottom-right, P3 top-right.
const Quad kSteep{{{100, 100}, {100, 1500}, {900, 1500}, {900, 100}}};

TEST(TrimFourPoint, PixelForm)
{
    struct Case {
        const char* name;
        Quad in;
        long margins[4]; // top, left, right, bottom
        tagPOINT slant;
        Quad want;
    };
    const Case cases[] = {
        // 300 dpi defaults with the top doubled: every corner moves in by its margins.
        {"straight", kWide, {22, 11, 11, 11}, {1, 0}, {{{111, 1489}, {989, 1489}, {989, 222}, {111, 222}}}},
        {"no slant: half margins",
         kWide,
         {22, 11, 11, 11},
         {0, 0},
         {{{105, 1495}, {995, 1495}, {995, 211}, {105, 211}}}},
        // (c, s) = (4, -3), w = 5: top-left (10, 20) -> ((40 + 60) / 5, (-30 + 80) / 5).
        {"steep (3, 4)", kSteep, {20, 10, 10, 20}, {3, 4}, {{{120, 110}, {96, 1478}, {880, 1490}, {904, 122}}}},
        {"crossing keeps all", kWide, {900, 600, 600, 900}, {1, 0}, kWide},
        // Margins are the caller's words: a margin times an axis passes a
        // long, and the corners, moved past every image, cross.
        {"margins of a long", kSteep, {LONG_MAX, LONG_MAX, LONG_MAX, LONG_MAX}, {3, 4}, kSteep},
        {"margins of a long, wide", kWide, {LONG_MIN, LONG_MAX, LONG_MIN, LONG_MAX}, {7, 2}, kWide},
        // The longest slant: its length, sqrt(2^63), held to a 32-bit word
        // is w = 2^31 - 1, and each move is the offset turned by 45 degrees
        // and grown by 2^31 / w, just above 1: top-left (11, 22) moves by
        // (11, -33), top-right (-11, 22) by (33, -11), bottom-left
        // (11, -11) by (-22, 0), bottom-right (-11, -11) by (0, 22).
        {"slant of the most negative words",
         kWide,
         {22, 11, 11, 11},
         {INT32_MIN, INT32_MIN},
         {{{78, 1500}, {1000, 1522}, {1033, 189}, {111, 167}}}},
        {"a bottom corner below line 0 needed",
         {{{100, -10}, {1000, -10}, {1000, -100}, {100, -100}}},
         {1, 1, 1, 1},
         {1, 0},
         {{{100, -10}, {1000, -10}, {1000, -100}, {100, -100}}}},
    };
    for (const Case& c : cases) {
        Quad q = c.in;
        TrimFourPoint(q.p, c.margins, c.slant);
        EXPECT_TRUE(Same(q, c.want)) << c.name << ": " << Text(q);
    }
}

TEST(TrimFourPoint, ResolutionForm)
{
    const Quad slanted{{{60, 1000}, {560, 1100}, {600, 300}, {100, 200}}};
    struct Case {
        const char* name;
        Quad in;
        long margins[4];
        tagPOINT slant;
        long xdpi, ydpi;
        Quad want;
    };
    const Case cases[] = {
        {"(5, 1) in micrometres",
         slanted,
         {20, 10, 12, 30},
         {5, 1},
         200,
         400,
         {{{71, 972}, {549, 1067}, {587, 317}, {109, 222}}}},
        {"(5, 0): half margins",
         kWide,
         {22, 11, 11, 11},
         {5, 0},
         300,
         300,
         {{{105, 1495}, {995, 1495}, {995, 211}, {105, 211}}}},
        {"resolution 0: untouched", kWide, {22, 11, 11, 11}, {5, 1}, 0, 300, kWide},
        {"crossing keeps all", slanted, {2000, 900, 900, 2000}, {5, 1}, 200, 400, slanted},
        // A margin in micrometres passes a long, and so do the resolutions
        // times a coordinate or the slant: the trim crosses, or everything
        // shrinks to 0 micrometres and no bottom corner is left below line 0.
        {"margins of a long", slanted, {LONG_MAX, LONG_MAX, LONG_MAX, LONG_MAX}, {5, 1}, 200, 400, slanted},
        {"a top margin of a long, high x", slanted, {LONG_MAX, 10, 12, 30}, {5, 1}, 400, 200, slanted},
        {"resolutions of a long", slanted, {20, 10, 12, 30}, {5, 2}, LONG_MAX, LONG_MAX / 2, slanted},
        {"resolutions of a long, high y", slanted, {20, 10, 12, 30}, {2, 5}, LONG_MAX / 2, LONG_MAX, slanted},
    };
    for (const Case& c : cases) {
        Quad q = c.in;
        TrimFourPoint(q.p, c.margins, c.slant, c.xdpi, c.ydpi);
        EXPECT_TRUE(Same(q, c.want)) << c.name << ": " << Text(q);
    }
}

TEST(NeedTrimFourPoint, OnlyTheUnslantedRectangleCornersAreLeftAlone)
{
    struct Case {
        tagPOINT slant;
        tagPOINT pt[4];
        int want;
    };
    // Rectangle left 10, bottom 90, right 50, top 20.
    const Case cases[] = {
        {{0, 0}, {{10, 90}, {50, 90}, {50, 20}, {10, 20}}, 0},
        {{0, 0}, {{50, 20}, {10, 20}, {10, 90}, {50, 90}}, 0}, // any order
        {{1, 0}, {{10, 90}, {50, 90}, {50, 20}, {10, 20}}, 1},
        {{0, 1}, {{10, 90}, {50, 90}, {50, 20}, {10, 20}}, 1},
        {{0, 0}, {{10, 90}, {50, 90}, {50, 20}, {11, 20}}, 1},
        {{0, 0}, {{10, 90}, {10, 90}, {50, 20}, {50, 90}}, 1}, // a corner missing
    };
    for (const Case& c : cases) {
        CDetectSize3::tagDETECTSIZEINFO a{};
        CDetectSizeWithDuplex2::tagDETECTSIZEINFO d{};
        a.slant = d.slant = c.slant;
        a.left = d.left = 10;
        a.bottom = d.bottom = 90;
        a.right = d.right = 50;
        a.top = d.top = 20;
        for (int i = 0; i < 4; ++i)
            a.pt[i] = d.pt[i] = c.pt[i];
        EXPECT_EQ(NeedTrimFourPoint(a), c.want);
        EXPECT_EQ(NeedTrimFourPointD(d), c.want);
        // The side-edge rectangle: left, lower-edge y, right, upper-edge y.
        const Qor::tagRECT r{10, 90, 50, 20};
        EXPECT_EQ(NeedTrimFourPoint_BlackBack(r, c.slant, c.pt), c.want);
    }
}

TEST(ConvertImageInfo, PixelAndLineOrder)
{
    unsigned char pixels[4] = {};
    tagQORIMAGEINFO im{};
    im.ulSize = sizeof im;
    im.lpImage = pixels;
    im.lWidth = 100;
    im.lHeight = 40;
    im.lSync = 104;
    im.lBps = 8;
    im.lSpp = 3;
    im.lXResolution = 300;
    im.lYResolution = 200;
    CImg::tagIMGSET s{};
    Convert_QORIMAGEINFOtoIMGSET(&im, s);
    EXPECT_EQ(s.img, pixels);
    EXPECT_EQ(s.width, 100);
    EXPECT_EQ(s.height, 40);
    EXPECT_EQ(s.sync, 104);
    EXPECT_EQ(s.xdpi, 300);
    EXPECT_EQ(s.ydpi, 200);
    EXPECT_EQ(s.bpp, 24);
    EXPECT_EQ(s.pixelorder, 0u);

    // One colour line holds all three planes.
    im.ulRGBOrder = 1;
    Convert_QORIMAGEINFOtoIMGSET(&im, s);
    EXPECT_EQ(s.pixelorder, 1u);
    EXPECT_EQ(s.sync, 312);
    // Any other order counts as interleaved.
    im.ulRGBOrder = 3;
    Convert_QORIMAGEINFOtoIMGSET(&im, s);
    EXPECT_EQ(s.pixelorder, 0u);
    EXPECT_EQ(s.sync, 104);

    CImg::tagIMGSET kept{};
    kept.width = 7;
    Convert_QORIMAGEINFOtoIMGSET(nullptr, kept);
    EXPECT_EQ(kept.width, 7);
}

TEST(DuplexResultCode, FacilitySevenKeepsItsLowWord)
{
    struct Case {
        long in, want;
    };
    const Case cases[] = {
        {0, 0},
        {static_cast<long>(0x80070057UL), 0x57},
        {static_cast<long>(0x8007000EUL), 14},
        {static_cast<long>(0x80000003UL), 8},
        {static_cast<long>(0x80170057UL), 8},
        {-1, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DuplexResultCode(c.in), c.want) << std::hex << c.in;
}

class DumpResultTest : public ::testing::Test {
protected:
    void TearDown() override { Qor::QorLogger::releaseGlobalLogger(); }
    qortest::TempRoot root_;
};

TEST_F(DumpResultTest, FrontLinesAndBackLinesWhenTwoSided)
{
    std::FILE* fp = std::fopen(root_("/tmp/LLiPm.log").c_str(), "w");
    ASSERT_NE(fp, nullptr);
    std::fclose(fp);
    ASSERT_NE(Qor::QorLogger::createGlobalLogger("LLiPm.log"), nullptr);

    tagDETECTSLANTSIZEEX_SCANINFO scan{};
    scan.cbsize = kDetectSlantSizeExScanInfoSize;
    tagDETECTSLANTSIZEEX_ONERADIATE_EX r{};
    r.head.cbsize = sizeof r;
    r.head.leftTop = {1, 2};
    r.head.leftBottom = {3, 4};
    r.head.rightTop = {5, 6};
    r.head.rightBottom = {7, 8};
    r.head.rectXY = {9, 10};
    r.head.rectSize = {11, 12};
    r.head.slantVector = {13, -14};
    r.pScanInfo = &scan;
    scan.back = r.head;
    scan.back.leftTop = {-1, -2};
    DumpResult(&r);
    scan.DuplexScan = 1;
    DumpResult(&r);
    Qor::QorLogger::releaseGlobalLogger();

    const std::string front = "[Result]\nleftTop.x=1\nleftTop.y=2\nleftBottom.x=3\nleftBottom.y=4\n"
                              "rightTop.x=5\nrightTop.y=6\nrightBottom.x=7\nrightBottom.y=8\n"
                              "rectXY.cx=9\nrectXY.cy=10\nrectSize.cx=11\nrectSize.cy=12\n"
                              "slantVector.x=13\nslantVector.y=-14\n";
    const std::string back = "leftTop(Back).x=-1\nleftTop(Back).y=-2\nleftBottom(Back).x=3\nleftBottom(Back).y=4\n"
                             "rightTop(Back).x=5\nrightTop(Back).y=6\nrightBottom(Back).x=7\nrightBottom(Back).y=8\n"
                             "rectXY(Back).cx=9\nrectXY(Back).cy=10\nrectSize(Back).cx=11\nrectSize(Back).cy=12\n"
                             "slantVector(Back).x=13\nslantVector(Back).y=-14\n";
    EXPECT_EQ(qortest::ReadFile(root_("/tmp/LLiPm.log")), front + front + back);
}

} // namespace

} // namespace four_point_trim_test
