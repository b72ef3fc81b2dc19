// Calibration of the scanner's analogue front end (offset and gain) and of
// its LED levels, in a fixed sequence of calibration scans.  The caller
// scans with the settings of a tagADJUSTINFO, hands the one-line reference
// images of that scan to AdjustLightNext, and scans again with the settings
// the step wrote back, until bFinished is set:
//
//   step  measures                        next scan
//   0     offset                          LEDs dark (0)
//   1     dark levels                     LEDs saturated (8191)
//   2     saturation levels               LEDs light-dark (200)
//   3     light-dark levels               LEDs light (550 / 1100 dpi-wise)
//   4     reference levels, LED decision  LED current 0
//   5     gain (kept)                     -
//   6     offset again, LED choice        finished
//
// A step whose measurement fails answers its code and neither prepares the
// next scan nor counts on, so that the caller may repeat the scan.  The
// light-curve correction of a white reference line (AdjustLightCurve) is
// the other entry; see llipm/LightCurve.h.
#pragma once

#include <cstdint>

#include "llipm/framework/LLiPmRtn.h"
#include "vs/Image/Img.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

// Front-end settings of one side.
struct tagADJUSTDATA {
    unsigned char Gain1; // analogue gain
    unsigned char Gain2;
    unsigned char Gain3;
    unsigned char Reserved1;
    unsigned char Offset1; // analogue offset, 0 to 255 (written to all four)
    unsigned char Offset2;
    unsigned char Offset3;
    unsigned char Reserved2;
    uint16_t RedLED; // LED levels
    uint16_t GreenLED;
    uint16_t BlueLED;
    uint16_t Reserved3; // LED current
    uint16_t Reserved4;
    uint16_t Reserved5;
};
static_assert(sizeof(tagADJUSTDATA) == 20, "front-end settings are 20 bytes");

// Light sources of a side: all LEDs, one colour only, or all but one.
constexpr long LIGHT_ALL = 0;
constexpr long LIGHT_RED = 1;
constexpr long LIGHT_GREEN = 2;
constexpr long LIGHT_BLUE = 3;
constexpr long LIGHT_NO_RED = 4;
constexpr long LIGHT_NO_GREEN = 5;
constexpr long LIGHT_NO_BLUE = 6;

// Codes of the next calibration scan (both ScanInfo bytes alike).
constexpr unsigned char SCANINFO_FRONTEND = 255;
constexpr unsigned char SCANINFO_LIGHT = 254;
constexpr unsigned char SCANINFO_DONE = 243;

// The record exchanged with the caller at every step.
struct tagADJUSTINFO {
    unsigned long ulSize; // not read
    unsigned char bDuplex;
    long lXResolution; // 300 or 600
    long ScanMode;     // 1 and 2 change how LED levels are decided
    long FrontLightSorce;
    long BackLightSorce;
    tagADJUSTDATA FrontAdjustInfo;
    tagADJUSTDATA BackAdjustInfo;
    unsigned char ScanInfo[2]; // SCANINFO_..., both alike
    unsigned char bFinished;
};

// Accessors of one side's block (bFront: the front, else the back).
void AdjustLightData_SetGain(tagADJUSTINFO& info, bool bFront, unsigned char gain);
unsigned char AdjustLightData_GetGain(const tagADJUSTINFO& info, bool bFront);
void AdjustLightData_SetOffset(tagADJUSTINFO& info, bool bFront, unsigned char offset);
unsigned char AdjustLightData_GetOffset(const tagADJUSTINFO& info, bool bFront);
void AdjustLightData_SetLEDCurrent(tagADJUSTINFO& info, bool bFront, uint16_t current);

// The rate of the rate path of the LED decision, for one sample: a and b the
// light-dark and reference levels, c, d and e the light-dark, reference and
// dark samples, rate the percentage of limit aimed at.  0 when the two
// levels or the two measured points give no line.
struct DecideTargetRegister_for_KestoGrayProc {
    static long double GetRate(long a, long b, long c, long d, long e, long rate, long limit);
};

class CAdjustLight {
public:
    static constexpr long SIDE_FRONT = 0;
    static constexpr long SIDE_BACK = 1;
    static constexpr long RED = 0;
    static constexpr long GREEN = 1;
    static constexpr long BLUE = 2;

    // What one calibration scan measured: per side and colour the level
    // that was set and the largest and smallest sample.
    struct tagLIGHTRESPONSELEVEL {
        struct tagLEVEL {
            int32_t lLevel;
            int32_t lMax;
            int32_t lMin;
        } level[2][3];
    };
    // The LED registers decided per side and colour, and the target level
    // they were decided for.
    struct tagREGIST {
        struct tagDECIDED {
            int32_t lRegist;
            int32_t lTarget;
        } decided[2][3];
    };

    CAdjustLight();
    ~CAdjustLight();
    CAdjustLight(const CAdjustLight&) = delete;
    CAdjustLight& operator=(const CAdjustLight&) = delete;

    // Starts an adjustment: step 0, the variant 1 when value is 2 (else
    // kept), measurements cleared, the front end set to its starting
    // offset.  RTN_PAR for a null record.
    RTN AdjustLightFirst(tagADJUSTINFO* info, long value);
    // One step with the images of the last calibration scan (the back only
    // read with bDuplex).  RTN_PAR for a null record or images the step
    // cannot read, RTN_DEBUG after the last step and for a decision the
    // model has no limits for.
    RTN AdjustLightNext(CImg& front, CImg& back, tagADJUSTINFO* info);
    // Corrects the white reference line against the black one with the
    // light curves of block (see CLightCurveAdjustData), for the side's
    // light source.  The loader's or the correction's code.
    RTN AdjustLightCurve(CImg& white, CImg& black, tagADJUSTINFO* info, long side, unsigned char* block,
                         unsigned long length);

    // The model variant the adjustment runs for (0, or 1).
    long GetVariant() const { return m_lVariant; }

    // The parts of the steps.
    RTN AdjustAnaproOffset(CImg& front, CImg& back, tagADJUSTINFO& info);
    RTN AdjustAnaproGain(CImg& front, CImg& back, tagADJUSTINFO& info);
    RTN AdjustLight(CImg& front, CImg& back, tagADJUSTINFO& info);
    RTN AdjustLight_GetSensorDarkLevel(CImg& front, CImg& back, tagADJUSTINFO& info);
    RTN AdjustLight_GetSensorSaturateLevel(CImg& front, CImg& back, tagADJUSTINFO& info);
    RTN AdjustLight_GetLightDarkLevel(CImg& front, CImg& back, tagADJUSTINFO& info);
    RTN AdjustLight_GetSensorReferenceLevel(CImg& front, CImg& back, tagADJUSTINFO& info);
    void AdjustLight_GetSensorDarkLevelInit(tagADJUSTINFO& info);
    void AdjustLight_GetSensorSaturateLevelInit(tagADJUSTINFO& info);
    void AdjustLight_GetLightDarkLevelInit(tagADJUSTINFO& info);
    void AdjustLight_GetSensorReferenceLevelInit(tagADJUSTINFO& info);
    void AdjustLightInit(tagADJUSTINFO& info);
    void AdjustAnaproOffsetInit(tagADJUSTINFO& info);
    void AdjustAnaproGainInit(tagADJUSTINFO& info);
    // Step 6: the LEDs a side's light source does not use are set to 0.
    void AdjustDecideData(tagADJUSTINFO& info);
    // The LED levels of the front and, with bDuplex, the back.
    RTN AdjustLight_DecideLightAdjustValue(tagADJUSTINFO& info);
    // The rate path of one side's decision; RTN_DEBUG without samples.
    RTN DecideTargetRegister(long side, long limit, int64_t regist[3]);
    // Percentage of the light range aimed at.
    static long GetMulRate(long scanMode, long lightSource);
    // The registers scaled down to the largest the resolution allows;
    // RTN_DEBUG for a resolution without a limit.
    static RTN CorrectRegist(long resolution, int64_t regist[3]);

    // Largest and smallest sample of colour k of the first line of a 16-bit
    // image (the image checked by the caller).
    static unsigned short GetMax(const CImg& image, long k);
    static unsigned short GetMin(const CImg& image, long k);
    // A 16-bit three-sample one-line image split into three one-sample
    // images; RTN_PAR for any other image, RTN_NOMEM without memory.
    static RTN ColorToRGB(const CImg& image, CImg rgb[3]);

    // The measurements, for the calibration's own checks.
    const tagLIGHTRESPONSELEVEL& darkLevel() const { return m_dark; }
    const tagLIGHTRESPONSELEVEL& saturateLevel() const { return m_saturate; }
    const tagLIGHTRESPONSELEVEL& lightDarkLevel() const { return m_lightDark; }
    const tagLIGHTRESPONSELEVEL& referenceLevel() const { return m_reference; }
    const tagREGIST& decided() const { return m_regist; }

private:
    enum Group {
        DARK = 0,
        SATURATE = 1,
        LIGHTDARK = 2,
        REFERENCE = 3
    };

    RTN measureLevels(CImg& front, CImg& back, const tagADJUSTINFO& info, Group group, tagLIGHTRESPONSELEVEL& record);
    RTN adjustOffset(CImg& image, tagADJUSTINFO& info, bool bFront);
    void setLevels(tagADJUSTINFO& info, uint16_t level);
    RTN decideSide(tagADJUSTINFO& info, long side);
    const CImg& image(Group group, long side, long color) const { return m_img[group][side * 3 + color]; }

    unsigned char m_step;
    long m_lVariant;
    tagLIGHTRESPONSELEVEL m_dark;
    tagLIGHTRESPONSELEVEL m_saturate;
    tagLIGHTRESPONSELEVEL m_lightDark;
    tagLIGHTRESPONSELEVEL m_reference;
    tagREGIST m_regist;
    CImg m_img[4][6];        // per group: front red, green, blue, back red, green, blue
    uint16_t m_levels[2][3]; // the LED levels last set
};

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
