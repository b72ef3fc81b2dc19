/*
 * Collects the bands of a page and joins them into one image. PushBack admits a band that fits the
 * first one and keeps the page's format, total height and total size in m_info. SpliceAndPopAll
 * uses that record to allocate the page, lays the bands into it in the order they were pushed, and
 * clears the list.
 */
#include "llipm/framework/ImgList.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "QorIp/core/QorLogger.h"

namespace Qor {
namespace LLiPm {

namespace {

bool IsJpeg(unsigned long order) { return order > 2; }

tagIMAGEINFO EmptyRecord()
{
    tagIMAGEINFO info = {};
    info.ulSize = sizeof(tagIMAGEINFO);
    return info;
}

// Whether band can join a page whose first band is first.
bool SameFormat(const tagIMAGEINFO& first, const tagIMAGEINFO& band)
{
    // Height is left out on purpose of the comparison: bands may differ in it, and PushBack adds
    // the heights up.
    if (band.lBps != first.lBps || band.lSpp != first.lSpp || band.lWidth != first.lWidth ||
        band.lSync != first.lSync || band.lXResolution != first.lXResolution || band.lYResolution != first.lYResolution)
        return false;
    if (IsJpeg(band.ulRGBOrder) != IsJpeg(first.ulRGBOrder))
        return false;
    return band.lSpp != 3 || band.ulRGBOrder == first.ulRGBOrder;
}

// Bytes of the lines of a raw band; 0 when the record names none.
unsigned long LineBytes(const tagIMAGEINFO& band)
{
    long size = CImg::calcSize(band.lSync, band.lHeight, band.lSpp, band.ulRGBOrder);
    return size > 0 ? static_cast<unsigned long>(size) : 0;
}

} // namespace

CImgList::CImgList() : m_info(EmptyRecord()) {}

CImgList::~CImgList() { PopAll(); }

RTN CImgList::PushBack(CImg& band)
{
    if (band.isNull())
        return RTN_OK;
    const tagIMAGEINFO& in = *static_cast<const tagIMAGEINFO*>(band);
    const bool first = m_listImg.empty();
    if (!first && !SameFormat(m_info, in))
        return RTN_PAR;
    if (in.lHeight < 0 && !IsJpeg(in.ulRGBOrder))
        return RTN_PAR;
    // An empty list starts from zero whatever m_info holds, because SpliceAndPopAll clears the
    // list but leaves the old totals in place.
    const long base_height = first ? 0 : m_info.lHeight;
    const unsigned long base_size = first ? 0 : m_info.tImageSize;
    long height;
    unsigned long size;
    if (__builtin_add_overflow(base_height, in.lHeight, &height) ||
        __builtin_add_overflow(base_size, in.tImageSize, &size))
        return RTN_PAR;

    std::unique_ptr<CImg> node(Ip::IpNewNoThrow<CImg>());
    if (!node)
        return RTN_NOMEM;
    try {
        // The empty slot is added before m_info or band changes, so running out of memory leaves
        // the page and the caller's band as they were.
        m_listImg.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
    // in refers to band's own record, so its fields are copied before attachImg works on band.
    if (first) {
        m_info = EmptyRecord();
        m_info.lXpos = in.lXpos;
        m_info.lYpos = in.lYpos;
        m_info.lWidth = in.lWidth;
        m_info.lSync = in.lSync;
        m_info.lBps = in.lBps;
        m_info.lSpp = in.lSpp;
        m_info.ulRGBOrder = in.ulRGBOrder;
        m_info.lXResolution = in.lXResolution;
        m_info.lYResolution = in.lYResolution;
    }
    m_info.lHeight = height;
    m_info.tImageSize = size;
    node->attachImg(band);
    m_listImg.back() = std::move(node);
    return RTN_OK;
}

void CImgList::SpliceAndPopAll(CImg& page)
{
    if (m_listImg.empty()) {
        QorLogger::writeLog("CImgList::SpliceAndPopAll unexpected case. m_listImg.empty()");
        return;
    }
    // A single band becomes the page as it is, without a joined buffer or a copy.
    if (m_listImg.size() == 1) {
        page.attachImg(*m_listImg.front());
        m_listImg.clear();
        return;
    }

    CImg joined;
    const bool jpeg = IsJpeg(m_info.ulRGBOrder);
    if (jpeg) {
        joined.createJpg(m_info.lWidth, m_info.lBps, m_info.lSpp, m_info.lXResolution, m_info.lYResolution,
                         m_info.tImageSize);
    } else {
        tagIMAGEINFO record = m_info;
        long size = CImg::calcSize(m_info.lSync, m_info.lHeight, m_info.lSpp, m_info.ulRGBOrder);
        // The size is computed from the lines and not taken from the summed buffer sizes, since a
        // band's buffer may cover less than its lines.
        record.tImageSize = size > 0 ? static_cast<unsigned long>(size) : 0;
        joined.createImgUncleared(&record);
    }
    // Thrown before the list is touched, so the bands are still held.
    if (joined.isNull())
        throw std::bad_alloc();

    tagIMAGEINFO* out = joined;
    unsigned char* dst = out->lpImage;
    unsigned long room = out->tImageSize;
    for (const std::unique_ptr<CImg>& item : m_listImg) {
        const tagIMAGEINFO& band = *static_cast<const tagIMAGEINFO*>(*item);
        // A JPEG piece is its whole stream; a raw band owns the room of its
        // lines, of which its buffer may cover less (callers shorten records
        // in place) but never more.
        unsigned long slot = std::min(jpeg ? band.tImageSize : LineBytes(band), room);
        // A band whose lines need 1000 bytes but whose buffer has 800 gets 800 copied and 200
        // zeroed, so the next band still starts at its proper line. Capping slot at room keeps the
        // writes inside the page.
        unsigned long copied = std::min(band.tImageSize, slot);
        std::memcpy(dst, band.lpImage, copied);
        std::memset(dst + copied, 0, slot - copied);
        dst += slot;
        room -= slot;
    }
    // Clears what the bands did not fill, as the raw page was created uncleared.
    std::memset(dst, 0, room);
    page.attachImg(joined);
    m_listImg.clear();
}

void CImgList::PopAll()
{
    m_listImg.clear();
    m_info = EmptyRecord();
}

} // namespace LLiPm
} // namespace Qor
