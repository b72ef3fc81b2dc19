// Resolution detection through the real detector on drawn pages whose
// answers follow by hand (300 dpi, 60 mm units: one unit of 708 x 708 over
// a 200 x 200 page, so A = 708 x 708 / 8192 = 61 edges): a blank page needs
// 150 dpi; one-pixel strokes every 4 pixels (per stroke two edges, one of
// them closing a one-pixel feature) the full 300; two-pixel strokes every 6
// (two edges, one two-pixel feature, no one-pixel one) two thirds, 200.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "llipm/filters/DetectResolutionFilter.h"
#include "llipm/framework/IPController.h"
#include "llipm/framework/QorImageRecord.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace detect_resolution_filter_test {

using Bytes = std::vector<unsigned char>;
using Ink = std::function<bool(long, long)>;

// This is both the line length and the default line count. The margin cases in Refusals depend on
// it, because 150 + 50 and 120 + 80 each come to exactly 200 and leave nothing to look at.
constexpr long kSide = 200;
// Ink and paper lie 210 gray levels apart, and Page writes the same value to each sample of a
// pixel, so a colour page has the same contrast as a gray one.
constexpr unsigned char kPaper = 230;
constexpr unsigned char kInk = 20;

// The pointer is dereferenced unchecked, so the image must hold a page. That is why the controller
// test asserts isNull before it reads the height.
tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// The copy spans the whole buffer by tImageSize, not just the pixels, so comparing two copies also
// shows a write into line padding.
Bytes Data(CImg& img) { return Bytes(Info(img).lpImage, Info(img).lpImage + Info(img).tImageSize); }

CImg Page(const Ink& ink, long spp = 1, long xdpi = 300, long ydpi = 300, long first = 0, long lines = kSide)
{
    CImg img;
    // An ASSERT cannot be used here because it returns nothing and this function returns an image,
    // so a failure is recorded and the code goes on.
    EXPECT_TRUE(img.createImg(kSide, lines, 8, spp, IMG_ORDER_PIXEL, xdpi, ydpi));
    // The null test in the condition stops the loop from writing through an image that createImg
    // failed to make.
    for (long y = 0; y < lines && !img.isNull(); ++y)
        for (long x = 0; x < kSide; ++x)
            for (long k = 0; k < spp; ++k)
                Info(img).lpImage[y * Info(img).lSync + x * spp + k] = ink(x, first + y) ? kInk : kPaper;
    return img;
}

bool Blank(long, long) { return false; }
// Ink falls on x = 0, 4, ... 196, which is 50 strokes a line with three pixels of paper after
// each.
bool OnePixel(long x, long) { return x % 4 == 0; }
// Ink falls on x = 0, 1, 6, 7, ... 198, 199, which is 34 strokes with four pixels of paper between
// them.
bool TwoPixel(long x, long) { return x % 6 < 2; }

// The record stores the address of the result word, so that word must outlive every filter call
// made with the record. With the margins left at zero the whole page counts.
tagDETECTRESINFO Setting(int32_t* result, int32_t top = 0, int32_t bottom = 0, int32_t left = 0, int32_t right = 0)
{
    tagDETECTRESINFO info{};
    info.ulSize = kDetectResInfoSize;
    info.plResolution = result;
    info.lTopMargin = top;
    info.lBottomMargin = bottom;
    info.lLeftMargin = left;
    info.lRightMargin = right;
    return info;
}

TEST(DetectResFilter, ChoosesTheResolution)
{
    struct Case {
        const char* what;
        Ink ink;
        long spp;
        // Margins count lines and pixels. A left margin of 64 skips columns 0 to 63, past the last
        // left stroke at x = 56. A right margin of 64 ends at column 135 and keeps all the
        // strokes.
        int32_t top, bottom, left, right;
        int32_t resolution;
    } cases[] = {
        {"blank", Blank, 1, 0, 0, 0, 0, 150},
        {"one-pixel strokes", OnePixel, 1, 0, 0, 0, 0, 300},
        {"one-pixel strokes, colour", OnePixel, 3, 0, 0, 0, 0, 300},
        {"two-pixel strokes", TwoPixel, 1, 0, 0, 0, 0, 200},
        // Strokes only in the left 60 columns or the top 60 lines: the
        // margin that covers them leaves a blank page.
        {"left strokes, left margin", [](long x, long y) { return x < 60 && OnePixel(x, y); }, 1, 0, 0, 64, 0, 150},
        {"left strokes, right margin", [](long x, long y) { return x < 60 && OnePixel(x, y); }, 1, 0, 0, 0, 64, 300},
        {"top strokes, top margin", [](long x, long y) { return y < 60 && OnePixel(x, y); }, 1, 64, 0, 0, 0, 150},
        {"top strokes, bottom margin", [](long x, long y) { return y < 60 && OnePixel(x, y); }, 1, 0, 64, 0, 0, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImg page = Page(c.ink, c.spp);
        // Taken before the run to show that detection only reads the page.
        const Bytes before = Data(page);
        // No case expects 0, so a result word that was never written fails the comparison.
        int32_t result = 0;
        tagDETECTRESINFO setting = Setting(&result, c.top, c.bottom, c.left, c.right);
        CDetectRes filter;
        EXPECT_EQ(filter.IPInterface(page, &setting), RTN_OK);
        EXPECT_EQ(result, c.resolution);
        EXPECT_EQ(Data(page), before);
    }
}

// This checks the record built from the stored setting and the page, without running the detector,
// which is why lResolution is still 0.
TEST(DetectResFilter, RecordHandedToTheDetector)
{
    int32_t result = 0;
    // Four different margins, so that two swapped fields would be noticed.
    tagDETECTRESINFO setting = Setting(&result, 11, 12, 13, 14);
    CImg page = Page(Blank, 3, 240, 240);
    CDetectRes filter;
    // setInfo has to come first, since DetectionRecord gets only the page and takes the margins
    // from the stored setting.
    ASSERT_EQ(filter.setInfo(page, &setting), RTN_OK);
    const tagDETECT_RESOLUTION_INFO r = filter.DetectionRecord(QorRecordOf(page));
    EXPECT_EQ(r.ulSize, sizeof(tagDETECT_RESOLUTION_INFO));
    EXPECT_EQ(r.ulCommand, 4u);
    EXPECT_EQ(r.pHandle, nullptr);
    EXPECT_EQ(r.lWidth, kSide);
    EXPECT_EQ(r.lHeight, kSide);
    EXPECT_EQ(r.lXResolution, 240);
    EXPECT_EQ(r.lYResolution, 240);
    // The threshold, the ratio and the unit size go out as -1; Setting fills in nothing for them.
    EXPECT_EQ(r.lEdgeThreshold, -1);
    EXPECT_EQ(r.lCompareRatio, -1);
    EXPECT_EQ(r.lUnitSize, -1);
    EXPECT_EQ(r.lResolution, 0);
    EXPECT_EQ(r.lTopMargin, 11);
    EXPECT_EQ(r.lBottomMargin, 12);
    EXPECT_EQ(r.lLeftMargin, 13);
    EXPECT_EQ(r.lRightMargin, 14);
}

TEST(DetectResFilter, WholePageThroughTheGatheringController)
{
    int32_t result = 0;
    tagDETECTRESINFO setting = Setting(&result);
    CIPController<CDetectRes> controller;
    // The bands add up to 70 + 70 + 60 = 200 lines, the height expected of the gathered page.
    const long rows[] = {70, 70, 60};
    const tagIMAGESTATE states[] = {IMAGE_STATE_FIRST, IMAGE_STATE_MIDDLE, IMAGE_STATE_LAST};
    long line = 0;
    CImg out;
    for (int b = 0; b < 3; ++b) {
        CImg band = Page(OnePixel, 1, 300, 300, line, rows[b]);
        EXPECT_EQ(RunStep(controller, IP_MODE_WHOLE_PAGE, band, &setting, states[b]), RTN_OK) << b;
        line += rows[b];
        // Only the last step gives back a page. The band goes out of scope with this pass, so the
        // page is handed to out for the checks after the loop.
        if (b == 2)
            out.attachImg(band);
    }
    EXPECT_EQ(result, 300);
    ASSERT_FALSE(out.isNull());
    // 200 lines, not the 60 of the last band, show that the step returned the whole page.
    EXPECT_EQ(Info(out).lHeight, kSide);

    CImg page = Page(OnePixel);
    CDetectRes filter;
    EXPECT_STREQ(filter.getName(), "DetectRes");
    // Called directly, the band entry points refuse, so a page in bands has to go through the
    // whole-page mode used above.
    EXPECT_EQ(filter.IPFirst(page), RTN_NOSPT);
    EXPECT_EQ(filter.IPMiddle(page), RTN_NOSPT);
    EXPECT_EQ(filter.IPLast(page), RTN_NOSPT);
}

// The result address is optional: a page that would give 300 still returns RTN_OK when there is
// nowhere to store it.
TEST(DetectResFilter, NoResultWord)
{
    CImg page = Page(OnePixel);
    tagDETECTRESINFO setting = Setting(nullptr);
    CDetectRes filter;
    EXPECT_EQ(filter.IPInterface(page, &setting), RTN_OK);
}

TEST(DetectResFilter, Refusals)
{
    CImg page = Page(OnePixel);
    int32_t result = 0;
    // One byte more than the record, so that even the size that is one too long describes bytes
    // that exist.
    struct Bytes72 {
        unsigned char b[kDetectResInfoSize + 1];
    };
    // Copies a valid record and then overwrites its first four bytes, which relies on ulSize being
    // the first field. All else stays valid, so only the size can cause the refusal.
    auto withSize = [&](uint32_t size) {
        Bytes72 bytes{};
        tagDETECTRESINFO info = Setting(&result);
        std::memcpy(bytes.b, &info, sizeof(info));
        std::memcpy(bytes.b, &size, sizeof(size));
        return bytes;
    };
    Bytes72 twenty = withSize(20), shorter = withSize(kDetectResInfoSize - 1),
            longer = withSize(kDetectResInfoSize + 1);
    for (void* record : {static_cast<void*>(nullptr), static_cast<void*>(twenty.b), static_cast<void*>(shorter.b),
                         static_cast<void*>(longer.b)}) {
        CDetectRes filter;
        EXPECT_EQ(filter.setInfo(page, record), RTN_PAR);
        EXPECT_EQ(filter.setInfoFirst(page, record), RTN_PAR);
    }

    // Pages the detection does not take, and margins that leave nothing:
    // the result word keeps what it held.
    struct Case {
        const char* what;
        long bps, spp;
        unsigned long order;
        // extraLines is added to the height after the buffer has been allocated.
        long xdpi, ydpi, extraLines;
        int32_t top, bottom, left, right;
        RTN rtn;
    } cases[] = {
        {"300 x 600 dpi", 8, 1, IMG_ORDER_PIXEL, 300, 600, 0, 0, 0, 0, 0, RTN_NOSPT},
        {"top and bottom margins cover the page", 8, 1, IMG_ORDER_PIXEL, 300, 300, 0, 150, 50, 0, 0, RTN_PAR},
        {"side margins cover the lines", 8, 1, IMG_ORDER_PIXEL, 300, 300, 0, 0, 0, 120, 80, RTN_PAR},
        {"binary", 1, 1, IMG_ORDER_PIXEL, 300, 300, 0, 0, 0, 0, 0, RTN_PAR},
        {"16-bit gray", 16, 1, IMG_ORDER_PIXEL, 300, 300, 0, 0, 0, 0, 0, RTN_PAR},
        {"line-order colour", 8, 3, IMG_ORDER_LINE, 300, 300, 0, 0, 0, 0, 0, RTN_PAR},
        {"a buffer short of its lines", 8, 1, IMG_ORDER_PIXEL, 300, 300, 4, 0, 0, 0, 0, RTN_PAR},
        {"no resolution", 8, 1, IMG_ORDER_PIXEL, 0, 0, 0, 0, 0, 0, 0, RTN_PAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImg img;
        ASSERT_TRUE(img.createImg(kSide, kSide, c.bps, c.spp, c.order, c.xdpi, c.ydpi));
        // Only the header changes: with 4 extra lines it claims 204 while the buffer still holds
        // 200.
        Info(img).lHeight += c.extraLines;
        // Cleared for each case, so the check for 0 below shows that this refusal wrote nothing.
        result = 0;
        tagDETECTRESINFO setting = Setting(&result, c.top, c.bottom, c.left, c.right);
        CDetectRes filter;
        EXPECT_EQ(filter.IPInterface(img, &setting), c.rtn);
        EXPECT_EQ(result, 0);
    }
    // An image that was never created has no header to read and must be refused like a bad
    // parameter.
    CImg empty;
    tagDETECTRESINFO setting = Setting(&result);
    CDetectRes filter;
    EXPECT_EQ(filter.IPInterface(empty, &setting), RTN_PAR);
    EXPECT_EQ(result, 0);
}

} // namespace detect_resolution_filter_test
