// Binarisation through its C entry points.  Expected pages are worked by
// hand or by binalize_golden.py beside this file; every image buffer and
// every record is exactly its size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QorIp/core/CpuFeatures.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "vs/QorIp/BinalizeKit.h"
#include "vs/support/IpImage.h"
#include "vs/support/VectorForms.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace binalize_test {

using Qor::Ip::IpFailAllocationForTest;
using qortest::BytesOf;
using qortest::PlainForms;
using qortest::SizedRecord;
using qortest::TestImage;

namespace {

using Rows = qortest::BinRows;
using Table = qortest::ByteTable;
using Handle = qortest::BinHandle;

// A shared-form record of one method: exactly the shared size.
struct Shared {
    // Both slices are set because a page's first band reads lSlice and later bands read
    // lCurrentSlice; a test that sets only one would change slice in the middle of a page.
    explicit Shared(unsigned long method, long slice = BINALIZE_DEFAULT_SLICE)
    {
        rec->ulMethod = method;
        rec->lSlice = slice;
        rec->lCurrentSlice = slice;
    }
    // The member initialiser runs before the constructor's body, so the record exists by the time
    // the body writes to it.
    SizedRecord<tagBINFUNCINFO> rec{kBinFuncInfoSharedSize};
};

// A 1-bit destination for width x height: unpadded, trailing bits junk.
TestImage BinaryFor(long width, long height) { return TestImage(width, height, 1, 1, 0); }

// The gray page of the band and median tests.
TestImage Pattern(long width, long height)
{
    // The remainder is taken before the factor 11: at x = 3, y = 5 the last term is 15 % 13 * 11 =
    // 22, and 111 + 455 + 22 = 588 gives 76. That term breaks up the regular slope, so a line
    // taken from the wrong place shows.
    Table t;
    for (long y = 0; y < height; ++y) {
        t.emplace_back();
        for (long x = 0; x < width; ++x)
            t.back().push_back(static_cast<int>((x * 37 + y * 91 + (x * y) % 13 * 11) % 256));
    }
    return TestImage::Gray(t);
}

// One whole page through a fresh handle.
Rows WholePage(unsigned long method, const TestImage& src, long slice = BINALIZE_DEFAULT_SLICE)
{
    // The reference for the band tests. A new handle carries nothing over from another page, and
    // the line count must end at the page's height, so this helper suits only methods that process
    // the band and count its lines.
    Handle h(method, slice);
    TestImage dst = BinaryFor(src.width(), src.height());
    EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
    EXPECT_EQ(src.height(), h.rec->lLineCount);
    return dst.Rows();
}

// One page cut into bands, through one record passed on from band to band.
Rows Banded(tagBINFUNCINFO* rec, const TestImage& src, const std::vector<long>& split)
{
    // Setting the count to zero is what starts a new page; without it a used record would go on
    // with its old one. Afterwards the record is left alone between bands, so slice, count and
    // object state pass from each band to the next.
    Rows out;
    rec->lLineCount = 0;
    qortest::ForEachBand(src, split, [&](TestImage& band, std::size_t, bool) {
        TestImage dst = BinaryFor(band.width(), band.height());
        EXPECT_EQ(0, BinalizeRectEx(dst.rec(), band.rec(), rec));
        for (const std::string& r : dst.Rows())
            out.push_back(r);
    });
    return out;
}

// ---- Record forms ---------------------------------------------------------

TEST(Binalize, ResetFormPreparesAFreshRecord)
{
    // Two null images ask for a reset instead of a band. Each field starts away from its default,
    // so a field that the reset missed would keep 17, 99, 40 or the median method.
    Shared s(BINALIZE_MEDIAN, 17);
    s.rec->lCurrentSlice = 99;
    s.rec->lLineCount = 40;
    EXPECT_EQ(0, BinalizeRectEx(nullptr, nullptr, s.rec.get()));
    EXPECT_EQ(BINALIZE_SLICE, s.rec->ulMethod);
    EXPECT_EQ(128, s.rec->lSlice);
    EXPECT_EQ(128, s.rec->lCurrentSlice);
    EXPECT_EQ(0, s.rec->lLineCount);
}

// A record is judged by its size and method together: method 10 is refused here in the shared size
// although the handle form runs it, and a size that is neither form's is refused even with method
// 0.
TEST(Binalize, RefusedRecordsWriteNothing)
{
    struct Case {
        unsigned long size;
        unsigned long method;
    };
    const unsigned long between = kBinFuncInfoSharedSize + 4;
    const Case cases[] = {
        {kBinFuncInfoHandleSize, 7},
        {kBinFuncInfoHandleSize, 9},
        {kBinFuncInfoHandleSize, 14},
        {kBinFuncInfoSharedSize, 7},
        {kBinFuncInfoSharedSize, 8},
        {kBinFuncInfoSharedSize, 10},
        {0, 0},
        {4, 0},
        {between, 0},
    };
    TestImage src = TestImage::Gray({{0, 255, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " method " + std::to_string(c.method));
        // The buffer always has the full handle size and only ulSize lies, so pBinFunc can be read
        // below whatever size the record claims.
        SizedRecord<tagBINFUNCINFO> r(kBinFuncInfoHandleSize);
        r->ulSize = c.size;
        r->ulMethod = c.method;
        r->lSlice = r->lCurrentSlice = 128;
        TestImage dst = BinaryFor(3, 1);
        const auto before = BytesOf(dst);
        // The planted 55 shows that the call clears the last error. A refused record leaves 0
        // there, unlike a null record or a bad image, which leave IP_ERROR_BADPARAM.
        IpSetLastError(55);
        EXPECT_EQ(-1, BinalizeRectEx(dst.rec(), src.rec(), r.get()));
        EXPECT_EQ(0, IpGetLastError());
        EXPECT_EQ(nullptr, r->pBinFunc);
        EXPECT_EQ(0, r->lLineCount);
        EXPECT_EQ(before, BytesOf(dst));
        EXPECT_EQ(-1, BinalizeLineEx(dst.rec(), src.rec(), r.get()));
        EXPECT_EQ(before, BytesOf(dst));
    }
}

// Method 0 and the one-pixel images are good, and BinalizeRectEx takes this record form, so the
// size alone causes the refusal.
TEST(Binalize, LineEntryNeedsTheHandleFormSize)
{
    Shared s(BINALIZE_SLICE);
    TestImage src = TestImage::Gray({{0}});
    TestImage dst = BinaryFor(1, 1);
    EXPECT_EQ(-1, BinalizeLineEx(dst.rec(), src.rec(), s.rec.get()));
}

TEST(Binalize, SharedSizeRecordsKeepTheirHandleWordAlone)
{
    // A shared-size record inside a handle-size buffer whose last word is
    // not the caller's to give.
    SizedRecord<tagBINFUNCINFO> r(kBinFuncInfoHandleSize);
    r->ulSize = kBinFuncInfoSharedSize;
    // The address of a local serves as a handle no object stands behind. Creating must neither
    // return nor replace it, and releasing must neither free nor clear it.
    int marker = 0;
    r->pBinFunc = &marker;
    EXPECT_EQ(nullptr, CreateBinalizeHandle(r.get()));
    EXPECT_EQ(&marker, r->pBinFunc);
    ReleaseBinalizeHandle(r.get());
    EXPECT_EQ(&marker, r->pBinFunc);

    // In a buffer of exactly the shared size (ASan sees a touch past it).
    Shared s(BINALIZE_SLICE);
    EXPECT_EQ(nullptr, CreateBinalizeHandle(s.rec.get()));
    ReleaseBinalizeHandle(s.rec.get());
}

// The record owns one object at a time. A second create returns the object already there, and
// release clears the word, so the next release finds null and has nothing to free.
TEST(Binalize, HandleIsMadeOnceAndReleased)
{
    Handle h(BINALIZE_ERROR_DIFFUSION);
    void* made = CreateBinalizeHandle(h.rec.get());
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made, h.rec->pBinFunc);
    EXPECT_EQ(made, CreateBinalizeHandle(h.rec.get()));
    ReleaseBinalizeHandle(h.rec.get());
    EXPECT_EQ(nullptr, h.rec->pBinFunc);
    ReleaseBinalizeHandle(h.rec.get());
}

TEST(Binalize, NullRecordsAreRefused)
{
    TestImage src = TestImage::Gray({{0}});
    TestImage dst = BinaryFor(1, 1);
    EXPECT_EQ(-1, BinalizeRectEx(dst.rec(), src.rec(), nullptr));
    EXPECT_EQ(IP_ERROR_BADPARAM, IpGetLastError());
    EXPECT_EQ(-1, BinalizeLineEx(dst.rec(), src.rec(), nullptr));
    EXPECT_EQ(nullptr, CreateBinalizeHandle(nullptr));
    // Release returns nothing to check; the test is that the call comes back at all.
    ReleaseBinalizeHandle(nullptr);
}

// ---- Bad images -------------------------------------------------------------

TEST(Binalize, BandsOutsideTheirBuffersAreRefused)
{
    // Each case spoils one thing in copies of two good records, or passes a null in place of one
    // of them, in which case spoil is null.
    struct Case {
        const char* name;
        void (*spoil)(tagQORIMAGEINFO& dst, tagQORIMAGEINFO& src);
        bool nullDst;
        bool nullSrc;
        bool bandOnly = false; // the line entry needs one line only
    };
    const Case cases[] = {
        {"null destination", nullptr, true, false},
        {"null source", nullptr, false, true},
        {"null destination pixels", [](tagQORIMAGEINFO& d, tagQORIMAGEINFO&) { d.lpImage = nullptr; }, false, false},
        {"null source pixels", [](tagQORIMAGEINFO&, tagQORIMAGEINFO& s) { s.lpImage = nullptr; }, false, false},
        {"destination lower than the band", [](tagQORIMAGEINFO& d, tagQORIMAGEINFO&) { d.lHeight -= 1; }, false, false,
         true},
        {"destination without lines", [](tagQORIMAGEINFO& d, tagQORIMAGEINFO&) { d.lHeight = 0; }, false, false},
        {"destination narrower than the band", [](tagQORIMAGEINFO& d, tagQORIMAGEINFO&) { d.lSync -= 1; }, false,
         false},
        {"source sync below a line", [](tagQORIMAGEINFO&, tagQORIMAGEINFO& s) { s.lSync -= 1; }, false, false},
        {"source of one bit read as bytes",
         [](tagQORIMAGEINFO&, tagQORIMAGEINFO& s) {
             // The sync is correct for one bit a pixel, (17 + 7) / 8 = 3 bytes, so the record
             // agrees with itself. It must still be refused, because these methods read one byte a
             // pixel, 17 a line.
             s.lBps = 1;
             s.lSync = (s.lWidth + 7) / 8;
         },
         false, false},
        {"negative line offset", [](tagQORIMAGEINFO&, tagQORIMAGEINFO& s) { s.lYpos = -1; }, false, false},
        {"negative width", [](tagQORIMAGEINFO&, tagQORIMAGEINFO& s) { s.lWidth = -3; }, false, false},
    };
    for (unsigned long method : {BINALIZE_SLICE, BINALIZE_ERROR_DIFFUSION, BINALIZE_MEDIAN}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", method " + std::to_string(method));
            // Seventeen pixels need three bytes in the destination, the last for a single pixel.
            // Taking one off the sync leaves room for 16, the smallest shortfall there can be.
            TestImage src = Pattern(17, 3);
            TestImage dst = BinaryFor(17, 3);
            tagQORIMAGEINFO d = *dst.rec();
            tagQORIMAGEINFO s = *src.rec();
            if (c.spoil != nullptr)
                c.spoil(d, s);
            const auto before = BytesOf(dst);
            Handle h(method);
            // A count other than zero tells a record left alone from one that was reset.
            h.rec->lLineCount = 5;
            EXPECT_EQ(-1, BinalizeRectEx(c.nullDst ? nullptr : &d, c.nullSrc ? nullptr : &s, h.rec.get()));
            EXPECT_EQ(IP_ERROR_BADPARAM, IpGetLastError());
            EXPECT_EQ(5, h.rec->lLineCount);
            EXPECT_EQ(before, BytesOf(dst));
            if (c.bandOnly)
                continue;

            // A fresh record, so that the line entry is judged on its own and not on what the band
            // call left behind.
            SizedRecord<tagBINFUNCINFO> line(kBinFuncInfoHandleSize);
            line->ulMethod = method;
            EXPECT_EQ(-1, BinalizeLineEx(c.nullDst ? nullptr : &d, c.nullSrc ? nullptr : &s, line.get()));
            EXPECT_EQ(IP_ERROR_BADPARAM, IpGetLastError());
            EXPECT_EQ(before, BytesOf(dst));
        }
    }
}

TEST(Binalize, BandsStartAtTheirLineOffset)
{
    // Gray and interleaved colour: the band is lines 1 and 2 of a 3-line
    // buffer; a start three lines too far would leave the buffer.
    TestImage gray = TestImage::Gray({{200, 10}, {10, 200}, {200, 200}});
    TestImage colour =
        TestImage::Color({{255, 255, 255, 0, 0, 0}, {0, 0, 0, 255, 255, 255}, {255, 255, 255, 255, 255, 255}}, false);
    struct Case {
        unsigned long method;
        const TestImage* src;
    };
    for (const Case& c :
         {Case{BINALIZE_SLICE, &gray}, Case{BINALIZE_TO_MONOCHROME, &colour}, Case{BINALIZE_VANTIS, &colour}}) {
        SCOPED_TRACE(c.method);
        TestImage src = *c.src;
        // The offset moves the start while the height still counts the lines to process, so offset
        // 1 with height 2 ends exactly at the buffer's third line.
        src->lYpos = 1;
        src->lHeight = 2;
        TestImage dst = BinaryFor(2, 3);
        dst->lYpos = 1;
        dst->lHeight = 2;
        Handle h(c.method);
        EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
        dst->lYpos = 0;
        dst->lHeight = 3;
        EXPECT_EQ((Rows{"..", "#.", ".."}), dst.Rows());
    }
}

// ---- Method 0 -------------------------------------------------------------

TEST(Binalize, FixedSliceKeepsTheTrailingBitsOfTheLastByte)
{
    // Width 13: pixels 8 to 12 are the five leading bits of byte 1.
    TestImage src = TestImage::Gray({{0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0}});
    // The plain form and the chosen fast one each have to merge the last byte instead of
    // overwriting it.
    for (bool plain : {false, true}) {
        PlainForms forms(plain);
        TestImage dst = BinaryFor(13, 1);
        dst.pixels()[1] = 0x07; // trailing bits set, leading bits to be written
        Handle h(BINALIZE_SLICE);
        EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
        EXPECT_EQ(0xAA, dst.pixels()[0]);
        // The black pixels 8, 9 and 12 set 0x80, 0x40 and 0x08, together 0xC8; the low three bits
        // are those planted before the call.
        EXPECT_EQ(0xC8 | 0x07, dst.pixels()[1]);
    }
}

TEST(Binalize, FixedSliceEveryWidthEveryForm)
{
    // Each pixel black exactly when below the slice, at every width through
    // a few vector steps of each form and their tails, in exact-size buffers
    // with unpadded and padded lines; the trailing bits of a line's last
    // byte and the padding stay as they were.
    using qortest::Form;
    std::vector<long> widths;
    for (long width = 1; width <= 40; ++width)
        widths.push_back(width);
    // Widths on and just beside larger multiples of eight, where a vector loop hands over to its
    // tail.
    widths.insert(widths.end(), {63, 64, 65, 71, 72, 127, 128, 129, 200});
    // A slice may lie outside the range of a byte. At 256 and 400 every pixel is black; cut to
    // eight bits, 256 would become 0 and turn the whole page white.
    for (long slice : {0L, 1L, 100L, 128L, 254L, 255L, 256L, 400L}) {
        for (long width : widths) {
            Table t(2);
            for (long x = 0; x < width; ++x) {
                t[0].push_back(static_cast<int>((x * 53 + slice) % 256));
                t[1].push_back(static_cast<int>(slice - 1 + x % 3) & 0xFF);
            }
            for (long pad : {0L, 5L}) {
                TestImage src = TestImage::Gray(t, pad);
                const long bytes = (width + 7) / 8;
                for (Form form : {Form::kPlain, Form::kSse2, Form::kAvx2, Form::kFastest}) {
                    SCOPED_TRACE("slice " + std::to_string(slice) + " width " + std::to_string(width) + " pad " +
                                 std::to_string(pad) + " " + qortest::FormName(form));
                    // The choice of form is tied to this object's scope, so it has to be declared
                    // before the call and live through it.
                    qortest::FormsOf forms(form);
                    TestImage dst(width, 2, 1, 1, 0, bytes + pad);
                    const TestImage before = dst;
                    Handle h(BINALIZE_SLICE, slice);
                    ASSERT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
                    // Masks the bits behind the last pixel: width 13 gives 0xFF >> 5 = 0x07. A
                    // width divisible by eight shifts by 8 and leaves 0, as there are no such bits
                    // to keep.
                    const unsigned keep = 0xFFu >> (width % 8 == 0 ? 8 : width % 8);
                    for (long y = 0; y < 2; ++y) {
                        for (long x = 0; x < width; ++x)
                            ASSERT_EQ(static_cast<long>(src.Get(x, y)) < slice ? 1u : 0u, dst.Get(x, y)) << x;
                        EXPECT_EQ(before.line(y)[bytes - 1] & keep, dst.line(y)[bytes - 1] & keep);
                        for (long k = bytes; k < bytes + pad; ++k)
                            EXPECT_EQ(before.line(y)[k], dst.line(y)[k]);
                    }
                }
            }
        }
    }
}

TEST(Binalize, FirstLineSliceThenCarriedSlice)
{
    // A page's first band uses lSlice; a later band lCurrentSlice.
    TestImage src = TestImage::Gray({{100, 150}});
    Handle h(BINALIZE_SLICE, 128);
    // The two slices are set apart to show which one is read. With 160 both pixels are black; with
    // 90 both would be white. The first band then copies 160 into lCurrentSlice.
    h.rec->lSlice = 160;
    h.rec->lCurrentSlice = 90;
    TestImage first = BinaryFor(2, 1);
    EXPECT_EQ(0, BinalizeRectEx(first.rec(), src.rec(), h.rec.get()));
    EXPECT_EQ((Rows{"##"}), first.Rows());
    EXPECT_EQ(160, h.rec->lCurrentSlice);
    EXPECT_EQ(1, h.rec->lLineCount);
    // Changing the carried slice between bands takes effect, since the count is no longer zero.
    // Had lSlice been read again, 150 would be below 160 and black.
    h.rec->lCurrentSlice = 150; // a pixel equal to the slice is white
    TestImage later = BinaryFor(2, 1);
    EXPECT_EQ(0, BinalizeRectEx(later.rec(), src.rec(), h.rec.get()));
    EXPECT_EQ((Rows{"#."}), later.Rows());
    EXPECT_EQ(2, h.rec->lLineCount);
}

TEST(Binalize, EveryMethodStaysInsideExactBuffers)
{
    // Unpadded lines in exact-size buffers: a read or write past a line's
    // end or past the last line is an ASan report.
    for (long width = 1; width <= 17; ++width) {
        for (unsigned long method :
             {BINALIZE_SLICE, BINALIZE_ERROR_DIFFUSION, BINALIZE_MEDIAN, BINALIZE_TO_MONOCHROME, BINALIZE_VANTIS}) {
            SCOPED_TRACE("method " + std::to_string(method) + " width " + std::to_string(width));
            const bool colour = method == BINALIZE_TO_MONOCHROME || method == BINALIZE_VANTIS;
            // Eleven lines take the median method past the eight it thresholds with the fixed
            // slice, and widths up to 17 take it past nine pixels. For colour, a gray page three
            // times as wide supplies the samples.
            TestImage gray = Pattern(colour ? 3 * width : width, 11);
            TestImage src = gray;
            if (colour) {
                // Both images hold 3 x width x 11 bytes in unpadded lines, which the plain copy
                // depends on.
                src = TestImage(width, 11, 8, 3, 0);
                std::memcpy(src.pixels(), gray.pixels(), gray.bytes());
            }
            TestImage dst = BinaryFor(width, 11);
            Handle h(method);
            EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
            EXPECT_EQ(11, h.rec->lLineCount);
        }
    }
}

// ---- Method 1 -------------------------------------------------------------

TEST(Binalize, ErrorDiffusionOfAFlatGray)
{
    // A fixed slice of 128 would make all 32 pixels black. Diffusion leaves 21 black, close to the
    // share that gray 100 calls for, and each byte of the result is one line.
    TestImage src = TestImage::Gray(qortest::Filled(8, 4, 100));
    TestImage dst = BinaryFor(8, 4);
    Handle h(BINALIZE_ERROR_DIFFUSION);
    EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
    const std::vector<unsigned char> want = {0xDB, 0xAD, 0x76, 0xAB};
    EXPECT_EQ(want, BytesOf(dst));
}

// The tie goes the other way from method 0, where a pixel equal to the slice is white; the two
// comparisons can't be shared.
TEST(Binalize, ErrorDiffusionTieWithTheSliceIsBlack)
{
    TestImage src = TestImage::Gray({{128, 129}});
    TestImage dst = BinaryFor(2, 1);
    Handle h(BINALIZE_ERROR_DIFFUSION);
    EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
    // 128 is black and keeps its value, 32 of which reach 129: 161 is white.
    EXPECT_EQ((Rows{"#."}), dst.Rows());
}

TEST(Binalize, ErrorDiffusionGrowsItsRowsForAWiderPage)
{
    // The object starts with rows for 200 pixels.
    TestImage narrow = Pattern(8, 3);
    TestImage wide = Pattern(333, 5);
    const Rows fresh = WholePage(BINALIZE_ERROR_DIFFUSION, wide);
    Handle h(BINALIZE_ERROR_DIFFUSION);
    // This page is run only to leave its state in the object, so its pixels are dropped. The next
    // call resets the line count, and the 333-pixel page must come out as it does from a new
    // object.
    Banded(h.rec.get(), narrow, {3});
    EXPECT_EQ(fresh, Banded(h.rec.get(), wide, {5}));
    // A page that goes on wider than it began stays inside its rows.
    TestImage wider = Pattern(777, 2);
    TestImage dst = BinaryFor(777, 2);
    // The line count isn't reset here, so these 777-pixel lines continue the page of 333. Only the
    // buffer bounds and the count, 5 + 2, are checked, not the pixels.
    EXPECT_EQ(0, BinalizeRectEx(dst.rec(), wider.rec(), h.rec.get()));
    EXPECT_EQ(7, h.rec->lLineCount);
}

TEST(Binalize, PageBuffersOutOfMemory)
{
    // Rows of error diffusion and the median's line store, both made
    // wider than the object's first ones at a page's start.
    for (unsigned long method : {BINALIZE_ERROR_DIFFUSION, BINALIZE_MEDIAN}) {
        SCOPED_TRACE(method);
        Handle h(method);
        // 300 pixels exceed the first buffers of both methods, so the page start has to allocate.
        // Twelve lines let the retry reach the median's own slices as well.
        TestImage src = Pattern(300, 12);
        TestImage dst = BinaryFor(300, 12);
        qortest::ExpectRefusedAllocationLeavesBand(h, dst, src, IP_ERROR_NOMEMORY);
        // The object is still whole: the next try succeeds.
        EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
        // The retry uses the same handle and destination, so a match with a fresh page shows that
        // the refused try left nothing behind in the object.
        EXPECT_EQ(WholePage(method, src), dst.Rows());
    }
}

TEST(Binalize, HandleThatCannotBeMade)
{
    for (unsigned long method : {BINALIZE_SLICE, BINALIZE_ERROR_DIFFUSION, BINALIZE_MEDIAN}) {
        SCOPED_TRACE(method);
        Handle h(method);
        TestImage src = Pattern(4, 1);
        TestImage dst = BinaryFor(4, 1);
        // The handle is made on first use inside the call, so this failure hits the object itself
        // and not its page buffers; a 4-pixel line fits the first ones. It is switched off before
        // the checks so that later allocations go through.
        IpFailAllocationForTest(1);
        EXPECT_EQ(-1, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
        IpFailAllocationForTest(0);
        EXPECT_EQ(IP_ERROR_NOMEMORY, IpGetLastError());
        // The word must stay null, since any other value would be taken for an existing object by
        // the next call.
        EXPECT_EQ(nullptr, h.rec->pBinFunc);
    }
}

// ---- Bands and pages (methods 0, 1, 5) -------------------------------------

TEST(Binalize, EveryBandSplitEqualsOneBand)
{
    // The width leaves a partial last byte, and 20 lines let the bands divide the page both before
    // and after the median's eighth line.
    TestImage page = Pattern(23, 20);
    for (unsigned long method : {BINALIZE_SLICE, BINALIZE_ERROR_DIFFUSION, BINALIZE_MEDIAN}) {
        const Rows whole = WholePage(method, page);
        for (const std::vector<long>& split : qortest::BandSplits(20)) {
            SCOPED_TRACE("method " + std::to_string(method) + ", " + std::to_string(split.size()) + " bands");
            Handle h(method);
            EXPECT_EQ(whole, Banded(h.rec.get(), page, split));
            EXPECT_EQ(20, h.rec->lLineCount);
            // The shared form has no handle in the record, so what passes between bands lives in
            // an object that also served the split before. The zero count set in Banded must clear
            // that, or the pages would differ.
            Shared s(method);
            EXPECT_EQ(whole, Banded(s.rec.get(), page, split));
        }
    }
}

TEST(Binalize, LineCountZeroStartsANewPage)
{
    // The pages differ in width as well as in content, so error rows or stored lines left over
    // from the first would show in the second.
    TestImage first = Pattern(23, 13);
    TestImage second = Pattern(21, 11);
    for (unsigned long method : {BINALIZE_SLICE, BINALIZE_ERROR_DIFFUSION, BINALIZE_MEDIAN}) {
        SCOPED_TRACE(method);
        Handle h(method);
        Banded(h.rec.get(), first, {5, 8});
        EXPECT_EQ(WholePage(method, second), Banded(h.rec.get(), second, {4, 7}));
    }
}

// ---- Methods 2 and 3 --------------------------------------------------------

TEST(Binalize, RefusingMethodsLeaveBandAndRecordAlone)
{
    // These methods answer 0 on the band entry without doing anything. The count 3 and the slice
    // 77 are odd values on purpose, so a reset or a carried slice would be noticed.
    TestImage src = TestImage::Gray({{0, 255, 0}});
    for (unsigned long method : {BINALIZE_ASC, BINALIZE_LINE_AE}) {
        SCOPED_TRACE(method);
        Handle h(method);
        h.rec->lLineCount = 3;
        h.rec->lCurrentSlice = 77;
        TestImage dst = BinaryFor(3, 1);
        const auto before = BytesOf(dst);
        EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
        EXPECT_EQ(before, BytesOf(dst));
        EXPECT_EQ(3, h.rec->lLineCount);
        EXPECT_EQ(77, h.rec->lCurrentSlice);

        Shared s(method);
        EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), s.rec.get()));
        EXPECT_EQ(before, BytesOf(dst));
        EXPECT_EQ(0, s.rec->lLineCount);
    }
}

TEST(Binalize, LineEntryThresholdsWithTheSharedObjectsOwnState)
{
    // The shared slice object learns slice 90 and three lines from a band.
    TestImage band = TestImage::Gray(qortest::Filled(4, 3, 0));
    TestImage bandDst = BinaryFor(4, 3);
    // This band must come first: it gives the shared object its slice of 90 and its count of 3,
    // which the line call below then uses.
    Shared s(BINALIZE_SLICE, 90);
    ASSERT_EQ(0, BinalizeRectEx(bandDst.rec(), band.rec(), s.rec.get()));

    TestImage src = TestImage::Gray({{80, 90, 100, 0}});
    TestImage dst = BinaryFor(4, 1);
    SizedRecord<tagBINFUNCINFO> r(kBinFuncInfoHandleSize);
    r->ulMethod = BINALIZE_SLICE;
    // The record's own slice is to be ignored. With 200 all four pixels would be black; with the
    // object's 90 only 80 and 0 are, as 90 itself ties and is white.
    r->lSlice = r->lCurrentSlice = 200;
    EXPECT_EQ(0, BinalizeLineEx(dst.rec(), src.rec(), r.get()));
    EXPECT_EQ((Rows{"#..#"}), dst.Rows());
    // The object's state is written back over the record: its slice, and its count of three band
    // lines plus this one.
    EXPECT_EQ(90, r->lCurrentSlice);
    EXPECT_EQ(4, r->lLineCount);
    EXPECT_EQ(nullptr, r->pBinFunc);

    // Methods 2 and 3 threshold like method 0 on the line entry.
    for (unsigned long method : {BINALIZE_ASC, BINALIZE_LINE_AE}) {
        SCOPED_TRACE(method);
        r->ulMethod = method;
        TestImage out = BinaryFor(4, 1);
        EXPECT_EQ(0, BinalizeLineEx(out.rec(), src.rec(), r.get()));
        // Kept as a starting point and not compared with a fixed number: the shared object
        // outlives this test, so its count may include lines from earlier calls.
        const long count = r->lLineCount;
        EXPECT_EQ((Rows{"####"}), out.Rows()); // their objects' slice is 128
        EXPECT_EQ(128, r->lCurrentSlice);
        EXPECT_EQ(0, BinalizeLineEx(out.rec(), src.rec(), r.get()));
        EXPECT_EQ(count + 1, r->lLineCount);
    }
}

TEST(Binalize, LineEntryStaysInsideLinesOfAnyWidth)
{
    // The shared objects begin with rows for 200 pixels (method 1) and a
    // store for 50-byte lines (method 5).
    for (unsigned long method : {BINALIZE_ERROR_DIFFUSION, BINALIZE_MEDIAN}) {
        // The order matters, because one shared object sees all four widths: 333 goes beyond the
        // first 200 pixels, and the narrower lines after it must cope with buffers left by a wider
        // one.
        for (long width : {7L, 333L, 12L, 60L}) {
            SCOPED_TRACE("method " + std::to_string(method) + " width " + std::to_string(width));
            TestImage src = Pattern(width, 1);
            SizedRecord<tagBINFUNCINFO> r(kBinFuncInfoHandleSize);
            r->ulMethod = method;
            // Ten lines go past the eighth, where the median method starts to use its store. The
            // pixels aren't compared, as they depend on what the shared object has already seen.
            for (int line = 0; line < 10; ++line) {
                TestImage dst = BinaryFor(width, 1);
                EXPECT_EQ(0, BinalizeLineEx(dst.rec(), src.rec(), r.get()));
            }
        }
    }
}

// ---- Methods 4 and 6 --------------------------------------------------------

TEST(Binalize, ColourMethodsThresholdEachPixel)
{
    struct Case {
        unsigned long method;
        int r, g, b;
        long slice;
        bool black;
    };
    // Slices one apart enclose each gray value: white is black at 254 and white at 253, so its sum
    // is 253, not 255. For BINALIZE_VANTIS one sample at the slice is enough for white, tried in
    // each channel in turn, while (10, 20, 30) is black at 31 because all three lie below.
    const Case cases[] = {
        // Weighted sums: 74 + 150 + 29 = 253, 74 + 149 + 29 = 252, 29 + 88 + 23 = 140.
        {BINALIZE_TO_MONOCHROME, 255, 255, 255, 254, true}, {BINALIZE_TO_MONOCHROME, 255, 255, 255, 253, false},
        {BINALIZE_TO_MONOCHROME, 254, 254, 255, 253, true}, {BINALIZE_TO_MONOCHROME, 254, 254, 255, 252, false},
        {BINALIZE_TO_MONOCHROME, 100, 150, 200, 141, true}, {BINALIZE_TO_MONOCHROME, 100, 150, 200, 140, false},
        {BINALIZE_TO_MONOCHROME, 50, 0, 0, 15, false}, // 0.29 x 50 = 14.5 rounds up
        {BINALIZE_TO_MONOCHROME, 50, 0, 0, 16, true},       {BINALIZE_VANTIS, 99, 99, 99, 100, true},
        {BINALIZE_VANTIS, 100, 0, 0, 100, false},           {BINALIZE_VANTIS, 0, 100, 0, 100, false},
        {BINALIZE_VANTIS, 0, 0, 100, 100, false},           {BINALIZE_VANTIS, 10, 20, 30, 31, true},
    };
    for (const Case& c : cases) {
        for (bool planar : {false, true}) {
            SCOPED_TRACE("method " + std::to_string(c.method) + " (" + std::to_string(c.r) + ", " +
                         std::to_string(c.g) + ", " + std::to_string(c.b) + ") slice " + std::to_string(c.slice) +
                         (planar ? " planar" : " interleaved"));
            // Nine pixels, so the last one sits alone in a partial byte;
            // two lines, so the planar stride shows.
            std::vector<int> line;
            for (int x = 0; x < 9; ++x)
                line.insert(line.end(), {c.r, c.g, c.b});
            TestImage src = TestImage::Color({line, line}, planar);
            TestImage dst = BinaryFor(9, 2);
            Handle h(c.method, c.slice);
            EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
            const std::string want(9, c.black ? '#' : '.');
            EXPECT_EQ((Rows{want, want}), dst.Rows());
            EXPECT_EQ(0, dst.pixels()[dst->lSync - 1] & 0x7F); // the line is cleared first
            EXPECT_EQ(2, h.rec->lLineCount);
        }
    }
}

// An image of the wrong kind is passed over with 0 on both entries, with the destination and the
// count untouched. That sets it apart from a band outside its buffers, which is refused with -1.
TEST(Binalize, ColourMethodsRefuseOtherImages)
{
    struct Case {
        const char* name;
        TestImage src;
        TestImage dst;
    };
    TestImage colour = TestImage::Color({{0, 0, 0, 0, 0, 0}}, false);
    // Only the colour order differs from the good image, so nothing else can cause the refusal.
    TestImage odd = colour;
    odd->ulRGBOrder = 2;
    Case cases[] = {
        {"gray source", TestImage::Gray({{0, 0, 0, 0, 0, 0}}), BinaryFor(6, 1)},
        {"colour order 2", odd, BinaryFor(2, 1)},
        {"gray destination", colour, TestImage::Gray({{0, 0}})},
    };
    for (unsigned long method : {BINALIZE_TO_MONOCHROME, BINALIZE_VANTIS}) {
        for (Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", method " + std::to_string(method));
            const auto before = BytesOf(c.dst);
            Handle h(method);
            h.rec->lLineCount = 4;
            EXPECT_EQ(0, BinalizeRectEx(c.dst.rec(), c.src.rec(), h.rec.get()));
            EXPECT_EQ(before, BytesOf(c.dst));
            EXPECT_EQ(4, h.rec->lLineCount);

            SizedRecord<tagBINFUNCINFO> r(kBinFuncInfoHandleSize);
            r->ulMethod = method;
            r->lLineCount = 4;
            EXPECT_EQ(0, BinalizeLineEx(c.dst.rec(), c.src.rec(), r.get()));
            EXPECT_EQ(before, BytesOf(c.dst));
            EXPECT_EQ(4, r->lLineCount);
        }
    }
}

// ---- Method 5 -------------------------------------------------------------

TEST(Binalize, MedianSliceAfterEightLines)
{
    // Rows from binalize_golden.py, slice 128; lines 0 to 7 (and every line
    // under nine pixels) take the fixed slice.
    struct Case {
        long width;
        Rows want;
    };
    const Case cases[] = {
        {5,
         {"####.", "#...#", "..##.", "##..#", "#.###", ".###.", "#...#", "#..##", ".##..", "#...#", ".####", "....."}},
        {9,
         {"####...##", "#...###..", "..##..#..", "##..#.##.", "#.####...", ".###.#.#.", "#...####.", "#..##.#..",
          ".##...##.", "#...###..", ".####....", ".......##"}},
        {13,
         {"####...####..", "#...###..###.", "..##..#..##..", "##..#.##.#..#", "#.####...#.#.", ".###.#.#.#.#.",
          "#...####....#", "#..##.#..##.#", ".##...##.##..", "#...###...###", ".####....####", ".......##...."}},
        {20,
         {"####...####...####..", "#...###..###.##...##", "..##..#..##....##...", "##..#.##.#..#.##.#.#",
          "#.####...#.#.#..###.", ".###.#.#.#.#..###...", "#...####....###..#.#", "#..##.#..##.##..####",
          ".##...##.##...##..#.", "#...###...####...###", ".####....####.####..", ".......##.....##...."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TestImage page = Pattern(c.width, 12);
        EXPECT_EQ(c.want, WholePage(BINALIZE_MEDIAN, page));
        // Checks the listed pages against the fixed slice as well: their first eight lines must
        // equal method 0's, whatever the width.
        const Rows fixed = WholePage(BINALIZE_SLICE, page);
        EXPECT_EQ(Rows(fixed.begin(), fixed.begin() + 8), Rows(c.want.begin(), c.want.begin() + 8));
    }
}

// ---- Brightness -----------------------------------------------------------

TEST(Binalize, BrightnessToSlicelevel)
{
    // Brightness 0 to 254 gives a slice that rises from 35 to 244; from 255 on the answer is -1,
    // so callers must test for it before using the result as a slice. The last row, all 32 bits
    // set, would pass for -1 if the argument were read as signed.
    const std::pair<unsigned long, long> rows[] = {
        {0, 35},    {1, 36},    {3, 37},   {64, 84},  {127, 131},         {128, 132},
        {200, 196}, {254, 244}, {255, -1}, {256, -1}, {0xFFFFFFFFul, -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.second, BrightnessToSlicelevel(r.first)) << r.first;
}

} // namespace

} // namespace binalize_test
