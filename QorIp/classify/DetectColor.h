// The colour page decision: IsColorImage reduces a 24-bit page (75 dpi
// unless told otherwise) by area averaging, band by band, optionally
// correcting colour fringes on the way, and counts blocks of consecutive
// lines that hold runs of colour pixels coloured in two neighbouring lines.
// A page is colour when enough blocks are found.
#pragma once

#include <cstddef>

#include "Export.h"
#include "QorRecords.h"

struct tagDETECT_COLOR_INFO {
    unsigned long ulSize;
    long bColorImage;           // out: 1 colour page
    unsigned long ulColorCount; // out: colour blocks found
    void* pHandle;              // the detector between commands
    unsigned long ulCommand;    // DETECTCOLOR_*
    long lWidth;                // page width
    long lHeight;               // page height (sizes the reduced image)
    long lXResolution;
    long lYResolution;
    unsigned long ulMode;           // DETECTCOLOR_MODE_*; others keep the defaults
    unsigned long ulBlockLines;     // explicit: colour lines that make a block
    unsigned long ulRunPixels;      // explicit: colour pixels that make a run
    unsigned long ulLineRuns;       // explicit: runs that make a colour line
    unsigned char ucThreshold[256]; // explicit and table modes: chroma threshold by max(R, G, B)
    unsigned long ulReserved1;
    long lSensitivity;         // preset mode: 1, 3 or the middle table
    unsigned long ulIntensity; // preset and table modes: blocks for a colour page
    // Second version.
    unsigned long ulFlags;         // DETECTCOLOR_FLAG_*
    long lFringeWindow;            // half height n of the fringe window; 0: 5 lines
    unsigned char ucDarkThreshold; // fringe dark level; 0: 50
    unsigned long ulFringeColor;   // fringe replacement colour, red in the low bits
    long lReducedXResolution;      // in: 0 default; out: the value used
    long lReducedYResolution;
    // Third version.
    unsigned long ulReserved2;
    long lLength; // region length in page lines; 0 whole page
    long lTop;    // region top in page lines
};
typedef tagDETECT_COLOR_INFO DETECT_COLOR_INFO;

constexpr std::size_t kDetectColorInfoV1Size = offsetof(tagDETECT_COLOR_INFO, ulFlags);
constexpr std::size_t kDetectColorInfoV2Size = offsetof(tagDETECT_COLOR_INFO, ulReserved2);
constexpr std::size_t kDetectColorInfoSize = sizeof(tagDETECT_COLOR_INFO);
static_assert(kDetectColorInfoV1Size == 13 * sizeof(long) + 256 + 3 * sizeof(long),
              "first version: thirteen words, the table, three words");
static_assert(kDetectColorInfoV2Size == kDetectColorInfoV1Size + 6 * sizeof(long), "second version adds six words");
static_assert(kDetectColorInfoSize == kDetectColorInfoV2Size + 3 * sizeof(long), "third version adds three words");

constexpr unsigned long DETECTCOLOR_CREATE = 0;
constexpr unsigned long DETECTCOLOR_FIRST = 1;
constexpr unsigned long DETECTCOLOR_NEXT = 2;
constexpr unsigned long DETECTCOLOR_LAST = 3;
constexpr unsigned long DETECTCOLOR_RELEASE = 4;
constexpr unsigned long DETECTCOLOR_PAGE = 5;

constexpr unsigned long DETECTCOLOR_MODE_EXPLICIT = 1;
constexpr unsigned long DETECTCOLOR_MODE_PRESET = 2;
constexpr unsigned long DETECTCOLOR_MODE_TABLE = 3;

constexpr unsigned long DETECTCOLOR_FLAG_FRINGE = 0x1;
constexpr unsigned long DETECTCOLOR_FLAG_STORE2 = 0x4;
constexpr unsigned long DETECTCOLOR_FLAG_REGION = 0x10;
constexpr unsigned long DETECTCOLOR_FLAG_RES_FROM_PAGE = 0x10000000;

// Results: 0; -1 null record; -2 no memory or an empty page or reduced
// image; -4 a record size, command, image or handle it cannot take (also an
// enlarging reduced resolution); -7 a band or decision after the decision.
// Every failure deletes the detector and clears pHandle.  A create
// overwrites a detector the record still holds, without releasing it: release
// it first, or it is lost.
QOR_EXPORT long IsColorImage(tagQORIMAGEINFO* image, tagDETECT_COLOR_INFO* info);
// Corrects the colour fringes of a whole 24-bit page in place: 0, -1 for a
// null image, -2 no memory, -4 an image it cannot take.
QOR_EXPORT long ReviseColorGap(tagQORIMAGEINFO* image);
