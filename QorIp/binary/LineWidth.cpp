/*
 * Finds the stretch of a line between its first and last long runs of 0-pixels and reports it as
 * left and right in the caller's record. DetectWidthBin gets it by scanning 64-pixel words from
 * both ends, DetectWidthBinRuns by building run pairs and cleaning them with BWTDotErase and
 * CheckBWLenData. The two entry points check image and record, then build a LineSpans, which
 * settles minimum lengths and threshold once, turns 8-bit lines into bits and passes each line to
 * DetectWidthBin. One entry reads the top line, the other joins the spans of three lines.
 */
#include "QorIp/binary/LineWidth.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "QorIp/binarize/BinFunc.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/core/IpUnits.h"

using RunLenFilter::Runs;
using RunLenFilter::tagBWT;

namespace Qor {
namespace Ip {

void CheckBWLenData(Runs& runs)
{
    std::size_t out = 0;
    // Pairs are compacted in place: out never passes the read position, and p is a copy, so
    // writing runs[out] cannot disturb it.
    for (const tagBWT p : runs) {
        if (p.usBlack == 0 && p.usWhite == 0)
            continue;
        // A pair is a 1-run followed by a 0-run, so a missing run lets neighbours touch:
        // (3,0)(2,5) becomes (5,5), and (3,4)(0,2) becomes (3,6).
        if (out > 0 && (runs[out - 1].usWhite == 0 || p.usBlack == 0)) {
            tagBWT& prev = runs[out - 1];
            prev.usBlack = static_cast<uint16_t>(prev.usBlack + p.usBlack);
            prev.usWhite = static_cast<uint16_t>(prev.usWhite + p.usWhite);
            continue;
        }
        runs[out++] = p;
    }
    runs.resize(out);
}

void BWTDotErase(Runs& runs, long m)
{
    for (tagBWT& p : runs)
        if (p.usWhite < m) {
            p.usBlack = static_cast<uint16_t>(p.usBlack + p.usWhite);
            p.usWhite = 0;
        }
    // 1-runs must be joined across the bridged gaps before they are measured. With m = 3,
    // (2,1)(2,9) becomes (3,0)(2,9) and then (5,9), long enough to stay.
    CheckBWLenData(runs);
    // The bound is written as i + 1 so that an empty list does not wrap the unsigned size. With m
    // = 3, (5,9)(2,8)(6,4) becomes (5,9)(0,10)(6,4), then (5,19)(6,4).
    for (std::size_t i = 1; i + 1 < runs.size(); ++i)
        if (runs[i].usBlack < m) {
            runs[i].usWhite = static_cast<uint16_t>(runs[i].usWhite + runs[i].usBlack);
            runs[i].usBlack = 0;
        }
    CheckBWLenData(runs);
}

namespace {

// Words are read as eight bytes and turned round.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian words");
constexpr long kWordBits = 64;
constexpr long kByteBits = 8;

// Pixels 64 k to 64 k + 63 of a line of width pixels, the first in the
// highest bit; pixels past the width read as want's opposite, and every
// pixel is inverted when want is 0, so that a set bit is a pixel of value
// want.
uint64_t WordOf(const unsigned char* line, long width, long k, bool want)
{
    const long first = k * kWordBits;
    uint64_t w = 0;
    if (width - first >= kWordBits) {
        std::memcpy(&w, line + first / kByteBits, sizeof w);
        // The leftmost pixels sit in the first byte, which a little-endian load puts lowest.
        w = __builtin_bswap64(w);
    } else {
        // The last, partial word is read by bytes so that nothing past the line is touched. At
        // width 70 and k = 1 that is one byte, shifted up by 56.
        const long bytes = (width - first + kByteBits - 1) / kByteBits;
        for (long i = 0; i < bytes; ++i)
            w = (w << kByteBits) | line[first / kByteBits + i];
        w <<= kWordBits - bytes * kByteBits;
    }
    if (!want)
        w = ~w;
    // The mask comes after the inversion, which would otherwise turn the padding into set bits. A
    // full word skips it; with 6 valid pixels the top 6 bits stay.
    const long valid = std::min(kWordBits, width - first);
    if (valid < kWordBits)
        w &= ~(~uint64_t{0} >> valid);
    return w;
}

// The first pixel at or after x of value want, width when none.
long NextOf(const unsigned char* line, long width, long x, bool want)
{
    if (x >= width)
        return width;
    long k = x / kWordBits;
    // Pixels before x are cleared: x = 70 is bit 6 of word 1, so its top 6 bits go.
    uint64_t w = WordOf(line, width, k, want) & (~uint64_t{0} >> (x % kWordBits));
    const long words = (width + kWordBits - 1) / kWordBits;
    while (w == 0) {
        if (++k == words)
            return width;
        w = WordOf(line, width, k, want);
    }
    // The highest set bit is the first pixel, and w is not 0 here, as the count requires.
    return k * kWordBits + __builtin_clzll(w);
}

// The last pixel at or before x of value want, -1 when none.
long PrevOf(const unsigned char* line, long width, long x, bool want)
{
    // A search that found nothing hands its -1 on to the next one, which ends here.
    if (x < 0)
        return -1;
    long k = x / kWordBits;
    const long rest = kWordBits - 1 - x % kWordBits;
    // Pixels after x are cleared: for x = 70 rest is 57, which keeps the top 7 bits, pixels 64 to
    // 70.
    uint64_t w = WordOf(line, width, k, want) & (~uint64_t{0} << rest);
    while (w == 0) {
        if (--k < 0)
            return -1;
        w = WordOf(line, width, k, want);
    }
    return k * kWordBits + kWordBits - 1 - __builtin_ctzll(w);
}

} // namespace

Span DetectWidthBin(const unsigned char* line, long width, long m1, long m2, Runs& /*work*/)
{
    // Short 0-runs are bridged and short 1-runs dropped only between the
    // long 0-runs, so the span runs from the first long 0-run to the last.
    const long m = std::max(1L, std::max(m1, m2));
    long start = -1;
    for (long x = 0; x < width;) {
        const long from = NextOf(line, width, x, false);
        const long to = NextOf(line, width, from, true);
        // The 0-run is from to to - 1. When none is left both equal width, and as m is at least 1
        // the empty run never passes.
        if (to - from >= m) {
            start = from;
            break;
        }
        x = to;
    }
    if (start < 0)
        return Span{};
    long end = -1;
    // With m = 4 and 0-runs at 2-3, 5-10 and 15-18 of 20 pixels, the forward scan skips the first
    // and sets start to 5; this one sets end to 18, so the length is 14. It stops at the forward
    // scan's run at the latest.
    for (long x = width - 1; x >= start;) {
        const long last = PrevOf(line, width, x, false);
        const long before = PrevOf(line, width, last, true);
        if (last - before >= m) {
            end = last;
            break;
        }
        x = before;
    }
    // A span of a single pixel, possible when m is 1, counts as none.
    if (start < end)
        return Span{start, end - start + 1};
    return Span{};
}

Span DetectWidthBinRuns(const unsigned char* line, long width, long m1, long m2, Runs& work)
{
    RunLenFilter::LineToRuns(line, width, work);
    CheckBWLenData(work);
    BWTDotErase(work, std::max(m1, m2));
    // For (5,10)(5,0) at width 20, start becomes 5 and end 19 - 5 = 14. A line of 1s only gives
    // start 20 and end -1, hence no span.
    long start = 0;
    for (const tagBWT& p : work) {
        start += p.usBlack;
        if (p.usWhite != 0)
            break;
    }
    long end = width - 1;
    for (auto p = work.rbegin(); p != work.rend() && p->usWhite == 0; ++p)
        end -= p->usBlack;
    if (start < end)
        return Span{start, end - start + 1};
    return Span{};
}

void MinLengths(const tagDETWAKUINFO& info, long xres, long& m1, long& m2)
{
    constexpr long kDefaultMicrons = 2000;
    // A record this short does not reach the length fields, so they must not be read.
    if (info.ulSize < kDetWakuInfoLengthsSize) {
        // 7 pixels and 2 mm.
        m1 = 7;
        m2 = IpMicronsToPixels(kDefaultMicrons, xres);
        return;
    }
    const long x = info.lMinLengthX != 0 ? info.lMinLengthX : kDefaultMicrons;
    const long y = info.lMinLengthY != 0 ? info.lMinLengthY : kDefaultMicrons;
    // The second term is a floor that does not depend on the resolution: 2000 micrometres never
    // give fewer than 7 pixels. Both lengths use xres because both are measured along a line.
    m1 = std::max(IpMicronsToPixels(x, xres), x / 254);
    m2 = std::max(IpMicronsToPixels(y, xres), y / 254);
}

namespace {

constexpr long kLineDefaultThreshold = 80;
constexpr long kLinesAt[] = {1, 3, 5}; // sixths of the height
constexpr long kLinesParts = 6;

// A 1-sample 1- or 8-bit image the line functions can read.
bool LineImageOk(const tagQORIMAGEINFO* image, const tagDETWAKUINFO* info)
{
    if (image == nullptr || info == nullptr || info->ulSize < kDetWakuInfoMinSize)
        return false;
    IpImageNeeds needs;
    needs.spp = 1;
    // The width limit keeps any run, and any sum of runs in a line, within the 16-bit fields of a
    // pair.
    return IpCheckImage(image, needs) && (image->lBps == 1 || image->lBps == 8) && image->lWidth <= kMaxSpanWidth &&
           image->lXResolution >= 0;
}

// Spans of single lines of one image: 8-bit lines are sliced first (1 for
// pixels below the level, so that the light part is the span).
class LineSpans {
public:
    LineSpans(const tagQORIMAGEINFO& image, const tagDETWAKUINFO& info) : m_image(image)
    {
        MinLengths(info, image.lXResolution, m_m1, m_m2);
        m_level = kLineDefaultThreshold;
        // A record too short for the threshold, or a value outside 1 to 255, leaves the default in
        // force.
        if (info.ulSize >= kDetWakuInfoSize && info.lThreshold >= 1 && info.lThreshold <= 255)
            m_level = info.lThreshold;
        if (image.lBps == 8)
            m_bits.resize(static_cast<std::size_t>((image.lWidth + 7) / 8));
    }

    Span At(long y)
    {
        const unsigned char* line = m_image.lpImage + static_cast<std::ptrdiff_t>(y) * m_image.lSync;
        if (m_image.lBps == 8) {
            // The buffer serves every line in turn, so the previous line's bits are wiped first.
            std::fill(m_bits.begin(), m_bits.end(), 0);
            SliceLine(line, m_bits.data(), m_image.lWidth, m_level);
            line = m_bits.data();
        }
        return DetectWidthBin(line, m_image.lWidth, m_m1, m_m2, m_runs);
    }

private:
    // Only a reference is kept, so the image must outlive this object.
    const tagQORIMAGEINFO& m_image;
    long m_m1 = 0;
    long m_m2 = 0;
    long m_level = 0;
    IpVector<unsigned char> m_bits;
    Runs m_runs;
};

} // namespace

} // namespace Ip
} // namespace Qor

using Qor::Ip::IpCallGuarded;
using Qor::Ip::LineSpans;
using Qor::Ip::Span;

Qor::tagRECT* DetectLineWidth(tagQORIMAGEINFO* image, tagDETWAKUINFO* info)
{
    return IpCallGuarded<Qor::tagRECT*>(nullptr, true, [&]() -> Qor::tagRECT* {
        if (!Qor::Ip::LineImageOk(image, info))
            return nullptr;
        LineSpans spans(*image, *info);
        const Span s = spans.At(0);
        if (s.len == 0)
            return nullptr;
        info->rcResult.left = static_cast<int32_t>(s.start);
        info->rcResult.right = static_cast<int32_t>(s.start + s.len - 1);
        return &info->rcResult;
    });
}

Qor::tagRECT* DetectLinesWidth(tagQORIMAGEINFO* image, tagDETWAKUINFO* info)
{
    return IpCallGuarded<Qor::tagRECT*>(nullptr, true, [&]() -> Qor::tagRECT* {
        if (!Qor::Ip::LineImageOk(image, info))
            return nullptr;
        LineSpans spans(*image, *info);
        // These starting values lose to any real span, so spans 10 to 90 and 5 to 80 give 5 to 90.
        // Lines without a span are passed over and do not narrow the result.
        long first = image->lWidth;
        long last = -1;
        for (long part : Qor::Ip::kLinesAt) {
            const Span s = spans.At(image->lHeight * part / Qor::Ip::kLinesParts);
            if (s.len == 0)
                continue;
            first = std::min(first, s.start);
            last = std::max(last, s.start + s.len - 1);
        }
        if (last < 0)
            return nullptr;
        info->rcResult.left = static_cast<int32_t>(first);
        info->rcResult.right = static_cast<int32_t>(last);
        return &info->rcResult;
    });
}
