// CAutoSize: crops a whole page to the document rectangle found on it,
// without turning it.  The rectangle is cut at the page's edges (a negative
// left or top counts as 0); one that starts beyond the page or keeps no
// pixel is refused.  8 and 16-bit gray and colour, pixel and line order;
// 1-bit pages are not cropped (RTN_NOSPT).  The crop is made into a new
// page, which replaces the old one only when done.  Whole pages only: the
// band calls answer RTN_NOSPT.
#pragma once

#include "llipm/framework/IPBase.h"
#include "llipm/framework/IPSettings.h"

namespace Qor {
namespace LLiPm {

class CAutoSize : public CIPBase {
public:
    using INFO = tagAUTOSIZEINFO;

    CAutoSize();
    ~CAutoSize() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // A null record keeps the previous rectangle (RTN_OK); a 1-bit image
    // gives RTN_NOSPT; a record of another size RTN_PAR; otherwise the
    // rectangle is taken.  The middle and last ones take nothing.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // RTN_OK (also for an empty page); RTN_PAR, page unchanged, for a
    // rectangle beyond the page or without pixels, a page that does not
    // match its buffer or another format; RTN_NOSPT for 1-bit and 4-bit
    // pages; RTN_NOMEM without a buffer.
    RTN AutoSize(CImg& image);

private:
    INFO m_info;
};

} // namespace LLiPm
} // namespace Qor
