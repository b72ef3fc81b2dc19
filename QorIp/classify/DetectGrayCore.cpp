// The gray decision.
#include "QorIp/classify/DetectGrayCore.h"

#include <algorithm>
#include <cstring>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/classify/DetectLuminance.h"
#include "QorIp/classify/DetectGrayFunctions.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

using namespace DetectGray_FunctionSpace;

namespace Qor {
namespace Ip {

namespace {

// Decides whether a page holds gray content by counting the pixels whose level falls in neither a
// dark nor a light range. MainProcess settles the region, takes its histogram, stops early for a
// white page and otherwise has DetectHistgram propose ranges at each intensity from 1 up. The last
// ranges accepted drive a one-bit map, whose set pixels are counted after an opening. Settings
// live in the members, and InitFromImage and SetBlockThreshold rewrite some of them, so the
// setters have to run again before an object takes another page.
constexpr long kLevels = 7;
constexpr long kFallbackLevel = 2;
struct LevelSettings {
    uint32_t blockThreshold; // gray pixels at 150 dpi
    uint32_t divisor;
    double variance;
};
constexpr LevelSettings kLevel[kLevels + 1] = {
    {2304, 65536, 0.6}, // outside 1..7
    {1152, 65536, 1.0},  {2304, 42000, 0.6},  {4608, 32768, 0.7}, {9216, 24576, 0.9},
    {18432, 16384, 1.0}, {36864, 8192, 1.15}, {73728, 4096, 1.3},
};
constexpr long kAreaDpi2 = 150 * 150;
constexpr long kMarginMicrons = 5000;
constexpr long kMicronsPerInch = 25400;
// Level 1 unscaled leaves 1152 & 255 = 128; the other table thresholds are multiples of 256 and
// leave 0, which no sum is below.
constexpr uint32_t kWhiteSumMask = 0xFF;
constexpr int kWhiteSpan = 9;
constexpr int kCoarse = 64;
constexpr int kPeakBins = 32;
constexpr long kNarrowest = 32;
// Radius 2 means a 5 x 5 window: away from the image's edges, flagged strokes thinner than five
// pixels vanish.
constexpr long kOpenRadius = 2;

// A page's level at column x of a line: its gray byte or its luminance.
int LevelAt(const unsigned char* line, long x, bool gray) { return gray ? line[x] : DetectLuminance(line + 3 * x); }

// lo is where the peak search began, not a bound of the range; DetectHistgram tests it for the
// light side.
struct Pass {
    long peak;
    long lo;
    long low;
    long high;
};

// Range refinement around the coarse peak P between the stops.
Pass Refine(const unsigned int* hist, long P, long lowerStop, long upperStop, int64_t d)
{
    auto h = [&](long i) { return static_cast<int64_t>(hist[i]); };
    Pass out{};
    // Coarse bin P covers levels 8P to 8P + 7, and the search reaches a little past both ends: P =
    // 30 tries 236 to 251. A later level wins only by more than d, so near ties keep the lower
    // one.
    out.lo = std::max(8 * P - 4, 0L);
    const long hi = std::min(8 * P + 12, 255L);
    long p = out.lo;
    for (long s = out.lo + 1; s <= hi - 1; ++s)
        if (h(s) - h(p) > d)
            p = s;
    out.peak = p;
    long x = std::max(p - 8, 0L);
    // Walks outward from eight levels below the peak until a level exceeds its inner neighbour by
    // more than d, where another hill begins. With no such rise the range runs to the stop.
    if (x > lowerStop && h(x) <= h(x + 1) + d) {
        long found = lowerStop;
        for (long xx = x - 1; xx >= lowerStop + 1; --xx)
            if (h(xx) > h(xx + 1) + d) {
                found = xx;
                break;
            }
        x = found;
    }
    long y = p + 8;
    if (y > 254) {
        y = 255;
    } else if (y < upperStop && h(y) <= h(p + 7) + d) {
        long found = upperStop;
        for (long yy = y + 1; yy <= upperStop - 1; ++yy)
            if (h(yy) > h(yy - 1) + d) {
                found = yy;
                break;
            }
        y = found;
    }
    long xn = x;
    long yn = y;
    // Drops the end with fewer pixels, the upper one on a tie, until the ends are at most 32
    // levels apart.
    while (yn - xn > kNarrowest) {
        if (h(xn) >= h(yn))
            --yn;
        else
            ++xn;
    }
    // An end that is almost empty (at most d pixels) keeps its wide position; otherwise the
    // narrowed one is used.
    out.low = h(x) <= d ? x : xn;
    out.high = h(y) <= d ? y : yn;
    return out;
}

} // namespace

// Resets both gray thresholds as well, so it has to come before SetGrayThreshold.
void CDetectGray::SetBinarizeThreshold(unsigned char t) { m_ucBinarize = m_ucGray1 = m_ucGray2 = t; }

void CDetectGray::SetWhiteThreshold(unsigned char w) { m_ucWhite = w; }

// One setter serves both thresholds: with a binarize threshold of 160, 200 sets the upper one and
// 100 or 160 the lower.
void CDetectGray::SetGrayThreshold(unsigned char g)
{
    if (g > m_ucBinarize)
        m_ucGray2 = g;
    else
        m_ucGray1 = g;
}

// A level outside 1 to 7 is stored as intensity 2 but takes row 0: 9 gives threshold 2304 with
// divisor 65536, not level 2's 42000.
void CDetectGray::SetBlockThreshold(long level)
{
    const bool known = level >= 1 && level <= kLevels;
    m_nIntensity = known ? level : kFallbackLevel;
    m_ulBlockThreshold = kLevel[known ? level : 0].blockThreshold;
    m_ulDivisor = kLevel[known ? level : 0].divisor;
}

void CDetectGray::SetImageBorder(long top, long end)
{
    m_lTop = std::max(top, 0L);
    m_lEnd = std::max(end, 0L);
}

void CDetectGray::SetSideMargin(long left, long right)
{
    m_lLeft = std::max(left, 0L);
    m_lRight = std::max(right, 0L);
}

long CDetectGray::Process(const tagQORIMAGEINFO* image) { return MainProcess(image); }

int CDetectGray::InitFromImage(const tagQORIMAGEINFO* image)
{
    const long height = image->lHeight;
    const long r = std::min({image->lXResolution, image->lYResolution, kIpMaxDimension});
    int result = 0;
    // Without a positive resolution an unset region stays empty, and an empty histogram counts as
    // white.
    if (r > 0) {
        // 300 dpi gives 90000 / 22500 = 4. The minimum of 1 keeps a resolution below 150 from
        // zeroing the threshold.
        m_ulBlockThreshold *= static_cast<uint32_t>(std::max(1L, r * r / kAreaDpi2));
        if (m_lTop < m_lEnd) {
            const long m = std::min(image->lYResolution, kIpMaxDimension) * kMarginMicrons / kMicronsPerInch;
            // A region the caller set loses 5 mm at top and bottom (59 lines at 300 dpi), unless
            // that would leave nothing.
            if (2 * m < m_lEnd - m_lTop) {
                m_lTop += m;
                m_lEnd -= m;
            }
        } else {
            m_lTop = 0;
            m_lEnd = height;
        }
        result = 1;
    }
    // Whatever the record asked, only the image's own lines and columns.
    m_lTop = std::min(std::max(m_lTop, 0L), height);
    m_lEnd = std::min(std::max(m_lEnd, 0L), height);
    // Margins that would leave no column are both dropped. Testing each alone first keeps a huge
    // margin out of the sum.
    if (m_lLeft >= image->lWidth || m_lRight >= image->lWidth || m_lLeft + m_lRight >= image->lWidth)
        m_lLeft = m_lRight = 0;
    return result;
}

// Adds to hist, so the caller passes it zeroed. The loops do not check the region, which
// InitFromImage must have clamped.
void CDetectGray::GetHistgram(const tagQORIMAGEINFO* image, unsigned int* hist) const
{
    IpAssert(image != nullptr && image->lpImage != nullptr, "pImg && pImg->lpImage");
    IpAssert(hist != nullptr, "phistgram");
    const bool gray = image->lSpp == 1;
    for (long y = m_lTop; y < m_lEnd; ++y) {
        const unsigned char* line = image->lpImage + y * image->lSync;
        for (long x = m_lLeft; x < image->lWidth - m_lRight; ++x)
            ++hist[LevelAt(line, x, gray)];
    }
}

int CDetectGray::IsWhiteImage(const unsigned int* hist) const
{
    long first = -1;
    long last = -1;
    uint64_t sum = 0;
    for (long k = 0; k < m_ucWhite; ++k) {
        if (hist[k] == 0)
            continue;
        if (first < 0)
            first = k;
        last = k;
        sum += hist[k];
    }
    if (first < 0)
        return 1;
    // Any pixel at or above white stretches the span to the white level, however bright it is.
    for (long k = m_ucWhite; k < kBins; ++k)
        if (hist[k] != 0)
            last = m_ucWhite;
    if (last - first <= kWhiteSpan) {
        if ((first < m_ucGray1 && last < m_ucGray1) || (first > m_ucGray2 && last > m_ucGray2))
            return 1;
    }
    // The pixels below white against the low eight bits of the scaled block
    // threshold.
    return sum < (m_ulBlockThreshold & kWhiteSumMask) ? 1 : 0;
}

// Finds at most one dark and one light peak on a coarse histogram, then refines them on the full
// one. It returns 1 on every path; an undecided result shows only as four bounds equal to the
// binarize threshold.
int CDetectGray::DetectHistgram(unsigned int* hist, unsigned char* r)
{
    if (m_ulDivisor == 0)
        m_ulDivisor = 65536;
    if (m_nIntensity == 0)
        m_nIntensity = kFallbackLevel;
    const unsigned char t = m_ucBinarize;
    const unsigned char w = m_ucWhite;
    auto undecided = [&] {
        r[0] = r[1] = r[2] = r[3] = t;
        return 1;
    };
    auto defaults = [&] {
        r[0] = 0;
        r[1] = m_ucGray1;
        r[2] = m_ucGray2;
        r[3] = 255;
        return 1;
    };

    uint64_t n = 0;
    for (int k = 0; k < kBins; ++k)
        n += hist[k];
    // Levels with at most q pixels are dropped as noise: 8,415,000 pixels over 65536 give q = 128.
    const uint64_t q = n / m_ulDivisor;
    unsigned int f[kCoarse] = {};
    for (int k = 0; k < kCoarse; ++k)
        for (int i = 4 * k; i < 4 * k + 4; ++i)
            if (hist[i] > q)
                f[k] += hist[i];
    const long level = std::min(std::max(m_nIntensity, 0L), kLevels);
    GaussianFilter(f, kCoarse, kLevel[level].variance);
    unsigned int tt[kPeakBins] = {};
    for (int j = 0; j < kPeakBins; ++j) {
        tt[j] = f[2 * j];
        if (j >= 1)
            tt[j] += f[2 * j - 1] >> 1;
        if (j <= kPeakBins - 2)
            tt[j] += f[2 * j + 1] >> 1;
    }
    // Other odd bins give half to each neighbour; the last has no right-hand one, so its second
    // half is added here.
    tt[kPeakBins - 1] += f[kCoarse - 1];
    // This changes the caller's histogram. Later passes with the same white level find the bins
    // above it already empty.
    HistgramToWhite(hist, kBins, w);
    HistgramToWhite(tt, kPeakBins, w >> 3);

    const long tb = t >> 3;
    const int64_t m = static_cast<int64_t>(n * 8 / m_ulDivisor);
    long peaks[2] = {tb, kPeakBins - 1};
    long c = 0;
    bool rising = true;
    auto step = [&](long before, long after, long at) {
        const int64_t a = tt[before];
        const int64_t b = tt[after];
        // Changes smaller than m count as flat and leave the direction alone, so ripples make no
        // peaks.
        if ((b >= a ? b - a : a - b) < m)
            return;
        if (b >= a) {
            rising = true;
        } else if (rising) {
            if (c < 2)
                peaks[c] = at;
            ++c;
            rising = false;
        }
    };
    for (long j = 1; j <= tb; ++j)
        step(j - 1, j, j - 1);
    if (c >= 2)
        return undecided();
    // A threshold below 8 leaves no bin below it to look at.
    if (c == 0 && tb > 0 && tt[tb - 1] != 0)
        return undecided();
    if (tb <= kPeakBins - 2)
        for (long k = tb; k <= kPeakBins - 2; ++k)
            step(k, k + 1, k);
    if (c > 2)
        return undecided();
    // Two peaks fail if both lie above the threshold bin, or if the curve still climbs at the end
    // towards a third.
    if (c == 2 && (peaks[0] > tb || rising))
        return undecided();
    if (c == 1 && peaks[0] == (w >> 3))
        return defaults();
    if (c == 0)
        return defaults();

    // m is for a bin of eight levels, so one level gets an eighth: 1027 becomes 128.
    const int64_t d = m >> 3;
    const Pass dark = Refine(hist, peaks[0], 0, m_ucGray1, d);
    const Pass light = Refine(hist, peaks[1], m_ucGray2, 255, d);
    if (dark.peak > m_ucGray1 || light.lo < m_ucGray2)
        return undecided();
    r[0] = static_cast<unsigned char>(dark.low);
    r[1] = static_cast<unsigned char>(std::min<long>(dark.high, m_ucGray1));
    r[2] = static_cast<unsigned char>(std::max<long>(light.low, m_ucGray2));
    r[3] = static_cast<unsigned char>(light.high);
    return 1;
}

// Maps every line of the image, not just the region's; GetGrayFieldCount applies the region. flags
// points into bits, so bits must outlive it.
long CDetectGray::GetGrayFlagImage(const tagQORIMAGEINFO* image, tagQORIMAGEINFO* flags, IpBytes& bits,
                                   const unsigned char* r) const
{
    const long d = image->lWidth - m_lLeft - m_lRight;
    const long e = (d + 7) / 8;
    const long height = image->lHeight;
    bits.reset(IpAllocBytes(static_cast<std::size_t>(e) * static_cast<std::size_t>(height)));
    if (!bits)
        return kDetectHrNoMemory;
    unsigned char table[kBins];
    for (int v = 0; v < kBins; ++v)
        table[v] = ((v >= r[0] && v <= r[1]) || (v >= r[2] && v <= r[3])) ? 0 : 1;
    const bool gray = image->lSpp == 1;
    for (long y = 0; y < height; ++y) {
        const unsigned char* line = image->lpImage + y * image->lSync;
        unsigned char* out = bits.get() + y * e;
        for (long g = 0; g < d / 8; ++g) {
            unsigned char byte = 0;
            for (long k = 0; k < 8; ++k)
                byte = static_cast<unsigned char>(byte | table[LevelAt(line, m_lLeft + 8 * g + k, gray)] << (7 - k));
            out[g] = byte;
        }
    }
    // Erosion has to come first: it removes specks and dilation regrows what survives. The reverse
    // order would fill gaps instead.
    long rc = CompressWnd(bits.get(), e, height, kOpenRadius, kOpenRadius);
    if (rc == 0)
        rc = ExtendWnd(bits.get(), e, height, kOpenRadius, kOpenRadius);
    if (rc != 0) {
        bits.reset();
        return rc;
    }
    std::memset(flags, 0, sizeof *flags);
    flags->ulSize = kQorImageInfoSize;
    flags->lpImage = bits.get();
    flags->lWidth = d;
    flags->lHeight = height;
    flags->lBps = 1;
    flags->lSpp = 1;
    flags->lSync = e;
    flags->tImageSize = static_cast<unsigned long>(e * height);
    flags->lXResolution = image->lXResolution;
    flags->lYResolution = image->lYResolution;
    return 0;
}

// With e = 10 nine bytes a line are counted, with e = 16 all sixteen.
uint32_t CDetectGray::GetGrayFieldCount(const tagQORIMAGEINFO* flags) const
{
    const long e = flags->lSync;
    const long whole = e / 8 * 8;
    // The bytes after the whole groups of eight, except the line's last.
    const long counted = whole == e ? e : e - 1;
    uint32_t count = 0;
    for (long y = m_lTop; y < m_lEnd && y < flags->lHeight; ++y) {
        const unsigned char* line = flags->lpImage + y * e;
        for (long i = 0; i < counted; ++i)
            count += static_cast<uint32_t>(__builtin_popcount(line[i]));
    }
    return count;
}

long CDetectGray::MainProcess(const tagQORIMAGEINFO* image)
{
    InitFromImage(image);
    unsigned int hist[kBins] = {};
    GetHistgram(image, hist);
    if (IsWhiteImage(hist)) {
        m_lGray = 0;
        // The count is no pixel count here; only m_lGray tells that the page is not gray.
        m_ulGrayCount = 0xFFFFFFFFu;
        return 0;
    }
    // SetBlockThreshold overwrites m_nIntensity in the loop, so the bound is taken beforehand.
    const long n = std::min(m_nIntensity, kLevels);
    bool kept = false;
    unsigned char ranges[4] = {};
    for (long level = 1; level <= n; ++level) {
        SetBlockThreshold(level);
        unsigned char r[4];
        DetectHistgram(hist, r);
        // Both inner bounds at the threshold mark an undecided level, which is skipped. With equal
        // gray thresholds a decided result can look the same, so it is kept.
        if (r[1] == m_ucBinarize && r[2] == m_ucBinarize && m_ucGray1 != m_ucGray2)
            continue;
        std::memcpy(ranges, r, sizeof ranges);
        // The histogram had its levels above white folded into white, but the map reads raw
        // levels, so the range is opened to 255.
        if (ranges[3] >= m_ucWhite)
            ranges[3] = 255;
        kept = true;
    }
    IpAssert(m_nIntensity == n, "default_intensity == m_nIntensity");
    // No level gave usable ranges, so the page counts as gray with all its pixels.
    if (!kept) {
        m_lGray = 1;
        m_ulGrayCount = static_cast<uint32_t>(image->lWidth * image->lHeight);
        return 0;
    }
    tagQORIMAGEINFO flags{};
    IpBytes bits;
    const long rc = GetGrayFlagImage(image, &flags, bits, ranges);
    if (rc != 0)
        return rc;
    m_ulGrayCount = GetGrayFieldCount(&flags);
    m_lGray = m_ulGrayCount >= m_ulBlockThreshold ? 1 : 0;
    return 0;
}

} // namespace Ip
} // namespace Qor
