// CColorSaturate: evens out the background around the document.  The
// whole page goes to the algorithm library's ColorSaturation in one shot
// (detect the paper colour inside the page's corners, paint the background
// with it when one is found).  Takes no setting record.
//
// Whole pages only (run it in IP_MODE_WHOLE_PAGE): the band calls answer
// RTN_NOSPT.
#pragma once

#include "QorIp/color/ColorSaturation.h"
#include "llipm/framework/IPBase.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

class CColorSaturate : public CIPBase {
public:
    using ColorSaturationFunc = long (*)(tagQORIMAGEINFO*, tagCOLOR_SATURATION_INFO*);

    // saturator is the library's ColorSaturation unless a test hands another.
    explicit CColorSaturate(ColorSaturationFunc saturator = ColorSaturation);
    ~CColorSaturate() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // Nothing to take: RTN_OK whatever the record.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // Runs the library's command on the page, in place.  RTN_PAR for a page
    // other than 8 bits or whose record does not match its buffer; the
    // library's answer: 0 RTN_OK, 8 RTN_NOMEM, anything else RTN_PAR.
    RTN ColorSaturate(CImg& image, int command);

private:
    ColorSaturationFunc m_saturator;
};

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
