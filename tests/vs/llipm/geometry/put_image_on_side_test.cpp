// The side-by-side join: band sequences against a model of two line queues
// (every line output once and in order), the end of a page with a side short
// of lines, platen fill from two shading objects, the format refusals, a
// failing append, and the bit routines.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "QorIp/core/QorLogger.h"
#include "llipm/framework/IPController.h"
#include "llipm/geometry/PutImageOnSide.h"
#include "llipm/calibration/Shading.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace put_image_on_side_test {

using Bytes = std::vector<unsigned char>;
// The two widths differ on purpose: ExpectJoined recognises an output made of right lines alone by
// its width of 3.
constexpr long kLeftWidth = 5;
constexpr long kRightWidth = 3;

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// lines lines of width pixels, line i filled with first + i (none: empty).
void Make(CImg& img, long width, long lines, unsigned char first, long bps = 8, long spp = 1,
          unsigned long order = IMG_ORDER_PIXEL)
{
    // Clearing first lets a test refill the same image, and with no lines it stays empty, which is
    // how a side without new lines is passed to the filter.
    img.deleteImg();
    if (lines == 0)
        return;
    ASSERT_TRUE(img.createImg(width, lines, bps, spp, order, 300, 300));
    ASSERT_FALSE(img.isNull());
    // The whole lSync is filled, padding included, so one byte identifies the line it came from
    // wherever it is read.
    for (long y = 0; y < lines; ++y)
        std::memset(Info(img).lpImage + y * Info(img).lSync, first + y, static_cast<std::size_t>(Info(img).lSync));
}

enum Call {
    First,
    Middle,
    Last,
    Page
};

// One call of a page. While the page goes on, out is the smaller of the two sides' totals of
// waiting and new lines; with Last or Page it is the larger, the short side being filled up.
struct Step {
    Call call;
    long left, right; // new lines of each side
    long out;         // lines output
};

// Pairs each set-up with its processing call, as the filter needs both. A failed set-up comes back
// as RTN_PAR without processing, so tests of setInfo's own code call it directly.
RTN Join(CPutImageOnSide& f, Call call, CImg& image, tagPUTIMAGEONSIDEINFO& rec)
{
    switch (call) {
    case First: return f.setInfoFirst(image, &rec) == RTN_OK ? f.IPFirst(image) : RTN_PAR;
    case Middle: return f.setInfoMiddle(image, &rec) == RTN_OK ? f.IPMiddle(image) : RTN_PAR;
    case Last: return f.setInfoLast(image, &rec) == RTN_OK ? f.IPLast(image) : RTN_PAR;
    default: return f.setInfo(image, &rec) == RTN_OK ? f.IP(image) : RTN_PAR;
    }
}

// The fields are given in declaration order, the two shading pointers being null. With filterLeft
// the image passed to the filter is the left part and other is the right one; otherwise they
// change places. The record only points to other, so that image must live until the join is done.
tagPUTIMAGEONSIDEINFO Record(CImg* other, bool filterLeft, uint32_t mode = 1)
{
    return tagPUTIMAGEONSIDEINFO{kPutImageOnSideInfoSize, mode, other, filterLeft ? 1u : 0u, nullptr, nullptr};
}

// Checks the output lines against the two queues of lines sent so far:
// each part holds the next line of its side, or 0 once the side ran out.
void ExpectJoined(CImg& out, long lines, std::deque<unsigned char>& left, std::deque<unsigned char>& right)
{
    // No output means an image without a page, not a page of zero lines. The queues stay untouched
    // because the lines are still waiting inside the filter.
    if (lines == 0) {
        EXPECT_TRUE(out.isNull());
        return;
    }
    ASSERT_FALSE(out.isNull());
    const tagIMAGEINFO& i = Info(out);
    ASSERT_EQ(i.lHeight, lines);
    for (long y = 0; y < lines; ++y) {
        const unsigned char* line = i.lpImage + y * i.lSync;
        // Zero stands for a side that has run out. No sent line carries it, since the line values
        // start at 1 and 128, so filled lines can't be mistaken for real ones.
        unsigned char l = 0, r = 0;
        if (!left.empty()) {
            l = left.front();
            left.pop_front();
        }
        if (!right.empty()) {
            r = right.front();
            right.pop_front();
        }
        long lw = i.lWidth == kRightWidth ? 0 : kLeftWidth; // a side never seen is 0 wide
        for (long x = 0; x < i.lWidth; ++x)
            ASSERT_EQ(line[x], x < lw ? l : r) << "line " << y << " pixel " << x;
    }
}

TEST(PutImageOnSideTest, BandSequencesOutputEveryLineOnceInOrder)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the third case the first call outputs 6 lines and keeps 4 left ones; the middle call then
    // has 4 + 6 left and 0 + 10 right lines, outputs 10 and leaves nothing for the last. In the
    // fourth, 5 right lines wait, and the last call outputs 7 lines, two of them with a zero right
    // part.
    const Case cases[] = {
        {"equal bands", {{First, 10, 10, 10}}},
        {"right short, rest with the last band", {{First, 10, 6, 6}, {Last, 0, 4, 4}}},
        {"surplus used up by a middle band", {{First, 10, 6, 6}, {Middle, 6, 10, 10}, {Last, 0, 0, 0}}},
        {"left without lines waits", {{First, 0, 5, 0}, {Last, 7, 0, 7}}},
        {"110 and 100 lines in bands of 50", {{First, 50, 50, 50}, {Middle, 50, 50, 50}, {Last, 10, 0, 10}}},
        {"page with a short side", {{Page, 8, 5, 8}}},
        {"page without lines", {{Page, 0, 0, 0}}},
        {"page without right lines", {{Page, 6, 0, 6}}},
        {"page without left lines", {{Page, 0, 4, 4}}},
        {"side without lines in the last band", {{First, 4, 4, 4}, {Last, 3, 0, 3}}},
        {"side without lines in the last band, after a surplus", {{First, 4, 2, 2}, {Last, 0, 0, 2}}},
    };
    // The result must not depend on which side goes in as the filter's image and which through the
    // record.
    for (bool filterLeft : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (filterLeft ? "" : ", filter right"));
            CPutImageOnSide f;
            std::deque<unsigned char> left, right;
            // The ranges don't meet: the longest case sends 110 left lines (1 to 110) and 100
            // right ones (128 to 227), so a value tells both side and line, and no counter wraps.
            unsigned char nextLeft = 1, nextRight = 128;
            for (const Step& s : c.steps) {
                // New images for each step, so a line that appears later than it was sent can only
                // have been kept by the filter.
                CImg l, r;
                Make(l, kLeftWidth, s.left, nextLeft);
                Make(r, kRightWidth, s.right, nextRight);
                for (long i = 0; i < s.left; ++i)
                    left.push_back(nextLeft++);
                for (long i = 0; i < s.right; ++i)
                    right.push_back(nextRight++);
                CImg& image = filterLeft ? l : r;
                tagPUTIMAGEONSIDEINFO rec = Record(filterLeft ? &r : &l, filterLeft);
                ASSERT_EQ(Join(f, s.call, image, rec), RTN_OK);
                ExpectJoined(image, s.out, left, right);
            }
            // Empty queues prove that each line sent was output, and empty m_imgLeft and
            // m_imgRight that the filter keeps nothing once the page is done.
            EXPECT_TRUE(left.empty());
            EXPECT_TRUE(right.empty());
            EXPECT_TRUE(f.m_imgLeft.isNull());
            EXPECT_TRUE(f.m_imgRight.isNull());
        }
    }
}

TEST(PutImageOnSideTest, OutputGeometry)
{
    struct Case {
        const char* name;
        long lw, rw, spp;
        uint32_t mode;
        long width, sync;
    };
    // Mode 0 rounds the line up to a multiple of 4 bytes: 181 becomes 184 and 181 * 3 = 543
    // becomes 544, while 180 already fits. Mode 1 keeps the exact byte count.
    const Case cases[] = {
        {"gray, bytes", 100, 80, 1, 1, 180, 180},      {"gray, words", 100, 80, 1, 0, 180, 180},
        {"gray, words, odd", 100, 81, 1, 0, 181, 184}, {"colour, bytes", 100, 81, 3, 1, 181, 543},
        {"colour, words", 100, 81, 3, 0, 181, 544},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPutImageOnSide f;
        CImg l, r;
        Make(l, c.lw, 10, 1, 8, c.spp);
        Make(r, c.rw, 10, 50, 8, c.spp);
        tagPUTIMAGEONSIDEINFO rec = Record(&r, true, c.mode);
        ASSERT_EQ(Join(f, First, l, rec), RTN_OK);
        EXPECT_EQ(Info(l).lWidth, c.width);
        EXPECT_EQ(Info(l).lSync, c.sync);
        EXPECT_EQ(Info(l).lHeight, 10);
        EXPECT_EQ(Info(l).lXpos, 0);
        // The parts meet without a gap even when the line is padded: for colour, byte 299 is the
        // last of the left part and byte 300 the first of the right.
        EXPECT_EQ(Info(l).lpImage[c.lw * c.spp - 1], 1);
        EXPECT_EQ(Info(l).lpImage[c.lw * c.spp], 50);
        EXPECT_TRUE(f.m_imgLeft.isNull());
    }
}

TEST(PutImageOnSideTest, EmptyLastBandThroughHoldLinesControllerFlushes)
{
    Qor::QorLogger::releaseGlobalLogger();
    CIPController<CPutImageOnSide> controller;
    // The controller takes ownership of the filter, so the test reaches it later through
    // controller.filter().
    controller.create(std::make_unique<CPutImageOnSide>(), IP_MODE_HOLD_LINES);
    CImg l, r;
    Make(l, kLeftWidth, 10, 1);
    Make(r, kRightWidth, 6, 128);
    tagPUTIMAGEONSIDEINFO rec = Record(&r, true);
    ASSERT_EQ(execIP(controller, l, &rec, IMAGE_STATE_FIRST), RTN_OK);
    EXPECT_EQ(Info(l).lHeight, 6);
    // Both sides are empty, yet the call must still reach the filter, because 4 of the 10 left
    // lines are waiting for it.
    CImg emptyLeft, emptyRight;
    rec.pImage = &emptyRight;
    ASSERT_EQ(execIP(controller, emptyLeft, &rec, IMAGE_STATE_LAST), RTN_OK);
    ASSERT_FALSE(emptyLeft.isNull());
    EXPECT_EQ(Info(emptyLeft).lHeight, 4);
    EXPECT_EQ(Info(emptyLeft).lpImage[0], 7);
    EXPECT_EQ(Info(emptyLeft).lpImage[kLeftWidth], 0);
    EXPECT_TRUE(controller.filter()->m_imgLeft.isNull());
    Qor::QorLogger::releaseGlobalLogger();
}

TEST(PutImageOnSideTest, PlatenFillFromTwoShadingObjects)
{
    Tamor::CShading dark, light;
    CImg line;
    // A constant line makes the platen colour predictable: 40 for dark and 200 for light, the
    // values looked for in the filled line.
    Make(line, 16, 1, 40);
    ASSERT_EQ(dark.makeShadingData(line), RTN_OK);
    Make(line, 16, 1, 200);
    ASSERT_EQ(light.makeShadingData(line), RTN_OK);

    // The first object paints the second image's part, the other the
    // filter's image's part.
    for (bool filterLeft : {true, false}) {
        SCOPED_TRACE(filterLeft);
        CPutImageOnSide f;
        CImg l, r;
        Make(l, kLeftWidth, 1, 1);
        Make(r, kRightWidth, 2, 128);
        tagPUTIMAGEONSIDEINFO rec = Record(filterLeft ? &r : &l, filterLeft);
        rec.pShading1 = &dark;
        rec.pShading2 = &light;
        CImg& image = filterLeft ? l : r;
        ASSERT_EQ(Join(f, Page, image, rec), RTN_OK);
        ASSERT_EQ(Info(image).lHeight, 2);
        const unsigned char* second = Info(image).lpImage + Info(image).lSync;
        // With filterLeft the left part belongs to the filter's image and takes pShading2, giving
        // 200; otherwise it belongs to the second image and takes pShading1, giving 40.
        EXPECT_EQ(second[0], filterLeft ? 200 : 40); // the left part ran out
        EXPECT_EQ(second[kLeftWidth], 129);
    }

    // Colour parts with gray platen colours: the painting is refused and
    // the join goes on with zero fill.
    CPutImageOnSide f;
    CImg l, r;
    Make(l, 2, 1, 1, 8, 3);
    Make(r, 2, 2, 128, 8, 3);
    tagPUTIMAGEONSIDEINFO rec = Record(&r, true);
    rec.pShading1 = &dark;
    rec.pShading2 = &light;
    ASSERT_EQ(Join(f, Page, l, rec), RTN_OK);
    EXPECT_EQ(Info(l).lpImage[Info(l).lSync], 0);
    // Byte 6 is where the right part starts, after 2 pixels of 3 samples; it holds the second
    // right line, 128 + 1.
    EXPECT_EQ(Info(l).lpImage[Info(l).lSync + 6], 129);
}

TEST(PutImageOnSideTest, RefusalsChangeNothing)
{
    Tamor::CShading shading;
    struct Case {
        const char* name;
        long bps, spp;
        unsigned long order;
        bool withShading;
        RTN rc;
    };
    // A shading object changes the answer for 16-bit parts from RTN_DEBUG to RTN_NOSPT, so both
    // cases are listed.
    const Case cases[] = {
        {"1-bit", 1, 1, IMG_ORDER_PIXEL, false, RTN_NOSPT},
        {"16-bit", 16, 1, IMG_ORDER_PIXEL, false, RTN_DEBUG},
        {"16-bit with shading", 16, 1, IMG_ORDER_PIXEL, true, RTN_NOSPT},
        {"line-order colour", 8, 3, IMG_ORDER_LINE, false, RTN_NOSPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPutImageOnSide f;
        CImg l, r;
        Make(l, 16, 4, 1, c.bps, c.spp, c.order);
        Make(r, 16, 4, 9, c.bps, c.spp, c.order);
        const tagIMAGEINFO before = Info(l);
        tagPUTIMAGEONSIDEINFO rec = Record(&r, true);
        if (c.withShading)
            rec.pShading1 = &shading;
        EXPECT_EQ(Join(f, First, l, rec), c.rc);
        EXPECT_EQ(std::memcmp(&Info(l), &before, sizeof before), 0);
    }

    CPutImageOnSide f;
    EXPECT_STREQ(f.getName(), "PutImageOnSide");
    CImg l, r;
    Make(l, kLeftWidth, 1, 1);
    tagPUTIMAGEONSIDEINFO rec = Record(nullptr, true);
    EXPECT_EQ(Join(f, Page, l, rec), RTN_PAR);
    // One byte short of the expected size is enough for setInfo to refuse the record.
    rec.ulSize -= 1;
    EXPECT_EQ(f.setInfo(l, &rec), RTN_PAR);
    EXPECT_EQ(f.setInfo(l, nullptr), RTN_PAR);
}

TEST(PutImageOnSideTest, MismatchedPartsKeepWaitingLines)
{
    CPutImageOnSide f;
    CImg l, r;
    Make(l, kLeftWidth, 10, 1);
    Make(r, kRightWidth, 6, 128);
    tagPUTIMAGEONSIDEINFO rec = Record(&r, true);
    ASSERT_EQ(Join(f, First, l, rec), RTN_OK);
    // 10 left lines against 6 right ones leave 4 waiting, the state that the refused calls below
    // must preserve.
    ASSERT_EQ(Info(f.m_imgLeft).lHeight, 4);

    Make(l, kLeftWidth + 1, 2, 20); // another width than the waiting lines
    Make(r, kRightWidth, 6, 140);
    EXPECT_EQ(Join(f, Middle, l, rec), RTN_PAR);
    EXPECT_EQ(Info(f.m_imgLeft).lHeight, 4);
    EXPECT_EQ(Info(l).lHeight, 2);

    Make(l, kLeftWidth, 2, 20); // parts of other resolutions
    // Only one side gets the other resolution. Writing to this header relies on the refused call
    // above having left the right image its lines.
    Info(r).lXResolution = 200;
    EXPECT_EQ(Join(f, Middle, l, rec), RTN_PAR);
    EXPECT_EQ(Info(f.m_imgLeft).lHeight, 4);
}

TEST(PutImageOnSideTest, FailingAppendChangesNothing)
{
    CPutImageOnSide f;
    // The left image stays empty throughout, so no line can be joined and the right lines have to
    // be stored and appended to.
    CImg l, r;
    Make(r, kRightWidth, 5, 128);
    tagPUTIMAGEONSIDEINFO rec = Record(&r, true);
    ASSERT_EQ(Join(f, First, l, rec), RTN_OK);
    ASSERT_EQ(Info(f.m_imgRight).lHeight, 5);
    // The lines moved into the filter's store, leaving the caller's image empty as there was
    // nothing to output.
    EXPECT_TRUE(r.isNull());

    Make(r, kRightWidth, 3, 133);
    // Fails the first and then the second image allocation of the append. The same right band
    // serves both passes, so a failure that consumed it would show in the next one.
    for (long n : {1L, 2L}) {
        SCOPED_TRACE(n);
        ImgFailAllocationForTest(n);
        EXPECT_EQ(Join(f, Middle, l, rec), RTN_NOMEM);
        ImgFailAllocationForTest(0);
        EXPECT_EQ(Info(f.m_imgRight).lHeight, 5);
        // The fifth waiting line still holds 128 + 4 = 132, so the old lines kept their content
        // and not just their count.
        EXPECT_EQ(Info(f.m_imgRight).lpImage[4 * Info(f.m_imgRight).lSync], 132);
        ASSERT_FALSE(r.isNull());
        EXPECT_EQ(Info(r).lHeight, 3);
    }
    Make(r, kRightWidth + 1, 3, 133);
    EXPECT_EQ(Join(f, Middle, l, rec), RTN_PAR);
    EXPECT_EQ(Info(f.m_imgRight).lHeight, 5);
}

TEST(PutImageOnSideTest, BitRoutinesAcrossBytes)
{
    CPutImageOnSide f;
    struct Case {
        const char* name;
        long bit, n;
        Bytes on, off; // from 00 00 00 and from FF FF FF
    };
    // Bit 0 is the highest bit of the first byte. Fourteen bits from bit 5 cover 5 to 18: three in
    // the first byte (07), the whole second (FF) and three in the third (E0). The off column is
    // the complement of on.
    const Case cases[] = {
        {"none", 3, 0, {0, 0, 0}, {0xFF, 0xFF, 0xFF}},
        {"inside a byte", 2, 3, {0x38, 0, 0}, {0xC7, 0xFF, 0xFF}},
        {"across a boundary", 6, 4, {0x03, 0xC0, 0}, {0xFC, 0x3F, 0xFF}},
        {"a whole byte in the middle", 5, 14, {0x07, 0xFF, 0xE0}, {0xF8, 0x00, 0x1F}},
        {"from a boundary", 8, 9, {0, 0xFF, 0x80}, {0xFF, 0x00, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b(3, 0);
        f.MemBitOn(b.data(), c.bit, c.n);
        EXPECT_EQ(b, c.on);
        b.assign(3, 0xFF);
        f.MemBitOff(b.data(), c.bit, c.n);
        EXPECT_EQ(b, c.off);
    }
    // Bits 5 to 7 take 101, giving 05. Bits 8 to 13 take 101011, and the last two bits of the old
    // FF stay set, giving 1010 1111 = AF. The ones already in the target show that zeros are
    // copied too.
    Bytes src{0xB5, 0x80}, dst{0x00, 0xFF, 0x00};
    f.MemBitCpy(dst.data(), 5, src.data(), 9); // 1011 0101 1 into bits 5..13
    EXPECT_EQ(dst, (Bytes{0x05, 0xAF, 0x00}));
}

} // namespace put_image_on_side_test
