// CTextImageDirection: finds in which quarter-turn direction a page's text
// runs, for automatic rotation.  The finding belongs to an outside
// text-orientation library that this build does not link: the filter keeps
// the library's calling frame (open, run, close), logs that the library is
// missing and reports 0 degrees for every page, which leaves the page as it
// is.  Whole pages only: the band calls answer RTN_NOSPT.
#pragma once

#include <cstdint>

#include "llipm/framework/IPBase.h"
#include "llipm/framework/IPSettings.h"

namespace Qor {
namespace LLiPm {

class CTextImageDirection : public CIPBase {
public:
    // libraryPath: where the orientation library would be; not kept, since
    // nothing is loaded.
    explicit CTextImageDirection(const char* libraryPath);
    ~CTextImageDirection() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record or a size other than 16; the image is not
    // read.  The middle and last ones take nothing.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // open, run when opened, close; the first failure, else RTN_OK.
    RTN TextImageDirection(CImg& page);
    // RTN_PAR without a language; otherwise logs the missing library.
    RTN openLibrary();
    RTN execLibrary(CImg& page);
    RTN closeLibrary();
    // The library's error and warning hooks.
    int dispatchError(int code);
    int dispatchWarning(int code);

    // The angle of the last run, in degrees.
    int32_t degree() const { return m_nDeg; }

private:
    tagTEXTIMAGEDIRECTIONINFO m_info;
    int32_t m_nDeg;
    uint32_t m_openLang;
    uint32_t m_openCodePage;
};

} // namespace LLiPm
} // namespace Qor
