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
constexpr int IP_ERROR_NOMEMORY = 8;  // memory exhausted
constexpr int IP_ERROR_BADPARAM = 87; // a record or image the call cannot take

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
    unsigned long ulSize;    // kReduceMoireFilterInfoSize
    unsigned long ulCommand; // REDUCEMOIRE_* or MASKFILTER_* command of this call
    unsigned long ulMode;    // REDUCEMOIRE_MODE_CALLER_KERNEL: lpKernel below; else the table
    short* lpKernel;         // caller's taps
    long lKernelSize;        // taps in lpKernel
    long lKernelScale;       // filtered value = sum(tap * sample) * scale / 16384
    long lOutXResolution;
    long lOutYResolution;
    long lOutWidth;  // whole page
    long lOutHeight; // whole page
    long lInXResolution;
    long lInYResolution;
    long lInWidth;
    long lInHeight;     // whole page
    void* hReduceMoire; // ReduceMoire's object, also MaskFilterV's
    void* hResolutionConvertV;
    void* hMaskFilterH;
    void* hResolutionConvertH;
    long lRestLines; // written by the first band: source lines the end may take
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
QOR_EXPORT long ReduceMoire(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagREDUCEMOIREFILTERINFO* info);
QOR_EXPORT long MaskFilterH(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagREDUCEMOIREFILTERINFO* info);
QOR_EXPORT long MaskFilterV(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagREDUCEMOIREFILTERINFO* info);
QOR_EXPORT long ResolutionConvertH(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagREDUCEMOIREFILTERINFO* info);
QOR_EXPORT long ResolutionConvertV(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagREDUCEMOIREFILTERINFO* info);

// ---------------------------------------------------------------------------
// Binarisation: 8-bit gray (or 24-bit colour) bands into 1-bit images.
//
// The record comes in two forms, told apart by ulSize: the shared form
// (kBinFuncInfoSharedSize, ending before pBinFunc) uses the library-wide
// object of its method; the handle form (kBinFuncInfoHandleSize) keeps its
// own method object in pBinFunc, made on the first band and deleted by
// ReleaseBinalizeHandle.  The caller zeroes the record, sets ulSize,
// ulMethod, both slices and lLineCount 0, and passes lCurrentSlice and
// lLineCount back unchanged from band to band; lLineCount 0 starts a page.
struct tagBINFUNCINFO {
    unsigned long ulSize;   // kBinFuncInfoSharedSize or kBinFuncInfoHandleSize
    unsigned long ulMethod; // BINALIZE_* method number
    long lSlice;            // slice of a page's first line
    long lCurrentSlice;     // slice carried from band to band, written back
    long lLineCount;        // lines done on this page, written back
    void* pBinFunc;         // handle form only: the method object, null at first
};
typedef tagBINFUNCINFO BINFUNCINFO;

constexpr std::size_t kBinFuncInfoWords = 6;
constexpr std::size_t kBinFuncInfoSharedSize = offsetof(tagBINFUNCINFO, pBinFunc);
constexpr std::size_t kBinFuncInfoHandleSize = sizeof(tagBINFUNCINFO);
static_assert(kBinFuncInfoHandleSize == kBinFuncInfoWords * sizeof(long), "binarisation record is six platform words");
static_assert(kBinFuncInfoSharedSize == (kBinFuncInfoWords - 1) * sizeof(long),
              "the shared form ends before the handle");

// Slice of both slice fields after a reset.
constexpr long BINALIZE_DEFAULT_SLICE = 128;

// Method numbers.  Numbers without a method (7, 9 and those not yet built)
// are refused.
constexpr unsigned long BINALIZE_SLICE = 0;           // fixed slice
constexpr unsigned long BINALIZE_ERROR_DIFFUSION = 1; // error diffusion
constexpr unsigned long BINALIZE_ASC = 2;             // band call writes nothing
constexpr unsigned long BINALIZE_LINE_AE = 3;         // band call writes nothing
constexpr unsigned long BINALIZE_TO_MONOCHROME = 4;   // colour, weighted sum below the slice
constexpr unsigned long BINALIZE_MEDIAN = 5;          // 9 x 9 median slice
constexpr unsigned long BINALIZE_VANTIS = 6;          // colour, all three samples below the slice

// The method object of a handle-form record: the one in pBinFunc, or a new
// one for ulMethod stored there.  Null for a record shorter than the handle
// form, a method number without a method, or no memory (last error 8).
QOR_EXPORT void* CreateBinalizeHandle(tagBINFUNCINFO* info);
// Binarises the band src into dst.  Both bands begin at line lYpos of their
// image (lXpos is not used) and run src's lHeight lines; src lines are read
// over lWidth bytes (three samples a pixel for methods 4 and 6), dst lines
// are written over (lWidth + 7) / 8 bytes of src's lWidth.  Returns 0, also
// when the method refuses the images (methods 2 and 3 always; 4 and 6
// anything but an 8-bit colour source, interleaved or planar, and a 1-bit
// destination), which leaves band and record untouched.  Returns -1 for:
//   - a record of neither size, a method without an object: last error 0;
//   - a null image or pixel pointer, a source lSync below its line's bytes,
//     a destination lower than the band or narrower than its bytes: 87;
//   - a method that failed (8 no memory): its code.
// A shared-form record with both images null is reset (method 0, slices
// 128, lLineCount 0) and 0 returned.
QOR_EXPORT long BinalizeRectEx(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info);
// Binarises the first line of src into the first line of dst with the
// shared object of ulMethod (0 to 6), going on from that object's own slice
// and line count, and writes them back to lCurrentSlice and lLineCount.
// Returns 0; -1 for a record shorter than the handle form, a method other
// than 0 to 6, or images as BinalizeRectEx refuses them (last error 87).
QOR_EXPORT long BinalizeLineEx(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info);
// Deletes the method object of a handle-form record (or longer) and clears
// pBinFunc; shorter records are left alone.
QOR_EXPORT void ReleaseBinalizeHandle(tagBINFUNCINFO* info);
// The slice level of a user brightness of 0 to 254; -1 above 254.
QOR_EXPORT long BrightnessToSlicelevel(unsigned long brightness);
// Shadow removal.
//
// Finds the dark band that the light casts along the leading (bFront) or
// trailing edge of a document near lEdgeLine and repaints it, in place, with
// the background next to it.  Images are 8 bits per sample, 1 or 3 samples
// per pixel, interleaved.  Lengths are micrometres; a field 0 or below takes
// its default.  Fields that ulSize does not cover count as 0; a record that
// ends before lEdgeLine has no edge to look for, so nothing is done.
struct tagREMOVE_SHADOW_INFO {
    unsigned long ulSize;     // at least kRemoveShadowInfoMinSize
    unsigned long ulReserved; // not read
    long lShadowWidth;        // longest darkening ramp (850)
    long lEdgeDistance;       // longest gap from the ramp's end to the edge (500)
    long lThreshold;          // level change per sample that counts (15)
    long bFront;              // non-zero: shadow above the document
    long lEdgeLine;           // line where the caller expects the edge
    long lEdgeTolerance;      // how far the found lines may miss it (2000)
};
typedef tagREMOVE_SHADOW_INFO REMOVE_SHADOW_INFO;

constexpr std::size_t kRemoveShadowInfoWords = 8;
constexpr std::size_t kRemoveShadowInfoSize = sizeof(tagREMOVE_SHADOW_INFO);
// The smallest record: the size word alone.
constexpr std::size_t kRemoveShadowInfoMinSize = offsetof(tagREMOVE_SHADOW_INFO, ulReserved);
// A record that ends before the tolerance word (the pipeline's older form).
constexpr std::size_t kRemoveShadowInfoNoToleranceSize = offsetof(tagREMOVE_SHADOW_INFO, lEdgeTolerance);
static_assert(kRemoveShadowInfoSize == kRemoveShadowInfoWords * sizeof(long), "shadow record is eight platform words");

// Results of RemoveShadow.  The last error is left alone.
constexpr unsigned long REMOVESHADOW_OK = 0;
constexpr unsigned long REMOVESHADOW_NOMEMORY = 0x80000002UL;
constexpr unsigned long REMOVESHADOW_BADPARAM = 0x80000003UL;

// 0 also when no shadow was found or nothing could be done (the image is then
// unchanged); REMOVESHADOW_BADPARAM for a null or short record, a null image
// or one that is not 8-bit interleaved gray or colour; REMOVESHADOW_NOMEMORY.
QOR_EXPORT unsigned long RemoveShadow(tagQORIMAGEINFO* image, tagREMOVE_SHADOW_INFO* info);
// Binary pattern filters.
//
// Each pixel of a 1-bit image whose 3 x 3 neighbourhood matches a pattern
// of the chosen set is inverted; the first and last lines never change.
// The caller zeroes the record and fills ulSize and ulMode.  BinFilter works
// a whole image; the band-wise form is BinFilterStart, BinFilterCont for
// every further band and BinFilterEnd, which writes the lines the filters
// still hold and releases them.  A run holds one line back (two in a
// two-pass run): on a band the destination's lHeight is its capacity in
// lines on entry and the lines written on return.
struct tagBINFILTERINFO {
    unsigned long ulSize;  // at least kBinFilterInfoSize
    unsigned long ulMode;  // BINFILTER_* bits
    long lLinesDone;       // lines written since BinFilterStart
    void* hBinFilter;      // the filter; the second pass of a two-pass run
    void* hBinFilterFirst; // the first pass of a two-pass run
};
typedef tagBINFILTERINFO BINFILTERINFO;

constexpr std::size_t kBinFilterInfoWords = 5;
constexpr std::size_t kBinFilterInfoSize = sizeof(tagBINFILTERINFO);
static_assert(kBinFilterInfoSize == kBinFilterInfoWords * sizeof(long), "binary filter record is five platform words");

// Pattern groups; any mix.  With a BINFILTER_SPLIT or BINFILTER_CLOSE_GAP bit
// and one of the first four, the split and gap group runs first and the
// other group works on its result (two passes).
constexpr unsigned long BINFILTER_FILL_NOTCH = 0x0001;
constexpr unsigned long BINFILTER_REMOVE_SPUR = 0x0002;
constexpr unsigned long BINFILTER_FILL_HOLE = 0x0004;
constexpr unsigned long BINFILTER_REMOVE_DOT = 0x0008;
constexpr unsigned long BINFILTER_SPLIT = 0x0100;
constexpr unsigned long BINFILTER_CLOSE_GAP = 0x0200;
// The levelled filter instead: thickening of level ulMode & BINFILTER_LEVEL
// (1 to 6), or thinning with BINFILTER_EXCHANGE.
constexpr unsigned long BINFILTER_LEVELLED = 0x1000;
constexpr unsigned long BINFILTER_EXCHANGE = 0x2000;
constexpr unsigned long BINFILTER_LEVEL = 0x0007;

// Results: BinFilter 0; the band calls 1; every call -1 for a refused
// record, level or image (last error IP_ERROR_BADPARAM, nothing written) or
// exhausted memory (IP_ERROR_NOMEMORY).  A mode without a filter bit leaves
// the destination untouched (BinFilter still sets its lHeight to the
// source's).  Destination and source may be the same record.
QOR_EXPORT long BinFilter(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFILTERINFO* info);
QOR_EXPORT long BinFilterStart(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFILTERINFO* info);
QOR_EXPORT long BinFilterCont(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFILTERINFO* info);
// src may be null: only the held lines are written, from dst's first line.
QOR_EXPORT long BinFilterEnd(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFILTERINFO* info);
QOR_EXPORT void ReleaseBinFilterHandle(tagBINFILTERINFO* info);

// ---------------------------------------------------------------------------
// Dot erasing: small specks of a 1-bit image that touch nothing else are
// removed (black specks, ulMode non-zero) or filled (white specks, ulMode 0).
// Destination and source are 1-bit images of equal width, lSync and order.
// EraseDot works a whole image (the two of equal height, or one record for
// both).  The band-wise form holds the last four lines of each band back
// until the next: EraseDotStart and EraseDotCont return the lines ready for
// the destination, and EraseDotEnd all that remain (its src may be null or
// have no lines).  With a null dst a band call only returns that count;
// otherwise dst must hold at least that many lines and its lHeight becomes
// the lines written.
struct tagERASEDOTINFO {
    unsigned long ulSize; // at least kEraseDotInfoSize
    unsigned long ulMode; // ERASEDOT_BLACK or ERASEDOT_WHITE
    void* hEraseDot;      // the band-wise state, made on first use
};
typedef tagERASEDOTINFO ERASEDOTINFO;

constexpr std::size_t kEraseDotInfoWords = 3;
constexpr std::size_t kEraseDotInfoSize = sizeof(tagERASEDOTINFO);
static_assert(kEraseDotInfoSize == kEraseDotInfoWords * sizeof(long), "erase-dot record is three platform words");

constexpr unsigned long ERASEDOT_WHITE = 0;
constexpr unsigned long ERASEDOT_BLACK = 1;

// The record's handle (made when there is none), or null (last error
// IP_ERROR_BADPARAM for a short record, IP_ERROR_NOMEMORY).
QOR_EXPORT void* CreateEraseDotHandle(tagERASEDOTINFO* info);
// 1 when done (EraseDot releases the handle); the band calls return the
// lines ready.  -1 for a refused record or image (IP_ERROR_BADPARAM, nothing
// written) or exhausted memory (IP_ERROR_NOMEMORY).  EraseDotEnd with a dst
// releases the handle.
QOR_EXPORT long EraseDot(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagERASEDOTINFO* info);
QOR_EXPORT long EraseDotStart(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagERASEDOTINFO* info);
QOR_EXPORT long EraseDotCont(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagERASEDOTINFO* info);
QOR_EXPORT long EraseDotEnd(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagERASEDOTINFO* info);
QOR_EXPORT void ReleaseEraseDotHandle(tagERASEDOTINFO* info);
// Edge emphasis.
//
// One record drives six entry points.  Its ulSize selects the form:
//   - kEdgeInfoLegacySize: the legacy form; ulFunction is the filter type
//     1 to 5 and the line buffers and tables are process-wide (one legacy run
//     at a time in the process); it reads colour as three planes, so it
//     takes planar colour images only;
//   - kEdgeInfoHandleSize or more: the handle form; an edge-function object
//     chosen by image kind and function number lives in hEdgeFunc;
//   - kEdgeInfoParamSize: the handle form with the caller's six parameters,
//     used when ucUseParameter is non-zero.
// Images are 8 bits per sample; lines are read and written unpadded.
struct tagEDGEINFO {
    unsigned long ulSize;
    unsigned long ulFunction; // function number (legacy form: filter type)
    long lLinesDone;          // source lines taken so far
    union {
        long lImageKind; // EDGE_KIND_* until the object exists
        void* hEdgeFunc; // the edge-function object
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
// lLinesDone counts the source lines taken; a count the band's lines cannot
// be added to is refused.  EdgeFuncFinishEx releases the object (a refused
// last band keeps it).  Source and destination may be the same record; the
// handle form reads no lXpos or lYpos.  0, or -1 with the last error
// (IP_ERROR_BADPARAM, IP_ERROR_NOMEMORY); nothing is written then.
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

// ---------------------------------------------------------------------------
// Gray conversion: a band of a binary, 8-bit gray or 8-bit colour image
// (interleaved or planar) into an 8-bit gray image.
struct tagTOGRAYFUNCINFO {
    unsigned long ulSize; // kToGrayFuncInfoSize or more
    long lLineCount;      // lines done: each call adds the source's lHeight
};
typedef tagTOGRAYFUNCINFO TOGRAYFUNCINFO;

constexpr std::size_t kToGrayFuncInfoSize = sizeof(tagTOGRAYFUNCINFO);
static_assert(kToGrayFuncInfoSize == 2 * sizeof(long), "gray record is two platform words");

// Converts src's lWidth x lHeight pixels into the first lines of dst:
// binary black 0 and white 255, gray copied, colour 0.29 R + 0.587 G +
// 0.114 B (each term rounded, white 253).  Colour of another order and
// other depths are left alone.  Returns 0, also for a record shorter than
// kToGrayFuncInfoSize (nothing converted); -1 with last error 87 for a null
// record or image, a destination that is not 8-bit gray or is narrower or
// lower than the source, or a line count the source's lines cannot be added
// to (nothing converted, the count kept).
QOR_EXPORT long ToGrayRect(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagTOGRAYFUNCINFO* info);

// ---------------------------------------------------------------------------
// Text slant: the small angle of a page's text lines against the horizontal,
// measured on a 1-bit image (1 black).  Gray and colour images are
// binarised first through pBinarizeInfo (colour made gray first).
struct tagDETECTTEXTSLANTINFO {
    unsigned long ulSize;          // kDetectTextSlantInfoSize or more
    tagBINFUNCINFO* pBinarizeInfo; // for images that are not 1-bit, else may be null
    long lLimitResolution;         // non-zero: halve once when lXResolution >= twice this
    long lReserved;
    double angle; // out: radians, positive for lines falling to the right
};
typedef tagDETECTTEXTSLANTINFO DETECTTEXTSLANTINFO;

constexpr std::size_t kDetectTextSlantInfoSize = sizeof(tagDETECTTEXTSLANTINFO);
static_assert(offsetof(tagDETECTTEXTSLANTINFO, angle) == 4 * sizeof(long),
              "text-slant record: four platform words, then the angle");

// Writes info->angle and returns 0; 87 for a null or short record, a null
// or unreadable image, a 16-bit image, or an image that is not 1-bit
// without pBinarizeInfo (angle unchanged); 8 when a working image cannot be
// had; a failed binarisation's code.  The last error is left as it was.
QOR_EXPORT long DetectTextSlant(tagQORIMAGEINFO* image, tagDETECTTEXTSLANTINFO* info);

// ---------------------------------------------------------------------------
// Rotation and deskew: the document inside the four corner points of an
// 8-bit gray or 24-bit colour source is cut out and turned upright into an
// lDstWidth x lDstHeight output, optionally after measuring the text slant.
// Note the order: RotateImage takes the source first.
struct tagROTATEINFO {
    unsigned long ulSize;  // kRotateInfoSize
    Qor::tagPOINT leftTop; // document corners in source pixels
    Qor::tagPOINT leftBottom;
    Qor::tagPOINT rightTop;
    Qor::tagPOINT rightBottom;
    Qor::tagPOINT slantVector; // as detection found it; carried, not read
    long lBitsPerPixel;        // 8 or 24, the source's
    long lSrcWidth;            // the source's lWidth
    long lDstWidth;            // output size (GetRotateImagePaperSize)
    long lDstHeight;
    unsigned char bAlignRight;  // anchor the output at the right-hand corners
    unsigned char bInterpolate; // bilinear sampling, else nearest
    long lKeepLines;            // out: source lines the engine keeps at most
    long lDstLines;             // out: output lines done by the last band call
    long lSrcLines;             // out: source lines used by the last band call
    void* hRotateImage;         // band handle, or null
    unsigned char bPage;        // the source is the whole page
    long lBackgroundMode;       // ROTATE_BACKGROUND_*
    unsigned long crBackground; // fill or reference colour: sample k in bits 8k..8k+7
    unsigned long ulFlags;      // ROTATE_FLAG_*
    Qor::tagPOINT newLeftTop;   // out: where the corners land in the output
    Qor::tagPOINT newLeftBottom;
    Qor::tagPOINT newRightTop;
    Qor::tagPOINT newRightBottom;
    Qor::tagPOINT newSlantVector; // out: sine and cosine of the extra angle, x 1024
    tagDETECTTEXTSLANTINFO* pTextSlantInfo;
    unsigned char reserved[16];
};
typedef tagROTATEINFO ROTATEINFO;

constexpr std::size_t kRotateInfoSize = sizeof(tagROTATEINFO);
// A record that reaches this far carries the output corners and the
// text-slant record.
constexpr std::size_t kRotateInfoTextSlantEnd = offsetof(tagROTATEINFO, reserved);
static_assert(kRotateInfoSize == kRotateInfoTextSlantEnd + 16, "sixteen reserved bytes end it");

constexpr long ROTATE_BACKGROUND_NONE = 0;    // output not pre-filled
constexpr long ROTATE_BACKGROUND_MEASURE = 1; // fill with the colour around the document
// any other mode fills with crBackground

constexpr unsigned long ROTATE_FLAG_DETECT_TEXT_SLANT = 1; // measure and add the text slant
constexpr unsigned long ROTATE_FLAG_ADD_TEXT_SLANT = 2;    // add pTextSlantInfo->angle

constexpr long ROTATE_OK = 0;
constexpr long ROTATE_ERROR_DEGENERATE = 0x80000001L; // vertical top edge
constexpr long ROTATE_ERROR_NOMEMORY = 0x80000002L;
constexpr long ROTATE_ERROR_BADPARAM = 0x80000003L;

// Makes the band engine of the record and stores it in hRotateImage (left
// unchanged on failure).  An engine the record still holds is overwritten,
// not released: release it first, or it is lost.  Returns ROTATE_OK or a
// ROTATE_ERROR_* code.
QOR_EXPORT long CreateRotateImageHandle(tagROTATEINFO* info);
// With a handle: one band of src into dst (lDstLines, lSrcLines report the
// lines done and used).  Without: the whole page (bPage), dst may be null
// when only the text slant is wanted.  The source must be 8 or 24 bits a
// pixel, lSrcWidth wide and lBitsPerPixel deep; dst as deep and at least
// lDstWidth wide.  Returns ROTATE_OK or a ROTATE_ERROR_* code.
QOR_EXPORT long RotateImage(tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, tagROTATEINFO* info);
// Deletes the engine and clears hRotateImage; 0, also for a null record.
QOR_EXPORT long ReleaseRotateImageHandle(tagROTATEINFO* info);
// lDstWidth = distance(leftTop, rightTop), lDstHeight = distance(leftTop,
// leftBottom).  ROTATE_OK, or ROTATE_ERROR_BADPARAM for a null or short record.
QOR_EXPORT long GetRotateImagePaperSize(tagROTATEINFO* info);

// ---------------------------------------------------------------------------
// Binarisation, the handle-form methods (tagBINFUNCINFO above; the shared
// form and the line entry refuse them).
//
// Double resolution: an 8-bit one-sample band into a 1-bit destination at
// least twice as wide and as high (else the band is left untouched and 0
// returned); destination line 2y + i gets source line y's pixels x as bits
// 2x and 2x + 1.  Trailing bits of a last partial destination byte are kept.
constexpr unsigned long BINALIZE_DOUBLE = 11;        // the pixel repeated
constexpr unsigned long BINALIZE_DOUBLE_LINEAR = 12; // linear interpolation
constexpr unsigned long BINALIZE_DOUBLE_CUBIC = 13;  // cubic; the band is one unit
// Last error of a double-resolution band whose working lines cannot be had:
// the 32-bit word 0x80000002.
constexpr int IP_ERROR_DOUBLE_NOMEMORY = -0x7FFFFFFE;
static_assert(static_cast<unsigned int>(IP_ERROR_DOUBLE_NOMEMORY) == 0x80000002u,
              "the double-resolution code is the word 0x80000002");

// ---------------------------------------------------------------------------
// Edge counting.
//
// Counts the black-white transitions of an image's binary form inside a
// rectangle: between horizontally adjacent pixels (x, x + 1) with x in
// [lLeft, lRight) and between vertically adjacent ones (y, y + 1) with y in
// [lTop, lBottom); the last pixel of a line and the last line have no
// neighbour to differ from.  The rectangle is clipped to the image.
struct tagCOUNT_EDGE_INFO {
    unsigned long ulSize;   // at least kCountEdgeInfoSize
    unsigned long ulMethod; // binarisation method of gray and colour images
    long lSlice;            // its first slice (tagBINFUNCINFO's lSlice)
    long lCurrentSlice;     // its second slice (lCurrentSlice)
    long lLeft;             // first column counted
    long lTop;              // first line counted
    long lRight;            // first column outside
    long lBottom;           // first line outside
    long lHorzEdges;        // out: transitions along lines
    long lVertEdges;        // out: transitions between lines
};
typedef tagCOUNT_EDGE_INFO COUNT_EDGE_INFO;

constexpr std::size_t kCountEdgeInfoWords = 10;
constexpr std::size_t kCountEdgeInfoSize = sizeof(tagCOUNT_EDGE_INFO);
static_assert(kCountEdgeInfoSize == kCountEdgeInfoWords * sizeof(long), "edge-count record is ten platform words");

// Last error of a record, image or rectangle CountEdge cannot take.
constexpr int COUNTEDGE_ERROR_BADPARAM = -1;

// image: 1-bit (counted as it is), 8-bit gray (binarised with ulMethod and
// the two slices, handle form) or 8-bit colour, interleaved or planar (each
// channel binarised and counted as gray; the counts are the channels' sum
// divided by 3).  Writes lHorzEdges and lVertEdges only; other formats leave
// them alone.  The image is read from lpImage (the offsets are not used).
// Returns 0, or -1 with the last error: COUNTEDGE_ERROR_BADPARAM for a null
// or short record, a null image or pixel pointer or a record the layout rule
// refuses; IP_ERROR_NOMEMORY; the binarisation's own code when it fails.
QOR_EXPORT long CountEdge(tagQORIMAGEINFO* image, tagCOUNT_EDGE_INFO* info);

// Binarisation, more handle-form methods.
//
// Edge extraction: marks black (by or, nothing cleared) the 4 x 4
// destination pixels at the top-left of every 8 x 8 block (on a 4-pixel
// grid) of an 8-bit band that holds a strong edge or contrasted texture.
// The band is one unit: lLineCount stays.
constexpr unsigned long BINALIZE_EXTRACT_EDGE = 10;
// Last error of an adaptive-region or edge-extraction band that fails.
constexpr int IP_ERROR_ADAPT_REGION = 14;
// Adaptive region: binarises an 8-bit band with a slice that varies over
// it, from the band's blocks of 8 x 8 pixels; lSlice sets the flat areas'
// slice and lCurrentSlice the edge strengths.  Destination lines are
// written over (lWidth + 7) / 8 bytes, trailing bits cleared.  The band is
// one unit: lLineCount stays.  Failures: IP_ERROR_ADAPT_REGION (working
// images), IP_ERROR_NOMEMORY (line and run buffers); band left untouched.
constexpr unsigned long BINALIZE_ADAPT_REGION = 8;
// Histogram and rectangle copy.
//
// GetHistogram's array: word 0 unused, word 1 the total, words 2 to 257 the
// bins of the values 0 to 255.
constexpr std::size_t kHistogramWords = 258;
constexpr std::size_t kHistogramTotal = 1;
constexpr std::size_t kHistogramFirstBin = 2;

// Counts every sample of an 8-bit image (gray, interleaved or planar colour)
// into hist's bins on top of what they hold, writes the sum of the bins into
// word 1 and returns it; the last error is 0.  Returns 0 with last error 87
// for a null argument or an image that is not 8 bits a sample (nothing
// written).
QOR_EXPORT unsigned long GetHistogram(tagQORIMAGEINFO* image, unsigned long* hist);

struct tagCLIPVIEWINFO {
    unsigned long ulSize; // kClipViewInfoSize; shorter records are read as far as they go
    long lDstX;
    long lDstY;
    long lSrcX;
    long lSrcY;
    long lWidth;  // clipped in place
    long lHeight; // clipped in place
};
typedef tagCLIPVIEWINFO CLIPVIEWINFO;

constexpr std::size_t kClipViewInfoSize = sizeof(tagCLIPVIEWINFO);
static_assert(kClipViewInfoSize == 7 * sizeof(long), "clip record is seven platform words");

// Copies the lWidth x lHeight rectangle at (lSrcX, lSrcY) of src to
// (lDstX, lDstY) of dst, clipped to both images (the clipped size is written
// back).  Both images 1 or 8 bits a sample, of the same depth, samples and
// order.  Returns 1; 0 for null arguments, unlike images, a negative corner,
// or a source narrower than lDstX or lower than lDstY.  The last error is 0.
QOR_EXPORT long ClipView(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagCLIPVIEWINFO* info);
// Crops an 8-bit gray or planar colour image in place to the rectangle at
// (lSrcX, lSrcY) (lDstX and lDstY must be 0): the rectangle's lines move to
// the front of the buffer, padded to whole 32-bit words, and lWidth, lSync
// and lHeight become the rectangle's.  0, or -1 (image unchanged).
QOR_EXPORT long ClipViewOwnBuffer(tagQORIMAGEINFO* image, tagCLIPVIEWINFO* info);
// Frame detection.
//
// The rectangle that holds a page's content, found on an 8-bit gray image
// shrunk to one pixel per block (block side by lXResolution: 75 -> 12,
// 100 -> 16, 150 -> 24, 200 -> 32, 240 -> 40, 300 -> 48, 400 -> 64,
// 600 -> 96, 1200 -> 192, 0 -> 48).  Shorter records are accepted from the
// end of the reserved words on; fields past ulSize count as 0.
struct tagDETWAKUINFO {
    unsigned long ulSize;  // kDetWakuInfoSize or shorter
    Qor::tagRECT rcResult; // out: left, top, width, height in input pixels
    long lReserved[2];     // cleared
    long lMinLengthX;      // micrometres; width and outline detection
    long lMinLengthY;      // micrometres; width and outline detection
    long lThreshold;       // level 1 to 255, else kDetWakuDefaultThreshold
};
typedef tagDETWAKUINFO DETWAKUINFO;

constexpr std::size_t kDetWakuInfoMinSize = offsetof(tagDETWAKUINFO, lMinLengthX);
constexpr std::size_t kDetWakuInfoLengthsSize = offsetof(tagDETWAKUINFO, lThreshold);
constexpr std::size_t kDetWakuInfoSize = sizeof(tagDETWAKUINFO);
static_assert(kDetWakuInfoSize == kDetWakuInfoLengthsSize + sizeof(long), "the threshold ends the frame record");
constexpr long kDetWakuDefaultThreshold = 90;
// Last error of an image that is not 8-bit gray, and of a resolution
// without a block size.
constexpr int DETWAKU_ERROR_FORMAT = -1;
constexpr int DETWAKU_ERROR_RESOLUTION = 2;

// Returns &info->rcResult with the frame, the last error 0.  Null with the
// last error 0 when there is no frame (rcResult and the reserved words
// cleared); null with the last error DETWAKU_ERROR_FORMAT,
// DETWAKU_ERROR_RESOLUTION, IP_ERROR_NOMEMORY, or IP_ERROR_BADPARAM for a
// null argument, a record shorter than kDetWakuInfoMinSize or an image the
// layout rule refuses.  The image is read from lpImage (offsets not used);
// the frame never reaches past the image.
QOR_EXPORT Qor::tagRECT* DetectWaku(tagQORIMAGEINFO* image, tagDETWAKUINFO* info);
// Line widths: the span of the light part of a line (a document on a dark
// backing).  1-bit lines are taken as they are (the span is that of the
// 0-bits); 8-bit gray lines are sliced at lThreshold (a full record, 1 to
// 255) or 80, pixels below it dark.  Dots shorter than the minimum length
// are ignored and gaps shorter than it bridged: with a record that reaches
// lThreshold's offset, lMinLengthX and lMinLengthY (micrometres, 0 counts
// as 2 mm) give the two lengths, else 7 pixels and 2 mm; the larger one
// counts.  Lines wider than 65535 pixels are refused.
//
// The span of the first line: rcResult.left its first and rcResult.right
// its last pixel (top and bottom untouched).  Returns &info->rcResult, or
// null for no span, a null argument, a record shorter than
// kDetWakuInfoMinSize or an image that is not 1- or 8-bit single-sample;
// out of memory: null with the last error IP_ERROR_NOMEMORY.
QOR_EXPORT Qor::tagRECT* DetectLineWidth(tagQORIMAGEINFO* image, tagDETWAKUINFO* info);
// As DetectLineWidth over the lines at 1/6, 3/6 and 5/6 of the height:
// left the smallest first pixel, right the largest last pixel of the lines
// that have a span; null when none has.
QOR_EXPORT Qor::tagRECT* DetectLinesWidth(tagQORIMAGEINFO* image, tagDETWAKUINFO* info);
// The content rectangle of a page: rcResult gets left, top, width and
// height of the content (0-bits of a 1-bit page; pixels darker than
// lThreshold of a full record, else 90 gray and 75 colour, where for colour
// all three samples must be), found from the spans of the lines as
// DetectLineWidth finds them, a rectangle of zeros when there is none.
// Returns &info->rcResult with the last error 0; null with the last error
// 0 for a depth other than 1-bit, 8-bit gray and 8-bit colour; null with
// IP_ERROR_BADPARAM for a null argument, a short record (as for
// DetectLineWidth) or an image the layout rule refuses or longer or wider
// than 65535 pixels; IP_ERROR_NOMEMORY or the binarisation's code.
QOR_EXPORT Qor::tagRECT* DetectWidth(tagQORIMAGEINFO* image, tagDETWAKUINFO* info);
// Blank-page test.
//
// Measures how much content a page holds inside a content area and compares
// the measure with a threshold.  Records of any ulSize are taken: only the
// fields ulSize covers are read and written back (the others count as 0).
struct tagBITNUMRATIOINFO {
    unsigned long ulSize;      // kBitNumRatioInfo*Size; the full form is rewritten to the edge form
    unsigned long ulCount;     // in/out: black pixels, dark samples or edges, added to what is passed
    unsigned long ulArea;      // in/out: what the count is taken from, added to what is passed
    long lLevel;               // dark below this sample value; binarisation slice when 1 to 255
    unsigned long ulRatio;     // out: rounded percentage, or a packed short rational
    unsigned long ulThreshold; // 0 to 100: percentage; above: packed short rational
    long bInvert;              // decide on the white share; black frame runs are border
    long lAreaX;               // content area: all zero for the whole image
    long lAreaY;
    long lAreaCX;              // black count: width; edge count: right edge
    long lAreaCY;              // black count: height; edge count: bottom edge
    long bDetectArea;          // find the content area with DetectWidth
    long lDetectX;             // its lMinLengthX
    long lDetectY;             // its lMinLengthY
    long lDetectLevel;         // its lThreshold
    unsigned long ulMode;      // BITNUM_MODE_* bytes
    unsigned long ulHorzEdges; // out: edges along lines of the last edge count
    unsigned long ulVertEdges; // out: edges between lines of the last edge count
    unsigned long ulReserved[3];
};
typedef tagBITNUMRATIOINFO BITNUMRATIOINFO;

// The record's forms, each ending after its last field.
constexpr std::size_t kBitNumRatioInfoAreaSize = offsetof(tagBITNUMRATIOINFO, bDetectArea);
constexpr std::size_t kBitNumRatioInfoDetectSize = offsetof(tagBITNUMRATIOINFO, ulMode);
constexpr std::size_t kBitNumRatioInfoModeSize = offsetof(tagBITNUMRATIOINFO, ulHorzEdges);
constexpr std::size_t kBitNumRatioInfoEdgesSize = offsetof(tagBITNUMRATIOINFO, ulReserved);
// The full form: the edge form and three reserved words, which are not read.
constexpr std::size_t kBitNumRatioInfoSize = sizeof(tagBITNUMRATIOINFO);
static_assert(kBitNumRatioInfoAreaSize == 11 * sizeof(long), "area form is eleven platform words");
static_assert(kBitNumRatioInfoEdgesSize == 18 * sizeof(long), "edge form is eighteen platform words");
static_assert(kBitNumRatioInfoSize == 21 * sizeof(long), "full form is twenty-one platform words");

// ulMode: the low byte BITNUM_MODE_EDGES counts edges instead of black
// pixels; the second byte BITNUM_MODE_FRAME leaves out the frame (the runs
// that touch the area's border).
constexpr unsigned long BITNUM_MODE_EDGES = 0x0001;
constexpr unsigned long BITNUM_MODE_FRAME = 0x0100;
// ulThreshold above this is a short rational: numerator in the low 16 bits,
// denominator in the high ones (as ulRatio then).
constexpr unsigned long BITNUM_PERCENT_MAX = 100;

// 1 when the measure passes the threshold, else 0.  1-bit images count
// black pixels or edges; 8-bit gray and colour images count the samples
// below lLevel or, in edge or frame mode, are binarised (slice lLevel or 90
// gray, 75 colour) and counted as 1-bit.  The counts, the ratio and (by the
// record's size) the area and the edge counts are written back, also when
// the call fails.  Returns 0 with the last error: 0 for an image of another
// depth; IP_ERROR_BADPARAM for a null argument or an image the layout rule
// refuses; IP_ERROR_NOMEMORY; a failed binarisation's code.
QOR_EXPORT long IsBlankPageEx2(tagQORIMAGEINFO* image, tagBITNUMRATIOINFO* info);
// Outline detection and masking.
//
// The left and right outline of a page's content (the 0-bits of a 1-bit
// page; the pixels darker than the level of a gray or colour page) as point
// lists, one point per content line before they are reduced to their convex
// side.  The lists belong to the library: ReleaseOutline frees them.
// Shorter records are read as far as they go; fields past ulSize count as 0.
struct tagDETOUTLINEINFO {
    unsigned long ulSize;       // kDetOutlineInfoSize or shorter
    long lMinLengthX;           // micrometres; runs shorter are ignored (0 counts as 2)
    long lMinLengthY;           // micrometres; the larger of the two counts (0 counts as 2)
    long bOutline;              // out: 1 while the lists are held; 0 on entry to detection
    Qor::tagPOINT* pLeftPoints; // out: left outline, top down
    long lLeftCount;
    Qor::tagPOINT* pRightPoints; // out: right outline, top down
    long lRightCount;
    long lThreshold;         // level of gray and colour pages, 1 to 255 (else 90 gray, 75 colour)
    long lMargin;            // ImageMask: negative moves the mask that many micrometres inwards
    unsigned long ulOptions; // DETOUTLINE_OPTION_* bits
    long lTolerance;         // contour: largest distance dropped, micrometres (0 counts as 1000)
};
typedef tagDETOUTLINEINFO DETOUTLINEINFO;

constexpr std::size_t kDetOutlineInfoSize = sizeof(tagDETOUTLINEINFO);
static_assert(kDetOutlineInfoSize == 12 * sizeof(long), "outline record is twelve platform words");

// Smooth both point lists with a running median before they are reduced.
constexpr unsigned long DETOUTLINE_OPTION_MEDIAN = 1;

// Fills the record's lists and sets bOutline.  Returns 0, or -1 with the last
// error: IP_ERROR_BADPARAM for a null argument, an image that is not 1-bit
// (or that the layout rule refuses) or a record that already holds lists;
// IP_ERROR_NOMEMORY; IP_ERROR_NONE when the page has no content.
QOR_EXPORT long DetectOutlineBin(tagQORIMAGEINFO* image, tagDETOUTLINEINFO* info);
// As DetectOutlineBin on any 1-bit, 8-bit gray or colour page (gray and
// colour pages binarised first).  Returns IP_ERROR_NOMEMORY itself (last
// error the same) when the binary page cannot be had, -1 with the
// binarisation's code when it fails.
QOR_EXPORT long DetectOutline(tagQORIMAGEINFO* image, tagDETOUTLINEINFO* info);
// Frees the lists and clears bOutline, both lists and both counts (the
// fields ulSize covers).  A null record is left alone.
QOR_EXPORT void ReleaseOutline(tagDETOUTLINEINFO* info);
// Paints everything outside the outline (detected first when bOutline is
// 0) white: 0-bits on 1-bit pages, 255 on gray and colour ones, reaching
// -lMargin micrometres into the content when lMargin is negative.
// Returns 0, or DetectOutline's failure; -1 with IP_ERROR_BADPARAM for an
// image it cannot paint.
QOR_EXPORT long ImageMask(tagQORIMAGEINFO* image, tagDETOUTLINEINFO* info);
