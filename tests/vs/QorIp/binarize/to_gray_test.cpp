// Gray conversion through ToGrayRect.  Expected values are worked by hand
// from the weights 0.29, 0.587 and 0.114, each term rounded with halves up:
// white 74 + 150 + 29 = 253, (100, 150, 200) 29 + 88 + 23 = 140,
// (50, 0, 0) 14.5 -> 15.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "QorIp/core/CpuFeatures.h"
#include "QorIp/QorIp.h"
#include "vs/support/IpImage.h"
#include "vs/support/VectorForms.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace to_gray_test {

using qortest::SizedRecord;
using qortest::TestImage;

namespace {

using Table = std::vector<std::vector<int>>;

// An 8-bit gray destination of width x height filled with fill (junk padding).
TestImage GrayFor(long width, long height, unsigned char fill = 0x77)
{
    // The default fill 0x77 is 119, a value none of the fixed-value tests below expects from a
    // conversion, so a pixel that was never written stands out from a converted one.
    return TestImage(width, height, 8, 1, 0, width + 3, fill);
}

// Reads the first n pixels of line y through Get, widened to int so that a failed comparison
// prints numbers rather than characters. n must not exceed the width of the image.
std::vector<int> Row(const TestImage& img, long y, long n)
{
    std::vector<int> out;
    for (long x = 0; x < n; ++x)
        out.push_back(static_cast<int>(img.Get(x, y)));
    return out;
}

// One pixel as its red, green and blue samples in that order, with the gray value it must become.
// Pure green, for example, gives 0.587 * 255 = 149.685, rounded to 150.
struct ColorCase {
    std::vector<int> rgb;
    int gray;
};

TEST(ToGrayRect, ColourPixelsTakeTheRoundedWeights)
{
    const std::vector<ColorCase> cases = {
        {{255, 255, 255}, 253}, {{0, 0, 0}, 0},     {{100, 150, 200}, 140},
        {{50, 0, 0}, 15},       {{0, 255, 0}, 150}, {{0, 0, 255}, 29},
    };
    for (bool planar : {false, true}) {
        // Both lines hold the same six pixels, 18 samples each, so a fault that shows on one line
        // only points at the step from line to line and not at the weights.
        Table t(2);
        for (const ColorCase& c : cases)
            for (auto& row : t)
                row.insert(row.end(), c.rgb.begin(), c.rgb.end());
        for (const TestImage& src : qortest::Layouts(TestImage::Color(t, planar))) {
            long n = static_cast<long>(cases.size());
            TestImage dst = GrayFor(n, 2);
            SizedRecord<tagTOGRAYFUNCINFO> rec;
            ASSERT_EQ(0, ToGrayRect(dst.rec(), src.rec(), rec.get()));
            for (long y = 0; y < 2; ++y)
                for (long x = 0; x < n; ++x)
                    EXPECT_EQ(cases[x].gray, static_cast<int>(dst.Get(x, y)))
                        << "planar " << planar << " pixel " << x << " line " << y;
            // A fresh record starts counting at zero and the call adds the height of the source,
            // here 2.
            EXPECT_EQ(2, rec->lLineCount);
        }
    }
}

// Colour rows whose first 256 pixels take every value in each sample, so the
// SSE2 form meets every entry of the weight tables.
TestImage EveryValue(long width, long height, bool planar)
{
    // The factors 1, 3 and 5 are odd, so along a line each sample runs through all 256 values
    // before it repeats. At x = 100, y = 1 the pixel is (101, 301 & 255 = 45, 507 & 255 = 251).
    // Only widths of 256 and more reach the full range.
    Table rows(static_cast<std::size_t>(height));
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            rows[y].insert(rows[y].end(), {static_cast<int>((x + y) & 255), static_cast<int>((3 * x + y) & 255),
                                           static_cast<int>((5 * x + 7 * y) & 255)});
    return TestImage::Color(rows, planar);
}

// Converts src into a fresh gray image, with the plain form forced when plain is true and the
// normal choice of form otherwise.
TestImage Converted(const TestImage& src, bool plain)
{
    TestImage dst = GrayFor(src.width(), src.height());
    SizedRecord<tagTOGRAYFUNCINFO> rec;
    Qor::Ip::IpForcePlainFormsForTest(plain);
    const long rc = ToGrayRect(dst.rec(), src.rec(), rec.get());
    // The switch is put back before the result is checked, so a failed conversion does not leave
    // later ones on the plain form.
    Qor::Ip::IpForcePlainFormsForTest(false);
    EXPECT_EQ(0, rc);
    return dst;
}

// The SSE2 form against the plain one: widths around its 16-pixel step, odd
// line lengths and paddings; the whole destination, padding too, must match.
TEST(ToGrayRect, FastColourFormMatchesThePlainOne)
{
    // Widths 1 and 15 never fill a 16-pixel step, 16 fills it exactly, and 17, 33 and 47 leave 1,
    // 1 and 15 pixels over. 259 and 275 pass 256 pixels, which the full range of sample values
    // needs.
    for (bool planar : {false, true})
        for (long width : {1L, 15L, 16L, 17L, 33L, 47L, 259L, 275L})
            for (const TestImage& src : qortest::Layouts(EveryValue(width, 3, planar))) {
                const std::string what =
                    std::string(planar ? "planar" : "interleaved") + " sync " + std::to_string(src->lSync);
                // Both destinations start with the same fill, so a byte that either form writes
                // past the pixels shows up as a difference.
                TestImage plain = Converted(src, true);
                TestImage fast = Converted(src, false);
                // The loop below indexes both buffers by the size of the first, so unequal sizes
                // have to end the test here.
                ASSERT_EQ(plain.bytes(), fast.bytes()) << what;
                for (std::size_t i = 0; i < plain.bytes(); ++i)
                    ASSERT_EQ(plain.pixels()[i], fast.pixels()[i]) << what << " byte " << i;
            }
}

// Does the work of Converted for one named form. The forced form lasts only as long as the inner
// block, which is why rc is declared outside it and checked after it.
TestImage ConvertedIn(const TestImage& src, qortest::Form form)
{
    TestImage dst = GrayFor(src.width(), src.height());
    SizedRecord<tagTOGRAYFUNCINFO> rec;
    long rc;
    {
        qortest::FormsOf forced(form);
        rc = ToGrayRect(dst.rec(), src.rec(), rec.get());
    }
    EXPECT_EQ(0, rc);
    return dst;
}

// Each vector form (16, 32 and 64 pixels a step) against the plain one:
// lines below one step, odd lengths around every step and their multiples,
// padded lines; the whole destination, padding too, must match.
TEST(ToGrayRect, EveryVectorFormMatchesThePlainOne)
{
    using qortest::Form;
    // For the 64-pixel step, 191 is two steps with 63 pixels over, the longest remainder there is,
    // and 257 is four steps with a single pixel over. 1 and 5 are below the smallest step.
    for (bool planar : {false, true})
        for (long width : {1L, 5L, 31L, 32L, 33L, 63L, 64L, 65L, 95L, 127L, 128L, 129L, 191L, 257L, 300L})
            for (const TestImage& src : qortest::Layouts(EveryValue(width, 3, planar))) {
                // The plain result is made once for each layout and serves as the reference for
                // all three forms.
                TestImage plain = ConvertedIn(src, Form::kPlain);
                for (Form form : {Form::kSse2, Form::kAvx2, Form::kFastest}) {
                    const std::string what = std::string(qortest::FormName(form)) +
                                             (planar ? " planar" : " interleaved") + " width " + std::to_string(width) +
                                             " sync " + std::to_string(src->lSync);
                    TestImage fast = ConvertedIn(src, form);
                    ASSERT_EQ(plain.bytes(), fast.bytes()) << what;
                    for (std::size_t i = 0; i < plain.bytes(); ++i)
                        ASSERT_EQ(plain.pixels()[i], fast.pixels()[i]) << what << " byte " << i;
                }
            }
}

// The polarity turns over on the way: '#' pixels come out as 0 and '.' pixels as 255. The second
// line puts black at both ends of its eight pixels, so a shifted or reversed bit order would be
// seen in one line or the other.
TEST(ToGrayRect, BinaryBlackIsZeroWhiteIs255)
{
    TestImage src = TestImage::Binary({"....####", "#......#"});
    TestImage dst = GrayFor(8, 2);
    SizedRecord<tagTOGRAYFUNCINFO> rec;
    ASSERT_EQ(0, ToGrayRect(dst.rec(), src.rec(), rec.get()));
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255, 0, 0, 0, 0}), Row(dst, 0, 8));
    EXPECT_EQ((std::vector<int>{0, 255, 255, 255, 255, 255, 255, 0}), Row(dst, 1, 8));
}

TEST(ToGrayRect, GrayIsCopiedAndOnlyTheSourceWidthIsWritten)
{
    TestImage src = TestImage::Gray({{1, 2, 3}, {4, 5, 6}}, 2);
    // The destination is two pixels wider and one line higher than the source, which is allowed.
    // The extra columns and the extra line must keep the fill.
    TestImage dst = GrayFor(5, 3);
    SizedRecord<tagTOGRAYFUNCINFO> rec;
    ASSERT_EQ(0, ToGrayRect(dst.rec(), src.rec(), rec.get()));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0x77, 0x77}), Row(dst, 0, 5));
    EXPECT_EQ((std::vector<int>{4, 5, 6, 0x77, 0x77}), Row(dst, 1, 5));
    EXPECT_EQ((std::vector<int>{0x77, 0x77, 0x77, 0x77, 0x77}), Row(dst, 2, 5));
}

TEST(ToGrayRect, ConsecutiveBandsAddBothHeights)
{
    TestImage top = TestImage::Gray({{9}, {8}, {7}});
    TestImage bottom = TestImage::Gray({{6}, {5}});
    TestImage dst = GrayFor(1, 3);
    SizedRecord<tagTOGRAYFUNCINFO> rec;
    ASSERT_EQ(0, ToGrayRect(dst.rec(), top.rec(), rec.get()));
    ASSERT_EQ(0, ToGrayRect(dst.rec(), bottom.rec(), rec.get()));
    EXPECT_EQ(5, rec->lLineCount);
    EXPECT_EQ(6u, dst.Get(0, 0));
    EXPECT_EQ(5u, dst.Get(0, 1));
}

// A record of the size word alone: no lines-done word to add to.
TEST(ToGrayRect, AShortRecordConvertsNothingAndSucceeds)
{
    TestImage src = TestImage::Gray({{1, 2}});
    TestImage dst = GrayFor(2, 1);
    SizedRecord<tagTOGRAYFUNCINFO> rec(sizeof(unsigned long));
    // The error is set to a value other than zero first, so the zero read afterwards proves that a
    // successful call clears it.
    IpSetLastError(5);
    EXPECT_EQ(0, ToGrayRect(dst.rec(), src.rec(), rec.get()));
    EXPECT_EQ(0, IpGetLastError());
    EXPECT_EQ((std::vector<int>{0x77, 0x77}), Row(dst, 0, 2));
}

TEST(ToGrayRect, ColourOfAnotherOrderIsLeftAlone)
{
    TestImage src = TestImage::Color({{10, 20, 30}}, false);
    // With the usual weights this pixel would become 3 + 12 + 3 = 18, so the fill value left in
    // place shows that no conversion took place. The call still succeeds and counts the line, so
    // neither result tells the caller that the pixels were skipped.
    src->ulRGBOrder = 2;
    TestImage dst = GrayFor(1, 1);
    SizedRecord<tagTOGRAYFUNCINFO> rec;
    EXPECT_EQ(0, ToGrayRect(dst.rec(), src.rec(), rec.get()));
    EXPECT_EQ(0x77u, dst.Get(0, 0));
    EXPECT_EQ(1, rec->lLineCount);
}

// The line count comes back from the caller between bands: one the band
// cannot be added to is refused before a line is written; the largest
// count that takes it is honoured.
TEST(ToGrayRect, ALineCountTheBandCannotTakeIsRefused)
{
    TestImage src = TestImage::Gray({{1, 2}, {3, 4}, {5, 6}});
    struct Case {
        long count;
        bool taken;
    };
    // The source has three lines. LONG_MAX - 2 + 3 is one past the largest long, while LONG_MAX -
    // 3 + 3 reaches it exactly. A negative count is no reason to refuse, as the LONG_MIN case
    // shows.
    const Case cases[] = {{LONG_MAX, false}, {LONG_MAX - 2, false}, {LONG_MAX - 3, true}, {LONG_MIN, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        TestImage dst = GrayFor(2, 3);
        SizedRecord<tagTOGRAYFUNCINFO> rec;
        rec->lLineCount = c.count;
        IpSetLastError(0);
        if (c.taken) {
            EXPECT_EQ(0, ToGrayRect(dst.rec(), src.rec(), rec.get()));
            // This sum is formed only for the counts that are taken, so the test does not overflow
            // a long itself.
            EXPECT_EQ(c.count + 3, rec->lLineCount);
            EXPECT_EQ((std::vector<int>{5, 6}), Row(dst, 2, 2));
        } else {
            EXPECT_EQ(-1, ToGrayRect(dst.rec(), src.rec(), rec.get()));
            EXPECT_EQ(IP_ERROR_BADPARAM, IpGetLastError());
            EXPECT_EQ(c.count, rec->lLineCount);
            EXPECT_EQ((std::vector<int>{0x77, 0x77}), Row(dst, 0, 2));
        }
    }
}

TEST(ToGrayRect, RefusedImagesReturnMinusOneWith87)
{
    TestImage src = TestImage::Gray({{1, 2}, {3, 4}});
    TestImage narrow = GrayFor(1, 2);
    TestImage low = GrayFor(2, 1);
    TestImage colour = TestImage::Color({{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, false);
    TestImage binary = TestImage::Binary({"..", ".."});
    // This destination fits the source, so in the cases that use it the null argument is the only
    // thing wrong.
    TestImage fits = GrayFor(2, 2);
    struct Case {
        const char* what;
        tagQORIMAGEINFO* dst;
        tagQORIMAGEINFO* src;
    };
    const std::vector<Case> cases = {
        {"narrower destination", narrow.rec(), src.rec()}, {"lower destination", low.rec(), src.rec()},
        {"colour destination", colour.rec(), src.rec()},   {"binary destination", binary.rec(), src.rec()},
        {"null destination", nullptr, src.rec()},          {"null source", fits.rec(), nullptr},
    };
    for (const Case& c : cases) {
        SizedRecord<tagTOGRAYFUNCINFO> rec;
        EXPECT_EQ(-1, ToGrayRect(c.dst, c.src, rec.get())) << c.what;
        EXPECT_EQ(IP_ERROR_BADPARAM, IpGetLastError()) << c.what;
        EXPECT_EQ(0, rec->lLineCount) << c.what;
    }
    // The null record stands apart from the table because the loop reads the line count back
    // through the record.
    EXPECT_EQ(-1, ToGrayRect(fits.rec(), src.rec(), nullptr));
    EXPECT_EQ(IP_ERROR_BADPARAM, IpGetLastError());
}

} // namespace

} // namespace to_gray_test
