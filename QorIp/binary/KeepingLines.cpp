// The held lines of the band-wise filters.
#include "QorIp/binary/KeepingLines.h"

#include <cstring>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

using namespace Qor::Ip;

CKeepingLines::~CKeepingLines() = default;

// Counting no image as 0 lines lets callers add the result without a test for null.
long CKeepingLines::Lines() const { return m_pKeepingLines ? m_pKeepingLines->Info()->lHeight : 0; }

bool CKeepingLines::Agrees(const tagQORIMAGEINFO& image) const
{
    if (!m_pKeepingLines)
        return true;
    const tagQORIMAGEINFO& held = *m_pKeepingLines->Info();
    return held.lWidth == image.lWidth && held.lSync == image.lSync && held.lBps == image.lBps &&
           held.lSpp == image.lSpp && held.ulRGBOrder == image.ulRGBOrder;
}

void CKeepingLines::PushBack(const tagQORIMAGEINFO& image)
{
    if (image.lHeight <= 0)
        return;
    IpAssert(Agrees(image), "held lines agree with the image");
    const long held = Lines();
    auto joined = IpMakeUnique<CImageInfo>(image.lWidth, image.lSync, held + image.lHeight, image.lBps, image.lSpp,
                                           image.ulRGBOrder);
    unsigned char* to = joined->Info()->lpImage;
    if (to == nullptr)
        IpRaise(IP_ERROR_NOMEMORY);
    // Agreement on geometry gives old and new lines one stride, so each part is copied as a single
    // block.
    const std::size_t stride = static_cast<std::size_t>(IpLineStride(image));
    if (held > 0)
        std::memcpy(to, m_pKeepingLines->Info()->lpImage, static_cast<std::size_t>(held) * stride);
    std::memcpy(to + static_cast<std::size_t>(held) * stride, image.lpImage,
                static_cast<std::size_t>(image.lHeight) * stride);
    m_pKeepingLines = std::move(joined);
}

void CKeepingLines::PopFront(tagQORIMAGEINFO& dst)
{
    const long n = dst.lHeight;
    const long held = Lines();
    IpAssert(n >= 0 && n <= held, "dst.lHeight <= held lines");
    if (n == 0)
        return;
    IpAssert(Agrees(dst), "held lines agree with the image");
    tagQORIMAGEINFO& rec = *m_pKeepingLines->Info();
    const std::size_t stride = static_cast<std::size_t>(IpLineStride(rec));
    std::memcpy(dst.lpImage, rec.lpImage, static_cast<std::size_t>(n) * stride);
    // Dropping the image makes rec dangle, so this case must return before the code below uses it.
    if (n == held) {
        m_pKeepingLines.reset();
        return;
    }
    std::memmove(rec.lpImage, rec.lpImage + static_cast<std::size_t>(n) * stride,
                 static_cast<std::size_t>(held - n) * stride);
    m_pKeepingLines->SetHeight(held - n);
}
