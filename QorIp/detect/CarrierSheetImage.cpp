// Images of the carrier-sheet passes: owned pixels, cut-outs, gray copies
// and the area-weighted resolution reduction.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "QorIp/detect/CarrierSheetFunc.h"
#include "QorIp/core/CheckedMath.h"
#include "QorIp/detect/DetectCodes.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/core/IpUnits.h"

using namespace Qor::Ip;
using Qor::tagPOINT;

namespace CarrierSheet {

namespace {

// Covers a null record as well, so callers put it first in their conditions and read the other
// fields of the record after it.
bool EightBit(const tagQORIMAGEINFO* im) { return im != nullptr && im->lpImage != nullptr && im->lBps == 8; }

// Bytes from one line to the next (all planes of a line-ordered line).
long LineStep(const tagQORIMAGEINFO& im) { return im.ulRGBOrder == 1 ? im.lSync * im.lSpp : im.lSync; }

// Whether the image's lines lie within the bytes its description names.
bool Readable(const tagQORIMAGEINFO& im)
{
    // The sample depth is not looked at here: the line test below counts one byte a sample, so
    // callers pair it with EightBit.
    if (im.lWidth <= 0 || im.lHeight <= 0 || im.lSpp < 1 || im.lSync <= 0)
        return false;
    const long need = im.ulRGBOrder == 1 ? im.lWidth : im.lWidth * im.lSpp;
    return im.lSync >= need;
}

// A new owned image of dst's description with the given geometry.
long MakeLike(const tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, long width, long height, long spp, unsigned long order)
{
    // The copy comes first and the new geometry goes over it. What is not set below, such as the
    // resolutions, stays as copied.
    copy_image_info(dst, src);
    dst->lWidth = width;
    dst->lHeight = height;
    dst->lSpp = spp;
    dst->lBps = 8;
    dst->ulRGBOrder = order;
    dst->lSync = order == 1 ? width : width * spp;
    // The new pixels start at the image's first byte, so offsets copied from the source would
    // point to the wrong place.
    dst->lXpos = dst->lYpos = 0;
    // Every refusal of alloc_image, an image past the size limit included, is reported as the same
    // code.
    return alloc_image(dst, 0) == 0 ? kDetectOk : kDetectNoMask;
}

// out[k] = sum over the input runs covering [j * b, j * b + b) of
// overlap * in / b, for the n positions of one output row; in(i) gives
// input position i's value.
template <class In> unsigned char Area(long j, long a, long b, In in)
{
    // Inputs are a units wide and outputs b units wide on one integer axis. With a = 2 and b = 3,
    // output 0 covers 0 to 3: all of input 0 (weight 2) and half of input 1 (weight 1), so values
    // 10 and 40 give (20 + 40) / 3 = 20.
    const long lo = j * b, hi = lo + b;
    unsigned long sum = 0;
    for (long i = lo / a; i * a < hi; ++i) {
        // The overlap of input i with the output's span. Over the whole loop these weights add up
        // to b, which makes the division below a mean.
        const long w = std::min((i + 1) * a, hi) - std::max(i * a, lo);
        sum += static_cast<unsigned long>(w) * in(i);
    }
    return static_cast<unsigned char>(std::min<unsigned long>(sum / static_cast<unsigned long>(b), 255));
}

// Whether Area's positions over n inputs at a scale of b (a <= b) stay
// within a long: they reach (n + 1) * b.  The resolutions are the caller's.
bool Spans(long n, long b)
{
    long reach = 0;
    return Qor::CheckedMul(n + 1, b, reach);
}

} // namespace

long alloc_image(tagQORIMAGEINFO* image, unsigned char fill)
{
    if (image == nullptr || image->lWidth <= 0 || image->lHeight <= 0)
        return -1;
    long bpp = 0;
    // The product is checked before it is compared, so huge sample counts cannot wrap round to an
    // accepted depth.
    if (!Qor::CheckedMul(image->lSpp, image->lBps, bpp) || (bpp != 1 && bpp != 8 && bpp != 24))
        return -1;
    // Ten pixels take 2 bytes at 1 bit and 30 bytes at 24 bits, without padding. An lSync other
    // than 0 is kept as the caller's choice.
    if (image->lSync == 0)
        image->lSync = bpp == 1 ? (image->lWidth + 7) / 8 : image->lWidth * (bpp / 8);
    long bytes = 0;
    // An image past the library's limit is one that cannot be made: a
    // sleeve outline far off the page asks for terabytes.
    if (image->lSync < 0 || !Qor::CheckedMul(image->lHeight, image->lSync, bytes) || bytes > Qor::Ip::kIpMaxImageBytes)
        return -1;
    unsigned char* p = IpAllocBytes(static_cast<std::size_t>(bytes), false);
    if (p == nullptr)
        return -1;
    std::memset(p, fill, static_cast<std::size_t>(bytes));
    // lpImage and tImageSize change only on success. Pixels the record pointed to before are not
    // freed, so release them first.
    image->lpImage = p;
    image->tImageSize = static_cast<unsigned long>(bytes);
    return 0;
}

void release_image(tagQORIMAGEINFO* image)
{
    if (image == nullptr)
        return;
    IpFreeBytes(image->lpImage);
    // A cleared pointer lets the record serve again as an empty destination, which to_gray_image
    // insists on. The geometry and tImageSize stay as they were.
    image->lpImage = nullptr;
}

void copy_image_info(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src)
{
    if (dst == nullptr || src == nullptr)
        return;
    // The smallest of the three sizes keeps the copy within both records when one is a shorter
    // version. dst->ulSize must therefore be set beforehand: with 0 nothing is copied.
    const std::size_t n = std::min<std::size_t>({dst->ulSize, src->ulSize, sizeof(tagQORIMAGEINFO)});
    std::memmove(dst, src, n);
    // Set after the copy, which may have brought in the source's size.
    dst->ulSize = sizeof(tagQORIMAGEINFO);
    // The two records must not share one buffer, or releasing either would leave the other with a
    // dangling pointer. Pixels that dst owned are dropped here, not freed.
    dst->lpImage = nullptr;
}

long cutout_bitmap(const tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, long x, long y, long w, long h)
{
    // The start must lie inside the image, while a width or height reaching beyond it is merely
    // cut down. Planar images of several samples are refused, as the copy below takes each row as
    // one run of bytes.
    if (!EightBit(src) || dst == nullptr || w <= 0 || h <= 0 || !Readable(*src) ||
        (src->lSpp > 1 && src->ulRGBOrder == 1) || x < 0 || y < 0 || x >= src->lWidth || y >= src->lHeight)
        return kDetectBadParam;
    // In an image 100 pixels wide, x = 80 and w = 50 leave a width of 20.
    const long width = std::min(w, src->lWidth - x), height = std::min(h, src->lHeight - y);
    const long spp = src->lSpp;
    // dst must be a different record from src: MakeLike clears dst->lpImage, and the rows are
    // still read through src afterwards.
    if (MakeLike(src, dst, width, height, spp, 0) != kDetectOk)
        return kDetectNoMask;
    for (long j = 0; j < height; ++j)
        std::memcpy(dst->lpImage + j * dst->lSync, src->lpImage + (y + j) * src->lSync + x * spp,
                    static_cast<std::size_t>(width * spp));
    return kDetectOk;
}

long to_gray_image(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src)
{
    // A destination that already has pixels is refused, so they are not lost. At least two samples
    // are needed, because the second is the one taken.
    if (dst == nullptr || dst->lpImage != nullptr || !EightBit(src) || src->lSpp <= 1 || !Readable(*src))
        return -1;
    const bool lineOrder = src->ulRGBOrder == 1;
    const long step = LineStep(*src);
    if (MakeLike(src, dst, src->lWidth, src->lHeight, 1, 0) != kDetectOk)
        return -1;
    for (long j = 0; j < src->lHeight; ++j) {
        const unsigned char* in = src->lpImage + j * step;
        unsigned char* out = dst->lpImage + j * dst->lSync;
        // In line order the second sample's values form a plane line of their own, lSync bytes
        // after the first, so one copy takes them all; in pixel order they are picked out one by
        // one.
        if (lineOrder) {
            std::memcpy(out, in + src->lSync, static_cast<std::size_t>(src->lWidth));
        } else {
            for (long i = 0; i < src->lWidth; ++i)
                out[i] = in[i * src->lSpp + 1];
        }
    }
    return 0;
}

long to_rescn_y_bitmap(const tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, long a, long b, long first, long maxLines)
{
    // Only reductions are accepted, and Spans must hold before Area runs, since Area multiplies
    // line positions by b without checks of its own.
    if (!EightBit(src) || dst == nullptr || !Readable(*src) || a <= 0 || b <= 0 || a > b || first < 0 ||
        first >= src->lHeight || maxLines <= 0 || !Spans(src->lHeight, b))
        return kDetectBadParam;
    // a and b are resolutions of the caller's, a <= b: each quotient lies
    // within its first factor, the product is taken in 128 bits.
    const long height = std::min(static_cast<long>(Qor::MulDivWide(src->lHeight - first, a, b)), maxLines);
    // A short rest can scale to no lines at all, as one line at 100 / 300 does; this is refused
    // before any memory is taken.
    if (height <= 0)
        return kDetectBadParam;
    const long step = LineStep(*src);
    if (MakeLike(src, dst, src->lWidth, height, src->lSpp, src->ulRGBOrder) != kDetectOk)
        return kDetectNoMask;
    // Set after MakeLike, whose copy would otherwise put the source's value back. A source of 300
    // dpi at 200 / 300 becomes 200.
    dst->lYResolution = static_cast<long>(Qor::MulDivWide(a, src->lYResolution, b));
    const long bytes = LineStep(*dst);
    const unsigned char* base = src->lpImage + first * step;
    // Each byte column is averaged on its own, so a sample mixes only with the same sample of
    // neighbouring lines. Line i is counted from first, where base points.
    for (long j = 0; j < height; ++j) {
        unsigned char* out = dst->lpImage + j * bytes;
        for (long k = 0; k < bytes; ++k)
            out[k] = Area(j, a, b, [&](long i) { return base[i * step + k]; });
    }
    return kDetectOk;
}

long to_rescn_x_bitmap(const tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, long a, long b, long first, long maxWidth)
{
    // The same conditions as for the y direction, with first and the span counted in pixels of a
    // line.
    if (!EightBit(src) || dst == nullptr || !Readable(*src) || a <= 0 || b <= 0 || a > b || first < 0 ||
        first >= src->lWidth || maxWidth <= 0 || !Spans(src->lWidth, b))
        return kDetectBadParam;
    const long width = std::min(static_cast<long>(Qor::MulDivWide(src->lWidth - first, a, b)), maxWidth);
    if (width <= 0)
        return kDetectBadParam;
    const bool lineOrder = src->ulRGBOrder == 1;
    const long spp = src->lSpp;
    if (MakeLike(src, dst, width, src->lHeight, spp, src->ulRGBOrder) != kDetectOk)
        return kDetectNoMask;
    // As with the y resolution, this has to follow MakeLike, which copies the source's value into
    // dst.
    dst->lXResolution = static_cast<long>(Qor::MulDivWide(a, src->lXResolution, b));
    const long inStep = LineStep(*src), outStep = LineStep(*dst);
    // Samples of one position: adjacent in pixel order, a plane line apart
    // in line order.
    const long planes = lineOrder ? spp : 1, samples = lineOrder ? 1 : spp;
    for (long j = 0; j < src->lHeight; ++j) {
        for (long p = 0; p < planes; ++p) {
            // Plane p begins p * lSync bytes into the image line. first counts pixels, so it is
            // multiplied by the samples that lie side by side.
            const unsigned char* in = src->lpImage + j * inStep + p * src->lSync + first * samples;
            unsigned char* out = dst->lpImage + j * outStep + p * dst->lSync;
            // k stays fixed while Area steps from pixel to pixel, which keeps the colours of an
            // interleaved line apart.
            for (long x = 0; x < width; ++x)
                for (long k = 0; k < samples; ++k)
                    out[x * samples + k] = Area(x, a, b, [&](long i) { return in[i * samples + k]; });
        }
    }
    return kDetectOk;
}

// Gathers the three plane lines of each image line into interleaved pixels; images that are
// already interleaved are refused.
long to_lineorder_color_bitmap(const tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst)
{
    if (!EightBit(src) || dst == nullptr || src->lSpp != 3 || src->ulRGBOrder != 1 || !Readable(*src))
        return kDetectBadParam;
    if (MakeLike(src, dst, src->lWidth, src->lHeight, 3, 0) != kDetectOk)
        return kDetectNoMask;
    const long step = LineStep(*src);
    for (long j = 0; j < src->lHeight; ++j) {
        const unsigned char* in = src->lpImage + j * step;
        unsigned char* out = dst->lpImage + j * dst->lSync;
        // With an lSync of 100, pixel 2 is read from bytes 2, 102 and 202 of the image line and
        // written to bytes 6, 7 and 8.
        for (long i = 0; i < src->lWidth; ++i)
            for (long k = 0; k < 3; ++k)
                out[i * 3 + k] = in[k * src->lSync + i];
    }
    return kDetectOk;
}

void FillImageUpside(tagQORIMAGEINFO* image, long lengthUm, unsigned char value, bool upside)
{
    if (image == nullptr || image->lpImage == nullptr || image->lHeight <= 0 || lengthUm <= 0)
        return;
    // A length of 12700 micrometres at 300 dpi is 150 lines, cut to the image's height. A
    // resolution of 0 or below gives no positive count, and nothing is filled.
    const long lines = std::min<long>(image->lHeight, Qor::Ip::IpMicronsToPixels(lengthUm, image->lYResolution));
    if (lines <= 0)
        return;
    const long step = LineStep(*image);
    const long from = upside ? 0 : image->lHeight - lines;
    // Whole line steps are written, so padding bytes at the line ends take the value too.
    std::memset(image->lpImage + from * step, value, static_cast<std::size_t>(lines * step));
}

long fill_outside_four_point(tagQORIMAGEINFO* image, const tagPOINT* four, unsigned char value)
{
    if (image == nullptr || four == nullptr || image->lpImage == nullptr || image->lBps != 8 || image->lSpp < 1 ||
        image->ulRGBOrder == 1 || image->lWidth <= 0 || image->lHeight <= 0 ||
        image->lSync < image->lWidth * image->lSpp)
        return kDetectBadParam;
    const tagPOINT &lt = four[0], &lb = four[1], &rt = four[2], &rb = four[3];
    // Each left corner must lie strictly left of its right one, and each top corner strictly above
    // its bottom one. The fill below relies on this to treat the inside of a line as a single run.
    if (!(lt.x < rt.x && lb.x < rb.x && lt.y < lb.y && rt.y < rb.y))
        return kDetectBadParam;
    const tagPOINT ring[4] = {lt, lb, rb, rt};
    const long width = image->lWidth, spp = image->lSpp;
    for (long y = 0; y < image->lHeight; ++y) {
        // The run of the line whose pixel centres lie inside the outline.
        const double yc = y + 0.5;
        // The bounds start crossed over, so a line that meets no edge keeps lo > hi and is filled
        // completely.
        double lo = 1e300, hi = -1e300;
        for (int i = 0; i < 4; ++i) {
            const tagPOINT& p = ring[i];
            const tagPOINT& q = ring[(i + 1) % 4];
            // A level edge would divide by zero below, and its ends are covered by the
            // neighbouring edges. yc lies halfway between whole numbers, so it never falls exactly
            // on a corner.
            if (p.y == q.y || yc < std::min(p.y, q.y) || yc > std::max(p.y, q.y))
                continue;
            // The edge from (10, 0) to (20, 100) at yc = 49.5 gives x = 14.95. The first pixel
            // kept is then ceil(14.45) = 15, whose centre 15.5 is inside, while pixel 14 with its
            // centre at 14.5 is filled.
            const double x = p.x + (yc - p.y) * (static_cast<double>(q.x) - p.x) / (static_cast<double>(q.y) - p.y);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        long first = width, last = width - 1; // nothing inside: all filled
        if (lo <= hi) {
            // Clamping before the conversion keeps crossings far outside the image within a long;
            // the limits width and -1 stand for a run wholly to the right or left of it.
            first = static_cast<long>(std::clamp(std::ceil(lo - 0.5), 0.0, static_cast<double>(width)));
            last = static_cast<long>(std::clamp(std::floor(hi - 0.5), -1.0, static_cast<double>(width - 1)));
            // The outline can pass between two pixel centres or miss the image sideways; such a
            // line is treated as having nothing inside.
            if (last < first)
                first = width, last = width - 1;
        }
        unsigned char* line = image->lpImage + y * image->lSync;
        if (first >= width) {
            std::memset(line, value, static_cast<std::size_t>(width * spp));
            continue;
        }
        std::memset(line, value, static_cast<std::size_t>(first * spp));
        // The right part starts after the last kept pixel and is empty when last is width - 1.
        // Padding beyond the pixels is left untouched.
        std::memset(line + (last + 1) * spp, value, static_cast<std::size_t>((width - 1 - last) * spp));
    }
    return kDetectOk;
}

long WriteDebugBitmap_Count(const tagQORIMAGEINFO*, const char*) { return -1; }

long WriteDebugCarrierSheetInputImage(const tagQORIMAGEINFO*, const char*) { return -1; }

} // namespace CarrierSheet
