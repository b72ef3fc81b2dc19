// One-bit mask helpers of colour saturation.
#include "QorIp/color/ColorSaturationFunc.h"

#include <cstdlib>
#include <cstring>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/core/IpAlloc.h"

using namespace Qor::Ip;

namespace COLOR_SATURATION_FUNC {

namespace {

long MaskBytes(long width) { return (width + 7) / 8; }

// The first pixel is the top bit: x = 10 sets 0x20 in byte 1.
void SetBit(unsigned char* line, long x) { line[x / 8] = static_cast<unsigned char>(line[x / 8] | (0x80 >> (x % 8))); }

unsigned Difference(const unsigned char* p, const unsigned char* q, long samples)
{
    unsigned d = 0;
    for (long k = 0; k < samples; ++k)
        d += static_cast<unsigned>(std::abs(p[k] - q[k]));
    return d;
}

} // namespace

// A bit survives both passes only with a neighbour beside it and one above or below, so away from
// the borders lines one pixel thick vanish as well as single dots. Each pass reads one buffer and
// writes the other, so a bit cleared in a pass still counts as a neighbour within it.
int EraseIsolatedPoint(unsigned char* mask, long bpl, long lines)
{
    if (mask == nullptr || bpl <= 0 || lines <= 0)
        return 0;
    const std::size_t total = static_cast<std::size_t>(bpl) * static_cast<std::size_t>(lines);
    IpBytes work(IpAllocBytes(total, false));
    if (!work)
        return 0;
    // The copy supplies the first and last byte of each line, which the horizontal pass skips
    // because it reads a byte on either side.
    std::memcpy(work.get(), mask, total);
    for (long y = 0; y < lines; ++y) {
        const unsigned char* in = mask + y * bpl;
        unsigned char* out = work.get() + y * bpl;
        for (long i = 1; i < bpl - 1; ++i) {
            // Shifting brings each pixel's left neighbour onto its own bit, with the carry from
            // the byte before; the next line does the same for the right. For 0x16 between zero
            // bytes the shifts give 0x0B and 0x2C, and 0x06 remains: the lone 0x10 is gone.
            const unsigned left = (in[i] >> 1) | ((in[i - 1] & 1u) << 7);
            const unsigned right = ((in[i] << 1) | (in[i + 1] >> 7)) & 0xFFu;
            out[i] = static_cast<unsigned char>(in[i] & (left | right));
        }
    }
    std::memcpy(mask, work.get(), total);
    for (long y = 1; y < lines - 1; ++y) {
        const unsigned char* above = work.get() + (y - 1) * bpl;
        const unsigned char* below = work.get() + (y + 1) * bpl;
        unsigned char* out = mask + y * bpl;
        // Unlike the horizontal pass, this one covers the first and last bytes too.
        for (long i = 0; i < bpl; ++i)
            out[i] = static_cast<unsigned char>(out[i] & (above[i] | below[i]));
    }
    return 1;
}

// Bits are only added, so marks already in the mask stay. The mask must have (width + 7) / 8 bytes
// per line.
long GetEdgeImage(unsigned char* mask, const tagQORIMAGEINFO* image, unsigned int threshold)
{
    if (mask == nullptr || image == nullptr || image->lpImage == nullptr)
        return kDetectBadData;
    const long samples = image->lSpp == 3 ? 3 : 1;
    const long bpl = MaskBytes(image->lWidth);
    // Both loops stop one short so that the pixels below and to the right exist; an image of one
    // line or one column gets no marks.
    for (long y = 0; y + 1 < image->lHeight; ++y) {
        const unsigned char* line = image->lpImage + y * image->lSync;
        const unsigned char* next = line + image->lSync;
        unsigned char* m = mask + y * bpl;
        for (long x = 0; x + 1 < image->lWidth; ++x) {
            const unsigned char* p = line + x * samples;
            if (Difference(p, next + x * samples, samples) > threshold) {
                SetBit(m, x);
                SetBit(m + bpl, x);
            }
            if (Difference(p, p + samples, samples) > threshold) {
                SetBit(m, x);
                SetBit(m, x + 1);
            }
        }
    }
    return kDetectOk;
}

unsigned char* GetEdgeImage(const tagQORIMAGEINFO* image, unsigned int threshold)
{
    if (image == nullptr || image->lpImage == nullptr || image->lWidth <= 0 || image->lHeight <= 0)
        return nullptr;
    unsigned char* mask =
        IpAllocBytes(static_cast<std::size_t>(MaskBytes(image->lWidth)) * static_cast<std::size_t>(image->lHeight));
    if (mask != nullptr)
        GetEdgeImage(mask, image, threshold);
    return mask;
}

} // namespace COLOR_SATURATION_FUNC
