// Line scanner of the band size detector.
#include "QorIp/CalcEdge.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "QorIp/DetectCodes.h"

using Qor::Ip::IpAllocBytes;
using Qor::Ip::kDetectHrBadArg;
using Qor::Ip::kDetectHrNoMemory;

namespace {

// Compares each new line with the one window - 1 lines before it and records per column where the
// brightness changes. initialize must come first and sets the sample step and the ring; search
// queues line pointers and compares the oldest with the newest once a full window waits. end moves
// the lines still queued into the ring, so it must run while the caller's line memory is still
// valid. m_lCounter numbers the compared pairs, and these numbers are what lands in the result
// rows.
constexpr long kBppGray = 8;
constexpr long kBppColor = 24;
constexpr unsigned long kLineOrder = 1;
constexpr long kColorBytes = 3;
constexpr long kRunMicrons = 250; // a run of 0.25 mm confirms an edge
constexpr long kMicronsPerInch = 25400;
constexpr long kWhite = 255;
// Marks a column without a record. The row arrays must hold this value before the first search, or
// first positions are not stored.
constexpr int32_t kNone = -1;

} // namespace

long CCalcEdge::initialize(CImg::tagIMGSET& img, unsigned char* thresholds, long window)
{
    if (img.width < 1 || window < 1 || thresholds == nullptr)
        return kDetectHrBadArg;
    m_th0 = thresholds[0];
    m_th1 = thresholds[1];
    m_lWindow = window;
    m_lCounter = 0;

    const bool color = img.bpp == kBppColor;
    const bool lines = color && img.pixelorder == kLineOrder;
    m_buffer = img;
    m_buffer.height = window;
    long sync = img.sync != 0 ? img.sync : (color ? img.width * kColorBytes : img.width);
    if (lines) {
        // In line order sync spans three sample lines, so a sync of 300 leaves 100 bytes for one,
        // which is then scanned like gray.
        sync /= kColorBytes;
        m_buffer.bpp = kBppGray;
    }
    m_buffer.sync = sync;
    m_lStep = color && !lines ? kColorBytes : 1;
    // Interleaved lines are kept from their middle sample on.
    m_lCopyBytes = color && !lines ? sync - 1 : sync;
    // The last sample read lies (width - 1) * step bytes in. For 100 interleaved pixels with a
    // sync of 300, 299 bytes are kept and 298 needed.
    if (sync < 1 || m_lCopyBytes < (m_buffer.width - 1) * m_lStep + 1)
        return kDetectHrBadArg;

    m_pending.clear();
    m_lCursor = 0;
    try {
        m_ring.reset(IpAllocBytes(static_cast<std::size_t>(sync) * static_cast<std::size_t>(window)));
        if (!m_ring)
            return kDetectHrNoMemory;
        m_buffer.img = m_ring.get();
        m_run.assign(static_cast<std::size_t>(m_buffer.width), 0);
    } catch (const std::bad_alloc&) {
        return kDetectHrNoMemory;
    }
    return 0;
}

long CCalcEdge::search(CImg::tagIMGSET& line, int32_t** rows)
{
    if (m_buffer.width == 0 || line.width != m_buffer.width || line.img == nullptr || rows == nullptr)
        return kDetectHrBadArg;
    m_pending.push_back(line.img);
    if (static_cast<long>(m_pending.size()) < m_lWindow)
        return 0;
    compare(m_pending.front(), m_pending.back(), rows);
    m_pending.pop_front();
    ++m_lCounter;
    return 0;
}

void CCalcEdge::compare(const unsigned char* oldLine, const unsigned char* newLine, int32_t** rows)
{
    // At 300 dpi this is 75000 / 25400, cut down to 2 pairs.
    const long run = std::max(1L, m_buffer.ydpi * kRunMicrons / kMicronsPerInch);
    const long n = m_lCounter;
    // The count passes run on pair run + 1, so going back run pairs gives the start: with run 2,
    // pairs 10, 11 and 12 confirm an edge at 10.
    const auto at = static_cast<int32_t>(std::max(n - run, 0L));
    const auto now = static_cast<int32_t>(n);
    const long th0 = m_th0, th1 = m_th1;
    const long t = std::min(th0, th1);
    // With th0 <= th1 the first confirmed edge is kept, otherwise later ones overwrite it.
    const bool firstRun = th0 <= th1;
    int32_t* e0 = rows[0];
    int32_t* e1 = rows[1];
    int32_t* e2 = rows[2];
    int32_t* e3 = rows[3];
    int32_t* counts = m_run.data();
    const long width = m_buffer.width;
    const long step = m_lStep;
    for (long x = 0; x < width; ++x) {
        const long cur = newLine[x * step];
        const long d = static_cast<long>(oldLine[x * step]) - cur;
        const long a = std::labs(d);
        if (a > t) {
            if (++counts[x] > run) {
                counts[x] = 0;
                // A negative d means that the newer line is brighter.
                int32_t& e = d < 0 ? e0[x] : e1[x];
                if (!firstRun || e == kNone)
                    e = at;
            }
        } else {
            counts[x] = 0;
        }
        if (a > th0 && e2[x] == kNone)
            e2[x] = now;
        // Unlike e2, which keeps its first hit, this one is overwritten and ends as the last hit.
        if (a > th1 && cur != kWhite)
            e3[x] = now;
    }
}

long CCalcEdge::end()
{
    const long sync = m_buffer.sync;
    for (const unsigned char*& p : m_pending) {
        // At most window - 1 lines are still queued, so they fit into the ring's slots.
        unsigned char* slot = m_ring.get() + m_lCursor * sync;
        if (slot != p)
            std::memmove(slot, p, static_cast<std::size_t>(m_lCopyBytes));
        p = slot;
        m_lCursor = (m_lCursor + 1) % m_lWindow;
    }
    return 0;
}
