// Text-slant measurement on synthetic pages of sloped lines.  Lines that
// fall one line every 57 pixels to the right give atan(1/57), rising ones
// -atan(1/57); every image and record is exactly its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "QorIp/QorIp.h"
#include "QorIp/geometry/TextSlant.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace text_slant_test {

using qortest::ExactBuffer;
using qortest::SizedRecord;
using qortest::TestImage;

namespace {

constexpr long kWidth = 57 * 16;
constexpr long kHeight = 240;
const double kFalling = std::atan(1.0 / 57);

// Ink of the page at (x, y): lines 4 rows thick every 24 rows, moving one
// row per 57 pixels (down to the right when falling, else up).
bool Ink(long x, long y, bool falling, long height)
{
    long shift = falling ? x / 57 : -(x / 57);
    long row = y - shift - 20;
    return row >= 0 && row % 24 < 4 && y < height - 20;
}

// A page of sloped lines: 1-bit, gray (ink 0 on 255) or colour, with keep
// choosing which ink pixels stay.
TestImage Page(long spp, long bps, bool falling, long dpi = 300, const std::function<bool(long, long)>& keep = nullptr,
               long scale = 1)
{
    const long width = kWidth * scale, height = kHeight * scale;
    TestImage img(width, height, bps, spp, 0, 0, bps == 1 ? 0 : 255);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            if (Ink(x, y, falling, height) && (!keep || keep(x, y)))
                for (long k = 0; k < spp; ++k)
                    img.Set(x, y, bps == 1 ? 1u : 0u, k);
    img->lXResolution = dpi;
    img->lYResolution = dpi;
    return img;
}

struct Slant {
    SizedRecord<tagDETECTTEXTSLANTINFO> rec;
    SizedRecord<tagBINFUNCINFO> bin{kBinFuncInfoHandleSize};
    explicit Slant(bool withBinarisation = false, long limit = 0)
    {
        rec->lLimitResolution = limit;
        rec->angle = 99;
        bin->ulMethod = BINALIZE_SLICE;
        bin->lSlice = BINALIZE_DEFAULT_SLICE;
        bin->lCurrentSlice = BINALIZE_DEFAULT_SLICE;
        if (withBinarisation)
            rec->pBinarizeInfo = bin.get();
    }
};

TEST(DetectTextSlant, SlopedLinesGiveTheirAngle)
{
    struct Case {
        const char* what;
        long spp, bps;
        bool falling;
        double angle;
    };
    const std::vector<Case> cases = {
        {"binary falling", 1, 1, true, kFalling}, {"binary rising", 1, 1, false, -kFalling},
        {"gray falling", 1, 8, true, kFalling},   {"gray rising", 1, 8, false, -kFalling},
        {"colour falling", 3, 8, true, kFalling},
    };
    for (const Case& c : cases) {
        TestImage page = Page(c.spp, c.bps, c.falling);
        Slant s(c.bps != 1);
        IpSetLastError(42);
        ASSERT_EQ(0, DetectTextSlant(page.rec(), s.rec.get())) << c.what;
        EXPECT_DOUBLE_EQ(c.angle, s.rec->angle) << c.what;
        EXPECT_EQ(42, IpGetLastError()) << c.what;
        EXPECT_EQ(nullptr, s.bin->pBinFunc) << c.what << ": the handle is released";
    }
}

TEST(DetectTextSlant, ABlankPageOrANarrowOneGivesZero)
{
    TestImage blank(kWidth, kHeight, 1, 1, 0, 0, 0, 0);
    TestImage narrow(7, 50, 1, 1, 0, 0, 0xFF, 0);
    for (TestImage* img : {&blank, &narrow}) {
        Slant s;
        ASSERT_EQ(0, DetectTextSlant(img->rec(), s.rec.get()));
        EXPECT_EQ(0.0, s.rec->angle);
    }
}

// Steep strokes crossing every row once leave the unsloped rows all alike
// (score 0), so the page is not measured again turned, where the strokes
// would show a slope.
TEST(DetectTextSlant, NoQuarterTurnRetryWhenTheUnslopedScoreIsZero)
{
    TestImage img(kWidth, kHeight, 1, 1, 0, 0, 0, 0);
    for (long y = 0; y < kHeight; ++y)
        for (long x0 = 40; x0 + kHeight / 57 < kWidth - 8; x0 += 30)
            img.Set(x0 + y / 57, y, 1);
    Slant s;
    ASSERT_EQ(0, DetectTextSlant(img.rec(), s.rec.get()));
    EXPECT_EQ(0.0, s.rec->angle);
}

// With limit 150 a 600 dpi page is halved once: ink on odd lines only is
// gone (angle 0), ink left on columns 2 mod 4 and even lines survives one
// halving but not a second.  The pages are twice the size, so that the
// halved one still tells 57 from its neighbours.
TEST(DetectTextSlant, LimitResolutionHalvesOnce)
{
    auto oddLines = [](long, long y) { return y % 2 == 1; };
    auto onceOnly = [](long x, long y) { return x % 4 == 2 && y % 2 == 0; };
    struct Case {
        const char* what;
        std::function<bool(long, long)> keep;
        long dpi, limit;
        double angle;
    };
    const std::vector<Case> cases = {
        {"odd lines, not halved", oddLines, 600, 0, kFalling},
        {"odd lines, below twice the limit", oddLines, 600, 301, kFalling},
        {"odd lines, halved", oddLines, 600, 150, 0.0},
        {"columns 2 mod 4, halved once", onceOnly, 600, 150, kFalling},
    };
    for (const Case& c : cases) {
        TestImage page = Page(1, 1, true, c.dpi, c.keep, 2);
        Slant s(false, c.limit);
        ASSERT_EQ(0, DetectTextSlant(page.rec(), s.rec.get())) << c.what;
        EXPECT_DOUBLE_EQ(c.angle, s.rec->angle) << c.what;
        EXPECT_EQ(600, page->lXResolution) << c.what;
    }
}

TEST(DetectTextSlant, RefusedRecordsAndImages)
{
    TestImage binary = Page(1, 1, true);
    TestImage gray = Page(1, 8, true);
    SizedRecord<tagDETECTTEXTSLANTINFO> shortRec(kDetectTextSlantInfoSize - 1);
    EXPECT_EQ(IP_ERROR_BADPARAM, DetectTextSlant(binary.rec(), shortRec.get()));
    EXPECT_EQ(IP_ERROR_BADPARAM, DetectTextSlant(binary.rec(), nullptr));
    Slant noBinarisation;
    EXPECT_EQ(IP_ERROR_BADPARAM, DetectTextSlant(gray.rec(), noBinarisation.rec.get()));
    EXPECT_EQ(99.0, noBinarisation.rec->angle);
    EXPECT_EQ(IP_ERROR_BADPARAM, DetectTextSlant(nullptr, noBinarisation.rec.get()));
}

TEST(HalveResolution, OnlyBinarySources)
{
    TestImage gray = TestImage::Gray({{1, 2}, {3, 4}});
    TestImage half(1, 1, 1, 1, 0);
    EXPECT_EQ(-1, Qor::Ip::HalveResolution(half.rec(), gray.rec()));
    TestImage src = TestImage::Binary({"#.#.", "....", "..#.", "...."});
    TestImage dst(2, 2, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(0, Qor::Ip::HalveResolution(dst.rec(), src.rec()));
    EXPECT_EQ((std::vector<std::string>{"##", ".#"}), dst.Rows());
}

// The left pixel of each pair; a last byte of four pixels or fewer comes
// from one source byte, and the source line is exactly its bytes long.
TEST(HalveLine, PartialLastByteStaysInsideTheSourceLine)
{
    struct Case {
        std::vector<unsigned char> src;
        long width;
        std::vector<unsigned char> want;
    };
    const std::vector<Case> cases = {
        // pixels 0, 2, 4, 6 of 0b1011'0010 are 1, 1, 0, 1
        {{0xB2}, 4, {0xD0}},
        {{0xB2}, 3, {0xC0}},
        {{0xB2, 0x80}, 5, {0xD8}},
        {{0xFF, 0x00, 0xAA}, 10, {0xF0, 0xC0}},
        {{0xAA, 0x55, 0xFF, 0xFF}, 16, {0xF0, 0xFF}},
    };
    for (const Case& c : cases) {
        ExactBuffer src(c.src.size());
        std::copy(c.src.begin(), c.src.end(), src.data());
        ExactBuffer dst(c.want.size());
        EXPECT_EQ(0, Qor::Ip::HalveLine(dst.data(), src.data(), c.width));
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            long bits = std::min(8L, c.width - 8 * static_cast<long>(i));
            unsigned mask = (0xFF00u >> bits) & 0xFFu; // the pixels inside the width
            EXPECT_EQ(c.want[i] & mask, dst.data()[i] & mask) << "width " << c.width << " byte " << i;
        }
    }
}

} // namespace

namespace {

// The running-sum counter against the byte walk, on a random page whose
// width is not a whole number of bytes, for every slope, both directions
// and every row the scoring counts.
TEST(SlopedRowCounter, CountsAsTheByteWalk)
{
    TestImage img(203, 60, 1, 1, 0);
    unsigned s = 17;
    for (long y = 0; y < img.height(); ++y)
        for (long x = 0; x < img.width(); ++x) {
            s = s * 1103515245u + 12345u;
            img.Set(x, y, (s >> 16) & 1u);
        }
    Qor::Ip::SlopedRowCounter rows(*img.rec());
    std::vector<int32_t> slopes(Qor::Ip::kSlantSlopes.begin(), Qor::Ip::kSlantSlopes.end());
    slopes.push_back(Qor::Ip::kNoSlope);
    const long bytes = img.width() / 8;
    for (int32_t b : slopes) {
        rows.SetSlope(b);
        long descent = img.width() / b;
        for (int dir : {1, -1})
            for (long r = 0; r < img.height() - descent; ++r) {
                long line = dir > 0 ? r : descent + r;
                EXPECT_EQ(Qor::Ip::CountBlackPixels(img.line(line), img->lSync, bytes, b, dir), rows.Count(line, dir))
                    << "slope " << b << " direction " << dir << " line " << line;
            }
    }
}

} // namespace

} // namespace text_slant_test
