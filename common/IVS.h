// The virtual scanner: a device library hands its caller an IVS object from
// CreateVS and each finished page as an IVSImage.  The slot orders are part
// of the contract between the libraries; there is deliberately no virtual
// destructor (a destructor slot would shift every other slot), so these
// objects are freed only through their own Release.
#pragma once

#include "QorRecords.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

struct IVSImage;

struct IVS {
    virtual long scan() = 0;
    virtual long prescan() = 0;
    // On 0, *out is a new page object that the caller hands back by Release.
    virtual long image(IVSImage** out) = 0;
    // 1 while a scan runs, 0 otherwise.
    virtual long scanning() = 0;
    virtual long abort() = 0;
    virtual long stop() = 0;
    virtual long set(long id, long value) = 0;
    // String values travel as a char* in the long.
    virtual long get(long id) = 0;
    // Per-side values: window 0 and 1 front window 1, 2 and 3 front windows
    // 2 and 3, -1 to -3 back windows 1 to 3.
    virtual long setmulti(long id, long value, long window) = 0;
    virtual long getmulti(long id, long window) = 0;
    // Destroys the object; returns 0.
    virtual long Release() = 0;

protected:
    ~IVS() = default;
};

struct IVSImage {
    virtual unsigned char* image() = 0; // pixel data, or the JPEG stream
    virtual long width() = 0;           // pixels per line
    virtual long height() = 0;          // lines
    virtual long sync() = 0;            // bytes per line
    virtual long size() = 0;            // bytes of data
    virtual long bps() = 0;             // bits per sample
    virtual long spp() = 0;             // samples per pixel
    virtual long xdpi() = 0;
    virtual long ydpi() = 0;
    virtual long cmp() = 0;     // compression of the data
    virtual long quality() = 0; // JPEG quality
    virtual long set(long id, long value) = 0;
    virtual long get(long id) = 0;
    // Hands the page back to the device library and destroys the object.
    virtual long Release() = 0;

protected:
    ~IVSImage() = default;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The device library's C entry points that its callers bind by name.
typedef long (*PFN_CreateVS)(IVS** out, tagPROBE_INFORMATION* info);
typedef void (*PFN_SetLocation)(const char* dir);

// Window indexes of setmulti and getmulti.
constexpr long VS_WINDOW_MIN = -3;
constexpr long VS_WINDOW_MAX = 3;
constexpr long VS_WINDOW_FRONT = 1;
constexpr long VS_WINDOW_BACK = -1;

// VS error codes: the results of the IVS operations and of CreateVS.
enum : long {
    VS2_OK = 0,
    VS2_NOPAGE = 1,
    VS2_JAM = 2,
    VS2_COVEROPEN = 3,
    VS2_INITERROR = 4,
    VS2_NOMEM = 5,
    VS2_DOUBLEFEED = 6,
    VS2_DEVICE_NOT_FOUND = 7,
    VS2_CANNOT_OPEN_USB = 8,
    VS2_HARDERROR = 9,
    VS2_STAPLE = 10,
    VS2_SKEW = 11,
    VS2_NOCARTRIDGE = 12, // imprinter cartridge missing
};

// VS parameter ids of set, get, setmulti and getmulti.
enum : long {
    VS_XPOS = 0,
    VS_YPOS = 1,
    VS_WIDTH = 2,
    VS_LENGTH = 3,
    VS_DPI = 4,
    VS_SPP = 5,
    VS_BPS = 6,
    VS_AUTOSIZE = 7,
    VS_DESKEW = 8,
    VS_SIDE = 9,
    VS_SCANAHEAD = 10,
    VS_DOCUMENTPLACE = 11,
    VS_VARDEX = 12,
    VS_DITHER = 13,
    VS_COMP = 14,
    VS_SKIPBLANKPAGE = 15,
    VS_BRIGHTNESS = 16,
    VS_CONTRAST = 17,
    VS_ROTATION = 18,
    VS_AUTO_ROTATION = 19,
    VS_DROPOUT = 20,
    VS_COLOREMPHASIS = 21,
    VS_WINDOW_COUNT_FRONT = 22,
    VS_WINDOW_COUNT_BACK = 23,
    VS_ERASE_BLEEDTHROUGH = 24,
    VS_ERASE_BLEEDTHROUGH_LEVEL = 25,
    VS_AUTO_RESOLUTION = 26,
    VS_AUTO_COLORMODE = 27,
    VS_AUTO_COLORMODE_TYPE = 28,
    VS_AUTO_COLORMODE_SATURATION_OF_COLOR = 29,
    VS_AUTO_COLORMODE_PROPORTION_OF_COLOR = 30,
    VS_AUTO_COLORMODE_BINARY_TYPE = 31,
    VS_AUTO_COLORMODE_SATURATION_OF_GRAY = 32,
    VS_AUTO_COLORMODE_PROPORTION_OF_GRAY = 33,
    VS_EDGE_EMPHASIS = 34,
    VS_DOUBLEFEEDDETECTION_LENGTH = 35,
    VS_DOUBLEFEEDDETECTION_ULTRASONIC = 36,
    VS_RAPID_RECOVERY = 37,
    VS_BYPASS_MODE = 38,
    VS_THINPAPER_MODE = 39,
    VS_FOLIO = 40,
    VS_LONGPAPER_MODE = 41,
    VS_JPEGQUALITY = 42,
    VS_ROLLER_COUNTER = 43,
    VS_DISABLE_DFD_STARTY = 44,
    VS_DISABLE_DFD_ENDY = 45,
    VS_DESKEW_OPTION_CONTENTS = 46,
    VS_NOTCH_ERASURE = 47,
    VS_DOT_ERASURE = 48,
    VS_BACKGROUND_COLOR_EQUALIZATION = 49,
    VS_PAGELOADED = 50,
    VS_SHADOW_ERASURE = 51,
    VS_MOIRE_REDUCTION = 52,
    VS_PAPERCOUNT = 53,
    VS_SKIPPEDPAPERCOUNT = 54,
    VS_DETECT_BLANKPAGE = 55,
    VS_BLANKPAGE_DETECTED = 56,
    VS_LASTPAGE_SIDE = 57,
    VS_CARRIER_SHEET = 58,
    VS_RETRY_PICKUP = 59,
    VS_BACKSIDE_180ROTATION = 60,
    VS_THICKING_LINE = 61,
    VS_TOTAL_PAGECOUNTER = 62,
    VS_REDUCTION_RATIO_ADJUSTMENT = 63,
    VS_SERIAL_NUMBER = 64,
    VS_THICKPAPER_MODE = 65,
    VS_DISABLE_IMAGEPROCESS = 66,
    VS_LASTPAGE_STATUS = 67,
    VS_BLANKPAGE_PARAM = 68,
    VS_MARGIN = 69,
    VS_MARGIN_VALUE = 70,
    VS_FIRMVERSION = 71,
    VS_SUBFIRMVERSION = 72,
    VS_SCANNER_STATUS = 73,
    VS_MICR = 74,
    VS_OCR = 75,
    VS_MICRDATA = 76,
    VS_IMPRINTER = 77,
    VS_IMPRINTSTRING = 78,
    VS_IMPFONT = 79,
    VS_MAXDOCUMENT = 80,
    VS_CONVEY_DOCUMENT = 81,
    VS_IMPCRVS1 = 82,
    VS_IMPCUPAS1 = 83,
    VS_IMPRESETCOUNTER = 84,
    VS_IMPYPOS = 85,
    VS_IMPYPOSFROM = 86,
    VS_PATCHCODE = 89,
    VS_PATCHORIENT = 90,
    VS_PATCHCODE_TYPE = 91,
    VS_SCANNER_NAME = 92,
    VS_MAX_WIDTH_600DPI = 93,
    VS_MAX_LENGTH_600DPI = 94,
    VS_BLANKPAGE_DETECTED_BACK = 95,
    VS_UPSIDEDOWN_FEEDING = 96,
    VS_SCANNER_BUTTON = 97,
    VS_ANGLE_OF_ROTATION = 98,
};
