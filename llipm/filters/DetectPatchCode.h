// CDetectPatchCode: the patch-code step of the model chain.  This driver
// detects no patch codes: the step answers "none found" (uiDetected 0) on
// every page and leaves the page as it is.  A whole-page step (run it in
// IP_MODE_WHOLE_PAGE): the band calls answer RTN_NOSPT.
#pragma once

#include "llipm/framework/IPBase.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

// The side's patch-code record; the step writes uiDetected.
struct tagPATCHCODEINFO {
    unsigned long ulSize;     // sizeof(tagPATCHCODEINFO)
    unsigned long uiAngle;    // expected orientation in degrees: 0, 90, 180, 270
    unsigned long uiFilter;   // detector setting
    unsigned long uiDetected; // out: the code found as a single bit, 0 none
};

// "No patch code" in uiDetected.
constexpr unsigned long PATCHCODE_NONE = 0;

class CDetectPatchCode : public CIPBase {
public:
    CDetectPatchCode();
    ~CDetectPatchCode() override;

    const char* getName() const override;
    // Writes PATCHCODE_NONE into the record of the last setInfo; the page
    // is not changed.
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record or one of another size; else keeps it for
    // the IP call that follows.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

private:
    tagPATCHCODEINFO* m_pInfo;
};

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
