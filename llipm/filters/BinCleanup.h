// The clean-up filters of 1-bit pages, run on whole pages after
// binarisation with the library's binary filters, in place:
// - CBinIPFilter removes isolated white and then black dots and smooths
//   edges with the 3 x 3 pattern filter (notches filled, spurs removed);
// - CEPubFilter runs the levelled pattern filter at the user's level.
// The band calls answer RTN_NOSPT.  A page that is not 1-bit, or that does
// not match its buffer, is refused with RTN_PAR and left as it came.
#pragma once

#include "llipm/framework/IPBase.h"
#include "llipm/framework/IPSettings.h"

namespace Qor {
namespace LLiPm {

class CBinIPFilter : public CIPBase {
public:
    // The pattern filter's set: notches filled and spurs removed.
    static constexpr unsigned long kPatternMode = 3;

    CBinIPFilter();
    ~CBinIPFilter() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR unless the record is a tagBINIPFILTERINFO of its size.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    RTN BinIPFilter(CImg& image);

private:
    tagBINIPFILTERINFO m_info;
};

class CEPubFilter : public CIPBase {
public:
    CEPubFilter();
    ~CEPubFilter() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR unless the record is a tagEPUBFILTERINFO of its size.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    RTN EPubFilter(CImg& image);

private:
    tagEPUBFILTERINFO m_info;
};

} // namespace LLiPm
} // namespace Qor
