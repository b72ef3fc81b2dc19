// Colour-gap correction through the real corrector: bands through the
// hold-lines controller against the whole page corrected directly, the
// bands' heights, first bands the corrector keeps whole, the parameter sets
// by resolution, the corrector's lifetime and the refusals.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "QorIp/color/ColorGap.h"
#include "llipm/filters/ColorGapCorrect.h"
#include "llipm/framework/IPController.h"
#include "llipm/framework/QorImageRecord.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace color_gap_correct_test {

using Bytes = std::vector<unsigned char>;
using Rgb = std::array<unsigned char, 3>;

constexpr long kWidth = 24;
constexpr long kHeight = 300;
constexpr long kPeriod = 20;

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

Bytes Data(CImg& img)
{
    if (img.isNull())
        return {};
    return Bytes(Info(img).lpImage, Info(img).lpImage + Info(img).tImageSize);
}

// White paper with dark print on lines 7 and 8 of every 20, a red fringe
// above it and a blue one below, as a line-sequential sensor leaves them.
Rgb PagePixel(long x, long y)
{
    const bool print = (x >= 2 && x < 6) || (x >= 10 && x < 14) || x == 20;
    if (!print)
        return {240, 240, 240};
    switch (y % kPeriod) {
    case 6: return {200, 120, 120};
    case 7:
    case 8: return {40, 40, 40};
    case 9: return {120, 120, 200};
    default: return {240, 240, 240};
    }
}

// Lines first .. first + height of the page at dpi.
CImg Lines(long first, long height, long dpi = 300)
{
    CImg img;
    EXPECT_TRUE(img.createImg(kWidth, height, 8, 3, IMG_ORDER_PIXEL, dpi, dpi));
    for (long y = 0; y < height && !img.isNull(); ++y)
        for (long x = 0; x < kWidth; ++x)
            std::memcpy(Info(img).lpImage + y * Info(img).lSync + 3 * x, PagePixel(x, first + y).data(), 3);
    return img;
}

// The whole page corrected by the library directly, in place.
Bytes Direct(long dpi = 300, tagGAPPARAM* param = nullptr)
{
    CImg page = Lines(0, kHeight, dpi);
    COLORGAPINFO info{};
    info.ulSize = kColorGapInfoSize;
    info.bLastBand = 1;
    info.pGapParam = param;
    tagQORIMAGEINFO rec = QorRecordOf(page);
    EXPECT_EQ(ColorGapCorrect(&rec, &rec, &info), 0);
    EXPECT_EQ(info.pHandle, nullptr);
    return Data(page);
}

tagCOLORGAPCORRECTINFO Setting(uint32_t order = 0) { return {kColorGapCorrectInfoSize, order}; }

// The page in bands of rows lines through a hold-lines controller; the
// lines that come back joined, each band's height in heights.
Bytes Banded(const std::vector<long>& rows, std::vector<long>* heights, CIPController<CColorGapCorrect>& controller)
{
    tagCOLORGAPCORRECTINFO setting = Setting();
    Bytes out;
    long line = 0;
    for (size_t b = 0; b < rows.size(); ++b) {
        CImg band;
        if (rows[b] > 0)
            band = Lines(line, rows[b]);
        const tagIMAGESTATE state = b == 0                 ? IMAGE_STATE_FIRST
                                    : b + 1 == rows.size() ? IMAGE_STATE_LAST
                                                           : IMAGE_STATE_MIDDLE;
        EXPECT_EQ(RunStep(controller, IP_MODE_HOLD_LINES2, band, &setting, state), RTN_OK) << "band " << b;
        heights->push_back(band.isNull() ? 0 : Info(band).lHeight);
        const Bytes part = Data(band);
        out.insert(out.end(), part.begin(), part.end());
        line += rows[b];
    }
    return out;
}

TEST(ColorGapCorrectFilter, BandsComeBackAsTheWholePage)
{
    const Bytes whole = Direct();
    CImg raw = Lines(0, kHeight);
    ASSERT_NE(whole, Data(raw)) << "the page has fringes to correct";
    struct Case {
        const char* what;
        std::vector<long> rows;
        std::vector<long> heights;
    } cases[] = {
        {"three bands", {100, 100, 100}, {87, 100, 113}},
        {"an empty last band", {100, 100, 100, 0}, {87, 100, 100, 13}},
        {"a first band of 10 lines", {10, 100, 190}, {0, 97, 203}},
        {"first bands of 13 and 1 lines", {13, 1, 286}, {0, 1, 299}},
        {"a first band of 14 lines", {14, 286}, {1, 299}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CIPController<CColorGapCorrect> controller;
        std::vector<long> heights;
        EXPECT_EQ(Banded(c.rows, &heights, controller), whole);
        EXPECT_EQ(heights, c.heights);
        EXPECT_FALSE(controller.filter()->hasCorrector());
    }

    // The filter on the whole page: the 300 dpi set is the corrector's own.
    CImg page = Lines(0, kHeight);
    CColorGapCorrect filter;
    tagCOLORGAPCORRECTINFO setting = Setting();
    ASSERT_EQ(filter.IPInterface(page, &setting), RTN_OK);
    EXPECT_EQ(Data(page), whole);
    EXPECT_FALSE(filter.hasCorrector());
}

TEST(ColorGapCorrectFilter, ParameterSetsByResolution)
{
    using Set = std::array<long, 13>;
    const Set s150 = {104, 144, 152, 88, 64, 144, 152, 80, 56, 144, 160, 64, 96};
    const Set s200 = {96, 136, 144, 88, 64, 136, 144, 80, 56, 144, 160, 64, 96};
    const Set s300 = {84, 116, 116, 88, 64, 100, 116, 80, 56, 128, 160, 72, 92};
    const Set s600 = {84, 116, 116, 88, 64, 100, 108, 80, 48, 128, 160, 72, 92};
    struct Case {
        long dpi;
        const Set* set;
    } cases[] = {{150, &s150},   {200, &s200}, {300, &s300},   {400, &s150},   {600, &s600},
                 {250, nullptr}, {0, nullptr}, {301, nullptr}, {1200, nullptr}};
    for (const Case& c : cases) {
        const tagGAPPARAM* p = CColorGapCorrect::GapParamFor(c.dpi);
        ASSERT_EQ(p != nullptr, c.set != nullptr) << c.dpi;
        if (p == nullptr)
            continue;
        EXPECT_EQ(p->dwGapParamSize, sizeof(tagGAPPARAM)) << c.dpi;
        const Set got = {p->lGapParam1,  p->lGapParam2,  p->lGapParam3, p->lGapParam4, p->lGapParam5,
                         p->lGapParam6,  p->lGapParam7,  p->lGapParam8, p->lGapParam9, p->lGapParam10,
                         p->lGapParam11, p->lGapParam12, p->lGapParam13};
        EXPECT_EQ(got, *c.set) << c.dpi;
    }

    // A whole 400 dpi page is corrected with the 150 dpi set, a 250 dpi one
    // with the corrector's own defaults.
    tagGAPPARAM set150 = {sizeof(tagGAPPARAM), 104, 144, 152, 88, 64, 144, 152, 80, 56, 144, 160, 64, 96};
    for (long dpi : {400L, 250L}) {
        CImg page = Lines(0, kHeight, dpi);
        CColorGapCorrect filter;
        tagCOLORGAPCORRECTINFO setting = Setting();
        ASSERT_EQ(filter.IPInterface(page, &setting), RTN_OK);
        EXPECT_EQ(Data(page), Direct(dpi, dpi == 400 ? &set150 : nullptr)) << dpi;
    }
}

TEST(ColorGapCorrectFilter, LightOrderReachesTheCorrector)
{
    // Order 1 swaps the first and third sample of the class map: the red and
    // blue fringes of a page read in the other order are found again.
    CImg page = Lines(0, kHeight);
    CImg swapped = Lines(0, kHeight);
    for (unsigned long i = 0; i < Info(swapped).tImageSize; i += 3)
        std::swap(Info(swapped).lpImage[i], Info(swapped).lpImage[i + 2]);
    CColorGapCorrect filter;
    tagCOLORGAPCORRECTINFO plain = Setting(0), turned = Setting(1);
    CImg asRead(swapped);
    ASSERT_EQ(filter.IPInterface(page, &plain), RTN_OK);
    ASSERT_EQ(filter.IPInterface(swapped, &turned), RTN_OK);
    // Read without the order, the swapped page is corrected otherwise.
    ASSERT_EQ(filter.IPInterface(asRead, &plain), RTN_OK);
    EXPECT_NE(Data(asRead), Data(swapped));
    for (unsigned long i = 0; i < Info(swapped).tImageSize; i += 3)
        std::swap(Info(swapped).lpImage[i], Info(swapped).lpImage[i + 2]);
    EXPECT_EQ(Data(swapped), Data(page));
}

TEST(ColorGapCorrectFilter, AbandonedPageReleasesItsCorrector)
{
    const Bytes whole = Direct();
    CColorGapCorrect filter;
    tagCOLORGAPCORRECTINFO setting = Setting();
    CImg first = Lines(0, 100);
    ASSERT_EQ(filter.setInfoFirst(first, &setting), RTN_OK);
    ASSERT_EQ(filter.IPFirst(first), RTN_OK);
    ASSERT_TRUE(filter.hasCorrector());
    EXPECT_EQ(filter.heldLines(), 13);

    // Through a controller: a page stopped after its middle band, then the
    // next page, whose bands are the whole page again (a corrector left
    // open would leak under ASan and shift the lines).
    CIPController<CColorGapCorrect> controller;
    CImg band1 = Lines(0, 100), band2 = Lines(100, 100);
    ASSERT_EQ(RunStep(controller, IP_MODE_HOLD_LINES2, band1, &setting, IMAGE_STATE_FIRST), RTN_OK);
    ASSERT_EQ(RunStep(controller, IP_MODE_HOLD_LINES2, band2, &setting, IMAGE_STATE_MIDDLE), RTN_OK);
    ASSERT_TRUE(controller.filter()->hasCorrector());
    std::vector<long> heights;
    EXPECT_EQ(Banded({100, 100, 100}, &heights, controller), whole);
    EXPECT_EQ(heights, (std::vector<long>{87, 100, 113}));

    // A corrector still open when the filter goes is released with it.
    CColorGapCorrect* leftOpen = new CColorGapCorrect;
    CImg band = Lines(0, 50);
    ASSERT_EQ(leftOpen->setInfoFirst(band, &setting), RTN_OK);
    ASSERT_EQ(leftOpen->IPFirst(band), RTN_OK);
    ASSERT_TRUE(leftOpen->hasCorrector());
    delete leftOpen;
}

TEST(ColorGapCorrectFilter, Refusals)
{
    struct Record {
        uint32_t words[3];
    };
    Record twelve = {{12, 0, 0}};
    Record four = {{4, 0, 0}};
    CImg page = Lines(0, 20);
    for (void* record : {static_cast<void*>(nullptr), static_cast<void*>(&twelve), static_cast<void*>(&four)}) {
        CColorGapCorrect filter;
        EXPECT_EQ(filter.setInfo(page, record), RTN_PAR);
        EXPECT_EQ(filter.setInfoFirst(page, record), RTN_PAR);
    }

    // Images the corrector does not take are handed back as they came.
    struct Case {
        const char* what;
        long bps, spp;
        unsigned long order;
        long extraLines;
        RTN rtn;
    } cases[] = {
        {"line-order colour", 8, 3, IMG_ORDER_LINE, 0, RTN_NOSPT},
        {"gray", 8, 1, IMG_ORDER_PIXEL, 0, RTN_NOSPT},
        {"16-bit colour", 16, 3, IMG_ORDER_PIXEL, 0, RTN_PAR},
        {"a buffer short of its lines", 8, 3, IMG_ORDER_PIXEL, 3, RTN_PAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImg img;
        ASSERT_TRUE(img.createImg(kWidth, 20, c.bps, c.spp, c.order, 300, 300));
        for (unsigned long i = 0; i < Info(img).tImageSize; ++i)
            Info(img).lpImage[i] = static_cast<unsigned char>(i * 7);
        Info(img).lHeight += c.extraLines;
        const Bytes before = Data(img);
        const unsigned char* buffer = Info(img).lpImage;
        CColorGapCorrect filter;
        tagCOLORGAPCORRECTINFO setting = Setting();
        ASSERT_EQ(filter.setInfo(img, &setting), RTN_OK);
        EXPECT_EQ(filter.IP(img), c.rtn);
        EXPECT_EQ(filter.IPFirst(img), c.rtn);
        EXPECT_EQ(filter.IPMiddle(img), c.rtn);
        EXPECT_EQ(filter.IPLast(img), c.rtn);
        EXPECT_EQ(Info(img).lpImage, buffer);
        EXPECT_EQ(Data(img), before);
        EXPECT_FALSE(filter.hasCorrector());
    }

    // An empty band: nothing to do before the last; a page without lines is
    // left alone.
    CColorGapCorrect filter;
    tagCOLORGAPCORRECTINFO setting = Setting();
    CImg empty;
    ASSERT_EQ(filter.setInfo(empty, &setting), RTN_OK);
    EXPECT_EQ(filter.IPMiddle(empty), RTN_NOSPT);
    EXPECT_EQ(filter.IP(empty), RTN_OK);
    EXPECT_TRUE(empty.isNull());
    EXPECT_STREQ(filter.getName(), "ColorGapCorrect");
}

} // namespace color_gap_correct_test
