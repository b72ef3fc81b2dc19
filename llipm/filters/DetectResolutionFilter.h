// CDetectRes: automatic resolution.  Runs the library's resolution
// detection once on a whole page and writes the lowest resolution that
// keeps the page's finest detail to a word of the caller; the image is not
// changed.  Whole pages only: run it in the gathering mode.
#pragma once

#include "QorIp/classify/DetectResolution.h"
#include "QorIp/QorIp.h"
#include "llipm/framework/IPBase.h"
#include "llipm/framework/IPSettings.h"

namespace Qor {
namespace LLiPm {

class CDetectRes : public CIPBase {
public:
    CDetectRes();
    ~CDetectRes() override;

    const char* getName() const override;
    // IP is DetectRes; the band calls answer RTN_NOSPT.
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record or a size other than kDetectResInfoSize.
    // The middle and last ones take nothing.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // The detection on page.  RTN_NOSPT when its x and y resolutions
    // differ; RTN_PAR for a page that is not 8-bit gray or 24-bit colour in
    // pixel order or does not match its buffer, and when the detection
    // fails (also for margins that leave nothing to look at).  Only on
    // RTN_OK is the result word (when given) written.
    RTN DetectRes(CImg& page);

    // The detection's record for page as the current setting asks.
    tagDETECT_RESOLUTION_INFO DetectionRecord(const tagQORIMAGEINFO& page) const;

private:
    tagDETECTRESINFO m_info;
};

} // namespace LLiPm
} // namespace Qor
