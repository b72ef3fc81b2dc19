// Rectangle copies through ClipView and in-place crops through
// ClipViewOwnBuffer.  Expected pixels are written out by hand.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "QorIp/QorIp.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace clip_view_test {

using qortest::SizedRecord;
using qortest::TestImage;

namespace {

using Table = std::vector<std::vector<int>>;

// Builds a rectangle record of exactly size bytes: destination corner, source corner, then width
// and height. A smaller size drops the trailing fields. It must not exceed
// sizeof(tagCLIPVIEWINFO), or the copy would read past the local struct.
SizedRecord<tagCLIPVIEWINFO> Clip(long dx, long dy, long sx, long sy, long w, long h,
                                  std::size_t size = kClipViewInfoSize)
{
    SizedRecord<tagCLIPVIEWINFO> r(size);
    // The values are matched to fields by position, so this line depends on the order of the
    // struct. The first field carries the record's own size.
    tagCLIPVIEWINFO full{static_cast<unsigned long>(size), dx, dy, sx, sy, w, h};
    std::memcpy(r.get(), &full, size);
    return r;
}

// Reads sample k of each pixel into rows of ints. The rows grow from the image's current width and
// height, so comparing with a literal table also checks the size after a crop.
Table Pixels(const TestImage& img, long k = 0)
{
    Table t(static_cast<std::size_t>(img.height()));
    for (long y = 0; y < img.height(); ++y)
        for (long x = 0; x < img.width(); ++x)
            t[static_cast<std::size_t>(y)].push_back(static_cast<int>(img.Get(x, y, k)));
    return t;
}

TEST(ClipView, GrayRectangleIsCutToBothImages)
{
    const TestImage src = TestImage::Gray({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    for (const TestImage& s : qortest::Layouts(src)) {
        TestImage dst(3, 3, 8, 1, 0, 5, 0);
        // Asks for 5 x 5 from source (2, 1) to destination (1, 0). The source has 4 - 2 = 2
        // columns and 3 - 1 = 2 lines left, the destination 2 columns and 3 lines, so 2 x 2 is
        // copied.
        auto info = Clip(1, 0, 2, 1, 5, 5);
        // A stale error is planted first, to show that a successful call resets it.
        IpSetLastError(IP_ERROR_BADPARAM);
        EXPECT_EQ(ClipView(dst.rec(), s.rec(), info.get()), 1);
        EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
        // The cut size is written back to the caller's record.
        EXPECT_EQ(info->lWidth, 2);
        EXPECT_EQ(info->lHeight, 2);
        EXPECT_EQ(Pixels(dst), (Table{{0, 7, 8}, {0, 11, 12}, {0, 0, 0}}));
    }
}

TEST(ClipView, BinaryRectangleAtUnalignedBits)
{
    const TestImage src = TestImage::Binary({
        "..##.#.###.#",
        "#.#.#.#.#.#.",
    });
    TestImage dst = TestImage::Binary({
        "#######.#.##",
        "#######.#.##",
        "............",
    });
    auto info = Clip(5, 1, 2, 0, 7, 9);
    EXPECT_EQ(ClipView(dst.rec(), src.rec(), info.get()), 1);
    EXPECT_EQ(info->lWidth, 7);
    EXPECT_EQ(info->lHeight, 2);
    EXPECT_EQ(dst.Rows(), (std::vector<std::string>{
                              "#######.#.##",
                              "#######.#.##",
                              ".....#.#.#.#",
                          }));

    // Whole bytes go by byte copies.
    const TestImage wide = TestImage::Binary({"########........", "..######........"});
    TestImage out = TestImage::Binary({"................", "................"});
    // Both x positions and the width are multiples of 8, so no shifting is needed.
    auto bytes = Clip(8, 0, 0, 0, 8, 2);
    EXPECT_EQ(ClipView(out.rec(), wide.rec(), bytes.get()), 1);
    EXPECT_EQ(out.Rows(), (std::vector<std::string>{"........########", "..........######"}));
}

TEST(ClipView, ColourInterleavedAndPlanar)
{
    for (bool planar : {false, true}) {
        // Source and destination lines are padded by 1 and 2 bytes, so using one image's stride
        // for both would pick or place the wrong samples.
        const TestImage src = TestImage::Color({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, planar, 1);
        TestImage dst = TestImage::Color({{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, planar, 2);
        // The source has one column left from x = 1 and the destination one line left from y = 1,
        // so 3 x 3 becomes a single pixel. Its samples are 4, 5 and 6, hence 4 + k below.
        auto info = Clip(0, 1, 1, 0, 3, 3);
        EXPECT_EQ(ClipView(dst.rec(), src.rec(), info.get()), 1);
        EXPECT_EQ(info->lWidth, 1);
        EXPECT_EQ(info->lHeight, 1);
        for (long k = 0; k < 3; ++k)
            EXPECT_EQ(Pixels(dst, k), (Table{{0, 0}, {static_cast<int>(4 + k), 0}})) << planar << k;
    }
}

// A refusal returns 0 but leaves the last error at IP_ERROR_NONE, and the record keeps the size
// that was asked for.
TEST(ClipView, RefusalsCopyNothing)
{
    const TestImage gray = TestImage::Gray({{9, 9}, {9, 9}});
    const TestImage binary = TestImage::Binary({"##", "##"});
    const TestImage planar = TestImage::Color({{9, 9, 9}}, true);
    const TestImage inter = TestImage::Color({{9, 9, 9}}, false);
    struct Case {
        const char* what;
        const TestImage* src;
        long dx, dy, sx, sy;
        bool binaryDst;
    };
    // In the last two rows the 4 x 4 destination still has room at 3. The call is refused because
    // 3 lies beyond the 2 x 2 source, so the destination corner is held against the source size
    // too.
    const std::vector<Case> cases = {
        {"binary into gray", &binary, 0, 0, 0, 0, false},
        {"gray into binary", &gray, 0, 0, 0, 0, true},
        {"negative destination x", &gray, -1, 0, 0, 0, false},
        {"negative destination y", &gray, 0, -1, 0, 0, false},
        {"negative source x", &gray, 0, 0, -1, 0, false},
        {"negative source y", &gray, 0, 0, 0, -3, false},
        {"source narrower than destination x", &gray, 3, 0, 0, 0, false},
        {"source lower than destination y", &gray, 0, 3, 0, 0, false},
    };
    for (const Case& c : cases) {
        TestImage gdst(4, 4, 8, 1, 0, 0, 0);
        TestImage bdst(4, 4, 1, 1, 0, 0, 0);
        TestImage& dst = c.binaryDst ? bdst : gdst;
        const TestImage before = dst;
        auto info = Clip(c.dx, c.dy, c.sx, c.sy, 2, 2);
        EXPECT_EQ(ClipView(dst.rec(), c.src->rec(), info.get()), 0) << c.what;
        EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE) << c.what;
        EXPECT_TRUE(qortest::SamePixels(dst, before)) << c.what;
        EXPECT_EQ(info->lWidth, 2) << c.what;
    }
    // Both images are one pixel of three 8-bit samples; only the sample order differs, and that
    // alone is refused.
    TestImage dst = inter;
    auto info = Clip(0, 0, 0, 0, 1, 1);
    EXPECT_EQ(ClipView(dst.rec(), planar.rec(), info.get()), 0);
    EXPECT_EQ(ClipView(nullptr, gray.rec(), info.get()), 0);
    EXPECT_EQ(ClipView(dst.rec(), nullptr, info.get()), 0);
    EXPECT_EQ(ClipView(dst.rec(), inter.rec(), nullptr), 0);
}

TEST(ClipView, ShortRecordReadsAndWritesOnlyItsFields)
{
    const TestImage src = TestImage::Gray({{1, 2}, {3, 4}});
    TestImage dst(2, 2, 8, 1, 0, 0, 0);
    // Without the size fields the rectangle is empty.
    auto info = Clip(0, 0, 0, 0, 0, 0, offsetof(tagCLIPVIEWINFO, lWidth));
    // An empty rectangle counts as success and returns 1, unlike the refusals, which return 0.
    EXPECT_EQ(ClipView(dst.rec(), src.rec(), info.get()), 1);
    EXPECT_EQ(Pixels(dst), (Table{{0, 0}, {0, 0}}));
}

// Here success is 0 and refusal is -1, while ClipView returns 1 and 0.
TEST(ClipViewOwnBuffer, CropsGrayInPlace)
{
    const Table t = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}};
    TestImage img = TestImage::Gray(t, 3); // lines of 8 bytes
    // The height 9 is cut to the 2 lines left below y = 1. The stride shrinks from 8 to 4, which
    // is 3 pixels rounded up to a multiple of 4, so the kept lines move together within the same
    // buffer.
    auto info = Clip(0, 0, 1, 1, 3, 9);
    EXPECT_EQ(ClipViewOwnBuffer(img.rec(), info.get()), 0);
    EXPECT_EQ(info->lWidth, 3);
    EXPECT_EQ(info->lHeight, 2);
    EXPECT_EQ(img->lWidth, 3);
    EXPECT_EQ(img->lHeight, 2);
    EXPECT_EQ(img->lSync, 4);
    EXPECT_EQ(Pixels(img), (Table{{7, 8, 9}, {12, 13, 14}}));
}

TEST(ClipViewOwnBuffer, PlanarPlaneLinesArePackedOnTheirOwn)
{
    Table t(3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int k = 0; k < 3; ++k)
                t[static_cast<std::size_t>(y)].push_back(100 * k + 10 * y + x);
    // Each value spells out its place: 100 for the plane, 10 for the line, 1 for the column. A
    // sample taken from the wrong plane or line therefore shows in the number: plane 1 at (2, 1)
    // holds 112.
    TestImage img = TestImage::Color(t, true, 3); // plane lines of 8 bytes
    auto info = Clip(0, 0, 2, 1, 3, 2);
    EXPECT_EQ(ClipViewOwnBuffer(img.rec(), info.get()), 0);
    // Three pixels round up to 4; three interleaved samples per pixel would need 9 bytes, rounded
    // up to 12.
    EXPECT_EQ(img->lSync, 4); // one plane line's pixels, not three
    EXPECT_EQ(img->lWidth, 3);
    EXPECT_EQ(img->lHeight, 2);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(Pixels(img, k),
                  (Table{{100 * k + 12, 100 * k + 13, 100 * k + 14}, {100 * k + 22, 100 * k + 23, 100 * k + 24}}))
            << k;
}

TEST(ClipViewOwnBuffer, Refusals)
{
    struct Case {
        const char* what;
        TestImage img;
        long dx, dy, sx, sy, w;
    };
    // Each case owns its image, because the call works in the image's own buffer.
    std::vector<Case> cases;
    cases.push_back({"interleaved colour", TestImage::Color({{1, 2, 3, 4, 5, 6}}, false, 4), 0, 0, 0, 0, 1});
    cases.push_back({"binary", TestImage::Binary({"#.#."}), 0, 0, 0, 0, 1});
    // One byte of padding makes the stride 4, enough for one pixel rounded up to 4, so the gray
    // cases here and below are refused for their position and not for the stride.
    cases.push_back({"destination x", TestImage::Gray({{1, 2, 3}}, 1), 1, 0, 0, 0, 1});
    cases.push_back({"destination y", TestImage::Gray({{1, 2, 3}}, 1), 0, 1, 0, 0, 1});
    cases.push_back({"negative source", TestImage::Gray({{1, 2, 3}}, 1), 0, 0, -1, 0, 1});
    cases.push_back({"source past the image", TestImage::Gray({{1, 2, 3}}, 1), 0, 0, 3, 0, 1});
    // Five pixels pack to 8 bytes, but the unpadded lines are only 5 bytes long, so packing would
    // make each line longer than before.
    cases.push_back({"packed line above the stride", TestImage::Gray({{1, 2, 3, 4, 5}}), 0, 0, 0, 0, 5});
    for (Case& c : cases) {
        const TestImage before = c.img;
        auto info = Clip(c.dx, c.dy, c.sx, c.sy, c.w, 1);
        EXPECT_EQ(ClipViewOwnBuffer(c.img.rec(), info.get()), -1) << c.what;
        EXPECT_TRUE(qortest::SamePixels(c.img, before)) << c.what;
        // Checked apart from the pixels, since a successful crop rewrites lSync.
        EXPECT_EQ(c.img->lSync, before->lSync) << c.what;
    }
    TestImage gray = TestImage::Gray({{1}});
    auto info = Clip(0, 0, 0, 0, 1, 1);
    EXPECT_EQ(ClipViewOwnBuffer(nullptr, info.get()), -1);
    EXPECT_EQ(ClipViewOwnBuffer(gray.rec(), nullptr), -1);
}

} // namespace

} // namespace clip_view_test
