// QorIp.h: the public face of the algorithm library.  The image-processing
// framework, the model pipeline and page detection include this header; it
// holds every C entry point and every record of the library (each algorithm
// adds its own below).  Page detection keeps its own headers.
//
// Ground rules for everything in QorIp/ (follow them when adding an algorithm):
//
// - Records.  Fields that are 32-bit words in a 32-bit build are `long` or
//   `unsigned long`, handles are pointers; bytes, 16-bit fields, doubles,
//   Qor::tagPOINT, Qor::tagSIZE and Qor::tagRECT (32-bit words) stay as they
//   are.  Every accepted record size is a named constant from sizeof/offsetof
//   with static_asserts (see common/QorRecords.h); tests use the constants.
// - Only the C entry points are visible.  Classes, overloads and helper
//   functions (MakeSpreadCountTable, RotateImagePage, ...) stay hidden: they
//   never join vs/QorVSLinux.map or tests/exports/QorVSLinux.exports.  Every
//   entry point is declared here with QOR_EXPORT and joins both lists.
// - No exception leaves an entry point.  Inside, failures are thrown as an
//   int code (IpRaise); wrap each entry's body in IpCallGuarded
//   (QorIp/IpError.h), which turns any exception into the entry's failure
//   result and, where the entry uses it, stores the code in the last error
//   (IP_ERROR_NOMEMORY for exhausted memory).
// - A caller never reaches an assertion or an out-of-bounds access.  Records
//   are read and written only within their ulSize; images only within the
//   layout rule (QorIp/IpLayout.h, IpCheckImage), with lSync at least one
//   line's bytes and, for a destination, room for what the call writes.
//   Anything else is refused with the entry's failure result and, where the
//   entry names no code of its own, IP_ERROR_BADPARAM.  IpAssert is for the
//   library's own invariants only.
// - The last error is one process-wide value (a relaxed atomic int).
// - Fast forms are SSE2 intrinsics (never MMX, also where an MMX form would
//   be the obvious peer), chosen per call by IsSSE2FeatureAvailable() and
//   bit-identical to the plain form, which is their tested reference.
//   IpForcePlainFormsForTest (QorIp/CpuFeatures.h) makes every choice plain.
// - Every buffer and object of the library comes from QorIp/IpAlloc.h, whose
//   failure seam (IpFailAllocationForTest) makes the n-th allocation fail as
//   its caller's allocator would (null or std::bad_alloc), so every
//   out-of-memory road can be tested.
// - The library logs nothing and touches no file; it takes no locks.
#pragma once

#include <cstdint>

#include "Export.h"
#include "QorRecords.h"

namespace Qor {

// Corner and outline points, paper sizes and rectangles: 32-bit words.
struct tagPOINT {
    int32_t x;
    int32_t y;
};
struct tagSIZE {
    int32_t cx;
    int32_t cy;
};
// right and bottom are exclusive.  The working image's rectangle operations
// (GetRectData, RectSum, Trim) read the third and fourth words as a width and
// a height; see QorIp/ImageInfo.h.
struct tagRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

static_assert(sizeof(tagPOINT) == 2 * sizeof(int32_t), "point is two 32-bit words");
static_assert(sizeof(tagSIZE) == 2 * sizeof(int32_t), "size is two 32-bit words");
static_assert(sizeof(tagRECT) == 4 * sizeof(int32_t), "rectangle is four 32-bit words");

} // namespace Qor

// Codes of the last error.
constexpr int IP_ERROR_NONE = 0;
constexpr int IP_ERROR_NOMEMORY = 8;     // memory exhausted
constexpr int IP_ERROR_BADPARAM = 87;    // a record or image the call cannot take

// The last error: one process-wide value, initially 0.  Read it on the thread
// that made the call, right after the call.
QOR_EXPORT int IpGetLastError();
// Stores code and returns it.
QOR_EXPORT int IpSetLastError(int code);

// Processor features, asked once and cached (safe against concurrent first
// calls).  Both answer false while the plain forms are forced for a test.
QOR_EXPORT bool IsSSE2FeatureAvailable();
QOR_EXPORT bool IsMMXFeatureAvailable();

// ---------------------------------------------------------------------------
// Moire reduction, mask filters and resolution conversion.
//
// One command record serves five band-wise entry points.  The caller zeroes
// it, fills ulSize and ulMode to lInHeight, and leaves the handle fields
// alone: each entry point owns its own (MaskFilterV shares hReduceMoire).
// Images are 8 bits per sample, 1 or 3 samples per pixel, interleaved.
struct tagREDUCEMOIREFILTERINFO {
    unsigned long ulSize;        // kReduceMoireFilterInfoSize
    unsigned long ulCommand;     // REDUCEMOIRE_* or MASKFILTER_* command of this call
    unsigned long ulMode;        // REDUCEMOIRE_MODE_CALLER_KERNEL: lpKernel below; else the table
    short* lpKernel;             // caller's taps
    long lKernelSize;            // taps in lpKernel
    long lKernelScale;           // filtered value = sum(tap * sample) * scale / 16384
    long lOutXResolution;
    long lOutYResolution;
    long lOutWidth;              // whole page
    long lOutHeight;             // whole page
    long lInXResolution;
    long lInYResolution;
    long lInWidth;
    long lInHeight;              // whole page
    void* hReduceMoire;          // ReduceMoire's object, also MaskFilterV's
    void* hResolutionConvertV;
    void* hMaskFilterH;
    void* hResolutionConvertH;
    long lRestLines;             // written by the first band: source lines the end may take
};
typedef tagREDUCEMOIREFILTERINFO REDUCEMOIREFILTERINFO;

constexpr std::size_t kReduceMoireFilterInfoWords = 19;
constexpr std::size_t kReduceMoireFilterInfoSize = sizeof(tagREDUCEMOIREFILTERINFO);
static_assert(kReduceMoireFilterInfoSize == kReduceMoireFilterInfoWords * sizeof(long),
              "moire record is nineteen platform words");
static_assert(sizeof(void*) == sizeof(long), "handles and pointers are platform words");

constexpr unsigned long REDUCEMOIRE_MODE_CALLER_KERNEL = 1;

// ReduceMoire's commands.
constexpr unsigned long REDUCEMOIRE_CREATE = 0;
constexpr unsigned long REDUCEMOIRE_FIRST = 1;
constexpr unsigned long REDUCEMOIRE_NEXT = 2;
constexpr unsigned long REDUCEMOIRE_END = 3;
constexpr unsigned long REDUCEMOIRE_RELEASE = 4;
constexpr unsigned long REDUCEMOIRE_PAGE = 5;
// Commands of MaskFilterH, MaskFilterV, ResolutionConvertH and
// ResolutionConvertV: create, first band, next band, end (which deletes the
// object), release.
constexpr unsigned long MASKFILTER_CREATE = 0;
constexpr unsigned long MASKFILTER_FIRST = 1;
constexpr unsigned long MASKFILTER_NEXT = 2;
constexpr unsigned long MASKFILTER_END = 3;
constexpr unsigned long MASKFILTER_RELEASE = 4;

// Results: 0; -1 null record, no kernel for the resolutions, or a first
// band whose filtered width differs from the destination's; -2 no memory or
// an empty kernel or table; -4 a bad record, command or image.  A failed
// call deletes the entry's object and clears its handle (a record of the
// wrong size is left as it is).  On a band the destination's lHeight is its
// capacity in lines on entry and the lines written on return.
QOR_EXPORT long ReduceMoire(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src,
                            tagREDUCEMOIREFILTERINFO* info);
QOR_EXPORT long MaskFilterH(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src,
                            tagREDUCEMOIREFILTERINFO* info);
QOR_EXPORT long MaskFilterV(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src,
                            tagREDUCEMOIREFILTERINFO* info);
QOR_EXPORT long ResolutionConvertH(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src,
                                   tagREDUCEMOIREFILTERINFO* info);
QOR_EXPORT long ResolutionConvertV(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src,
                                   tagREDUCEMOIREFILTERINFO* info);

// ---------------------------------------------------------------------------
// Edge emphasis.
//
// One record drives six entry points.  Its ulSize selects the form:
//   - kEdgeInfoLegacySize: the legacy form; ulFunction is the filter type
//     1 to 5 and the line buffers and tables are process-wide (one legacy run
//     at a time in the process);
//   - kEdgeInfoHandleSize or more: the handle form; an edge-function object
//     chosen by image kind and function number lives in hEdgeFunc;
//   - kEdgeInfoParamSize: the handle form with the caller's six parameters,
//     used when ucUseParameter is non-zero.
// Images are 8 bits per sample; lines are read and written unpadded.
struct tagEDGEINFO {
    unsigned long ulSize;
    unsigned long ulFunction;     // function number (legacy form: filter type)
    long lLinesDone;              // source lines taken so far
    union {
        long lImageKind;          // EDGE_KIND_* until the object exists
        void* hEdgeFunc;          // the edge-function object
    };
    unsigned char ucUseParameter; // 1: the six parameters below are used
    long lThreshold1;
    long lMultiplier1;
    long lDivisor1;
    long lThreshold2;
    long lMultiplier2;
    long lDivisor2;
};
typedef tagEDGEINFO EDGEINFO;

constexpr std::size_t kEdgeInfoLegacySize = offsetof(tagEDGEINFO, lImageKind);
constexpr std::size_t kEdgeInfoHandleSize = offsetof(tagEDGEINFO, ucUseParameter);
constexpr std::size_t kEdgeInfoParamSize = sizeof(tagEDGEINFO);
static_assert(kEdgeInfoLegacySize == 3 * sizeof(long), "legacy edge record is three words");
static_assert(kEdgeInfoHandleSize == 4 * sizeof(long), "handle edge record is four words");
static_assert(kEdgeInfoParamSize == 11 * sizeof(long), "parameter edge record is eleven words");

// Image kinds of lImageKind.
constexpr long EDGE_KIND_GRAY0 = 0;
constexpr long EDGE_KIND_GRAY = 1;
constexpr long EDGE_KIND_PLANAR_COLOR = 3;
constexpr long EDGE_KIND_PIXEL_COLOR = 5;

// Creates the object for the record's kind and number (or, with the
// parameters in use, the parameterised gray or pixel-order colour object),
// stores it in hEdgeFunc and returns it; null (stored too) for an unknown
// kind or number or exhausted memory.  A record too short for hEdgeFunc
// gets null and is not written; a record that already holds an object no
// longer names a kind: that object is released and null returned.
QOR_EXPORT void* CreateEdgeFuncHandle(tagEDGEINFO* info);
// First, middle and last band of a page, destination first.  The first band
// writes the lines it can (one fewer for the three-line filters), a middle
// band as many as it reads, the last band its lines and then the held ones
// (src may be null or empty); the destination's lHeight receives the lines
// written by the first and middle bands, the last band leaves it as it was.
// lLinesDone counts the source lines taken.  EdgeFuncFinishEx releases the
// object (a refused last band keeps it).  Source and destination may be the
// same record; the handle form reads no lXpos or lYpos.  0, or -1 with the
// last error (IP_ERROR_BADPARAM, IP_ERROR_NOMEMORY); nothing is written then.
QOR_EXPORT long EdgeFuncStartEx(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info);
QOR_EXPORT long EdgeFuncContEx(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info);
QOR_EXPORT long EdgeFuncFinishEx(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info);
// A whole image in one call.  The handle form releases the object only when
// lines were held back; otherwise the caller releases it.  A legacy record
// with both images null is reset (filter type 1, no lines done).
QOR_EXPORT long EdgeFuncEx(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info);
// Deletes the record's object (handle form only) and clears hEdgeFunc.
QOR_EXPORT void ReleaseEdgeFuncHandle(tagEDGEINFO* info);
// Builds the legacy form's clamp table and its level table for a filter
// type (types other than 1, 3, 4 and 5 keep the level table as it was).
QOR_EXPORT void MakeIntToByteTable(long type);
