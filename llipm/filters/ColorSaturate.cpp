/*
 * Sends a whole 8-bit page through a single call of the library's saturation function and turns
 * its answer into an RTN code. IP hands the one-shot command to ColorSaturate, which checks the
 * page, fills a request and calls the stored function pointer. No setting is kept, so IP needs no
 * setInfo before it.
 */
#include "llipm/filters/ColorSaturate.h"

#include <cstdint>
#include <cstring>

#include "llipm/framework/ImageCheck.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

// The library's answers that the step tells apart.
constexpr long kSaturationOk = 0;
constexpr long kSaturationNoMemory = 8;
// The library's own edge threshold for this step, and its default level.
constexpr long kEdgeThreshold = 15;
constexpr long kDefaultLevel = -1;

} // namespace

CColorSaturate::CColorSaturate(ColorSaturationFunc saturator) : m_saturator(saturator) {}

CColorSaturate::~CColorSaturate() = default;

const char* CColorSaturate::getName() const { return "ColorSaturate"; }

RTN CColorSaturate::IP(CImg& image) { return ColorSaturate(image, static_cast<int>(COLORSAT_ONESHOT)); }
RTN CColorSaturate::IPFirst(CImg&) { return RTN_NOSPT; }
RTN CColorSaturate::IPMiddle(CImg&) { return RTN_NOSPT; }
RTN CColorSaturate::IPLast(CImg&) { return RTN_NOSPT; }

RTN CColorSaturate::setInfo(CImg&, void*) { return RTN_OK; }
RTN CColorSaturate::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CColorSaturate::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CColorSaturate::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CColorSaturate::ColorSaturate(CImg& image, int command)
{
    // Comes before the function pointer is tested, so an empty page is RTN_OK even with a null
    // saturator.
    if (image.isNull())
        return RTN_OK;
    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(image);
    if (info.lBps != 8 || m_saturator == nullptr ||
        CheckImage(image, {{8, 1, IMG_ORDER_PIXEL}, {8, 3, IMG_ORDER_PIXEL}, {8, 3, IMG_ORDER_LINE}}) != RTN_OK ||
        info.lWidth > INT32_MAX || info.lHeight > INT32_MAX)
        return RTN_PAR;

    // The corners of the request are taken from 32-bit values; the INT32_MAX test above keeps
    // these casts from losing bits.
    const int32_t w = static_cast<int32_t>(info.lWidth);
    const int32_t h = static_cast<int32_t>(info.lHeight);
    tagCOLOR_SATURATION_INFO request{};
    request.ulSize = sizeof(request);
    request.ulCommand = static_cast<unsigned long>(command);
    request.pHandle = nullptr;
    request.lLevel = kDefaultLevel;
    request.lEdgeThreshold = kEdgeThreshold;
    // The corners use the full width and height, not the last pixel: a page of 2480 x 3508 gives a
    // right bottom corner of (2480, 3508).
    request.ptLeftTop = {0, 0};
    request.ptRightTop = {w, 0};
    request.ptLeftBottom = {0, h};
    request.ptRightBottom = {w, h};
    request.ulPaintMode = COLORSAT_PAINT_DETECTED;

    tagQORIMAGEINFO view;
    static_assert(sizeof(view) == sizeof(info), "image records differ in size");
    // The copy carries the page's own pixel pointer, so the library works on the page's pixels,
    // while changes to the view's other fields do not reach the page's record.
    std::memcpy(&view, &info, sizeof(view));
    const long result = m_saturator(&view, &request);
    if (result == kSaturationOk)
        return RTN_OK;
    return result == kSaturationNoMemory ? RTN_NOMEM : RTN_PAR;
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
