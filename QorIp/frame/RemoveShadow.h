// Shadow removal: the working record and the steps behind RemoveShadow.
//
// Three per-column lines are found and cleaned: the shadow start (where the
// darkening begins), the shadow end (where it stops) and the document line
// (the first line of the document past the shadow).  An entry is a line
// number or a marker (kShadowUndecided, kShadowNone, kShadowNoEdge).  Front
// pages have the shadow above the document and are searched from the top
// down; back pages have it below and are searched from the bottom up.
#pragma once

#include <cstdint>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"

// The column arrays.
using ShadowLine = Qor::Ip::IpVector<int32_t>;

constexpr int32_t kShadowUndecided = -1; // undecided or invalid
constexpr int32_t kShadowNone = -2;      // the column brightens: no shadow
constexpr int32_t kShadowNoEdge = -3;    // shadow, but no document edge in reach

// Results of the steps.
constexpr unsigned long kShadowOk = REMOVESHADOW_OK;
constexpr unsigned long kShadowNoMemory = REMOVESHADOW_NOMEMORY;
constexpr unsigned long kShadowBadParam = REMOVESHADOW_BADPARAM;
constexpr unsigned long kShadowNotFound = 0x80000008UL;

// The working record of one call.  Lengths are in lines.
struct REMOVE_SHADOW_PROCESS_INFO {
    unsigned long ulSize = sizeof(REMOVE_SHADOW_PROCESS_INFO);
    bool bFront = false;
    ShadowLine shadowStart;
    ShadowLine shadowEnd;
    ShadowLine documentLine;
    long lRamp = 0;      // R: longest darkening
    long lGap = 0;       // G: longest distance from its end to the edge
    long lStep = 0;      // S: the document line lies S past the change
    long lThreshold = 0; // T, per sample
    tagQORIMAGEINFO* pImage = nullptr;
    long lEdgeLine = 0;
    long lTolerance = 0; // E
    // Scratch of the median filter, allocated with the arrays.
    ShadowLine medianCopy;
    ShadowLine medianWindow;
};

// Which way from a start column a line step walks.
enum class ShadowWalk {
    Both,
    Right,
    Left
};

namespace RemoveShadowSpace {

// length x resolution / divisor, truncated and held within 0 ..
// kIpMaxDimension (longer lengths act alike on every image).
long ShadowScaled(long long length, long resolution, long long divisor = 25400);

// The record's fields as the call uses them: a field that ulSize does not
// cover counts as 0, the tolerance is read only from a full record.
struct ShadowRequest {
    long lShadowWidth = 0;
    long lEdgeDistance = 0;
    long lThreshold = 0;
    bool bFront = false;
    long lEdgeLine = 0;
    long lEdgeTolerance = 0;
};
ShadowRequest ReadShadowRequest(const tagREMOVE_SHADOW_INFO& info);

// Whether the edge line lies far enough from the top and the bottom.
bool CanRemoveShadow(const tagQORIMAGEINFO& image, long edgeLine);
// Fills the working record and allocates its arrays (throws std::bad_alloc).
unsigned long InitRemoveShadowInfo(REMOVE_SHADOW_PROCESS_INFO& pi, tagQORIMAGEINFO& image,
                                   const ShadowRequest& request);
void UnInitRemoveShadowInfo(REMOVE_SHADOW_PROCESS_INFO& pi);

unsigned long GetShadowEdge(REMOVE_SHADOW_PROCESS_INFO& pi);
unsigned long GetShadowEdgeFront(REMOVE_SHADOW_PROCESS_INFO& pi);
unsigned long GetShadowEdgeBack(REMOVE_SHADOW_PROCESS_INFO& pi);

// The median window in columns for a vertical resolution.
long MedianWindow(long yResolution);
unsigned long MedianFilter(REMOVE_SHADOW_PROCESS_INFO& pi);
// One array: copy holds at least line.size() entries, window `width`.
void MedeianFilterCore(ShadowLine& line, ShadowLine& copy, ShadowLine& window, long width);

unsigned long CorrectShadowLine(REMOVE_SHADOW_PROCESS_INFO& pi);
void CorrectDocumentLineFromShadow(REMOVE_SHADOW_PROCESS_INFO& pi);
unsigned long CorrectDocumentLine(REMOVE_SHADOW_PROCESS_INFO& pi);
unsigned long ExtendDocumentLine(REMOVE_SHADOW_PROCESS_INFO& pi);
unsigned long CheckShadowLine(const REMOVE_SHADOW_PROCESS_INFO& pi);
// Packed sample 0 in bits 0-7, 1 in 8-15, 2 in 16-23 (gray repeated).
unsigned long GetBackGroundColor(const REMOVE_SHADOW_PROCESS_INFO& pi);
void PaintShadow(REMOVE_SHADOW_PROCESS_INFO& pi, unsigned long colour, bool copy);
void PaintShadow_Front(REMOVE_SHADOW_PROCESS_INFO& pi, unsigned long colour, bool copy);
void PaintShadow_Back(REMOVE_SHADOW_PROCESS_INFO& pi, unsigned long colour, bool copy);

// The extreme point of a line: the column of its smallest (Front) or largest
// (Back) value in 0 .. limit - 1, the first such column seen from either
// side skipped with the jump columns after it; -1 when there is none.
long GetLineTop_Front(const ShadowLine& line, long limit, long yResolution);
long GetLineTop_Back(const ShadowLine& line, long limit, long yResolution);

// Validates a line from column start with tolerance t.
void DecideLine(ShadowLine& line, long start, long t, ShadowWalk walk = ShadowWalk::Both);
// Bridges, limits and smooths line against reference from column start.
void CorrectLine(ShadowLine& line, const ShadowLine& reference, long start, long t, long offset,
                 ShadowWalk walk = ShadowWalk::Both);

} // namespace RemoveShadowSpace
