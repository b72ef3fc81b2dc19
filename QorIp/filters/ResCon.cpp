// Area-average reduction and its fringe-correcting variants.
#include "QorIp/filters/ResCon.h"

#include <algorithm>
#include <memory>

#include "QorIp/core/CheckedMath.h"
#include "QorIp/core/IpLayout.h"

namespace Qor {
namespace Ip {

namespace {

constexpr long kPixelBytes = 3;

} // namespace

CQorResCon::CQorResCon()
{
    m_rec.ulSize = kQorImageInfoSize;
    m_rec.lBps = 8;
    m_rec.lSpp = 3;
}

CQorResCon::~CQorResCon() = default;

void CQorResCon::init(long width, long height, long xdpi, long ydpi, long outXdpi, long outYdpi)
{
    if (xdpi < 1 || ydpi < 1 || outXdpi > xdpi || outYdpi > ydpi)
        throw kResConBadResolution;
    // Sizes come from callers' records: the layout limits hold before any
    // product, and a product that does not fit is a resolution we refuse.
    if (width > kIpMaxDimension || height > kIpMaxDimension)
        throw kResConBadResolution;
    long xScaled = 0;
    long yScaled = 0;
    if (!CheckedMul(width, outXdpi, xScaled) || !CheckedMul(height, outYdpi, yScaled))
        throw kResConBadResolution;
    const long outWidth = xScaled / xdpi;
    const long outHeight = yScaled / ydpi;
    if (outWidth <= 0 || outHeight <= 0)
        throw kSpreadCountEmptyTable;
    if (IpSizeRule(outWidth * kPixelBytes, outHeight, 1, kOrderInterleaved) >
        static_cast<unsigned long>(kIpMaxImageBytes))
        throw kResConBadResolution;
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
    m_buffer.assign(m_rec.tImageSize, 0);
    m_rec.lpImage = m_buffer.data();
    m_lWritten = 0;
    m_sum.assign(static_cast<std::size_t>(m_rec.lSync), 0);
    m_count.assign(static_cast<std::size_t>(m_rec.lSync), 0);
}

void CQorResCon::ResolutionConvertX(const unsigned char* line, long width)
{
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

void CQorResCon::ReduceLine(const unsigned char* line, long width)
{
    if (full() || m_yCursor >= m_ySpread.size())
        return;
    ResolutionConvertX(line, width);
    if (m_ySpread[m_yCursor] != 0) {
        unsigned char* out = m_buffer.data() + m_lWritten * m_rec.lSync;
        for (long k = 0; k < m_rec.lSync; ++k) {
            if (m_count[static_cast<std::size_t>(k)] != 0)
                out[k] = static_cast<unsigned char>(m_sum[static_cast<std::size_t>(k)] /
                                                    m_count[static_cast<std::size_t>(k)]);
        }
        std::fill(m_sum.begin(), m_sum.end(), 0);
        std::fill(m_count.begin(), m_count.end(), 0);
        ++m_lWritten;
    }
    ++m_yCursor;
}

void CQorResCon::image(const tagQORIMAGEINFO* band)
{
    if (band == nullptr)
        return;
    for (long y = 0; y < band->lHeight && !full(); ++y)
        ReduceLine(band->lpImage + y * band->lSync, band->lWidth);
}

void CQorResCon::getResultImage(tagQORIMAGEINFO& record, IpVector<unsigned char>& buffer)
{
    buffer.swap(m_buffer);
    record = m_rec;
}

template <class Store> void CQorResConStored<Store>::image(const tagQORIMAGEINFO* band)
{
    std::unique_ptr<CLineIterator> it(m_store.set_partialImage(band));
    if (!it)
        return;
    while (it->IsNext()) {
        ReduceLine(it->ptr(), it->width());
        it->Next();
    }
}

template class CQorResConStored<CStoreLine>;
template class CQorResConStored<CStoreLine2>;

} // namespace Ip
} // namespace Qor
