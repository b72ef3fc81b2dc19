// Two filters that prepare an 8-bit pixel-order colour page for gray or
// black-and-white output, band by band and in place; each pixel's three
// samples are replaced by one value v:
//   CDropOutColor  - v is the chosen channel: ink of that colour turns light;
//   CEmphasisColor - v is the mean of the two other channels (truncated):
//                    marks of that colour turn dark.
// Colour 0 leaves the band alone; the custom colour list (4) and unknown
// colours are not offered (RTN_NOSPT).  The band is only changed on RTN_OK.
#pragma once

#include "llipm/framework/IPBase.h"
#include "llipm/framework/IPSettings.h"

namespace Qor {
namespace LLiPm {

// What the two filters share: the record, its checks and the band walk.
class CChannelColorFilter : public CIPBase {
public:
    ~CChannelColorFilter() override;

    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR unless the record is non-null and of its size (the emphasis
    // filter also wants an 8-bit three-sample image); the record is copied.
    // The middle and last ones take nothing.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

protected:
    explicit CChannelColorFilter(bool emphasis);

    // RTN_OK (also for an empty band and colour 0), RTN_PAR for a format
    // other than 8-bit three-sample or a band that leaves its buffer,
    // RTN_NOSPT for line order and colours other than 1 to 3.
    RTN Process(CImg& image);

private:
    bool m_emphasis;
    tagDROPOUTCOLORINFO m_info;
};

class CDropOutColor : public CChannelColorFilter {
public:
    CDropOutColor();
    const char* getName() const override;
};

class CEmphasisColor : public CChannelColorFilter {
public:
    CEmphasisColor();
    const char* getName() const override;
};

} // namespace LLiPm
} // namespace Qor
