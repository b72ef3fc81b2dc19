/*
 * Straightens a slanted document on an 8-bit page and puts the result in the page's place. setInfo
 * stores the corners, slant and output choices; SkewCorrection turns them into one rotation record
 * that passes through the size query, the background painting and the rotation in that order. The
 * library is reached through the two function pointers in m_calls. After a successful rotation
 * m_info is rewritten with the document's new position, so the filter's state then describes the
 * new page.
 */
#include "llipm/geometry/SkewCorrection.h"

#include <cstring>
#include <limits>

#include "llipm/framework/ImageCheck.h"
#include "llipm/framework/QorImageRecord.h"
#include "llipm/calibration/Shading.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr char kName[] = "SkewCorrection";
constexpr long kColorSpp = 3;
constexpr int32_t kFolioFront = 1;
// The text-slant measurement works on a fixed slice within 1..254, on an
// image halved once it reaches twice this resolution.
constexpr long kMinSlice = 1;
constexpr long kMaxSlice = 254;
constexpr long kTextSlantLimitResolution = 150;

} // namespace

// The two global library functions are the default; the other constructor takes substitutes, and
// the methods call through m_calls either way.
CSkewCorrection::CSkewCorrection() : CSkewCorrection(RotationCalls{&::GetRotateImagePaperSize, &::RotateImage}) {}

CSkewCorrection::CSkewCorrection(const RotationCalls& calls) : m_info(), m_calls(calls) {}

CSkewCorrection::~CSkewCorrection() = default;

const char* CSkewCorrection::getName() const { return kName; }

RTN CSkewCorrection::setInfo(CImg& image, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    const tagIMAGEINFO& page = *static_cast<const tagIMAGEINFO*>(image);
    if (page.lBps * page.lSpp == 1)
        return RTN_NOSPT;
    // The record has no size field to check, so the caller must supply a complete INFO. Its
    // shading filter pointer is copied, not owned, and must stay valid until the correction has
    // run.
    std::memcpy(&m_info, record, sizeof(m_info));
    return RTN_OK;
}

RTN CSkewCorrection::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CSkewCorrection::setInfoMiddle(CImg& /*image*/, void* /*record*/) { return RTN_OK; }
RTN CSkewCorrection::setInfoLast(CImg& /*image*/, void* /*record*/) { return RTN_OK; }
RTN CSkewCorrection::IP(CImg& image) { return SkewCorrection(image); }
RTN CSkewCorrection::IPFirst(CImg& /*image*/) { return RTN_NOSPT; }
RTN CSkewCorrection::IPMiddle(CImg& /*image*/) { return RTN_NOSPT; }
RTN CSkewCorrection::IPLast(CImg& /*image*/) { return RTN_NOSPT; }

void CSkewCorrection::SetRectAndSlant(tagROTATEINFO& rotation) const
{
    rotation.leftTop = m_info.leftTop;
    rotation.leftBottom = m_info.leftBottom;
    rotation.rightTop = m_info.rightTop;
    rotation.rightBottom = m_info.rightBottom;
    rotation.slantVector = m_info.slantVector;
    rotation.bAlignRight = m_info.lFolioFront == kFolioFront ? 1 : 0;
    rotation.bPage = 1;
    rotation.bInterpolate = 1;
}

void CSkewCorrection::SetSkewCorrectionByContentsInfo(tagROTATEINFO& rotation, tagDETECTTEXTSLANTINFO& slant,
                                                      tagBINFUNCINFO& binarize) const
{
    long level = m_info.ucThreshold;
    // The threshold is a byte, so just its two extremes change: 0 becomes 1 and 255 becomes 254.
    if (level < kMinSlice)
        level = kMinSlice;
    if (level > kMaxSlice)
        level = kMaxSlice;
    binarize = tagBINFUNCINFO{};
    binarize.ulSize = kBinFuncInfoHandleSize;
    binarize.ulMethod = BINALIZE_SLICE;
    binarize.lSlice = level;
    binarize.lCurrentSlice = level;
    slant = tagDETECTTEXTSLANTINFO{};
    slant.ulSize = kDetectTextSlantInfoSize;
    // The rotation record points to slant, and slant points to binarize. Both belong to the caller
    // and must outlive the library calls that use the rotation record.
    slant.pBinarizeInfo = &binarize;
    slant.lLimitResolution = kTextSlantLimitResolution;
    rotation.pTextSlantInfo = &slant;
    rotation.ulFlags |= ROTATE_FLAG_DETECT_TEXT_SLANT;
}

RTN CSkewCorrection::GetPaperSize(tagROTATEINFO& rotation, tagSIZE& paper) const
{
    // The library answers in lDstWidth and lDstHeight of the record itself; RotateMain later
    // replaces them with the size of the real output.
    if (m_calls.paperSize(&rotation) != ROTATE_OK)
        return RTN_PAR;
    // Corners far outside any page give lengths beyond a 32-bit size.
    constexpr long kMaxSide = std::numeric_limits<int32_t>::max();
    if (rotation.lDstWidth < 0 || rotation.lDstHeight < 0 || rotation.lDstWidth > kMaxSide ||
        rotation.lDstHeight > kMaxSide)
        return RTN_PAR;
    paper.cx = static_cast<int32_t>(rotation.lDstWidth);
    paper.cy = static_cast<int32_t>(rotation.lDstHeight);
    return RTN_OK;
}

RTN CSkewCorrection::SetBackgroundColor(const tagROTATEINFO& rotation, CImg& image, const tagSIZE& size) const
{
    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(image);
    const int32_t width = static_cast<int32_t>(info.lWidth);
    // This rectangle is the part to keep. On a page 1000 wide, a document 600 wide spans 400 to
    // 1000 when aligned right and 0 to 600 otherwise.
    tagRECT rect =
        rotation.bAlignRight != 0 ? tagRECT{width - size.cx, 0, width, size.cy} : tagRECT{0, 0, size.cx, size.cy};
    if (m_info.pShading != nullptr)
        return m_info.pShading->fixPlatenImage(image, rect);
    return CImgEdit::FillColor(image, m_info.crBackground, rect) ? RTN_OK : RTN_PAR;
}

RTN CSkewCorrection::RotateMain(tagROTATEINFO& rotation, CImg& image, CImg& output) const
{
    const tagIMAGEINFO& src = *static_cast<const tagIMAGEINFO*>(image);
    const tagIMAGEINFO& dst = *static_cast<const tagIMAGEINFO*>(output);
    rotation.lBitsPerPixel = src.lBps * src.lSpp;
    rotation.lSrcWidth = src.lWidth;
    // The size comes from the output page, not from the size query, because a fixed page size can
    // differ from the document's.
    rotation.lDstWidth = dst.lWidth;
    rotation.lDstHeight = dst.lHeight;
    tagQORIMAGEINFO in = QorRecordOf(image);
    tagQORIMAGEINFO out = QorRecordOf(output);
    const long rc = m_calls.rotate(&in, &out, &rotation);
    if (rc == ROTATE_OK)
        return RTN_OK;
    return rc == ROTATE_ERROR_NOMEMORY ? RTN_NOMEM : RTN_PAR;
}

RTN CSkewCorrection::SkewCorrection(CImg& image)
{
    if (image.isNull())
        return RTN_OK;
    const tagIMAGEINFO& page = *static_cast<const tagIMAGEINFO*>(image);
    if (page.lBps * page.lSpp == 1)
        return RTN_NOSPT;
    if (CheckImage(image, {{8, 1, IMG_ORDER_PIXEL}, {8, kColorSpp, IMG_ORDER_PIXEL}}) != RTN_OK)
        return RTN_PAR;

    // Zeroed first, since the helpers fill in single fields and the flags are extended with an OR.
    tagROTATEINFO rotation{};
    rotation.ulSize = kRotateInfoSize;
    // Declared at this level because the rotation record may point to them until RotateMain
    // returns.
    tagDETECTTEXTSLANTINFO slant{};
    tagBINFUNCINFO binarize{};
    SetRectAndSlant(rotation);
    if (m_info.bContents != 0)
        SetSkewCorrectionByContentsInfo(rotation, slant, binarize);

    tagSIZE paper{};
    // Asked even when the output size is fixed: the final painting needs the document's size to
    // know what to keep.
    RTN rc = GetPaperSize(rotation, paper);
    if (rc != RTN_OK)
        return rc;
    const long width = m_info.bAutoSize != 0 ? paper.cx : m_info.lPageWidth;
    const long height = m_info.bAutoSize != 0 ? paper.cy : m_info.lPageHeight;
    CImg output;
    // The sides are tested first, so createImg is not called with a zero or negative size.
    if (width <= 0 || height <= 0 ||
        !output.createImg(width, height, page.lBps, page.lSpp, page.ulRGBOrder, page.lXResolution, page.lYResolution))
        return RTN_PAR;
    if (output.isNull())
        return RTN_NOMEM;
    // Size 0 by 0 keeps nothing, so the whole output gets the background before the document is
    // rotated into it.
    rc = SetBackgroundColor(rotation, output, tagSIZE{0, 0});
    if (rc != RTN_OK)
        return rc;
    rc = RotateMain(rotation, image, output);
    if (rc != RTN_OK)
        return rc;

    // From here on the image is the new page, and the corners and slant below must follow it, as
    // the old ones refer to the replaced page.
    image.attachImg(output);
    m_info.leftTop = rotation.newLeftTop;
    m_info.rightTop = rotation.newRightTop;
    m_info.leftBottom = rotation.newLeftBottom;
    m_info.rightBottom = rotation.newRightBottom;
    m_info.slantVector = rotation.newSlantVector;
    // The same painter on a page of the same format as the first time.
    return SetBackgroundColor(rotation, image, paper);
}

} // namespace LLiPm
} // namespace Qor
