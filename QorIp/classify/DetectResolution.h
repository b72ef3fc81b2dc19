// Resolution detection: the lowest output resolution that keeps a page's
// finest detail.  The page is cut into units of about lUnitSize mm; each
// unit counts the brightness edges along its lines and down its columns and
// how many close a feature one or two pixels wide.  A unit with few edges
// needs 150 dpi, one with wide features half the scan resolution, one with
// many two-pixel features two thirds, one with many one-pixel features the
// full resolution; the page takes its highest unit.
#pragma once

#include <cstddef>

#include "Export.h"
#include "QorRecords.h"

struct tagDETECT_RESOLUTION_INFO {
    unsigned long ulSize;
    unsigned long ulCommand; // DETECTRES_*
    void* pHandle;           // the detector between commands
    unsigned long ulReserved;
    long lWidth;  // page width in pixels
    long lHeight; // page height in lines
    long lXResolution;
    long lYResolution;
    long lEdgeThreshold;        // below 1: 30
    long lCompareRatio;         // one-pixel weight in 1/1024; below 1: 1536
    long lUnitSize;             // unit edge in mm; 0 or less: 60
    long lResolution;           // out: the chosen resolution
    unsigned long ulEdgeCountV; // out: edges along the lines
    unsigned long ulEdgeCountS; // out: edges down the columns
    long lLeftMargin;           // the margins: read from a full record only
    long lRightMargin;
    long lTopMargin;
    long lBottomMargin;
};
typedef tagDETECT_RESOLUTION_INFO DETECT_RESOLUTION_INFO;

// The least record: everything up to the two edge totals.
constexpr std::size_t kDetectResolutionInfoMinSize = offsetof(tagDETECT_RESOLUTION_INFO, lLeftMargin);
constexpr std::size_t kDetectResolutionInfoSize = sizeof(tagDETECT_RESOLUTION_INFO);
static_assert(kDetectResolutionInfoSize == 18 * sizeof(long), "record is eighteen words");

constexpr unsigned long DETECTRES_CREATE = 0;
constexpr unsigned long DETECTRES_PROCESS = 1;
constexpr unsigned long DETECTRES_RESULT = 2;
constexpr unsigned long DETECTRES_RELEASE = 3;
constexpr unsigned long DETECTRES_ONESHOT = 4;

// 0; 8 no memory; 13 a record, image, handle or state it cannot take (also
// a band narrower than the record's margins and width, and a result asked
// before every line is in).  Commands above 4 do nothing.
QOR_EXPORT long DetectResolution(tagQORIMAGEINFO* image, tagDETECT_RESOLUTION_INFO* info);
