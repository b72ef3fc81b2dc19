// The layout rule of the library's image records:
//   - ulRGBOrder 1 is planar: each line holds lSpp plane lines of lSync bytes;
//     every other value is interleaved (the samples of a pixel together);
//   - line y starts at lpImage + y * lSync * (lSpp when planar, else 1);
//   - tImageSize = lSync * lHeight * (lSpp when planar, else 1);
//   - binary images: 1 bit, 1 sample, first pixel in the top bit, 1 black;
//   - lines the library allocates are padded to whole 32-bit words.
// IpCheckImage is what every entry point runs over its caller's records
// before it touches a pixel.
#pragma once

#include <cstddef>

#include "QorRecords.h"

namespace Qor {
namespace Ip {

constexpr unsigned long kOrderInterleaved = 0;
constexpr unsigned long kOrderPlanar = 1;

inline bool IpIsPlanar(unsigned long order) { return order == kOrderPlanar; }
// Plane lines per image line.
inline long IpPlanes(long spp, unsigned long order) { return IpIsPlanar(order) ? spp : 1; }
inline long IpPlanes(const tagQORIMAGEINFO& r) { return IpPlanes(r.lSpp, r.ulRGBOrder); }
// Bits of one (plane) line's pixels: lBps for planar or one-sample images,
// lBps * lSpp for interleaved ones.
inline long IpBitsPerPixelOfLine(long bps, long spp, unsigned long order)
{
    return IpIsPlanar(order) ? bps : bps * spp;
}
// ((width * bits + 31) / 32) * 4: a line padded to whole 32-bit words.
inline long IpPaddedSync(long width, long bits) { return ((width * bits + 31) / 32) * 4; }
// The size rule: lSync * lHeight * planes.
inline unsigned long IpSizeRule(long sync, long height, long spp, unsigned long order)
{
    return static_cast<unsigned long>(sync) * static_cast<unsigned long>(height) *
           static_cast<unsigned long>(IpPlanes(spp, order));
}
inline unsigned long IpSizeRule(const tagQORIMAGEINFO& r)
{
    return IpSizeRule(r.lSync, r.lHeight, r.lSpp, r.ulRGBOrder);
}
// Bytes from one image line to the next.
inline long IpLineStride(const tagQORIMAGEINFO& r) { return r.lSync * IpPlanes(r); }
// Bytes that hold the pixels of one (plane) line: the least lSync.
inline long IpLineBytes(long width, long bps, long spp, unsigned long order)
{
    return (width * IpBitsPerPixelOfLine(bps, spp, order) + 7) / 8;
}
inline long IpLineBytes(const tagQORIMAGEINFO& r) { return IpLineBytes(r.lWidth, r.lBps, r.lSpp, r.ulRGBOrder); }

// Largest width, height or sync the checks accept, so that every product of
// the layout rule fits a long on every build.
constexpr long kIpMaxDimension = 1L << 20;
constexpr long kIpMaxSync = 8 * kIpMaxDimension;
constexpr long kIpMaxImageBytes = 1L << 30;
// Largest resolution (dots per inch, either sign) the checks accept: a
// thousand times any scanner's.  A resolution times the largest constant the
// library scales it by (25400 micrometres an inch) times a dimension stays
// below 2^56, and a resolution squared times a dimension below 2^61, so the
// lengths worked out from it have room in a long.
constexpr long kIpMaxResolution = 1L << 20;

// True when dpi lies within kIpMaxResolution of 0.
inline bool IpResolutionFits(long dpi) { return dpi >= -kIpMaxResolution && dpi <= kIpMaxResolution; }

// What an entry point needs of an image record.
struct IpImageNeeds {
    long bps = 0;         // required bits per sample, 0: 1, 8 or 16
    long spp = 0;         // required samples per pixel, 0: 1 or 3
    bool offsets = false; // the entry honours lXpos and lYpos
    bool emptyOk = false; // a width or height of 0 is allowed
};

// True when rec can be read (or written) by the layout rule: a record whose
// ulSize, when set, covers all thirteen words (the device library's image
// objects leave it 0), a pixel buffer, positive sizes below the limits, bits
// 1, 8 or 16, samples 1 or 3 (1 for binary), lSync at least one line's bytes,
// resolutions within kIpMaxResolution and, with offsets, lXpos and lYpos
// inside the image.  Does not look at
// tImageSize, which the working image recomputes.
bool IpCheckImage(const tagQORIMAGEINFO* rec, const IpImageNeeds& needs = IpImageNeeds());

} // namespace Ip
} // namespace Qor
