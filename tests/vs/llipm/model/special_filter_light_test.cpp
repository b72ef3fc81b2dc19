// The pipeline's light adjustment through its entry functions: calibration
// scans as the scanner sends them (raw 8-bit lines of one side, or of both
// sides side by side) made into one-line 16-bit images of their column
// means and run through the calibration steps (LED levels from
// adjust_light_golden.py); the shading data of a side with and without
// light curves; the adjustment record's dump and the shading-data dumps;
// scans without lines; and null handles and records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "llipm/calibration/AdjustLight.h"
#include "llipm/calibration/Shading.h"
#include "llipm/model/SpecialFilter.h"
#include "support/TempRoot.h"
#include "vs/Tamor_LLiPm/ModelEntries.h"
#include "vs/support/AdjustLightScans.h"
#include "vs/support/FilterTestKit.h"
#include "vs/support/LightCurveBlock.h"

using Qor::IMG_ORDER_JPEG;
using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

// A named namespace: the file builds in one unit with other pipeline tests.
namespace light_entries {

using filterkit::Bytes;
using filterkit::Data;
using filterkit::Info;
using lightkit::Samples;
using lightkit::Scan;

constexpr long kDpi = 300;

// The pipeline with its shading filters and variant word open.
class OpenFilter : public CSpecialFilter {
public:
    using CSpecialFilter::m_lVariant;
    using CSpecialFilter::m_shading;
};

// The three lines of a raw scan are the scan's samples less 1, as they are,
// and plus 2: their truncated mean is the scan again.
constexpr int kLineOffsets[] = {-1, 0, 2};
constexpr long kLines = 3;

// A raw 8-bit colour scan of the sides one beside the other, as the scanner
// sends it.
void RawScan(CImg& img, const std::vector<Scan>& sides, unsigned long order)
{
    const long n = static_cast<long>(sides[0].r.size());
    const long width = n * static_cast<long>(sides.size());
    ASSERT_TRUE(img.createImg(width, kLines, 8, 3, order, kDpi, kDpi));
    ASSERT_FALSE(img.isNull());
    const tagIMAGEINFO& i = Info(img);
    for (long y = 0; y < kLines; ++y)
        for (size_t s = 0; s < sides.size(); ++s)
            for (long k = 0; k < 3; ++k) {
                const Samples& c = k == 0 ? sides[s].r : k == 1 ? sides[s].g : sides[s].b;
                for (long j = 0; j < n; ++j) {
                    const long x = static_cast<long>(s) * n + j;
                    const long at = order == IMG_ORDER_LINE ? (y * 3 + k) * i.lSync + x : y * i.lSync + 3 * x + k;
                    i.lpImage[at] = static_cast<unsigned char>(c[j] + kLineOffsets[y]);
                }
            }
}

Scan Flat(unsigned short v) { return {{v, v, v, v}, {v, v, v, v}, {v, v, v, v}}; }

// Sample j of colour k of the first line of a 16-bit image.
unsigned short At(CImg& img, long j, long k)
{
    const tagIMAGEINFO& i = Info(img);
    const long at = i.ulRGBOrder == IMG_ORDER_LINE ? k * i.lSync + 2 * j : 2 * (3 * j + k);
    unsigned short v;
    std::memcpy(&v, i.lpImage + at, sizeof v);
    return v;
}

// A one-line colour image holding scan, in order.
void ExpectLine(CImg& img, const Scan& scan, unsigned long order)
{
    ASSERT_FALSE(img.isNull());
    const tagIMAGEINFO& i = Info(img);
    EXPECT_EQ(1, i.lHeight);
    EXPECT_EQ(static_cast<long>(scan.r.size()), i.lWidth);
    EXPECT_EQ(16, i.lBps);
    EXPECT_EQ(3, i.lSpp);
    EXPECT_EQ(order, i.ulRGBOrder);
    EXPECT_EQ(kDpi, i.lXResolution);
    for (long j = 0; j < i.lWidth; ++j) {
        EXPECT_EQ(scan.r[j], At(img, j, 0)) << "red " << j;
        EXPECT_EQ(scan.g[j], At(img, j, 1)) << "green " << j;
        EXPECT_EQ(scan.b[j], At(img, j, 2)) << "blue " << j;
    }
}

tagADJUSTINFO Record(bool duplex) { return lightkit::Record(duplex, kDpi, 0, 0, 0); }

// A one-line 16-bit image of the samples given, all in one plane run
// (gray, or colour in the order given).
void Line16(CImg& img, const Samples& samples, long spp, unsigned long order)
{
    const long width = static_cast<long>(samples.size()) / spp;
    ASSERT_TRUE(img.createImg(width, 1, 16, spp, order, kDpi, kDpi));
    ASSERT_FALSE(img.isNull());
    for (size_t s = 0; s < samples.size(); ++s) {
        const long k = order == IMG_ORDER_LINE ? static_cast<long>(s) / width : 0;
        const long j = order == IMG_ORDER_LINE ? static_cast<long>(s) % width : static_cast<long>(s);
        std::memcpy(Info(img).lpImage + k * Info(img).lSync + 2 * j, &samples[s], 2);
    }
}

void Line8(CImg& img, const Bytes& samples)
{
    ASSERT_TRUE(img.createImg(static_cast<long>(samples.size()), 1, 8, 1, IMG_ORDER_PIXEL, kDpi, kDpi));
    std::memcpy(Info(img).lpImage, samples.data(), samples.size());
}

// Every test in a private root with the image-side log on (it opens with
// the next pipeline made).
class LightEntriesTest : public testing::Test {
protected:
    LightEntriesTest() { qortest::Touch(root("/tmp/LLiPm.log")); }
    std::vector<std::string> Lines(const std::string& fixed)
    {
        if (!std::filesystem::exists(root(fixed)))
            return {};
        return qortest::ReadLines(root(fixed));
    }
    int Count(const std::string& line)
    {
        int n = 0;
        for (const std::string& l : Lines("/tmp/LLiPm.log"))
            n += l == line;
        return n;
    }
    qortest::TempRoot root;
};

// Each side's scan becomes one line of its column means, in the scan's
// order; without bDuplex the back image is not touched.
TEST_F(LightEntriesTest, LastMakesOneLineOfColumnMeans)
{
    using lightkit::kLightDark;
    using lightkit::kReference;
    for (bool duplex : {false, true})
        for (unsigned long order : {IMG_ORDER_PIXEL, IMG_ORDER_LINE}) {
            SCOPED_TRACE(testing::Message() << "duplex " << duplex << " order " << order);
            CImg in, out, back;
            if (duplex)
                RawScan(in, {kReference, kLightDark}, order);
            else
                RawScan(in, {kReference}, order);
            Line8(back, {1, 2, 3});
            const Bytes untouched = Data(back);
            tagADJUSTINFO info = Record(duplex);
            const tagADJUSTINFO before = info;
            ASSERT_EQ(RTN_OK, AdjustLightLast(out, back, in, &info));
            EXPECT_TRUE(in.isNull());
            ExpectLine(out, kReference, order);
            if (duplex)
                ExpectLine(back, kLightDark, order);
            else
                EXPECT_EQ(untouched, Data(back));
            EXPECT_EQ(0, std::memcmp(&before, &info, sizeof info)) << "the record is only read";
        }
}

// The calibration on raw scans of both sides: the same steps and LED levels
// as on one-line images (adjust_light_golden.py, light source 0).
TEST_F(LightEntriesTest, FirstAndNextRunTheCalibration)
{
    tagADJUSTINFO info = Record(true);
    EXPECT_EQ(0, AdjustLightFirst(&info, 0)) << "variant 0";
    EXPECT_EQ(102, info.FrontAdjustInfo.Offset1);
    EXPECT_EQ(255, info.ScanInfo[0]);

    const Scan steps[] = {Flat(8), lightkit::kDark, lightkit::kSaturate, lightkit::kLightDark, lightkit::kReference};
    for (const Scan& scan : steps) {
        CImg in;
        RawScan(in, {scan, scan}, IMG_ORDER_PIXEL);
        ASSERT_EQ(RTN_OK, AdjustLightNext(in, &info));
        EXPECT_EQ(254, info.ScanInfo[0]);
        EXPECT_EQ(254, info.ScanInfo[1]);
        EXPECT_EQ(0, info.bFinished);
    }
    EXPECT_EQ(102, info.FrontAdjustInfo.Offset1) << "a darkest sample of 8 keeps the offset";
    for (const tagADJUSTDATA* d : {&info.FrontAdjustInfo, &info.BackAdjustInfo}) {
        EXPECT_EQ(427, d->RedLED);
        EXPECT_EQ(240, d->GreenLED);
        EXPECT_EQ(284, d->BlueLED);
    }

    CImg gain;
    RawScan(gain, {Flat(50), Flat(50)}, IMG_ORDER_PIXEL);
    ASSERT_EQ(RTN_OK, AdjustLightNext(gain, &info));
    EXPECT_EQ(255, info.ScanInfo[0]);
    EXPECT_EQ(0, info.bFinished);

    CImg offset;
    RawScan(offset, {Flat(8), Flat(8)}, IMG_ORDER_PIXEL);
    ASSERT_EQ(RTN_OK, AdjustLightNext(offset, &info));
    EXPECT_EQ(243, info.ScanInfo[0]);
    EXPECT_EQ(243, info.ScanInfo[1]);
    EXPECT_EQ(1, info.bFinished);
    EXPECT_EQ(427, info.BackAdjustInfo.RedLED);

    const tagADJUSTINFO done = info;
    CImg after;
    RawScan(after, {Flat(8), Flat(8)}, IMG_ORDER_PIXEL);
    EXPECT_EQ(RTN_DEBUG, AdjustLightNext(after, &info));
    EXPECT_EQ(0, std::memcmp(&done, &info, sizeof info));
}

// A scan without lines has no column means: RTN_PAR, and nothing moves.
TEST_F(LightEntriesTest, ScanWithoutLinesIsRefused)
{
    tagADJUSTINFO info = Record(false);
    ASSERT_EQ(0, AdjustLightFirst(&info, 0));
    const tagADJUSTINFO started = info;
    CImg empty, out, back;
    Line8(out, {9, 9});
    const Bytes kept = Data(out);
    EXPECT_EQ(RTN_PAR, AdjustLightLast(out, back, empty, &info));
    EXPECT_EQ(kept, Data(out));
    EXPECT_EQ(RTN_PAR, AdjustLightNext(empty, &info));
    EXPECT_EQ(0, std::memcmp(&started, &info, sizeof info)) << "the step is not counted";
    CImg first;
    RawScan(first, {Flat(8)}, IMG_ORDER_PIXEL);
    EXPECT_EQ(RTN_OK, AdjustLightNext(first, &info)) << "the first step can still run";
    EXPECT_EQ(254, info.ScanInfo[0]);
}

// Images the one-line cut refuses are left as they were; one it cannot
// make room for gives RTN_NOMEM.
TEST_F(LightEntriesTest, OneLineCutRefusesImagesItCannotRead)
{
    struct Case {
        const char* what;
        void (*spoil)(tagIMAGEINFO&);
        RTN expected;
    };
    const Case cases[] = {
        {"no lines", [](tagIMAGEINFO& i) { i.lHeight = 0; }, RTN_PAR},
        {"a JPEG stream", [](tagIMAGEINFO& i) { i.ulRGBOrder = IMG_ORDER_JPEG; }, RTN_PAR},
        {"lines past the buffer", [](tagIMAGEINFO& i) { i.lHeight = 40; }, RTN_PAR},
        {"columns past the line", [](tagIMAGEINFO& i) { i.lWidth = 9; }, RTN_PAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenFilter f;
        CImg img;
        Line8(img, {10, 20, 30, 40});
        c.spoil(Info(img));
        const tagIMAGEINFO record = Info(img);
        const Bytes pixels = Data(img);
        EXPECT_EQ(c.expected, f.execMackOneLineImage(img));
        EXPECT_EQ(0, std::memcmp(&record, &Info(img), sizeof record));
        EXPECT_EQ(pixels, Data(img));
    }

    OpenFilter f;
    CImg img;
    ASSERT_TRUE(img.createImg(4, 3, 16, 1, IMG_ORDER_PIXEL, kDpi, kDpi));
    const Bytes pixels = Data(img);
    ImgFailAllocationForTest(1);
    EXPECT_EQ(RTN_NOMEM, f.execMackOneLineImage(img));
    ImgFailAllocationForTest(0);
    EXPECT_EQ(3, Info(img).lHeight);
    EXPECT_EQ(pixels, Data(img));
}

// Value 2 chooses the model's second variant for the pipeline; other values
// keep the one in force.
TEST_F(LightEntriesTest, FirstSetsThePipelineVariant)
{
    OpenFilter f;
    tagADJUSTINFO info = Record(false);
    EXPECT_EQ(0, f.AdjustLightFirst(&info, 0));
    EXPECT_EQ(0, f.m_lVariant);
    EXPECT_EQ(1, f.AdjustLightFirst(&info, 2));
    EXPECT_EQ(1, f.m_lVariant);
    EXPECT_EQ(1, f.AdjustLightFirst(&info, 0));
    EXPECT_EQ(1, f.m_lVariant);
}

// The platen colour the side's shading filter keeps: the white line's mean,
// after the light curves when a usable block comes; a block that cannot be
// used is logged and the line taken as it is.  The caller's lines stay.
TEST_F(LightEntriesTest, ShadingDataWithAndWithoutLightCurves)
{
    lightkit::Curve gray;
    gray.channels = 1;
    gray.values.assign(gray.points, 50); // 100 + (200 - 100) x 50 / 100
    const lightkit::Made made = lightkit::MakeBlock({gray});
    struct Case {
        const char* what;
        bool block;
        unsigned long length;
        tagSIDE side;
        unsigned short platen;
        int notLoaded;
    };
    const Case cases[] = {
        {"no block", false, 0, SIDE_FRONT, 200, 0},
        {"a curve of the side", true, lightkit::kBlock, SIDE_FRONT, 150, 0},
        {"no curve of the side", true, lightkit::kBlock, SIDE_BACK, 200, 1},
        {"a block one byte short", true, lightkit::kBlock - 1, SIDE_FRONT, 200, 1},
        {"a length without a block", false, lightkit::kBlock, SIDE_FRONT, 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = std::make_unique<OpenFilter>();
        CImg white, black;
        Line16(white, {200, 200, 200, 200}, 1, IMG_ORDER_PIXEL);
        Line16(black, {100, 100, 100, 100}, 1, IMG_ORDER_PIXEL);
        const Bytes whiteBefore = Data(white), blackBefore = Data(black);
        lightkit::Block block = made.block;
        tagADJUSTINFO info = Record(false);
        ASSERT_EQ(RTN_OK,
                  AdjustLightFix(f.get(), white, black, &info, c.side, c.block ? block.data() : nullptr, c.length));
        ASSERT_NE(nullptr, f->m_shading[c.side].filter());
        EXPECT_EQ(c.platen, f->m_shading[c.side].filter()->platenColor().usGray);
        EXPECT_EQ(nullptr, f->m_shading[1 - c.side].filter()) << "only the side's filter is made";
        EXPECT_EQ(whiteBefore, Data(white));
        EXPECT_EQ(blackBefore, Data(black));
        f.reset(); // the log is written out when its last pipeline goes
        EXPECT_EQ(c.notLoaded, Count("AdjustLightCurve data is not loaded."));
    }

    // The process-wide pipeline takes the same call.
    CImg white, black;
    Line16(white, {200, 200}, 1, IMG_ORDER_PIXEL);
    Line16(black, {100, 100}, 1, IMG_ORDER_PIXEL);
    tagADJUSTINFO info = Record(false);
    EXPECT_EQ(RTN_OK, AdjustLightFix(white, black, &info, SIDE_FRONT, nullptr, 0));
}

// With /tmp/ShadingDebug present, the first lines of the side's white and
// black lines go to their files, one value a line (a colour line in line
// order plane after plane); a record that lies about its buffer writes
// nothing.  Without the switch no file is made.
TEST_F(LightEntriesTest, ShadingDumpsFollowTheSwitch)
{
    const char* const names[] = {"/tmp/Front_White_ShadingData.log", "/tmp/Front_Black_ShadingData.log",
                                 "/tmp/Back_White_ShadingData.log", "/tmp/Back_Black_ShadingData.log"};
    using Texts = std::vector<std::string>;
    struct Case {
        const char* what;
        bool on;
        tagSIDE side;
        void (*make)(CImg& white, CImg& black);
        RTN expected;
        Texts white, black;
    };
    const Case cases[] = {
        {"front: gray white, colour black in line order",
         true,
         SIDE_FRONT,
         [](CImg& w, CImg& b) {
             Line16(w, {200, 201, 202, 203}, 1, IMG_ORDER_PIXEL);
             Line16(b, {1, 2, 3, 4, 5, 6}, 3, IMG_ORDER_LINE);
         },
         RTN_OK,
         {"200", "201", "202", "203"},
         {"1", "2", "3", "4", "5", "6"}},
        {"back: colour white in pixel order, 8-bit black",
         true,
         SIDE_BACK,
         [](CImg& w, CImg& b) {
             Line16(w, {10, 11, 12, 13, 14, 15}, 3, IMG_ORDER_PIXEL);
             Line8(b, {7, 8});
         },
         RTN_OK,
         {"10", "11", "12", "13", "14", "15"},
         {"7", "8"}},
        {"a white line wider than its buffer",
         true,
         SIDE_FRONT,
         [](CImg& w, CImg& b) {
             Line16(w, {200, 200}, 1, IMG_ORDER_PIXEL);
             Info(w).lWidth = 1000;
             Line8(b, {7, 8});
         },
         RTN_PAR,
         {},
         {"7", "8"}},
        {"switch off",
         false,
         SIDE_FRONT,
         [](CImg& w, CImg& b) {
             Line16(w, {200, 200}, 1, IMG_ORDER_PIXEL);
             Line8(b, {7, 8});
         },
         RTN_OK,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.on)
            qortest::Touch(root("/tmp/ShadingDebug"));
        else
            std::filesystem::remove(root("/tmp/ShadingDebug"));
        OpenFilter f;
        CImg white, black;
        c.make(white, black);
        tagADJUSTINFO info = Record(false);
        EXPECT_EQ(c.expected, AdjustLightFix(&f, white, black, &info, c.side, nullptr, 0));
        const int first = c.side == SIDE_BACK ? 2 : 0;
        for (int n = 0; n < 4; ++n) {
            const bool made = c.on && (n == first || n == first + 1);
            EXPECT_EQ(made, std::filesystem::exists(root(names[n]))) << names[n];
        }
        if (c.on) {
            EXPECT_EQ(c.white, Lines(names[first]));
            EXPECT_EQ(c.black, Lines(names[first + 1]));
        }
        for (const char* name : names)
            std::filesystem::remove(root(name));
    }
}

// The record as each call got it, field by field, before the call changed
// it; 32-bit values as unsigned, the two code bytes as one 16-bit value.
TEST_F(LightEntriesTest, EachCallDumpsTheRecord)
{
    auto logOn = std::make_unique<OpenFilter>(); // a new pipeline opens the log
    tagADJUSTINFO info{};
    info.ulSize = sizeof info;
    info.bDuplex = 0;
    info.lXResolution = 600;
    info.ScanMode = 2;
    info.FrontLightSorce = 3;
    info.BackLightSorce = -1;
    info.FrontAdjustInfo = {4, 0, 0, 5, 6, 0, 0, 7, 800, 900, 1000, 11, 12, 13};
    info.BackAdjustInfo = {14, 0, 0, 15, 16, 0, 0, 17, 1800, 1900, 2000, 21, 22, 65535};
    info.ScanInfo[0] = 0x01;
    info.ScanInfo[1] = 0x02;
    const tagADJUSTINFO given = info;
    ASSERT_EQ(0, AdjustLightFirst(&info, 0));
    // Next and Last dump it too, also when their scan is refused.
    CImg empty, out, back;
    EXPECT_EQ(RTN_PAR, AdjustLightNext(empty, &info));
    EXPECT_EQ(RTN_PAR, AdjustLightLast(out, back, empty, &info));
    logOn.reset(); // the log is written out when its last pipeline goes
    EXPECT_EQ(3, Count("<ADJUSTINFO>"));
    EXPECT_EQ(3, Count("</ADJUSTINFO>"));

    struct Field {
        const char* format;
        unsigned value;
    };
    const Field fields[] = {
        {"    .bDuplex                    %10u", 0},           {"    .lXResolution               %10u", 600},
        {"    .ScanMode                   %10u", 2},           {"    .FrontLightSorce            %10u", 3},
        {"    .BackLightSorce             %10u", 4294967295u}, {"    .FrontAdjustInfo.Gain1      %10u", 4},
        {"    .FrontAdjustInfo.Reserved1  %10u", 5},           {"    .FrontAdjustInfo.Offset1    %10u", 6},
        {"    .FrontAdjustInfo.Reserved2  %10u", 7},           {"    .FrontAdjustInfo.RedLED     %10u", 800},
        {"    .FrontAdjustInfo.GreenLED   %10u", 900},         {"    .FrontAdjustInfo.BlueLED    %10u", 1000},
        {"    .FrontAdjustInfo.Reserved3  %10u", 11},          {"    .FrontAdjustInfo.Reserved4  %10u", 12},
        {"    .FrontAdjustInfo.Reserved5  %10u", 13},          {"    .BackAdjustInfo.Gain1       %10u", 14},
        {"    .BackAdjustInfo.Reserved1   %10u", 15},          {"    .BackAdjustInfo.Offset1     %10u", 16},
        {"    .BackAdjustInfo.Reserved2   %10u", 17},          {"    .BackAdjustInfo.RedLED      %10u", 1800},
        {"    .BackAdjustInfo.GreenLED    %10u", 1900},        {"    .BackAdjustInfo.BlueLED     %10u", 2000},
        {"    .BackAdjustInfo.Reserved3   %10u", 21},          {"    .BackAdjustInfo.Reserved4   %10u", 22},
        {"    .BackAdjustInfo.Reserved5   %10u", 65535},       {"    .ScanInfo\t                 %10u", 0x0201},
    };
    std::vector<std::string> expected = {"<ADJUSTINFO>"};
    for (const Field& field : fields) {
        char line[128];
        std::snprintf(line, sizeof line, field.format, field.value);
        expected.push_back(line);
    }
    expected.push_back("</ADJUSTINFO>");
    const std::vector<std::string> lines = Lines("/tmp/LLiPm.log");
    auto start = std::find(lines.begin(), lines.end(), "<ADJUSTINFO>");
    ASSERT_NE(lines.end(), start);
    ASSERT_GE(lines.end() - start, static_cast<long>(expected.size()));
    EXPECT_EQ(expected, std::vector<std::string>(start, start + expected.size()));
    EXPECT_EQ(102, info.FrontAdjustInfo.Offset1) << "dumped before the start changed it";
    EXPECT_NE(given.FrontAdjustInfo.Offset1, info.FrontAdjustInfo.Offset1);
}

// A null handle, record or side the pipeline does not have: RTN_PAR before
// anything happens (nothing dumped, no image touched).
TEST_F(LightEntriesTest, NullHandleRecordOrUnknownSide)
{
    auto f = std::make_unique<OpenFilter>(); // opens the log
    CImg white, black, in, out, back;
    Line16(white, {200, 200}, 1, IMG_ORDER_PIXEL);
    Line16(black, {100, 100}, 1, IMG_ORDER_PIXEL);
    RawScan(in, {Flat(8)}, IMG_ORDER_PIXEL);
    Line8(out, {5});
    const Bytes whiteBefore = Data(white), inBefore = Data(in), outBefore = Data(out);
    tagADJUSTINFO info = Record(false);
    const RTN results[] = {
        AdjustLightFix(nullptr, white, black, &info, SIDE_FRONT, nullptr, 0),
        AdjustLightFix(f.get(), white, black, nullptr, SIDE_FRONT, nullptr, 0),
        AdjustLightFix(f.get(), white, black, &info, static_cast<tagSIDE>(2), nullptr, 0),
        AdjustLightFix(white, black, nullptr, SIDE_FRONT, nullptr, 0),
        AdjustLightFirst(nullptr, 2),
        AdjustLightNext(in, nullptr),
        AdjustLightLast(out, back, in, nullptr),
    };
    for (RTN r : results)
        EXPECT_EQ(RTN_PAR, r);
    EXPECT_EQ(nullptr, f->m_shading[0].filter());
    EXPECT_EQ(nullptr, f->m_shading[1].filter());
    f.reset(); // the log is written out when its last pipeline goes
    EXPECT_EQ(whiteBefore, Data(white));
    EXPECT_EQ(inBefore, Data(in));
    EXPECT_EQ(outBefore, Data(out));
    EXPECT_TRUE(back.isNull());
    EXPECT_EQ(0, Count("<ADJUSTINFO>"));
}

} // namespace light_entries
