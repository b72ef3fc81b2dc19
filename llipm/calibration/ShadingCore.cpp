// The shading correction: gain tables, the per-sample correction of gray
// and colour lines (an SSE2 core and its plain reference), and the
// formatting of shading data.
//
// Correction of one sample: d = input - black, 0 when negative; then
// v = d * gain >> 12 for 8-bit input (>> 16 for 16-bit input), 255 from
// 256 on.  The SSE2 cores compute ((d * 16) * gain) >> 16 on eight samples
// at once, which is the same value, and finish the tail with the plain
// core.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "QorIp/QorIp.h"
#include "llipm/framework/ImageCheck.h"
#include "llipm/calibration/Shading.h"
#include "llipm/calibration/ShadingSamples.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

// Gains carry 12 fraction bits: 4096 leaves an 8-bit difference as it is. For 16-bit input the
// shift of 16 divides by 16 more, so gain 4096 turns a difference of 4080 into 255.
constexpr long kGainShift8 = 12;
constexpr long kGainShift16 = 16;
constexpr long kGainOne = 1L << kGainShift8;
// Stands in where no gain can be computed or it would not fit 16 bits. With it an 8-bit difference
// of 16 or more comes out as 255, one of 15 as 239.
constexpr unsigned short kNoGain = 0xFFFF;
constexpr long kSimdStep = 8;
constexpr long kGrayBps = 8;
constexpr long kRefBps = 16;
constexpr long kColorSpp = 3;
constexpr long kSampleBytes16 = 2;

// Input 130 with black 10 and gain 6000 at shift 12 gives 120 * 6000 = 720000, which shifts down
// to 175; the fraction is cut off, not rounded.
inline unsigned char Correct(long input, long black, long gain, long shift)
{
    const long d = input - black;
    // Without this test a sample darker than its black value could turn bright: with gain 4096 a
    // difference of -1 would be cast to 255.
    if (d < 0)
        return 0;
    const long v = (d * gain) >> shift;
    return static_cast<unsigned char>(v >= 256 ? 255 : v);
}

// Eight corrected 8-bit samples.
inline __m128i Correct8(const unsigned char* in, const unsigned short* gains, const unsigned short* black)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i samples = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)), zero);
    // The saturating subtraction yields 0 where black exceeds the sample, which matches the d < 0
    // test in Correct.
    const __m128i d = _mm_subs_epu16(samples, _mm_loadu_si128(reinterpret_cast<const __m128i*>(black)));
    // d is at most 255, so d * 16 is at most 4080 and loses no bits. The multiply keeps the upper
    // 16 bits of each product, and the extra factor of 16 makes that fixed shift act as a shift of
    // 12: 120 * 16 * 6000 = 11520000 gives 175, as in Correct.
    const __m128i v = _mm_mulhi_epu16(_mm_slli_epi16(d, 4), _mm_loadu_si128(reinterpret_cast<const __m128i*>(gains)));
    // The pack reads its input as signed, so a value from 32768 on would become 0; the bound on v
    // rules that out.
    return _mm_packus_epi16(v, zero); // v is at most 4079: 255 from 256 on
}

} // namespace

void CShading::ShadingGrayCore_NonSIMD(unsigned char* out, const unsigned char* in, const unsigned short* gains,
                                       const unsigned short* black, long count)
{
    for (long i = 0; i < count; ++i)
        out[i] = Correct(in[i], black[i], gains[i], kGainShift8);
}

void CShading::ShadingGrayCore_SIMD(unsigned char* out, const unsigned char* in, const unsigned short* gains,
                                    const unsigned short* black, long count)
{
    long i = 0;
    // A block runs only while eight samples are left, so nothing past count is read or written.
    // With count 20 the blocks start at 0 and 8 and the last four samples go to the plain core; a
    // count below 8 goes there whole.
    for (; i + kSimdStep <= count; i += kSimdStep)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), Correct8(in + i, gains + i, black + i));
    ShadingGrayCore_NonSIMD(out + i, in + i, gains + i, black + i, count - i);
}

// Turns three planes into interleaved pixels. Each plane step counts elements of its own array,
// bytes for in and 16-bit values for gains; the black row has one value per pixel, shared by the
// three planes.
void CShading::ShadingColorCore_OrderLine2Pixel_NonSIMD(unsigned char* out, const unsigned char* in, long inPlaneStep,
                                                        const unsigned short* gains, long gainPlaneStep,
                                                        const unsigned short* black, long count)
{
    for (long i = 0; i < count; ++i, out += kColorSpp)
        for (long p = 0; p < kColorSpp; ++p)
            out[p] = Correct(in[p * inPlaneStep + i], black[i], gains[p * gainPlaneStep + i], kGainShift8);
}

void CShading::ShadingColorCore_OrderLine2Pixel_SIMD(unsigned char* out, const unsigned char* in, long inPlaneStep,
                                                     const unsigned short* gains, long gainPlaneStep,
                                                     const unsigned short* black, long count)
{
    long i = 0;
    alignas(16) unsigned char planes[kColorSpp][kSimdStep];
    for (; i + kSimdStep <= count; i += kSimdStep, out += kColorSpp * kSimdStep) {
        for (long p = 0; p < kColorSpp; ++p)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(planes[p]),
                             Correct8(in + p * inPlaneStep + i, gains + p * gainPlaneStep + i, black + i));
        // In the output the samples of one plane lie three bytes apart, so they are spread one by
        // one: k = 1 and p = 2 lands at out[5].
        for (long k = 0; k < kSimdStep; ++k)
            for (long p = 0; p < kColorSpp; ++p)
                out[k * kColorSpp + p] = planes[p][k];
    }
    // out has already moved on with the blocks, so only the other arrays are offset by i.
    ShadingColorCore_OrderLine2Pixel_NonSIMD(out, in + i, inPlaneStep, gains + i, gainPlaneStep, black + i, count - i);
}

// Corrects each line of in with the same row of gains and black values. m_imgWhite must already
// hold gains, as makeWhiteDataLine computes them, not raw white samples.
RTN CShading::ShadingGray(CImg& out, CImg& in)
{
    if (in.isNull())
        return RTN_OK;
    const tagIMAGEINFO* src = in;
    const tagIMAGEINFO* ref = m_imgWhite;
    const tagIMAGEINFO* blk = m_imgBlack;
    const bool eightBit = src->lBps == kGrayBps;
    if (eightBit && (ref->lBps != kRefBps || blk->lBps != kRefBps))
        return RTN_PAR;
    if (!SuitsSamples16(m_imgWhite) || !SuitsSamples16(m_imgBlack) || (!eightBit && !SuitsSamples16(in)))
        return RTN_PAR;
    // The width shrinks to the shortest of the input and the two references, and output samples
    // beyond n are not written. A reference without samples makes n 0, which ends the call with
    // RTN_OK and out untouched.
    const long n = std::min({src->lWidth, CountSamples16(m_imgWhite), CountSamples16(m_imgBlack)});
    if (n <= 0)
        return RTN_OK;

    // Both images must hold the lines and samples walked.
    const long inBps = eightBit ? kGrayBps : kRefBps;
    if (CheckImage(in, {{inBps, 1, IMG_ORDER_PIXEL}}) != RTN_OK)
        return RTN_PAR;
    if (out.isNull() || CheckImage(out, {{kGrayBps, 1, IMG_ORDER_PIXEL}}) != RTN_OK)
        return RTN_PAR;
    const tagIMAGEINFO* dst = out;
    if (dst->lWidth < n || dst->lHeight < src->lHeight)
        return RTN_PAR;

    const unsigned short* gains = Row16(m_imgWhite, 0);
    const unsigned short* black = Row16(m_imgBlack, 0);
    for (long y = 0; y < src->lHeight; ++y) {
        unsigned char* o = dst->lpImage + y * dst->lSync;
        const unsigned char* s = src->lpImage + y * src->lSync;
        // 16-bit input takes the plain path because the d * 16 step of the SSE2 core would
        // overflow 16 bits.
        if (!eightBit) {
            const auto* s16 = reinterpret_cast<const unsigned short*>(s);
            for (long i = 0; i < n; ++i)
                o[i] = Correct(s16[i], black[i], gains[i], kGainShift16);
        } else if (IsSSE2FeatureAvailable()) {
            ShadingGrayCore_SIMD(o, s, gains, black, n);
        } else {
            ShadingGrayCore_NonSIMD(o, s, gains, black, n);
        }
    }
    return RTN_OK;
}

// Colour input in line order with a line-order white reference (each
// output pixel takes its three samples from the three planes), or in pixel
// order with a pixel-order reference (sample by sample); the output is in
// pixel order.  A line is shortened to what the references hold.
RTN CShading::ShadingColor(CImg& out, CImg& in)
{
    const tagIMAGEINFO* dst = out;
    if (out.isNull() || dst->ulRGBOrder != IMG_ORDER_PIXEL)
        return RTN_PAR;
    if (in.isNull())
        return RTN_OK;
    const tagIMAGEINFO* src = in;
    const tagIMAGEINFO* ref = m_imgWhite;
    // Gains are indexed in step with the input samples, so the input and the white reference must
    // share one order; the black image's order is not looked at.
    const bool lineOrder = src->ulRGBOrder == IMG_ORDER_LINE && ref->ulRGBOrder == IMG_ORDER_LINE;
    const bool pixelOrder = src->ulRGBOrder == IMG_ORDER_PIXEL && ref->ulRGBOrder == IMG_ORDER_PIXEL;
    if (!lineOrder && !pixelOrder)
        return RTN_PAR;
    const bool eightBit = src->lBps == kGrayBps;
    const long inBps = eightBit ? kGrayBps : kRefBps;
    if (!SuitsSamples16(m_imgWhite) || !SuitsSamples16(m_imgBlack) || (!eightBit && !SuitsSamples16(in)))
        return RTN_PAR;
    if (CheckImage(in, {{inBps, kColorSpp, src->ulRGBOrder}}) != RTN_OK ||
        CheckImage(out, {{kGrayBps, kColorSpp, IMG_ORDER_PIXEL}}) != RTN_OK)
        return RTN_PAR;
    // The output's height sets how many lines are corrected, so surplus input lines are dropped;
    // ShadingGray walks the input's height instead.
    if (dst->lHeight > src->lHeight)
        return RTN_PAR;

    const long whiteSamples = CountSamples16(m_imgWhite);
    const long blackSamples = CountSamples16(m_imgBlack);
    const unsigned short* gains = Row16(m_imgWhite, 0);
    const unsigned short* black = Row16(m_imgBlack, 0);
    const long inStep = lineOrder ? src->lSync * kColorSpp : src->lSync;

    if (lineOrder) {
        // Pixels: the input's width, limited by one white plane (the three
        // planes are one white lSync apart) and the black row.
        const long gainStep = ref->lSync / kSampleBytes16;
        // The third plane starts at 2 * gainStep, so what the buffer holds from there on limits
        // the width. With gainStep 1000 and 2900 samples perPlane is 900; with 1800 samples the
        // result of -200 is raised to 0.
        const long perPlane = std::max(0L, std::min(gainStep, whiteSamples - 2 * gainStep));
        const long n = std::min({src->lWidth, dst->lWidth, perPlane, blackSamples});
        const long inPlane = eightBit ? src->lSync : src->lSync / kSampleBytes16;
        for (long y = 0; y < dst->lHeight && n > 0; ++y) {
            unsigned char* o = dst->lpImage + y * dst->lSync;
            const unsigned char* s = src->lpImage + y * inStep;
            if (!eightBit) {
                const auto* s16 = reinterpret_cast<const unsigned short*>(s);
                for (long i = 0; i < n; ++i)
                    for (long p = 0; p < kColorSpp; ++p)
                        o[i * kColorSpp + p] =
                            Correct(s16[p * inPlane + i], black[i], gains[p * gainStep + i], kGainShift16);
            } else if (IsSSE2FeatureAvailable()) {
                ShadingColorCore_OrderLine2Pixel_SIMD(o, s, inPlane, gains, gainStep, black, n);
            } else {
                ShadingColorCore_OrderLine2Pixel_NonSIMD(o, s, inPlane, gains, gainStep, black, n);
            }
        }
        return RTN_OK;
    }

    // Pixel order: whole pixels, limited by both references.
    const long pixels = std::min({src->lWidth, dst->lWidth, whiteSamples / kColorSpp, blackSamples / kColorSpp});
    const long n = pixels * kColorSpp;
    for (long y = 0; y < dst->lHeight; ++y) {
        unsigned char* o = dst->lpImage + y * dst->lSync;
        const unsigned char* s = src->lpImage + y * inStep;
        if (eightBit) {
            for (long i = 0; i < n; ++i)
                o[i] = Correct(s[i], black[i], gains[i], kGainShift8);
        } else {
            const auto* s16 = reinterpret_cast<const unsigned short*>(s);
            for (long i = 0; i < n; ++i)
                o[i] = Correct(s16[i], black[i], gains[i], kGainShift16);
        }
    }
    return RTN_OK;
}

// Turns white samples into gains in place, so that a difference equal to the white sample w comes
// out near target. Target 240 and w = 200 give 240 * 4096 / 200 = 4915, and Correct then maps 200
// to 239, as both steps truncate. No black is subtracted from w here.
void CShading::makeWhiteDataLine(unsigned short* line, long count, int target)
{
    if (line == nullptr || count <= 0)
        return;
    // The formula below would also give 0, except for a white sample of 0, which would get
    // kNoGain.
    if (target == 0) {
        std::fill(line, line + count, 0);
        return;
    }
    const long long t = target;
    for (long i = 0; i < count; ++i) {
        const long long w = line[i];
        // t < 16 * w holds exactly when t * 4096 / w is below 65536 and so fits the entry; testing
        // w first avoids a division by zero.
        line[i] = (w != 0 && t < 16 * w) ? static_cast<unsigned short>(t * kGainOne / w) : kNoGain;
    }
}

// count is in pixels, so line must hold 3 * count interleaved samples. Each is converted by a call
// of its own, with its colour's target.
void CShading::makeWhiteDataLineColor(unsigned short* line, long count, int red, int green, int blue)
{
    if (line == nullptr || count <= 0)
        return;
    for (long i = 0; i < count; ++i) {
        makeWhiteDataLine(line + i * kColorSpp, 1, red);
        makeWhiteDataLine(line + i * kColorSpp + 1, 1, green);
        makeWhiteDataLine(line + i * kColorSpp + 2, 1, blue);
    }
}

RTN CShading::mulImage(CImg& image, long factor)
{
    const tagIMAGEINFO* info = image;
    if (image.isNull() || info->lBps != kRefBps || !SuitsSamples16(image))
        return RTN_OK;
    // Products below 0 or above 65535 are limited; a factor beyond that
    // range gives the same products as the range's end.
    const long long f = std::max(-1LL, std::min(static_cast<long long>(factor), 65536LL));
    auto* s = reinterpret_cast<unsigned short*>(info->lpImage);
    // Runs over the whole buffer, so any padding at the row ends is multiplied too. A sample of
    // 20000 with factor 4 gives 80000 and is stored as 65535.
    for (long i = 0, n = CountSamples16(image); i < n; ++i)
        s[i] = static_cast<unsigned short>(std::max(0LL, std::min(s[i] * f, 65535LL)));
    return RTN_OK;
}

RTN CShading::formatShadingData9(CImg&, CImg& white, CImg& black)
{
    // White: (s & 0x3FFF) >> 5; black: s * 4 in 16 bits; each stored high
    // byte first.
    auto format = [](CImg& image, unsigned short (*change)(unsigned short)) {
        const tagIMAGEINFO* info = image;
        if (image.isNull())
            return;
        const long n = std::min(info->lWidth * info->lSpp, CountSamples16(image));
        unsigned char* p = info->lpImage;
        for (long i = 0; i < n; ++i, p += kSampleBytes16) {
            unsigned short s;
            std::memcpy(&s, p, sizeof s);
            s = change(s);
            p[0] = static_cast<unsigned char>(s >> 8);
            p[1] = static_cast<unsigned char>(s & 0xFF);
        }
    };
    // A white sample of 0x2000 becomes 0x100, stored as the bytes 01 and 00; nine bits remain.
    format(white, [](unsigned short s) { return static_cast<unsigned short>((s & 0x3FFF) >> 5); });
    // The top two bits fall away: 0x1234 becomes 0x48D0, but 0x4001 becomes 4.
    format(black, [](unsigned short s) { return static_cast<unsigned short>(s * 4); });
    return RTN_OK;
}

// Keeps the upper byte of each 16-bit sample without rounding, so 0x12FF becomes 0x12. An image of
// another depth is left alone with RTN_OK.
RTN CShading::pack8OnUpperByteImage(CImg& image)
{
    const tagIMAGEINFO* info = image;
    if (image.isNull() || info->lBps != kRefBps)
        return RTN_OK;
    if (CheckImage(image, {{kRefBps, 1, IMG_ORDER_PIXEL},
                           {kRefBps, kColorSpp, IMG_ORDER_PIXEL},
                           {kRefBps, kColorSpp, IMG_ORDER_LINE}}) != RTN_OK)
        return RTN_PAR;
    CImg packed;
    if (!packed.createImg(info->lWidth, info->lHeight, kGrayBps, info->lSpp, info->ulRGBOrder, info->lXResolution,
                          info->lYResolution))
        return RTN_PAR;
    if (packed.isNull())
        return RTN_NOMEM;
    const tagIMAGEINFO* to = packed;
    const bool lineOrder = info->ulRGBOrder == IMG_ORDER_LINE;
    // In line order each plane line is a row of its own, hence lHeight * lSpp rows of lWidth
    // samples.
    const long rows = lineOrder ? info->lHeight * info->lSpp : info->lHeight;
    const long samples = lineOrder ? info->lWidth : info->lWidth * info->lSpp;
    for (long r = 0; r < rows; ++r) {
        const unsigned char* s = info->lpImage + r * info->lSync;
        unsigned char* d = to->lpImage + r * to->lSync;
        for (long i = 0; i < samples; ++i) {
            unsigned short v;
            std::memcpy(&v, s + i * kSampleBytes16, sizeof v);
            d[i] = static_cast<unsigned char>(v >> 8);
        }
    }
    // image is changed only here, so the earlier returns leave it as it came.
    image.attachImg(packed);
    return RTN_OK;
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
