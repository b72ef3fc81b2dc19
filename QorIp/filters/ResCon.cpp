// Area-average reduction and its fringe-correcting variants.
#include "QorIp/filters/ResCon.h"

#include <algorithm>
#include <memory>

#include "QorIp/core/CheckedMath.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/QorIp.h"

namespace Qor {
namespace Ip {

namespace {

constexpr long kPixelBytes = 3;
// Output lines of at most this many input lines keep 16-bit column sums.
constexpr long kColumnLinesMax = 0xFFFF / 0xFF;
// Bounds of the means by reciprocal (WriteMeans).
constexpr int kReciprocalSumBits = 31;
// An 8-bit sample sum stays below this bound for up to 8421504 pixels per output pixel; larger
// sums fall back to plain division.
constexpr int64_t kReciprocalSumEnd = int64_t(1) << kReciprocalSumBits;
// Below this count the shift is at most 31 + 32 = 63 and the factor at most 2^32, so the product
// with a sum below 2^31 fits 64 unsigned bits.
constexpr int64_t kReciprocalCountEnd = int64_t(1) << 32;

} // namespace

// Until init runs, lHeight is zero, so full() holds and ReduceLine drops whatever lines it is
// given.
CQorResCon::CQorResCon()
{
    m_rec.ulSize = kQorImageInfoSize;
    m_rec.lBps = 8;
    m_rec.lSpp = 3;
}

CQorResCon::~CQorResCon() = default;

// Checks the request, then rebuilds tables, record, buffers and counters, so the same object can
// start another page. The size checks come before the first member is changed.
void CQorResCon::init(long width, long height, long xdpi, long ydpi, long outXdpi, long outYdpi)
{
    if (xdpi < 1 || ydpi < 1 || xdpi > kIpMaxResolution || ydpi > kIpMaxResolution || outXdpi > xdpi || outYdpi > ydpi)
        throw kResConBadResolution;
    // Sizes come from callers' records: the layout limits hold before any
    // product, and a product that does not fit is a size we refuse.
    if (width > kIpMaxDimension || height > kIpMaxDimension)
        throw kResConBadSize;
    long xScaled = 0;
    long yScaled = 0;
    if (!CheckedMul(width, outXdpi, xScaled) || !CheckedMul(height, outYdpi, yScaled))
        throw kResConBadSize;
    // The division drops fractions: 2480 pixels from 300 to 75 dpi give 186000 / 300 = 620. A page
    // too small for one output pixel comes out as zero and is refused below.
    const long outWidth = xScaled / xdpi;
    const long outHeight = yScaled / ydpi;
    if (outWidth <= 0 || outHeight <= 0)
        throw kSpreadCountEmptyTable;
    if (IpSizeRule(outWidth * kPixelBytes, outHeight, 1, kOrderInterleaved) >
        static_cast<unsigned long>(kIpMaxImageBytes))
        throw kResConBadSize;
    // Ten inputs over four outputs, for example, mark entries 1, 4, 7 and 9, which makes runs of
    // 2, 3, 3 and 2 pixels.
    MakeSpreadCountTable(m_xSpread, outWidth, width);
    MakeSpreadCountTable(m_ySpread, outHeight, height);
    m_yCursor = 0;
    m_lInWidth = width;
    m_rec.ulSize = kQorImageInfoSize;
    m_rec.lXpos = 0;
    m_rec.lYpos = 0;
    m_rec.lWidth = outWidth;
    m_rec.lHeight = outHeight;
    m_rec.lSync = outWidth * kPixelBytes;
    m_rec.tImageSize = static_cast<unsigned long>(m_rec.lSync) * static_cast<unsigned long>(outHeight);
    m_rec.lBps = 8;
    m_rec.lSpp = 3;
    m_rec.ulRGBOrder = 0;
    m_rec.lXResolution = outXdpi;
    m_rec.lYResolution = outYdpi;
    // The zero fill is what remains in output lines that no input reaches.
    m_buffer.assign(m_rec.tImageSize, 0);
    m_rec.lpImage = m_buffer.data();
    m_lWritten = 0;
    m_sum.assign(static_cast<std::size_t>(m_rec.lSync), 0);
    m_count.assign(static_cast<std::size_t>(m_rec.lSync), 0);
    // Every run ends at a non-zero entry, the last at the table's end.
    m_xRun.clear();
    long run = 0;
    for (short e : m_xSpread) {
        ++run;
        if (e != 0) {
            m_xRun.push_back(static_cast<int32_t>(run));
            run = 0;
        }
    }
    // The longest run of input lines decides whether 16-bit column sums can be used: 257 lines of
    // 255 make exactly 65535. With a longer run m_colSum stays empty, and ReduceLine takes the
    // 64-bit path for the whole page.
    long lines = 0;
    long longest = 0;
    for (short e : m_ySpread) {
        ++lines;
        if (e != 0) {
            longest = std::max(longest, lines);
            lines = 0;
        }
    }
    m_colLines = 0;
    m_colSum.clear();
    if (run == 0 && longest <= kColumnLinesMax)
        m_colSum.assign(static_cast<std::size_t>(width * kPixelBytes), 0);
}

// Needs a line of at least m_lInWidth pixels, which ReduceLine checks, and no overlap between line
// and m_colSum because of __restrict. The sums cannot wrap, since ReduceLine folds them at the end
// of each output line.
void CQorResCon::AddColumns(const unsigned char* line)
{
    uint16_t* __restrict col = m_colSum.data();
    const long n = m_lInWidth * kPixelBytes;
    for (long i = 0; i < n; ++i)
        col[i] = static_cast<uint16_t>(col[i] + line[i]);
    ++m_colLines;
}

void CQorResCon::FoldColumns()
{
    // Nothing is pending, which is also the case whenever m_colSum is empty, so callers may fold
    // unconditionally.
    if (m_colLines == 0)
        return;
    const uint16_t* col = m_colSum.data();
    int64_t* sum = m_sum.data();
    int64_t* count = m_count.data();
    const long outWidth = static_cast<long>(m_xRun.size());
    for (long k = 0; k < outWidth; ++k) {
        const long run = m_xRun[static_cast<std::size_t>(k)];
        int64_t s0 = 0, s1 = 0, s2 = 0;
        long i = 0;
        // Two pixels a step: the usual runs take one or two steps.
        for (; i + 2 <= run; i += 2) {
            s0 += col[0] + col[3];
            s1 += col[1] + col[4];
            s2 += col[2] + col[5];
            col += 2 * kPixelBytes;
        }
        // The odd pixel of a run: a run of 3 is one pair and this one.
        if (i < run) {
            s0 += col[0];
            s1 += col[1];
            s2 += col[2];
            col += kPixelBytes;
        }
        sum[0] += s0;
        sum[1] += s1;
        sum[2] += s2;
        // Each column sum already covers m_colLines lines, so a run of 3 over 4 lines counts as 12
        // pixels.
        const int64_t pixels = static_cast<int64_t>(run) * m_colLines;
        count[0] += pixels;
        count[1] += pixels;
        count[2] += pixels;
        sum += kPixelBytes;
        count += kPixelBytes;
    }
    // The next batch of lines adds onto these sums, so they must restart at zero together with the
    // line count.
    std::fill(m_colSum.begin(), m_colSum.end(), uint16_t(0));
    m_colLines = 0;
}

// Both forms cut the fraction off and give the same bytes; fast only replaces the division.
void CQorResCon::WriteMeans(unsigned char* out, bool fast) const
{
    const int64_t* sum = m_sum.data();
    const int64_t* count = m_count.data();
    if (!fast) {
        for (long k = 0; k < m_rec.lSync; ++k)
            if (count[k] != 0)
                out[k] = static_cast<unsigned char>(sum[k] / count[k]);
        return;
    }
    // A multiply and a shift a byte: for a count c below 2^32 and sums below
    // 2^31, with l = ceil(log2 c) and m = ceil(2^(31 + l) / c), the quotient
    // is (s x m) >> (31 + l).  The factors change only with the count.
    int64_t lastCount = 0;
    uint64_t factor = 0;
    int shift = 0;
    // The three samples of a pixel share one count, so the factor is looked up once per pixel.
    for (long k = 0; k < m_rec.lSync; k += kPixelBytes) {
        const int64_t c = count[k];
        if (c == 0)
            continue;
        // A count of 2^32 or more leaves lastCount different from c, which sends its samples to
        // the division below.
        if (c != lastCount && c < kReciprocalCountEnd) {
            lastCount = c;
            int l = 0;
            while ((int64_t(1) << l) < c)
                ++l;
            shift = kReciprocalSumBits + l;
            const uint64_t top = uint64_t(1) << shift;
            const uint64_t d = static_cast<uint64_t>(c);
            // Rounding up keeps exact quotients exact. For c = 12, l is 4, the shift 35 and the
            // factor 2863311531; a sum of 1020 then gives 85, where the factor rounded down would
            // give 84.
            factor = top / d + (top % d != 0 ? 1 : 0);
        }
        for (long j = k; j < k + kPixelBytes; ++j) {
            const int64_t s = sum[j];
            if (c == lastCount && s < kReciprocalSumEnd)
                out[j] = static_cast<unsigned char>((static_cast<uint64_t>(s) * factor) >> shift);
            else
                out[j] = static_cast<unsigned char>(s / c);
        }
    }
}

void CQorResCon::ResolutionConvertX(const unsigned char* line, long width)
{
    // The spread table ends at m_lInWidth, so a wider line is cut there and the sum pointers stay
    // within one output line.
    const long n = std::min(width, m_lInWidth);
    int64_t* sum = m_sum.data();
    int64_t* count = m_count.data();
    const short* spread = m_xSpread.data();
    int64_t pixels = 0;
    for (long i = 0; i < n; ++i) {
        const unsigned char* px = line + i * kPixelBytes;
        sum[0] += px[0];
        sum[1] += px[1];
        sum[2] += px[2];
        ++pixels;
        if (spread[i] != 0) {
            count[0] += pixels;
            count[1] += pixels;
            count[2] += pixels;
            pixels = 0;
            sum += kPixelBytes;
            count += kPixelBytes;
        }
    }
}

// Takes the column path for a whole line and the direct path otherwise; both end in m_sum and
// m_count, so lines of either kind can mix within one output line.
void CQorResCon::ReduceLine(const unsigned char* line, long width)
{
    if (full() || m_yCursor >= m_ySpread.size())
        return;
    const bool fast = !m_colSum.empty() && IsSSE2FeatureAvailable();
    if (fast && width >= m_lInWidth) {
        AddColumns(line);
    } else {
        FoldColumns();
        ResolutionConvertX(line, width);
    }
    // A non-zero entry marks the last input line of an output line. The fold has to come first,
    // because WriteMeans reads only m_sum and m_count.
    if (m_ySpread[m_yCursor] != 0) {
        FoldColumns();
        WriteMeans(m_buffer.data() + m_lWritten * m_rec.lSync, fast);
        std::fill(m_sum.begin(), m_sum.end(), 0);
        std::fill(m_count.begin(), m_count.end(), 0);
        ++m_lWritten;
    }
    ++m_yCursor;
}

// Lines are read as three bytes a pixel, lSync apart, so the band must have that layout. Position
// in the page is kept by m_yCursor, so bands must arrive top to bottom.
void CQorResCon::image(const tagQORIMAGEINFO* band)
{
    if (band == nullptr)
        return;
    for (long y = 0; y < band->lHeight && !full(); ++y)
        ReduceLine(band->lpImage + y * band->lSync, band->lWidth);
}

// Swapping passes on the storage that lpImage was pointed at in init. The record keeps the full
// planned lHeight, even if lines() is smaller, and init must run again before more lines are
// reduced.
void CQorResCon::getResultImage(tagQORIMAGEINFO& record, IpVector<unsigned char>& buffer)
{
    buffer.swap(m_buffer);
    record = m_rec;
}

template <class Store> void CQorResConStored<Store>::image(const tagQORIMAGEINFO* band)
{
    // The iterator is owned here and freed once the band is done. A null band is passed on to the
    // store, unlike in the base class.
    std::unique_ptr<CLineIterator> it(m_store.set_partialImage(band));
    if (!it)
        return;
    while (it->IsNext()) {
        ReduceLine(it->ptr(), it->width());
        it->Next();
    }
}

// The template body lives in this source file, so a further store type needs its own instantiation
// here.
template class CQorResConStored<CStoreLine>;
template class CQorResConStored<CStoreLine2>;

} // namespace Ip
} // namespace Qor
