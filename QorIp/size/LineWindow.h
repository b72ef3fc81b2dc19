// The lines a size detector's line scanner compares: each new line with the
// line window - 1 lines before it.  The window holds pointers into the
// caller's band; at the end of a band the lines still needed are copied
// into a ring of window lines, so bands may be of any height.
//
// Also the band walk the size detectors share: which bands fit the page,
// and the lines of a band at the sample the scanners read (the middle
// sample of colour lines).
#pragma once

#include <deque>

#include "QorIp/detect/DetectorImg.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/size/ShadowEdgeKit.h"

class CLineWindow {
public:
    CLineWindow() = default;
    CLineWindow(const CLineWindow&) = delete;
    CLineWindow& operator=(const CLineWindow&) = delete;

    // The page's geometry (width at least 1) and the window (at least 1).
    // 0; kDetectHrBadArg when a line is shorter than the page's pixels or
    // the window below 1; kDetectHrNoMemory when the ring cannot be had
    // (also a ring beyond the layout limits).
    long initialize(const CImg::tagIMGSET& img, long window);
    // Adds a line; true once window lines are held, oldest() and newest()
    // then lie window - 1 lines apart.
    bool push(const unsigned char* line)
    {
        m_pending.push_back(line);
        return static_cast<long>(m_pending.size()) >= m_lWindow;
    }
    const unsigned char* oldest() const { return m_pending.front(); }
    const unsigned char* newest() const { return m_pending.back(); }
    void pop() { m_pending.pop_front(); }
    // Copies the held lines into the ring before the band's memory goes.
    void keep();

    // The geometry of one ring line: width, ydpi, sync = bytes kept.
    const CImg::tagIMGSET& buffer() const { return m_buffer; }
    long step() const { return m_lStep; }
    long window() const { return m_lWindow; }

private:
    CImg::tagIMGSET m_buffer{};
    long m_lWindow = 0;
    long m_lStep = 1;      // bytes from one column to the next
    long m_lCopyBytes = 0; // bytes of a line kept in the ring
    std::deque<const unsigned char*> m_pending;
    long m_lCursor = 0;
    Qor::Ip::IpBytes m_ring;
};

namespace Qor {
namespace Ip {

// Bytes of a page line: sync, or the least line length of the format.
long PageLineBytes(const CImg::tagIMGSET& page);
// Whether band may be scanned as a band of page: the same width, format and
// resolution, lines at least pageSync bytes long, pixels for its lines.
bool BandFitsPage(const CImg::tagIMGSET& band, const CImg::tagIMGSET& page, long pageSync);
// Calls scan(line) for every line of band, line a one-line set at the
// scanned sample.
template <class Scan> void ForEachScanLine(const CImg::tagIMGSET& band, Scan scan)
{
    if (band.height <= 0)
        return;
    CImg::tagIMGSET line = ShadowFilterLine(band);
    for (long y = 0; y < band.height; ++y) {
        scan(line);
        if (y + 1 < band.height)
            line.img += band.sync;
    }
}

} // namespace Ip
} // namespace Qor
