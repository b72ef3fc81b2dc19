// CEraseBackPage: removes show-through from 8-bit colour pages, band by band
// and in place.  Each pixel's lightness v = (((s0 s1 s2) >> 12) k) >> 12,
// k the strength of the coefficient (64 << (coefficient - 1)); a pixel whose
// v reaches the threshold gets v added to each sample (limited to 255), so
// faint show-through turns white while dark content stays.  Pixel and line
// order.
#pragma once

#include "llipm/framework/IPBase.h"
#include "llipm/framework/IPSettings.h"

#include <array>

namespace Qor {
namespace LLiPm {

// Strength of coefficients 1 to 7 (entry 0 unused).
extern const std::array<uint32_t, 8> kEraseBackPageStrength;

class CEraseBackPage : public CIPBase {
public:
    CEraseBackPage();
    ~CEraseBackPage() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR unless the record is a tagERASEBACKPAGEINFO of its size with a
    // coefficient from 1 to 7; the middle and last ones take nothing.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // RTN_OK (also for an empty band); RTN_PAR, band unchanged, for another
    // format, a band that leaves its buffer, or no valid record yet.
    RTN EraseBackPage(CImg& image);

private:
    uint32_t m_coefficient; // 0 until a record was taken
    uint32_t m_threshold;
};

} // namespace LLiPm
} // namespace Qor
