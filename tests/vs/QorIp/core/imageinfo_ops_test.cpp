// The working image's pixel, line and rectangle operations and its edits,
// on images laid out by hand in exact-size buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "QorIp/core/ImageInfo.h"
#include "QorIp/core/IpAlloc.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace imageinfo_ops_test {

using qortest::TestImage;

namespace {

// Takes the padding along with the pixels, so a write past a line's end shows up in the
// comparison.
std::vector<unsigned char> Bytes(const TestImage& t)
{
    return std::vector<unsigned char>(t.pixels(), t.pixels() + t.bytes());
}

// Reads through lpImage and lSync as they stand at the call, so it follows an edit that changes
// them. The caller gives n as the bytes wanted, which leaves padding out.
std::vector<unsigned char> Line(const tagQORIMAGEINFO* r, long y, long n)
{
    const unsigned char* p = r->lpImage + y * r->lSync;
    return std::vector<unsigned char>(p, p + n);
}

using V = std::vector<unsigned char>;

} // namespace

TEST(ImageInfoOpsTest, PixelAccessOutsideReadsZeroAndWritesNothing)
{
    TestImage bin = TestImage::Binary({"###", "###"});
    TestImage gray = TestImage::Gray({{9, 9, 9}, {9, 9, 9}});
    TestImage gray16 = TestImage::Gray16({{9, 9, 9}, {9, 9, 9}});
    TestImage color = TestImage::Color({{9, 9, 9, 9, 9, 9}}, false);
    // The points lie just past each side of the 3 x 2 images and far off; all are outside the 2 x
    // 1 colour image as well.
    const long outside[][2] = {{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {-5, -5}, {1000, 1000}};
    for (const auto& at : outside) {
        long x = at[0], y = at[1];
        for (TestImage* t : {&bin, &gray, &gray16, &color}) {
            CImageInfo img(t->rec());
            std::vector<unsigned char> before = Bytes(*t);
            EXPECT_EQ(0, img.PGET2(x, y));
            EXPECT_EQ(0, img.PGET8(x, y));
            EXPECT_EQ(0, img.PGET16(x, y));
            // The images hold set bits or samples of 9 and these calls write 0, so a stray write
            // would change the saved bytes.
            img.PSET2(x, y, false);
            img.PSET8(x, y, 0);
            img.PSET16(x, y, 0);
            img.PSET24(x, y, 0);
            img.VertLine(x, y < 0 ? y : 5, 1, 0);
            EXPECT_EQ(before, Bytes(*t)) << x << "," << y;
        }
    }
}

TEST(ImageInfoOpsTest, PixelAccessInside)
{
    TestImage bin = TestImage::Binary({"#..........", "..........#"});
    CImageInfo b(bin.rec());
    EXPECT_NE(0, b.PGET2(0, 0));
    EXPECT_EQ(0, b.PGET2(1, 0));
    // Pixel 10 is bit 0x20 of the second byte. PGET2 is tested only for zero or non-zero, not for
    // the value 1.
    EXPECT_NE(0, b.PGET2(10, 1));
    b.PSET2(9, 0, true);
    b.PSET2(0, 0, false);
    EXPECT_EQ((std::vector<std::string>{".........#.", "..........#"}), bin.Rows());

    TestImage g16 = TestImage::Gray16({{1, 2}, {3, 0x1234}});
    CImageInfo w(g16.rec());
    EXPECT_EQ(0x1234, w.PGET16(1, 1));
    w.PSET16(0, 1, 0xBEEF);
    EXPECT_EQ(0xBEEFu, g16.Get(0, 1));

    TestImage g = TestImage::Gray({{1, 2}, {3, 4}});
    CImageInfo gi(g.rec());
    EXPECT_EQ(3, gi.PGET8(0, 1));
    // Only the low 8 bits are stored: 0x1FF becomes 0xFF.
    gi.PSET8(1, 0, 0x1FF);
    EXPECT_EQ(0xFFu, g.Get(1, 0));
}

TEST(ImageInfoOpsTest, Pset24WritesLowMiddleHighBytes)
{
    TestImage inter(2, 1, 8, 3, 0);
    CImageInfo a(inter.rec());
    // The low byte goes to the first sample. Pixel 1 of an interleaved line starts at byte 3, so
    // bytes 3 to 5 become 1, 2, 3.
    a.PSET24(1, 0, 0x030201);
    EXPECT_EQ((V{0, 0, 0, 1, 2, 3}), Bytes(inter));

    TestImage planar(2, 1, 8, 3, 1, 3);
    CImageInfo p(planar.rec());
    // The plane lines are 3 bytes apart, so x 1 is at offsets 1, 4 and 7; the padding bytes at 2,
    // 5 and 8 keep their fill.
    p.PSET24(1, 0, 0x030201);
    EXPECT_EQ((V{0, 1, 0xA5, 0, 2, 0xA5, 0, 3, 0xA5}), Bytes(planar));

    TestImage gray(2, 1, 8, 1, 0);
    CImageInfo g(gray.rec());
    g.PSET24(0, 0, 0x030201);
    EXPECT_EQ((V{0, 0}), Bytes(gray)) << "not a 3-sample image";
}

TEST(ImageInfoOpsTest, VertLineClipsAndOrdersPlanes)
{
    TestImage gray(2, 3, 8, 1, 0);
    CImageInfo g(gray.rec());
    g.VertLine(1, 1, 5, 0x0102AB);
    EXPECT_EQ((V{0, 0, 0, 0xAB, 0, 0xAB}), Bytes(gray));

    TestImage planar(1, 2, 8, 3, 1);
    CImageInfo p(planar.rec());
    p.VertLine(0, -1, 2, 0x010203);
    EXPECT_EQ((V{1, 2, 3, 0, 0, 0}), Bytes(planar));

    TestImage inter(1, 2, 8, 3, 0);
    CImageInfo i(inter.rec());
    i.VertLine(0, 0, 2, 0x010203);
    EXPECT_EQ((V{0, 0, 0, 0, 0, 0}), Bytes(inter)) << "interleaved colour is not served";
}

TEST(ImageInfoOpsTest, LineAndColumnCopies)
{
    TestImage gray = TestImage::Gray({{1, 2, 3}, {4, 5, 6}}, 1);
    CImageInfo g(gray.rec());
    qortest::ExactBuffer line(4);
    // The whole line is copied, padding included, so the buffer must hold lSync bytes (3 + 1), and
    // that count is returned. A line past the height gives 0.
    EXPECT_EQ(4, g.GetHLineData(line.data(), 1));
    EXPECT_EQ((V{4, 5, 6, 0xA5}), V(line.data(), line.data() + 4));
    EXPECT_EQ(0, g.GetHLineData(line.data(), 2));

    TestImage planar = TestImage::Color({{1, 2, 3, 4, 5, 6}}, true);
    CImageInfo p(planar.rec());
    qortest::ExactBuffer planes(6);
    // One call delivers all three plane lines, one after the other: 3 x 2 bytes.
    EXPECT_EQ(6, p.GetHLineData(planes.data(), 0));
    EXPECT_EQ((V{1, 4, 2, 5, 3, 6}), V(planes.data(), planes.data() + 6));

    TestImage inter = TestImage::Color({{1, 2, 3}}, false);
    CImageInfo i(inter.rec());
    EXPECT_EQ(0, i.GetHLineData(planes.data(), 0));

    qortest::ExactBuffer col(2);
    EXPECT_EQ(2, g.GetVLineData(col.data(), 2));
    EXPECT_EQ((V{3, 6}), V(col.data(), col.data() + 2));
    TestImage g16 = TestImage::Gray16({{1, 0x0203}, {4, 0x0506}});
    CImageInfo w(g16.rec());
    qortest::ExactBuffer col16(4);
    // The result counts bytes, not samples: 2 lines of 16 bits give 4. The memcpy below reads them
    // as 16-bit values without relying on the buffer's alignment.
    EXPECT_EQ(4, w.GetVLineData(col16.data(), 1));
    uint16_t s[2];
    std::memcpy(s, col16.data(), 4);
    EXPECT_EQ(0x0203, s[0]);
    EXPECT_EQ(0x0506, s[1]);
}

TEST(ImageInfoOpsTest, RectDataIsClippedToTheLines)
{
    TestImage gray = TestImage::Gray({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    CImageInfo g(gray.rec());
    qortest::ExactBuffer buf(9, 0xEE);
    Qor::tagRECT r{1, 1, 5, 5}; // left, top, width, height
    // From (1, 1) only 2 x 2 of the 5 x 5 pixels exist, hence 4. The lines are written 3 bytes
    // apart as in the image, not packed, so 8 lands at index 3 and the gap at index 2 is left
    // alone.
    EXPECT_EQ(4, g.GetRectData(buf.data(), r));
    EXPECT_EQ((V{5, 6, 0xEE, 8, 9, 0xEE, 0xEE, 0xEE, 0xEE}), V(buf.data(), buf.data() + 9));
}

TEST(ImageInfoOpsTest, RectSumAndAverageAreClipped)
{
    TestImage gray = TestImage::Gray({{10, 20, 30, 40}, {50, 60, 70, 80}, {1, 2, 3, 4}}, 2);
    CImageInfo g(gray.rec());
    struct Row {
        Qor::tagRECT rect;
        unsigned long sum, count;
        unsigned ave;
    } rows[] = {
        {{0, 0, 2, 2}, 140, 4, 35},
        {{-1, -1, 3, 3}, 140, 4, 35},
        {{2, 1, 9, 9}, 70 + 80 + 3 + 4, 4, 39}, // 157 / 4 = 39.25
        {{3, 0, 1, 3}, 124, 3, 41},             // 124 / 3 = 41.33
        {{1, 0, 2, 1}, 50, 2, 25},
    };
    for (const Row& row : rows) {
        unsigned long count = 99;
        EXPECT_EQ(row.sum, g.RectSum(row.rect, count));
        EXPECT_EQ(row.count, count);
        EXPECT_EQ(row.ave, g.RectAve(row.rect));
    }
    unsigned long count = 99;
    // Column 4 is just past the width. The count has to be set to 0 too, not left at 99.
    EXPECT_EQ(0ul, g.RectSum(Qor::tagRECT{4, 0, 2, 2}, count));
    EXPECT_EQ(0ul, count);

    TestImage planar = TestImage::Color({{1, 100, 200, 3, 100, 200}}, true);
    CImageInfo p(planar.rec());
    EXPECT_EQ(4ul, p.RectSum(Qor::tagRECT{0, 0, 2, 1}, count)) << "first plane only";
}

TEST(ImageInfoOpsTest, TrimByRatioKeepsTheMiddle)
{
    TestImage gray(10, 6, 8, 1, 0, 12);
    unsigned char* base = gray.pixels();
    CImageInfo g(gray.rec());
    g.Trim(1.0);
    g.Trim(-0.1);
    EXPECT_EQ(10, gray->lWidth) << "ratios outside [0, 1) change nothing";
    // Each margin is taken off twice: 10 - 2 x 2 = 6 columns and 6 - 2 x 1 = 4 lines. On this
    // borrowed buffer no pixel has to move; the pointer advances by one line of 12 bytes and 2
    // columns, and the size is 12 x 4.
    g.Trim(0.5); // margins 10 * 0.25 = 2.5 and 6 * 0.25 = 1.5, truncated
    EXPECT_EQ(6, gray->lWidth);
    EXPECT_EQ(4, gray->lHeight);
    EXPECT_EQ(base + 12 + 2, gray->lpImage);
    EXPECT_EQ(48ul, gray->tImageSize);

    CImageInfo owned(10, 12, 6, 8, 1, 1);
    unsigned char* p = owned.Info()->lpImage;
    // The width shrinks as before, but here lpImage must not advance by those 14 bytes.
    owned.Trim(0.5);
    EXPECT_EQ(6, owned.Info()->lWidth);
    EXPECT_EQ(p, owned.Info()->lpImage) << "an owned buffer keeps its pointer";
}

TEST(ImageInfoOpsTest, PutImageGrayClipsAtEachEdge)
{
    TestImage src = TestImage::Gray({{1, 2}, {3, 4}});
    CImageInfo s(src.rec());
    struct Row {
        long x, y;
        bool done;
        V want; // the 3 x 3 destination afterwards
    } rows[] = {
        {-1, -1, true, {4, 0, 0, 0, 0, 0, 0, 0, 0}}, {2, -1, true, {0, 0, 3, 0, 0, 0, 0, 0, 0}},
        {-1, 2, true, {0, 0, 0, 0, 0, 0, 2, 0, 0}},  {2, 2, true, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {1, 1, true, {0, 0, 0, 0, 1, 2, 0, 3, 4}},   {3, 0, true, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {4, 0, false, {0, 0, 0, 0, 0, 0, 0, 0, 0}},  {0, -4, false, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // At (-1, -1) only the source's last pixel, 4, falls inside, at (0, 0). An x equal to the
    // width copies nothing yet still reports success, while x 4 and y -4 are refused.
    for (const Row& row : rows) {
        TestImage dst(3, 3, 8, 1, 0);
        CImageInfo d(dst.rec());
        EXPECT_EQ(row.done, d.PutImage(row.x, row.y, s)) << row.x << "," << row.y;
        EXPECT_EQ(row.want, Bytes(dst)) << row.x << "," << row.y;
    }
    TestImage bin(3, 3, 1, 1, 0);
    CImageInfo b(bin.rec());
    EXPECT_FALSE(b.PutImage(0, 0, s)) << "different bits";
}

TEST(ImageInfoOpsTest, PutImage16BitCountsSamples)
{
    TestImage src = TestImage::Gray16({{0x0102, 0x0304}});
    TestImage dst(3, 1, 16, 1, 0);
    CImageInfo d(dst.rec());
    CImageInfo s(src.rec());
    // Only the first sample fits at x 2. Treating x as a byte offset would write into sample 1,
    // which must stay 0.
    EXPECT_TRUE(d.PutImage(2, 0, s));
    EXPECT_EQ(0u, dst.Get(1, 0));
    EXPECT_EQ(0x0102u, dst.Get(2, 0));
}

TEST(ImageInfoOpsTest, PutImageBinaryMergesTheLastByteUnderAMask)
{
    TestImage src = TestImage::Binary({"#.#.#.#.#.", ".#.#.#.#.#"});
    TestImage dst = TestImage::Binary({"############", "############", "############"});
    CImageInfo d(dst.rec());
    CImageInfo s(src.rec());
    EXPECT_FALSE(d.PutImage(1, 0, s)) << "1-bit only at x 0";
    EXPECT_TRUE(d.PutImage(0, 1, s));
    EXPECT_EQ((std::vector<std::string>{"############", "#.#.#.#.#.##", ".#.#.#.#.###"}), dst.Rows());
}

TEST(ImageInfoOpsTest, PutImagePlanarColourCopiesEveryPlaneLine)
{
    TestImage src = TestImage::Color({{1, 2, 3, 4, 5, 6}}, true);
    TestImage dst = TestImage::Color({{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}}, true);
    CImageInfo d(dst.rec());
    CImageInfo s(src.rec());
    EXPECT_TRUE(d.PutImage(1, 1, s));
    EXPECT_EQ((V{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 4, 0, 2, 5, 0, 3, 6}), Bytes(dst));

    TestImage inter = TestImage::Color({{0, 0, 0, 0, 0, 0}}, false);
    CImageInfo i(inter.rec());
    TestImage isrc = TestImage::Color({{1, 2, 3}}, false);
    CImageInfo is(isrc.rec());
    EXPECT_FALSE(i.PutImage(0, 0, is)) << "interleaved destination unchanged";
    EXPECT_EQ((V{0, 0, 0, 0, 0, 0}), Bytes(inter));
    EXPECT_FALSE(d.PutImage(0, 0, is)) << "a planar destination takes a planar source only";
}

TEST(ImageInfoOpsTest, CutOffHRemovesAtLeastTwoLines)
{
    struct Row {
        long y, n;
        bool done;
        V want;
    } rows[] = {
        {1, 2, true, {0, 3, 4}},        {2, 1, false, {0, 1, 2, 3, 4}}, {3, 5, true, {0, 1, 2}},
        {4, 3, false, {0, 1, 2, 3, 4}}, {-1, 3, true, {2, 3, 4}},
    };
    for (const Row& row : rows) {
        TestImage gray = TestImage::Gray({{0}, {1}, {2}, {3}, {4}});
        CImageInfo g(gray.rec());
        EXPECT_EQ(row.done, g.CutOffH(row.y, row.n));
        EXPECT_EQ(static_cast<long>(row.want.size()), gray->lHeight);
        EXPECT_EQ(row.want.size(), gray->tImageSize);
        EXPECT_EQ(row.want, Line(gray.rec(), 0, static_cast<long>(row.want.size())));
    }
}

TEST(ImageInfoOpsTest, ShiftLeftAndCutOffVDropColumns)
{
    TestImage gray = TestImage::Gray({{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}});
    CImageInfo g(gray.rec());
    EXPECT_FALSE(g.Shift(3)) << "a positive count changes nothing";
    EXPECT_EQ(5, gray->lWidth);
    // A negative count drops that many columns on the left: 5 - 2 = 3 remain, which is why
    // ShiftLeft(4) fails afterwards.
    EXPECT_TRUE(g.Shift(-2));
    EXPECT_EQ(3, gray->lWidth);
    EXPECT_EQ((V{2, 3, 4}), Line(gray.rec(), 0, 3));
    EXPECT_EQ((V{7, 8, 9}), Line(gray.rec(), 1, 3));
    EXPECT_FALSE(g.ShiftLeft(4)) << "wider than the image";

    TestImage v = TestImage::Gray({{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}});
    CImageInfo c(v.rec());
    // The arguments name the columns that stay, unlike CutOffH, whose arguments name the lines
    // that go: 2 columns from column 1 are kept. Repeating the call fails because 1 + 2 exceeds
    // the new width of 2.
    EXPECT_TRUE(c.CutOffV(1, 2));
    EXPECT_EQ(2, v->lWidth);
    EXPECT_EQ((V{1, 2}), Line(v.rec(), 0, 2));
    EXPECT_EQ((V{6, 7}), Line(v.rec(), 1, 2));
    EXPECT_FALSE(c.CutOffV(1, 2)) << "columns beyond the width";
    EXPECT_FALSE(c.CutOffV(0, 0));

    TestImage w = TestImage::Gray16({{1, 2, 3}});
    CImageInfo s16(w.rec());
    // The count is in pixels, so a 16-bit line moves by 2 bytes.
    EXPECT_TRUE(s16.ShiftLeft(1));
    EXPECT_EQ(2u, w.Get(0, 0));
    EXPECT_EQ(3u, w.Get(1, 0));

    TestImage inter = TestImage::Color({{1, 2, 3, 4, 5, 6}}, false);
    CImageInfo ci(inter.rec());
    EXPECT_FALSE(ci.ShiftLeft(1)) << "interleaved colour is not served";
}

TEST(ImageInfoOpsTest, SetPackShrinksAndGrowsLines)
{
    // Shrinking: padded lines packed to their pixels.
    TestImage gray = TestImage::Gray({{1, 2, 3}, {4, 5, 6}}, 5);
    CImageInfo g(gray.rec());
    EXPECT_EQ(3, g.SetPack1(0));
    EXPECT_EQ(6ul, gray->tImageSize);
    EXPECT_EQ((V{1, 2, 3, 4, 5, 6}), V(gray.pixels(), gray.pixels() + 6));

    // Shrinking with an offset counted from each old line's start.
    TestImage off = TestImage::Gray({{1, 2, 3, 0}, {4, 5, 6, 0}});
    CImageInfo o(off.rec());
    // The width is reduced first so that 2 pixels from offset 1 stay within the old 4-byte line:
    // bytes 1 and 2 of the first line, 5 and 6 of the buffer for the second.
    o.SetWidth(2);
    EXPECT_EQ(2, o.SetPack1(1));
    EXPECT_EQ((V{2, 3, 5, 6}), V(off.pixels(), off.pixels() + 4));

    // Binary lines: 10 pixels in 2 bytes.
    TestImage bin = TestImage::Binary({"#........#", ".#......#."}, 2);
    CImageInfo b(bin.rec());
    EXPECT_EQ(2, b.SetPack1(0));
    EXPECT_EQ((V{0x80, 0x40 | (0xA5 & 0x3F), 0x40, 0x80 | (0xA5 & 0x3F)}), V(bin.pixels(), bin.pixels() + 4));

    // Growing an owned buffer: lines move backward, new bytes are 0.
    CImageInfo owned(3, 3, 2, 8, 1, 0);
    std::memcpy(owned.Info()->lpImage, "\1\2\3\4\5\6", 6);
    EXPECT_EQ(4, owned.SetPackN(4, 0));
    EXPECT_EQ(8ul, owned.Info()->tImageSize);
    EXPECT_EQ((V{1, 2, 3, 0, 4, 5, 6, 0}), V(owned.Info()->lpImage, owned.Info()->lpImage + 8));

    // Growing past a borrowed buffer is refused; the image stays.
    TestImage tight = TestImage::Gray({{1, 2, 3}, {4, 5, 6}});
    CImageInfo t(tight.rec());
    // The borrowed buffer has 6 bytes and the new layout needs 8; the refusal must come before
    // lSync or any pixel is changed.
    EXPECT_EQ(0, t.SetPackN(4, 0));
    EXPECT_EQ(3, tight->lSync);
    EXPECT_EQ((V{1, 2, 3, 4, 5, 6}), Bytes(tight));
}

TEST(ImageInfoOpsTest, CrearUnusedAreaFillsPlanarPadding)
{
    TestImage planar = TestImage::Color({{1, 2, 3}}, true, 2);
    CImageInfo p(planar.rec());
    // Each of the three plane lines has 1 pixel and 2 padding bytes; only the padding takes the
    // value.
    p.CrearUnusedArea(7);
    EXPECT_EQ((V{1, 7, 7, 2, 7, 7, 3, 7, 7}), Bytes(planar));
    TestImage gray = TestImage::Gray({{1}}, 1);
    CImageInfo g(gray.rec());
    g.CrearUnusedArea(7);
    EXPECT_EQ((V{1, 0xA5}), Bytes(gray)) << "gray is not served";
}

TEST(ImageInfoOpsTest, BlackValueReversesOnlyOnChange)
{
    TestImage bin = TestImage::Binary({"#......."});
    CImageInfo b(bin.rec());
    EXPECT_TRUE(b.SetBlackIs(true));
    EXPECT_EQ((V{0x7F}), Bytes(bin));
    // Asking for the state already held succeeds without reversing; a second reversal would bring
    // back 0x80.
    EXPECT_TRUE(b.SetBlackIs(true));
    EXPECT_EQ((V{0x7F}), Bytes(bin));
    // White and black share one setting, so making white 1 makes black 0 and reverses the bits
    // once more.
    EXPECT_TRUE(b.SetWhiteIs(true)); // black becomes 0 again
    EXPECT_EQ((V{0x80}), Bytes(bin));
    EXPECT_FALSE(b.BlackIs());
}

TEST(ImageInfoOpsTest, PlaceholdersChangeNothing)
{
    TestImage gray = TestImage::Gray({{1, 2}, {3, 4}});
    CImageInfo g(gray.rec());
    // The drawn value 9 occurs nowhere in the image, so any pixel written by HorzLine would show
    // in the final comparison.
    g.HorzLine(0, 0, 2, 9);
    g.ShiftRight(1);
    EXPECT_EQ(0, g.MirrorLeftRight());
    EXPECT_EQ((V{1, 2, 3, 4}), Bytes(gray));
}

} // namespace imageinfo_ops_test
