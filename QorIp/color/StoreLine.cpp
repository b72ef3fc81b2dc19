// Colour-fringe line stores and their iterator.
#include "QorIp/color/StoreLine.h"

#include <algorithm>
#include <cstring>

#include "QorIp/core/IpLayout.h"

namespace Qor {
namespace Ip {

namespace {

constexpr long kPixelBytes = 3;
constexpr std::size_t kClassTableSize = 32768;

// Warm plus cool.
constexpr int kPairClasses = 3;

int ClassOf(const unsigned char* classes, const unsigned char* p)
{
    return classes[(p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3)];
}

// Each sample becomes (2 itself + the other two) / 4, from the old values.
void Desaturate(unsigned char* p)
{
    const int a = p[0], b = p[1], c = p[2];
    p[0] = static_cast<unsigned char>((2 * a + b + c) >> 2);
    p[1] = static_cast<unsigned char>((2 * b + a + c) >> 2);
    p[2] = static_cast<unsigned char>((2 * c + a + b) >> 2);
}

bool AllDark(const unsigned char* px, unsigned char dark) { return px[0] < dark && px[1] < dark && px[2] < dark; }

} // namespace

CStoreLine::CStoreLine() = default;
CStoreLine::~CStoreLine() = default;

void CStoreLine::option_init(long halfWindow, unsigned char dark, unsigned int colour)
{
    const long half = std::min(halfWindow, kIpMaxDimension);
    m_lWindowHeight = half > 0 ? 2 * half + 1 : kDefaultWindow;
    m_ucDark = dark != 0 ? dark : kDefaultDark;
    m_uColor = colour;
}

bool CStoreLine::IsColor(const unsigned char* px) const
{
    const int mx = std::max({px[0], px[1], px[2]});
    const int mn = std::min({px[0], px[1], px[2]});
    return mx - mn > static_cast<int>(m_pTable[mx]);
}

bool CStoreLine::initialize()
{
    try {
        m_window.clear();
        m_window.assign(static_cast<std::size_t>(m_lWindowHeight / 2), m_input.lpImage);
        m_lRingSync = m_input.lSync;
        m_work.assign(static_cast<std::size_t>(m_lRingSync), 0);
        m_ring.clear();
        m_window.reserve(static_cast<std::size_t>(m_lWindowHeight));
    } catch (...) {
        m_work.clear();
        m_work.shrink_to_fit();
        m_window.clear();
        return false;
    }
    return true;
}

void CStoreLine::store()
{
    while (m_pNext < m_pEnd && !is_full()) {
        m_window.push_back(m_pNext);
        m_pNext += m_input.lSync;
    }
}

CLineIterator* CStoreLine::set_partialImage(const tagQORIMAGEINFO* band)
{
    if (band == nullptr || band->lpImage == nullptr || band->lHeight <= 0 || m_bLost)
        return nullptr;
    const bool first = m_work.empty();
    if (!first && band->lSync != m_lRingSync)
        return nullptr;
    m_input = *band;
    m_pNext = band->lpImage;
    m_pEnd = band->lpImage + band->lHeight * band->lSync;
    if (first && !initialize())
        return nullptr;
    if (!is_full())
        store();
    if (!is_full()) {
        end();
        return nullptr;
    }
    return IpMakeUnique<CLineIterator>(this).release();
}

void CStoreLine::calc() { CalcLine(nullptr); }

void CStoreLine::CalcLine(const unsigned char* classes)
{
    const unsigned char* top = m_window.front();
    const unsigned char* middle = m_window[static_cast<std::size_t>(m_lWindowHeight / 2)];
    // The line below may be changed where it is stored (the caller's band
    // or the ring) by the warm/cool pairing.
    unsigned char* bottom = const_cast<unsigned char*>(m_window.back());
    std::memcpy(m_work.data(), middle, static_cast<std::size_t>(m_lRingSync));
    const unsigned char colour[3] = {static_cast<unsigned char>(m_uColor), static_cast<unsigned char>(m_uColor >> 8),
                                     static_cast<unsigned char>(m_uColor >> 16)};
    for (long x = 0; x < m_input.lWidth; ++x) {
        unsigned char* px = m_work.data() + x * kPixelBytes;
        unsigned char* below = bottom + x * kPixelBytes;
        if (classes != nullptr && ClassOf(classes, px) + ClassOf(classes, below) == kPairClasses) {
            Desaturate(px);
            Desaturate(below);
        }
        if (IsColor(px) && (AllDark(top + x * kPixelBytes, m_ucDark) || AllDark(below, m_ucDark)))
            std::memcpy(px, colour, kPixelBytes);
    }
    m_pCurrent = m_work.data();
    m_window.erase(m_window.begin());
    store();
}

void CStoreLine::end()
{
    // The window may point into the caller's band, which is gone by the next
    // call: its lines move to the front of the store's buffer, in window
    // order, each line once (the padding above the first line is that line
    // repeated).  The buffer grows with the lines held, not with the
    // window's height.
    const std::size_t sync = static_cast<std::size_t>(m_lRingSync);
    std::size_t lines = 0;
    for (std::size_t i = 0; i < m_window.size(); ++i)
        if (i == 0 || m_window[i] != m_window[i - 1])
            ++lines;
    IpVector<unsigned char> grown;
    if (lines * sync > m_ring.size() && !Grow(lines, grown)) {
        // The lines cannot be kept: nothing more leaves this store.
        m_window.clear();
        m_bLost = true;
        return;
    }
    unsigned char* buffer = grown.empty() ? m_ring.data() : grown.data();
    // In place, each line moves to a slot at or before its own, in order.
    const unsigned char* source = nullptr;
    unsigned char* slot = nullptr;
    std::size_t kept = 0;
    for (const unsigned char*& line : m_window) {
        if (line != source) {
            source = line;
            slot = buffer + kept++ * sync;
            if (slot != line)
                std::memmove(slot, line, sync);
        }
        line = slot;
    }
    if (!grown.empty())
        m_ring.swap(grown);
}

bool CStoreLine::Grow(std::size_t lines, IpVector<unsigned char>& grown) const
{
    // Doubling keeps a page fed in one-line bands from copying its held
    // lines over and over; the window's height is the most ever held.
    const std::size_t sync = static_cast<std::size_t>(m_lRingSync);
    const std::size_t most = static_cast<std::size_t>(m_lWindowHeight);
    const std::size_t had = sync == 0 ? 0 : m_ring.size() / sync;
    const std::size_t want = std::max(lines, std::min(2 * had, most));
    if (sync == 0 || want > static_cast<std::size_t>(kIpMaxImageBytes) / sync)
        return false;
    try {
        grown.assign(want * sync, 0);
    } catch (...) {
        return false;
    }
    return true;
}

CStoreLine2::~CStoreLine2() { IpFreeBytes(m_pClasses); }

void CStoreLine2::option_init(long halfWindow, unsigned char dark, unsigned int colour)
{
    CStoreLine::option_init(halfWindow, dark, colour);
    IpFreeBytes(m_pClasses);
    m_pClasses = IpAllocBytes(kClassTableSize);
    if (m_pClasses == nullptr)
        return;
    constexpr long kMinLevel = 32;
    auto t = [](long k) { return (102 * k) >> 10; };
    for (unsigned i = 0; i < kClassTableSize; ++i) {
        const long r = static_cast<long>(i >> 10) * 8;
        const long g = static_cast<long>((i >> 5) & 31) * 8;
        const long b = static_cast<long>(i & 31) * 8;
        unsigned char c = 0;
        if (r >= g && g >= b && r > kMinLevel && t(r) < r - b)
            c = kClassWarm;
        else if (b >= g && g >= r && b > kMinLevel && t(b) < b - r)
            c = kClassCool;
        static_assert(kClassWarm + kClassCool == kPairClasses, "a pair is one warm, one cool");
        m_pClasses[i] = c;
    }
}

void CStoreLine2::calc2() { CalcLine(m_pClasses); }

CLineIterator::CLineIterator(CStoreLine* store) : m_pStore(store) { m_pStore->calc(); }

bool CLineIterator::IsNext()
{
    if (m_pStore->current() != nullptr)
        return true;
    m_pStore->end();
    return false;
}

void CLineIterator::Next()
{
    if (m_pStore->is_full())
        m_pStore->calc();
    else
        m_pStore->clear_current();
}

} // namespace Ip
} // namespace Qor
