// Byte-value histogram: 256 bins, a running total, and the dark and light
// peaks on either side of the mean.  GetHistogram (QorIp.h) counts an image
// into a caller's array with it.
#pragma once

#include <array>
#include <memory>

#include "QorIp/QorIp.h"

namespace Qor {
namespace Ip {

constexpr long kHistBins = 256;

class CHist {
public:
    // Counts into the caller's bins (kept as they are, so counts add up) or,
    // without them, into its own cleared bins (none when memory is short:
    // nothing is counted then).  The running total starts at total.
    explicit CHist(unsigned long* bins = nullptr, unsigned long total = 0);
    virtual ~CHist();
    CHist(const CHist&) = delete;
    CHist& operator=(const CHist&) = delete;

    // Counts n bytes; returns the running total (0 without bins).
    unsigned long Add(const unsigned char* data, long n);
    // n bytes of each of lines runs, step bytes apart.
    unsigned long Add(const unsigned char* data, long n, long lines, long step);
    // lWidth bytes of each line of an 8-bit gray image.
    unsigned long Add(const tagQORIMAGEINFO& image);

    // Bins with a non-zero count.
    long GetColorNum() const;
    // The dark peak (below the mean) and the light one (above it), worked
    // out on the first call and kept.
    long Peek1();
    long Peek2();
    void GetPeek(long& first, long& second);
    // Clears its own bins (a caller's bins are left alone).
    void Init();

private:
    void FindPeaks();

    bool m_peaksDone = false;
    long m_peak1 = 0;
    long m_peak2 = 0;
    bool m_ownBins = false;
    std::unique_ptr<std::array<unsigned long, kHistBins>> m_own;
    unsigned long* m_bins = nullptr;
    unsigned long m_total = 0;
};

} // namespace Ip
} // namespace Qor
