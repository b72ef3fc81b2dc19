#include "llipm/geometry/CutOut.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "llipm/framework/ImageCheck.h"
#include "llipm/calibration/Shading.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

const std::initializer_list<ImageFormat> kPages = {{8, 1, IMG_ORDER_PIXEL}, {8, 3, IMG_ORDER_PIXEL}};

// Offsets and sizes far beyond any image behave like these, and the
// arithmetic on them cannot overflow.
constexpr long kFar = 1L << 40;

long Near(long v) { return std::min(std::max(v, -kFar), kFar); }

// The part of the window that reaches the canvas: cols x rows pixels from
// (x, y) of the page to (dx, dy) of the canvas; cols or rows of 0 when
// nothing does.
struct Landing {
    long x, y, dx, dy, cols, rows;
};

// Cuts the window to the page and to the canvas on every side.
Landing Land(const CCutOut::INFO& info, long pageWidth, long pageHeight, long canvasWidth, long canvasHeight)
{
    long x = Near(info.lSrcXOffset);
    long y = Near(info.lSrcYOffset);
    long w = Near(info.lSrcWidth);
    long h = Near(info.lSrcHeight);
    long dx = Near(info.lDstXOffset);
    long dy = Near(info.lDstYOffset);
    long cw = w;
    long ch = h;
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
    cw = std::min(cw, canvasWidth - dx);
    ch = std::min(ch, canvasHeight - dy);
    w = std::max(0L, std::min(w, pageWidth - x));
    h = std::max(0L, std::min(h, pageHeight - y));
    return Landing{x, y, dx, dy, std::min(std::max(cw, 0L), w), std::min(std::max(ch, 0L), h)};
}

// The copy writes every pixel of a canvas of these sizes.
bool Covers(const Landing& l, long canvasWidth, long canvasHeight)
{
    return l.dx == 0 && l.dy == 0 && l.cols == canvasWidth && l.rows == canvasHeight;
}

// Whether the platen colour must be painted before the copy.  A pixel-order
// canvas the copy covers would lose every painted pixel; a line-order (gray)
// canvas still goes to the painter, which replaces it by a pixel-order one.
bool NeedsPainting(const CCutOut::INFO& info, const tagIMAGEINFO& canvas, const Landing& l)
{
    return info.pShading != nullptr &&
           !(canvas.ulRGBOrder == IMG_ORDER_PIXEL && Covers(l, canvas.lWidth, canvas.lHeight));
}

// Equal records but for the buffer.
bool SameLayout(const tagIMAGEINFO& a, const tagIMAGEINFO& b)
{
    return a.ulSize == b.ulSize && a.lXpos == b.lXpos && a.lYpos == b.lYpos && a.lWidth == b.lWidth &&
           a.lHeight == b.lHeight && a.lSync == b.lSync && a.tImageSize == b.tImageSize && a.lBps == b.lBps &&
           a.lSpp == b.lSpp && a.ulRGBOrder == b.ulRGBOrder && a.lXResolution == b.lXResolution &&
           a.lYResolution == b.lYResolution;
}

// Clears every byte of a pixel-order canvas of this geometry outside the
// landing rectangle: whole lines above and below it, the margins left and
// right of it on its lines.  Together with the copy every byte is written.
void ClearAround(const tagIMAGEINFO& canvas, const Landing& l)
{
    const std::size_t sync = static_cast<std::size_t>(canvas.lSync);
    const long top = std::min(l.dy, canvas.lHeight);
    const long bottom = std::min(l.rows > 0 && l.cols > 0 ? l.dy + l.rows : top, canvas.lHeight);
    unsigned char* base = canvas.lpImage;
    if (top > 0)
        std::memset(base, 0, sync * static_cast<std::size_t>(top));
    const std::size_t left = static_cast<std::size_t>(l.dx * canvas.lSpp);
    const std::size_t right = std::min(sync, static_cast<std::size_t>((l.dx + l.cols) * canvas.lSpp));
    for (long y = top; y < bottom; ++y) {
        unsigned char* line = base + static_cast<std::size_t>(y) * sync;
        std::memset(line, 0, left);
        std::memset(line + right, 0, sync - right);
    }
    if (bottom < canvas.lHeight)
        std::memset(base + static_cast<std::size_t>(bottom) * sync, 0,
                    sync * static_cast<std::size_t>(canvas.lHeight - bottom));
}

} // namespace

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
    if (m_info.lDstWidth <= 0 || m_info.lDstHeight < 0 || in.lSpp <= 0 || m_info.lDstWidth > kFar / in.lSpp)
        return RTN_PAR;
    const long sync = in.lSpp * m_info.lDstWidth;
    const tagIMAGEINFO record = {
        sizeof(tagIMAGEINFO),
        nullptr,
        0,
        0,
        m_info.lDstWidth,
        m_info.lDstHeight,
        sync,
        static_cast<unsigned long>(CImg::calcSize(sync, m_info.lDstHeight, in.lSpp, in.ulRGBOrder)),
        in.lBps,
        in.lSpp,
        in.ulRGBOrder,
        in.lXResolution,
        in.lYResolution};
    // A canvas the copy fills entirely needs no clearing; when it would
    // also be the page itself, byte for byte, the page stays as it is.  A
    // canvas that is not painted has only its margins cleared, not the
    // bytes the copy writes anyway.
    bool covered = false;
    bool marginsOnly = false;
    Landing l{};
    if (!page.isNull() && CheckImage(page, kPages) == RTN_OK) {
        l = Land(m_info, in.lWidth, in.lHeight, record.lWidth, record.lHeight);
        covered = Covers(l, record.lWidth, record.lHeight);
        const bool painted = NeedsPainting(m_info, record, l);
        if (covered && l.x == 0 && l.y == 0 && SameLayout(in, record) && !painted)
            return RTN_OK;
        marginsOnly = !covered && !painted;
    }
    try {
        CImg canvas;
        const bool uncleared = covered || marginsOnly;
        if (!(uncleared ? canvas.createImgUncleared(&record) : canvas.createImg(&record)))
            return RTN_PAR;
        if (canvas.isNull())
            return RTN_NOMEM;
        if (marginsOnly)
            ClearAround(*static_cast<const tagIMAGEINFO*>(canvas), l);
        const RTN r = CutOutCore(&canvas, &page);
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
    const tagIMAGEINFO& src = *static_cast<const tagIMAGEINFO*>(*page);
    const Landing l = Land(m_info, src.lWidth, src.lHeight, static_cast<const tagIMAGEINFO*>(*canvas)->lWidth,
                           static_cast<const tagIMAGEINFO*>(*canvas)->lHeight);
    if (NeedsPainting(m_info, *static_cast<const tagIMAGEINFO*>(*canvas), l))
        m_info.pShading->fixPlatenImage(*canvas); // a refusal leaves the canvas black

    // The painter may have replaced the canvas.
    const tagIMAGEINFO& dst = *static_cast<const tagIMAGEINFO*>(*canvas);
    const long bytes = src.lSpp * l.cols;
    if (l.rows <= 0 || bytes <= 0)
        return RTN_OK;
    const unsigned char* from = src.lpImage + l.y * src.lSync + l.x * src.lSpp;
    unsigned char* to = dst.lpImage + l.dy * dst.lSync + l.dx * dst.lSpp;
    for (long r = 0; r < l.rows; ++r)
        std::memcpy(to + r * dst.lSync, from + r * src.lSync, static_cast<std::size_t>(bytes));
    return RTN_OK;
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
