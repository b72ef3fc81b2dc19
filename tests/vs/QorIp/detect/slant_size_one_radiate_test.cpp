// Detector type 13 through the slant-and-size entry point: mode choice,
// preparation (margins, setting checks), band and page steps of the
// simplex, two-sided and black-background modes on synthetic pages, and
// bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "QorIp/detect/DetectSlantAndSizeEx.h"
#include "QorIp/detect/DetectSlantAndSizeOneRadiateEx.h"
#include "QorIp/core/QorLogger.h"
#include "support/TempRoot.h"
#include "vs/QorIp/SlantSizeKit.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace slant_size_one_radiate_test {

using qortest::PageFormat;
using qortest::PageSpec;
using qortest::ShadowSide;
using qortest::SyntheticPage;
using qortest::slantsize::BandOf;
using qortest::slantsize::Caller;
using qortest::slantsize::ExpectResults;
using qortest::slantsize::ImageOf;
using qortest::slantsize::kBadArg;

// The detector is never told the mode by name. The tests set DuplexScan and bIsBackBlack, and the
// detector derives its mode from the two.
enum class Mode {
    Simplex,
    Duplex,
    BlackBack
};

struct Case {
    Mode mode;
    double angle;
    // For the simplex and two-sided pages 1 draws the shadow at the leading edge and any other
    // value at the trailing one, so that picture and record agree.
    long shadowID;
    PageFormat format;
    long dpi;
    long band; // 0: command 5
};

class OneRadiateExPage : public ::testing::TestWithParam<Case> {};

// Draws a card at a known angle, feeds it as a whole or in bands, and compares the measured
// results with the drawn geometry. The mode flags are checked first, because results of the wrong
// mode would be hard to read.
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
        // The black page has no shadow at all, yet shadowID is still passed on, so the detector
        // has to cope with an ID that nothing in the picture matches.
        spec.shadow = ShadowSide::None;
        k.scanner.bIsBackBlack = 1;
        k.scan.DuplexScan = 1; // the black background wins over two sides
    } else if (c.mode == Mode::Duplex) {
        spec.shadow = c.shadowID == 1 ? ShadowSide::Leading : ShadowSide::Trailing;
        k.scan.DuplexScan = 1;
    } else {
        spec.shadow = c.shadowID == 1 ? ShadowSide::Leading : ShadowSide::Trailing;
    }
    // Both sides are drawn in every mode, but the back is handed to Feed only for two-sided cases.
    const qortest::DuplexPages pages = qortest::DrawDuplex(spec, 0);
    tagQORIMAGEINFO front = ImageOf(pages.front), back = ImageOf(pages.back);
    ASSERT_EQ(k.Feed(front, c.mode == Mode::Duplex ? &back : nullptr, c.band), 0);
    // The detector is still in the handle after Feed, and the checks below read its mode and
    // margins, so it must not be released before them.
    ASSERT_NE(k.det(), nullptr);
    EXPECT_EQ(k.det()->duplexForTest(), c.mode == Mode::Duplex);
    EXPECT_EQ(k.det()->blackBackForTest(), c.mode == Mode::BlackBack);

    // The expected values are built with the margins the detector really uses. A wrong margin
    // would therefore not show here; the preparation tests compare the margins with fixed numbers.
    ExpectResults(k.rec.head, pages.front, k.det()->marginFrontForTest(), "front");
    if (c.mode == Mode::Duplex)
        ExpectResults(k.scan.back, pages.back, k.det()->marginBackForTest(), "back");
}

// Each mode is run both as a whole page and in bands, in gray and both colour layouts, at 200 and
// 300 dpi, and with slants to both sides. A new case should not leave one of these gaps open.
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
    // At 200 dpi 90 mm are about 709 pixels and 55 mm about 433.
    spec.paper.widthMm = 90;
    spec.paper.heightMm = 55;
    spec.paper.angleDeg = angle;
    spec.shadow = ShadowSide::Trailing;
    return spec;
}

// About 157 x 118 pixels of paper, for tests that need a valid page but do not check the measured
// geometry.
SyntheticPage SmallPage(bool black = false)
{
    PageSpec spec;
    spec.xdpi = spec.ydpi = 100;
    spec.paper.widthMm = 40;
    spec.paper.heightMm = 30;
    spec.blackBackground = black;
    // A shadow is drawn only on the light background, as in the parameterised cases.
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
    // 300 / 25.4 is 11.8, cut to 11. The shadow edge gets twice the cut value, 22, and not the 23
    // that two millimetres would give. On the back side the wide margin lies at the opposite end:
    // shadowID 1 widens the front top and the back bottom. ID 0 acts like 2.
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
            // Zero is a real margin and not a sign for "keep the default": the front top goes from
            // 22 to 0. The entries not set here keep their defaults.
            k.setting.revise_margin_front[0] = 0;
            k.setting.revise_margin_front[2] = 7;
            k.setting.revise_margin_back[1] = 5;
            k.rec.pSettingInfo = &k.setting;
        }
        k.scan.pImg = &im;
        k.Run(DETECTSLANTSIZEEX_CMD_INIT, &im);
        ASSERT_NE(k.det(), nullptr);
        const long* f = k.det()->marginFrontForTest();
        const long* b = k.det()->marginBackForTest();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(f[i], c.front[i]) << static_cast<int>(c.mode) << " " << c.shadowID << " front " << i;
            // Back margins are compared only for two-sided pages, so the back columns of the other
            // rows are not read.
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
        // The two sizes lie on either side of the limit: one byte less is refused, the minimum
        // itself is accepted.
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
                // The detector object itself is still in the handle and only its inner size
                // detector is missing. That is why det() can be used here and why the next
                // commands reach an object that can refuse them.
                EXPECT_FALSE(k.det()->hasSizeDetectorForTest());
                // No fallback geometry reported as success afterwards.
                EXPECT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_RESULT, nullptr), 87);
                EXPECT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_FIRST, &im), 87);
            } else {
                EXPECT_EQ(rc, 0) << static_cast<int>(mode);
                // The accepted size is checked in the same way, so the accessor is known to give
                // true when preparation worked.
                EXPECT_TRUE(k.det()->hasSizeDetectorForTest());
            }
        }
    }
}

TEST(OneRadiateExPrepare, SideMarginIsTheMeanOfTheLeftAndRightMarginsOfAnyWord)
{
    // The side margin is (left + right) / 2 of the front margins, held to
    // 32 bits, in micrometres; at 254 dpi a pixel is 100 um.  The two are
    // the caller's words: their sum may pass a long.
    struct Case {
        long left, right;
        // Traced for the first row: (1000 + 3000) / 2 = 2000 um, at 100 um a pixel 20. For two
        // LONG_MAX a wrapped sum would be -2 and give 0, while the right half is held at
        // 2147483647 um, 21474836 pixels. The row {LONG_MAX, 1} needs a 64-bit long; with 32 bits
        // the half would be 2^30 um and stay below the limit.
        long pixels;
    } cases[] = {
        {1000, 3000, 20},
        {-1, 2001, 10},
        {-1, -1, 0},
        {LONG_MAX, LONG_MAX, 21474836}, // 2^31 - 1 um
        {LONG_MAX, 1, 21474836},
        {LONG_MIN, 5, 0},        // below zero: no margin
        {LONG_MAX, LONG_MIN, 0}, // (-1) / 2 = 0
        {LONG_MAX, LONG_MAX - 1, 21474836},
    };
    PageSpec spec;
    spec.xdpi = spec.ydpi = 254;
    spec.paper.widthMm = 40;
    spec.paper.heightMm = 30;
    // The margin is read from the side detector, which the black-background mode creates during
    // preparation.
    spec.blackBackground = true;
    spec.shadow = ShadowSide::None;
    const SyntheticPage page = qortest::DrawPage(spec);
    for (const Case& c : cases) {
        Caller k;
        tagQORIMAGEINFO im = ImageOf(page);
        k.scanner.bIsBackBlack = 1;
        // Index 1 is left and 2 is right, in the order top, left, right, bottom. Both have to be
        // in place before the preparation, which works out the side margin.
        k.setting.revise_margin_front[1] = c.left;
        k.setting.revise_margin_front[2] = c.right;
        k.rec.pSettingInfo = &k.setting;
        ASSERT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_INIT, &im), 0) << c.left << " " << c.right;
        ASSERT_NE(k.det()->sideForTest(), nullptr);
        EXPECT_EQ(k.det()->sideForTest()->sideMargin(), c.pixels) << c.left << " " << c.right;
    }
}

TEST(OneRadiateExPrepare, BackImageDescriptionDefaultsToTheFront)
{
    const SyntheticPage page = SmallPage();
    Caller k;
    tagQORIMAGEINFO im = ImageOf(page);
    k.scan.DuplexScan = 1;
    // Two sides are asked for, but the scan record names no back image, so the detector has only
    // the front image to go by.
    k.scan.pImg = nullptr;
    k.Run(DETECTSLANTSIZEEX_CMD_INIT, &im);
    ASSERT_NE(k.det(), nullptr);
    // The comparison is byte by byte and takes in the pixel pointer, so the back description has
    // to be a full copy of the front one.
    EXPECT_EQ(0, std::memcmp(&k.det()->imageBackForTest(), &im, sizeof im));
    EXPECT_EQ(0, std::memcmp(&k.det()->imageFrontForTest(), &im, sizeof im));
}

TEST(OneRadiateExPrepare, ReversedTwoSidedPageTakesNoBandsButTheWholePage)
{
    PageSpec spec = Card(2);
    spec.shadow = ShadowSide::Trailing;
    const qortest::DuplexPages pages = qortest::DrawDuplex(spec, 0);
    tagQORIMAGEINFO front = ImageOf(pages.front), back = ImageOf(pages.back);
    // The same pages go through once in bands of 64 lines and once as a whole, so only the way of
    // feeding can explain the different codes.
    for (long band : {64L, 0L}) {
        Caller k;
        k.scan.DuplexScan = 1;
        // Together with DuplexScan this flag selects the reversed two-sided page; it reaches the
        // detector only through the setting record.
        k.setting.dwProcessFlag = 1;
        k.rec.pSettingInfo = &k.setting;
        const long rc = k.Feed(front, &back, band);
        if (band != 0) {
            EXPECT_EQ(rc, 87);
        } else {
            EXPECT_EQ(rc, 0);
            // The card is drawn at 2 degrees, so a measured slant from 1.7 to 2.3 passes.
            EXPECT_LE(std::fabs(qortest::SlantDegrees(k.rec.head.slantVector, 200, 200) - 2), 0.3);
        }
    }
}

TEST(OneRadiateExBadInput, ShortRecordsAndMissingSubRecords)
{
    const SyntheticPage page = SmallPage();
    for (long cmd = 0; cmd <= 6; ++cmd) {
        // Release is skipped because it needs no sub-records: it gives 0 where the other commands
        // give 87.
        if (cmd == DETECTSLANTSIZEEX_CMD_RELEASE)
            continue;
        tagQORIMAGEINFO im = ImageOf(page);
        // Each bad record gets its own Caller, so every command is the first one its detector sees
        // and no earlier refusal can hide the cause.
        Caller shortRec;
        // One pointer short of the full record. The basic part is still complete, so it is the
        // size of the type 13 record that is refused.
        shortRec.rec.head.cbsize = kDetectSlantSizeExOneRadiateExSize - sizeof(void*);
        EXPECT_EQ(shortRec.Run(cmd, &im), 87) << cmd;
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
    // The flag is set in memory, but the size on the next line ends before it. The detector has to
    // go by cbsize and must read the flag as zero.
    k.scanner.bIsBackBlack = 1;
    k.scanner.cbsize = kDetectSlantSizeExScannerInfoMinSize;
    k.scan.cbsize = 4; // only its size: one side, no back results
    k.Run(DETECTSLANTSIZEEX_CMD_INIT, &im);
    ASSERT_NE(k.det(), nullptr);
    // The page is drawn on black and the byte in memory is 1, and still the mode is not black
    // background: only the declared part of the record counts.
    EXPECT_FALSE(k.det()->blackBackForTest());
    EXPECT_FALSE(k.det()->duplexForTest());
}

TEST(OneRadiateExBadInput, TinyPagesAndOddBands)
{
    for (long side : {1L, 2L}) {
        for (Mode mode : {Mode::Simplex, Mode::Duplex, Mode::BlackBack}) {
            // The buffer holds exactly side * side bytes, 1 or 4, with no spare room, so a read
            // beyond the page leaves the vector and a memory checker can report it.
            std::vector<unsigned char> px(static_cast<std::size_t>(side * side), 128);
            tagQORIMAGEINFO im{};
            im.ulSize = sizeof im;
            im.lpImage = px.data();
            // At 8 bits and one sample a row takes as many bytes as it has pixels, so one value
            // serves as width, height and row length.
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
        // Preparation with the full page has to succeed, since it fixes the width that the narrow
        // band is then measured against.
        ASSERT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_INIT, &im), 0);
        tagQORIMAGEINFO narrow = BandOf(im, 0, 10);
        // Only the width shrinks. The row length stays, so the band still describes valid memory
        // and the refusal is due to the width alone.
        narrow.lWidth -= 8;
        tagQORIMAGEINFO noRes = BandOf(im, 0, 10);
        noRes.lXResolution = noRes.lYResolution = 0;
        // The back image is switched along with the front one, so in two-sided mode both sides get
        // the same odd band.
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
        // Only the horizontal resolution is zero; one bad direction is enough for a refusal.
        im.lXResolution = 0;
        k.scan.DuplexScan = mode == Mode::Duplex;
        k.scanner.bIsBackBlack = mode == Mode::BlackBack;
        k.scan.pImg = &im;
        EXPECT_NE(k.Run(DETECTSLANTSIZEEX_CMD_INIT, &im), 0) << static_cast<int>(mode);
        // After the failed preparation there is nothing to report, and the result step has to say
        // so instead of giving 0 with stale or empty fields.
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
        // Releasing empties the handle, so the whole-page command below starts with a new detector
        // and prepares it itself, untouched by the early result above.
        ReleaseSlantSizeExHandle(&k.rec.head);
        // Command 5 twice: the second gives the same results again.
        ASSERT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_PAGE, &front), 0) << static_cast<int>(mode);
        // Copies are needed because the second run writes its results into the same records.
        const tagDETECTSLANTSIZEEXBASIC first = k.rec.head;
        const tagDETECTSLANTSIZEEXBASIC firstBack = k.scan.back;
        // The last command is now 5, so the base class goes straight to the result step and does
        // not process the image again. The results must therefore survive in the detector after
        // they were first handed out.
        EXPECT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_PAGE, &front), 0);
        for (const auto& pair : {std::make_pair(&first, &k.rec.head), std::make_pair(&firstBack, &k.scan.back)}) {
            const tagDETECTSLANTSIZEEXBASIC& a = *pair.first;
            const tagDETECTSLANTSIZEEXBASIC& b = *pair.second;
            EXPECT_EQ(a.rectXY.cx, b.rectXY.cx) << static_cast<int>(mode);
            EXPECT_EQ(a.rectXY.cy, b.rectXY.cy) << static_cast<int>(mode);
            EXPECT_EQ(a.rectSize.cx, b.rectSize.cx) << static_cast<int>(mode);
            EXPECT_EQ(a.rectSize.cy, b.rectSize.cy) << static_cast<int>(mode);
            EXPECT_EQ(qortest::PointsText(&a.leftTop), qortest::PointsText(&b.leftTop)) << static_cast<int>(mode);
            EXPECT_EQ(a.slantVector.x, b.slantVector.x) << static_cast<int>(mode);
            EXPECT_EQ(a.slantVector.y, b.slantVector.y) << static_cast<int>(mode);
        }
        // Command 4 twice.
        EXPECT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_RELEASE, nullptr), 0);
        // The first release set the handle to null; the second finds no detector and still gives
        // 0.
        EXPECT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_RELEASE, nullptr), 0);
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
    // Only the slant is asked for. The flags stand in the front record, but they govern the back
    // results too, as the checks on k.scan.back show.
    k.rec.head.resultFlags = DETECTSLANTSIZEEX_RESULT_SLANT;
    // A negative size cannot be a measured one, so a field that still holds -77 was not written.
    const Qor::tagSIZE mark{-77, -77};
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
    // The declared size stops right before the back results, while DuplexScan still lies inside
    // it. The page is thus treated as two-sided but has no place for the back values.
    s.scan.cbsize = offsetof(tagDETECTSLANTSIZEEX_SCANINFO, back);
    s.scan.back.slantVector = {-5, -5};
    // A missing place for the back results is no error: the call succeeds and the front is still
    // reported.
    ASSERT_EQ(s.Feed(front, &back, 0), 0);
    // The memory for back exists here, so a write beyond cbsize would change the mark instead of
    // crashing.
    EXPECT_EQ(s.scan.back.slantVector.x, -5);
}

// A two-sided result logs the end of the back side's trimming once, whether
// or not the corner points were asked for.
TEST(OneRadiateExResults, TwoSidedResultLogsTheEndOfTrimming)
{
    PageSpec spec = Card(1);
    spec.shadow = ShadowSide::Trailing;
    const qortest::DuplexPages pages = qortest::DrawDuplex(spec, 0);
    tagQORIMAGEINFO front = ImageOf(pages.front), back = ImageOf(pages.back);
    // The first value asks for all results, corner points included, the second for the slant
    // alone. The line has to appear once either way, so the trimming step must not hang on the
    // flags.
    for (unsigned long flags : {static_cast<unsigned long>(qortest::slantsize::kAllResults),
                                static_cast<unsigned long>(DETECTSLANTSIZEEX_RESULT_SLANT)}) {
        // Each pass has its own root and with it an empty log, so the count does not include lines
        // of the pass before.
        qortest::TempRoot root;
        qortest::Touch(root("/tmp/LLiPm.log"));
        ASSERT_NE(nullptr, Qor::QorLogger::createGlobalLogger("LLiPm.log"));
        Caller k;
        k.scan.DuplexScan = 1;
        k.rec.head.resultFlags = flags;
        const long rc = k.Feed(front, &back, 0);
        // The logger is released before the code is checked, so a failed assertion does not leave
        // it active for later tests, and before the file is read.
        Qor::QorLogger::releaseGlobalLogger();
        ASSERT_EQ(rc, 0) << flags;
        const std::vector<std::string> lines = qortest::ReadLines(root("/tmp/LLiPm.log"));
        // Whole lines are compared, so a prefix or changed wording in the log message would bring
        // the count to 0.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "TrimFourPoint process end"), 1) << flags;
    }
}

} // namespace slant_size_one_radiate_test
