// CGrayToBinary: an 8-bit one-sample gray page or band into a 1-bit page
// (1 = black, most significant bit first), lines of (width + 7) / 8 bytes
// without padding.  The library's BinalizeRectEx does the work with its own
// method object, which lives in the filter's binarisation record across the
// bands of one page; the slice comes from the Tamor threshold tables.
//
// Every method runs band by band except 8, which looks at regions of the
// page and is run on the whole page.  Every failure leaves the gray image as
// it came.
#pragma once

#include <cstdint>

#include "QorIp/QorIp.h"
#include "llipm/framework/IPBase.h"
#include "llipm/framework/IPSettings.h"

namespace Qor {
namespace LLiPm {

class CGrayToBinary : public CIPBase {
public:
    // The record of setInfo, built per call by the chain.
    struct INFO {
        uint32_t ulSize;
        uint32_t Method;
        uint32_t ulBrightness;
        uint32_t ulContrast;
        uint32_t ulModelVariant; // not read
    };
    static constexpr uint32_t kInfoSize = 20;

    // Method numbers with a meaning of their own here.
    static constexpr uint32_t kMethodAdaptRegion = 8;
    static constexpr uint32_t kMethodDoubleCubic = 13;

    CGrayToBinary();
    ~CGrayToBinary() override;

    const char* getName() const override;
    // IP: whole page between two releases of the method object; IPFirst
    // releases first, IPLast releases after.
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record, a size other than kInfoSize, or an image
    // (with a buffer) that is not 8-bit one-sample gray.  The middle and last
    // ones take nothing.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // Deletes the method object, if any, and clears the binarisation record.
    void releaseBinalizeHandle();

    // One band or page.  RTN_OK (also for an empty band), RTN_PAR for an
    // image that does not match its buffer, a refused geometry or a failed
    // binarisation, RTN_NOMEM without memory.  Only on RTN_OK is the gray
    // image replaced.
    RTN GrayToBinary(CImg& image);

    // The binarisation record as it stands, for a look from tests.
    const tagBINFUNCINFO& binFuncInfo() const { return m_bin; }

private:
    INFO m_info;
    tagBINFUNCINFO m_bin;
};
static_assert(sizeof(CGrayToBinary::INFO) == CGrayToBinary::kInfoSize, "gray-to-binary record size");

} // namespace LLiPm
} // namespace Qor
