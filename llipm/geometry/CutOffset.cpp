/*
 * Trims a page that arrives in bands, dropping lines from its start or past its length. The image
 * entry points share one path: CutOffset picks topCut or bottomCut from the offset's sign and the
 * side, and a band that straddles the cut goes through CutOutHorizontal. Running line counts link
 * the calls, so bands must come in page order, with setInfo before the first one of a page.
 */
#include "llipm/geometry/CutOffset.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "llipm/framework/ImageCheck.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

const std::initializer_list<ImageFormat> kBands = {
    {1, 1, IMG_ORDER_PIXEL},  {8, 1, IMG_ORDER_PIXEL},  {8, 3, IMG_ORDER_PIXEL}, {8, 3, IMG_ORDER_LINE},
    {16, 1, IMG_ORDER_PIXEL}, {16, 3, IMG_ORDER_PIXEL}, {16, 3, IMG_ORDER_LINE}};

// Offsets and lengths far beyond any page behave like these, and the line
// arithmetic on them cannot overflow.
constexpr long kFar = 1L << 40;

long Near(long v) { return std::min(std::max(v, -kFar), kFar); }

} // namespace

CCutOffset::CCutOffset() : m_info{}, m_lTopSeen(0), m_lBottomSeen(0) {}

CCutOffset::~CCutOffset() = default;

const char* CCutOffset::getName() const { return "CutOffset"; }

RTN CCutOffset::IP(CImg& image) { return CutOffset(image); }
RTN CCutOffset::IPFirst(CImg& image) { return CutOffset(image); }
RTN CCutOffset::IPMiddle(CImg& image) { return CutOffset(image); }
RTN CCutOffset::IPLast(CImg& image) { return CutOffset(image); }

RTN CCutOffset::setInfo(CImg&, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    unsigned long size;
    std::memcpy(&size, record, sizeof(size));
    if (size != sizeof(INFO))
        return RTN_PAR;
    std::memcpy(&m_info, record, sizeof(m_info));
    m_lTopSeen = 0;
    m_lBottomSeen = 0;
    return RTN_OK;
}

RTN CCutOffset::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CCutOffset::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CCutOffset::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CCutOffset::CutOffset(CImg& band)
{
    if (m_info.lOffset == 0 || band.isNull())
        return RTN_OK;
    if (CheckImage(band, kBands) != RTN_OK)
        return RTN_PAR;
    // With an offset of -12 the front takes the top cut, and any other side value falls to the
    // bottom cut.
    const long topSide = m_info.lOffset >= 0 ? SIDE_BACK : SIDE_FRONT;
    return m_info.side == topSide ? topCut(band) : bottomCut(band);
}

// With an offset of 100 and bands of 64 lines, the first is emptied, the second loses 36 and keeps
// 28, and later ones pass whole. The count is of lines received, not lines kept.
RTN CCutOffset::topCut(CImg& band)
{
    const long n = Near(m_info.lOffset) < 0 ? -Near(m_info.lOffset) : Near(m_info.lOffset);
    const long s = m_lTopSeen;
    const long h = static_cast<const tagIMAGEINFO*>(band)->lHeight;
    if (n >= s + h) {
        band.deleteImg();
    } else if (n > s) {
        const RTN r = CutOutHorizontal(band, n - s, s + h - n);
        if (r != RTN_OK)
            return r;
    }
    m_lTopSeen = s + h;
    return RTN_OK;
}

// With a length of 100 and bands of 64 lines, the first passes whole, the second keeps 36 and the
// third is emptied. A length of 0 or less empties the first band too.
RTN CCutOffset::bottomCut(CImg& band)
{
    const long length = Near(m_info.lLength);
    const long s = m_lBottomSeen;
    const long h = static_cast<const tagIMAGEINFO*>(band)->lHeight;
    if (s >= length) {
        band.deleteImg();
        m_lBottomSeen = s + h;
    } else if (length < s + h) {
        const RTN r = CutOutHorizontal(band, 0, length - s);
        if (r != RTN_OK)
            return r;
        m_lBottomSeen = length;
    } else {
        m_lBottomSeen = s + h;
    }
    return RTN_OK;
}

RTN CCutOffset::CutOutHorizontal(CImg& image, long first, long count)
{
    if (image.isNull() || CheckImage(image, kBands) != RTN_OK)
        return RTN_PAR;
    const tagIMAGEINFO& in = *static_cast<const tagIMAGEINFO*>(image);
    // Subtracting first from the height, instead of adding it to count, keeps huge arguments from
    // overflowing.
    if (first < 0 || count <= 0 || first > in.lHeight || count > in.lHeight - first)
        return RTN_PAR;
    try {
        tagIMAGEINFO rec = in;
        rec.lpImage = nullptr;
        rec.lHeight = count;
        rec.tImageSize = static_cast<unsigned long>(CImg::calcSize(in.lSync, count, in.lSpp, in.ulRGBOrder));
        CImg out;
        if (!out.createImgUncleared(&rec))
            return RTN_PAR;
        if (out.isNull())
            return RTN_NOMEM;
        // Dividing the whole size by the rows includes the colour planes, so in line order a row
        // of three samples spans 3 x lSync bytes.
        const long row = static_cast<long>(rec.tImageSize) / count;
        std::memcpy(static_cast<tagIMAGEINFO*>(out)->lpImage, in.lpImage + first * row,
                    static_cast<std::size_t>(row * count));
        // The new buffer is attached only once filled, so an earlier failure leaves the image as
        // it was.
        image.attachImg(out);
        return RTN_OK;
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
