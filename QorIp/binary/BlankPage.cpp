// IsBlankPageEx2: black pixels, edges or dark samples of a page against a
// threshold.
#include "QorIp/binary/BlankPage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "QorIp/binary/BitNum.h"
#include "QorIp/core/CpuFeatures.h"
#include "QorIp/frame/FrameDetect.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/binary/Rational.h"
#include "QorIp/core/RecordCopy.h"

namespace Qor {
namespace Ip {

namespace {

constexpr long kBitsPerByte = 8;

// Bit x of a line: 1 black.
inline bool Black(const unsigned char* line, long x)
{
    return ((line[x / kBitsPerByte] >> (kBitsPerByte - 1 - x % kBitsPerByte)) & 1) != 0;
}

const unsigned char* LineOf(const tagQORIMAGEINFO& image, long y)
{
    return image.lpImage + static_cast<std::ptrdiff_t>(y) * image.lSync;
}

} // namespace

void GetBitNum(const tagQORIMAGEINFO& image, const CountArea& area, bool frame, long invert, tagBITNUMRATIOINFO& rec)
{
    // Pixels lie from bit lXpos of a line; the area never reaches past the
    // image on any side.
    const long x0 = std::max(0L, area.x);
    const long x1 = std::min(image.lWidth - image.lXpos, area.x + area.cx);
    const long y0 = std::max(0L, area.y);
    const long y1 = std::min(image.lHeight, area.y + area.cy);
    if (x1 <= x0 || y1 <= y0)
        return;
    const long n = x1 - x0;
    const long first = image.lXpos + x0;
    uint64_t count = 0;
    uint64_t border = 0;
    for (long y = y0; y < y1; ++y) {
        const unsigned char* line = LineOf(image, y);
        if (frame) {
            long lineBorder = 0;
            count += GetBitNumFrame(line, first, n, invert, 0, lineBorder);
            border += static_cast<uint64_t>(lineBorder);
        } else {
            count += GetBitNumBit(line, first, n);
        }
    }
    rec.ulCount += count;
    rec.ulArea += static_cast<uint64_t>(n) * static_cast<uint64_t>(y1 - y0) - border;
}

namespace {

// Words are read as eight bytes; turned round, the first pixel is the top
// bit.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian words");
constexpr long kBlankWordBits = 64;
constexpr long kBlankWordBytes = 8;
constexpr unsigned kBlankLastBit = kBlankWordBits - 1;

// The edge sums of an area.
struct EdgeSums {
    uint64_t horz = 0;
    uint64_t vert = 0;
    uint64_t lineFrame = 0;
    uint64_t columnFrame = 0;
};

// Pixels x to x + n - 1 (n >= 1) of a line as words, the first pixel in the
// top bit of word 0, the bits past n clear; only the bytes holding those
// pixels are read.
void TakeBits(const unsigned char* line, long x, long n, uint64_t* words)
{
    const long lastByte = (x + n - 1) / kBitsPerByte;
    const long count = (n + kBlankWordBits - 1) / kBlankWordBits;
    for (long j = 0; j < count; ++j) {
        const long bit = x + j * kBlankWordBits;
        const long byte = bit / kBitsPerByte;
        const long shift = bit % kBitsPerByte;
        uint64_t w = 0;
        if (byte + kBlankWordBytes - 1 <= lastByte) {
            std::memcpy(&w, line + byte, sizeof w);
            w = __builtin_bswap64(w);
        } else {
            for (long b = byte; b <= lastByte; ++b)
                w |= uint64_t{line[b]} << (kBlankWordBits - kBitsPerByte * (b - byte + 1));
        }
        if (shift != 0 && byte + kBlankWordBytes <= lastByte)
            w = (w << shift) | (line[byte + kBlankWordBytes] >> (kBitsPerByte - shift));
        else if (shift != 0)
            w <<= shift;
        words[j] = w;
    }
    const long rest = n - (count - 1) * kBlankWordBits;
    if (rest < kBlankWordBits)
        words[count - 1] &= ~(~uint64_t{0} >> rest);
}

// Set pixels from the first on while they last (from the last pixel
// backwards with backwards), of the n pixels held in words.
long OnesAtEnd(const uint64_t* words, long n, bool backwards)
{
    long len = 0;
    if (!backwards) {
        for (long j = 0; len < n; ++j) {
            const uint64_t gap = ~words[j];
            len += gap == 0 ? kBlankWordBits : __builtin_clzll(gap);
            if (gap != 0)
                break;
        }
        return std::min(len, n);
    }
    long j = (n - 1) / kBlankWordBits;
    const long unused = (j + 1) * kBlankWordBits - n;
    // The unused bits of the last word count as set, then are taken off.
    uint64_t w = words[j] | (unused == 0 ? 0 : (~uint64_t{0} >> (kBlankWordBits - unused)));
    len = -unused;
    for (;;) {
        const uint64_t gap = ~w;
        if (gap != 0)
            return len + __builtin_ctzll(gap);
        len += kBlankWordBits;
        if (--j < 0)
            return std::min(len, n);
        w = words[j];
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define QOR_BLANK_POPCNT __attribute__((target("popcnt")))
#else
#define QOR_BLANK_POPCNT
#endif

QOR_BLANK_POPCNT inline uint64_t Ones64(uint64_t w) { return static_cast<uint64_t>(__builtin_popcountll(w)); }

// GetEdgeNum on whole words: a black run ending at a white pixel is a
// black pixel whose next pixel (along the line or down the column) is
// white; the frame runs are those from the first column or line and those
// reaching the last; a column's run from the first line is what stays set
// in the AND of the lines so far, its run to the last line what stays set
// in the AND of the lines from the bottom.
QOR_BLANK_POPCNT EdgeSums EdgeWords(const tagQORIMAGEINFO& image, long first, long top, long cols, long lines,
                                    bool frame)
{
    EdgeSums sums;
    if (cols <= 0 || lines <= 0)
        return sums;
    const auto words = static_cast<std::size_t>((cols + kBlankWordBits - 1) / kBlankWordBits);
    IpVector<uint64_t> store(5 * words);
    uint64_t* cur = store.data();
    uint64_t* prev = cur + words;
    uint64_t* topRun = prev + words; // columns black from the first line on
    uint64_t* firstLine = topRun + words;
    uint64_t* bottomRun = firstLine + words; // columns black down to the last line
    bool topAlive = true;
    for (long y = top; y < top + lines; ++y) {
        TakeBits(LineOf(image, y), first, cols, cur);
        uint64_t horz = 0;
        uint64_t vert = 0;
        uint64_t alive = 0;
        for (std::size_t j = 0; j < words; ++j) {
            const uint64_t next = (cur[j] << 1) | (j + 1 < words ? cur[j + 1] >> kBlankLastBit : 0);
            horz += Ones64(cur[j] & ~next);
            if (y > top)
                vert += Ones64(prev[j] & ~cur[j]);
            if (y == top) {
                topRun[j] = cur[j];
                firstLine[j] = cur[j];
            } else if (topAlive) {
                topRun[j] &= cur[j];
            }
            alive |= topRun[j];
        }
        // The last pixel has no next one: clear there, it is no edge.
        const long lastWord = (cols - 1) / kBlankWordBits;
        horz -= (cur[lastWord] >> (kBlankLastBit - (cols - 1) % kBlankWordBits)) & 1u;
        if (frame) {
            const long lead = (cur[0] >> kBlankLastBit) != 0 ? OnesAtEnd(cur, cols, false) : 0;
            if (lead == cols) {
                sums.lineFrame += static_cast<uint64_t>(cols);
            } else {
                sums.lineFrame += static_cast<uint64_t>(lead + OnesAtEnd(cur, cols, true));
                if (lead > 0)
                    --horz; // the run from the first column ended
            }
            if (topAlive)
                for (std::size_t j = 0; j < words; ++j)
                    sums.columnFrame += Ones64(topRun[j]);
        }
        topAlive = topAlive && alive != 0;
        sums.horz += horz;
        sums.vert += vert;
        std::swap(cur, prev);
    }
    if (!frame)
        return sums;
    // topRun now holds the columns black throughout; their run from the
    // first line is the whole column, counted above.
    uint64_t endedTopRuns = 0;
    for (std::size_t j = 0; j < words; ++j) {
        endedTopRuns += Ones64(firstLine[j] & ~topRun[j]);
        bottomRun[j] = ~topRun[j];
    }
    sums.vert -= endedTopRuns;
    for (long y = top + lines - 1; y >= top; --y) {
        TakeBits(LineOf(image, y), first, cols, cur);
        uint64_t alive = 0;
        for (std::size_t j = 0; j < words; ++j) {
            bottomRun[j] &= cur[j];
            sums.columnFrame += Ones64(bottomRun[j]);
            alive |= bottomRun[j];
        }
        if (alive == 0)
            break;
    }
    return sums;
}

// GetEdgeNum pixel by pixel, with a state for each column.
EdgeSums EdgeBits(const tagQORIMAGEINFO& image, long first, long top, long cols, long lines, bool frame)
{
    IpVector<tagEDGENUMCOUNTINFO> columns(static_cast<std::size_t>(cols), tagEDGENUMCOUNTINFO{1, 0, 0});
    uint64_t horz = 0;
    uint64_t vert = 0;
    uint64_t lineFrame = 0;
    for (long y = top; y < top + lines; ++y) {
        const unsigned char* line = LineOf(image, y);
        long run = 0;
        bool leading = true; // the run being measured started at the first column
        for (long c = 0; c < cols; ++c) {
            tagEDGENUMCOUNTINFO& col = columns[static_cast<std::size_t>(c)];
            if (Black(line, first + c)) {
                ++run;
                ++col.lRunLen;
                continue;
            }
            if (run > 0) {
                if (frame && leading)
                    lineFrame += static_cast<uint64_t>(run);
                else
                    ++horz;
            }
            run = 0;
            leading = false;
            if (col.lRunLen > 0) {
                if (!(frame && col.bTopFrame))
                    ++vert;
                if (col.bTopFrame)
                    col.lTopLen = col.lRunLen;
            }
            col.lRunLen = 0;
            col.bTopFrame = 0;
        }
        // The run that reaches the last column (the whole line when it
        // is black throughout).
        if (frame)
            lineFrame += static_cast<uint64_t>(run);
    }
    uint64_t columnFrame = 0;
    if (frame)
        for (const tagEDGENUMCOUNTINFO& col : columns)
            columnFrame += static_cast<uint64_t>(col.bTopFrame ? col.lRunLen : col.lTopLen + col.lRunLen);

    EdgeSums sums;
    sums.horz = horz;
    sums.vert = vert;
    sums.lineFrame = lineFrame;
    sums.columnFrame = columnFrame;
    return sums;
}

} // namespace

void GetEdgeNum(const tagQORIMAGEINFO& image, const CountArea& edges, bool frame, tagBITNUMRATIOINFO& rec)
{
    const long left = std::max(0L, edges.x);
    const long top = std::max(0L, edges.y);
    const long first = image.lXpos + left;
    const long cols = std::max(0L, std::min(edges.cx - left, image.lWidth - first));
    const long lines = std::max(0L, std::min(edges.cy - top, image.lHeight - top));
    const EdgeSums sums = IpPopcntAvailable() ? EdgeWords(image, first, top, cols, lines, frame)
                                              : EdgeBits(image, first, top, cols, lines, frame);
    rec.ulCount += sums.horz + sums.vert;
    rec.ulArea += 2 * static_cast<uint64_t>(lines) * static_cast<uint64_t>(cols) - sums.lineFrame - sums.columnFrame;
    rec.ulHorzEdges = sums.horz;
    rec.ulVertEdges = sums.vert;
}

namespace {

constexpr long kFormatBinary = 1;
constexpr long kFormatGray = 8;
constexpr long kFormatColour = 24;
constexpr long kMaxLevel = 256;
// Tenth of the detected area trimmed on each side.
constexpr long kDetectTrimPercent = 10;
// Edge-count margin: 50/254 inch.
constexpr long kEdgeMarginNum = 50;
constexpr long kEdgeMarginDen = 254;
constexpr unsigned long kModeByte = 0xFF;
constexpr unsigned kFrameShift = 8;
constexpr uint32_t kShortMask = 0xFFFF;
constexpr unsigned kShortBits = 16;

bool EdgeMode(const tagBITNUMRATIOINFO& rec) { return (rec.ulMode & kModeByte) == BITNUM_MODE_EDGES; }
bool FrameMode(const tagBITNUMRATIOINFO& rec)
{
    return ((rec.ulMode >> kFrameShift) & kModeByte) == (BITNUM_MODE_FRAME >> kFrameShift);
}
bool FrameByteSet(const tagBITNUMRATIOINFO& rec) { return ((rec.ulMode >> kFrameShift) & kModeByte) != 0; }

// Area values far outside any image, held where sums of two cannot
// overflow; no image reaches them.
constexpr long kAreaLimit = 1L << 30;
long Bounded(long v) { return std::min(kAreaLimit, std::max(-kAreaLimit, v)); }

// The record's content area, or the whole image.
CountArea ContentArea(const tagQORIMAGEINFO& image, const tagBITNUMRATIOINFO& rec, std::size_t size)
{
    if (size >= kBitNumRatioInfoAreaSize && rec.lAreaCX > rec.lAreaX && rec.lAreaCY > rec.lAreaY &&
        image.lWidth >= rec.lAreaX && image.lHeight >= rec.lAreaY)
        return CountArea{Bounded(rec.lAreaX), Bounded(rec.lAreaY), Bounded(rec.lAreaCX), Bounded(rec.lAreaCY)};
    return CountArea{0, 0, image.lWidth, image.lHeight};
}

// Margin of the edge count along one axis: dropped when twice it reaches
// the extent.
long EdgeMargin(long margin, long extent) { return 2 * margin >= extent ? 0 : margin; }

void BinaryMeasure(const tagQORIMAGEINFO& image, tagBITNUMRATIOINFO& rec, std::size_t size)
{
    const CountArea area = ContentArea(image, rec, size);
    const bool frame = FrameMode(rec);
    if (!EdgeMode(rec)) {
        GetBitNum(image, area, frame, rec.bInvert, rec);
        return;
    }
    // Read as left, top, right, bottom from here on; a detected area (x, y,
    // width, height, inside the image) is turned into its edges.
    CountArea edges = area;
    if (rec.bDetectArea != 0)
        edges = CountArea{rec.lAreaX, rec.lAreaY, rec.lAreaX + rec.lAreaCX, rec.lAreaY + rec.lAreaCY};
    const long xm = Bounded(image.lXResolution) * kEdgeMarginNum / kEdgeMarginDen;
    const long ym = Bounded(image.lYResolution) * kEdgeMarginNum / kEdgeMarginDen;
    if (xm > 0 && ym > 0) {
        const long dx = EdgeMargin(xm, edges.cx - edges.x);
        const long dy = EdgeMargin(ym, edges.cy - edges.y);
        edges.x += dx;
        edges.cx -= dx;
        edges.y += dy;
        edges.cy -= dy;
    }
    GetEdgeNum(image, edges, frame, rec);
}

void GrayMeasure(const tagQORIMAGEINFO& image, tagBITNUMRATIOINFO& rec, std::size_t size)
{
    if (EdgeMode(rec) || FrameMode(rec)) {
        const std::unique_ptr<CImageInfoDetect> binary =
            Binalise(image, BinaliseLevel(image, rec.lLevel), BINALIZE_TO_MONOCHROME);
        binary->SetResolution(image.lXResolution, image.lYResolution);
        BinaryMeasure(*binary->Info(), rec, size);
        return;
    }
    unsigned long hist[kHistogramWords] = {};
    tagQORIMAGEINFO whole = image;
    const unsigned long total = GetHistogram(&whole, hist);
    if (total == 0 && IpGetLastError() != IP_ERROR_NONE)
        IpRaise(IpGetLastError());
    const long dark = std::min(kMaxLevel, rec.lLevel);
    uint64_t count = 0;
    for (long v = 0; v < dark; ++v)
        count += hist[kHistogramFirstBin + static_cast<std::size_t>(v)];
    rec.ulCount += count;
    rec.ulArea += total;
}

// The area DetectWidth finds, a tenth trimmed on each side unless the frame
// byte is set; the whole image when there is none.
void DetectArea(tagQORIMAGEINFO& image, tagBITNUMRATIOINFO& rec)
{
    tagDETWAKUINFO detect{};
    detect.ulSize = kDetWakuInfoSize;
    detect.lMinLengthX = rec.lDetectX;
    detect.lMinLengthY = rec.lDetectY;
    detect.lThreshold = rec.lDetectLevel;
    const Qor::tagRECT* found = DetectWidth(&image, &detect);
    if (found == nullptr && IpGetLastError() != IP_ERROR_NONE)
        IpRaise(IpGetLastError());
    long x = 0;
    long y = 0;
    long cx = image.lWidth;
    long cy = image.lHeight;
    if (found != nullptr) {
        long fx = found->left;
        long fy = found->top;
        long fcx = found->right;
        long fcy = found->bottom;
        if (!FrameByteSet(rec)) {
            const long e = fcx * kDetectTrimPercent / 100;
            const long f = fcy * kDetectTrimPercent / 100;
            fx += e;
            fcx -= 2 * e;
            fy += f;
            fcy -= 2 * f;
        }
        if (fcx >= 0 && fcy >= 0) {
            x = fx;
            y = fy;
            cx = fcx;
            cy = fcy;
        }
    }
    rec.lAreaX = x;
    rec.lAreaY = y;
    rec.lAreaCX = cx;
    rec.lAreaCY = cy;
}

// Stores the ratio and returns the decision.
long Decide(tagBITNUMRATIOINFO& rec)
{
    const uint64_t count = rec.ulCount;
    const uint64_t area = rec.ulArea;
    if (rec.ulThreshold > BITNUM_PERCENT_MAX) {
        // Counts beyond 31 bits are scaled together, keeping the ratio.
        uint64_t n = count;
        uint64_t d = area;
        while (n > INT32_MAX || d > INT32_MAX) {
            n >>= 1;
            d >>= 1;
        }
        const tagSHORTRAT ratio = ToSHORTRAT(tagLONGRAT{static_cast<int32_t>(n), static_cast<int32_t>(d)});
        rec.ulRatio = (static_cast<uint32_t>(static_cast<uint16_t>(ratio.sDenominator)) << kShortBits) |
                      static_cast<uint16_t>(ratio.sNumerator);
        const uint32_t t = static_cast<uint32_t>(rec.ulThreshold);
        const tagSHORTRAT threshold{static_cast<int16_t>(static_cast<uint16_t>(t & kShortMask)),
                                    static_cast<int16_t>(static_cast<uint16_t>(t >> kShortBits))};
        return (rec.bInvert ? ratio < threshold : ratio > threshold) ? 1 : 0;
    }
    const uint64_t p = area == 0 ? 0 : (count * 100 + area / 2) / area;
    rec.ulRatio = static_cast<unsigned long>(p);
    const int64_t measure = rec.bInvert ? 100 - static_cast<int64_t>(p) : static_cast<int64_t>(p);
    return static_cast<int64_t>(rec.ulThreshold) < measure ? 1 : 0;
}

// Writes field of work into the caller's record when size covers it.
template <class F>
void StoreCovered(tagBITNUMRATIOINFO* info, const tagBITNUMRATIOINFO& work, std::size_t size,
                  F tagBITNUMRATIOINFO::*field)
{
    const std::size_t end = reinterpret_cast<const unsigned char*>(&(work.*field)) -
                            reinterpret_cast<const unsigned char*>(&work) + sizeof(F);
    if (size >= end)
        info->*field = work.*field;
}

void CopyBack(tagBITNUMRATIOINFO* info, const tagBITNUMRATIOINFO& work, std::size_t size)
{
    StoreCovered(info, work, size, &tagBITNUMRATIOINFO::ulCount);
    StoreCovered(info, work, size, &tagBITNUMRATIOINFO::ulArea);
    StoreCovered(info, work, size, &tagBITNUMRATIOINFO::ulRatio);
    if (size >= kBitNumRatioInfoAreaSize) {
        info->lAreaX = work.lAreaX;
        info->lAreaY = work.lAreaY;
        info->lAreaCX = work.lAreaCX;
        info->lAreaCY = work.lAreaCY;
    }
    if (size >= kBitNumRatioInfoEdgesSize) {
        info->ulHorzEdges = work.ulHorzEdges;
        info->ulVertEdges = work.ulVertEdges;
    }
}

long Measure(tagQORIMAGEINFO* image, tagBITNUMRATIOINFO& work, std::size_t size)
{
    if (image == nullptr)
        IpRaise(IP_ERROR_BADPARAM);
    // Depth and samples are told apart before they are multiplied: either
    // may be any word.
    const bool supported =
        (image->lBps == 1 && image->lSpp == 1) || (image->lBps == 8 && (image->lSpp == 1 || image->lSpp == 3));
    if (!supported)
        return 0;
    const long format = image->lBps * image->lSpp;
    if (!IpCheckImage(image) || image->lXpos < 0 || image->lXpos >= image->lWidth)
        IpRaise(IP_ERROR_BADPARAM);
    if (work.bDetectArea != 0)
        DetectArea(*image, work);
    if (format == kFormatBinary)
        BinaryMeasure(*image, work, size);
    else
        GrayMeasure(*image, work, size);
    return Decide(work);
}

} // namespace

} // namespace Ip
} // namespace Qor

long IsBlankPageEx2(tagQORIMAGEINFO* image, tagBITNUMRATIOINFO* info)
{
    using namespace Qor::Ip;
    IpSetLastError(IP_ERROR_NONE);
    if (info == nullptr) {
        IpSetLastError(IP_ERROR_BADPARAM);
        return 0;
    }
    if (info->ulSize == kBitNumRatioInfoSize)
        info->ulSize = kBitNumRatioInfoEdgesSize;
    const std::size_t size = info->ulSize;
    tagBITNUMRATIOINFO work = IpRecordCopy(*info, size);
    if (size < kBitNumRatioInfoModeSize)
        work.ulMode = 0;
    const long result = IpCallGuarded<long>(0, true, [&] { return Measure(image, work, size); });
    CopyBack(info, work, size);
    return result;
}
