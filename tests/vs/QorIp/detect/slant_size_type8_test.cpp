// Detector type 8 of the slant-and-size entry point: its record, the
// back-shadow detector's command flow through the band entry point, and
// its results on synthetic pages, in bands and as whole pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "QorIp/detect/DetectSlantAndSizeOneRadiate.h"
#include "vs/QorIp/SlantSizeKit.h"
#include "vs/support/FoundCorners.h"
#include "vs/support/SyntheticPage.h"

// A namespace of the file's own: test files share unity translation units.
namespace slanttype8 {

using qortest::slantsize::BandOf;
using qortest::slantsize::ImageOf;
using qortest::slantsize::kAllResults;

constexpr long kBadRecord = static_cast<long>(0x80000008UL);
constexpr long kBadArg = static_cast<long>(0x80000003UL);

// One caller's type-8 record, released at the end of its scope.
struct Type8 {
    tagDETECTSLANTSIZEEX_ONERADIATE rec{};
    Type8()
    {
        rec.head.cbsize = kDetectSlantSizeExOneRadiateSize;
        rec.head.detectorType = DETECTSLANTSIZEEX_TYPE_ONERADIATE;
        rec.head.resultFlags = kAllResults;
        for (int i = 0; i < 4; ++i)
            rec.bandOption[i] = -1; // no reference points
    }
    ~Type8() { ReleaseSlantSizeExHandle(&rec.head); }
    Type8(const Type8&) = delete;
    Type8& operator=(const Type8&) = delete;

    long Run(long command, tagQORIMAGEINFO* image)
    {
        rec.head.command = command;
        return DetectSlantAndSizeEx(image, &rec.head);
    }
    CDetectSlantAndSize_OneRadiate* det() const
    {
        return static_cast<CDetectSlantAndSize_OneRadiate*>(rec.head.handle);
    }
    // Command 0, the page in bands, 6; or 5 alone for bandLines 0.
    long Feed(tagQORIMAGEINFO& page, long bandLines)
    {
        if (bandLines == 0)
            return Run(DETECTSLANTSIZEEX_CMD_PAGE, &page);
        long rc = Run(DETECTSLANTSIZEEX_CMD_INIT, &page);
        for (long y = 0; rc == 0 && y < page.lHeight; y += bandLines) {
            const long h = std::min(bandLines, page.lHeight - y);
            tagQORIMAGEINFO band = BandOf(page, y, h);
            const long cmd = y == 0                  ? DETECTSLANTSIZEEX_CMD_FIRST
                             : y + h >= page.lHeight ? DETECTSLANTSIZEEX_CMD_LAST
                                                     : DETECTSLANTSIZEEX_CMD_MID;
            rc = Run(cmd, &band);
        }
        return rc != 0 ? rc : Run(DETECTSLANTSIZEEX_CMD_RESULT, nullptr);
    }
};

TEST(SlantSizeType8, RecordSizeAndRadiateMode)
{
    const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(0);
    tagQORIMAGEINFO img = ImageOf(page);
    for (long delta : {-static_cast<long>(sizeof(long)), static_cast<long>(sizeof(long)), 1L}) {
        Type8 t;
        t.rec.head.cbsize += delta;
        EXPECT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_INIT, &img), 87) << delta;
        ASSERT_NE(t.det(), nullptr);
        EXPECT_FALSE(t.det()->hasInnerForTest());
        // No inner detector: every later step answers 1.
        EXPECT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_FIRST, &img), 1);
        EXPECT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_RESULT, nullptr), 1);
    }
    for (long mode : {-1L, 2L, 7L}) {
        Type8 t;
        t.rec.radiateMode = mode;
        EXPECT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_INIT, &img), 120) << mode;
    }
    // Modes 0 and 1 give the same results.
    Type8 a, b;
    b.rec.radiateMode = 1;
    const qortest::SyntheticPage slanted = qortest::slantsize::BrightOnBlack(2);
    tagQORIMAGEINFO s = ImageOf(slanted);
    ASSERT_EQ(a.Feed(s, 100), 0);
    ASSERT_EQ(b.Feed(s, 100), 0);
    EXPECT_EQ(std::memcmp(&a.rec.head.resultFlags, &b.rec.head.resultFlags,
                          sizeof a.rec.head - offsetof(tagDETECTSLANTSIZEEXBASIC, resultFlags)),
              0);
}

TEST(SlantSizeType8, ResultOnceThenTheBandDetectorIsGone)
{
    const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(1);
    tagQORIMAGEINFO img = ImageOf(page);
    Type8 t;
    ASSERT_EQ(t.Feed(img, 64), 0);
    EXPECT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_RESULT, nullptr), kBadRecord);
    // A new preparation starts a new page.
    ASSERT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_RELEASE, nullptr), 0);
    EXPECT_EQ(t.Feed(img, 0), 0);
}

TEST(SlantSizeType8, CodesOfTheBandEntryPassThrough)
{
    const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(0);
    tagQORIMAGEINFO img = ImageOf(page);
    {
        // A null image at preparation: no resolutions.
        Type8 t;
        EXPECT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_INIT, nullptr), kBadArg);
        // The band detector went with the failure.
        EXPECT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_FIRST, &img), kBadRecord);
    }
    {
        // A band of another width.
        Type8 t;
        ASSERT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_INIT, &img), 0);
        tagQORIMAGEINFO band = BandOf(img, 0, 30);
        band.lWidth -= 2;
        EXPECT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_FIRST, &band), kBadArg);
        EXPECT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_RESULT, nullptr), kBadRecord);
    }
    {
        // A 1 x 1 page gives the whole page.
        unsigned char one = 200;
        tagQORIMAGEINFO tiny = img;
        tiny.lpImage = &one;
        tiny.lWidth = tiny.lHeight = tiny.lSync = 1;
        Type8 t;
        EXPECT_EQ(t.Feed(tiny, 0), 0);
        EXPECT_EQ(t.rec.head.rectSize.cx, 1);
        EXPECT_EQ(t.rec.head.slantVector.x, 1);
    }
    {
        // Released before its result: the band detector goes too (the
        // leak checker watches).
        Type8 t;
        ASSERT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_INIT, &img), 0);
        tagQORIMAGEINFO band = BandOf(img, 0, 30);
        ASSERT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_FIRST, &band), 0);
    }
}

TEST(SlantSizeType8, ResultFlagsSelectTheFieldsWritten)
{
    const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(2);
    tagQORIMAGEINFO img = ImageOf(page);
    for (unsigned long flags : {0UL, 1UL, 2UL, 4UL}) {
        Type8 t;
        t.rec.head.resultFlags = flags;
        t.rec.head.rectXY = {-7, -7};
        t.rec.head.leftTop = {-7, -7};
        t.rec.head.slantVector = {-7, -7};
        ASSERT_EQ(t.Feed(img, 0), 0);
        EXPECT_EQ(t.rec.head.rectXY.cx != -7, (flags & 1) != 0) << flags;
        EXPECT_EQ(t.rec.head.leftTop.x != -7, (flags & 2) != 0) << flags;
        EXPECT_EQ(t.rec.head.slantVector.x != -7, (flags & 4) != 0) << flags;
    }
}

// The sheet's corners moved inwards by the band detector's inset: w at the
// leading and trailing lines, w / 2 at the sides.
TEST(SlantSizeType8, CornersAndSlantOfGeneratedPages)
{
    struct Case {
        double angle;
        qortest::PageFormat format;
        long bandLines; // 0: the whole page
    };
    const Case cases[] = {
        {0, qortest::PageFormat::Gray, 100},      {2, qortest::PageFormat::Gray, 100},
        {-2, qortest::PageFormat::Gray, 0},       {4, qortest::PageFormat::ColorPixel, 37},
        {-4, qortest::PageFormat::ColorLine, 64}, {1, qortest::PageFormat::Gray, 1},
    };
    const long w = 300 * 10 / 254;
    const long margins[4] = {w, w / 2, w / 2, w};
    for (const Case& c : cases) {
        const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(c.angle, 300, 300, c.format);
        tagQORIMAGEINFO img = ImageOf(page);
        Type8 t;
        ASSERT_EQ(t.Feed(img, c.bandLines), 0) << c.angle;
        const auto e = qortest::slantsize::Trimmed(page.paper, margins);
        const tagDETECTSLANTSIZEEXBASIC& r = t.rec.head;
        const Qor::tagPOINT got[4] = {r.leftTop, r.rightTop, r.leftBottom, r.rightBottom};
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(qortest::slantsize::MmOff(got[i], e.corner[i], page.xdpi), 2.0)
                << c.angle << " band " << c.bandLines << " corner " << i << ": " << got[i].x << "," << got[i].y
                << " want " << e.corner[i][0] << "," << e.corner[i][1];
        EXPECT_LE(std::fabs(qortest::slantsize::BandSlantDegrees(r.slantVector, page.xdpi, page.ydpi) - c.angle), 0.3)
            << c.angle << " slant " << r.slantVector.x << "," << r.slantVector.y;
    }
}

} // namespace slanttype8
