// The image object: geometry rules, ownership moves, copies and joins.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "vs/Image/Img.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace img_test {

using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;
using Qor::LLiPm::ImgFailAllocationForTest;

namespace {

// The reference shows the live record, not a copy, so a test that needs the earlier state must
// save the record or the buffer pointer before it changes the image.
const tagIMAGEINFO& Info(const CImg& img) { return *static_cast<const tagIMAGEINFO*>(img); }

// Compares the whole record at once, so the buffer pointer and ulSize have to be zero too, not
// just the geometry. An image that only lost its buffer would not pass as empty.
bool AllWordsZero(const CImg& img)
{
    tagIMAGEINFO zero = {};
    return std::memcmp(&zero, &Info(img), sizeof zero) == 0;
}

// Fills every byte of the buffer with a value derived from its offset and seed.
void Fill(CImg& img, unsigned seed)
{
    // The image converts to a pointer to its record, and writes through lpImage reach its own
    // buffer.
    tagIMAGEINFO* info = img;
    // Offsets 0, 1 and 2 give 1, 8 and 15 with seed 1, and the pattern repeats after 256 bytes.
    // Two images filled with different seeds differ at every offset, so a join that takes rows
    // from the wrong side is noticed.
    for (unsigned long i = 0; i < info->tImageSize; ++i)
        info->lpImage[i] = static_cast<unsigned char>(i * 7 + seed);
}

// For tests that create images or arm an allocation failure. The pure geometry checks do without
// it.
class ImgTest : public ::testing::Test {
protected:
    // The armed failure is held outside any image, so a test that stops early at an ASSERT would
    // otherwise pass it on to the next test.
    void TearDown() override { ImgFailAllocationForTest(0); }
};

} // namespace

// A line is width x bits x samples, rounded up to whole bytes. Order 1 counts a single sample,
// because each plane has its own line. Orders 2 and 3, and a product that does not fit, give -1.
TEST(ImgGeometry, CalcMinSync)
{
    struct Case {
        long width, bps, spp;
        unsigned long order;
        long expected;
    } cases[] = {
        {2481, 1, 1, 0, 311},                                                    // (2481 + 7) / 8
        {100, 8, 3, 1, 100},                                                     // one plane of a planar line
        {100, 8, 3, 3, -1},                                                      // JPEG has no line length
        {100, 8, 3, 2, -1},          {100, 8, 3, 0, 300},  {9, 4, 1, 0, 5},      // (36 + 7) / 8
        {100, 16, 3, 0, 600},        {100, 16, 3, 1, 200}, {100, 12, 3, 0, 450}, // (3600 + 7) / 8
        {LONG_MAX / 2, 8, 3, 0, -1},                                             // does not fit a long
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CImg::calcMinSync(c.width, c.bps, c.spp, c.order))
            << c.width << " " << c.bps << " " << c.spp << " " << c.order;
}

// With order 0 the sample count is not multiplied in again: 300 x 10 stays 3000 for 3 samples.
// With order 1 it is: 100 x 10 x 3 is 3000. Here the answer for an unusable order or an overflow
// is 0, not the -1 of calcMinSync.
TEST(ImgGeometry, CalcSize)
{
    struct Case {
        long sync, height, spp;
        unsigned long order;
        long expected;
    } cases[] = {
        {311, 10, 1, 0, 3110}, {300, 10, 3, 0, 3000}, // interleaved: samples are in the sync
        {100, 10, 3, 1, 3000},                        // planar: one plane per sync
        {100, 10, 3, 3, 0},    {100, 10, 3, 2, 0},    {LONG_MAX / 2, 4, 1, 0, 0}, // does not fit a long
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CImg::calcSize(c.sync, c.height, c.spp, c.order))
            << c.sync << " " << c.height << " " << c.spp << " " << c.order;
}

// Starts from one valid record and changes a few fields per case. Where a change to sync or height
// would also upset the size, the size is mostly changed along with it, so that the refusal comes
// from the rule named in the case.
TEST(ImgGeometry, CheckInfo)
{
    // 100 x 10 gray, 8 bits, sync 100, 1000 bytes.
    const tagIMAGEINFO gray = {sizeof(tagIMAGEINFO), nullptr, 0, 0, 100, 10, 100, 1000, 8, 1, 0, 300, 300};
    struct Case {
        const char* what;
        tagIMAGEINFO info;
        bool expected;
    };
    // Works on a copy, so gray stays valid and the cases do not build on one another.
    auto with = [&](auto change) {
        tagIMAGEINFO i = gray;
        change(i);
        return i;
    };
    const Case cases[] = {
        {"gray", gray, true},
        {"size one byte short", with([](tagIMAGEINFO& i) { i.tImageSize = 999; }), false},
        {"size one byte long", with([](tagIMAGEINFO& i) { i.tImageSize = 1001; }), false},
        {"padded sync", with([](tagIMAGEINFO& i) {
             // Sync may be longer than the 100 bytes the line needs, as long as the size follows
             // it: 128 x 10 = 1280.
             i.lSync = 128;
             i.tImageSize = 1280;
         }),
         true},
        {"sync below the line", with([](tagIMAGEINFO& i) {
             // The size agrees with the sync, 99 x 10 = 990, so only the line length of 100 bytes
             // can cause the refusal.
             i.lSync = 99;
             i.tImageSize = 990;
         }),
         false},
        {"negative sync", with([](tagIMAGEINFO& i) {
             i.lSync = -100;
             i.tImageSize = 0;
         }),
         false},
        {"width 0", with([](tagIMAGEINFO& i) { i.lWidth = 0; }), false},
        {"height 0", with([](tagIMAGEINFO& i) {
             i.lHeight = 0;
             i.tImageSize = 0;
         }),
         false},
        {"2 samples of 8 bits", with([](tagIMAGEINFO& i) {
             i.lSpp = 2;
             i.lSync = 200;
             i.tImageSize = 2000;
         }),
         true},
        {"2 samples of 12 bits", with([](tagIMAGEINFO& i) {
             // Sync and size are right for this format: 100 x 2 x 12 bits are 300 bytes, and 10
             // lines are 3000. The combination of 2 samples with 12 bits is what is refused.
             i.lSpp = 2;
             i.lBps = 12;
             i.lSync = 300;
             i.tImageSize = 3000;
         }),
         false},
        {"3 samples of 12 bits", with([](tagIMAGEINFO& i) {
             // 100 x 3 x 12 bits are 3600 bits, or 450 bytes a line, and the same depth is
             // accepted with 3 samples.
             i.lSpp = 3;
             i.lBps = 12;
             i.lSync = 450;
             i.tImageSize = 4500;
         }),
         true},
        {"planar colour", with([](tagIMAGEINFO& i) {
             // Sync stays at 100 because it covers one plane's line; the three planes appear only
             // in the size, 100 x 10 x 3.
             i.lSpp = 3;
             i.ulRGBOrder = 1;
             i.tImageSize = 3000;
         }),
         true},
        {"planar size of one plane", with([](tagIMAGEINFO& i) {
             // The size is still the 1000 bytes of the gray record, a third of what three planes
             // take.
             i.lSpp = 3;
             i.ulRGBOrder = 1;
         }),
         false},
        {"JPEG stream", with([](tagIMAGEINFO& i) {
             i.ulRGBOrder = 3;
             i.lHeight = -1;
             i.lSync = -1;
         }),
         false},
        {"line length overflows", with([](tagIMAGEINFO& i) {
             // The sync is the largest long, so the refusal cannot depend on the sync being too
             // short in a plain comparison.
             i.lWidth = LONG_MAX / 2;
             i.lSync = LONG_MAX;
         }),
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CImg::checkInfo(&c.info)) << c.what;
    EXPECT_FALSE(CImg::checkInfo(nullptr));
}

// Checks the full form field by field, then the short forms, which are called on an image that
// already holds a buffer and replace it.
TEST_F(ImgTest, CreateMakesAZeroFilledImage)
{
    CImg img;
    EXPECT_TRUE(img.isNull());
    EXPECT_TRUE(AllWordsZero(img));
    ASSERT_TRUE(img.createImg(5, 6, 100, 10, 320, 8, 3, 0, 300, 200));
    ASSERT_FALSE(img.isNull());
    // The buffer address cannot be known beforehand, so it is taken from the image itself. Every
    // other field is spelled out, with the size from the padded sync: 320 x 10 = 3200.
    const tagIMAGEINFO expected = {
        sizeof(tagIMAGEINFO), Info(img).lpImage, 5, 6, 100, 10, 320, 3200, 8, 3, 0, 300, 200};
    EXPECT_EQ(0, std::memcmp(&expected, &Info(img), sizeof expected));
    std::vector<unsigned char> zeros(3200, 0);
    EXPECT_EQ(0, std::memcmp(zeros.data(), Info(img).lpImage, zeros.size()));

    // The short forms: position 0, sync from the width, resolution 0.
    ASSERT_TRUE(img.createImg(2481, 4, 1, 1, 0));
    EXPECT_EQ(311, Info(img).lSync);
    // 311 bytes a line x 4 lines.
    EXPECT_EQ(1244u, Info(img).tImageSize);
    EXPECT_EQ(0, Info(img).lXpos);
    EXPECT_EQ(0, Info(img).lXResolution);

    CImg same;
    // Makes byte 0 equal to 1, so the 0 read from the second image shows that its pixels were not
    // copied.
    Fill(img, 1);
    ASSERT_TRUE(same.createImg(img)); // geometry only, own zeroed buffer
    EXPECT_NE(Info(img).lpImage, Info(same).lpImage);
    EXPECT_EQ(Info(img).tImageSize, Info(same).tImageSize);
    EXPECT_EQ(0, Info(same).lpImage[0]);
}

// A refused call has to leave the existing image alone, so the checks at the end look at both the
// old buffer and the old width.
TEST_F(ImgTest, CreateRefusesRecordsWithoutPixels)
{
    CImg img;
    ASSERT_TRUE(img.createImg(10, 10, 8, 1, 0));
    unsigned char* before = Info(img).lpImage;
    // Bits 0 with 1 or 3 samples pass the geometry check with a size of 0.
    EXPECT_FALSE(img.createImg(100, 10, 0, 1, 0));
    EXPECT_FALSE(img.createImg(100, 10, 0, 3, 0));
    EXPECT_FALSE(img.createImg(100, 10, 8, 1, 3)); // JPEG order
    EXPECT_FALSE(img.createImg(nullptr));
    EXPECT_EQ(before, Info(img).lpImage); // refused: unchanged
    EXPECT_EQ(10, Info(img).lWidth);
}

// The argument of ImgFailAllocationForTest picks which coming allocation fails: 1 is the next one,
// 0 is none.
TEST_F(ImgTest, CreateWithoutMemoryLeavesAnEmptyImage)
{
    CImg img;
    ASSERT_TRUE(img.createImg(10, 10, 8, 1, 0));
    ImgFailAllocationForTest(1);
    // The return value covers only the geometry, so a caller has to ask isNull() before touching
    // pixels. The earlier 10 x 10 image is gone as well.
    EXPECT_TRUE(img.createImg(20, 20, 8, 1, 0)); // accepted, but no buffer
    EXPECT_TRUE(img.isNull());
    EXPECT_TRUE(AllWordsZero(img));
}

TEST_F(ImgTest, CreateJpgMakesAnEmptyStream)
{
    CImg img;
    ASSERT_TRUE(img.createJpg(200, 8, 3, 300, 150, 64));
    // Height and sync are -1 and the order is 3, while the size is the byte count passed in and is
    // not worked out from the geometry.
    const tagIMAGEINFO expected = {sizeof(tagIMAGEINFO), Info(img).lpImage, 0, 0, 200, -1, -1, 64, 8, 3, 3, 300, 150};
    EXPECT_EQ(0, std::memcmp(&expected, &Info(img), sizeof expected));
    ImgFailAllocationForTest(1);
    // Unlike createImg, a missing buffer is reported here by the return value.
    EXPECT_FALSE(img.createJpg(200, 8, 3, 300, 150, 64));
    EXPECT_TRUE(AllWordsZero(img));
}

TEST_F(ImgTest, CopiesAreDeep)
{
    CImg a;
    ASSERT_TRUE(a.createImg(7, 3, 8, 3, 0, 100, 100));
    Fill(a, 3);
    CImg b(a);
    ASSERT_FALSE(b.isNull());
    EXPECT_NE(Info(a).lpImage, Info(b).lpImage);
    EXPECT_EQ(0, std::memcmp(Info(a).lpImage, Info(b).lpImage, Info(a).tImageSize));
    EXPECT_EQ(Info(a).lWidth, Info(b).lWidth);

    CImg c;
    // The target starts with an image of another size, 2500 bytes, so the assignment has to
    // replace both record and buffer.
    ASSERT_TRUE(c.createImg(50, 50, 8, 1, 0));
    c = a;
    EXPECT_NE(Info(a).lpImage, Info(c).lpImage);
    EXPECT_EQ(0, std::memcmp(Info(a).lpImage, Info(c).lpImage, Info(a).tImageSize));

    // An assignment that released its old buffer before reading the source would lose the pixels
    // here, since both are the same object.
    unsigned char* own = Info(c).lpImage;
    CImg& alias = c;
    c = alias; // self-assignment changes nothing
    EXPECT_EQ(own, Info(c).lpImage);
}

TEST_F(ImgTest, FailedCopyLeavesTheTargetEmpty)
{
    CImg a;
    ASSERT_TRUE(a.createImg(7, 3, 8, 1, 0));
    CImg target;
    ASSERT_TRUE(target.createImg(9, 9, 8, 1, 0));
    ImgFailAllocationForTest(1);
    // The old 9 x 9 image does not survive a failed assignment, and with no return code to look
    // at, the empty target is the only sign of it.
    target = a;
    EXPECT_TRUE(AllWordsZero(target));
    // Armed afresh for the copy constructor, which must end in the same empty state.
    ImgFailAllocationForTest(1);
    CImg constructed(a);
    EXPECT_TRUE(AllWordsZero(constructed));
    EXPECT_FALSE(a.isNull()); // the source is untouched
}

TEST_F(ImgTest, AttachMovesTheBuffer)
{
    CImg a;
    CImg b;
    ASSERT_TRUE(a.createImg(10, 10, 8, 1, 0));
    ASSERT_TRUE(b.createImg(20, 5, 8, 3, 0));
    unsigned char* buffer = Info(b).lpImage;
    // The pointer itself moves, without a copy of the pixels. The source has to end up empty, or
    // two images would own one buffer.
    EXPECT_EQ(0, a.attachImg(b));
    EXPECT_EQ(buffer, Info(a).lpImage);
    EXPECT_EQ(20, Info(a).lWidth);
    EXPECT_TRUE(AllWordsZero(b)); // ulSize included

    // A move empties its source, so without a special case attaching an image to itself would
    // throw away its own buffer.
    EXPECT_EQ(0, a.attachImg(a)); // onto itself: nothing changes
    EXPECT_EQ(buffer, Info(a).lpImage);
    EXPECT_EQ(20, Info(a).lWidth);

    EXPECT_EQ(0, a.deleteImg());
    EXPECT_TRUE(AllWordsZero(a));
}

TEST_F(ImgTest, AppendJoinsBelowWithTheLargerWidth)
{
    CImg top;
    CImg bottom;
    ASSERT_TRUE(top.createImg(200, 100, 8, 1, 0, 300, 300));
    ASSERT_TRUE(bottom.createImg(300, 50, 8, 1, 0, 300, 300));
    Fill(top, 1);
    Fill(bottom, 2);
    // The join replaces the top image's buffer and record, so the original rows are kept in a copy
    // for the comparison.
    const CImg top_before(top);
    ASSERT_TRUE(top.appendImg(bottom));
    const tagIMAGEINFO& j = Info(top);
    EXPECT_EQ(300, j.lWidth);
    EXPECT_EQ(150, j.lHeight);
    EXPECT_EQ(300, j.lSync);
    EXPECT_EQ(45000u, j.tImageSize);
    // Row r starts at r x 300 in the result but at r x 200 in the original. Column 250 lies in the
    // 100 bytes added on the right.
    for (long r = 0; r < 100; ++r) {
        ASSERT_EQ(0, std::memcmp(j.lpImage + r * 300, Info(top_before).lpImage + r * 200, 200)) << r;
        EXPECT_EQ(0, j.lpImage[r * 300 + 250]) << r; // padding of the narrower rows
    }
    // The lower image starts at row 100, directly after the last row of the upper one.
    for (long r = 0; r < 50; ++r)
        ASSERT_EQ(0, std::memcmp(j.lpImage + (100 + r) * 300, Info(bottom).lpImage + r * 300, 300)) << r;
}

// A planar line is three rows of 4 bytes, so the images take 24 and 12 bytes. Copying only lHeight
// rows would move 8 and 4 bytes and lose the rest.
TEST_F(ImgTest, AppendOfPlanarImagesCopiesEveryPlaneRow)
{
    CImg top;
    CImg bottom;
    ASSERT_TRUE(top.createImg(4, 2, 8, 3, 1));    // 2 lines x 3 planes of 4 bytes
    ASSERT_TRUE(bottom.createImg(4, 1, 8, 3, 1)); // 1 line x 3 planes
    Fill(top, 10);
    Fill(bottom, 20);
    const CImg top_before(top);
    ASSERT_TRUE(top.appendImg(bottom));
    const tagIMAGEINFO& j = Info(top);
    EXPECT_EQ(3, j.lHeight);
    ASSERT_EQ(36u, j.tImageSize);
    // Both sides have the same sync, so no padding is added and the result is simply one buffer
    // after the other.
    EXPECT_EQ(0, std::memcmp(j.lpImage, Info(top_before).lpImage, 24));
    EXPECT_EQ(0, std::memcmp(j.lpImage + 24, Info(bottom).lpImage, 12));
}

// Each case differs from the top image in one property the join insists on. Width and height are
// free to differ, as the 300 x 50 lower image does throughout.
TEST_F(ImgTest, AppendRefusesMismatchesAndChangesNothing)
{
    struct Case {
        const char* what;
        long bps, spp;
        unsigned long order;
        long xdpi, ydpi, x, y;
    } cases[] = {
        {"x resolution", 8, 1, 0, 200, 300, 0, 0}, {"y resolution", 8, 1, 0, 300, 200, 0, 0},
        {"bits", 1, 1, 0, 300, 300, 0, 0},         {"samples", 8, 3, 0, 300, 300, 0, 0},
        {"order", 8, 1, 1, 300, 300, 0, 0},        {"x position", 8, 1, 0, 300, 300, 1, 0},
        {"y position", 8, 1, 0, 300, 300, 0, 1},
    };
    for (const Case& c : cases) {
        CImg top;
        ASSERT_TRUE(top.createImg(200, 100, 8, 1, 0, 300, 300));
        unsigned char* before = Info(top).lpImage;
        CImg bottom;
        // The sync has to fit each case's format for createImg to accept it: 300 pixels take 38
        // bytes at 1 bit, 900 with 3 samples and 300 per plane.
        ASSERT_TRUE(bottom.createImg(c.x, c.y, 300, 50, CImg::calcMinSync(300, c.bps, c.spp, c.order), c.bps, c.spp,
                                     c.order, c.xdpi, c.ydpi));
        EXPECT_FALSE(top.appendImg(bottom)) << c.what;
        EXPECT_EQ(before, Info(top).lpImage) << c.what;
        EXPECT_EQ(100, Info(top).lHeight) << c.what;
    }
}

TEST_F(ImgTest, AppendWithEmptySides)
{
    CImg empty;
    CImg img;
    ASSERT_TRUE(img.createImg(10, 10, 8, 1, 0));
    unsigned char* before = Info(img).lpImage;
    // Counts as success and must not reallocate, so the buffer pointer stays the same.
    EXPECT_TRUE(img.appendImg(empty)); // nothing to add
    EXPECT_EQ(before, Info(img).lpImage);

    Fill(img, 5);
    CImg target;
    ASSERT_TRUE(target.appendImg(img)); // an empty image becomes a copy
    EXPECT_NE(before, Info(target).lpImage);
    EXPECT_EQ(0, std::memcmp(before, Info(target).lpImage, 100));

    CImg failed;
    ImgFailAllocationForTest(1);
    // The empty target goes through a copy, whose failure has to come back as false and not pass
    // for an empty join.
    EXPECT_FALSE(failed.appendImg(img)); // the copy failed
    EXPECT_TRUE(failed.isNull());
}

// A join that runs out of memory loses the upper image, unlike one refused for a mismatch, which
// keeps it. A caller that gets false must therefore look at isNull() to know which happened.
TEST_F(ImgTest, AppendWithoutMemoryEmptiesTheImage)
{
    CImg top;
    CImg bottom;
    ASSERT_TRUE(top.createImg(10, 10, 8, 1, 0));
    ASSERT_TRUE(bottom.createImg(10, 10, 8, 1, 0));
    ImgFailAllocationForTest(1);
    EXPECT_FALSE(top.appendImg(bottom));
    EXPECT_TRUE(AllWordsZero(top));
    EXPECT_FALSE(bottom.isNull());
}

} // namespace img_test
