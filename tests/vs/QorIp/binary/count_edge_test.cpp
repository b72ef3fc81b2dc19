// Edge counting through CountEdge.  Counts are worked by hand from the
// transition rule; every image buffer and every record is exactly its size.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "vs/support/BinaryPages.h"
#include "vs/support/IpImage.h"
#include "vs/support/VectorForms.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace count_edge_test {

using qortest::SizedRecord;
using qortest::TestImage;

namespace {

using Table = std::vector<std::vector<int>>;

struct Counts {
    long horz;
    long vert;
    bool operator==(const Counts& o) const { return horz == o.horz && vert == o.vert; }
};

std::ostream& operator<<(std::ostream& os, const Counts& c) { return os << "(" << c.horz << ", " << c.vert << ")"; }

constexpr long kWhole = 1L << 20;

// A full record over the rectangle, method 0 at slice 128.
SizedRecord<tagCOUNT_EDGE_INFO> Record(long left = 0, long top = 0, long right = kWhole, long bottom = kWhole)
{
    SizedRecord<tagCOUNT_EDGE_INFO> r;
    r->ulMethod = BINALIZE_SLICE;
    r->lSlice = r->lCurrentSlice = BINALIZE_DEFAULT_SLICE;
    r->lLeft = left;
    r->lTop = top;
    r->lRight = right;
    r->lBottom = bottom;
    r->lHorzEdges = r->lVertEdges = -7;
    return r;
}

Counts Count(const TestImage& image, const SizedRecord<tagCOUNT_EDGE_INFO>& r)
{
    EXPECT_EQ(0, CountEdge(image.rec(), r.get()));
    EXPECT_EQ(0, IpGetLastError());
    return Counts{r->lHorzEdges, r->lVertEdges};
}

Counts Count(const TestImage& image) { return Count(image, Record()); }

// The gray form of binary rows: black 0, white 255.
Table GrayOf(const std::vector<std::string>& rows)
{
    Table t;
    for (const std::string& r : rows) {
        t.emplace_back();
        for (char c : r)
            t.back().push_back(c == '#' ? 0 : 255);
    }
    return t;
}

// A colour image with the same value in all three samples.
TestImage ColourOf(const Table& gray, bool planar)
{
    Table rows;
    for (const auto& line : gray) {
        rows.emplace_back();
        for (int v : line)
            rows.back().insert(rows.back().end(), {v, v, v});
    }
    return TestImage::Color(rows, planar);
}

const std::vector<std::string> kSmall = {"#..#", "##..", ".#.#"};

TEST(CountEdge, TransitionsAlongAndBetweenLines)
{
    // Along: 2 + 1 + 3; between: x 1 and 3, then x 0 and 3.
    EXPECT_EQ((Counts{6, 4}), Count(TestImage::Binary(kSmall)));
    // Columns 1 and 2 of lines 0 and 1: pairs (2, 3) of line 0, (1, 2) of
    // line 1; between lines 0 and 1 at column 1.
    EXPECT_EQ((Counts{2, 1}), Count(TestImage::Binary(kSmall), Record(1, 0, 3, 2)));
}

TEST(CountEdge, EveryFormatCountsTheSamePage)
{
    const Table gray = GrayOf(kSmall);
    for (const TestImage& img : {TestImage::Binary(kSmall), TestImage::Binary(kSmall, 3), TestImage::Gray(gray),
                                 TestImage::Gray(gray, 5), ColourOf(gray, false), ColourOf(gray, true)}) {
        SCOPED_TRACE("bps " + std::to_string(img->lBps) + " spp " + std::to_string(img->lSpp) + " order " +
                     std::to_string(img->ulRGBOrder) + " sync " + std::to_string(img->lSync));
        EXPECT_EQ((Counts{6, 4}), Count(img));
    }
}

TEST(CountEdge, EdgeMapOfTheBlankPageTest)
{
    // The blank-page filter's method: a 12 x 12 page of four-pixel columns
    // maps to black columns 0 to 7 of lines 0 to 7; its edges are the map's
    // right and lower borders.
    Table stripes;
    for (int y = 0; y < 12; ++y) {
        stripes.emplace_back();
        for (int x = 0; x < 12; ++x)
            stripes.back().push_back((x / 4) % 2 == 0 ? 0 : 255);
    }
    auto r = Record();
    r->ulMethod = BINALIZE_EXTRACT_EDGE;
    EXPECT_EQ((Counts{8, 8}), Count(TestImage::Gray(stripes), r));
}

TEST(CountEdge, PlainPagesHaveNoEdges)
{
    for (const char* fill : {".........", "#########"}) {
        const std::vector<std::string> rows(5, fill);
        EXPECT_EQ((Counts{0, 0}), Count(TestImage::Binary(rows)));
        EXPECT_EQ((Counts{0, 0}), Count(TestImage::Gray(GrayOf(rows))));
    }
    // One pixel wide: the last pixel of a line has no neighbour.
    EXPECT_EQ((Counts{0, 1}), Count(TestImage::Binary({"#", "#", "."})));
}

TEST(CountEdge, AlternatingColumns)
{
    for (long width : {2L, 7L, 8L, 9L, 33L}) {
        SCOPED_TRACE(width);
        std::string line;
        for (long x = 0; x < width; ++x)
            line += x % 2 == 0 ? '#' : '.';
        EXPECT_EQ((Counts{4 * (width - 1), 0}), Count(TestImage::Binary(std::vector<std::string>(4, line))));
    }
}

TEST(CountEdge, RectanglesAreClippedToTheImage)
{
    const TestImage img = TestImage::Binary(kSmall);
    struct Case {
        long left, top, right, bottom;
        Counts want;
    };
    const Case cases[] = {
        {-5, -5, 100, 100, {6, 4}}, {-100, -100, 1, 1, {1, 0}}, // pixel (0, 0) against (1, 0)
        {2, 2, 2, 3, {0, 0}},                                   // left = right
        {1, 0, 3, 0, {0, 0}},                                   // top = bottom
        {3, 1, 1, 3, {0, 0}},                                   // right before left
        {4, 0, 9, 3, {0, 0}},                                   // right of the image
        {0, 3, 4, 9, {0, 0}},                                   // below it
        {-9, -9, -1, -1, {0, 0}},                               // above and left of it
        {0, 2, 4, 3, {3, 0}},                                   // the last line: nothing below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + ", " + std::to_string(c.top) + ", " + std::to_string(c.right) + ", " +
                     std::to_string(c.bottom));
        EXPECT_EQ(c.want, Count(img, Record(c.left, c.top, c.right, c.bottom)));
        EXPECT_EQ(c.want, Count(TestImage::Gray(GrayOf(kSmall)), Record(c.left, c.top, c.right, c.bottom)));
    }
}

TEST(CountEdge, RefusedCallsLeaveTheCountsAlone)
{
    const TestImage img = TestImage::Binary(kSmall);
    // One word short of the record.
    SizedRecord<tagCOUNT_EDGE_INFO> shortRec(kCountEdgeInfoSize - sizeof(long));
    shortRec->lHorzEdges = 9;
    EXPECT_EQ(-1, CountEdge(img.rec(), shortRec.get()));
    EXPECT_EQ(COUNTEDGE_ERROR_BADPARAM, IpGetLastError());
    EXPECT_EQ(9, shortRec->lHorzEdges);

    EXPECT_EQ(-1, CountEdge(img.rec(), nullptr));
    EXPECT_EQ(COUNTEDGE_ERROR_BADPARAM, IpGetLastError());

    auto r = Record();
    EXPECT_EQ(-1, CountEdge(nullptr, r.get()));
    EXPECT_EQ(COUNTEDGE_ERROR_BADPARAM, IpGetLastError());
    TestImage noPixels = img;
    noPixels->lpImage = nullptr;
    EXPECT_EQ(-1, CountEdge(noPixels.rec(), r.get()));
    EXPECT_EQ(COUNTEDGE_ERROR_BADPARAM, IpGetLastError());
    TestImage shortLines = TestImage::Gray(GrayOf(kSmall));
    shortLines->lSync -= 1;
    EXPECT_EQ(-1, CountEdge(shortLines.rec(), r.get()));
    EXPECT_EQ(COUNTEDGE_ERROR_BADPARAM, IpGetLastError());
    EXPECT_EQ((Counts{-7, -7}), (Counts{r->lHorzEdges, r->lVertEdges}));

    // A format that is not counted: 0, counts as given.  Depth and samples
    // are any words: a pair whose product overflows (or wraps to 8) is one.
    TestImage deep = TestImage::Gray16({{0, 65535}});
    EXPECT_EQ(0, CountEdge(deep.rec(), r.get()));
    EXPECT_EQ((Counts{-7, -7}), (Counts{r->lHorzEdges, r->lVertEdges}));
    for (long spp : {(1L << 61) + 1, LONG_MAX}) {
        TestImage wrapped = TestImage::Gray(GrayOf(kSmall));
        wrapped->lSpp = spp;
        EXPECT_EQ(0, CountEdge(wrapped.rec(), r.get())) << spp;
        EXPECT_EQ((Counts{-7, -7}), (Counts{r->lHorzEdges, r->lVertEdges})) << spp;
    }
}

TEST(CountEdge, OnlyTheCountsAreWrittenBack)
{
    auto r = Record(-3, 1, 77, 2);
    r->ulMethod = BINALIZE_SLICE;
    EXPECT_EQ(0, CountEdge(TestImage::Binary(kSmall).rec(), r.get()));
    EXPECT_EQ(-3, r->lLeft);
    EXPECT_EQ(77, r->lRight);
    EXPECT_EQ(kCountEdgeInfoSize, r->ulSize);
}

TEST(CountEdge, FailedBinarisationFailsTheCount)
{
    // Every allocation of a gray and of a colour count refused in turn: the
    // count fails with no memory and leaves the counts alone.
    for (const TestImage& img : {TestImage::Gray(GrayOf(kSmall)), ColourOf(GrayOf(kSmall), false)}) {
        auto r = Record();
        const unsigned long before = Qor::Ip::IpAllocationsForTest();
        ASSERT_EQ(0, CountEdge(img.rec(), r.get()));
        const long made = static_cast<long>(Qor::Ip::IpAllocationsForTest() - before);
        ASSERT_GT(made, 0);
        for (long n = 1; n <= made; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(made));
            r->lHorzEdges = r->lVertEdges = -7;
            Qor::Ip::IpFailAllocationForTest(n);
            EXPECT_EQ(-1, CountEdge(img.rec(), r.get()));
            Qor::Ip::IpFailAllocationForTest(0);
            EXPECT_EQ(IP_ERROR_NOMEMORY, IpGetLastError());
            EXPECT_EQ(-7, r->lHorzEdges);
        }
    }
    // A method the binarisation refuses.
    auto r = Record();
    r->ulMethod = 7;
    EXPECT_EQ(-1, CountEdge(TestImage::Gray(GrayOf(kSmall)).rec(), r.get()));
    EXPECT_EQ(COUNTEDGE_ERROR_BADPARAM, IpGetLastError());
}

// The word forms against the plain byte count: widths short of and past
// whole words, rectangles from and to any column and line, junk past the
// width and in the padding.
TEST(CountEdge, EveryFormCountsAsThePlainOne)
{
    const long widths[] = {1, 7, 9, 63, 64, 65, 130, 200};
    const long edges[][4] = {{0, 0, kWhole, kWhole}, {3, 1, 61, 4}, {9, 0, 129, 5}, {64, 2, 65, 3}, {1, 0, 2, 6}};
    unsigned seed = 7;
    for (long width : widths)
        for (unsigned black : {10u, 50u}) {
            const TestImage page = qortest::RandomBinary(width, 6, ++seed, black).WithPadding(width % 5);
            for (const auto& e : edges) {
                const auto r = Record(e[0], e[1], e[2], e[3]);
                Counts plain{};
                {
                    qortest::FormsOf forms(qortest::Form::kPlain);
                    plain = Count(page, r);
                }
                for (qortest::Form form : {qortest::Form::kSse2, qortest::Form::kAvx2, qortest::Form::kFastest}) {
                    qortest::FormsOf forms(form);
                    EXPECT_EQ(plain, Count(page, r))
                        << qortest::FormName(form) << " width " << width << " from " << e[0] << " to " << e[2];
                }
            }
        }
}

} // namespace

} // namespace count_edge_test
