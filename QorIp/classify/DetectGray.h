// Gray and colour-mode detection.  IsGrayImage decides whether a gray or
// colour page holds continuous-tone content or only dark marks on a light
// background; DetectColorMode narrows a set of candidate output modes to one
// by the colour page decision first and the gray decision second.
#pragma once

#include <cstddef>

#include "Export.h"
#include "QorRecords.h"
#include "QorIp/classify/DetectColor.h"

struct tagDETECT_GRAY_INFO {
    unsigned long ulSize;
    long bGrayImage;                // out: 1 gray content
    unsigned long ulGrayBlockCount; // out: gray pixels counted
    unsigned long ulReserved1;
    long lWidth; // the caller's copies; not read
    long lHeight;
    long lXResolution;
    long lYResolution;
    unsigned char ucBinarizeThreshold; // level between dark and light
    long lIntensity;                   // 1 to 7; others count as 2
    unsigned char ucWhiteThreshold;
    unsigned char ucGrayThreshold1;
    unsigned char ucGrayThreshold2;
    unsigned long ulReserved2;
    long lLength;     // region lines
    long lTop;        // region's first line
    long lLeftMargin; // pixels left out at each side
    long lRightMargin;
};
typedef tagDETECT_GRAY_INFO DETECT_GRAY_INFO;

constexpr std::size_t kDetectGrayInfoMinSize = offsetof(tagDETECT_GRAY_INFO, ucGrayThreshold2) + 1;
constexpr std::size_t kDetectGrayInfoRegionSize = offsetof(tagDETECT_GRAY_INFO, lLeftMargin);
constexpr std::size_t kDetectGrayInfoSize = sizeof(tagDETECT_GRAY_INFO);
static_assert(offsetof(tagDETECT_GRAY_INFO, ucBinarizeThreshold) == 8 * sizeof(long), "thresholds follow eight words");
static_assert(kDetectGrayInfoSize == 16 * sizeof(long), "record is sixteen words");

struct tagDETECT_COLOR_MODE_INFO {
    unsigned long ulSize;
    unsigned long ulCandidateModes; // COLORMODE_* bits the page may take
    unsigned long ulResultMode;     // out: the mode chosen, 0 after a failure
    tagDETECT_COLOR_INFO* pDetectColorInfo;
    tagDETECT_GRAY_INFO* pDetectGrayInfo;
};
typedef tagDETECT_COLOR_MODE_INFO DETECT_COLOR_MODE_INFO;

constexpr std::size_t kDetectColorModeInfoSize = sizeof(tagDETECT_COLOR_MODE_INFO);
static_assert(kDetectColorModeInfoSize == 5 * sizeof(long), "record is five words");

// Bit n-1 for an output of n bits per pixel.
constexpr unsigned long COLORMODE_BINARY = 0x1;
constexpr unsigned long COLORMODE_GRAY = 0x80;
constexpr unsigned long COLORMODE_COLOR = 0x800000;

// 0, 0x80000003 (bad argument), 0x80000002 (no memory).
QOR_EXPORT long IsGrayImage(tagQORIMAGEINFO* image, tagDETECT_GRAY_INFO* info);
// 0, 0x80000003, 0x80000002, or the colour decision's code.
QOR_EXPORT long DetectColorMode(tagQORIMAGEINFO* image, tagDETECT_COLOR_MODE_INFO* info);
