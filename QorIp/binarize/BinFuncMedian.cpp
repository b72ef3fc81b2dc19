// The median slice.
#include "QorIp/binarize/BinFuncMedian.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "QorIp/core/IpError.h"

using namespace Qor::Ip;

namespace {

constexpr long kKeptLines = 8;
constexpr long kRadius = 4;
constexpr long kSide = 2 * kRadius + 1; // 9 columns, 9 lines
constexpr long kMinWidth = kSide;
constexpr std::size_t kWindow = kSide * kSide;
constexpr std::size_t kMedianIndex = kWindow / 2; // the 41st of 81
// Store of a library-wide object before its first page.
constexpr long kInitialLineBytes = 50;

} // namespace

CBFuncMedian::CBFuncMedian()
{
    m_pKeepingLines.reset(IpAllocBytes(kKeptLines * kInitialLineBytes));
    if (m_pKeepingLines) {
        m_lKeepSize = kKeptLines * kInitialLineBytes;
        m_lKeepLine = kInitialLineBytes;
    }
}

void CBFuncMedian::NewStore(long lineBytes)
{
    const long need = kKeptLines * lineBytes;
    // The store only grows: from the first 400 bytes, 40-byte lines need 320 and reuse it,
    // 100-byte lines need 800 and get a new one.
    if (need > m_lKeepSize || !m_pKeepingLines) {
        IpBytes store(IpAllocBytes(static_cast<std::size_t>(need), false));
        if (!store)
            IpRaise(IP_ERROR_NOMEMORY);
        // The old store and its sizes give way only once the new one is there, so a failed request
        // leaves them as they were.
        m_pKeepingLines = std::move(store);
        m_lKeepSize = need;
    }
    std::memset(m_pKeepingLines.get(), 0, static_cast<std::size_t>(need));
    m_lKeepLine = lineBytes;
}

void CBFuncMedian::FitStore()
{
    if (m_lKeepLine == m_lSrcSync && m_pKeepingLines)
        return;
    NewStore(m_lSrcSync);
    // From count 0 the next eight lines take the fixed slice, which keeps MedianLine off the
    // cleared store until it holds eight real lines.
    m_lLineCount = 0;
    m_lSlice = m_lFirstSlice;
}

int CBFuncMedian::Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info)
{
    if (info->lLineCount == 0)
        NewStore(src->lSync);
    CBFunc::Start(dst, src, info);
    FitStore();
    return 1;
}

int CBFuncMedian::Line(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* /*info*/)
{
    SetDst(dst);
    SetSrc(src);
    FitStore();
    Line();
    return 1;
}

void CBFuncMedian::Line()
{
    const unsigned long n = static_cast<unsigned long>(m_lLineCount);
    if (m_lLineCount < kKeptLines || m_lWidth < kMinWidth)
        SliceLine(m_pSrc, m_pDst, m_lWidth, m_lSlice);
    else
        MedianLine();
    unsigned char* slot = m_pKeepingLines.get() + (n % kKeptLines) * m_lKeepLine;
    std::memcpy(slot, m_pSrc, static_cast<std::size_t>(m_lKeepLine));
    NextLine();
}

void CBFuncMedian::MedianLine()
{
    const unsigned char* rows[kSide];
    // The rows come in slot order, not by age, which makes no difference to a median.
    for (long k = 0; k < kKeptLines; ++k)
        rows[k] = m_pKeepingLines.get() + k * m_lKeepLine;
    rows[kKeptLines] = m_pSrc;

    const long width = m_lWidth;
    std::memset(m_pDst, 0, static_cast<std::size_t>((width + 7) / 8));
    std::array<unsigned char, kWindow> window;
    long centre = -1;
    int slice = 0;
    for (long x = 0; x < width; ++x) {
        // For width 20 the centres run from 4 to 15, so pixels 0 to 4 share one window; under nine
        // pixels no centre would fit, hence the width check in Line.
        const long c = std::min(std::max(x, kRadius), width - 1 - kRadius);
        if (c != centre) {
            centre = c;
            std::size_t i = 0;
            for (const unsigned char* row : rows)
                for (long col = c - kRadius; col <= c + kRadius; ++col)
                    window[i++] = row[col];
            // Only the middle value has to be in place, so a full sort is not needed.
            std::nth_element(window.begin(), window.begin() + kMedianIndex, window.end());
            slice = window[kMedianIndex];
        }
        // A pixel equal to the median is white, so an even area comes out white however dark it
        // is.
        if (m_pSrc[x] < slice)
            m_pDst[x >> 3] |= static_cast<unsigned char>(0x80u >> (x & 7));
    }
}
