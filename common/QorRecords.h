// Records that cross the boundaries between the three binaries and their
// callers.  Every field is a platform word (long, unsigned long or a pointer)
// so that one source serves 32-bit and 64-bit processes; the accepted sizes
// are derived from these definitions, never from literal byte counts.
#pragma once

#include <cstddef>

struct IQorSti;

// The probe record a host hands to PmxProbeEx and CreateVS.
struct tagPROBE_INFORMATION {
    long dwSize;         // size of the record in bytes
    char* szProductName; // model name, or null
    IQorSti* pSti;       // host device interface, or null for the USB library
    long SimulationMode; // only the first byte is meaningful
    long reserved;
};
typedef tagPROBE_INFORMATION PROBE_INFORMATION;

constexpr std::size_t kProbeInformationSize = sizeof(tagPROBE_INFORMATION);
static_assert(kProbeInformationSize == 5 * sizeof(long), "probe record is five platform words");

// The image record of the algorithm library and of the Pmx API.
struct tagQORIMAGEINFO {
    unsigned long ulSize;     // size of the record in bytes
    unsigned char* lpImage;   // first byte of the first line
    long lXpos;               // byte offset of the first pixel in a line
    long lYpos;               // offset of the first line
    long lWidth;              // pixels per line
    long lHeight;             // lines
    long lSync;               // bytes per (plane) line
    unsigned long tImageSize; // bytes of the whole image
    long lBps;                // bits per sample
    long lSpp;                // samples per pixel
    unsigned long ulRGBOrder; // 0 interleaved, 1 planar lines, 3 JPEG stream
    long lXResolution;        // dpi along a line
    long lYResolution;        // dpi across lines
};
typedef tagQORIMAGEINFO QORIMAGEINFO;

constexpr std::size_t kQorImageInfoWords = 13;
constexpr std::size_t kQorImageInfoSize = sizeof(tagQORIMAGEINFO);
static_assert(kQorImageInfoSize == kQorImageInfoWords * sizeof(long), "image record is thirteen platform words");

// The Pmx API's page record: the image record followed by four words, of
// which the second carries the compression and the third the JPEG quality.
struct tagQORPAGEINFO {
    tagQORIMAGEINFO image;
    long lReserved1;
    long lCompression;
    long lQuality;
    long lReserved2;
};

constexpr std::size_t kQorPageInfoSize = sizeof(tagQORPAGEINFO);
// A record whose ulSize reaches the end of the quality word carries both
// appended fields that the library writes.
constexpr std::size_t kQorPageInfoCmpQualityEnd = offsetof(tagQORPAGEINFO, lQuality) + sizeof(long);
static_assert(kQorPageInfoSize == (kQorImageInfoWords + 4) * sizeof(long), "page record is seventeen platform words");
