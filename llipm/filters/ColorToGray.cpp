/*
 * Converts interleaved 8-bit colour to gray with integer weights, for a page or for one band at a
 * time. The four IP calls share ColorToGray, which checks the image, builds a separate gray one
 * and attaches it at the end. No state passes between calls, so bands are independent of each
 * other.
 */
#include "llipm/filters/ColorToGray.h"

#include "llipm/framework/ImageCheck.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr long kColorSpp = 3;
constexpr unsigned kRedWeight = 299;
constexpr unsigned kGreenWeight = 587;
constexpr unsigned kBlueWeight = 114;
// The three weights add up to this, so white stays 255 and the largest sum, 255000, fits an
// unsigned int.
constexpr unsigned kWeightSum = 1000;

} // namespace

CColorToGray::CColorToGray() = default;
CColorToGray::~CColorToGray() = default;

const char* CColorToGray::getName() const { return "ColorToGray"; }

// The sample order is not tested here: a line-order colour image passes and is refused later by
// ColorToGray.
RTN CColorToGray::setInfo(CImg& image, void* /*record*/)
{
    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(image);
    return info.lBps == 8 && info.lSpp == kColorSpp ? RTN_OK : RTN_PAR;
}

RTN CColorToGray::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }

RTN CColorToGray::setInfoMiddle(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

RTN CColorToGray::setInfoLast(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

RTN CColorToGray::ColorToGray(CImg& image)
{
    const tagIMAGEINFO& src = *static_cast<const tagIMAGEINFO*>(image);
    if (image.isNull())
        return RTN_OK;
    // Tested ahead of CheckImage so that another order is told apart as RTN_NOSPT; after it, the
    // answer would be RTN_PAR.
    if (src.ulRGBOrder != IMG_ORDER_PIXEL)
        return RTN_NOSPT;
    if (CheckImage(image, {{8, kColorSpp, IMG_ORDER_PIXEL}}) != RTN_OK)
        return RTN_PAR;

    tagIMAGEINFO record{};
    record.ulSize = sizeof(tagIMAGEINFO);
    record.lXpos = src.lXpos;
    record.lYpos = src.lYpos;
    record.lWidth = src.lWidth;
    record.lHeight = src.lHeight;
    record.lSync = src.lWidth;
    record.tImageSize = static_cast<unsigned long>(src.lWidth) * static_cast<unsigned long>(src.lHeight);
    record.lBps = 8;
    record.lSpp = 1;
    record.ulRGBOrder = IMG_ORDER_PIXEL;
    record.lXResolution = src.lXResolution;
    record.lYResolution = src.lYResolution;

    CImg gray;
    // The buffer may start uncleared because the loop below writes each of its width x height
    // bytes.
    if (!gray.createImgUncleared(&record))
        return RTN_PAR;
    if (gray.isNull())
        return RTN_NOMEM;

    unsigned char* out = static_cast<tagIMAGEINFO*>(gray)->lpImage;
    for (long y = 0; y < src.lHeight; ++y) {
        // Each source line starts at a multiple of lSync, which skips padding; out just runs on,
        // as the gray lines have none.
        const unsigned char* p = src.lpImage + y * src.lSync;
        // For example (200, 100, 50) gives 59800 + 58700 + 5700 = 124200, and so gray 124.
        for (long x = 0; x < src.lWidth; ++x, p += kColorSpp)
            *out++ =
                static_cast<unsigned char>((kRedWeight * p[0] + kGreenWeight * p[1] + kBlueWeight * p[2]) / kWeightSum);
    }
    // src refers to the colour image's record, so this has to follow the last read through it.
    image.attachImg(gray);
    return RTN_OK;
}

RTN CColorToGray::IP(CImg& image) { return ColorToGray(image); }

RTN CColorToGray::IPFirst(CImg& image) { return ColorToGray(image); }

RTN CColorToGray::IPMiddle(CImg& image) { return ColorToGray(image); }

RTN CColorToGray::IPLast(CImg& image) { return ColorToGray(image); }

} // namespace LLiPm
} // namespace Qor
