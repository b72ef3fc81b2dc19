// CImgList: the bands of one page gathered for a filter that can only work
// on a whole page, and their join.
//
// Bands are moved in (attachImg, no copy) and must share the first band's
// format; the join copies each byte once.  The list owns its bands.
#pragma once

#include <memory>

#include "QorIp/core/IpAlloc.h"
#include "llipm/framework/LLiPmRtn.h"
#include "vs/Image/Img.h"

namespace Qor {
namespace LLiPm {

class CImgList {
public:
    CImgList();
    ~CImgList();
    CImgList(const CImgList&) = delete;
    CImgList& operator=(const CImgList&) = delete;

    // Moves band to the end of the list; band is empty afterwards.
    //   RTN_OK     stored, or band is empty (nothing to store);
    //   RTN_PAR    band differs from the first band in bits, samples, width,
    //              line length or resolutions, in sample order (colour
    //              bands) or in being a JPEG stream or not, has a negative
    //              height (raw samples), or would overflow the page's sums;
    //   RTN_NOMEM  no room to keep it.
    // On failure band and list are unchanged.
    RTN PushBack(CImg& band);

    // Replaces page by the join of all gathered bands, top to bottom, and
    // empties the list of bands (not the running record: PopAll does that).
    // One band is moved, not copied.  Raw bands are joined line by line into
    // a page of the summed height; each band fills the room of its own lines
    // with at most its tImageSize bytes, and whatever no band covers is 0.
    // JPEG pieces are concatenated into one stream of their summed size.
    // An empty list logs and leaves page unchanged.  Throws std::bad_alloc,
    // the bands kept, when the joined page cannot be created.
    void SpliceAndPopAll(CImg& page);

    // Deletes every band and resets the running record.
    void PopAll();

    bool empty() const { return m_listImg.empty(); }

private:
    // Gathered bands, top to bottom.
    Ip::IpVector<std::unique_ptr<CImg>> m_listImg;
    // The joined page as far as it is known: the first band's format, the
    // summed lHeight and tImageSize; all 0 but ulSize while the list is empty.
    tagIMAGEINFO m_info;
};

} // namespace LLiPm
} // namespace Qor
