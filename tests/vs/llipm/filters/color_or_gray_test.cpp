// Automatic colour mode: the records the filter hands to the colour-mode
// test, the mapping of the test's answers, the tolerance tables (from
// color_or_gray_golden.py beside this file), and decisions of the real test
// on drawn pages.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "llipm/model/ColorOrGrayThresholdBuilder.h"
#include "llipm/filters/DetectColorOrGray.h"
#include "llipm/framework/IPController.h"
#include "llipm/framework/QorImageRecord.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace color_or_gray_test {

#include "color_or_gray_golden.inc"

// One level's expected threshold table. The rows come from the included golden data, and level is
// the sensitivity handed to the builder's constructor.
struct Golden {
    int level;
    std::array<unsigned char, 256> table;
};
const Golden kGolden[] = {COLOR_OR_GRAY_GOLDEN};

// Linear search over kGolden. An unknown level records a failure and still returns the first row,
// so the caller holds a valid reference and the test goes on to report its own mismatch. The
// reference points into static data and outlives the call.
const std::array<unsigned char, 256>& GoldenTable(int level)
{
    for (const Golden& g : kGolden)
        if (g.level == level)
            return g.table;
    ADD_FAILURE() << "no golden table for level " << level;
    return kGolden[0].table;
}

// The image must hold a buffer, since the converted pointer is dereferenced unchecked. The
// reference is writable, which lets a test change the header, as Refusals does with lHeight.
tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

struct Rgb {
    int r, g, b;
};

// A 24-bit pixel-order page at dpi, each pixel from colour(x, y).
CImg Page(long width, long height, long xdpi, long ydpi, const std::function<Rgb(long, long)>& colour)
{
    CImg img;
    // EXPECT, because gtest's ASSERT macros need a function that returns void. After a failed
    // creation the isNull() test in the loop below keeps the drawing from touching a missing
    // buffer.
    EXPECT_TRUE(img.createImg(width, height, 8, 3, IMG_ORDER_PIXEL, xdpi, ydpi));
    for (long y = 0; y < height && !img.isNull(); ++y)
        for (long x = 0; x < width; ++x) {
            // Rows are stepped by lSync and not by 3 * width, so the drawing stays right if a row
            // carries padding.
            unsigned char* px = Info(img).lpImage + y * Info(img).lSync + 3 * x;
            const Rgb c = colour(x, y);
            px[0] = static_cast<unsigned char>(c.r);
            px[1] = static_cast<unsigned char>(c.g);
            px[2] = static_cast<unsigned char>(c.b);
        }
    return img;
}

Rgb Paper(long, long) { return {230, 230, 230}; }

// A complete set of input for the filter. info points at the setting and result members of the
// same object, so a Settings must stay alive and in place for as long as a filter may use its
// info. result starts at -1, which is none of the answers 0, 1 and 2, so an unwritten result shows
// up.
struct Settings {
    tagDETECTCOLORORGRAYINFO setting{};
    int32_t result = -1;
    CDetectColorOrGray::INFO info{};

    explicit Settings(uint32_t mode = COLOR_OR_GRAY_ANY)
    {
        setting.ulSize = kDetectColorOrGrayInfoSize;
        setting.lSensitivityOfAutoColor = 4;
        setting.ulIntensityOfAutoColor = 1;
        setting.Mode = mode;
        setting.lLength = 0;
        info.ulSize = CDetectColorOrGray::kInfoSize;
        info.pDetectColorOrGrayInfo = &setting;
        // The four byte thresholds reach the gray record unchanged, and ulGrayBlockThreshold below
        // becomes that record's lIntensity. The Records test checks both.
        info.ucBinarizeThreshold = 144;
        info.ucWhiteThreshold = 240;
        info.ucGrayThresholdLow = 89;
        info.ucGrayThresholdHigh = 174;
        info.plResult = &result;
        info.ulGrayBlockThreshold = 1;
    }
    // A copy's info would still point at the setting and result of the object it was copied from.
    Settings(const Settings&) = delete;
};

TEST(ColorOrGrayThresholdBuilder, Construction)
{
    ColorOrGrayThresholdBuilderImp builder;
    EXPECT_EQ(builder.sensitivity(), 1);
    EXPECT_EQ(builder.variant(), 0);
    EXPECT_EQ(builder.getMinSensitivity(), 1);
    EXPECT_EQ(builder.getMaxSensitivity(), 7);
    unsigned char curve[256] = {};
    // Only the return code is checked here, not what the curve does to a table.
    EXPECT_EQ(builder.SetGammaTable(curve, 256), 0);
}

TEST(ColorOrGrayThresholdBuilder, TablesByLevel)
{
    // Spot values written out by hand beside the golden tables, so that a wrong golden file is
    // noticed too. A higher level raises both entries: at 128 they go 7, 33, 63.
    struct Case {
        int level;
        int at128, at255;
    } cases[] = {{1, 7, 56}, {4, 33, 102}, {7, 63, 156}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ColorOrGrayThresholdBuilderImp builder(c.level);
        unsigned char table[256];
        ASSERT_TRUE(builder.BuildThreshold(table, 256));
        EXPECT_EQ(table[128], c.at128);
        EXPECT_EQ(table[255], c.at255);
        // The first 33 entries equal their index at each of the three levels. The table need not
        // rise throughout: at level 1 entry 32 is 32 while entry 128 is only 7.
        for (int i = 0; i <= 32; ++i)
            EXPECT_EQ(table[i], i) << "level " << i;
        const auto& want = GoldenTable(c.level);
        EXPECT_EQ(std::vector<unsigned char>(table, table + 256), std::vector<unsigned char>(want.begin(), want.end()));
    }
}

TEST(ColorOrGrayThresholdBuilder, EveryVariantReadsTheOneRow)
{
    // The light adjustment sets the pipeline's variant word to 1: the
    // table must be the variant-0 one, not a read past the offsets.
    for (int level : {1, 4, 7}) {
        ColorOrGrayThresholdBuilderImp variant0(level, 0);
        ColorOrGrayThresholdBuilderImp variant1(level, 1);
        unsigned char t0[256], t1[256];
        ASSERT_TRUE(variant0.BuildThreshold(t0, 256));
        ASSERT_TRUE(variant1.BuildThreshold(t1, 256));
        EXPECT_EQ(0, std::memcmp(t0, t1, 256)) << level;
        EXPECT_EQ(variant0.getOffsetTable(level), variant1.getOffsetTable(level));
    }
}

TEST(ColorOrGrayThresholdBuilder, Refusals)
{
    unsigned char table[256];
    // 0 and 8 lie just outside the range 1 to 7. The constructor accepts them, and the refusal
    // comes when the table is built.
    for (int level : {0, 8, -1}) {
        ColorOrGrayThresholdBuilderImp builder(level);
        EXPECT_FALSE(builder.BuildThreshold(table, 256)) << level;
    }
    ColorOrGrayThresholdBuilderImp builder(4);
    // The count must be exactly 256, so one entry less is refused even though the buffer is large
    // enough.
    EXPECT_FALSE(builder.BuildThreshold(table, 255));
    EXPECT_FALSE(builder.BuildThreshold(nullptr, 256));

    struct Case {
        int level;
        int rc;
        double offset;
    } cases[] = {{0, 0, 0.16}, {1, 0, 0.005}, {7, 0, 0.38}, {-1, 87, 0}, {8, 259, 0}};
    // GetOffset accepts level 0, which BuildThreshold refuses. A level below the range gives 87
    // and one above it 259. The offset is preset to -1 to show that a refused call leaves the
    // output alone.
    for (const Case& c : cases) {
        double offset = -1;
        EXPECT_EQ(builder.GetOffset(&offset, c.level), c.rc) << c.level;
        if (c.rc == 0)
            EXPECT_DOUBLE_EQ(offset, c.offset) << c.level;
        else
            EXPECT_EQ(offset, -1) << c.level;
    }
    // A null output is allowed and the level is still judged. With level 0 the answer depends on
    // the builder's own level: the level 4 builder above gave 0.16, while the level 9 one gives
    // 259, the same code as an explicit 8.
    EXPECT_EQ(builder.GetOffset(nullptr, 3), 0);
    ColorOrGrayThresholdBuilderImp level9(9);
    EXPECT_EQ(level9.GetOffset(nullptr, 0), 259);
}

// Checks the records as they are filled, without running the colour-mode test. Flags are 0 for the
// 300 x 300 cases and 0x10000005 for the two others. The colour mode is 3 when a builder supplied
// the table and 2 otherwise. Candidates for COLOR_OR_GRAY_ANY are the bits of the two narrower
// modes together, and the unknown mode 3 gives none.
TEST(DetectColorOrGray, Records)
{
    struct Case {
        long xdpi, ydpi;
        uint32_t mode;
        int builderLevel; // 0: no builder
        unsigned long flags, candidates, colourMode;
        // The margin follows the horizontal resolution: the 600 x 200 case expects 47, not a value
        // for 200. The figures agree with 2 mm rounded down, as 600 * 2 / 25.4 is 47.2 and 300 * 2
        // / 25.4 is 23.6.
        long margin;
    } cases[] = {
        {300, 300, COLOR_OR_GRAY_ANY, 0, 0, 0x800081, 2, 23},
        {299, 299, COLOR_OR_GRAY_GRAY, 0, 0x10000005, 0x800080, 2, 23},
        {600, 200, COLOR_OR_GRAY_BINARY, 4, 0x10000005, 0x800001, 3, 47},
        {300, 300, 3, 7, 0, 0, 3, 23},
        {300, 300, COLOR_OR_GRAY_ANY, 8, 0, 0x800081, 2, 23}, // the builder refuses: preset level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xdpi << "x" << c.ydpi << " mode " << c.mode);
        Settings s(c.mode);
        // These values differ from the ones Settings presets (0, 4, 1 and 1), so the checks below
        // can't pass on defaults.
        s.setting.lLength = 25;
        s.setting.lSensitivityOfAutoColor = 5;
        s.setting.ulIntensityOfAutoColor = 3;
        s.info.ulGrayBlockThreshold = 6;
        // Built in each case but attached only for a non-zero level. It has to outlive
        // BuildRecords, because info holds just its address.
        ColorOrGrayThresholdBuilderImp builder(c.builderLevel);
        if (c.builderLevel != 0)
            s.info.pThresholdBuilder = &builder;
        CImg page = Page(40, 30, c.xdpi, c.ydpi, Paper);
        CDetectColorOrGray filter;
        ASSERT_EQ(filter.setInfo(page, &s.info), RTN_OK);
        CDetectColorOrGray::Records r;
        // setInfo has to come first, as the settings reach the records through it. The 5 is the
        // command expected in ulCommand.
        filter.BuildRecords(QorRecordOf(page), 5, r);

        EXPECT_EQ(r.color.ulSize, sizeof(tagDETECT_COLOR_INFO));
        EXPECT_EQ(r.color.ulCommand, 5u);
        EXPECT_EQ(r.color.lWidth, 40);
        EXPECT_EQ(r.color.lHeight, 30);
        EXPECT_EQ(r.color.lXResolution, c.xdpi);
        EXPECT_EQ(r.color.lYResolution, c.ydpi);
        EXPECT_EQ(r.color.lSensitivity, 5);
        EXPECT_EQ(r.color.ulIntensity, 3u);
        EXPECT_EQ(r.color.ulReserved2, 0u);
        EXPECT_EQ(r.color.lLength, 25);
        EXPECT_EQ(r.color.lTop, 0);
        EXPECT_EQ(r.color.ulMode, c.colourMode);
        EXPECT_EQ(r.color.ulFlags, c.flags);
        EXPECT_EQ(r.color.pHandle, nullptr);
        EXPECT_EQ(r.color.bColorImage, 0);
        // The threshold bytes are compared only when the builder's table was taken. In the other
        // cases the preset level decides and the table is not examined.
        if (c.colourMode == 3) {
            const auto& want = GoldenTable(c.builderLevel);
            EXPECT_EQ(0, std::memcmp(r.color.ucThreshold, want.data(), 256));
        }

        EXPECT_EQ(r.gray.ulSize, sizeof(tagDETECT_GRAY_INFO));
        EXPECT_EQ(r.gray.lWidth, 40);
        EXPECT_EQ(r.gray.lHeight, 30);
        EXPECT_EQ(r.gray.lXResolution, c.xdpi);
        EXPECT_EQ(r.gray.lYResolution, c.ydpi);
        EXPECT_EQ(r.gray.ucBinarizeThreshold, 144);
        EXPECT_EQ(r.gray.ucWhiteThreshold, 240);
        EXPECT_EQ(r.gray.ucGrayThreshold1, 89);
        EXPECT_EQ(r.gray.ucGrayThreshold2, 174);
        EXPECT_EQ(r.gray.lIntensity, 6);
        EXPECT_EQ(r.gray.lLength, 25);
        EXPECT_EQ(r.gray.lTop, 0);
        EXPECT_EQ(r.gray.lLeftMargin, c.margin);
        EXPECT_EQ(r.gray.lRightMargin, c.margin);

        EXPECT_EQ(r.mode.ulSize, sizeof(tagDETECT_COLOR_MODE_INFO));
        EXPECT_EQ(r.mode.ulCandidateModes, c.candidates);
        EXPECT_EQ(r.mode.ulResultMode, 0u);
        // The mode record points at its two neighbours inside r, so a copy of r would still refer
        // to this one.
        EXPECT_EQ(r.mode.pDetectColorInfo, &r.color);
        EXPECT_EQ(r.mode.pDetectGrayInfo, &r.gray);
    }
}

TEST(DetectColorOrGray, ResultCodes)
{
    // Only -2 is reported as lack of memory. -1 and -3 to -7 are parameter errors, and anything
    // else listed, positive values included, becomes RTN_DEBUG. The last two constants are
    // negative where long has 32 bits and positive where it has 64, and must map alike on both.
    struct Case {
        long result;
        RTN rtn;
    } cases[] = {
        {0, RTN_OK},
        {-1, RTN_PAR},
        {-2, RTN_NOMEM},
        {-3, RTN_PAR},
        {-4, RTN_PAR},
        {-5, RTN_PAR},
        {-6, RTN_PAR},
        {-7, RTN_PAR},
        {-8, RTN_DEBUG},
        {1, RTN_DEBUG},
        {static_cast<long>(0x80000002UL), RTN_DEBUG},
        {static_cast<long>(0x80000003UL), RTN_DEBUG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDetectColorOrGray::MapDetectResult(c.result), c.rtn) << c.result;

    // The result comes from the highest known bit: 0x800000 gives 0, 0x80 gives 1 and 0x1 gives 2.
    // So 0x81 is 1 and 0x800001 is 0. A mask with none of these bits, such as 0 or 0x2, falls back
    // to 0, colour.
    struct Mask {
        unsigned long mask;
        int32_t result;
    } masks[] = {
        {0x800000, 0}, {0x800081, 0}, {0x800001, 0}, {0x80, 1}, {0x81, 1}, {0x1, 2}, {0, 0}, {0x2, 0},
    };
    for (const Mask& m : masks)
        EXPECT_EQ(CDetectColorOrGray::ResultOfMode(m.mask), m.result) << std::hex << m.mask;
}

TEST(DetectColorOrGray, DecisionsOfTheColourModeTest)
{
    // 96 x 96 at 150 dpi: the colour test looks at 48 x 48 at 75 dpi, the
    // gray test inside 11 pixels at each side.
    auto gradient = [](long x, long) {
        // Spreads the 96 columns over the full range: x = 0 gives 0, x = 1 gives 2 and x = 95
        // gives 255.
        const int v = static_cast<int>(x * 255 / 95);
        return Rgb{v, v, v};
    };
    auto patches = [](long x, long y) {
        if (x >= 20 && x < 60 && y >= 20 && y < 60)
            return Rgb{220, 30, 30};
        if (x >= 30 && x < 80 && y >= 70 && y < 90)
            return Rgb{30, 40, 210};
        return Rgb{230, 230, 230};
    };
    auto text = [](long x, long y) {
        const bool stroke = (y % 12 < 7) && (x % 9 < 2 || y % 12 == 3);
        return stroke ? Rgb{20, 20, 20} : Rgb{230, 230, 230};
    };
    struct Case {
        const char* what;
        std::function<Rgb(long, long)> draw;
        uint32_t mode;
        bool builder;
        int32_t result;
    } cases[] = {
        {"gray gradient", gradient, COLOR_OR_GRAY_ANY, false, COLOR_OR_GRAY_RESULT_GRAY},
        {"colour patches", patches, COLOR_OR_GRAY_ANY, false, COLOR_OR_GRAY_RESULT_COLOR},
        {"colour patches, table", patches, COLOR_OR_GRAY_ANY, true, COLOR_OR_GRAY_RESULT_COLOR},
        {"black text on white", text, COLOR_OR_GRAY_ANY, false, COLOR_OR_GRAY_RESULT_BINARY},
        // Without binary among the candidates text is gray; without gray
        // a gradient is binary.
        {"text, colour or gray", text, COLOR_OR_GRAY_GRAY, false, COLOR_OR_GRAY_RESULT_GRAY},
        {"gradient, colour or binary", gradient, COLOR_OR_GRAY_BINARY, false, COLOR_OR_GRAY_RESULT_BINARY},
        {"patches, colour or binary", patches, COLOR_OR_GRAY_BINARY, true, COLOR_OR_GRAY_RESULT_COLOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings s(c.mode);
        ColorOrGrayThresholdBuilderImp builder(4);
        if (c.builder)
            s.info.pThresholdBuilder = &builder;
        CImg page = Page(96, 96, 150, 150, c.draw);
        CImg before(page);
        CDetectColorOrGray filter;
        EXPECT_EQ(filter.IPInterface(page, &s.info), RTN_OK);
        EXPECT_EQ(s.result, c.result);
        EXPECT_EQ(0, std::memcmp(Info(page).lpImage, Info(before).lpImage, Info(page).tImageSize));
    }
}

TEST(DetectColorOrGray, WholePageThroughTheGatheringController)
{
    auto patches = [](long x, long y) {
        return x >= 20 && x < 60 && y >= 20 && y < 80 ? Rgb{220, 30, 30} : Rgb{230, 230, 230};
    };
    CImg page = Page(96, 96, 150, 150, patches);
    Settings s;
    CIPController<CDetectColorOrGray> controller;
    long line = 0;
    const long rows[] = {40, 30, 26};
    const tagIMAGESTATE states[] = {IMAGE_STATE_FIRST, IMAGE_STATE_MIDDLE, IMAGE_STATE_LAST};
    CImg out;
    for (int b = 0; b < 3; ++b) {
        // Adding line turns the band's own y into the page's y. The lambda sees line by reference,
        // so line may only advance after the band is drawn.
        CImg band = Page(96, rows[b], 150, 150, [&](long x, long y) { return patches(x, y + line); });
        EXPECT_EQ(RunStep(controller, IP_MODE_WHOLE_PAGE, band, &s.info, states[b]), RTN_OK) << b;
        line += rows[b];
        // The controller gives the gathered page back through the last band, which is why that one
        // is expected to have 96 lines and not 26. It is attached to out because band ends with
        // the loop pass.
        if (b == 2)
            out.attachImg(band);
    }
    EXPECT_EQ(s.result, COLOR_OR_GRAY_RESULT_COLOR);
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(Info(out).lHeight, 96);
    EXPECT_EQ(0, std::memcmp(Info(out).lpImage, Info(page).lpImage, Info(page).tImageSize));

    CDetectColorOrGray filter;
    EXPECT_STREQ(filter.getName(), "DetectColorOrGray");
    // The band entry points are refused, so a page in bands needs the gathering controller used
    // above.
    EXPECT_EQ(filter.IPFirst(page), RTN_NOSPT);
    EXPECT_EQ(filter.IPMiddle(page), RTN_NOSPT);
    EXPECT_EQ(filter.IPLast(page), RTN_NOSPT);
}

TEST(DetectColorOrGray, Refusals)
{
    CImg page = Page(32, 32, 150, 150, Paper);
    Settings s;
    // One byte larger than the record, so that the size claimed by the longer case is backed by
    // real storage.
    struct Bytes {
        unsigned char b[CDetectColorOrGray::kInfoSize + 1];
    };
    auto withSize = [&](uint32_t size) {
        Bytes bytes{};
        std::memcpy(bytes.b, &s.info, sizeof(s.info));
        // Overwrites the first four bytes of the copied record, which relies on the size being its
        // first field. The pointers in the copy still lead to s.
        std::memcpy(bytes.b, &size, sizeof(size));
        return bytes;
    };
    Bytes shorter = withSize(CDetectColorOrGray::kInfoSize - 1);
    Bytes longer = withSize(CDetectColorOrGray::kInfoSize + 1);
    CDetectColorOrGray::INFO noSetting = s.info;
    noSetting.pDetectColorOrGrayInfo = nullptr;
    CDetectColorOrGray::INFO noResult = s.info;
    noResult.plResult = nullptr;
    struct Case {
        const char* what;
        void* record;
    } cases[] = {
        {"null record", nullptr},          {"one byte short", shorter.b}, {"one byte long", longer.b},
        {"no setting record", &noSetting}, {"no result word", &noResult},
    };
    for (const Case& c : cases) {
        // A new filter for each record, so that IP can't work from one accepted earlier.
        CDetectColorOrGray filter;
        EXPECT_EQ(filter.setInfo(page, c.record), RTN_PAR) << c.what;
        EXPECT_EQ(filter.setInfoFirst(page, c.record), RTN_PAR) << c.what;
        // Nothing taken: the decision has no record to work from.
        EXPECT_EQ(filter.IP(page), RTN_PAR) << c.what;
    }

    // Images the test cannot take: the colour page is kept and reported.
    struct Image {
        const char* what;
        long bps, spp;
        unsigned long order;
        long extraLines;
    } images[] = {
        {"gray", 8, 1, IMG_ORDER_PIXEL, 0},
        {"line-order colour", 8, 3, IMG_ORDER_LINE, 0},
        {"binary", 1, 1, IMG_ORDER_PIXEL, 0},
        {"a buffer short of its lines", 8, 3, IMG_ORDER_PIXEL, 5},
    };
    for (const Image& c : images) {
        CImg img;
        ASSERT_TRUE(img.createImg(32, 32, c.bps, c.spp, c.order, 150, 150));
        // Only the header grows: it claims 37 lines over a buffer made for 32, and the filter has
        // to notice before reading that far.
        Info(img).lHeight += c.extraLines;
        CDetectColorOrGray filter;
        // 7 is no valid answer, so the check below proves that the filter wrote colour itself even
        // though it returned an error.
        s.result = 7;
        // setInfo accepts these images because only the record is judged there. The image is
        // refused in IP.
        ASSERT_EQ(filter.setInfo(img, &s.info), RTN_OK);
        EXPECT_EQ(filter.IP(img), RTN_DEBUG) << c.what;
        EXPECT_EQ(s.result, COLOR_OR_GRAY_RESULT_COLOR) << c.what;
    }

    // An unknown candidate set: the test refuses, the page stays colour.
    Settings unknown(3);
    unknown.result = 7;
    CDetectColorOrGray filter;
    EXPECT_EQ(filter.IPInterface(page, &unknown.info), RTN_DEBUG);
    EXPECT_EQ(unknown.result, COLOR_OR_GRAY_RESULT_COLOR);

    // A page without lines has nothing to decide.
    CImg empty;
    // The marker is set again to show that the empty page, too, gets colour written as its result,
    // this time with RTN_OK.
    s.result = 7;
    EXPECT_EQ(filter.IPInterface(empty, &s.info), RTN_OK);
    EXPECT_EQ(s.result, COLOR_OR_GRAY_RESULT_COLOR);
}

} // namespace color_or_gray_test
