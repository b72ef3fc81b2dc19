/*
 * Copies a rectangle of an 8-bit page onto a new canvas of the requested size and makes that
 * canvas the page. setInfo stores the request, IP hands the page to CutOut, which checks the
 * request and creates the canvas, and CutOutCore clips the rectangle and copies its rows. The
 * filter handles whole pages: the calls for a page in parts answer RTN_NOSPT.
 */
#include "llipm/CutOut.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "llipm/ImageCheck.h"
#include "llipm/Shading.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

const std::initializer_list<ImageFormat> kPages = {{8, 1, IMG_ORDER_PIXEL}, {8, 3, IMG_ORDER_PIXEL}};

// Offsets and sizes far beyond any image behave like these, and the
// arithmetic on them cannot overflow.
constexpr long kFar = 1L << 40;

long Near(long v) { return std::min(std::max(v, -kFar), kFar); }

} // namespace

// The zeroed request has destination height 0, which CutOut takes as nothing to do.
CCutOut::CCutOut() : m_info{} {}

CCutOut::~CCutOut() = default;

const char* CCutOut::getName() const { return "CutOut"; }

RTN CCutOut::IP(CImg& image) { return CutOut(image); }
RTN CCutOut::IPFirst(CImg&) { return RTN_NOSPT; }
RTN CCutOut::IPMiddle(CImg&) { return RTN_NOSPT; }
RTN CCutOut::IPLast(CImg&) { return RTN_NOSPT; }

RTN CCutOut::setInfo(CImg&, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    unsigned long size;
    std::memcpy(&size, record, sizeof(size));
    if (size != sizeof(INFO))
        return RTN_PAR;
    // This copies the pShading pointer, not its object, which must still exist when IP runs.
    std::memcpy(&m_info, record, sizeof(m_info));
    return RTN_OK;
}

RTN CCutOut::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CCutOut::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CCutOut::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CCutOut::CutOut(CImg& page)
{
    const tagIMAGEINFO& in = *static_cast<const tagIMAGEINFO*>(page);
    if (in.lBps != 8)
        return RTN_PAR;
    if (m_info.lDstHeight == 0)
        return RTN_OK;
    if (m_info.lSrcXOffset < 0 || m_info.lSrcYOffset < 0)
        return RTN_PAR;
    try {
        CImg canvas;
        // lSpp is checked before it divides, and the limit on the width keeps lSpp * lDstWidth
        // from overflowing.
        if (m_info.lDstWidth <= 0 || m_info.lDstHeight < 0 || in.lSpp <= 0 || m_info.lDstWidth > kFar / in.lSpp ||
            !canvas.createImg(m_info.lDstWidth, m_info.lDstHeight, in.lSpp * m_info.lDstWidth, in.lBps, in.lSpp,
                              in.ulRGBOrder, in.lXResolution, in.lYResolution))
            return RTN_PAR;
        if (canvas.isNull())
            return RTN_NOMEM;
        const RTN r = CutOutCore(&canvas, &page);
        // The page is replaced only after a successful copy, so an error leaves its old image in
        // place.
        if (r == RTN_OK)
            page.attachImg(canvas);
        return r;
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
}

RTN CCutOut::CutOutCore(CImg* canvas, CImg* page)
{
    if (canvas == nullptr || page == nullptr || page->isNull() || canvas->isNull() ||
        CheckImage(*page, kPages) != RTN_OK || CheckImage(*canvas, kPages) != RTN_OK)
        return RTN_PAR;
    if (static_cast<const tagIMAGEINFO*>(*page)->lSpp != static_cast<const tagIMAGEINFO*>(*canvas)->lSpp ||
        m_info.lSrcXOffset < 0 || m_info.lSrcYOffset < 0)
        return RTN_PAR;
    // This must precede the copy, which then overwrites the part of the canvas it covers.
    if (m_info.pShading != nullptr)
        m_info.pShading->fixPlatenImage(*canvas); // a refusal leaves the canvas black

    const tagIMAGEINFO& src = *static_cast<const tagIMAGEINFO*>(*page);
    const tagIMAGEINFO& dst = *static_cast<const tagIMAGEINFO*>(*canvas);

    long x = Near(m_info.lSrcXOffset);
    long y = Near(m_info.lSrcYOffset);
    long w = Near(m_info.lSrcWidth);
    long h = Near(m_info.lSrcHeight);
    long dx = Near(m_info.lDstXOffset);
    long dy = Near(m_info.lDstYOffset);
    long cw = w;
    long ch = h;
    // A negative landing column cuts columns off the left of the rectangle: x 5, w 100 and dx -10
    // become x 15, cw 90 and dx 0.
    if (dx < 0) {
        x -= dx;
        cw = w + dx;
        dx = 0;
    }
    if (dy < 0) {
        y -= dy;
        ch = h + dy;
        dy = 0;
    }
    // Whatever the landing point, the copy stays on the canvas.
    cw = std::min(cw, dst.lWidth - dx);
    ch = std::min(ch, dst.lHeight - dy);
    // x is already shifted here: on a page 60 wide, x 15 leaves w 45, and the smaller of cw and w
    // is copied.
    w = std::max(0L, std::min(w, src.lWidth - x));
    h = std::max(0L, std::min(h, src.lHeight - y));

    const long rows = std::min(std::max(ch, 0L), h);
    const long bytes = src.lSpp * std::min(std::max(cw, 0L), w);
    // A rectangle that misses the page or the canvas is no error; CutOut still installs the
    // canvas, without copied pixels.
    if (rows <= 0 || bytes <= 0)
        return RTN_OK;
    const unsigned char* from = src.lpImage + y * src.lSync + x * src.lSpp;
    unsigned char* to = dst.lpImage + dy * dst.lSync + dx * dst.lSpp;
    for (long r = 0; r < rows; ++r)
        std::memcpy(to + r * dst.lSync, from + r * src.lSync, static_cast<std::size_t>(bytes));
    return RTN_OK;
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
