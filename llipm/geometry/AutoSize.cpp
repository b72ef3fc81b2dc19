/*
 * Crops a page in two steps: setInfo stores a copy of the rectangle, and IP then cuts it out
 * through AutoSize. The lines are copied into a new image that is attached to the caller's image
 * last, so a return before that leaves the page as it was. The rectangle stays in the filter for
 * later pages until setInfo accepts another record.
 */
#include "llipm/geometry/AutoSize.h"

#include <algorithm>
#include <cstring>

#include "llipm/framework/ImageCheck.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr long kColorSpp = 3;

} // namespace

CAutoSize::CAutoSize() : m_info{} {}
CAutoSize::~CAutoSize() = default;

const char* CAutoSize::getName() const { return "AutoSize"; }

RTN CAutoSize::setInfo(CImg& image, void* record)
{
    const INFO* info = static_cast<const INFO*>(record);
    if (info == nullptr)
        return RTN_OK;
    // Tested before the record's size, so a 1-bit image gives RTN_NOSPT even with a record of the
    // wrong size.
    if (static_cast<const tagIMAGEINFO*>(image)->lBps == 1)
        return RTN_NOSPT;
    if (info->ulSize != kAutoSizeInfoSize)
        return RTN_PAR;
    m_info = *info;
    return RTN_OK;
}

RTN CAutoSize::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }

RTN CAutoSize::setInfoMiddle(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

RTN CAutoSize::setInfoLast(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

RTN CAutoSize::AutoSize(CImg& image)
{
    const tagIMAGEINFO& src = *static_cast<const tagIMAGEINFO*>(image);
    if (image.isNull())
        return RTN_OK;
    if (src.lBps == 1 || src.lBps == 4)
        return RTN_NOSPT; // columns that do not start on a byte
    if (CheckImage(image, {{8, 1, IMG_ORDER_PIXEL},
                           {16, 1, IMG_ORDER_PIXEL},
                           {8, kColorSpp, IMG_ORDER_PIXEL},
                           {16, kColorSpp, IMG_ORDER_PIXEL},
                           {8, kColorSpp, IMG_ORDER_LINE},
                           {16, kColorSpp, IMG_ORDER_LINE}}) != RTN_OK)
        return RTN_PAR;

    const long left = std::max<long>(0, m_info.lLeft);
    const long top = std::max<long>(0, m_info.lTop);
    if (src.lWidth < left || src.lHeight < top)
        return RTN_PAR;
    // The width counts from the clamped left: lLeft -10 and lWidth 100 on a page 80 wide keep
    // columns 0 to 79. A left equal to the page width passes the test above and ends below, with
    // right equal to left.
    const long right = std::min<long>(src.lWidth, left + m_info.lWidth);
    const long bottom = std::min<long>(src.lHeight, top + m_info.lHeight);
    if (right <= left || bottom <= top)
        return RTN_PAR;

    const bool planar = src.ulRGBOrder == IMG_ORDER_LINE;
    tagIMAGEINFO record = src;
    // Copied from the page, the record would otherwise still carry the pointer to the page's own
    // pixels.
    record.lpImage = nullptr;
    record.lWidth = right - left;
    record.lHeight = bottom - top;
    record.lSync = CImg::calcMinSync(record.lWidth, src.lBps, src.lSpp, src.ulRGBOrder);
    record.tImageSize =
        static_cast<unsigned long>(CImg::calcSize(record.lSync, record.lHeight, src.lSpp, src.ulRGBOrder));
    CImg cropped;
    if (!cropped.createImgUncleared(&record))
        return RTN_PAR;
    if (cropped.isNull())
        return RTN_NOMEM;

    // Plane lines per page line, and the bytes before column left in one.
    const long planes = planar ? src.lSpp : 1;
    // For left 10 in 16-bit colour this is 60 bytes in pixel order and 20 in line order, where a
    // line holds one colour only.
    const long skip = (planar ? 1 : src.lSpp) * (src.lBps / 8) * left;
    const tagIMAGEINFO& dst = *static_cast<const tagIMAGEINFO*>(cropped);
    for (long y = 0; y < dst.lHeight; ++y)
        for (long s = 0; s < planes; ++s)
            std::memcpy(dst.lpImage + (y * planes + s) * dst.lSync,
                        src.lpImage + ((top + y) * planes + s) * src.lSync + skip, static_cast<size_t>(dst.lSync));
    image.attachImg(cropped);
    return RTN_OK;
}

RTN CAutoSize::IP(CImg& image) { return AutoSize(image); }

RTN CAutoSize::IPFirst(CImg& /*image*/) { return RTN_NOSPT; }

RTN CAutoSize::IPMiddle(CImg& /*image*/) { return RTN_NOSPT; }

RTN CAutoSize::IPLast(CImg& /*image*/) { return RTN_NOSPT; }

} // namespace LLiPm
} // namespace Qor
