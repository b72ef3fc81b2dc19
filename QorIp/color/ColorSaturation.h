// Colour saturation: evens out the paper colour of a page.  The dominant
// colour of the page area gives each channel a range of paper levels; every
// pixel of the area in those ranges that is neither an isolated speck nor on
// an edge is painted one colour (the paper's, black or white by its
// luminance, or the caller's).  The page area is the image or the
// quadrilateral of four corners.
#pragma once

#include <cstddef>

#include "Export.h"
#include "QorRecords.h"
#include "QorIp/QorIp.h"

struct tagCOLOR_SATURATION_INFO {
    unsigned long ulSize;
    unsigned long ulCommand; // COLORSAT_*
    void* pHandle;           // the detector between commands
    long lLevel;             // kept (-1: 40), not used
    long lEdgeThreshold;     // per channel, 0 to 255; -1: 12; others: 255 (no edges)
    Qor::tagPOINT ptLeftTop;
    Qor::tagPOINT ptRightTop;
    Qor::tagPOINT ptLeftBottom;
    Qor::tagPOINT ptRightBottom;     // (0, 0): the whole image
    unsigned long ulPaintMode;       // COLORSAT_PAINT_*; others paint black
    unsigned long ulPaintColor;      // mode 2: sample 0 in the low byte
    unsigned long ulBackgroundColor; // out: the paper colour, 0xFFFFFFFF none found
};
typedef tagCOLOR_SATURATION_INFO COLOR_SATURATION_INFO;

constexpr std::size_t kColorSaturationInfoSize = sizeof(tagCOLOR_SATURATION_INFO);
static_assert(offsetof(tagCOLOR_SATURATION_INFO, ptLeftTop) == 5 * sizeof(long), "corners after five words");
static_assert(kColorSaturationInfoSize == 8 * sizeof(long) + 4 * sizeof(Qor::tagPOINT), "record size");

constexpr unsigned long COLORSAT_CREATE = 0;
constexpr unsigned long COLORSAT_DETECT = 1;
constexpr unsigned long COLORSAT_PAINT = 2;
constexpr unsigned long COLORSAT_RELEASE = 3;
constexpr unsigned long COLORSAT_ONESHOT = 4;

constexpr unsigned long COLORSAT_PAINT_DETECTED = 0;
constexpr unsigned long COLORSAT_PAINT_BLACK_OR_WHITE = 1;
constexpr unsigned long COLORSAT_PAINT_GIVEN = 2;

constexpr unsigned long kNoBackgroundColor = 0xFFFFFFFFUL;

// 0 (also when no paper colour is found, and for commands above 4); 8 no
// memory; 13 a record, image, handle, state or corner set it cannot take;
// 14 the work mask could not be made.
QOR_EXPORT long ColorSaturation(tagQORIMAGEINFO* image, tagCOLOR_SATURATION_INFO* info);
