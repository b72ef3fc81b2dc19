// Double-resolution binarisation (methods 11 to 13) through BinalizeRectEx.
// Expected pages are worked by hand or by binalize_double_golden.py beside
// this file; every image buffer and every record is exactly its size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "vs/QorIp/BinalizeKit.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace binalize_double_test {

using qortest::BytesOf;
using qortest::Filled;
using qortest::SizedRecord;
using qortest::TestImage;

namespace {

using Rows = qortest::BinRows;
using Table = qortest::ByteTable;
using Handle = qortest::BinHandle;

// The doubled 1-bit destination of a width x height band: unpadded lines.
TestImage DoubledFor(long width, long height) { return TestImage(2 * width, 2 * height, 1, 1, 0); }

Table Varied(long width, long height)
{
    Table t;
    for (long y = 0; y < height; ++y) {
        t.emplace_back();
        for (long x = 0; x < width; ++x)
            t.back().push_back(static_cast<int>((x * 67 + y * 29 + x * y * 13) % 256));
    }
    return t;
}

// Every pixel a 2 x 2 group, black below the slice.
Rows Doubled(const Table& t, long slice)
{
    // The reference for pixel doubling, worked without the library. The comparison is strict, so a
    // value equal to the slice is white, and the same string goes in twice to double the line
    // downwards.
    Rows out;
    for (const auto& line : t) {
        std::string r;
        for (int v : line)
            r += v < slice ? "##" : "..";
        out.push_back(r);
        out.push_back(r);
    }
    return out;
}

// Runs one band through a fresh handle and gives back all 2 x height lines of 2 x width
// characters. The result is only expected, not asserted, so a failed call still returns its lines
// for the caller's comparison.
Rows DoubleBand(unsigned long method, const Table& t, long slice = BINALIZE_DEFAULT_SLICE)
{
    TestImage src = TestImage::Gray(t);
    TestImage dst = DoubledFor(src.width(), src.height());
    Handle h(method, slice);
    EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
    return dst.Rows();
}

const unsigned long kDoubleMethods[] = {BINALIZE_DOUBLE, BINALIZE_DOUBLE_LINEAR, BINALIZE_DOUBLE_CUBIC};

// Ten doubled pixels leave six spare bits in the second byte. In those bits 0x2A and 0x15 are
// complements, so between the two lines each spare bit is tried both set and clear.
TEST(BinalizeDouble, PixelDoublingKeepsTheTrailingBitsOfTheLastByte)
{
    // Width 5: pixel 4 is the two leading bits of each line's second byte.
    TestImage src = TestImage::Gray({{0, 200, 0, 200, 0}});
    TestImage dst = DoubledFor(5, 1);
    dst.line(0)[1] = 0x2A;
    dst.line(1)[1] = 0x15;
    Handle h(BINALIZE_DOUBLE);
    EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
    // 0, 200, 0, 200 doubles to 11 00 11 00, which is 0xCC.
    EXPECT_EQ(0xCC, dst.line(0)[0]);
    EXPECT_EQ(0xCC, dst.line(1)[0]);
    EXPECT_EQ(0xC0 | 0x2A, dst.line(0)[1]);
    EXPECT_EQ(0xC0 | 0x15, dst.line(1)[1]);
    // The count goes by source lines: one line was read, although two were written.
    EXPECT_EQ(1, h.rec->lLineCount);
}

TEST(BinalizeDouble, LinearTwoByTwo)
{
    // Half-pixel values (0, 50, 100, 150) over (100, 150, 200, 250); the
    // last line extrapolated to (150, 200, 250, 300).
    EXPECT_EQ((Rows{"###.", "##..", "#...", "...."}), DoubleBand(BINALIZE_DOUBLE_LINEAR, {{0, 100}, {100, 200}}, 101));
}

TEST(BinalizeDouble, LinearExtrapolatesHalfALinePastTheLast)
{
    // 0 above 100: half a line below 100 is 150.
    const Table t = {{0, 0}, {100, 100}};
    // The two slices pin the last of the four lines to exactly 150: white at 150, because the
    // comparison is strict, and black at 151.
    EXPECT_EQ("....", DoubleBand(BINALIZE_DOUBLE_LINEAR, t, 150)[3]);
    EXPECT_EQ("####", DoubleBand(BINALIZE_DOUBLE_LINEAR, t, 151)[3]);
}

TEST(BinalizeDouble, LinearAndCubicPages)
{
    // binalize_double_golden.py, slice 128.
    const Table fixture = {
        {250, 90, 200, 60, 230, 250},  {100, 140, 120, 150, 110, 220}, {200, 40, 130, 135, 180, 120},
        {120, 125, 210, 110, 100, 30}, {135, 160, 125, 140, 10, 105},
    };
    EXPECT_EQ((Rows{"..#...#.....", "..#...#.....", "##..#...#...", ".####.......", ".###......##", ".###..#..###",
                    "###...######", "#.....######", "....#..####.", "....##.###.."}),
              DoubleBand(BINALIZE_DOUBLE_LINEAR, fixture));
    EXPECT_EQ((Rows{"..#..###....", "..#...##....", "##..#..##...", ".####.......", ".###......##", ".###..#..###",
                    "###...######", "#.....######", "....#..####.", "...##..###.."}),
              DoubleBand(BINALIZE_DOUBLE_CUBIC, fixture));
}

// Interpolating equal values has to give exactly that value. Slices v and v + 1 stand on its two
// sides, so a kernel that loses one in rounding turns the band black at slice v; slices 0 and 256
// are the all-white and all-black ends.
TEST(BinalizeDouble, UniformBandIsBlackExactlyBelowTheSlice)
{
    for (int v : {0, 1, 127, 128, 254, 255}) {
        for (long slice : {static_cast<long>(v), v + 1L, 0L, 128L, 256L}) {
            SCOPED_TRACE("value " + std::to_string(v) + " slice " + std::to_string(slice));
            const Table t = Filled(9, 6, v);
            for (unsigned long method : kDoubleMethods)
                EXPECT_EQ(Doubled(t, slice), DoubleBand(method, t, slice)) << method;
        }
    }
}

TEST(BinalizeDouble, SmallBandsAreDoubledPixelByPixel)
{
    // Bands too small for a kernel, and every method on exact-size buffers
    // of every small size (ASan sees a step past a line or the last line).
    for (long height = 1; height <= 6; ++height) {
        for (long width = 1; width <= 9; ++width) {
            const Table t = Varied(width, height);
            for (unsigned long method : kDoubleMethods) {
                SCOPED_TRACE("method " + std::to_string(method) + " " + std::to_string(width) + " x " +
                             std::to_string(height));
                // The smallest side a method's kernel works on. If either side is shorter, the
                // method must fall back to plain doubling, so a 9 x 3 cubic band is compared with
                // the doubled page.
                const long least = method == BINALIZE_DOUBLE_CUBIC ? 4 : 2;
                TestImage src = TestImage::Gray(t);
                TestImage dst = DoubledFor(width, height);
                Handle h(method);
                h.rec->lLineCount = 0;
                ASSERT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
                EXPECT_EQ(0, IpGetLastError());
                // For larger bands of the interpolating methods only the result, the last error,
                // the line count and the buffer bounds are checked here; their pixels are covered
                // by the worked pages.
                if (method == BINALIZE_DOUBLE || width < least || height < least) {
                    EXPECT_EQ(Doubled(t, BINALIZE_DEFAULT_SLICE), dst.Rows());
                }
                // The cubic band is one unit: its line count stays.
                EXPECT_EQ(method == BINALIZE_DOUBLE_CUBIC ? 0 : height, h.rec->lLineCount);
            }
        }
    }
}

// A destination of the wrong kind or too narrow is passed over with 0, while one whose lines or
// height do not suffice is an error, -1. A caller therefore can't take 0 as proof that anything
// was written.
TEST(BinalizeDouble, DestinationsThatCannotHoldTheDoubleAreLeftAlone)
{
    struct Case {
        const char* name;
        void (*spoil)(tagQORIMAGEINFO& dst);
        long result;
    };
    const Case cases[] = {
        {"narrower than twice", [](tagQORIMAGEINFO& d) { d.lWidth -= 1; }, 0},
        {"gray", [](tagQORIMAGEINFO& d) { d.lBps = 8; }, 0},
        {"lower than twice", [](tagQORIMAGEINFO& d) { d.lHeight -= 1; }, -1},
        {"lines too short", [](tagQORIMAGEINFO& d) { d.lSync -= 1; }, -1},
    };
    for (unsigned long method : kDoubleMethods) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", method " + std::to_string(method));
            TestImage src = TestImage::Gray(Varied(8, 5));
            TestImage dst = DoubledFor(8, 5);
            // Only this copy of the record is spoilt. The image keeps its true size, so the later
            // byte comparison covers the whole buffer.
            tagQORIMAGEINFO d = *dst.rec();
            c.spoil(d);
            const auto before = BytesOf(dst);
            Handle h(method);
            EXPECT_EQ(c.result, BinalizeRectEx(&d, src.rec(), h.rec.get()));
            EXPECT_EQ(before, BytesOf(dst));
            EXPECT_EQ(0, h.rec->lLineCount);
        }
    }
}

TEST(BinalizeDouble, WorkingLinesThatCannotBeHad)
{
    // Pins the number callers see. The cast compares it as 32 unsigned bits, because the top bit
    // is set.
    EXPECT_EQ(0x80000002u, static_cast<unsigned int>(IP_ERROR_DOUBLE_NOMEMORY));
    for (unsigned long method : {BINALIZE_DOUBLE_LINEAR, BINALIZE_DOUBLE_CUBIC}) {
        SCOPED_TRACE(method);
        Handle h(method);
        // 7 x 5 is above the least size of both kernels, so they can't take the doubling fallback.
        qortest::ExpectRefusedAllocationLeavesBand(h, DoubledFor(7, 5), TestImage::Gray(Varied(7, 5)),
                                                   IP_ERROR_DOUBLE_NOMEMORY);
    }
}

// The band is a good one, a single pixel with a 2 x 2 destination, so the refusal can only come
// from the record: these methods need the handle form.
TEST(BinalizeDouble, SharedFormRefusesTheMethods)
{
    for (unsigned long method : kDoubleMethods) {
        SizedRecord<tagBINFUNCINFO> r(kBinFuncInfoSharedSize);
        r->ulMethod = method;
        TestImage src = TestImage::Gray({{0}});
        TestImage dst = DoubledFor(1, 1);
        EXPECT_EQ(-1, BinalizeRectEx(dst.rec(), src.rec(), r.get()));
    }
}

} // namespace

} // namespace binalize_double_test
