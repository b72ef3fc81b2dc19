// CMakePage: brings a whole page into the sample order the next stage
// expects: pixel order (a pixel's samples side by side), line order (each
// line of a three-sample image as three plane lines) or a JPEG stream.
//
// Setting record: one 32-bit word, the target order (MAKEPAGE_PIXEL_ORDER,
// MAKEPAGE_LINE_ORDER, or MAKEPAGE_JPEG and above); it has no size word.
//
// Reordering moves whole samples of lBps / 8 bytes (8 and 16 bits) in place
// with one scratch line.  Lines are read lSync apart as the record says
// (3 x lSync in line order); in line order a plane line is lSync / 3 bytes
// rounded down to whole samples, and lSync and tImageSize are set so that
// the record describes the reordered page.  Whole pages only: the band
// calls answer RTN_NOSPT (run it in IP_MODE_WHOLE_PAGE).
#pragma once

#include <cstdint>

#include "llipm/framework/IPBase.h"

namespace Qor {
namespace LLiPm {

constexpr int32_t MAKEPAGE_PIXEL_ORDER = 0;
constexpr int32_t MAKEPAGE_LINE_ORDER = 1;
constexpr int32_t MAKEPAGE_JPEG = 3;

class CMakePage : public CIPBase {
public:
    CMakePage();
    ~CMakePage() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record; otherwise takes its first word as target.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // The target order's conversion; RTN_NOSPT for target 2 or a negative
    // one.  An empty image has nothing to reorder.
    RTN MakePage(CImg& image);
    // Each changes the image in place.  RTN_OK when done or already in the
    // order; RTN_NOSPT for an image of order 2 (and a JPEG stream, which
    // cannot be reordered); RTN_DEBUG for three-sample images of another
    // depth than 8 or 16 bits; RTN_PAR for a record that does not match its
    // buffer; RTN_NOMEM without a scratch line.  The image is unchanged on
    // every failure.
    RTN toPixelOrder(CImg& image);
    RTN toLineOrder(CImg& image);
    // Compresses a pixel-order page at the highest quality; RTN_PAR (the
    // image unchanged) when it cannot be compressed, a line-order page
    // among them.
    RTN toJpegOrder(CImg& image);

private:
    int32_t m_nTarget;
};

} // namespace LLiPm
} // namespace Qor
