// Edge emphasis, legacy form (three-word record, filter types 1 to 5, line
// buffers held process-wide between the start and the end call).  Expected
// images are worked by hand; every record and buffer is exactly its size.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "vs/support/IpImage.h"

using Qor::Ip::IpFailAllocationForTest;

// A namespace of the file's own: it builds in one unit with other tests.
namespace edge_legacy_test {

using namespace qortest;
using Record = SizedRecord<tagEDGEINFO>;
using Rows = std::vector<std::vector<int>>;

Record Legacy(unsigned long type)
{
    Record r(kEdgeInfoLegacySize);
    r->ulFunction = type;
    return r;
}

struct Spot {
    long x, y;
    int value;
};

Rows FieldWith(long w, long h, int v, const std::vector<Spot>& spots)
{
    Rows rows(static_cast<std::size_t>(h), std::vector<int>(static_cast<std::size_t>(w), v));
    for (const Spot& s : spots)
        rows[static_cast<std::size_t>(s.y)][static_cast<std::size_t>(s.x)] = s.value;
    return rows;
}

TestImage Blank(const TestImage& like, long height)
{
    const tagQORIMAGEINFO& r = *like.rec();
    return TestImage(r.lWidth, height, 8, r.lSpp, r.ulRGBOrder, 0, 0x5A);
}

std::string Diff(const TestImage& a, const TestImage& b)
{
    std::string why;
    return SamePixels(a, b, &why) ? std::string() : why;
}

TestImage Whole(unsigned long type, const TestImage& src)
{
    Record r = Legacy(type);
    TestImage dst = Blank(src, src.height());
    EXPECT_EQ(EdgeFuncEx(dst.rec(), src.rec(), r.get()), 0) << IpGetLastError();
    EXPECT_EQ(dst.height(), src.height());
    EXPECT_EQ(r->ulFunction, type);
    EXPECT_EQ(r->lLinesDone, 0);
    return dst;
}

// A spot of 200 at (2, 1) in a 5 x 4 field of 100: the first and last line
// and the first and last pixel of every line stay.
TEST(EdgeLegacy, TypesWorkedByHand)
{
    struct Case {
        unsigned long type;
        std::vector<Spot> out;
    };
    const Case cases[] = {
        // Diagonals: 400 - 800 at the spot, /16: -25; (1, 2) and (3, 2) see
        // it on a diagonal: 500 - 400, /16: +6.
        {1, {{2, 1, 175}, {1, 2, 106}, {3, 2, 106}}},
        {2, {{2, 1, 200}}},
        // 4c - N - S - W - E = 400 at the spot, -100 beside it.
        {3, {{2, 1, 250}}},
        {4, {{2, 1, 255}}},
        {5, {{2, 1, 255}, {1, 1, 50}, {3, 1, 50}, {2, 2, 50}}},
    };
    const TestImage src = TestImage::Gray(FieldWith(5, 4, 100, {{2, 1, 200}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Diff(Whole(c.type, src), TestImage::Gray(FieldWith(5, 4, 100, c.out))), "");
    }
    const TestImage uniform = TestImage::Gray(FieldWith(6, 5, 77, {}));
    EXPECT_EQ(Diff(Whole(1, uniform), uniform), "");
}

TEST(EdgeLegacy, ColourPlanesEachOnTheirOwn)
{
    // Planar colour: each plane on its own.
    std::vector<std::vector<int>> rows;
    for (long y = 0; y < 4; ++y) {
        std::vector<int> line;
        for (long x = 0; x < 5; ++x)
            line.insert(line.end(), {x == 2 && y == 1 ? 200 : 100, 30, x == 2 && y == 2 ? 40 : 60});
        rows.push_back(line);
    }
    TestImage src = TestImage::Color(rows, true);
    TestImage got = Whole(3, src);
    // Plane 2: 4 * 40 - 60 * 4 = -80, under the threshold: unchanged.
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 5; ++x) {
            EXPECT_EQ(got.Get(x, y, 0), x == 2 && y == 1 ? 250u : 100u) << x << "," << y;
            EXPECT_EQ(got.Get(x, y, 1), 30u);
            EXPECT_EQ(got.Get(x, y, 2), src.Get(x, y, 2));
        }
}

// Bands: the first writes all but its last line, middle ones as many as they
// read, the end its lines and the held one.
TEST(EdgeLegacy, BandsCountAndEqualTheWholePage)
{
    TestImage page(7, 11, 8, 1, 0);
    for (long y = 0; y < 11; ++y)
        for (long x = 0; x < 7; ++x)
            page.Set(x, y, static_cast<unsigned>((x * 53 + y * 97 + x * y * 11) % 256));
    const TestImage want = Whole(5, page);
    struct Case {
        std::vector<long> split; // the last entry goes to the end call; 0: no source
        bool inPlace;
    };
    const Case cases[] = {
        {{4, 3, 4}, false},       {{4, 3, 4}, true}, {{2, 8, 1}, false}, {{2, 8, 1}, true},
        {{2, 1, 1, 1, 6}, false}, {{11, 0}, false},  {{5, 6, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.split[0]) + "/" + std::to_string(c.split.size()) +
                     (c.inPlace ? " in place" : ""));
        Record r = Legacy(5);
        TestImage out = Blank(page, 11);
        long y = 0;
        long put = 0;
        for (std::size_t i = 0; i < c.split.size(); ++i) {
            const long n = c.split[i];
            const bool last = i + 1 == c.split.size();
            TestImage band = n > 0 ? Band(page, y, n) : TestImage();
            y += n;
            const long expect = i == 0 ? n - 1 : (last ? n + 1 : n);
            TestImage sep = Blank(page, std::max(expect, 1L));
            TestImage& dst = c.inPlace && !last ? band : sep;
            tagQORIMAGEINFO* src = n > 0 ? band.rec() : nullptr;
            long result =
                i == 0 ? EdgeFuncStartEx(dst.rec(), src, r.get())
                       : (last ? EdgeFuncFinishEx(dst.rec(), src, r.get()) : EdgeFuncContEx(dst.rec(), src, r.get()));
            ASSERT_EQ(result, 0) << IpGetLastError();
            ASSERT_EQ(dst.height(), expect);
            EXPECT_EQ(r->lLinesDone, put + expect);
            for (long j = 0; j < expect; ++j)
                for (long x = 0; x < 7; ++x)
                    out.Set(x, put + j, dst.Get(x, j));
            put += expect;
        }
        EXPECT_EQ(put, 11);
        EXPECT_EQ(Diff(out, want), "");
    }
}

TEST(EdgeLegacy, ResetFormWithoutImages)
{
    Record r = Legacy(4);
    r->lLinesDone = 9;
    EXPECT_EQ(EdgeFuncEx(nullptr, nullptr, r.get()), 0);
    EXPECT_EQ(r->ulFunction, 1u);
    EXPECT_EQ(r->lLinesDone, 0);
}

TEST(EdgeLegacy, RefusedInputTouchesNothing)
{
    enum Entry {
        kStart,
        kCont,
        kEnd,
        kWhole
    };
    struct Case {
        const char* what;
        Entry entry;
        unsigned long type;
        void (*spoil)(TestImage& dst, TestImage& src);
    };
    const Case cases[] = {
        {"one line", kStart, 3,
         [](TestImage& d, TestImage& s) {
             s->lHeight = 1;
             d->lHeight = 1;
         }},
        {"one line, whole", kWhole, 3, [](TestImage&, TestImage& s) { s->lHeight = 1; }},
        {"type 0", kStart, 0, [](TestImage&, TestImage&) {}},
        {"type 6", kWhole, 6, [](TestImage&, TestImage&) {}},
        {"16-bit", kStart, 3, [](TestImage&, TestImage& s) { s->lBps = 16; }},
        {"two samples", kStart, 3, [](TestImage&, TestImage& s) { s->lSpp = 2; }},
        {"other sync", kStart, 3, [](TestImage& d, TestImage&) { d->lSync += 1; }},
        {"null pixels", kStart, 3, [](TestImage&, TestImage& s) { s->lpImage = nullptr; }},
        {"destination too short", kStart, 3, [](TestImage& d, TestImage&) { d->lHeight = 3; }},
        {"destination narrower", kWhole, 3, [](TestImage& d, TestImage&) { d->lWidth -= 1; }},
        {"offset past the line", kStart, 3, [](TestImage&, TestImage& s) { s->lXpos = 1; }},
        {"pixel-order colour read as planes", kWhole, 3,
         [](TestImage& d, TestImage& s) {
             s = TestImage(6, 5, 8, 3, 0);
             d = TestImage(6, 5, 8, 3, 0);
         }},
        // The planes are read whatever the order, but the buffer of any
        // other order than planar holds one line per line, whatever
        // tImageSize claims.
        {"pixel-order colour claiming planes", kWhole, 3,
         [](TestImage& d, TestImage& s) {
             s = TestImage(6, 5, 8, 3, 0);
             s->tImageSize = 3 * s->tImageSize;
             d = TestImage(6, 5, 8, 3, 1);
         }},
        {"first plane only, claiming planes", kWhole, 3,
         [](TestImage& d, TestImage& s) {
             s = TestImage(6, 5, 8, 3, 2);
             s->tImageSize = 3 * s->tImageSize;
             d = TestImage(6, 5, 8, 3, 2);
             d->tImageSize = 3 * d->tImageSize;
         }},
        {"first plane only, band claiming planes", kStart, 3,
         [](TestImage& d, TestImage& s) {
             s = TestImage(2, 2, 8, 3, 2);
             s->tImageSize = 3 * s->tImageSize;
             d = TestImage(2, 2, 8, 3, 1);
         }},
        {"middle band without a start", kCont, 3, [](TestImage&, TestImage&) {}},
        {"end without a start", kEnd, 3, [](TestImage&, TestImage&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestImage src(6, 5, 8, 1, 0, 0, 100);
        TestImage dst(6, 5, 8, 1, 0, 0, 7);
        c.spoil(dst, src);
        const TestImage before = dst;
        const long height = dst->lHeight;
        Record r = Legacy(c.type);
        r->lLinesDone = 42;
        IpSetLastError(0);
        long result = 0;
        switch (c.entry) {
        case kStart: result = EdgeFuncStartEx(dst.rec(), src.rec(), r.get()); break;
        case kCont: result = EdgeFuncContEx(dst.rec(), src.rec(), r.get()); break;
        case kEnd: result = EdgeFuncFinishEx(dst.rec(), src.rec(), r.get()); break;
        case kWhole: result = EdgeFuncEx(dst.rec(), src.rec(), r.get()); break;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(IpGetLastError(), IP_ERROR_BADPARAM);
        EXPECT_EQ(r->ulFunction, c.type);
        EXPECT_EQ(r->lLinesDone, 42);
        EXPECT_EQ(dst->lHeight, height);
        EXPECT_EQ(std::memcmp(dst.pixels(), before.pixels(), dst.bytes()), 0);
    }
}

// The count comes back from the caller between bands: one a band cannot be
// added to is refused before a line is written, and the run goes on.
TEST(EdgeLegacy, CountTheBandCannotBeAddedToIsRefused)
{
    TestImage page(64, 24, 8, 1, 0);
    for (long y = 0; y < 24; ++y)
        for (long x = 0; x < 64; ++x)
            page.Set(x, y, static_cast<unsigned>((x * 29 + y * 71) % 256));
    struct Case {
        const char* what;
        bool end;
        long count;
    };
    const Case cases[] = {
        {"middle band, most", false, LONG_MAX},
        {"middle band, one short", false, LONG_MAX - 3},
        {"end, most", true, LONG_MAX},
        {"end, the held line too many", true, LONG_MAX - 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record r = Legacy(5);
        TestImage first = Band(page, 0, 16);
        ASSERT_EQ(EdgeFuncStartEx(first.rec(), first.rec(), r.get()), 0) << IpGetLastError();
        TestImage band = Band(page, 16, 4);
        TestImage dst = Blank(page, 5);
        const TestImage before = dst;
        r->lLinesDone = c.count;
        const long result =
            c.end ? EdgeFuncFinishEx(dst.rec(), band.rec(), r.get()) : EdgeFuncContEx(dst.rec(), band.rec(), r.get());
        EXPECT_EQ(result, -1);
        EXPECT_EQ(IpGetLastError(), IP_ERROR_BADPARAM);
        EXPECT_EQ(r->lLinesDone, c.count);
        EXPECT_EQ(dst->lHeight, 5);
        EXPECT_EQ(std::memcmp(dst.pixels(), before.pixels(), dst.bytes()), 0);
        // The run is still there: a count that takes the last band ends it.
        r->lLinesDone = LONG_MAX - 5;
        ASSERT_EQ(EdgeFuncFinishEx(dst.rec(), band.rec(), r.get()), 0) << IpGetLastError();
        EXPECT_EQ(r->lLinesDone, LONG_MAX);
        EXPECT_EQ(dst->lHeight, 5);
    }
}

TEST(EdgeLegacy, NoMemoryTouchesNothing)
{
    TestImage src(6, 5, 8, 1, 0, 0, 100);
    TestImage dst(6, 5, 8, 1, 0, 0, 7);
    const TestImage before = dst;
    Record r = Legacy(3);
    IpFailAllocationForTest(1);
    EXPECT_EQ(EdgeFuncStartEx(dst.rec(), src.rec(), r.get()), -1);
    IpFailAllocationForTest(0);
    EXPECT_EQ(IpGetLastError(), IP_ERROR_NOMEMORY);
    EXPECT_EQ(r->lLinesDone, 0);
    EXPECT_EQ(dst->lHeight, 5);
    EXPECT_EQ(std::memcmp(dst.pixels(), before.pixels(), dst.bytes()), 0);
    // No run was started: a middle band is refused.
    EXPECT_EQ(EdgeFuncContEx(dst.rec(), src.rec(), r.get()), -1);
}

} // namespace edge_legacy_test
