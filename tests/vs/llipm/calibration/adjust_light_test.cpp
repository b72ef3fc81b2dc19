// Light adjustment: the calibration steps in order on generated 16-bit
// lines, the LED registers they decide (golden values from
// adjust_light_golden.py), the offset register, the register limit, the
// LEDs each light source keeps, and the images and records a step refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "llipm/calibration/AdjustLight.h"
#include "vs/support/AdjustLightScans.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

// A namespace of the file's own: it builds in one unit with other tests.
namespace adjust_light_test {

using lightkit::Samples;

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// A one-line 16-bit colour image of the three colours' samples.
void ColorLine(CImg& img, const Samples& r, const Samples& g, const Samples& b, unsigned long order)
{
    const long n = static_cast<long>(r.size());
    ASSERT_TRUE(img.createImg(n, 1, 16, 3, order, 300, 300));
    ASSERT_FALSE(img.isNull());
    const Samples* c[3] = {&r, &g, &b};
    for (long k = 0; k < 3; ++k)
        for (long j = 0; j < n; ++j) {
            const long at = order == IMG_ORDER_LINE ? k * Info(img).lSync + 2 * j : 2 * (3 * j + k);
            std::memcpy(Info(img).lpImage + at, &(*c[k])[j], 2);
        }
}

void Flat(CImg& img, unsigned short v, unsigned long order = IMG_ORDER_PIXEL)
{
    ColorLine(img, {v, v, v, v}, {v, v, v, v}, {v, v, v, v}, order);
}

using lightkit::kDark;
using lightkit::kLightDark;
using lightkit::kReference;
using lightkit::kSaturate;
using lightkit::Scan;

using lightkit::Record;

// One step on the front scan (pixel order) and the same scan as the back
// (line order).
RTN Step(CAdjustLight& adjust, tagADJUSTINFO& info, const Scan& scan)
{
    CImg front, back;
    ColorLine(front, scan.r, scan.g, scan.b, IMG_ORDER_PIXEL);
    ColorLine(back, scan.r, scan.g, scan.b, IMG_ORDER_LINE);
    return adjust.AdjustLightNext(front, back, &info);
}

RTN FlatStep(CAdjustLight& adjust, tagADJUSTINFO& info, unsigned short v)
{
    return Step(adjust, info, {{v, v, v, v}, {v, v, v, v}, {v, v, v, v}});
}

void ExpectLeds(const tagADJUSTDATA& d, uint16_t r, uint16_t g, uint16_t b)
{
    EXPECT_EQ(d.RedLED, r);
    EXPECT_EQ(d.GreenLED, g);
    EXPECT_EQ(d.BlueLED, b);
}

void ExpectScanInfo(const tagADJUSTINFO& info, unsigned char code)
{
    EXPECT_EQ(info.ScanInfo[0], code);
    EXPECT_EQ(info.ScanInfo[1], code);
}

// Runs steps 0 to 4 on the golden scans.
void Calibrate(CAdjustLight& adjust, tagADJUSTINFO& info)
{
    ASSERT_EQ(adjust.AdjustLightFirst(&info, 0), RTN_OK);
    ASSERT_EQ(FlatStep(adjust, info, 8), RTN_OK);
    ASSERT_EQ(Step(adjust, info, kDark), RTN_OK);
    ASSERT_EQ(Step(adjust, info, kSaturate), RTN_OK);
    ASSERT_EQ(Step(adjust, info, kLightDark), RTN_OK);
    ASSERT_EQ(Step(adjust, info, kReference), RTN_OK);
}

TEST(AdjustLight, StepsInOrder)
{
    CAdjustLight adjust;
    tagADJUSTINFO info = Record(true, 300, 0, 0, 0);
    info.FrontAdjustInfo.Gain1 = 9;
    info.BackAdjustInfo.RedLED = 9;
    ASSERT_EQ(adjust.AdjustLightFirst(&info, 0), RTN_OK);
    EXPECT_EQ(adjust.GetVariant(), 0);
    for (const tagADJUSTDATA* d : {&info.FrontAdjustInfo, &info.BackAdjustInfo}) {
        EXPECT_EQ(d->Gain1, 0);
        EXPECT_EQ(d->Offset1, 102);
        EXPECT_EQ(d->Offset2, 102);
        EXPECT_EQ(d->Offset3, 102);
        EXPECT_EQ(d->Reserved2, 102);
        ExpectLeds(*d, 0, 0, 0);
    }
    ExpectScanInfo(info, 255);
    EXPECT_EQ(info.bFinished, 0);

    // Each step's scan and the LED levels it prepares for the next one.
    struct Case {
        Scan scan;
        uint16_t r, g, b;
    };
    const Scan offset = {{8, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}};
    const Case steps[] = {
        {offset, 0, 0, 0},           {kDark, 8191, 8191, 8191},   {kSaturate, 200, 200, 200},
        {kLightDark, 550, 550, 550}, {kReference, 427, 240, 284}, // adjust_light_golden.py, source 0
    };
    for (const Case& c : steps) {
        info.FrontAdjustInfo.Reserved3 = 77;
        ASSERT_EQ(Step(adjust, info, c.scan), RTN_OK);
        ExpectScanInfo(info, 254);
        EXPECT_EQ(info.bFinished, 0);
        ExpectLeds(info.FrontAdjustInfo, c.r, c.g, c.b);
        ExpectLeds(info.BackAdjustInfo, c.r, c.g, c.b);
        EXPECT_EQ(info.FrontAdjustInfo.Offset1, 102);
    }
    EXPECT_EQ(info.FrontAdjustInfo.Reserved3, 0) << "LED current for the gain scan";
    EXPECT_EQ(info.BackAdjustInfo.Reserved3, 0);

    // What the level scans measured, front and back alike.
    for (long side : {0, 1}) {
        EXPECT_EQ(adjust.darkLevel().level[side][0].lLevel, 0);
        EXPECT_EQ(adjust.darkLevel().level[side][0].lMax, 13);
        EXPECT_EQ(adjust.darkLevel().level[side][2].lMin, 28);
        EXPECT_EQ(adjust.saturateLevel().level[side][1].lLevel, 8191);
        EXPECT_EQ(adjust.saturateLevel().level[side][1].lMax, 171);
        EXPECT_EQ(adjust.lightDarkLevel().level[side][2].lLevel, 200);
        EXPECT_EQ(adjust.lightDarkLevel().level[side][2].lMax, 64);
        EXPECT_EQ(adjust.referenceLevel().level[side][1].lLevel, 550);
        EXPECT_EQ(adjust.referenceLevel().level[side][1].lMin, 21);
        EXPECT_EQ(adjust.decided().decided[side][0].lRegist, 427);
    }

    ASSERT_EQ(FlatStep(adjust, info, 0), RTN_OK); // gain: kept
    ExpectScanInfo(info, 255);
    EXPECT_EQ(info.FrontAdjustInfo.Gain1, 0);
    EXPECT_EQ(info.bFinished, 0);

    ASSERT_EQ(FlatStep(adjust, info, 8), RTN_OK); // offset again, LED choice
    ExpectScanInfo(info, 243);
    EXPECT_EQ(info.bFinished, 1);
    ExpectLeds(info.FrontAdjustInfo, 427, 240, 284);

    const tagADJUSTINFO done = info;
    EXPECT_EQ(FlatStep(adjust, info, 8), RTN_DEBUG);
    EXPECT_EQ(std::memcmp(&done, &info, sizeof info), 0);

    // A new start runs again from step 0.
    ASSERT_EQ(adjust.AdjustLightFirst(&info, 0), RTN_OK);
    EXPECT_EQ(info.bFinished, 0);
    EXPECT_EQ(adjust.darkLevel().level[0][0].lMax, 0);
    ASSERT_EQ(FlatStep(adjust, info, 8), RTN_OK);
    ExpectScanInfo(info, 254);
}

// ScanMode 1 with all LEDs (the rate path), green only and all but green;
// the back, scanned in line order, decides the same.
TEST(AdjustLight, RegistersOfTheLightSources)
{
    struct Case {
        long source;
        uint16_t r, g, b;
    };
    // adjust_light_golden.py
    const Case cases[] = {{0, 427, 240, 284}, {2, 871, 556, 473}, {5, 525, 349, 279}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        CAdjustLight adjust;
        tagADJUSTINFO info = Record(true, 300, 1, c.source, c.source);
        Calibrate(adjust, info);
        ExpectLeds(info.FrontAdjustInfo, c.r, c.g, c.b);
        ExpectLeds(info.BackAdjustInfo, c.r, c.g, c.b);
    }
}

TEST(AdjustLight, OffsetRegister)
{
    struct Case {
        unsigned char offset;
        unsigned short darkest;
        unsigned char out;
    };
    const Case cases[] = {
        {102, 8, 102},   // on target
        {102, 263, 153}, // 102 - 588 = -486: the lowest value
        {102, 0, 103},   // 102 + 18: the highest
        {102, 60, 239},  // 102 - 119 = -17, its low byte
        {0, 11, 250},    // 0 - 6
        {50, 9, 48},     // 50 - trunc(2.3)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.offset) << " " << c.darkest);
        CAdjustLight adjust;
        tagADJUSTINFO info = Record(false, 300, 0, 0, 0);
        AdjustLightData_SetOffset(info, true, c.offset);
        CImg front, back;
        // The darkest sample sits in the middle of the line's green.
        ColorLine(front, {900, 900, 900}, {900, c.darkest, 900}, {900, 900, 900}, IMG_ORDER_PIXEL);
        ASSERT_EQ(adjust.AdjustAnaproOffset(front, back, info), RTN_OK);
        EXPECT_EQ(AdjustLightData_GetOffset(info, true), c.out);
        EXPECT_EQ(info.FrontAdjustInfo.Reserved2, c.out);
        EXPECT_EQ(AdjustLightData_GetOffset(info, false), 0) << "the back only with bDuplex";
    }
    // A gray line of several lines gives its first line's darkest sample.
    CAdjustLight adjust;
    tagADJUSTINFO info = Record(false, 300, 0, 0, 0);
    AdjustLightData_SetOffset(info, true, 102);
    CImg gray, back;
    ASSERT_TRUE(gray.createImg(2, 2, 16, 1, IMG_ORDER_PIXEL, 300, 300));
    const unsigned short px[] = {263, 300, 0, 0};
    std::memcpy(Info(gray).lpImage, px, sizeof px);
    ASSERT_EQ(adjust.AdjustAnaproOffset(gray, back, info), RTN_OK);
    EXPECT_EQ(AdjustLightData_GetOffset(info, true), 153);
}

TEST(AdjustLight, RegisterLimit)
{
    struct Case {
        long dpi;
        int64_t in[3];
        RTN rc;
        int64_t out[3];
    };
    const Case cases[] = {
        {300, {900, 600, 300}, RTN_OK, {871, 580, 290}}, {300, {871, 600, 300}, RTN_OK, {871, 600, 300}},
        {600, {800, 1600, 0}, RTN_OK, {775, 1550, 0}},   {600, {1550, -4, 2}, RTN_OK, {1550, -4, 2}},
        {400, {1, 2, 3}, RTN_DEBUG, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        int64_t r[3] = {c.in[0], c.in[1], c.in[2]};
        EXPECT_EQ(CAdjustLight::CorrectRegist(c.dpi, r), c.rc);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r[k], c.out[k]) << c.dpi << " " << k;
    }
}

TEST(AdjustLight, RateOfOneSample)
{
    using R = DecideTargetRegister_for_KestoGrayProc;
    // k = 5, h = 55: ((182 - 10) / 3 - 5) / 55.
    EXPECT_NEAR(static_cast<double>(R::GetRate(200, 550, 35, 70, 10, 95, 192)), (172.0 / 3 - 5) / 55, 1e-12);
    // Equal levels: k = 0.
    EXPECT_NEAR(static_cast<double>(R::GetRate(200, 200, 35, 70, 10, 95, 192)), (172.0 / 3) / 60, 1e-12);
    // No light range: 0.
    EXPECT_EQ(R::GetRate(200, 550, 10, 10, 10, 95, 192), 0);
    EXPECT_EQ(CAdjustLight::GetMulRate(1, 0), 31);
    EXPECT_EQ(CAdjustLight::GetMulRate(1, 3), 95);
    EXPECT_EQ(CAdjustLight::GetMulRate(1, 4), 47);
    EXPECT_EQ(CAdjustLight::GetMulRate(2, 4), 95);
}

TEST(AdjustLight, LedsOfEachLightSource)
{
    struct Case {
        long source;
        uint16_t r, g, b;
    };
    const Case cases[] = {{0, 11, 22, 33}, {1, 11, 0, 0},  {2, 0, 22, 0},  {3, 0, 0, 33},
                          {4, 0, 22, 33},  {5, 11, 0, 33}, {6, 11, 22, 0}, {7, 11, 22, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        CAdjustLight adjust;
        tagADJUSTINFO info = Record(false, 300, 0, c.source, 6 - c.source % 7);
        info.FrontAdjustInfo.RedLED = info.BackAdjustInfo.RedLED = 11;
        info.FrontAdjustInfo.GreenLED = info.BackAdjustInfo.GreenLED = 22;
        info.FrontAdjustInfo.BlueLED = info.BackAdjustInfo.BlueLED = 33;
        adjust.AdjustDecideData(info);
        ExpectLeds(info.FrontAdjustInfo, c.r, c.g, c.b);
    }
    // The back follows its own source.
    CAdjustLight adjust;
    tagADJUSTINFO info = Record(false, 300, 0, 0, 4);
    info.BackAdjustInfo.RedLED = 11;
    info.BackAdjustInfo.GreenLED = 22;
    adjust.AdjustDecideData(info);
    ExpectLeds(info.BackAdjustInfo, 0, 22, 0);
}

// Images a step cannot read give RTN_PAR; the step is not counted, so the
// scan can be repeated.
TEST(AdjustLight, RefusedImagesRepeatTheStep)
{
    CAdjustLight adjust;
    tagADJUSTINFO info = Record(true, 300, 0, 0, 0);
    EXPECT_EQ(adjust.AdjustLightFirst(nullptr, 0), RTN_PAR);
    ASSERT_EQ(adjust.AdjustLightFirst(&info, 0), RTN_OK);
    CImg good, empty, eight, twoLines, gray;
    Flat(good, 8);
    ASSERT_TRUE(eight.createImg(4, 1, 8, 3, IMG_ORDER_PIXEL, 300, 300));
    ASSERT_TRUE(twoLines.createImg(4, 2, 16, 3, IMG_ORDER_PIXEL, 300, 300));
    ASSERT_TRUE(gray.createImg(4, 1, 16, 1, IMG_ORDER_PIXEL, 300, 300));
    EXPECT_EQ(adjust.AdjustLightNext(good, good, nullptr), RTN_PAR);

    // Offset: empty or 8-bit images, on either side.
    EXPECT_EQ(adjust.AdjustLightNext(empty, good, &info), RTN_PAR);
    EXPECT_EQ(adjust.AdjustLightNext(good, eight, &info), RTN_PAR);
    ExpectScanInfo(info, 255);
    EXPECT_EQ(info.FrontAdjustInfo.Offset1, 102);
    CImg lying;
    Flat(lying, 8);
    Info(lying).lWidth = 5; // past its line
    EXPECT_EQ(adjust.AdjustLightNext(lying, good, &info), RTN_PAR);
    ASSERT_EQ(adjust.AdjustLightNext(good, good, &info), RTN_OK);
    ExpectScanInfo(info, 254);

    // Levels: colour one-line images only.
    for (CImg* bad : {&empty, &eight, &twoLines, &gray}) {
        EXPECT_EQ(adjust.AdjustLightNext(*bad, good, &info), RTN_PAR);
        EXPECT_EQ(adjust.AdjustLightNext(good, *bad, &info), RTN_PAR);
        ExpectLeds(info.FrontAdjustInfo, 0, 0, 0);
    }
    // Without bDuplex the back is not read.
    info.bDuplex = 0;
    ASSERT_EQ(adjust.AdjustLightNext(good, empty, &info), RTN_OK);
    ExpectLeds(info.FrontAdjustInfo, 8191, 8191, 8191);
}

// The decision needs the model's light limit (known for variant 0 only)
// and a register limit (300 and 600 dpi only).
TEST(AdjustLight, DecisionsWithoutLimits)
{
    {
        CAdjustLight adjust;
        tagADJUSTINFO info = Record(false, 300, 1, 2, 0);
        ASSERT_EQ(adjust.AdjustLightFirst(&info, 2), RTN_OK);
        EXPECT_EQ(adjust.GetVariant(), 1);
        ASSERT_EQ(FlatStep(adjust, info, 8), RTN_OK);
        ASSERT_EQ(Step(adjust, info, kDark), RTN_OK);
        ASSERT_EQ(Step(adjust, info, kSaturate), RTN_OK);
        ASSERT_EQ(Step(adjust, info, kLightDark), RTN_OK);
        EXPECT_EQ(Step(adjust, info, kReference), RTN_DEBUG);
        ExpectLeds(info.FrontAdjustInfo, 550, 550, 550);
        // A later start keeps the variant unless asked otherwise.
        ASSERT_EQ(adjust.AdjustLightFirst(&info, 0), RTN_OK);
        EXPECT_EQ(adjust.GetVariant(), 1);
    }
    CAdjustLight adjust;
    tagADJUSTINFO info = Record(false, 400, 0, 0, 0);
    ASSERT_EQ(adjust.AdjustLightFirst(&info, 0), RTN_OK);
    ASSERT_EQ(FlatStep(adjust, info, 8), RTN_OK);
    ASSERT_EQ(Step(adjust, info, kDark), RTN_OK);
    ASSERT_EQ(Step(adjust, info, kSaturate), RTN_OK);
    ASSERT_EQ(Step(adjust, info, kLightDark), RTN_OK);
    ExpectLeds(info.FrontAdjustInfo, 0, 0, 0); // no light level at 400 dpi
    EXPECT_EQ(Step(adjust, info, kReference), RTN_DEBUG);
}

TEST(AdjustLight, Accessors)
{
    tagADJUSTINFO info{};
    AdjustLightData_SetGain(info, true, 7);
    AdjustLightData_SetGain(info, false, 8);
    AdjustLightData_SetOffset(info, false, 200);
    AdjustLightData_SetLEDCurrent(info, true, 0x1234);
    EXPECT_EQ(AdjustLightData_GetGain(info, true), 7);
    EXPECT_EQ(AdjustLightData_GetGain(info, false), 8);
    EXPECT_EQ(AdjustLightData_GetOffset(info, false), 200);
    EXPECT_EQ(AdjustLightData_GetOffset(info, true), 0);
    EXPECT_EQ(info.BackAdjustInfo.Offset2, 200);
    EXPECT_EQ(info.BackAdjustInfo.Offset3, 200);
    EXPECT_EQ(info.BackAdjustInfo.Reserved2, 200);
    EXPECT_EQ(info.BackAdjustInfo.Reserved1, 0);
    EXPECT_EQ(info.FrontAdjustInfo.Reserved3, 0x1234);
    EXPECT_EQ(info.BackAdjustInfo.Reserved3, 0);
}

// A register below 0 (a colour whose reference scan came out darker than
// its light-dark scan) is written as 0, after the limit scaled the others.
TEST(AdjustLight, NegativeRegisterIsZero)
{
    CAdjustLight adjust;
    tagADJUSTINFO info = Record(false, 300, 2, 0, 0);
    ASSERT_EQ(adjust.AdjustLightFirst(&info, 0), RTN_OK);
    ASSERT_EQ(FlatStep(adjust, info, 8), RTN_OK);
    ASSERT_EQ(FlatStep(adjust, info, 10), RTN_OK);
    ASSERT_EQ(FlatStep(adjust, info, 150), RTN_OK);
    ASSERT_EQ(Step(adjust, info, {{100, 100, 100, 100}, {40, 40, 40, 40}, {40, 40, 40, 40}}), RTN_OK);
    ASSERT_EQ(Step(adjust, info, {{50, 50, 50, 50}, {80, 80, 80, 80}, {80, 80, 80, 80}}), RTN_OK);
    // Target 10 + 140 x 95 / 100 = 143.  Red: -50050 / 50 + -45000 / -50
    // = -101; green and blue: 50050 / 40 + -6000 / 40 = 1101, over the
    // limit: 871, and red -101 x 871 / 1101 = -79, written as 0.
    ExpectLeds(info.FrontAdjustInfo, 0, 871, 871);
}

// Scans of different widths: the rate path reads only the samples every
// scan has.
TEST(AdjustLight, RatePathReadsTheSamplesAllScansHave)
{
    CAdjustLight adjust;
    tagADJUSTINFO info = Record(false, 300, 0, 0, 0);
    ASSERT_EQ(adjust.AdjustLightFirst(&info, 0), RTN_OK);
    ASSERT_EQ(FlatStep(adjust, info, 8), RTN_OK);
    ASSERT_EQ(Step(adjust, info, kDark), RTN_OK);
    ASSERT_EQ(Step(adjust, info, kSaturate), RTN_OK);
    ASSERT_EQ(Step(adjust, info, kLightDark), RTN_OK);
    Scan wide = kReference;
    for (Samples* c : {&wide.r, &wide.g, &wide.b}) {
        c->push_back((*c)[0]);
        c->push_back((*c)[1]);
    }
    ASSERT_EQ(Step(adjust, info, wide), RTN_OK);
    ExpectLeds(info.FrontAdjustInfo, 427, 240, 284); // as with four samples
}

} // namespace adjust_light_test
