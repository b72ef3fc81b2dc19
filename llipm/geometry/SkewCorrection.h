// CSkewCorrection: straightens a slanted document on a whole 8-bit gray or
// colour page and cuts it out.  The four corner points and the slant found
// by the model's document detection go to the library's rotation entry
// points, which turn the page and copy the document into a new image of the
// document's own size (automatic size) or of the page size the chain asks
// for.  Optionally the library first measures the slant of the text lines
// and adds it.  Everything outside the document is painted with the platen
// colour of the side's shading filter, or with a fixed colour.
//
// The new image replaces the page only after a successful rotation; every
// failure leaves the page as it was.  Whole pages only: the band calls
// answer RTN_NOSPT, and so do 1-bit pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QorIp/QorIp.h"
#include "llipm/framework/IPBase.h"
#include "llipm/Qor/QorImgEdit.h"

namespace Qor {
namespace LLiPm {

namespace Tamor {
class CShading;
}

class CSkewCorrection : public CIPBase {
public:
    // The record the chain builds for the whole page.
    struct INFO {
        tagPOINT leftTop; // document corners in page pixels
        tagPOINT rightTop;
        tagPOINT leftBottom;
        tagPOINT rightBottom;
        tagPOINT slantVector;
        int32_t lPageWidth; // output size when bAutoSize is 0
        int32_t lPageHeight;
        uint8_t bAutoSize; // 1: output in the document's own size
        uint8_t reserved1[3];
        int32_t lFolioFront;       // 1: the document lies against the right edge
        Tamor::CShading* pShading; // platen colour of the background, or null
        tagRGBQUAD crBackground;   // background without a shading filter
        uint8_t bContents;         // 1: measure the text slant first
        uint8_t ucThreshold;       // binarisation slice of that measurement
        uint8_t reserved2[2];
    };
    static constexpr std::size_t kInfoSize = sizeof(INFO);

    // The library calls the filter makes; tests may put failing ones in.
    struct RotationCalls {
        long (*paperSize)(tagROTATEINFO* info);
        long (*rotate)(tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, tagROTATEINFO* info);
    };

    CSkewCorrection();
    explicit CSkewCorrection(const RotationCalls& calls);
    ~CSkewCorrection() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record, RTN_NOSPT for a 1-bit image; otherwise the
    // record is copied.  The middle and last ones take nothing.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // The record after the last successful rotation: its corners and slant
    // are where the document landed in the new page.
    const INFO& info() const { return m_info; }

    // Turns the page and replaces it by the document.  RTN_OK (also for an
    // empty page); RTN_NOSPT for 1-bit pages; RTN_PAR for other formats, a
    // page that does not match its buffer, corners the library refuses or
    // an output size that cannot be made; RTN_NOMEM without memory.
    RTN SkewCorrection(CImg& image);

    // The rotation record from the filter's record: corners, slant, the
    // right-edge placement of a folio front, whole-page mode, bilinear
    // sampling.
    void SetRectAndSlant(tagROTATEINFO& rotation) const;
    // The text-slant measurement: fixed slice from the threshold (limited
    // to 1..254), resolution limit 150, hooked into the rotation record.
    void SetSkewCorrectionByContentsInfo(tagROTATEINFO& rotation, tagDETECTTEXTSLANTINFO& slant,
                                         tagBINFUNCINFO& binarize) const;
    // The document's size from the library; RTN_PAR when it is refused.
    RTN GetPaperSize(tagROTATEINFO& rotation, tagSIZE& paper) const;
    // Paints image outside the rectangle of size (at the left edge, or at
    // the right one for right-edge placement) with the background; an
    // empty size paints it all.
    RTN SetBackgroundColor(const tagROTATEINFO& rotation, CImg& image, const tagSIZE& size) const;
    // Rotates image into output; RTN_NOMEM when the library ran out of
    // memory, RTN_PAR for any other refusal.
    RTN RotateMain(tagROTATEINFO& rotation, CImg& image, CImg& output) const;

private:
    INFO m_info;
    RotationCalls m_calls;
};

// Fourteen 32-bit words, the shading filter, the colour word and two bytes,
// without padding before the pointer or after the bytes.
static_assert(offsetof(CSkewCorrection::INFO, pShading) == 14 * sizeof(int32_t), "words before the shading filter");
static_assert(CSkewCorrection::kInfoSize == offsetof(CSkewCorrection::INFO, reserved2) + 2,
              "skew correction record has no tail padding");

} // namespace LLiPm
} // namespace Qor
