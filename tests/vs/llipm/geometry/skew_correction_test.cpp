// Skew correction against the library's real rotation: a dark document
// turned by atan(80 / 798) (about 5.7 degrees) on a light page, drawn from
// whole-number corners so that its sides are exactly 802 and 401 pixels
// long (802^2 = 798^2 + 80^2, 401^2 = 40^2 + 399^2).  A light mark near the
// document's left-top corner shows that it comes out upright and unmirrored.
// The rotation record the filter builds is read back through a recording
// stand-in that forwards to the library.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "llipm/framework/IPController.h"
#include "llipm/calibration/Shading.h"
#include "llipm/geometry/SkewCorrection.h"
#include "vs/support/FilterTestKit.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using Qor::tagPOINT;
using Qor::tagRGBQUAD;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace skew_correction_test {

using filterkit::Bytes;
using filterkit::Data;
using filterkit::Info;
using filterkit::Make;

constexpr long kPageW = 900;
constexpr long kPageH = 540;
constexpr long kPaperW = 802;
constexpr long kPaperH = 401;
// The sides (798, 80) and (-40, 399) are at right angles, since -798 * 40 + 80 * 399 = 0. All four
// corners, out to x = 858 and y = 499, lie inside the 900 by 540 page.
constexpr tagPOINT kLeftTop{60, 20};
constexpr tagPOINT kRightTop{60 + 798, 20 + 80};
constexpr tagPOINT kLeftBottom{60 - 40, 20 + 399};
constexpr tagPOINT kRightBottom{60 + 798 - 40, 20 + 80 + 399};

constexpr int kDoc = 50;     // the document
constexpr int kMark = 200;   // a square of it, 40..120 pixels from its left-top corner
// Differs from each background the tests ask for, so a part of the output left with source pixels
// does not pass as painted.
constexpr int kPlaten = 245; // the page around it
constexpr long kMarkFrom = 40;
constexpr long kMarkTo = 120;

// The page: samples per pixel 1 or 3 (every sample the same level), 300 dpi.
void DrawPage(CImg& img, long spp)
{
    ASSERT_TRUE(img.createImg(kPageW, kPageH, 8, spp, IMG_ORDER_PIXEL, 300, 300));
    ASSERT_FALSE(img.isNull());
    tagIMAGEINFO& i = Info(img);
    for (long y = 0; y < kPageH; ++y)
        for (long x = 0; x < kPageW; ++x) {
            // The pixel centre in the document's own axes, in pixels.
            const double dx = x + 0.5 - kLeftTop.x, dy = y + 0.5 - kLeftTop.y;
            // Projects the point onto the top side and, below, onto the left side, each divided by
            // its length. The right-top corner, (798, 80) from the origin, gives u = 643204 / 802
            // = 802 and v = 0.
            const double u = (dx * 798 + dy * 80) / kPaperW;
            const double v = (-dx * 40 + dy * 399) / kPaperH;
            int level = kPlaten;
            // The ranges are half open, so the drawn document measures exactly 802 by 401 and the
            // mark 80 by 80.
            if (u >= 0 && u < kPaperW && v >= 0 && v < kPaperH)
                level = u >= kMarkFrom && u < kMarkTo && v >= kMarkFrom && v < kMarkTo ? kMark : kDoc;
            // Setting spp bytes at once works because a sample is one byte here and all samples of
            // a pixel share the level.
            std::memset(i.lpImage + y * i.lSync + x * spp, level, static_cast<size_t>(spp));
        }
}

CSkewCorrection::INFO Record(bool autoSize, int32_t folio = 0)
{
    // Fields not set below stay zero: no shading filter, no text measurement and a threshold of 0,
    // until a test asks for them.
    CSkewCorrection::INFO r{};
    r.leftTop = kLeftTop;
    r.rightTop = kRightTop;
    r.leftBottom = kLeftBottom;
    r.rightBottom = kRightBottom;
    // The vector holds the slope of the top side with the rise in x and the run in y, the reverse
    // of a point on the page. A straight document therefore has x = 0.
    r.slantVector = tagPOINT{80, 798};
    r.lPageWidth = kPageW;
    r.lPageHeight = kPageH;
    r.bAutoSize = autoSize ? 1 : 0;
    r.lFolioFront = folio;
    r.crBackground = tagRGBQUAD{0xFF, 0xFF, 0xFF, 0xFF};
    return r;
}

int At(CImg& img, long x, long y, long k = 0)
{
    // Valid for 8-bit samples in pixel order, which is how DrawPage makes its pages.
    const tagIMAGEINFO& i = Info(img);
    return i.lpImage[y * i.lSync + x * i.lSpp + k];
}

// Every sample of the page inside [x0, x1) x [y0, y1) equals level.
::testing::AssertionResult Uniform(CImg& img, long x0, long y0, long x1, long y1, int level)
{
    const tagIMAGEINFO& i = Info(img);
    // Stops at the first sample that differs and reports its place and value. An empty rectangle
    // counts as uniform.
    for (long y = y0; y < y1; ++y)
        for (long x = x0; x < x1; ++x)
            for (long k = 0; k < i.lSpp; ++k)
                if (At(img, x, y, k) != level)
                    return ::testing::AssertionFailure()
                           << "(" << x << ", " << y << ") sample " << k << " is " << At(img, x, y, k);
    return ::testing::AssertionSuccess();
}

// The document straight at column left: dark, the mark in place, two pixels
// of the drawn edges left out for the sampling.
void ExpectUpright(CImg& img, long left)
{
    // Compares the strip before the mark, the inside of the mark and everything after it; the
    // parts straight above and below the mark are not looked at. A mirrored document would carry
    // the mark at columns 682 to 762, inside the third area, and fail there.
    EXPECT_TRUE(Uniform(img, left + 2, 2, left + kMarkFrom - 2, kPaperH - 2, kDoc));
    EXPECT_TRUE(Uniform(img, left + kMarkFrom + 2, kMarkFrom + 2, left + kMarkTo - 2, kMarkTo - 2, kMark));
    EXPECT_TRUE(Uniform(img, left + kMarkTo + 2, 2, left + kPaperW - 2, kPaperH - 2, kDoc));
}

RTN Deskew(CSkewCorrection& filter, CImg& page, CSkewCorrection::INFO record)
{
    // The record is a copy, so changes the filter might make through the pointer do not reach the
    // caller; tests read the updated values from filter.info().
    return filter.IPInterface(page, &record);
}

// What the recording stand-ins saw last, and what they answer.
struct Seen {
    // The pointers inside this copy are good for a null check only. The records they point to are
    // copied separately, into slant and binarize.
    tagROTATEINFO rotation;
    tagDETECTTEXTSLANTINFO slant;
    tagBINFUNCINFO binarize;
    bool rotated;
    long paperResult;  // ROTATE_OK: ask the library
    long rotateResult; // ROTATE_OK: ask the library
};
Seen g_seen;

long PaperSize(tagROTATEINFO* info)
{
    return g_seen.paperResult != ROTATE_OK ? g_seen.paperResult : GetRotateImagePaperSize(info);
}

long Rotate(tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, tagROTATEINFO* info)
{
    // The record is noted before the answer is chosen, so it is there even when a failure is being
    // played.
    g_seen.rotation = *info;
    g_seen.rotated = true;
    if (info->pTextSlantInfo != nullptr) {
        // Copied while the call is running, because the caller's records need not outlive it.
        g_seen.slant = *info->pTextSlantInfo;
        if (info->pTextSlantInfo->pBinarizeInfo != nullptr)
            g_seen.binarize = *info->pTextSlantInfo->pBinarizeInfo;
    }
    return g_seen.rotateResult != ROTATE_OK ? g_seen.rotateResult : RotateImage(src, dst, info);
}

struct SkewCorrectionTest : ::testing::Test {
    void SetUp() override { g_seen = Seen{}; }
    CSkewCorrection Recording() { return CSkewCorrection(CSkewCorrection::RotationCalls{&PaperSize, &Rotate}); }
};

TEST_F(SkewCorrectionTest, AutomaticSizeCutsTheDocumentOutUpright)
{
    CImg page;
    DrawPage(page, 1);
    CSkewCorrection filter;
    EXPECT_STREQ(filter.getName(), "SkewCorrection");
    ASSERT_EQ(Deskew(filter, page, Record(true)), RTN_OK);
    EXPECT_EQ(Info(page).lWidth, kPaperW);
    EXPECT_EQ(Info(page).lHeight, kPaperH);
    EXPECT_EQ(Info(page).lXResolution, 300);
    EXPECT_EQ(Info(page).lBps * Info(page).lSpp, 8);
    ExpectUpright(page, 0);
    // The record now tells where the document lies: the new page's corners,
    // not turned.
    const CSkewCorrection::INFO& after = filter.info();
    EXPECT_EQ(after.leftTop.x, 0);
    EXPECT_EQ(after.leftTop.y, 0);
    // Corners are edges and not pixel indices: the right side is at 802, one past the last column
    // 801.
    EXPECT_EQ(after.rightTop.x, kPaperW);
    EXPECT_EQ(after.rightTop.y, 0);
    EXPECT_EQ(after.leftBottom.x, 0);
    EXPECT_EQ(after.leftBottom.y, kPaperH);
    EXPECT_EQ(after.rightBottom.x, kPaperW);
    EXPECT_EQ(after.rightBottom.y, kPaperH);
    // No rise over a run of 1024 says that the document is now straight.
    EXPECT_EQ(after.slantVector.x, 0);
    EXPECT_EQ(after.slantVector.y, 1024);
}

TEST_F(SkewCorrectionTest, PageSizeOutputPaintsAroundTheDocument)
{
    // Gray with the fixed white and black, colour with a fixed colour, and
    // the front of a folio page, where the document lies at the right edge.
    struct Case {
        const char* name;
        long spp;
        tagRGBQUAD colour;
        int32_t folio;
        int expect[3]; // background samples
    };
    // The colour fields run in the opposite order to the samples: {30, 20, 10} is expected on the
    // page as 10, 20, 30. For gray only the first expected value is read.
    const Case cases[] = {
        {"gray, white", 1, {0xFF, 0xFF, 0xFF, 0xFF}, 0, {255}},
        {"gray, black", 1, {0, 0, 0, 0}, 0, {0}},
        {"colour", 3, {30, 20, 10, 0}, 0, {10, 20, 30}},
        {"gray, folio front", 1, {0xFF, 0xFF, 0xFF, 0xFF}, 1, {255}},
        {"colour, folio front", 3, {30, 20, 10, 0}, 1, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImg page;
        DrawPage(page, c.spp);
        CSkewCorrection::INFO rec = Record(false, c.folio);
        rec.crBackground = c.colour;
        CSkewCorrection filter;
        ASSERT_EQ(Deskew(filter, page, rec), RTN_OK);
        ASSERT_EQ(Info(page).lWidth, kPageW);
        ASSERT_EQ(Info(page).lHeight, kPageH);
        // On a folio front the document ends at the right edge of the page, so it starts at column
        // 900 - 802 = 98.
        const long left = c.folio == 1 ? kPageW - kPaperW : 0;
        ExpectUpright(page, left);
        for (long k = 0; k < c.spp; ++k) {
            SCOPED_TRACE(k);
            for (long y = 0; y < kPageH; ++y)
                for (long x = 0; x < kPageW; ++x) {
                    if (y >= kPaperH || x < left || x >= left + kPaperW) {
                        ASSERT_EQ(At(page, x, y, k), c.expect[k]) << x << ", " << y;
                    }
                }
        }
        EXPECT_EQ(filter.info().leftTop.x, left);
        EXPECT_EQ(filter.info().rightBottom.x, left + kPaperW);
    }
}

TEST_F(SkewCorrectionTest, PlatenColourOfTheShadingFilter)
{
    for (long spp : {1L, 3L}) {
        SCOPED_TRACE(spp);
        CImg white;
        // The fill repeats across the four pixels, so each sample alternates between two values
        // and the platen level is their mean, such as (170 + 190) / 2 = 180.
        Make(white, 4, 1, 8, spp, IMG_ORDER_PIXEL, spp == 1 ? Bytes{170, 190} : Bytes{100, 110, 120, 102, 112, 122});
        Tamor::CShading shading;
        ASSERT_EQ(shading.makeShadingData(white), RTN_OK); // platen 180, or 101, 111, 121
        CImg page;
        DrawPage(page, spp);
        CSkewCorrection::INFO rec = Record(false);
        // The record still carries a white background, so the levels found below show that the
        // shading filter's platen colour goes before it. The filter outlives its user, being
        // declared first.
        rec.pShading = &shading;
        CSkewCorrection filter;
        ASSERT_EQ(Deskew(filter, page, rec), RTN_OK);
        ExpectUpright(page, 0);
        const int platen[3] = {spp == 1 ? 180 : 101, 111, 121};
        for (long k = 0; k < spp; ++k) {
            // Three spots are enough here: just right of the document on the first line, the far
            // corner of the page, and just below the document.
            EXPECT_EQ(At(page, kPaperW, 0, k), platen[k]);
            EXPECT_EQ(At(page, kPageW - 1, kPageH - 1, k), platen[k]);
            EXPECT_EQ(At(page, 0, kPaperH, k), platen[k]);
        }
    }
}

TEST_F(SkewCorrectionTest, TextSlantRecordsFromTheThreshold)
{
    struct Case {
        uint8_t contents, threshold;
        long slice; // 0: no measurement asked for
    };
    // The slice level is the threshold held within 1 to 254: 0 becomes 1 and 255 becomes 254. With
    // bContents at 0 the threshold is ignored and no measurement is asked for.
    const Case cases[] = {{0, 128, 0}, {1, 0, 1}, {1, 1, 1}, {1, 128, 128}, {1, 254, 254}, {1, 255, 254}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.contents) << " " << int(c.threshold));
        // SetUp runs once per test, so each case clears the records itself; otherwise rotated
        // could still be true from the case before.
        g_seen = Seen{};
        CImg page;
        DrawPage(page, 1);
        CSkewCorrection::INFO rec = Record(true, 1);
        rec.bContents = c.contents;
        rec.ucThreshold = c.threshold;
        CSkewCorrection filter = Recording();
        ASSERT_EQ(Deskew(filter, page, rec), RTN_OK);
        ASSERT_TRUE(g_seen.rotated);
        const tagROTATEINFO& r = g_seen.rotation;
        EXPECT_EQ(r.ulSize, kRotateInfoSize);
        EXPECT_EQ(r.leftTop.x, kLeftTop.x);
        EXPECT_EQ(r.leftBottom.y, kLeftBottom.y);
        EXPECT_EQ(r.rightTop.y, kRightTop.y);
        EXPECT_EQ(r.rightBottom.x, kRightBottom.x);
        EXPECT_EQ(r.slantVector.x, 80);
        EXPECT_EQ(r.slantVector.y, 798);
        // Comes from the folio setting. With automatic size the output is as wide as the document,
        // so aligning right moves nothing and the document still begins at column 0.
        EXPECT_EQ(r.bAlignRight, 1);
        EXPECT_EQ(r.bPage, 1);
        EXPECT_EQ(r.lBitsPerPixel, 8);
        EXPECT_EQ(r.lSrcWidth, kPageW);
        EXPECT_EQ(r.lDstWidth, kPaperW);
        EXPECT_EQ(r.lDstHeight, kPaperH);
        // Without a measurement the rotation must carry neither the flag nor the record. The
        // pixels are checked in this case alone; the measured cases check the size of the page.
        if (c.slice == 0) {
            EXPECT_EQ(r.ulFlags, 0u);
            EXPECT_EQ(r.pTextSlantInfo, nullptr);
            ExpectUpright(page, 0);
            continue;
        }
        EXPECT_EQ(r.ulFlags, ROTATE_FLAG_DETECT_TEXT_SLANT);
        EXPECT_EQ(g_seen.slant.ulSize, kDetectTextSlantInfoSize);
        EXPECT_EQ(g_seen.slant.lLimitResolution, 150);
        EXPECT_EQ(g_seen.binarize.ulSize, kBinFuncInfoHandleSize);
        EXPECT_EQ(g_seen.binarize.ulMethod, BINALIZE_SLICE);
        EXPECT_EQ(g_seen.binarize.lSlice, c.slice);
        EXPECT_EQ(Info(page).lWidth, kPaperW);
        EXPECT_EQ(Info(page).lHeight, kPaperH);
    }
}

TEST_F(SkewCorrectionTest, FailuresLeaveThePageAsItWas)
{
    enum {
        kDrawn,
        kSwappedTop,
        kFarApart
    };
    struct Case {
        const char* name;
        long paperResult, rotateResult;
        long ipFail, imgFail; // n-th allocation of the library or of an image
        int corners;          // kDrawn, kSwappedTop (refused by the library) or kFarApart
        bool autoSize;
        int32_t pageWidth;
        bool grayPlatenOnColour;
        RTN expected;
    };
    const Case cases[] = {
        {"paper size refused", ROTATE_ERROR_BADPARAM, ROTATE_OK, 0, 0, kDrawn, true, kPageW, false, RTN_PAR},
        {"rotation out of memory", ROTATE_OK, ROTATE_ERROR_NOMEMORY, 0, 0, kDrawn, true, kPageW, false, RTN_NOMEM},
        {"rotation degenerate", ROTATE_OK, ROTATE_ERROR_DEGENERATE, 0, 0, kDrawn, true, kPageW, false, RTN_PAR},
        {"rotation refused", ROTATE_OK, ROTATE_ERROR_BADPARAM, 0, 0, kDrawn, true, kPageW, false, RTN_PAR},
        {"library out of memory", ROTATE_OK, ROTATE_OK, 1, 0, kDrawn, true, kPageW, false, RTN_NOMEM},
        {"corners out of order", ROTATE_OK, ROTATE_OK, 0, 0, kSwappedTop, true, kPageW, false, RTN_PAR},
        {"a side longer than 32 bits", ROTATE_OK, ROTATE_OK, 0, 0, kFarApart, true, kPageW, false, RTN_PAR},
        {"no memory for the output", ROTATE_OK, ROTATE_OK, 0, 1, kDrawn, true, kPageW, false, RTN_NOMEM},
        {"no page size", ROTATE_OK, ROTATE_OK, 0, 0, kDrawn, false, 0, false, RTN_PAR},
        {"gray platen on a colour page", ROTATE_OK, ROTATE_OK, 0, 0, kDrawn, false, kPageW, true, RTN_PAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_seen = Seen{};
        g_seen.paperResult = c.paperResult;
        g_seen.rotateResult = c.rotateResult;
        CImg page;
        DrawPage(page, c.grayPlatenOnColour ? 3 : 1);
        // Pixels and record are saved before the filter sees the page, to be compared once it has
        // failed.
        const Bytes before = Data(page);
        const tagIMAGEINFO record = Info(page);
        CSkewCorrection::INFO rec = Record(c.autoSize);
        rec.lPageWidth = c.pageWidth;
        if (c.corners == kSwappedTop)
            std::swap(rec.leftTop, rec.rightTop);
        if (c.corners == kFarApart) {
            // A top side of 2^32 + 500 pixels (isqrt((2^32 - 1)^2 + 2074512^2)),
            // which must not pass for 500.
            rec.leftTop = tagPOINT{INT32_MIN, 0};
            rec.rightTop = tagPOINT{INT32_MAX, 2074512};
            rec.leftBottom = tagPOINT{INT32_MIN, 401};
            rec.rightBottom = tagPOINT{INT32_MAX, 2074512 + 401};
        }
        // Declared outside the condition so that it still exists when IP follows the pointer in
        // the record.
        Tamor::CShading shading; // a new filter's platen colour is gray
        if (c.grayPlatenOnColour)
            rec.pShading = &shading;
        CSkewCorrection filter = Recording();
        // Even the bad corners and the zero page width pass here; they are refused when IP works
        // with them.
        ASSERT_EQ(filter.setInfo(page, &rec), RTN_OK);
        // Armed after setInfo and the page are done, so the count starts with the allocations of
        // IP. The result is kept in rc and both hooks are cleared before anything is compared.
        Qor::Ip::IpFailAllocationForTest(c.ipFail);
        ImgFailAllocationForTest(c.imgFail);
        const RTN rc = filter.IP(page);
        Qor::Ip::IpFailAllocationForTest(0);
        ImgFailAllocationForTest(0);
        EXPECT_EQ(rc, c.expected);
        EXPECT_EQ(std::memcmp(&Info(page), &record, sizeof(record)), 0);
        EXPECT_EQ(Data(page), before);
        // The filter's record must stay as given too: a successful run would have moved the
        // left-top corner to the new page, as the first test shows.
        EXPECT_EQ(filter.info().leftTop.x, rec.leftTop.x);
    }
}

TEST_F(SkewCorrectionTest, RefusedPagesAndBandCalls)
{
    CSkewCorrection filter;
    CSkewCorrection::INFO rec = Record(true);
    CImg binary;
    Make(binary, 16, 4, 1, 1, IMG_ORDER_PIXEL, {0x0F});
    CImg gray;
    DrawPage(gray, 1);
    EXPECT_EQ(filter.setInfo(gray, nullptr), RTN_PAR);
    EXPECT_EQ(filter.setInfoFirst(gray, nullptr), RTN_PAR);
    // One-bit pages are turned away as soon as the record is set, both for a whole page and for a
    // first band.
    EXPECT_EQ(filter.setInfo(binary, &rec), RTN_NOSPT);
    EXPECT_EQ(filter.setInfoFirst(binary, &rec), RTN_NOSPT);
    EXPECT_EQ(filter.setInfoMiddle(gray, nullptr), RTN_OK);
    EXPECT_EQ(filter.setInfoLast(gray, nullptr), RTN_OK);
    EXPECT_EQ(filter.IPFirst(gray), RTN_NOSPT);
    EXPECT_EQ(filter.IPMiddle(gray), RTN_NOSPT);
    EXPECT_EQ(filter.IPLast(gray), RTN_NOSPT);

    // A 1-bit page reaching IP, 16-bit, line-order colour and a page whose
    // record claims more lines than its buffer: untouched.
    ASSERT_EQ(filter.setInfo(gray, &rec), RTN_OK);
    EXPECT_EQ(filter.IP(binary), RTN_NOSPT);
    CImg deep;
    Make(deep, 8, 8, 16, 1, IMG_ORDER_PIXEL, {1, 2});
    CImg planar;
    Make(planar, 8, 8, 8, 3, IMG_ORDER_LINE, {1, 2});
    for (CImg* img : {&deep, &planar, &gray}) {
        if (img == &gray)
            Info(gray).lHeight += 1;
        const Bytes before = Data(*img);
        EXPECT_EQ(filter.IP(*img), RTN_PAR);
        EXPECT_EQ(Data(*img), before);
    }
    // Puts the line count back in step with the buffer.
    Info(gray).lHeight -= 1;
    CImg empty;
    EXPECT_EQ(filter.IP(empty), RTN_OK);
}

TEST_F(SkewCorrectionTest, RunsAsAWholePageStepOfAController)
{
    CImg page;
    DrawPage(page, 1);
    const long half = kPageH / 2;
    CImg first, last;
    const tagIMAGEINFO& p = Info(page);
    ASSERT_TRUE(first.createImg(kPageW, half, 8, 1, IMG_ORDER_PIXEL, 300, 300));
    ASSERT_TRUE(last.createImg(kPageW, kPageH - half, 8, 1, IMG_ORDER_PIXEL, 300, 300));
    // One copy per band works because the bands are created with the same width, depth and order
    // as the page and so have the same line length.
    std::memcpy(Info(first).lpImage, p.lpImage, static_cast<size_t>(half * p.lSync));
    std::memcpy(Info(last).lpImage, p.lpImage + half * p.lSync, static_cast<size_t>((kPageH - half) * p.lSync));
    CIPController<CSkewCorrection> controller;
    CSkewCorrection::INFO rec = Record(true);
    auto make = [] { return std::make_unique<CSkewCorrection>(); };
    // The first band is accepted and gives no page to check yet.
    ASSERT_EQ(RunStep(controller, IP_MODE_WHOLE_PAGE, make, first, &rec, IMAGE_STATE_FIRST), RTN_OK);
    ASSERT_EQ(RunStep(controller, IP_MODE_WHOLE_PAGE, make, last, &rec, IMAGE_STATE_LAST), RTN_OK);
    // The finished page arrives in the image passed as the last band, which grows from 270 lines
    // to the document's 401.
    ASSERT_EQ(Info(last).lWidth, kPaperW);
    ASSERT_EQ(Info(last).lHeight, kPaperH);
    ExpectUpright(last, 0);
}

} // namespace skew_correction_test
