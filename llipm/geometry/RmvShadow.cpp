/*
 * Turns the stored margins and page length into a cut height and an edge line, then has the
 * library repaint the pixels in place. setInfo checks and keeps the record that RmvShadow later
 * reads, so it belongs before IP. Pages of another format pass through untouched.
 */
#include "llipm/geometry/RmvShadow.h"

#include <algorithm>
#include <cstring>

#include "llipm/framework/ImageCheck.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

// Margins and lengths far beyond any page behave like these, and their sum
// cannot overflow.
constexpr long kFar = 1L << 40;

// Three clamped values add up to at most 3 * 2^40, which fits the 64-bit long that kFar itself
// needs.
long Near(long v) { return std::min(std::max(v, -kFar), kFar); }

} // namespace

CRmvShadow::CRmvShadow(RemoveShadowFunc remover) : m_remover(remover), m_info{} {}

CRmvShadow::~CRmvShadow() = default;

const char* CRmvShadow::getName() const { return "RmvShadow"; }

RTN CRmvShadow::IP(CImg& image) { return RmvShadow(image); }
RTN CRmvShadow::IPFirst(CImg&) { return RTN_NOSPT; }
RTN CRmvShadow::IPMiddle(CImg&) { return RTN_NOSPT; }
RTN CRmvShadow::IPLast(CImg&) { return RTN_NOSPT; }

RTN CRmvShadow::setInfo(CImg&, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    unsigned long size;
    std::memcpy(&size, record, sizeof(size));
    if (size != sizeof(INFO))
        return RTN_PAR;
    // Filled locally first, so a refused length leaves the earlier settings in force.
    INFO given;
    std::memcpy(&given, record, sizeof(given));
    if (given.lLength <= 0)
        return RTN_PAR;
    m_info = given;
    return RTN_OK;
}

RTN CRmvShadow::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CRmvShadow::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CRmvShadow::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CRmvShadow::RmvShadow(CImg& page)
{
    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(page);
    // The library takes 8-bit pixel-order pages; it leaves any other alone.
    const bool readable =
        !page.isNull() && info.lBps == 8 && info.ulRGBOrder == IMG_ORDER_PIXEL && (info.lSpp == 1 || info.lSpp == 3);
    if (!readable || m_remover == nullptr)
        return RTN_OK;
    if (CheckImage(page, {{8, 1, IMG_ORDER_PIXEL}, {8, 3, IMG_ORDER_PIXEL}}) != RTN_OK)
        return RTN_PAR;

    // Only the low byte decides: 0x100 counts as not set.
    const bool top = (m_info.bShadowAtTop & 0xFF) != 0;
    const long topMargin = Near(m_info.lTopMargin);
    const long length = Near(m_info.lLength);
    // Margins of 10 and 20 around a length of 3000 cover 3030 lines; a negative sum becomes 0.
    const long covered = std::max(0L, topMargin + length + Near(m_info.lBottomMargin));

    // The height is cut in a copy, so the page keeps its own, while the copied record still refers
    // to the same pixels.
    tagQORIMAGEINFO view;
    static_assert(sizeof(view) == sizeof(info), "image records differ in size");
    std::memcpy(&view, &info, sizeof(view));
    view.lHeight = std::min(info.lHeight, covered);

    tagREMOVE_SHADOW_INFO request{};
    request.ulSize = sizeof(request);
    request.bFront = top ? 1 : 0;
    request.lEdgeLine = top ? topMargin : topMargin + length;
    m_remover(&view, &request); // a page without a usable edge stays as it is
    return RTN_OK;
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
