/*
 * Runs the calibration as a state machine driven by the caller's scans. AdjustLightNext measures
 * the lines of the last scan for the current step, then writes the next scan's settings into the
 * caller's record. The levels set for a scan are remembered until its images arrive one call
 * later, when they are stored beside the measured extremes. The LED decision combines the
 * measurements of the earlier scans, so the steps must run in order after AdjustLightFirst, with
 * the same bDuplex throughout. AdjustLightCurve stands apart and uses none of this state.
 */
#include "llipm/calibration/AdjustLight.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "llipm/framework/ImageCheck.h"
#include "llipm/framework/LineSamples16.h"
#include "llipm/calibration/LightCurve.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

constexpr long kColors = 3;

// Starting front end: gain 0, offset 102.
constexpr unsigned char kStartOffset = 102;
// The offset register: a step of the measured dark level moves it by
// 588.2352941176471 / 255; it stays in -102 .. 103, the lowest value
// encoded as 153.
constexpr long kDarkTarget = 8;
// About 2.307 register steps per level of the measured dark sample.
constexpr double kOffsetPerLevel = 588.2352941176471 / 255;
constexpr long kOffsetLow = -102;
constexpr long kOffsetHigh = 103;
constexpr unsigned char kOffsetLowCode = 153;

// LED levels of the calibration scans.
constexpr uint16_t kLevelDark = 0;
constexpr uint16_t kLevelSaturate = 8191;
constexpr uint16_t kLevelLightDark = 200;
constexpr uint16_t kLevelLight300 = 550;
constexpr uint16_t kLevelLight600 = 1100;
constexpr long kDpi300 = 300;
constexpr long kDpi600 = 600;
// Largest LED register CorrectRegist lets through at each resolution.
constexpr int64_t kRegistLimit300 = 871;
constexpr int64_t kRegistLimit600 = 1550;

// Light limit of the model variants; only variant 0's is known.
constexpr long kLightLimitVariant0 = 192;
constexpr long kLimitPercent = 85;
// The aim of 95 percent shared by the LEDs that are lit: 95 / 1, 95 / 2 and 95 / 3, cut to 95, 47
// and 31.
constexpr long kRateAimed = 95;
constexpr long kRateAllButOne = 47;
constexpr long kRateWhite = 31;
constexpr long kScanModeBySource = 1; // rate and target limit by light source
constexpr long kScanModeByTarget = 2; // always the target line, even with all LEDs

constexpr long kVariantValue = 2; // AdjustLightFirst's value choosing variant 1
constexpr long kVariant1 = 1;

// Dereferences the image's record, so the callers here test isNull first or rely on an earlier
// check.
tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }
const tagIMAGEINFO& Info(const CImg& img) { return *static_cast<const tagIMAGEINFO*>(img); }

tagADJUSTDATA& Block(tagADJUSTINFO& info, bool bFront) { return bFront ? info.FrontAdjustInfo : info.BackAdjustInfo; }
const tagADJUSTDATA& Block(const tagADJUSTINFO& info, bool bFront)
{
    return bFront ? info.FrontAdjustInfo : info.BackAdjustInfo;
}

void SetScanInfo(tagADJUSTINFO& info, unsigned char code)
{
    info.ScanInfo[0] = code;
    info.ScanInfo[1] = code;
}

// A 16-bit image with at least one sample, whose first line lies in its
// buffer.
bool Readable16(const CImg& image, std::initializer_list<ImageFormat> formats)
{
    // Must come first, because Info dereferences the record.
    if (image.isNull())
        return false;
    const tagIMAGEINFO& info = Info(image);
    return info.lWidth >= 1 && info.lHeight >= 1 && CheckImage(image, formats) == RTN_OK;
}

// The decision compares samples position by position across scans, so the measuring steps take
// exactly one line. The offset steps use Readable16 alone and accept taller images, of which they
// read the first line.
bool OneLineColor16(const CImg& image)
{
    return Readable16(image, {{16, kColors, IMG_ORDER_PIXEL}, {16, kColors, IMG_ORDER_LINE}}) &&
           Info(image).lHeight == 1;
}

// A null image counts as width 0, which lets DecideTargetRegister find a missing measurement with
// the same test as an empty one.
long Width(const CImg& image) { return image.isNull() ? 0 : Info(image).lWidth; }

// A value far beyond any register, as an integer without overflow.
int64_t Trunc(long double v)
{
    constexpr long double kFar = static_cast<long double>(int64_t{1} << 62);
    // Only a NaN differs from itself. It becomes 0 here, since converting it to an integer is
    // undefined.
    if (!(v == v))
        return 0;
    return static_cast<int64_t>(std::max(-kFar, std::min(kFar, v)));
}

// The -1 marks a variant without a known limit; decideSide turns it into RTN_DEBUG before it
// writes any register.
long LightLimit(long variant) { return variant == 0 ? kLightLimitVariant0 : -1; }

} // namespace

void AdjustLightData_SetGain(tagADJUSTINFO& info, bool bFront, unsigned char gain) { Block(info, bFront).Gain1 = gain; }

unsigned char AdjustLightData_GetGain(const tagADJUSTINFO& info, bool bFront) { return Block(info, bFront).Gain1; }

void AdjustLightData_SetOffset(tagADJUSTINFO& info, bool bFront, unsigned char offset)
{
    tagADJUSTDATA& b = Block(info, bFront);
    b.Offset1 = offset;
    b.Offset2 = offset;
    b.Offset3 = offset;
    b.Reserved2 = offset;
}

// Reading one byte is enough, because AdjustLightData_SetOffset keeps all four alike.
unsigned char AdjustLightData_GetOffset(const tagADJUSTINFO& info, bool bFront) { return Block(info, bFront).Offset1; }

void AdjustLightData_SetLEDCurrent(tagADJUSTINFO& info, bool bFront, uint16_t current)
{
    Block(info, bFront).Reserved3 = current;
}

// Draws a line through the dark-corrected samples (a, c - e) and (b, d - e). k is its value at
// level 0 and h its rise from there to level b. The result is the fraction of level b at which the
// sample reaches a third of the aim. For a = 200, b = 550, c = 30, d = 65, e = 10, rate 95 and
// limit 192: k = 0, h = 55, aimed = 182 - 10 = 172, and the rate is 57.33 / 55, about 1.042.
long double DecideTargetRegister_for_KestoGrayProc::GetRate(long a, long b, long c, long d, long e, long rate,
                                                            long limit)
{
    // Equal levels would divide by zero, so the line is then taken to start at 0.
    const int64_t k = a == b ? 0 : ((int64_t{d} - e) * a - (int64_t{c} - e) * b) / (int64_t{a} - b);
    const int64_t h = (int64_t{d} - e) - k;
    if (h == 0)
        return 0;
    const int64_t aimed = int64_t{rate} * limit / 100 - e;
    return (static_cast<long double>(aimed) / 3 - k) / h;
}

CAdjustLight::CAdjustLight()
    : m_step(0), m_lVariant(0), m_dark{}, m_saturate{}, m_lightDark{}, m_reference{}, m_regist{}, m_levels{}
{}

CAdjustLight::~CAdjustLight() = default;

RTN CAdjustLight::AdjustLightFirst(tagADJUSTINFO* info, long value)
{
    if (info == nullptr)
        return RTN_PAR;
    m_step = 0;
    if (value == kVariantValue)
        m_lVariant = kVariant1;
    // m_levels and m_img are not cleared: each step's preparation sets the levels anew, and the
    // measuring steps replace the images before the decision reads them.
    m_dark = {};
    m_saturate = {};
    m_lightDark = {};
    m_reference = {};
    m_regist = {};
    AdjustAnaproOffsetInit(*info);
    info->bFinished = 0;
    return RTN_OK;
}

RTN CAdjustLight::AdjustLightNext(CImg& front, CImg& back, tagADJUSTINFO* info)
{
    if (info == nullptr)
        return RTN_PAR;
    tagADJUSTINFO& in = *info;
    // The REFERENCE of this enum is step 4 and hides the class's image group of the same name,
    // which is 3, within this function. The order of the names is the order of the steps.
    enum : unsigned char {
        OFFSET,
        DARK_LEVEL,
        SATURATE_LEVEL,
        LIGHTDARK_LEVEL,
        REFERENCE,
        GAIN,
        FINISH
    };
    // Reached after the final step has counted on to 7. The record is left untouched, so bFinished
    // keeps its value until AdjustLightFirst starts again.
    if (m_step > FINISH)
        return RTN_DEBUG;
    in.bFinished = 0;
    RTN rc = RTN_OK;
    switch (m_step) {
    case OFFSET:
        rc = AdjustAnaproOffset(front, back, in);
        if (rc == RTN_OK)
            AdjustLight_GetSensorDarkLevelInit(in);
        break;
    // From here to the reference step, the case measures the scan prepared by the case before it
    // and prepares the next one only on success. On failure the record still holds the settings of
    // the scan to repeat.
    case DARK_LEVEL:
        rc = AdjustLight_GetSensorDarkLevel(front, back, in);
        if (rc == RTN_OK)
            AdjustLight_GetSensorSaturateLevelInit(in);
        break;
    case SATURATE_LEVEL:
        rc = AdjustLight_GetSensorSaturateLevel(front, back, in);
        if (rc == RTN_OK)
            AdjustLight_GetLightDarkLevelInit(in);
        break;
    case LIGHTDARK_LEVEL:
        rc = AdjustLight_GetLightDarkLevel(front, back, in);
        if (rc == RTN_OK)
            AdjustLight_GetSensorReferenceLevelInit(in);
        break;
    case REFERENCE:
        rc = AdjustLight(front, back, in);
        if (rc == RTN_OK)
            AdjustAnaproGainInit(in);
        break;
    // Nothing is measured from this scan; the step only asks for a front-end scan, from which the
    // last step takes the offset again.
    case GAIN:
        rc = AdjustAnaproGain(front, back, in);
        if (rc == RTN_OK)
            SetScanInfo(in, SCANINFO_FRONTEND);
        break;
    default:
        rc = AdjustAnaproOffset(front, back, in);
        if (rc == RTN_OK) {
            // Unused LEDs are switched off only now, because the decision in step 4 writes all
            // three registers whatever the light source is.
            AdjustDecideData(in);
            SetScanInfo(in, SCANINFO_DONE);
            in.bFinished = 1;
        }
        break;
    }
    // A failed step keeps its number, so the next call runs the same measurement on the repeated
    // scan.
    if (rc == RTN_OK)
        ++m_step;
    return rc;
}

RTN CAdjustLight::AdjustLightCurve(CImg& white, CImg& black, tagADJUSTINFO* info, long side, unsigned char* block,
                                   unsigned long length)
{
    if (info == nullptr || (side != SIDE_FRONT && side != SIDE_BACK))
        return RTN_PAR;
    CLightCurveAdjustData curves;
    const RTN rc = curves.LoadData(block, length);
    if (rc != RTN_OK)
        return rc;
    // At most one of the two indices is set, counting the colours from 1: LIGHT_GREEN gives
    // nDropout 2, LIGHT_NO_BLUE gives nEmphasis 3. LIGHT_ALL and values outside the list leave
    // both at 0.
    const long source = side == SIDE_FRONT ? info->FrontLightSorce : info->BackLightSorce;
    int nDropout = 0;
    int nEmphasis = 0;
    if (source >= LIGHT_RED && source <= LIGHT_BLUE)
        nDropout = static_cast<int>(source - LIGHT_RED + 1);
    else if (source >= LIGHT_NO_RED && source <= LIGHT_NO_BLUE)
        nEmphasis = static_cast<int>(source - LIGHT_NO_RED + 1);
    // The black line goes first here, the reverse of this method's own parameter order.
    return curves.AdjustData(Info(black), Info(white), side, nDropout, nEmphasis);
}

// Offset: the darkest sample of the first line of each side's image moves
// the offset register towards a dark level of 8.
RTN CAdjustLight::AdjustAnaproOffset(CImg& front, CImg& back, tagADJUSTINFO& info)
{
    const std::initializer_list<ImageFormat> formats = {
        {16, 1, IMG_ORDER_PIXEL}, {16, kColors, IMG_ORDER_PIXEL}, {16, kColors, IMG_ORDER_LINE}};
    // Both sides are checked before either offset moves. Otherwise a bad back image would leave
    // the front already corrected, and repeating the scan would correct it a second time.
    if (!Readable16(front, formats) || (info.bDuplex && !Readable16(back, formats)))
        return RTN_PAR;
    RTN rc = adjustOffset(front, info, true);
    if (rc == RTN_OK && info.bDuplex)
        rc = adjustOffset(back, info, false);
    return rc;
}

RTN CAdjustLight::adjustOffset(CImg& image, tagADJUSTINFO& info, bool bFront)
{
    // Starts at the largest value so that any sample replaces it; the smallest over all samples
    // per pixel counts, whatever its colour.
    unsigned short m = std::numeric_limits<unsigned short>::max();
    for (long k = 0; k < Info(image).lSpp; ++k)
        m = std::min(m, GetMin(image, k));
    // The correction is relative to the register the scan was made with. From 102, a darkest
    // sample of 20 gives 12 * 2.307 = 27.68, cut to 27, and so 75. A sample of 8 changes nothing,
    // and one of 0 gives 120, which is held at 103 below.
    const long v = AdjustLightData_GetOffset(info, bFront) -
                   static_cast<long>(std::trunc((static_cast<double>(m) - kDarkTarget) * kOffsetPerLevel));
    // The register is a byte, so a negative offset is stored in two's complement: -17 becomes 239.
    unsigned char code;
    if (v < kOffsetLow)
        code = kOffsetLowCode;
    else if (v < kOffsetHigh)
        code = static_cast<unsigned char>(v & 0xFF);
    else
        code = static_cast<unsigned char>(kOffsetHigh);
    AdjustLightData_SetOffset(info, bFront, code);
    return RTN_OK;
}

// The gain stays as it is.
RTN CAdjustLight::AdjustAnaproGain(CImg&, CImg&, tagADJUSTINFO&) { return RTN_OK; }

// Measuring comes first because the decision reads m_reference and its images. A failed decision
// also fails the step, so the reference scan is then repeated.
RTN CAdjustLight::AdjustLight(CImg& front, CImg& back, tagADJUSTINFO& info)
{
    const RTN rc = AdjustLight_GetSensorReferenceLevel(front, back, info);
    return rc != RTN_OK ? rc : AdjustLight_DecideLightAdjustValue(info);
}

RTN CAdjustLight::AdjustLight_GetSensorDarkLevel(CImg& front, CImg& back, tagADJUSTINFO& info)
{
    return measureLevels(front, back, info, DARK, m_dark);
}

RTN CAdjustLight::AdjustLight_GetSensorSaturateLevel(CImg& front, CImg& back, tagADJUSTINFO& info)
{
    return measureLevels(front, back, info, SATURATE, m_saturate);
}

RTN CAdjustLight::AdjustLight_GetLightDarkLevel(CImg& front, CImg& back, tagADJUSTINFO& info)
{
    return measureLevels(front, back, info, LIGHTDARK, m_lightDark);
}

RTN CAdjustLight::AdjustLight_GetSensorReferenceLevel(CImg& front, CImg& back, tagADJUSTINFO& info)
{
    return measureLevels(front, back, info, REFERENCE, m_reference);
}

// Largest and smallest sample of each colour with the levels set, and the
// line split into the group's one-colour images.  Both sides are checked
// before anything is written.
RTN CAdjustLight::measureLevels(CImg& front, CImg& back, const tagADJUSTINFO& info, Group group,
                                tagLIGHTRESPONSELEVEL& record)
{
    // The back's records and images are filled only with bDuplex. Switching it on halfway would
    // let the decision read a back that the earlier steps never measured.
    const long sides = info.bDuplex ? 2 : 1;
    if (!OneLineColor16(front) || (sides == 2 && !OneLineColor16(back)))
        return RTN_PAR;
    for (long s = 0; s < sides; ++s) {
        CImg& line = s == SIDE_FRONT ? front : back;
        // m_levels still holds what the preparation of this scan set, so the level and the samples
        // it produced end up in one entry.
        for (long k = 0; k < kColors; ++k)
            record.level[s][k] = {m_levels[s][k], GetMax(line, k), GetMin(line, k)};
        // Fills three neighbouring entries, 0 to 2 for the front and 3 to 5 for the back, the
        // layout that image() indexes. The rate path needs these lines because it works on single
        // samples, not on the extremes.
        const RTN rc = ColorToRGB(line, &m_img[group][s * kColors]);
        if (rc != RTN_OK)
            return rc;
    }
    return RTN_OK;
}

// Sets both sides even for a one-sided page. The copy in m_levels is what measureLevels later
// files with the samples, so a level written to the record without it would be paired with the
// wrong measurement.
void CAdjustLight::setLevels(tagADJUSTINFO& info, uint16_t level)
{
    for (bool bFront : {true, false}) {
        tagADJUSTDATA& b = Block(info, bFront);
        b.RedLED = level;
        b.GreenLED = level;
        b.BlueLED = level;
    }
    for (auto& side : m_levels)
        for (uint16_t& v : side)
            v = level;
    SetScanInfo(info, SCANINFO_LIGHT);
}

void CAdjustLight::AdjustLight_GetSensorDarkLevelInit(tagADJUSTINFO& info) { setLevels(info, kLevelDark); }
void CAdjustLight::AdjustLight_GetSensorSaturateLevelInit(tagADJUSTINFO& info) { setLevels(info, kLevelSaturate); }
void CAdjustLight::AdjustLight_GetLightDarkLevelInit(tagADJUSTINFO& info) { setLevels(info, kLevelLightDark); }

void CAdjustLight::AdjustLight_GetSensorReferenceLevelInit(tagADJUSTINFO& info)
{
    AdjustLightInit(info);
    for (long s = 0; s < 2; ++s)
        for (long k = 0; k < kColors; ++k)
            m_reference.level[s][k].lLevel = m_levels[s][k];
}

void CAdjustLight::AdjustLightInit(tagADJUSTINFO& info)
{
    // Any other resolution leaves the LEDs dark. The decision cannot succeed for it either, since
    // CorrectRegist has no limit for it.
    const uint16_t level = info.lXResolution == kDpi300   ? kLevelLight300
                           : info.lXResolution == kDpi600 ? kLevelLight600
                                                          : 0;
    setLevels(info, level);
}

void CAdjustLight::AdjustAnaproOffsetInit(tagADJUSTINFO& info)
{
    // Clearing must precede the gain and offset below. It also puts the LED levels and the LED
    // current at 0 for the first offset scan.
    info.FrontAdjustInfo = {};
    info.BackAdjustInfo = {};
    for (bool bFront : {true, false}) {
        AdjustLightData_SetGain(info, bFront, 0);
        AdjustLightData_SetOffset(info, bFront, kStartOffset);
    }
    SetScanInfo(info, SCANINFO_FRONTEND);
}

// Only the current changes; the LED registers just decided stay in the record.
void CAdjustLight::AdjustAnaproGainInit(tagADJUSTINFO& info)
{
    AdjustLightData_SetLEDCurrent(info, true, 0);
    AdjustLightData_SetLEDCurrent(info, false, 0);
    SetScanInfo(info, SCANINFO_LIGHT);
}

void CAdjustLight::AdjustDecideData(tagADJUSTINFO& info)
{
    for (bool bFront : {true, false}) {
        const long source = bFront ? info.FrontLightSorce : info.BackLightSorce;
        // LIGHT_ALL and values outside the list keep all three LEDs.
        if (source < LIGHT_RED || source > LIGHT_NO_BLUE)
            continue;
        tagADJUSTDATA& b = Block(info, bFront);
        // A colour stays lit when it is the only one chosen or when another one is left out.
        // LIGHT_NO_GREEN, for example, keeps red and blue and clears green.
        const bool red = source == LIGHT_RED || source == LIGHT_NO_GREEN || source == LIGHT_NO_BLUE;
        const bool green = source == LIGHT_GREEN || source == LIGHT_NO_RED || source == LIGHT_NO_BLUE;
        const bool blue = source == LIGHT_BLUE || source == LIGHT_NO_RED || source == LIGHT_NO_GREEN;
        if (!red)
            b.RedLED = 0;
        if (!green)
            b.GreenLED = 0;
        if (!blue)
            b.BlueLED = 0;
    }
}

// Without bDuplex the back block is not decided and keeps the level of the reference scan.
RTN CAdjustLight::AdjustLight_DecideLightAdjustValue(tagADJUSTINFO& info)
{
    RTN rc = decideSide(info, SIDE_FRONT);
    if (rc == RTN_OK && info.bDuplex)
        rc = decideSide(info, SIDE_BACK);
    return rc;
}

// Only scan mode 1 looks at the light source; every other mode aims at 95 percent.
long CAdjustLight::GetMulRate(long scanMode, long lightSource)
{
    if (scanMode != kScanModeBySource)
        return kRateAimed;
    if (lightSource >= LIGHT_RED && lightSource <= LIGHT_BLUE)
        return kRateAimed;
    if (lightSource >= LIGHT_NO_RED && lightSource <= LIGHT_NO_BLUE)
        return kRateAllButOne;
    return kRateWhite;
}

RTN CAdjustLight::CorrectRegist(long resolution, int64_t regist[3])
{
    int64_t limit;
    if (resolution == kDpi300)
        limit = kRegistLimit300;
    else if (resolution == kDpi600)
        limit = kRegistLimit600;
    else
        return RTN_DEBUG;
    // Held as a copy, because the loop overwrites the entry it came from. All three are scaled by
    // the same factor to keep the colours' ratio: at 300 dpi, 1000, 1742 and 500 become 500, 871
    // and 250. The division is reached only with largest above the positive limit, so it cannot be
    // by zero.
    const int64_t largest = *std::max_element(regist, regist + kColors);
    if (largest > limit)
        for (long k = 0; k < kColors; ++k)
            regist[k] = regist[k] * limit / largest;
    return RTN_OK;
}

RTN CAdjustLight::decideSide(tagADJUSTINFO& info, long side)
{
    const long limit = LightLimit(m_lVariant);
    if (limit < 0)
        return RTN_DEBUG;
    const long source = side == SIDE_FRONT ? info.FrontLightSorce : info.BackLightSorce;
    int64_t regist[kColors] = {};
    int64_t target;
    // Two ways to the registers: a straight line through the measured maxima, or, with all LEDs
    // outside scan mode 2, the rate over the single samples.
    if (info.ScanMode == kScanModeByTarget || source != LIGHT_ALL) {
        int64_t lo = std::numeric_limits<int64_t>::min();
        int64_t hi = std::numeric_limits<int64_t>::max();
        for (long k = 0; k < kColors; ++k) {
            // Narrows the range to what all three colours cover: from the highest dark minimum to
            // the lowest saturated maximum.
            lo = std::max<int64_t>(lo, m_dark.level[side][k].lMin);
            hi = std::min<int64_t>(hi, m_saturate.level[side][k].lMax);
        }
        target = lo + (hi - lo) * GetMulRate(info.ScanMode, source) / 100;
        // In scan mode 1, unless a single colour is lit, a fixed share of the limit replaces the
        // target from the measured range. With limit 192, all but one colour gives 96 * 85 / 100 =
        // 81.
        if (info.ScanMode == kScanModeBySource && !(source >= LIGHT_RED && source <= LIGHT_BLUE)) {
            const bool allButOne = source >= LIGHT_NO_RED && source <= LIGHT_NO_BLUE;
            target =
                allButOne ? int64_t{limit / 2} * kLimitPercent / 100 : int64_t{2 * limit / 3 / 2} * kLimitPercent / 100;
        } else {
            // The model's limit caps the measured target. A range of 10 to 210 at 95 percent gives
            // 200, which is cut to 192 * 85 / 100 = 163.
            target = std::min<int64_t>(target, int64_t{limit} * kLimitPercent / 100);
        }
        // The register on the line through the two measured points.
        for (long k = 0; k < kColors; ++k) {
            const int64_t A = m_reference.level[side][k].lMax;
            const int64_t B = m_lightDark.level[side][k].lMax;
            const int64_t D = m_lightDark.level[side][k].lLevel;
            const int64_t E = m_reference.level[side][k].lLevel;
            // Solves the line through (E, A) and (D, B) for the level that yields target. With D =
            // 200, B = 40, E = 550, A = 110 and target 163, the slope term is 163 * -350 / -70 =
            // 815 and the intercept 0, so the register is 815. Equal maxima give no slope and
            // would divide by zero, hence 0.
            regist[k] = A == B ? 0 : target * (D - E) / (B - A) + (D * A - E * B) / (A - B);
        }
    } else {
        const RTN rc = DecideTargetRegister(side, limit, regist);
        if (rc != RTN_OK)
            return rc;
        // On this path the target is only recorded, as 182 for limit 192; the registers already
        // come from the same percentage inside GetRate.
        target = int64_t{kRateAimed} * limit / 100;
    }
    const RTN rc = CorrectRegist(info.lXResolution, regist);
    if (rc != RTN_OK)
        return rc;
    uint16_t led[kColors];
    for (long k = 0; k < kColors; ++k) {
        // Registers are never negative; after the limit they fit 16 bits.
        const int64_t r = std::max<int64_t>(regist[k], 0);
        led[k] = static_cast<uint16_t>(std::min<int64_t>(r, std::numeric_limits<uint16_t>::max()));
        m_regist.decided[side][k] = {static_cast<int32_t>(led[k]), static_cast<int32_t>(target)};
    }
    // Written last, so a failure above leaves this side's LED registers as they were.
    tagADJUSTDATA& b = Block(info, side == SIDE_FRONT);
    b.RedLED = led[RED];
    b.GreenLED = led[GREEN];
    b.BlueLED = led[BLUE];
    return RTN_OK;
}

// The smallest rate over the samples sets red; green and blue follow red by
// the mean ratio of their light ranges to red's.
RTN CAdjustLight::DecideTargetRegister(long side, long limit, int64_t regist[3])
{
    // The scans may differ in width, so only the positions present in all nine images are
    // compared.
    long n = std::numeric_limits<long>::max();
    for (Group g : {DARK, LIGHTDARK, REFERENCE})
        for (long k = 0; k < kColors; ++k)
            n = std::min(n, Width(image(g, side, k)));
    // Guards the Info calls below against null images and the mean against a division by zero.
    if (n < 1)
        return RTN_DEBUG;
    const tagIMAGEINFO& ldRed = Info(image(LIGHTDARK, side, RED));
    const tagIMAGEINFO& refRed = Info(image(REFERENCE, side, RED));
    const tagIMAGEINFO& darkRed = Info(image(DARK, side, RED));
    const long a = m_lightDark.level[side][RED].lLevel;
    const long b = m_reference.level[side][RED].lLevel;
    long double smallest = std::numeric_limits<long double>::max();
    // The sample that reaches the aim with the least light decides, so that brighter spots of the
    // line do not overshoot it. A single sample with rate 0 therefore holds red at 0 or below.
    for (long i = 0; i < n; ++i)
        smallest = std::min(smallest, DecideTargetRegister_for_KestoGrayProc::GetRate(
                                          a, b, GetLineSample16(ldRed, i, 0), GetLineSample16(refRed, i, 0),
                                          GetLineSample16(darkRed, i, 0), kRateAimed, limit));
    // The rate is a fraction of the reference level: 1.042 at level 550 gives 573.
    regist[RED] = Trunc(smallest * b);
    // Red must be settled first, since both colours are scaled from it. If red's range is 100 and
    // green's 125 at every sample, the mean ratio is 0.8 and a red register of 573 gives 458 for
    // green.
    for (long k : {GREEN, BLUE}) {
        const tagIMAGEINFO& ref = Info(image(REFERENCE, side, k));
        const tagIMAGEINFO& dark = Info(image(DARK, side, k));
        long double sum = 0;
        for (long i = 0; i < n; ++i) {
            const long range = long{GetLineSample16(ref, i, 0)} - GetLineSample16(dark, i, 0);
            // A sample without a range adds nothing but still counts in n, which lowers the mean.
            if (range != 0)
                sum += static_cast<long double>(long{GetLineSample16(refRed, i, 0)} - GetLineSample16(darkRed, i, 0)) /
                       range;
        }
        regist[k] = Trunc(regist[RED] * sum / n);
    }
    return RTN_OK;
}

// Starts at 0 and GetMin at 65535, so a line without samples would return those values; the
// callers rule that out by requiring a width of at least 1.
unsigned short CAdjustLight::GetMax(const CImg& image, long k)
{
    const tagIMAGEINFO& info = Info(image);
    unsigned short m = 0;
    for (long j = 0; j < info.lWidth; ++j)
        m = std::max(m, GetLineSample16(info, j, k));
    return m;
}

unsigned short CAdjustLight::GetMin(const CImg& image, long k)
{
    const tagIMAGEINFO& info = Info(image);
    unsigned short m = std::numeric_limits<unsigned short>::max();
    for (long j = 0; j < info.lWidth; ++j)
        m = std::min(m, GetLineSample16(info, j, k));
    return m;
}

RTN CAdjustLight::ColorToRGB(const CImg& image, CImg rgb[3])
{
    if (!OneLineColor16(image))
        return RTN_PAR;
    const tagIMAGEINFO& in = Info(image);
    for (long k = 0; k < kColors; ++k) {
        if (!rgb[k].createImg(in.lWidth, 1, 16, 1, IMG_ORDER_PIXEL, in.lXResolution, in.lYResolution))
            return RTN_PAR;
        // createImg can succeed and still leave the image without memory, so that case is tested
        // separately and gets its own code.
        if (rgb[k].isNull())
            return RTN_NOMEM;
        for (long j = 0; j < in.lWidth; ++j) {
            // Colour k of the input becomes the only sample of its own image, at the same
            // position, which keeps positions comparable between colours and scans.
            SetLineSample16(Info(rgb[k]), j, 0, GetLineSample16(in, j, k));
        }
    }
    return RTN_OK;
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
