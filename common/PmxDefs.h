// The Pmx C API of the driver API library: parameter ids, result codes and
// the entry-point types that a host binds by name at run time.
#pragma once

#include <cstddef>

#include "QorRecords.h"

// The record type of PmxInit's argument; the library never reads it and a
// null pointer is accepted.
struct tagINIT_INFORMATION;

// Caller buffers for string parameters hold at least this many bytes; the
// library copies at most kPmxTextSize - 1 characters and a terminator.
constexpr std::size_t kPmxTextSize = 1024;

// The named page that stands for the device's whole scan area.
#define PMX_PAGESIZE_MAXIMUM "Maximum"

// PMXP_DOCUMENT_PLACE values.
enum : long {
    // The enum is based on long, the type of PmxParSetA's value argument, so these constants pass
    // without a cast.
    PMX_DOCUMENT_PLACE_AUTO = 0,
    PMX_DOCUMENT_PLACE_FLATBED = 1,
    PMX_DOCUMENT_PLACE_FEEDER = 2,
};

// Pmx result codes: every Pmx function that returns int answers one of these.
enum : int {
    // Zero is the only success value by name. A host has these numbers compiled in and meets the
    // library only at run time, so renumbering a code would make existing hosts misread results.
    PMX_OK = 0,
    PMX_NOPAGE = 1,
    PMX_NODEVICE = 2,
    PMX_BADPARMNO = 3,
    PMX_BADFILE = 4,
    PMX_BADPARM = 5,
    PMX_NOPAPER = 6,
    PMX_JAM = 7,
    PMX_COVEROPEN = 8,
    PMX_POWERON = 9,
    PMX_BADFILE0 = 10,
    PMX_BADFILE1 = 11,
    PMX_COUNTONLY = 12,
    PMX_COUNTMISS = 13,
    PMX_ABORTED = 14,
    PMX_RESFAIL = 15,
    PMX_NOTREADY = 16,
    PMX_HARDERROR = 17,
    PMX_NOTSELECTED = 18,
    PMX_NEWFILE = 19,
    PMX_DOUBLEFEED = 20,
    PMX_SKEWFEED = 21,
    PMX_FILMEND = 22,
    PMX_NOCAMERA = 23,
    PMX_BADLOGFILE = 24,
    PMX_FILMERROR = 25,
    PMX_NOMEM = 26,
    PMX_UNKNOWN = 27,
    PMX_ENDOFPAGE = 28,
    PMX_CANCEL = 29,
    PMX_NOCARTRIDGE = 30,
    PMX_COUNTMISSTOOMANY = 31,
    PMX_COUNTMISSTOOFEW = 32,
    PMX_STAPLEDETECTED = 33,
    PMX_DELIVERYFULL = 34,
    PMX_DETECTED_BATCHSEP = 35,
    PMX_COMM = 36,
    PMX_SCANNER_NOMEM = 37,
    PMX_FEEDERRORDETECTED = 38,
    PMX_CONNECT_ERROR_WIFI = 39,
    PMX_CONNECT_ERROR_USB = 40,
    // The numbering jumps here from 40 to 1000. A table indexed directly by code would need 1004
    // entries, so a switch or a search suits a lookup better.
    PMX_SOFTWARE = 1000,
    PMX_NOTFINDMODULE = 1001,
    PMX_DRIVERBUSY = 1002,
    PMX_SEQUENCEERR = 1003,
};

// Parameter ids of PmxParGetA, PmxParSetA, PmxParGetChoiceCount and
// PmxParGetChoiceA.
enum : unsigned int {
    // The ids rise but leave gaps, so they cannot be walked by counting up. As with the result
    // codes, a host passes the bare number: give a new parameter an unused number and leave the
    // existing ones alone.
    PMXP_FEEDER = 3,
    PMXP_BRIGHTNESS = 5,
    PMXP_XRESOLUTION = 6,
    PMXP_YRESOLUTION = 7,
    PMXP_COMPRESSION = 8,
    PMXP_AUTOSIZE = 12,
    PMXP_READAHEAD = 17,
    PMXP_BITSPERSAMPLE = 20,
    PMXP_CONTRAST = 21,
    PMXP_DBLFEEDLENGTH = 30,
    PMXP_MARGIN = 32,
    PMXP_MARGINVAL = 33,
    PMXP_XOFFSET = 40,
    PMXP_YOFFSET = 41,
    PMXP_DROPCOLOR = 50,
    PMXP_EDGEEMPHASIS = 53,
    PMXP_NOTCHERASE = 56,
    PMXP_IMPRINTER = 60,
    PMXP_IMPSTRING = 62,
    PMXP_IMPYPOS = 65,
    PMXP_MAXWIDTH = 105,
    PMXP_MAXLENGTH = 106,
    PMXP_JPEGQUALITY = 109,
    PMXP_MICR = 131,
    PMXP_MICRDATALEN = 132,
    PMXP_MICRDATA = 133,
    PMXP_PATCHCODE = 141,
    PMXP_PATCHCODE_TYPE = 142,
    PMXP_PATCHORIENT = 145,
    PMXP_SAMPLESPERPIXEL = 169,
    PMXP_DITHER = 171,
    PMXP_MAXDOCUMENT = 172,
    PMXP_DBLFEEDUSS = 174,
    PMXP_CONVEY_DOCUMENT = 176,
    PMXP_PAPER_ORIENTATION = 178,
    PMXP_SCANNER_STATUS = 179,
    PMXP_IMAGEWIDTH = 180,
    PMXP_IMAGELENGTH = 181,
    PMXP_WINDOW = 183,
    PMXP_WINDOWCOUNT_FRONT = 184,
    PMXP_WINDOWCOUNT_BACK = 185,
    PMXP_OCR = 188,
    PMXP_FEEDER_LOADED = 198,
    PMXP_FRONT_BRIGHTNESS = 205,
    PMXP_BACK_BRIGHTNESS = 206,
    PMXP_FRONT_CONTRAST = 207,
    PMXP_BACK_CONTRAST = 208,
    PMXP_IMPYPOSFROM = 222,
    PMXP_IMPCHARFONT = 225,
    PMXP_COLOREMPHASIS = 234,
    PMXP_DESKEW = 257,
    PMXP_IMPRESETCOUNTER = 262,
    PMXP_IMPCUPAS1 = 283,
    PMXP_IMPCRVS1 = 284,
    PMXP_SERIAL_NUMBER = 290,
    PMXP_TEXTMODE_METHOD = 291,
    PMXP_ROTATE_BYCHARDIRECTION = 300,
    PMXP_SKIPBLANKPAGE = 301,
    PMXP_BLEED_THROUGH = 302,
    PMXP_BLEED_THROUGH_LEVEL = 303,
    PMXP_SKIPBLANKPAGEPARAM = 308,
    PMXP_AUTO_COLOR_DETECTION = 315,
    PMXP_COLOR_SATURATION_LEVEL = 316,
    PMXP_PROPORTION_OF_COLOR = 317,
    PMXP_FOLIO = 321,
    PMXP_PAGESIZE = 323,
    PMXP_FIRMVERSION = 324,
    PMXP_AUTORESOLUTION = 325,
    PMXP_AUTO_COLOR_DETECTION_MODE = 326,
    PMXP_ERASE_DOT = 327,
    // Takes the PMX_DOCUMENT_PLACE_ values, whose prefix differs from this id's by one letter.
    // Both enums convert silently to integers, so swapping id and value in a call still compiles:
    // PMX_DOCUMENT_PLACE_FEEDER would arrive as id 2.
    PMXP_DOCUMENT_PLACE = 329,
    PMXP_COLOR_SATURATION = 330,
    PMXP_RAPID_RECOVERY = 331,
    PMXP_BACKSIDE_ROTATE180 = 333,
    PMXP_REMOVE_SHADOW = 334,
    PMXP_UPSIDEDOWN_FEEDING = 335,
    PMXP_BYPASS_MODE = 336,
    PMXP_DISABLE_DBLFEEDUSS_CENTER_START_Y = 344,
    PMXP_DISABLE_DBLFEEDUSS_CENTER_END_Y = 345,
    PMXP_AUTO_COLOR_BINMODE = 350,
    PMXP_LASTPAGE_SIDE = 353,
    PMXP_MOIRE_REMOVAL = 354,
    PMXP_THINPAPER_MODE = 355,
    // A separate id from PMXP_FEEDER_LOADED (198); code that switches on ids needs a case for
    // each.
    PMXP_FEEDER_LOADED2 = 356,
    PMXP_FEEDCOUNT = 358,
    PMXP_DBLFEEDUSS_RETRY = 379,
    PMXP_LINE_THICKING = 380,
    PMXP_GRAY_SATURATION_LEVEL = 382,
    PMXP_PROPORTION_OF_GRAY = 383,
    PMXP_LONGPAPERMODE = 402,
    PMXP_DESKEW_BY_CONTENTS = 433,
    PMXP_LASTPAGE_STATUS = 483,
    PMXP_SUBFIRMVERSION = 484,
    PMXP_ANGLE_OF_ROTATION = 486,
    // The front and back ids here are distinct from PMXP_DROPCOLOR (50), and the two after them
    // from PMXP_COLOREMPHASIS (234).
    PMXP_FRONT_DROPCOLOR = 490,
    PMXP_BACK_DROPCOLOR = 491,
    PMXP_FRONT_COLOREMPHASIS = 492,
    PMXP_BACK_COLOREMPHASIS = 493,
    PMXP_ROLLER_COUNTER = 494,
    PMXP_SKIPPEDPAPER_COUNT = 506,
    PMXP_DETECT_BLANKPAGE = 507,
    PMXP_BLANKPAGE_DETECTED = 508,
    // The doubled T is part of the name; correcting it would break source code that uses it,
    // though the number would stay the same.
    PMXP_REDUCTION_RATIO_ADJUSTMENTT = 509,
    PMXP_TOTAL_SCANCOUNT = 510,
    PMXP_THICKPAPER_MODE = 511,
    PMXP_DISABLE_IMAGEPROCESS = 512,
    PMXP_CARRIER_SHEET = 513,
    PMXP_FEEDER_SCANNER_NAME = 566,
    PMXP_FLATBED_SCANNER_NAME = 567,
    PMXP_BLANKPAGE_DETECTED_BACK = 568,
    PMXP_SCANNER_BUTTON = 569,
};

// Entry points of the Pmx API as a host binds them by name.
typedef int (*PFN_PmxInit)(tagINIT_INFORMATION* info);
// Binding by name gives an untyped address that the host casts to one of these types. Nothing
// checks the cast, so each signature here must match the library's function exactly.
typedef int (*PFN_PmxUninit)();
typedef int (*PFN_PmxProbeEx)(tagPROBE_INFORMATION* info);
typedef int (*PFN_PmxTerminate)();
// No size is passed with out, so the caller must know what the id yields; for a string parameter
// the buffer has to hold kPmxTextSize bytes.
typedef int (*PFN_PmxParGetA)(unsigned int id, void* out);
typedef int (*PFN_PmxParSetA)(unsigned int id, long value);
typedef int (*PFN_PmxParGetChoiceCount)(unsigned int id, unsigned long* count);
// The index is a signed long while PmxParGetChoiceCount delivers an unsigned long, so a loop over
// the choices compares the two kinds and should convert one on purpose.
typedef int (*PFN_PmxParGetChoiceA)(unsigned int id, long index, void* out);
typedef int (*PFN_PmxStartScanA)(const char* arg1, void* arg2, void* arg3);
// Same signature as PFN_PmxStartScanA, so the compiler will not notice if the two pointers are
// mixed up.
typedef int (*PFN_PmxStartPrescanA)(const char* arg1, void* arg2, void* arg3);
typedef int (*PFN_PmxReadPage)(tagQORIMAGEINFO* record);
typedef int (*PFN_PmxReleaseImage)(tagQORIMAGEINFO* record);
// This type and the next two are identical, as are PFN_PmxUninit and PFN_PmxTerminate; only the
// name looked up tells the functions apart.
typedef int (*PFN_PmxFlashScannedImage)();
typedef int (*PFN_PmxStopScan)();
typedef int (*PFN_PmxAbortScan)();
// The one entry point here that returns text and not a result code, so it must not be compared
// with PMX_OK.
typedef const char* (*PFN_Version)();
