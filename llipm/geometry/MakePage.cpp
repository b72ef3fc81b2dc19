#include "llipm/geometry/MakePage.h"

#include <cstring>
#include <memory>

#include "llipm/framework/ImageCheck.h"
#include "vs/Image/ImgJpg.h"

namespace Qor {
namespace LLiPm {

namespace {

// Handed to the JPEG library's quality setting, which takes every value
// above 100 as 100: pages are compressed at the highest quality.
constexpr int kJpegQuality = 0x3FFFFFFF;
constexpr long kPlanes = 3;
// Sample order 2 is defined nowhere; orders above it are JPEG streams.
constexpr unsigned long kUndefinedOrder = 2;

struct FreeScratch {
    void operator()(unsigned char* p) const { FreeImgBuffer(p); }
};
using Scratch = std::unique_ptr<unsigned char[], FreeScratch>;

// The three-sample layouts the reordering moves; RTN_DEBUG for any other
// depth or sample count, RTN_PAR when the lines do not lie in the buffer.
RTN CheckReorderable(const CImg& image, unsigned long order)
{
    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(image);
    if (info.lSpp != kPlanes || (info.lBps != 8 && info.lBps != 16))
        return RTN_DEBUG;
    return CheckImage(image, {{8, kPlanes, order}, {16, kPlanes, order}});
}

// One line from planes (scratch, plane lines plane bytes apart) into
// pixels (line), samples of S bytes.
template <long S> void Interleave(unsigned char* line, const unsigned char* scratch, long plane, long width)
{
    for (long x = 0; x < width; ++x) {
        for (long c = 0; c < kPlanes; ++c)
            std::memcpy(line + (kPlanes * x + c) * S, scratch + c * plane + x * S, S);
    }
}

// One line from pixels (scratch) into three plane lines plane bytes apart.
template <long S> void Separate(unsigned char* line, const unsigned char* scratch, long plane, long width)
{
    for (long x = 0; x < width; ++x) {
        for (long c = 0; c < kPlanes; ++c)
            std::memcpy(line + c * plane + x * S, scratch + (kPlanes * x + c) * S, S);
    }
}

} // namespace

CMakePage::CMakePage() : m_nTarget(MAKEPAGE_PIXEL_ORDER) {}

CMakePage::~CMakePage() = default;

const char* CMakePage::getName() const { return "MakePage"; }

RTN CMakePage::IP(CImg& image) { return MakePage(image); }
RTN CMakePage::IPFirst(CImg&) { return RTN_NOSPT; }
RTN CMakePage::IPMiddle(CImg&) { return RTN_NOSPT; }
RTN CMakePage::IPLast(CImg&) { return RTN_NOSPT; }

RTN CMakePage::setInfo(CImg&, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    std::memcpy(&m_nTarget, record, sizeof m_nTarget);
    return RTN_OK;
}

RTN CMakePage::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CMakePage::setInfoMiddle(CImg& image, void* record) { return setInfo(image, record); }
RTN CMakePage::setInfoLast(CImg& image, void* record) { return setInfo(image, record); }

RTN CMakePage::MakePage(CImg& image)
{
    if (m_nTarget < MAKEPAGE_PIXEL_ORDER || m_nTarget == static_cast<int32_t>(kUndefinedOrder))
        return RTN_NOSPT;
    if (image.isNull())
        return RTN_OK;
    if (m_nTarget == MAKEPAGE_PIXEL_ORDER)
        return toPixelOrder(image);
    if (m_nTarget == MAKEPAGE_LINE_ORDER)
        return toLineOrder(image);
    return toJpegOrder(image);
}

RTN CMakePage::toPixelOrder(CImg& image)
{
    tagIMAGEINFO& info = *static_cast<tagIMAGEINFO*>(image);
    if (info.ulRGBOrder == IMG_ORDER_PIXEL)
        return RTN_OK;
    if (info.ulRGBOrder != IMG_ORDER_LINE)
        return RTN_NOSPT;
    if (info.lSpp == 1) {
        info.ulRGBOrder = IMG_ORDER_PIXEL;
        return RTN_OK;
    }
    const RTN checked = CheckReorderable(image, IMG_ORDER_LINE);
    if (checked != RTN_OK)
        return checked;

    const long plane = info.lSync;
    const long line_bytes = kPlanes * plane;
    Scratch scratch(AllocImgBuffer(static_cast<unsigned long>(line_bytes), false));
    if (!scratch)
        return RTN_NOMEM;
    const bool wide = info.lBps == 16;
    for (long y = 0; y < info.lHeight; ++y) {
        unsigned char* line = info.lpImage + y * line_bytes;
        std::memcpy(scratch.get(), line, line_bytes);
        if (wide)
            Interleave<2>(line, scratch.get(), plane, info.lWidth);
        else
            Interleave<1>(line, scratch.get(), plane, info.lWidth);
    }
    info.ulRGBOrder = IMG_ORDER_PIXEL;
    info.lSync = line_bytes;
    info.tImageSize = static_cast<unsigned long>(line_bytes * info.lHeight);
    return RTN_OK;
}

RTN CMakePage::toLineOrder(CImg& image)
{
    tagIMAGEINFO& info = *static_cast<tagIMAGEINFO*>(image);
    if (info.ulRGBOrder == IMG_ORDER_LINE)
        return RTN_OK;
    if (info.ulRGBOrder != IMG_ORDER_PIXEL)
        return RTN_NOSPT;
    if (info.lSpp == 1) {
        info.ulRGBOrder = IMG_ORDER_LINE;
        return RTN_OK;
    }
    const RTN checked = CheckReorderable(image, IMG_ORDER_PIXEL);
    if (checked != RTN_OK)
        return checked;

    // A plane line is a third of the line, in whole samples; the lines of
    // the result lie 3 plane lines apart, never further than the source's,
    // so each line can be rewritten in place from its copy.
    const long sample = info.lBps / 8;
    const long plane = info.lSync / kPlanes / sample * sample;
    const long line_bytes = kPlanes * plane;
    const long pixel_bytes = kPlanes * sample * info.lWidth;
    Scratch scratch(AllocImgBuffer(static_cast<unsigned long>(line_bytes), false));
    if (!scratch)
        return RTN_NOMEM;
    const bool wide = sample == 2;
    for (long y = 0; y < info.lHeight; ++y) {
        std::memcpy(scratch.get(), info.lpImage + y * info.lSync, pixel_bytes);
        unsigned char* line = info.lpImage + y * line_bytes;
        if (wide)
            Separate<2>(line, scratch.get(), plane, info.lWidth);
        else
            Separate<1>(line, scratch.get(), plane, info.lWidth);
    }
    info.ulRGBOrder = IMG_ORDER_LINE;
    info.lSync = plane;
    info.tImageSize = static_cast<unsigned long>(line_bytes * info.lHeight);
    return RTN_OK;
}

RTN CMakePage::toJpegOrder(CImg& image)
{
    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(image);
    if (info.ulRGBOrder > kUndefinedOrder)
        return RTN_OK;
    return CImgJpg::Compress(image, kJpegQuality) ? RTN_OK : RTN_PAR;
}

} // namespace LLiPm
} // namespace Qor
