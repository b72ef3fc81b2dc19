// The line window of the size detectors' line scanners, and the band walk.
#include "QorIp/size/LineWindow.h"

#include <cstring>
#include <new>

#include "QorIp/core/CheckedMath.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/detect/DetectCodes.h"

using Qor::Ip::IpAllocBytes;
using Qor::Ip::kDetectHrBadArg;
using Qor::Ip::kDetectHrNoMemory;

namespace {

// Keeps a sliding set of line pointers that first refer to the caller's band and move into an
// owned ring when the band ends. initialize fixes the line layout and allocates the ring; keep
// must run before a band's memory goes. The free functions settle a page's line length and whether
// a band matches its page.
constexpr long kBppGray = 8;
constexpr long kBppColor = 24;
constexpr unsigned long kLineOrder = 1;
constexpr long kColorBytes = 3;

} // namespace

long CLineWindow::initialize(const CImg::tagIMGSET& img, long window)
{
    const bool color = img.bpp == kBppColor;
    const bool lines = color && img.pixelorder == kLineOrder;
    m_lWindow = window;
    m_buffer = img;
    m_buffer.height = window;
    long sync = Qor::Ip::PageLineBytes(img);
    if (lines) {
        sync /= kColorBytes;
        m_buffer.bpp = kBppGray;
    }
    m_buffer.sync = sync;
    m_lStep = color && !lines ? kColorBytes : 1;
    // Interleaved lines are kept from their middle sample on.
    m_lCopyBytes = color && !lines ? sync - 1 : sync;
    // The last column read must lie inside the copied bytes: 100 interleaved pixels with sync 300
    // copy 299 bytes and need 99 * 3 + 1 = 298.
    if (sync < 1 || m_lCopyBytes < (m_buffer.width - 1) * m_lStep + 1)
        return kDetectHrBadArg;
    if (window < 1)
        return kDetectHrBadArg;
    // The window comes from the caller's record: a ring beyond the layout
    // limits is one that cannot be made.
    long ringBytes = 0;
    if (!Qor::CheckedMul(sync, window, ringBytes) || ringBytes > Qor::Ip::kIpMaxImageBytes)
        return kDetectHrNoMemory;
    m_pending.clear();
    m_lCursor = 0;
    m_ring.reset(IpAllocBytes(static_cast<std::size_t>(ringBytes)));
    if (!m_ring)
        return kDetectHrNoMemory;
    m_buffer.img = m_ring.get();
    return 0;
}

void CLineWindow::keep()
{
    const long sync = m_buffer.sync;
    // Oldest lines move first, so a ring slot is read before it is reused. With window 3, cursor 2
    // and lines held in slot 1 and in the band, slot 1 goes to slot 2, the band line to slot 0,
    // and the cursor ends at 1.
    for (const unsigned char*& p : m_pending) {
        unsigned char* slot = m_ring.get() + m_lCursor * sync;
        if (slot != p)
            std::memmove(slot, p, static_cast<std::size_t>(m_lCopyBytes));
        p = slot;
        m_lCursor = (m_lCursor + 1) % m_lWindow;
    }
}

namespace Qor {
namespace Ip {

long PageLineBytes(const CImg::tagIMGSET& page)
{
    if (page.sync != 0)
        return page.sync;
    return page.bpp == kBppColor ? page.width * kColorBytes : page.width;
}

bool BandFitsPage(const CImg::tagIMGSET& band, const CImg::tagIMGSET& page, long pageSync)
{
    // An empty band passes even without pixels. band.sync is taken as given, so a 0 there is
    // refused when pageSync is positive.
    return band.width == page.width && band.bpp == page.bpp && band.xdpi == page.xdpi && band.ydpi == page.ydpi &&
           band.height >= 0 && (band.bpp != kBppColor || band.pixelorder == page.pixelorder) && band.sync >= pageSync &&
           (band.height == 0 || band.img != nullptr);
}

} // namespace Ip
} // namespace Qor
