/*
 * Decides from an image record alone whether a filter may walk the image. The CImg overload only
 * hands its record on. The record overload tests the sample order, then the list of formats, then
 * the geometry through Walkable, and the first failure answers RTN_PAR.
 */
#include "llipm/framework/ImageCheck.h"

#include "QorIp/core/CheckedMath.h"

namespace Qor {
namespace LLiPm {

namespace {

bool Matches(const tagIMAGEINFO& info, const ImageFormat& format)
{
    if (info.lBps != format.bps || info.lSpp != format.spp)
        return false;
    if (info.ulRGBOrder == format.order)
        return true;
    return info.lSpp == 1 && info.ulRGBOrder <= IMG_ORDER_LINE && format.order <= IMG_ORDER_LINE;
}

bool Walkable(const tagIMAGEINFO& info, long first_column)
{
    const bool planar = info.ulRGBOrder == IMG_ORDER_LINE;
    // Signs come first because the casts below would turn a negative long into a huge unsigned
    // value.
    if (info.lWidth < 0 || info.lHeight < 0 || info.lSync < 0 || first_column < 0 || info.lBps < 0 || info.lSpp < 0)
        return false;

    unsigned long bytes;
    const unsigned long available = info.lpImage != nullptr ? info.tImageSize : 0;
    // In line order each image line is lSpp plane lines: 100 lines of 3 samples at lSync 50 need
    // 15000 bytes.
    if (!CheckedMul(static_cast<unsigned long>(info.lHeight), static_cast<unsigned long>(planar ? info.lSpp : 1),
                    static_cast<unsigned long>(info.lSync), bytes) ||
        bytes > available)
        return false;

    unsigned long columns;
    unsigned long bits;
    // Bits are rounded up to whole bytes: first column 3, width 10, one bit and one sample give 13
    // + 7 = 20, so lSync must be at least 2.
    if (!CheckedAdd(static_cast<unsigned long>(first_column), static_cast<unsigned long>(info.lWidth), columns) ||
        !CheckedMul(columns, static_cast<unsigned long>(info.lBps), static_cast<unsigned long>(planar ? 1 : info.lSpp),
                    bits) ||
        !CheckedAdd(bits, 7UL, bits))
        return false;
    return bits / 8 <= static_cast<unsigned long>(info.lSync);
}

} // namespace

RTN CheckImage(const CImg& image, std::initializer_list<ImageFormat> formats, FirstColumn start)
{
    return CheckImage(*static_cast<const tagIMAGEINFO*>(image), formats, start);
}

RTN CheckImage(const tagIMAGEINFO& info, std::initializer_list<ImageFormat> formats, FirstColumn start)
{
    if (info.ulRGBOrder != IMG_ORDER_PIXEL && info.ulRGBOrder != IMG_ORDER_LINE)
        return RTN_PAR;
    bool known = false;
    for (const ImageFormat& format : formats)
        known = known || Matches(info, format);
    if (!known)
        return RTN_PAR;
    return Walkable(info, start == FirstColumn::Xpos ? info.lXpos : 0) ? RTN_OK : RTN_PAR;
}

} // namespace LLiPm
} // namespace Qor
