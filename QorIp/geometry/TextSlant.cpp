// Text-slant measurement by sloped row profiles, and the 1-bit halving.
#include "QorIp/core/CheckedMath.h"
#include "QorIp/geometry/TextSlant.h"

#include <cmath>
#include <cstdlib>

#include "QorIp/core/ImageInfoPtr.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

namespace Qor {
namespace Ip {

// Ordered from shallow to steep, which decides ties: GetMaxAccuracy replaces its best only on a
// strictly higher score, so the shallower slope wins. Each entry must stay above 8, because the
// walk moves at most one line per byte of 8 pixels.
const std::array<int32_t, kSlantCandidates> kSlantSlopes = {565, 281, 192, 144, 114, 96, 82, 72, 64, 57,
                                                            52,  48,  44,  41,  38,  36, 34, 32, 30, 29,
                                                            27,  26,  25,  24,  23,  22, 21, 20, 19};

namespace {

constexpr std::array<unsigned char, 256> MakeBitCount()
{
    std::array<unsigned char, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned b = v; b != 0; b >>= 1)
            t[v] = static_cast<unsigned char>(t[v] + (b & 1u));
    return t;
}

// Bits 7, 5, 3 and 1 (the left pixel of each pair) into bits 3 to 0.
constexpr std::array<unsigned char, 256> MakeHalveNibble()
{
    std::array<unsigned char, 256> t{};
    // With pixels 0 and 2 set, v is 0xA0: bit 7 lands in bit 3 and bit 5 in bit 2, giving 0xC.
    // Pixel 1 alone (0x40) gives 0, since the right pixel of a pair is dropped.
    for (unsigned v = 0; v < 256; ++v)
        t[v] = static_cast<unsigned char>(((v >> 4) & 8u) | ((v >> 3) & 4u) | ((v >> 2) & 2u) | ((v >> 1) & 1u));
    return t;
}

constexpr long kBinaryPixelsPerByte = 8;
// Halving waits for twice the limit, so the halved image does not fall below the limit itself.
constexpr long kLimitFactor = 2;

bool IsBinary(const tagQORIMAGEINFO& r) { return r.lBps == 1 && r.lSpp == 1; }

const unsigned char* LineOf(const tagQORIMAGEINFO& r, long y)
{
    return r.lpImage + static_cast<std::size_t>(y) * static_cast<std::size_t>(r.lSync);
}

} // namespace

const std::array<unsigned char, 256> kBitCount = MakeBitCount();
const std::array<unsigned char, 256> kHalveNibble = MakeHalveNibble();

// The plain form of the walk that SlopedRowCounter reproduces. The caller picks a start line from
// which the walk stays inside the image; pixels after the last whole byte are not counted.
long CountBlackPixels(const unsigned char* line, long sync, long lineBytes, int32_t slope, int direction)
{
    const std::ptrdiff_t step = direction > 0 ? sync : -sync;
    long count = 0;
    long pos = 0;
    for (long i = 0; i < lineBytes; ++i) {
        count += kBitCount[line[i]];
        pos += kBinaryPixelsPerByte;
        if (pos >= slope) {
            // The remainder is carried, not cleared, so the line steps average exactly slope
            // pixels. With slope 19 the walk changes line after bytes 2, 4 and 7, where pos
            // reaches 24, 21 and 26.
            pos -= slope;
            line += step;
        }
    }
    return count;
}

SlopedRowCounter::SlopedRowCounter(const tagQORIMAGEINFO& image)
    : m_width(image.lWidth), m_height(image.lHeight), m_bytes(image.lWidth / kBinaryPixelsPerByte),
      m_sums(static_cast<std::size_t>(image.lHeight) * static_cast<std::size_t>(m_bytes + 1))
{
    // Each line gets one entry more than it has bytes, so a segment's count is a plain difference
    // even when it ends at the last byte. Bytes FF 0F give 0, 8, 12.
    int32_t* sums = m_sums.data();
    for (long y = 0; y < m_height; ++y, sums += m_bytes + 1) {
        const unsigned char* line = LineOf(image, y);
        sums[0] = 0;
        for (long i = 0; i < m_bytes; ++i)
            sums[i + 1] = sums[i] + kBitCount[line[i]];
    }
}

// The walk reads byte i on the line floor(8 i / slope) away from its start
// (the slopes are wider than a byte, so it moves at most once a byte): line
// d of the row holds bytes ceil(d slope / 8) up to the next line's first.
void SlopedRowCounter::SetSlope(int32_t slope)
{
    m_bounds.clear();
    for (int64_t d = 0;; ++d) {
        // Rounded up because a line change takes effect only from the next whole byte. Slope 19
        // over 10 bytes gives the bounds 0, 3, 5, 8, 10; kNoSlope gives just 0 and 10. The product
        // is 64-bit because d times kNoSlope would not fit 32 bits.
        int64_t first = (d * slope + kBinaryPixelsPerByte - 1) / kBinaryPixelsPerByte;
        if (first >= m_bytes)
            break;
        m_bounds.push_back(static_cast<long>(first));
    }
    // Closes the last segment. For an image narrower than 8 pixels it is the sole entry, and Count
    // then returns 0.
    m_bounds.push_back(m_bytes);
}

// Needs SetSlope first, and a start line whose crossed lines all exist; GetAccuracy limits its
// rows for that.
long SlopedRowCounter::Count(long line, int direction) const
{
    const std::ptrdiff_t step = (direction > 0 ? 1 : -1) * (m_bytes + 1);
    const int32_t* sums = m_sums.data() + static_cast<std::ptrdiff_t>(line) * (m_bytes + 1);
    long count = 0;
    for (std::size_t d = 0; d + 1 < m_bounds.size(); ++d, sums += step)
        count += sums[m_bounds[d + 1]] - sums[m_bounds[d]];
    return count;
}

// Counts black pixels along every sloped row that fits in the page, then averages only the larger
// jumps between neighbouring rows. Rows parallel to the text alternate sharply between lines and
// gaps and so score high.
double GetAccuracy(SlopedRowCounter& rows, int32_t slope, int direction, IpVector<int32_t>& counts)
{
    const long descent = rows.Width() / slope;
    const long n = rows.Height() - descent;
    if (n < 1)
        return 0;
    // A downward row needs descent lines below its start, an upward one the same above. At width
    // 1900, height 1000 and slope 19, descent is 100 and n is 900: starts run from 0 to 899
    // downwards, from 100 to 999 upwards.
    const long first = direction > 0 ? 0 : descent;
    rows.SetSlope(slope);
    counts.resize(static_cast<std::size_t>(rows.Height()));
    for (long r = 0; r < n; ++r)
        counts[r] = static_cast<int32_t>(rows.Count(first + r, direction));

    int64_t total = 0;
    for (long r = 1; r < n; ++r)
        total += std::llabs(static_cast<int64_t>(counts[r]) - counts[r - 1]);
    // The mean of the differences that reach total / n.
    int64_t sum = 0;
    long taken = 0;
    for (long r = 1; r < n; ++r) {
        int64_t d = std::llabs(static_cast<int64_t>(counts[r]) - counts[r - 1]);
        // Compares d with total / n without a rounding division. Counts 10, 12, 40, 41 differ by
        // 2, 28 and 1; the total is 31 and n is 4, so only 28 is taken and the score is 28.
        if (d * n >= total) {
            sum += d;
            ++taken;
        }
    }
    // Nothing is taken only when n is 1 and there is no pair to compare. Equal counts throughout
    // take every zero difference and also score 0.
    return taken == 0 ? 0 : static_cast<double>(sum) / static_cast<double>(taken);
}

// acc is carried in and out, so a second call on another image competes with the first one's best.
// The running sums are built once and serve all 59 passes: one flat, then two for each slope.
bool GetMaxAccuracy(const tagQORIMAGEINFO& image, SlantAccuracy& acc)
{
    SlopedRowCounter rows(image);
    IpVector<int32_t> counts;
    counts.reserve(static_cast<std::size_t>(image.lHeight));
    double flat = GetAccuracy(rows, kNoSlope, 1, counts);
    if (flat > acc.score)
        acc = SlantAccuracy{flat, kNoSlope};
    // A flat score of 0 means all rows hold the same count, as on a blank page; the slopes are
    // skipped.
    if (flat == 0)
        return false;
    for (int32_t b : kSlantSlopes) {
        double down = GetAccuracy(rows, b, 1, counts);
        if (down > acc.score)
            acc = SlantAccuracy{down, b};
        double up = GetAccuracy(rows, b, -1, counts);
        if (up > acc.score)
            acc = SlantAccuracy{up, -b};
    }
    return true;
}

long HalveLine(unsigned char* dst, const unsigned char* src, long width)
{
    const long whole = width / kBinaryPixelsPerByte;
    for (long k = 0; k < whole; ++k)
        dst[k] = static_cast<unsigned char>(kHalveNibble[src[2 * k]] << 4 | kHalveNibble[src[2 * k + 1]]);
    const long rest = width % kBinaryPixelsPerByte;
    if (rest > 0) {
        unsigned high = kHalveNibble[src[2 * whole]];
        // For width 12, four pixels are left over and source byte 2 supplies them all; byte 3 may
        // not exist. For width 13 the fifth leftover pixel comes from byte 3.
        unsigned low = rest > kBinaryPixelsPerByte / 2 ? kHalveNibble[src[2 * whole + 1]] : 0u;
        dst[whole] = static_cast<unsigned char>(high << 4 | low);
    }
    return 0;
}

long HalveResolution(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src)
{
    constexpr long kRefused = -1;
    if (src == nullptr || !IsBinary(*src) || !IpCheckImage(src))
        return kRefused;
    if (dst == nullptr || !IpCheckImage(dst) || !IsBinary(*dst) || dst->lWidth > src->lWidth / 2 ||
        dst->lHeight > src->lHeight / 2)
        return kRefused;
    for (long i = 0; i < dst->lHeight; ++i)
        HalveLine(dst->lpImage + static_cast<std::size_t>(i) * static_cast<std::size_t>(dst->lSync),
                  LineOf(*src, 2 * i), dst->lWidth);
    return 0;
}

namespace {

constexpr long kGrayBits = 8;
constexpr long kColorSamples = 3;
constexpr unsigned long kOneSampleOrder = 1; // as CImageInfoPtr::CreateImage sets it

// A zero-filled image of the library; raises IP_ERROR_NOMEMORY when it
// cannot be had.
std::unique_ptr<CImageInfo> NewImage(long width, long sync, long height, long bps, long spp, unsigned long order,
                                     long xres, long yres)
{
    auto img = IpMakeUnique<CImageInfo>(width, sync, height, bps, spp, order);
    if (img->Info() == nullptr || img->Info()->lpImage == nullptr)
        IpRaise(IP_ERROR_NOMEMORY);
    img->Info()->lXResolution = xres;
    img->Info()->lYResolution = yres;
    return img;
}

long BinarySync(long width) { return (width + kBinaryPixelsPerByte - 1) / kBinaryPixelsPerByte; }

// The gray or colour page as a new 1-bit image through the caller's
// binarisation record.
std::unique_ptr<CImageInfo> Binarise(tagQORIMAGEINFO& page, tagBINFUNCINFO* binInfo)
{
    // Declared outside the branch so that the gray pixels outlive it; graySrc still points at them
    // during binarisation.
    std::unique_ptr<CImageInfo> gray;
    tagQORIMAGEINFO* graySrc = &page;
    if (page.lSpp == kColorSamples) {
        gray = NewImage(page.lWidth, page.lWidth, page.lHeight, kGrayBits, 1, kOneSampleOrder, page.lXResolution,
                        page.lYResolution);
        tagTOGRAYFUNCINFO grayInfo{kToGrayFuncInfoSize, 0};
        if (ToGrayRect(gray->Info(), &page, &grayInfo) != 0)
            IpRaise(IP_ERROR_BADPARAM);
        graySrc = gray->Info();
    }
    auto binary = NewImage(page.lWidth, BinarySync(page.lWidth), page.lHeight, 1, 1, kOneSampleOrder, page.lXResolution,
                           page.lYResolution);
    long rc = BinalizeRectEx(binary->Info(), graySrc, binInfo);
    // Read before the handle is released, so the release cannot replace the code that explains a
    // failed binarisation.
    int code = IpGetLastError();
    ReleaseBinalizeHandle(binInfo);
    if (rc != 0)
        IpRaise(code != IP_ERROR_NONE ? code : IP_ERROR_BADPARAM);
    return binary;
}

// The 1-bit page at half the width and height, or null when it cannot be had.
std::unique_ptr<CImageInfo> Halved(const CImageInfo& page)
{
    const tagQORIMAGEINFO& r = *page.Info();
    long w = r.lWidth / 2, h = r.lHeight / 2;
    if (w < 1 || h < 1)
        return nullptr;
    std::unique_ptr<CImageInfo> half;
    try {
        half = NewImage(w, BinarySync(w), h, 1, 1, kOneSampleOrder, r.lXResolution / 2, r.lYResolution / 2);
    } catch (...) {
        // Halving is optional: on failure Measure goes on with the full-size page.
        return nullptr;
    }
    tagQORIMAGEINFO src = r;
    HalveResolution(half->Info(), &src);
    return half;
}

// Brings the page to 1 bit, halves it when its resolution allows, and scores it upright and then
// turned by 90 degrees. info.angle is written only on success.
long Measure(const tagQORIMAGEINFO& image, tagDETECTTEXTSLANTINFO& info)
{
    IpImageNeeds any;
    if (!IpCheckImage(&image, any) || image.lBps > kGrayBits)
        return IP_ERROR_BADPARAM;
    tagQORIMAGEINFO page = image; // the caller's record stays as it is
    page.ulSize = kQorImageInfoSize;
    page.lXpos = 0;
    page.lYpos = 0;

    CImageInfoPtr work;
    if (IsBinary(page)) {
        work.Attach(IpMakeUnique<CImageInfo>(&page));
    } else {
        if (info.pBinarizeInfo == nullptr)
            return IP_ERROR_BADPARAM;
        work.Attach(Binarise(page, info.pBinarizeInfo));
    }
    // The limit is a record word: twice it may leave a long, and is then
    // beyond every resolution (or below every one, when negative).
    long twiceLimit = 0;
    // A limit of 0 turns halving off. With a limit of 150, a page at 300 is halved and one at 299
    // is not; only the horizontal resolution is looked at.
    const bool halve = info.lLimitResolution != 0 &&
                       (CheckedMul(kLimitFactor, info.lLimitResolution, twiceLimit) ? work.XResolution() >= twiceLimit
                                                                                    : info.lLimitResolution < 0);
    if (halve) {
        std::unique_ptr<CImageInfo> half = Halved(*work.get());
        if (half)
            work.Attach(std::move(half));
    }

    SlantAccuracy acc;
    // The turned page is scored into the same acc, so text running down the page can win. If its
    // unsloped rows score best, the slope goes back to kNoSlope.
    if (GetMaxAccuracy(*work->Info(), acc)) {
        if (!work.Rotate90R())
            return IP_ERROR_NOMEMORY;
        GetMaxAccuracy(*work->Info(), acc);
    }
    // In radians, with the sign of the slope: 19 gives about 0.0526 (3.0 degrees), -19 the
    // negative of it.
    info.angle = acc.slope == kNoSlope || acc.slope == 0 ? 0.0 : std::atan(1.0 / acc.slope);
    return 0;
}

} // namespace

} // namespace Ip
} // namespace Qor

QOR_EXPORT long DetectTextSlant(tagQORIMAGEINFO* image, tagDETECTTEXTSLANTINFO* info)
{
    using namespace Qor::Ip;
    if (info == nullptr || info->ulSize < kDetectTextSlantInfoSize)
        return IP_ERROR_BADPARAM;
    // The last error is put back on the way out, so the outcome of the measurement reaches the
    // caller through the return value alone.
    const int lastError = IpGetLastError();
    long rc;
    try {
        rc = image == nullptr ? IP_ERROR_BADPARAM : Measure(*image, *info);
    } catch (...) {
        rc = IpCodeOfCurrentException();
    }
    IpSetLastError(lastError);
    return rc;
}
