// CEmphasisEdge: sharpens (at the softest colour level, smooths) 8-bit gray
// and colour pages with the library's edge functions, in place.  The edge
// functions look at three-line neighbourhoods and hold lines back between
// bands; the filter hides that: the first band comes out shorter by the held
// lines, the last band longer by them, and the page keeps its height.  Run
// band by band in a mode that hands over an empty last band.
#pragma once

#include <cstdint>

#include "QorIp/QorIp.h"
#include "llipm/framework/IPBase.h"
#include "llipm/framework/IPSettings.h"

namespace Qor {
namespace LLiPm {

class CEmphasisEdge : public CIPBase {
public:
    // The record of setInfo, built per call by the chain.
    struct INFO {
        uint32_t ulReserved1;
        uint32_t ulReserved2;
        uint32_t ulSize;
        uint32_t ulLevel;       // edge-function number; 0 is refused
        uint8_t ucUseParameter; // 1: the six values below are used
        int32_t lThreshold1;
        int32_t lMultiplier1;
        int32_t lDivisor1;
        int32_t lThreshold2;
        int32_t lMultiplier2;
        int32_t lDivisor2;
    };
    static constexpr uint32_t kInfoSize = 44;
    // Added to the level for the pixel-order colour functions.
    static constexpr unsigned long kPixelColorFunction = 512;

    CEmphasisEdge();
    ~CEmphasisEdge() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record, a size other than kInfoSize, level 0 or an
    // image that is not 8-bit gray or colour; otherwise the page starts over
    // and the edge-function object is made for the image.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // The library record for the current settings; kind is the image kind
    // before the object exists.
    void setEmphasisEdgeHandleInfo(long kind, unsigned long function);
    // Releases any object and makes one for image.  RTN_NOMEM when none
    // could be made.
    RTN createEmphasisEdgeHandle(CImg& image);
    void releaseHandle();

    RTN EmphasisEdge(CImg& image);
    RTN EmphasisEdgeStart(CImg& image);
    RTN EmphasisEdgeCont(CImg& image);
    RTN EmphasisEdgeFinish(CImg& image);

    const tagEDGEINFO& edgeInfo() const { return m_edge; }
    long heldLines() const { return m_held; }

private:
    // The first held band's lines [0, lines) into a new image replacing it.
    RTN keepLines(CImg& image, long lines);

    INFO m_info;
    tagEDGEINFO m_edge;
    tagIMAGEINFO m_first; // the first band's record (geometry only)
    long m_held;          // lines the library holds back
    bool m_started;       // a first band went through the library
};
static_assert(sizeof(CEmphasisEdge::INFO) == CEmphasisEdge::kInfoSize, "edge emphasis record size");

} // namespace LLiPm
} // namespace Qor
