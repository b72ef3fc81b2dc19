// Detector type 13 through the slant-and-size entry point: mode choice,
// preparation (margins, setting checks), band and page steps of the
// simplex, two-sided and black-background modes on synthetic pages, and
// bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "QorIp/DetectSlantAndSizeEx.h"
#include "QorIp/DetectSlantAndSizeOneRadiateEx.h"
#include "vs/support/FoundCorners.h"
#include "vs/support/SyntheticPage.h"

namespace {

using qortest::PageFormat;
using qortest::PageSpec;
using qortest::ShadowSide;
using qortest::SyntheticPage;

// The lowest five bits together ask for each result that ExpectResults compares; the test of
// single fields asks for the slant bit alone.
constexpr long kAllResults = 31;
// Built from an unsigned constant, so where long has 64 bits this is the positive 2147483651 and
// not a sign-extended negative number.
constexpr long kBadArg = static_cast<long>(0x80000003UL);

// The record borrows the page's pixels, so the page has to outlive it. The const_cast is needed
// because the record's pointer is not const, even for an image that is only read.
tagQORIMAGEINFO ImageOf(const SyntheticPage& p)
{
    tagQORIMAGEINFO r{};
    r.ulSize = sizeof r;
    r.lpImage = const_cast<unsigned char*>(p.bytes.data());
    r.lWidth = p.width;
    r.lHeight = p.height;
    r.lBps = 8;
    r.lSpp = p.bpp / 8;
    r.ulRGBOrder = p.order;
    // For a planar page p.sync covers the three planes of a line, while lSync is the stride of
    // one.
    r.lSync = p.order != 0 ? p.sync / 3 : p.sync;
    r.tImageSize = static_cast<unsigned long>(p.sync * p.height);
    r.lXResolution = p.xdpi;
    r.lYResolution = p.ydpi;
    return r;
}

// Lines [y, y + h) of a page as a band record.
tagQORIMAGEINFO BandOf(const tagQORIMAGEINFO& page, long y, long h)
{
    tagQORIMAGEINFO b = page;
    // Undoes the division made in ImageOf: a planar line is lSync times the samples long, and
    // stepping by lSync alone would start a band in the middle of a line's planes.
    const long line = page.ulRGBOrder != 0 ? page.lSync * page.lSpp : page.lSync;
    // The band points into the page instead of copying it. Apart from the pointer and the height
    // it keeps the page's fields, tImageSize included.
    b.lpImage = page.lpImage + y * line;
    b.lHeight = h;
    return b;
}

// One caller's records for detector type 13.
struct Caller {
    tagDETECTSLANTSIZEEX_SCANNERINFO scanner{};
    tagDETECTSLANTSIZEEX_SCANINFO scan{};
    tagDETECTSLANTSIZEEX_SETTINGINFO setting{};
    tagDETECTSLANTSIZEEX_ONERADIATE_EX rec{};

    // The -1 entries stand for values not given; for the margins this means that the detector
    // keeps its defaults. pSettingInfo stays null, so the setting record has no effect until a
    // test links it in.
    Caller()
    {
        scanner.cbsize = kDetectSlantSizeExScannerInfoSize;
        scanner.sensorPos[0] = scanner.sensorPos[1] = {-1, -1};
        scan.cbsize = kDetectSlantSizeExScanInfoSize;
        scan.shadowID = 2;
        setting.cbsize = kDetectSlantSizeExSettingSize;
        setting.distance = -1;
        for (long* v : {setting.simplex_edge_th, setting.duplex_edge_th, setting.duplex_br_th,
                        setting.duplex_cs_edge_th, setting.duplex_cs_br_th})
            v[0] = v[1] = -1;
        for (int i = 0; i < 4; ++i)
            setting.revise_margin_front[i] = setting.revise_margin_back[i] = -1;
        setting.dwReserved1 = -1;
        rec.head.cbsize = kDetectSlantSizeExOneRadiateExSize;
        rec.head.detectorType = DETECTSLANTSIZEEX_TYPE_ONERADIATE_EX;
        rec.head.resultFlags = kAllResults;
        rec.pScannerInfo = &scanner;
        rec.pScanInfo = &scan;
    }
    // Frees the detector held in the handle, also when an ASSERT ends the test early. A caller
    // that never got a detector passes through here with a null handle.
    ~Caller() { ReleaseSlantSizeExHandle(&rec.head); }
    // A copy would point to the first object's scanner and scan records and release the same
    // handle a second time.
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    // The handle stays in rec.head between calls, so consecutive commands on one Caller work on
    // the same detector.
    long Run(long command, tagQORIMAGEINFO* image)
    {
        rec.head.command = command;
        return DetectSlantAndSizeEx(image, &rec.head);
    }
    CDetectSlantAndSize_OneRadiateEx* det() const
    {
        // The cast holds only because the constructor asks for this detector type. The result is
        // null until a command has created a detector, so tests check it before use.
        return static_cast<CDetectSlantAndSize_OneRadiateEx*>(rec.head.handle);
    }
    // Command 0, then the page in bands of bandLines (the back side's bands
    // through pImg), then 6; or command 5 alone when bandLines is 0.
    long Feed(tagQORIMAGEINFO& front, tagQORIMAGEINFO* back, long bandLines)
    {
        // Initialisation and the whole-page command get the description of the complete back page;
        // the loop below swaps in single bands.
        scan.pImg = back;
        if (bandLines == 0)
            return Run(DETECTSLANTSIZEEX_CMD_PAGE, &front);
        long rc = Run(DETECTSLANTSIZEEX_CMD_INIT, &front);
        // The first nonzero code stops the feeding, and the return statement hands it on without
        // asking for results.
        for (long y = 0; rc == 0 && y < front.lHeight; y += bandLines) {
            const long h = std::min(bandLines, front.lHeight - y);
            tagQORIMAGEINFO f = BandOf(front, y, h), b{};
            if (back != nullptr) {
                b = BandOf(*back, y, h);
                scan.pImg = &b;
            }
            // The test for y == 0 comes first, so a page that fits into one band is sent as the
            // first band and gets no last one. 130 lines in bands of 64 go as first, middle and
            // last, with 64, 64 and 2 lines.
            const long cmd = y == 0                   ? DETECTSLANTSIZEEX_CMD_FIRST
                             : y + h >= front.lHeight ? DETECTSLANTSIZEEX_CMD_LAST
                                                      : DETECTSLANTSIZEEX_CMD_MID;
            rc = Run(cmd, &f);
        }
        // pImg still holds the address of b, which went out of scope with the loop body; it has to
        // point to the caller's page again before the result command runs.
        scan.pImg = back;
        return rc != 0 ? rc : Run(DETECTSLANTSIZEEX_CMD_RESULT, nullptr);
    }
};

struct Expected {
    double corner[4][2]; // left-top, right-top, left-bottom, right-bottom
    double rectTL[2];
    double rectBR[2];
};

// The sheet's corners and bounding box moved inwards along the sheet's
// axes by margins (top, left, right, bottom; pixels at equal resolutions).
Expected Trimmed(const qortest::SheetAnswer& s, const long* m)
{
    const double a = s.angleDeg * 3.14159265358979323846 / 180;
    // (ux, uy) points along the sheet's top edge and (vx, vy) down its side, perpendicular to it.
    // At angle 0 they are (1, 0) and (0, 1).
    const double ux = std::cos(a), uy = std::sin(a), vx = -uy, vy = ux;
    auto move = [&](const double* p, double along, double down, double* out) {
        out[0] = p[0] + along * ux + down * vx;
        out[1] = p[1] + along * uy + down * vy;
    };
    Expected e{};
    // Left and top margins move a corner forwards along the axes, right and bottom ones backwards.
    // For a straight sheet and margins of 22, 11, 11, 11 the left-top corner moves by 11 in x and
    // 22 in y.
    move(s.corner[0], m[1], m[0], e.corner[0]);
    move(s.corner[1], -m[2], m[0], e.corner[1]);
    // The sheet lists its corners going round, with right-bottom at 2 and left-bottom at 3, while
    // the results go row by row; the two indices are crossed on purpose.
    move(s.corner[3], m[1], -m[3], e.corner[2]);
    move(s.corner[2], -m[2], -m[3], e.corner[3]);
    const double tl[2] = {s.left, s.top}, br[2] = {s.right, s.bottom};
    // The bounding box is moved along the sheet's axes as well, not along the image's, so on a
    // turned sheet a left margin also shifts the box in y.
    move(tl, m[1], m[0], e.rectTL);
    move(br, -m[2], -m[3], e.rectBR);
    return e;
}

// One resolution serves both directions, so this is valid only for pages with equal resolutions.
// At 200 dpi a pixel is 0.127 mm, and the limit of 2 mm is a little under 16 pixels.
double MmOff(Qor::tagPOINT p, const double* want, long dpi)
{
    return std::hypot(p.x - want[0], p.y - want[1]) * 25.4 / dpi;
}

void ExpectResults(const tagDETECTSLANTSIZEEXBASIC& r, const SyntheticPage& page, const long* margins, const char* side)
{
    const Expected e = Trimmed(page.paper, margins);
    const long dpi = page.xdpi;
    // The order has to match the rows of Expected::corner, since the loop compares the two by
    // index.
    const Qor::tagPOINT got[4] = {r.leftTop, r.rightTop, r.leftBottom, r.rightBottom};
    const char* names[4] = {"leftTop", "rightTop", "leftBottom", "rightBottom"};
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(MmOff(got[i], e.corner[i], dpi), 2.0) << side << " " << names[i] << " " << got[i].x << "," << got[i].y
                                                        << " want " << e.corner[i][0] << "," << e.corner[i][1];
    const Qor::tagPOINT tl{r.rectXY.cx, r.rectXY.cy};
    // The end of the rectangle is its position plus its size, without subtracting 1. The position
    // is kept in a size record, so cx and cy serve as x and y here.
    const Qor::tagPOINT br{r.rectXY.cx + r.rectSize.cx, r.rectXY.cy + r.rectSize.cy};
    EXPECT_LE(MmOff(tl, e.rectTL, dpi), 2.0) << side << " rectXY " << tl.x << "," << tl.y;
    EXPECT_LE(MmOff(br, e.rectBR, dpi), 2.0) << side << " rect end " << br.x << "," << br.y;
    EXPECT_LE(std::fabs(qortest::SlantDegrees(r.slantVector, page.xdpi, page.ydpi) - page.paper.angleDeg), 0.3)
        << side << " slant " << r.slantVector.x << "," << r.slantVector.y;
}

enum class Mode {
    Simplex,
    Duplex,
    BlackBack
};

struct Case {
    Mode mode;
    double angle;
    long shadowID;
    PageFormat format;
    long dpi;
    long band; // 0: command 5
};

class OneRadiateExPage : public ::testing::TestWithParam<Case> {};

TEST_P(OneRadiateExPage, ResultsWithinLimits)
{
    const Case c = GetParam();
    PageSpec spec;
    spec.format = c.format;
    spec.xdpi = spec.ydpi = c.dpi;
    spec.paper.widthMm = 90;
    spec.paper.heightMm = 55;
    spec.paper.angleDeg = c.angle;
    Caller k;
    k.scan.shadowID = c.shadowID;
    if (c.mode == Mode::BlackBack) {
        spec.blackBackground = true;
        spec.shadow = ShadowSide::None;
        k.scanner.bIsBackBlack = 1;
        // Both switches are set at once so that the checks on the detector's mode below also prove
        // which of them takes precedence.
        k.scan.DuplexScan = 1; // the black background wins over two sides
    } else if (c.mode == Mode::Duplex) {
        // The drawn shadow has to lie on the side that shadowID names, because the detector
        // chooses its wider margin from that number: 1 means the leading edge, the 2 used in the
        // other cases the trailing edge.
        spec.shadow = c.shadowID == 1 ? ShadowSide::Leading : ShadowSide::Trailing;
        k.scan.DuplexScan = 1;
    } else {
        spec.shadow = c.shadowID == 1 ? ShadowSide::Leading : ShadowSide::Trailing;
    }
    // Both sides are drawn in all modes, but the back page is handed over only in duplex mode.
    const qortest::DuplexPages pages = qortest::DrawDuplex(spec, 0);
    tagQORIMAGEINFO front = ImageOf(pages.front), back = ImageOf(pages.back);
    ASSERT_EQ(k.Feed(front, c.mode == Mode::Duplex ? &back : nullptr, c.band), 0);
    ASSERT_NE(k.det(), nullptr);
    EXPECT_EQ(k.det()->duplexForTest(), c.mode == Mode::Duplex);
    EXPECT_EQ(k.det()->blackBackForTest(), c.mode == Mode::BlackBack);

    // The expected corners use the margins the detector itself worked out, so this test measures
    // only the detection; the margin values are checked by DefaultMarginsAndTheirReplacement.
    ExpectResults(k.rec.head, pages.front, k.det()->marginFrontForTest(), "front");
    // The back side's results arrive in the scan record, not in the header that carries the
    // front's.
    if (c.mode == Mode::Duplex)
        ExpectResults(k.scan.back, pages.back, k.det()->marginBackForTest(), "back");
}

// The modes are run with a whole page as well as with bands, with both shadow sides and with
// sheets turned either way. Duplex and simplex cover the three pixel layouts each, and so does the
// black background.
INSTANTIATE_TEST_SUITE_P(Modes, OneRadiateExPage,
                         ::testing::Values(Case{Mode::Simplex, 0, 2, PageFormat::Gray, 200, 0},
                                           Case{Mode::Simplex, 3, 1, PageFormat::Gray, 200, 64},
                                           Case{Mode::Simplex, -5, 2, PageFormat::ColorPixel, 200, 0},
                                           Case{Mode::Simplex, 5, 1, PageFormat::ColorLine, 300, 100},
                                           Case{Mode::Duplex, 0, 2, PageFormat::Gray, 200, 0},
                                           Case{Mode::Duplex, 2, 1, PageFormat::Gray, 200, 64},
                                           Case{Mode::Duplex, -5, 2, PageFormat::ColorPixel, 300, 100},
                                           Case{Mode::Duplex, 5, 1, PageFormat::ColorLine, 200, 0},
                                           Case{Mode::BlackBack, 0, 2, PageFormat::Gray, 200, 0},
                                           Case{Mode::BlackBack, 4, 2, PageFormat::ColorPixel, 200, 64},
                                           Case{Mode::BlackBack, -5, 1, PageFormat::ColorLine, 300, 0}));

// A 90 x 55 mm card at 200 dpi turned by angle, shadow under its bottom edge.
PageSpec Card(double angle)
{
    PageSpec spec;
    spec.xdpi = spec.ydpi = 200;
    spec.paper.widthMm = 90;
    spec.paper.heightMm = 55;
    spec.paper.angleDeg = angle;
    spec.shadow = ShadowSide::Trailing;
    return spec;
}

// A page at 100 dpi is enough for tests that look at return codes and modes. On a black background
// it has no shadow, as in the parameterised test.
SyntheticPage SmallPage(bool black = false)
{
    PageSpec spec;
    spec.xdpi = spec.ydpi = 100;
    spec.paper.widthMm = 40;
    spec.paper.heightMm = 30;
    spec.blackBackground = black;
    spec.shadow = black ? ShadowSide::None : ShadowSide::Trailing;
    return qortest::DrawPage(spec);
}

TEST(OneRadiateExPrepare, DefaultMarginsAndTheirReplacement)
{
    // 300 dpi: one millimetre is 11 pixels; order top, left, right, bottom.
    struct Case {
        Mode mode;
        long shadowID;
        bool setting;
        long front[4];
        long back[4];
    };
    // 300 / 25.4 is 11.8 and is cut to 11. The shadow edge gets twice that, 22 and not 23. For
    // shadowID 1 it is the top of the front and the bottom of the back; for 0 and 2 it is the
    // other way round. A black background has no wider edge.
    const Case cases[] = {
        {Mode::Simplex, 1, false, {22, 11, 11, 11}, {11, 11, 11, 11}},
        {Mode::Simplex, 2, false, {11, 11, 11, 22}, {11, 11, 11, 11}},
        {Mode::Duplex, 1, false, {22, 11, 11, 11}, {11, 11, 11, 22}},
        {Mode::Duplex, 0, false, {11, 11, 11, 22}, {22, 11, 11, 11}},
        {Mode::BlackBack, 1, false, {11, 11, 11, 11}, {11, 11, 11, 11}},
        // Replacement: front top 0 and right 7, back left 5; the rest kept.
        {Mode::Simplex, 1, true, {0, 11, 7, 11}, {11, 11, 11, 11}},
        {Mode::Duplex, 1, true, {0, 11, 7, 11}, {11, 5, 11, 22}},
        {Mode::BlackBack, 2, true, {0, 11, 7, 11}, {11, 11, 11, 11}},
    };
    PageSpec spec;
    spec.xdpi = spec.ydpi = 300;
    spec.paper.widthMm = 40;
    spec.paper.heightMm = 30;
    const SyntheticPage page = qortest::DrawPage(spec);
    for (const Case& c : cases) {
        Caller k;
        tagQORIMAGEINFO im = ImageOf(page);
        k.scan.shadowID = c.shadowID;
        k.scan.DuplexScan = c.mode == Mode::Duplex;
        k.scanner.bIsBackBlack = c.mode == Mode::BlackBack;
        if (c.setting) {
            // Only entries other than -1 replace a default. The 0 for the top is a real margin and
            // must not be taken for a missing value.
            k.setting.revise_margin_front[0] = 0;
            k.setting.revise_margin_front[2] = 7;
            k.setting.revise_margin_back[1] = 5;
            k.rec.pSettingInfo = &k.setting;
        }
        k.scan.pImg = &im;
        // The return code is not checked; the margins are read from the detector, so the handle
        // check below is what matters.
        k.Run(DETECTSLANTSIZEEX_CMD_INIT, &im);
        ASSERT_NE(k.det(), nullptr);
        const long* f = k.det()->marginFrontForTest();
        const long* b = k.det()->marginBackForTest();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(f[i], c.front[i]) << static_cast<int>(c.mode) << " " << c.shadowID << " front " << i;
            // The back margins in the table are compared only in duplex mode; in the other rows
            // they have no effect on the test.
            if (c.mode == Mode::Duplex) {
                EXPECT_EQ(b[i], c.back[i]) << c.shadowID << " back " << i;
            }
        }
    }
}

TEST(OneRadiateExPrepare, ShortSettingRecordIsRefusedInEveryModeAndLeavesNoDetector)
{
    const SyntheticPage page = SmallPage();
    for (Mode mode : {Mode::Simplex, Mode::Duplex, Mode::BlackBack}) {
        // The two sizes lie on either side of the limit: one byte below the minimum is refused,
        // the minimum itself is accepted.
        for (unsigned long size : {kDetectSlantSizeExSettingMinSize - 1, kDetectSlantSizeExSettingMinSize}) {
            Caller k;
            tagQORIMAGEINFO im = ImageOf(page);
            k.scan.DuplexScan = mode == Mode::Duplex;
            k.scanner.bIsBackBlack = mode == Mode::BlackBack;
            k.scan.pImg = &im;
            k.setting.cbsize = size;
            k.rec.pSettingInfo = &k.setting;
            const long rc = k.Run(DETECTSLANTSIZEEX_CMD_INIT, &im);
            if (size < kDetectSlantSizeExSettingMinSize) {
                EXPECT_EQ(rc, kBadArg) << static_cast<int>(mode);
                // The handle exists even after the refusal, but no size detector was made behind
                // it, and later commands depend on that to refuse as well.
                EXPECT_FALSE(k.det()->hasSizeDetectorForTest());
                // No fallback geometry reported as success afterwards.
                EXPECT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_RESULT, nullptr), 87);
                // A band is turned down in the same way as a request for results; a failed
                // initialisation is not made good by sending data.
                EXPECT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_FIRST, &im), 87);
            } else {
                EXPECT_EQ(rc, 0) << static_cast<int>(mode);
                EXPECT_TRUE(k.det()->hasSizeDetectorForTest());
            }
        }
    }
}

TEST(OneRadiateExPrepare, BackImageDescriptionDefaultsToTheFront)
{
    const SyntheticPage page = SmallPage();
    Caller k;
    tagQORIMAGEINFO im = ImageOf(page);
    k.scan.DuplexScan = 1;
    k.scan.pImg = nullptr;
    k.Run(DETECTSLANTSIZEEX_CMD_INIT, &im);
    ASSERT_NE(k.det(), nullptr);
    // The records are compared byte for byte, pixel pointer included, so the back side has to be
    // an exact copy of the front's record and not just one of the same size.
    EXPECT_EQ(0, std::memcmp(&k.det()->imageBackForTest(), &im, sizeof im));
    EXPECT_EQ(0, std::memcmp(&k.det()->imageFrontForTest(), &im, sizeof im));
}

TEST(OneRadiateExPrepare, ReversedTwoSidedPageTakesNoBandsButTheWholePage)
{
    PageSpec spec = Card(2);
    spec.shadow = ShadowSide::Trailing;
    const qortest::DuplexPages pages = qortest::DrawDuplex(spec, 0);
    tagQORIMAGEINFO front = ImageOf(pages.front), back = ImageOf(pages.back);
    // The same pages go in twice, first in bands of 64 lines and then, with 0, through the
    // whole-page command. With the process flag at 1 only the second way is accepted.
    for (long band : {64L, 0L}) {
        Caller k;
        k.scan.DuplexScan = 1;
        k.setting.dwProcessFlag = 1;
        k.rec.pSettingInfo = &k.setting;
        const long rc = k.Feed(front, &back, band);
        if (band != 0) {
            // Feed returns the first failing code, so this does not tell whether the
            // initialisation or a band was refused.
            EXPECT_EQ(rc, 87);
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_LE(std::fabs(qortest::SlantDegrees(k.rec.head.slantVector, 200, 200) - 2), 0.3);
        }
    }
}

TEST(OneRadiateExBadInput, ShortRecordsAndMissingSubRecords)
{
    const SyntheticPage page = SmallPage();
    for (long cmd = 0; cmd <= 6; ++cmd) {
        // Release is left out because it does not need complete records; CommandsOutOfOrder calls
        // it without an image, even twice.
        if (cmd == DETECTSLANTSIZEEX_CMD_RELEASE)
            continue;
        tagQORIMAGEINFO im = ImageOf(page);
        Caller shortRec;
        // Shorter by one pointer, so the record no longer covers its full layout although the
        // memory behind it is complete.
        shortRec.rec.head.cbsize = kDetectSlantSizeExOneRadiateExSize - sizeof(void*);
        EXPECT_EQ(shortRec.Run(cmd, &im), 87) << cmd;
        // A new Caller for each fault keeps the errors apart: each refusal has exactly one cause.
        Caller noScanner;
        noScanner.rec.pScannerInfo = nullptr;
        EXPECT_EQ(noScanner.Run(cmd, &im), 87) << cmd;
        Caller noScan;
        noScan.rec.pScanInfo = nullptr;
        EXPECT_EQ(noScan.Run(cmd, &im), 87) << cmd;
    }
}

TEST(OneRadiateExBadInput, ShortSubRecordsReadAsZeroBeyondTheirSize)
{
    const SyntheticPage page = SmallPage(true);
    tagQORIMAGEINFO im = ImageOf(page);
    // A scanner record without the black-background byte: simplex.
    Caller k;
    k.scanner.bIsBackBlack = 1;
    // The byte is set to 1 in memory, but the stated size ends before it. The detector has to go
    // by the size and treat the byte as 0.
    k.scanner.cbsize = kDetectSlantSizeExScannerInfoMinSize;
    k.scan.cbsize = 4; // only its size: one side, no back results
    k.Run(DETECTSLANTSIZEEX_CMD_INIT, &im);
    ASSERT_NE(k.det(), nullptr);
    EXPECT_FALSE(k.det()->blackBackForTest());
    EXPECT_FALSE(k.det()->duplexForTest());
}

TEST(OneRadiateExBadInput, TinyPagesAndOddBands)
{
    for (long side : {1L, 2L}) {
        for (Mode mode : {Mode::Simplex, Mode::Duplex, Mode::BlackBack}) {
            // The buffer holds exactly one or four pixels, so a step that assumes a minimum page
            // size would read past its end.
            std::vector<unsigned char> px(static_cast<std::size_t>(side * side), 128);
            tagQORIMAGEINFO im{};
            im.ulSize = sizeof im;
            im.lpImage = px.data();
            im.lWidth = im.lHeight = im.lSync = side;
            im.lBps = 8;
            im.lSpp = 1;
            im.lXResolution = im.lYResolution = 300;
            Caller k;
            k.scan.DuplexScan = mode == Mode::Duplex;
            k.scanner.bIsBackBlack = mode == Mode::BlackBack;
            k.scan.pImg = &im;
            k.Run(DETECTSLANTSIZEEX_CMD_PAGE, &im); // any code, no crash
            k.Run(DETECTSLANTSIZEEX_CMD_RESULT, nullptr);
        }
    }
    const SyntheticPage page = SmallPage();
    for (Mode mode : {Mode::Simplex, Mode::Duplex, Mode::BlackBack}) {
        Caller k;
        tagQORIMAGEINFO im = ImageOf(page);
        k.scan.DuplexScan = mode == Mode::Duplex;
        k.scanner.bIsBackBlack = mode == Mode::BlackBack;
        k.scan.pImg = &im;
        ASSERT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_INIT, &im), 0);
        tagQORIMAGEINFO narrow = BandOf(im, 0, 10);
        // The stride stays as it was and the band's memory is valid; the only thing wrong is that
        // the width no longer matches the prepared page.
        narrow.lWidth -= 8;
        tagQORIMAGEINFO noRes = BandOf(im, 0, 10);
        noRes.lXResolution = noRes.lYResolution = 0;
        // The back side gets the same faulty band, so in duplex mode both sides meet the fault.
        k.scan.pImg = &narrow;
        EXPECT_NE(k.Run(DETECTSLANTSIZEEX_CMD_FIRST, &narrow), 0) << static_cast<int>(mode);
        k.scan.pImg = &noRes;
        k.Run(DETECTSLANTSIZEEX_CMD_MID, &noRes); // any code, no crash
        k.Run(DETECTSLANTSIZEEX_CMD_RESULT, nullptr);
    }
    // Resolution 0 at preparation is refused by every size detector.
    for (Mode mode : {Mode::Simplex, Mode::Duplex, Mode::BlackBack}) {
        Caller k;
        tagQORIMAGEINFO im = ImageOf(page);
        // One resolution at 0 is enough for the refusal; the vertical one stays valid.
        im.lXResolution = 0;
        k.scan.DuplexScan = mode == Mode::Duplex;
        k.scanner.bIsBackBlack = mode == Mode::BlackBack;
        k.scan.pImg = &im;
        EXPECT_NE(k.Run(DETECTSLANTSIZEEX_CMD_INIT, &im), 0) << static_cast<int>(mode);
        EXPECT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_RESULT, nullptr), 87);
    }
}

TEST(OneRadiateExBadInput, CommandsOutOfOrder)
{
    PageSpec spec = Card(2);
    for (Mode mode : {Mode::Simplex, Mode::Duplex, Mode::BlackBack}) {
        spec.blackBackground = mode == Mode::BlackBack;
        spec.shadow = mode == Mode::BlackBack ? ShadowSide::None : ShadowSide::Trailing;
        const qortest::DuplexPages pages = qortest::DrawDuplex(spec, 0);
        tagQORIMAGEINFO front = ImageOf(pages.front), back = ImageOf(pages.back);
        Caller k;
        k.scan.DuplexScan = mode == Mode::Duplex;
        k.scanner.bIsBackBlack = mode == Mode::BlackBack;
        k.scan.pImg = &back;
        // A result before any band: whatever the detector says, no crash.
        k.Run(DETECTSLANTSIZEEX_CMD_INIT, &front);
        k.Run(DETECTSLANTSIZEEX_CMD_RESULT, nullptr);
        // Drops the detector that was initialised but got no bands, so the whole-page command
        // below starts with a new one.
        ReleaseSlantSizeExHandle(&k.rec.head);
        // Command 5 twice: the second gives the same results again.
        ASSERT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_PAGE, &front), 0) << static_cast<int>(mode);
        // Copies are needed because the second run writes its results into the same records.
        const tagDETECTSLANTSIZEEXBASIC first = k.rec.head;
        const tagDETECTSLANTSIZEEXBASIC firstBack = k.scan.back;
        EXPECT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_PAGE, &front), 0);
        // The pairs hold addresses, the first run's copy and the live record, so one loop body
        // compares the front and the back.
        for (const auto& pair : {std::make_pair(&first, &k.rec.head), std::make_pair(&firstBack, &k.scan.back)}) {
            const tagDETECTSLANTSIZEEXBASIC& a = *pair.first;
            const tagDETECTSLANTSIZEEXBASIC& b = *pair.second;
            EXPECT_EQ(a.rectXY.cx, b.rectXY.cx) << static_cast<int>(mode);
            EXPECT_EQ(a.rectXY.cy, b.rectXY.cy) << static_cast<int>(mode);
            EXPECT_EQ(a.rectSize.cx, b.rectSize.cx) << static_cast<int>(mode);
            EXPECT_EQ(a.rectSize.cy, b.rectSize.cy) << static_cast<int>(mode);
            // PointsText is given the address of the first corner only, as it is given a
            // four-point array elsewhere, so the corner members have to stay next to each other in
            // the record.
            EXPECT_EQ(qortest::PointsText(&a.leftTop), qortest::PointsText(&b.leftTop)) << static_cast<int>(mode);
            EXPECT_EQ(a.slantVector.x, b.slantVector.x) << static_cast<int>(mode);
            EXPECT_EQ(a.slantVector.y, b.slantVector.y) << static_cast<int>(mode);
        }
        // Command 4 twice.
        EXPECT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_RELEASE, nullptr), 0);
        EXPECT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_RELEASE, nullptr), 0);
        // The second release found a null handle, which has to count as success so that the
        // destructor can release once more.
        EXPECT_EQ(k.rec.head.handle, nullptr);
    }
}

TEST(OneRadiateExResults, OnlyTheAskedFieldsAreWritten)
{
    PageSpec spec = Card(2);
    spec.shadow = ShadowSide::Trailing;
    const qortest::DuplexPages pages = qortest::DrawDuplex(spec, 0);
    tagQORIMAGEINFO front = ImageOf(pages.front), back = ImageOf(pages.back);
    Caller k;
    k.scan.DuplexScan = 1;
    // With only the slant bit set, the rectangle and the corners have to keep whatever the caller
    // had in them, on both sides.
    k.rec.head.resultFlags = DETECTSLANTSIZEEX_RESULT_SLANT;
    const Qor::tagSIZE mark{-77, -77};
    // The marker is negative and far from plausible coordinates, so a field that was written by
    // mistake cannot pass for an untouched one.
    k.rec.head.rectXY = k.scan.back.rectXY = mark;
    k.rec.head.leftTop = k.scan.back.leftTop = {-77, -77};
    ASSERT_EQ(k.Feed(front, &back, 0), 0);
    EXPECT_EQ(k.rec.head.rectXY.cx, -77);
    EXPECT_EQ(k.rec.head.leftTop.x, -77);
    EXPECT_EQ(k.scan.back.rectXY.cx, -77);
    EXPECT_EQ(k.scan.back.leftTop.x, -77);
    EXPECT_GT(k.rec.head.slantVector.x, 0);
    EXPECT_GT(k.scan.back.slantVector.x, 0);

    // A scan record that ends before the back results gets none.
    Caller s;
    s.scan.DuplexScan = 1;
    // The stated size ends exactly where the back results begin. Duplex detection still runs and
    // returns 0, but writing the results would go past the record the caller declared.
    s.scan.cbsize = offsetof(tagDETECTSLANTSIZEEX_SCANINFO, back);
    s.scan.back.slantVector = {-5, -5};
    ASSERT_EQ(s.Feed(front, &back, 0), 0);
    EXPECT_EQ(s.scan.back.slantVector.x, -5);
}

} // namespace
