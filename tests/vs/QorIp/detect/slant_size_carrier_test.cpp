// Carrier-sheet mode of detector type 13: the sleeve kind chosen from the
// setting record, the belt test worked by hand, the second pass on
// generated sleeves, and the first pass standing when no kind matches or
// the second pass cannot be prepared.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "QorIp/detect/CarrierSheetFunc.h"
#include "vs/QorIp/SlantSizeKit.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace slant_size_carrier_test {

namespace {

using namespace qortest::slantsize;
using qortest::PageSpec;
using qortest::ShadowSide;
using Entry = tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO;

constexpr long kDpi = 150;

// The model's two sleeve kinds: 216 x 320 and 216 x 379 mm, both with a
// belt check and a length check.
std::vector<Entry> ModelEntries()
{
    std::vector<Entry> e(2);
    const long heights[2] = {320000, 379000};
    for (int i = 0; i < 2; ++i) {
        e[i].cbsize = sizeof(Entry);
        e[i].dwTag = 3;
        e[i].th_br[0] = e[i].th_br[1] = 0x505050;
        e[i].len_belt = 8000;
        e[i].len_ignore = 2000;
        e[i].dwTh_black = 32768;
        e[i].SheetSize = {216000, static_cast<int32_t>(heights[i])};
        e[i].SheetMargin[0] = 12000;
        e[i].SheetMargin[1] = e[i].SheetMargin[2] = e[i].SheetMargin[3] = 3000;
    }
    return e;
}

PageSpec Sleeve(double heightMm, double sleeveAngle, double paperAngle, bool belt = true)
{
    PageSpec spec;
    spec.xdpi = spec.ydpi = kDpi;
    spec.carrier = true;
    spec.sleeve = {216, heightMm, sleeveAngle, -1, -1};
    spec.paper = {105, 148, paperAngle, -1, -1};
    spec.shadow = ShadowSide::Trailing;
    spec.marginMm = 10;
    if (!belt)
        spec.beltLevel = spec.platen;
    return spec;
}

// Caller records for a carrier page with the given sleeve kinds.
struct CarrierCaller : Caller {
    std::vector<Entry> entries;
    explicit CarrierCaller(std::vector<Entry> e, double sleeveHeightMm) : entries(std::move(e))
    {
        scan.DuplexScan = 1;
        scan.bCarrierSheetMode = 1;
        scan.paperSize = {static_cast<int32_t>(std::lround(216 * kDpi / 25.4)),
                          static_cast<int32_t>(std::lround(sleeveHeightMm * kDpi / 25.4))};
        // The sleeve's length is the page's nominal one, not the document's.
        setting.dwProcessFlag = 4;
        setting.pCSInfo = entries.empty() ? nullptr : entries.data();
        setting.csinfo_count = static_cast<long>(entries.size());
        rec.pSettingInfo = &setting;
    }
};

TEST(CarrierSheetPage, TheMatchingSleeveIsChosenAndTheDocumentFound)
{
    constexpr unsigned long kCutOut = 4, kStraighten = 4 | 16;
    struct Case {
        double height;
        double sleeveAngle, paperAngle;
        unsigned long flags;
        long offset; // lines by which the back sensor sees the sheet later
    };
    const Case cases[] = {
        {320, 0, 0, kCutOut, 0},
        {379, 0, 2, kCutOut, 0},
        {320, 0, -3, kCutOut, 0},
        {320, 0, 2, kStraighten, 0},
        // A slanted sleeve: its belt, sides and shadow stay out of the
        // second pass; the back, a mirror image, is turned its own way.
        {320, -2, -1, kCutOut, 0},
        {320, 2, 1, kCutOut, 0},
        {320, -2, -1, kStraighten, 0},
        {320, 2, 0, kStraighten, 0},
        // With an offset the results stay in the first pass's frame: the
        // side the offset names comes back moved up by it.
        {320, 1, -1, kCutOut, 20},
        {320, -1, 2, kCutOut, -20},
        {320, 1, 2, kStraighten, 20},
        {320, -2, 1, kStraighten, -20},
    };
    for (const Case& c : cases) {
        const qortest::DuplexPages pages = qortest::DrawDuplex(Sleeve(c.height, c.sleeveAngle, c.paperAngle), c.offset);
        tagQORIMAGEINFO front = ImageOf(pages.front), back = ImageOf(pages.back);
        CarrierCaller k(ModelEntries(), c.height);
        k.setting.dwProcessFlag = c.flags;
        k.scanner.duplex_offset = c.offset;
        SCOPED_TRACE(testing::Message() << c.height << " " << c.sleeveAngle << " " << c.paperAngle << " " << c.flags
                                        << " " << c.offset);
        ASSERT_EQ(k.Feed(front, &back, 0), 0) << c.height;
        ASSERT_TRUE(k.det()->carrierSheetForTest());
        EXPECT_TRUE(k.det()->secondPassForTest()) << c.height;
        Entry chosen{};
        EXPECT_EQ(k.det()->PageProc_CarrierSheet_Detect(&front, k.rec, chosen), -1)
            << "the page's own results are the document's now";
        ExpectResults(k.rec.head, pages.front, k.det()->marginFrontForTest(), "front", 3.0, 0.5,
                      static_cast<double>(std::max(0L, -c.offset)));
        ExpectResults(k.scan.back, pages.back, k.det()->marginBackForTest(), "back", 3.0, 0.5,
                      static_cast<double>(std::max(0L, c.offset)));
    }
}

TEST(CarrierSheetPage, OffsetAtEitherEndOfItsWord)
{
    // The sensors' offset is the caller's long. At either end of it the side
    // it names finds its sleeve far outside its image: the second pass
    // cannot be prepared, and the page keeps the first pass's results, those
    // of the plain two-sided detection of the same pair.
    const qortest::DuplexPages pages = qortest::DrawDuplex(Sleeve(320, 0, 0), 0);
    for (const long offset : {LONG_MIN, LONG_MAX}) {
        SCOPED_TRACE(offset);
        tagQORIMAGEINFO front = ImageOf(pages.front), back = ImageOf(pages.back);
        Caller plain;
        plain.scan.DuplexScan = 1;
        plain.scanner.duplex_offset = offset;
        ASSERT_EQ(plain.Feed(front, &back, 0), 0);
        // Entries without checks are taken at once.
        std::vector<Entry> entries = ModelEntries();
        for (Entry& e : entries)
            e.dwTag = 0;
        CarrierCaller k(entries, 320);
        k.scanner.duplex_offset = offset;
        ASSERT_EQ(k.Feed(front, &back, 0), 0);
        ASSERT_TRUE(k.det()->carrierSheetForTest());
        EXPECT_FALSE(k.det()->secondPassForTest());
        EXPECT_EQ(qortest::PointsText(&k.rec.head.leftTop), qortest::PointsText(&plain.rec.head.leftTop));
        EXPECT_EQ(qortest::PointsText(&k.scan.back.leftTop), qortest::PointsText(&plain.scan.back.leftTop));
    }
}

TEST(CarrierSheetPage, SleeveKindByLengthAndBelt)
{
    const qortest::DuplexPages pages = qortest::DrawDuplex(Sleeve(379, 0, 1), 0);
    tagQORIMAGEINFO front = ImageOf(pages.front), back = ImageOf(pages.back);
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        long want;
    };
    std::vector<Entry> model = ModelEntries();
    std::vector<Entry> firstOpen = model;
    firstOpen[0].dwTag = 0; // taken without any test
    std::vector<Entry> lengthOnly = model;
    lengthOnly[1].dwTag = 2; // never taken
    std::vector<Entry> noneBlack = model;
    noneBlack[1].th_br[0] = 0x101010; // the belt is not darker than this
    std::vector<Entry> zeroSize = model;
    zeroSize[0].cbsize = 0; // ends the search
    const Case cases[] = {
        {"model", model, 1},
        {"first open", firstOpen, 0},
        {"length only", lengthOnly, -1},
        {"no belt seen", noneBlack, -1},
        {"zero-size entry", zeroSize, -1},
    };
    for (const Case& c : cases) {
        // The first pass's results, then the search on them.
        CarrierCaller k(c.entries, 379);
        k.setting.csinfo_count = 0;
        ASSERT_EQ(k.Feed(front, &back, 0), 0);
        k.setting.csinfo_count = static_cast<long>(k.entries.size());
        Entry chosen{};
        EXPECT_EQ(k.det()->PageProc_CarrierSheet_Detect(&front, k.rec, chosen), c.want) << c.name;
    }
}

TEST(CarrierSheetPage, FirstPassStandsWithoutAMatch)
{
    const qortest::DuplexPages pages = qortest::DrawDuplex(Sleeve(320, 0, 2, false), 0);
    tagQORIMAGEINFO front = ImageOf(pages.front), back = ImageOf(pages.back);
    // The plain two-sided results of the same pair.
    Caller plain;
    plain.scan.DuplexScan = 1;
    ASSERT_EQ(plain.Feed(front, &back, 0), 0);

    enum Variant {
        NoBelt,
        NoEntries,
        NoSetting,
        ShortSetting,
        SecondPassImpossible
    };
    for (Variant v : {NoBelt, NoEntries, NoSetting, ShortSetting, SecondPassImpossible}) {
        const qortest::DuplexPages drawn =
            v == SecondPassImpossible ? qortest::DrawDuplex(Sleeve(320, 0, 2), 0) : pages;
        tagQORIMAGEINFO f = ImageOf(drawn.front), b = ImageOf(drawn.back);
        CarrierCaller k(ModelEntries(), 320);
        if (v == NoEntries)
            k.setting.csinfo_count = 0;
        if (v == NoSetting)
            k.rec.pSettingInfo = nullptr;
        if (v == ShortSetting)
            k.setting.cbsize = kDetectSlantSizeExSettingFlagsSize;
        if (v == SecondPassImpossible) {
            // A sheet length shorter than the sleeve's top line.
            k.setting.dwProcessFlag |= 8;
            for (Entry& e : k.entries)
                e.SheetSize.cy = 100;
        }
        ASSERT_EQ(k.Feed(f, &b, 0), 0) << v;
        EXPECT_FALSE(k.det()->secondPassForTest()) << v;
        if (v != SecondPassImpossible) {
            EXPECT_EQ(qortest::PointsText(&k.rec.head.leftTop), qortest::PointsText(&plain.rec.head.leftTop)) << v;
            EXPECT_EQ(qortest::PointsText(&k.scan.back.leftTop), qortest::PointsText(&plain.scan.back.leftTop)) << v;
        }
        // A later result command gives the first pass's results again.
        const tagDETECTSLANTSIZEEXBASIC before = k.rec.head;
        EXPECT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_RESULT, nullptr), 0);
        EXPECT_EQ(qortest::PointsText(&k.rec.head.leftTop), qortest::PointsText(&before.leftTop)) << v;
    }
}

TEST(CarrierSheetPage, PreparationChecks)
{
    const qortest::DuplexPages pages = qortest::DrawDuplex(Sleeve(320, 0, 0), 0);
    tagQORIMAGEINFO front = ImageOf(pages.front), back = ImageOf(pages.back);
    {
        CarrierCaller k(ModelEntries(), 320);
        k.rec.head.resultFlags = DETECTSLANTSIZEEX_RESULT_POINTS; // the slant is needed too
        k.scan.pImg = &back;
        EXPECT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_INIT, &front), 87);
    }
    {
        CarrierCaller k(ModelEntries(), 320);
        k.setting.cbsize = kDetectSlantSizeExSettingMinSize - 1;
        k.scan.pImg = &back;
        EXPECT_EQ(k.Run(DETECTSLANTSIZEEX_CMD_INIT, &front), static_cast<long>(0x80000003UL));
    }
    {
        // Bands go to the plain two-sided steps; the carrier band slots refuse.
        CarrierCaller k(ModelEntries(), 320);
        EXPECT_EQ(k.Feed(front, &back, 200), 0);
        EXPECT_FALSE(k.det()->secondPassForTest());
        EXPECT_EQ(k.det()->FirstProc_CarrierSheet(&front, &k.rec.head), 87);
        EXPECT_EQ(k.det()->MidProc_CarrierSheet(&front, &k.rec.head), 87);
        EXPECT_EQ(k.det()->LastProc_CarrierSheet(&front, &k.rec.head), 87);
    }
}

// A gray 40 x 40 image at 254 dpi (a millimetre is 10 pixels), white with
// black pixels where mark says.
struct BeltImage {
    std::vector<unsigned char> px = std::vector<unsigned char>(40 * 40, 230);
    tagQORIMAGEINFO im{};
    BeltImage()
    {
        im.ulSize = sizeof im;
        im.lpImage = px.data();
        im.lWidth = im.lHeight = im.lSync = 40;
        im.lBps = 8;
        im.lSpp = 1;
        im.lXResolution = im.lYResolution = 254;
    }
    void mark(long x, long y0, long n)
    {
        for (long y = y0; y < y0 + n; ++y)
            px[static_cast<std::size_t>(y * 40 + x)] = 20;
    }
};

Entry BeltEntry(unsigned long th)
{
    Entry e{};
    e.cbsize = sizeof e;
    e.dwTag = 1;
    e.th_br[0] = e.th_br[1] = 0x80;
    e.len_belt = 800; // 8 lines, none ignored
    e.dwTh_black = th;
    return e;
}

TEST(CarrierSheetBelt, ThreeQuartersRuleAndThreshold)
{
    // Columns 10..29 from line 5, 8 lines each: columns 10..19 hold 7 black
    // lines (more than 3/4 of 8), columns 20..29 hold 6 (exactly 3/4, not
    // counted).  Total 70 over 8 x 20: seen when 70 * 65536 > 160 * th.
    BeltImage b;
    for (long x = 10; x < 30; ++x)
        b.mark(x, 5, x < 20 ? 7 : 6);
    CDetectSlantAndSize_OneRadiateEx det;
    struct Case {
        unsigned long th;
        long want;
    };
    for (const Case& c : {Case{28671, 0}, Case{28672, 1}}) {
        const Entry e = BeltEntry(c.th);
        EXPECT_EQ(det.PageProc_CarrierSheet_DetectBlackBelt(&b.im, &e, {0, 5}, {40, 5}, {1, 0}, false, 0), c.want)
            << c.th;
    }
    const Entry e = BeltEntry(1);
    EXPECT_EQ(det.PageProc_CarrierSheet_DetectBlackBelt(nullptr, &e, {0, 5}, {40, 5}, {1, 0}, false, 0), 87);
    EXPECT_EQ(det.PageProc_CarrierSheet_DetectBlackBelt(&b.im, nullptr, {0, 5}, {40, 5}, {1, 0}, false, 0), 87);
}

TEST(CarrierSheetBelt, SlopeOffsetAndClippedColumns)
{
    // Slant (10, 1): 6553 / 65536 of a line per column, the start advanced
    // over the first 10 columns: column x reads from line 5 + x * 6553 / 65536.
    BeltImage sloped;
    for (long x = 10; x < 30; ++x)
        sloped.mark(x, 5 + x * 6553 / 65536, 8);
    CDetectSlantAndSize_OneRadiateEx det;
    const Entry all = BeltEntry(65535);
    EXPECT_EQ(det.PageProc_CarrierSheet_DetectBlackBelt(&sloped.im, &all, {0, 5}, {40, 5}, {10, 1}, false, 0), 0);
    EXPECT_EQ(det.PageProc_CarrierSheet_DetectBlackBelt(&sloped.im, &all, {0, 5}, {40, 5}, {1, 0}, false, 0), 1);

    // The front reads a negative offset's lines further down, the back a
    // positive one's.
    BeltImage low;
    for (long x = 0; x < 40; ++x)
        low.mark(x, 8, 8);
    EXPECT_EQ(det.PageProc_CarrierSheet_DetectBlackBelt(&low.im, &all, {0, 5}, {40, 5}, {1, 0}, false, -3), 0);
    EXPECT_EQ(det.PageProc_CarrierSheet_DetectBlackBelt(&low.im, &all, {0, 5}, {40, 5}, {1, 0}, true, 3), 0);
    EXPECT_EQ(det.PageProc_CarrierSheet_DetectBlackBelt(&low.im, &all, {0, 5}, {40, 5}, {1, 0}, true, -3), 1);

    // A left corner outside the image starts at column 0.
    EXPECT_EQ(det.PageProc_CarrierSheet_DetectBlackBelt(&low.im, &all, {-15, 8}, {60, 8}, {1, 0}, false, 0), 0);
}

TEST(CarrierSheetFilter, StraightenedImageWiderThanItsSource)
{
    std::vector<unsigned char> px(100 * 50, 200);
    tagQORIMAGEINFO src{};
    src.ulSize = sizeof src;
    src.lpImage = px.data();
    src.lWidth = 100;
    src.lHeight = 50;
    src.lSync = 100;
    src.lBps = 8;
    src.lSpp = 1;
    src.lXResolution = src.lYResolution = 100;
    tagROTATEINFO rot{};
    rot.leftTop = {-50, 0};
    rot.rightTop = {150, 0};
    rot.leftBottom = {-50, 40};
    rot.rightBottom = {150, 40};
    rot.slantVector = {200, 0};
    Entry e{};
    e.cbsize = sizeof e;
    tagQORIMAGEINFO dst{};
    dst.ulSize = sizeof dst;
    CDetectSlantAndSize_OneRadiateEx det;
    EXPECT_EQ(det.PageProc_CarrierSheet_FilterCore(&src, &dst, &rot, &e, false), 0);
    EXPECT_GE(dst.lSync, dst.lWidth);
    EXPECT_GT(dst.lWidth, 100);
    CarrierSheet::release_image(&dst);
}

} // namespace

} // namespace slant_size_carrier_test
