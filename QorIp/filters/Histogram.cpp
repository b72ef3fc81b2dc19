/*
 * Counts byte values into 256 bins and finds the most frequent value on each side of the mean. The
 * bins belong either to the caller or to the object, and each method works on them through the
 * same pointer. Peaks are computed at the first query and then kept, so counting has to be
 * finished before a peak is asked for.
 */
#include "QorIp/filters/Histogram.h"

#include <cstddef>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

namespace Qor {
namespace Ip {

CHist::CHist(unsigned long* bins, unsigned long total) : m_total(total)
{
    if (bins) {
        m_bins = bins;
        return;
    }
    m_own.reset(IpNewNoThrow<std::array<unsigned long, kHistBins>>());
    if (m_own) {
        m_ownBins = true;
        m_bins = m_own->data();
    }
}

CHist::~CHist() = default;

unsigned long CHist::Add(const unsigned char* data, long n)
{
    if (!m_bins)
        return 0;
    if (n <= 0)
        return m_total;
    // The total grows by n at once; a byte is always a valid index into 256 bins.
    m_total += static_cast<unsigned long>(n);
    for (long i = 0; i < n; ++i)
        ++m_bins[data[i]];
    return m_total;
}

unsigned long CHist::Add(const unsigned char* data, long n, long lines, long step)
{
    // The offset is signed, so a negative step walks a bottom-up image. Padding between the runs
    // is not counted.
    for (long y = 0; y < lines; ++y)
        Add(data + static_cast<std::ptrdiff_t>(y) * step, n);
    return m_bins ? m_total : 0;
}

unsigned long CHist::Add(const tagQORIMAGEINFO& image)
{
    return Add(image.lpImage, image.lWidth, image.lHeight, image.lSync);
}

long CHist::GetColorNum() const
{
    long n = 0;
    if (m_bins)
        for (long v = 0; v < kHistBins; ++v)
            n += m_bins[v] != 0;
    return n;
}

long CHist::Peek1()
{
    FindPeaks();
    return m_peak1;
}

long CHist::Peek2()
{
    FindPeaks();
    return m_peak2;
}

void CHist::GetPeek(long& first, long& second)
{
    FindPeaks();
    first = m_peak1;
    second = m_peak2;
}

void CHist::Init()
{
    if (m_ownBins)
        m_own->fill(0);
}

void CHist::FindPeaks()
{
    // Without bins both peaks stay 0.
    if (m_peaksDone || !m_bins)
        return;
    long double sum = 0;
    long double weighted = 0;
    for (long v = 0; v < kHistBins; ++v) {
        sum += m_bins[v];
        weighted += static_cast<long double>(v) * m_bins[v];
    }
    const long double mean = sum != 0 ? weighted / sum : weighted;
    // The split is the first value above the truncated mean: equal counts at 10 and 200 give mean
    // 105 and split 106. An empty histogram gives split 1 and so peaks 0 and 1.
    const long split = static_cast<long>(mean) + 1;
    // The highest count of [from, to), the lowest value on ties.
    auto top = [this](long from, long to) {
        long best = from;
        for (long v = from + 1; v < to; ++v)
            if (m_bins[v] > m_bins[best])
                best = v;
        return best;
    };
    m_peak1 = top(0, split < kHistBins ? split : kHistBins);
    // When the split is 255 or 256 there is no range left to search, and the split itself becomes
    // the second peak.
    m_peak2 = split >= kHistBins - 1 ? split : top(split, kHistBins);
    m_peaksDone = true;
}

} // namespace Ip
} // namespace Qor
