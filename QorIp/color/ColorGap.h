// Colour-gap correction: turns the short coloured runs that a line-sequential
// colour sensor leaves along the top and bottom edges of dark print into
// gray.  Works on 24-bit interleaved pages, band by band through a handle
// kept in the caller's record, holding back the last 13 lines of each band
// until the next one, or on a whole page (16 lines or more) in one call.
#pragma once

#include <cstddef>

#include "Export.h"
#include "QorRecords.h"

// One correction parameter set.  A set whose size is not
// kGapParamSize is ignored and the defaults of the resolution are used.
struct tagGAPPARAM {
    unsigned long dwGapParamSize;
    long lGapParam1;
    long lGapParam2;
    long lGapParam3;
    long lGapParam4;
    long lGapParam5;
    long lGapParam6;
    long lGapParam7;
    long lGapParam8;
    long lGapParam9;
    long lGapParam10;
    long lGapParam11;
    long lGapParam12;
    long lGapParam13;
};
typedef tagGAPPARAM GAPPARAM;

constexpr std::size_t kGapParamCount = 13;
constexpr std::size_t kGapParamSize = sizeof(tagGAPPARAM);
static_assert(kGapParamSize == (kGapParamCount + 1) * sizeof(long), "parameter set is fourteen platform words");

constexpr std::size_t kColorGapMapSize = 32768;
constexpr std::size_t kColorGapJudgeSize = 1024;
constexpr long kColorGapDelayLines = 13;

// The record of ColorGapCorrect.  Fields past the caller's ulSize read as 0.
struct tagCOLORGAPINFO {
    unsigned long ulSize;
    unsigned char bLastBand;         // this call carries the page's last band
    long lDelayLines;                // out: lines held back (kColorGapDelayLines)
    void* pHandle;                   // the corrector between the bands of a page
    tagGAPPARAM* pGapParam;          // null: the defaults of the resolution
    unsigned char* pColorGapMap;     // caller's class map (only without pGapParam)
    unsigned long ulColorGapMapSize; // kColorGapMapSize for the map to be used
    unsigned char* pJudgeTable;      // caller's judge table
    unsigned long ulJudgeTableSize;  // kColorGapJudgeSize for the table to be used
    unsigned long ulReserved[12];
    unsigned long ulLightOrder; // channel order of the built map, 0 to 5
};
typedef tagCOLORGAPINFO COLORGAPINFO;

// The least record: size, flag, delay lines and handle.
constexpr std::size_t kColorGapInfoMinSize = offsetof(tagCOLORGAPINFO, pGapParam);
constexpr std::size_t kColorGapInfoSize = sizeof(tagCOLORGAPINFO);
constexpr std::size_t kColorGapInfoLightOrderAt = offsetof(tagCOLORGAPINFO, ulLightOrder);
static_assert(kColorGapInfoMinSize == 4 * sizeof(long), "least record is four words");
static_assert(kColorGapInfoLightOrderAt == 21 * sizeof(long), "light order is the 22nd word");
static_assert(kColorGapInfoSize == 22 * sizeof(long), "record is twenty-two words");

// Corrects src into dst (the same record twice corrects a whole page in
// place).  dst's lHeight is its capacity in lines on entry and the lines
// written on return.  A last band of no lines (src's lHeight 0, its other
// words not read) puts out the lines the open corrector holds.  Returns 0,
// 8 (no memory) or 13 (bad record or image, or a destination without room
// for the lines the call writes; a handle is then kept as it was).
QOR_EXPORT long ColorGapCorrect(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, COLORGAPINFO* info);
// Deletes the corrector of a page stopped early and clears pHandle.
QOR_EXPORT void ReleaseColorGapHandle(COLORGAPINFO* info);
