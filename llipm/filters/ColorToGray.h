// CColorToGray: an 8-bit pixel-order colour page (or band) becomes an 8-bit
// gray one, gray = (299 r + 587 g + 114 b) / 1000 truncated.  The gray lines
// have no padding (line size = width); position and resolutions are kept.
// The conversion is made into a new image, which replaces the colour one
// only when done: every failure leaves the caller's image as it came.
#pragma once

#include "llipm/framework/IPBase.h"

namespace Qor {
namespace LLiPm {

class CColorToGray : public CIPBase {
public:
    CColorToGray();
    ~CColorToGray() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR unless the image has 8 bits and 3 samples (the record is not
    // read); the middle and last ones take nothing.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // RTN_OK (also for an empty band), RTN_NOSPT for any order but pixel
    // order, RTN_PAR for another format, a band that does not match its
    // buffer or a refused gray geometry, RTN_NOMEM without a buffer.
    RTN ColorToGray(CImg& image);
};

} // namespace LLiPm
} // namespace Qor
