// CRmvShadow: repaints the shadow band that the scanner records along the
// leading or trailing edge of a document, through the algorithm library's
// RemoveShadow, in place.  The library sees the page cut to the margins and
// the page length of the record; what it answers does not stop the chain
// (a page without a usable edge stays as it is).
//
// Whole pages only (run it in IP_MODE_WHOLE_PAGE): the band calls answer
// RTN_NOSPT.
#pragma once

#include "QorIp/QorIp.h"
#include "llipm/framework/IPBase.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

class CRmvShadow : public CIPBase {
public:
    struct INFO {
        unsigned long ulSize; // sizeof(INFO)
        long lLength;         // page length in lines, above 0
        long lTopMargin;      // lines above the page
        long bShadowAtTop;    // low byte: 1 the edge to look at is the top
        long lBottomMargin;   // lines below the page
    };

    using RemoveShadowFunc = unsigned long (*)(tagQORIMAGEINFO*, tagREMOVE_SHADOW_INFO*);

    // remover is the library's RemoveShadow unless a test hands another.
    explicit CRmvShadow(RemoveShadowFunc remover = RemoveShadow);
    ~CRmvShadow() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record, one of another size or a length of 0 or
    // below; else copies it.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // RTN_OK whatever the library answers; RTN_PAR only for an 8-bit page
    // whose record does not match its buffer (the page is then untouched).
    // Pages the library does not take pass unchanged.
    RTN RmvShadow(CImg& page);

private:
    RemoveShadowFunc m_remover;
    INFO m_info;
};

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
