/*
 * Puts a whole page the right way round and rewrites the geometry records of earlier steps so that
 * they describe the corrected page. setInfo has to come first: it copies the caller's settings
 * with two raw pointers, and a later IP writes through them. A half turn runs as cut, rotation,
 * then records, and a failure ends the chain; the mirror reverses the lines in their own buffer
 * and then adjusts the four-point record alone. A second IP under the same settings would flip the
 * records again.
 */
#include "llipm/geometry/CorrectUnusualScanningDirection.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "llipm/framework/ImageCheck.h"
#include "llipm/framework/LineReverse.h"
#include "llipm/framework/IPSettings.h"
#include "llipm/geometry/Rotate90x.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

constexpr int32_t kHalfTurn = 180;
constexpr long kColorSpp = 3;

// Lengths and margins far beyond any page behave like these, and their sum
// cannot overflow.
constexpr long kFar = 1L << 40;

long Near(long v) { return std::min(std::max(v, -kFar), kFar); }

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// An order value more than one past IMG_ORDER_LINE counts as a JPEG stream, whose lines cannot be
// found by address.
bool IsJpeg(const tagIMAGEINFO& info) { return info.ulRGBOrder > IMG_ORDER_LINE + 1; }

// Mirrors a coordinate between 0 and extent: with an extent of 1000, 0 becomes 1000 and 950
// becomes 50. Applying it twice gives the first value back.
int32_t Flip(long extent, int32_t v) { return static_cast<int32_t>(extent - v); }

} // namespace

// The zeroed settings mean MODE_NONE and null records, so IP without setInfo changes nothing.
CCorrectUnusualScanningDirection::CCorrectUnusualScanningDirection() : m_info{} {}

CCorrectUnusualScanningDirection::~CCorrectUnusualScanningDirection() = default;

const char* CCorrectUnusualScanningDirection::getName() const { return "CorrectUnusualScanningDirection"; }

RTN CCorrectUnusualScanningDirection::IP(CImg& image) { return CorrectUnusualScanningDirection(image); }
RTN CCorrectUnusualScanningDirection::IPFirst(CImg&) { return RTN_NOSPT; }
RTN CCorrectUnusualScanningDirection::IPMiddle(CImg&) { return RTN_NOSPT; }
RTN CCorrectUnusualScanningDirection::IPLast(CImg&) { return RTN_NOSPT; }

RTN CCorrectUnusualScanningDirection::setInfo(CImg&, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    // Only the pointers are copied, so both records must stay alive until the page has been
    // corrected.
    std::memcpy(&m_info, record, sizeof(m_info));
    return RTN_OK;
}

RTN CCorrectUnusualScanningDirection::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CCorrectUnusualScanningDirection::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CCorrectUnusualScanningDirection::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CCorrectUnusualScanningDirection::CorrectUnusualScanningDirection(CImg& image)
{
    switch (m_info.lMode) {
    case MODE_NONE:
    case MODE_NONE_TOO: return RTN_OK;
    case MODE_MIRROR: return CorrectUnusualScanningMirror(image);
    case MODE_FRONT_180:
    case MODE_BACK_180: break;
    default: return RTN_PAR;
    }
    // The cut must come before the turn: surplus lines lie at the end of the buffer, and a half
    // turn would bring them to the top, where the cut would keep them and drop real ones.
    RTN rc = cutToLength(image);
    if (rc != RTN_OK)
        return rc;
    rc = m_info.lMode == MODE_FRONT_180 ? CorrectUnusualScanningF180(image) : CorrectUnusualScanningB180(image);
    if (rc != RTN_OK)
        return rc;
    // Width and height are read after the cut, so the records are flipped about the shortened
    // page.
    turnRecords(Info(image).lWidth, Info(image).lHeight);
    return RTN_OK;
}

// The page keeps at most the lines of its length and margins; the buffer
// keeps its allocation.
RTN CCorrectUnusualScanningDirection::cutToLength(CImg& image)
{
    // A length of 3000 with margins of 20 and 30 allows 3050 lines: a page of 3200 is cut to that,
    // one of 3000 stays whole.
    const long lines = Near(m_info.lLength) + Near(m_info.lTopMargin) + Near(m_info.lBottomMargin);
    if (lines < 1)
        return RTN_PAR;
    if (image.isNull())
        return RTN_OK;
    tagIMAGEINFO& info = Info(image);
    if (IsJpeg(info))
        return RTN_NOSPT;
    if (info.lHeight < 0 || info.lSync <= 0)
        return RTN_PAR;
    if (lines >= info.lHeight)
        return RTN_OK;
    // A shortened page larger than the recorded size shows a record that does not fit its buffer.
    // Height and size change only after this test, so a refusal leaves both alone.
    const long size = CImg::calcSize(info.lSync, lines, info.lSpp, info.ulRGBOrder);
    if (size <= 0 || static_cast<unsigned long>(size) > info.tImageSize)
        return RTN_PAR;
    info.lHeight = lines;
    info.tImageSize = static_cast<unsigned long>(size);
    return RTN_OK;
}

RTN CCorrectUnusualScanningDirection::CorrectUnusualScanningF180(CImg& image)
{
    try {
        CRotate90x rotate;
        tagROTATE90XINFO turn{kRotate90xInfoSize, kHalfTurn};
        const RTN rc = rotate.setInfo(image, &turn);
        return rc != RTN_OK ? rc : rotate.IP(image);
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
}

RTN CCorrectUnusualScanningDirection::CorrectUnusualScanningB180(CImg&) { return RTN_NOSPT; }

void CCorrectUnusualScanningDirection::turnRecords(long w, long h)
{
    if (tagDETECT4POINTSINFO* p = m_info.pDetect4PointsInfo) {
        // The copy is needed because the corners trade values, and each would otherwise be read
        // after being overwritten. On a 1000 x 2000 page an old RightBottom of (900, 1800) becomes
        // LeftTop (100, 200).
        const tagDETECT4POINTSINFO old = *p;
        p->LeftTop = {Flip(w, old.RightBottom.x), Flip(h, old.RightBottom.y)};
        p->RightTop = {Flip(w, old.LeftBottom.x), Flip(h, old.LeftBottom.y)};
        p->LeftBottom = {Flip(w, old.RightTop.x), Flip(h, old.RightTop.y)};
        p->RightBottom = {Flip(w, old.LeftTop.x), Flip(h, old.LeftTop.y)};
        p->rectDoc = {Flip(w, old.rectDoc.right), Flip(h, old.rectDoc.bottom), Flip(w, old.rectDoc.left),
                      Flip(h, old.rectDoc.top)};
        std::swap(p->lTopMargin, p->lBottomMargin);
        std::swap(p->lLeftMargin, p->lRightMargin);
    }
    if (tagREMOVESHADOWINFO* s = m_info.pRemoveShadowInfo)
        std::swap(s->lScannerTopMargin, s->lScannerBottomMargin);
}

RTN CCorrectUnusualScanningDirection::CorrectUnusualScanningMirror(CImg& image)
{
    if (image.isNull())
        return RTN_NOSPT;
    tagIMAGEINFO& info = Info(image);
    // The format is tested apart from CheckImage so that an unsupported one answers RTN_NOSPT, and
    // a supported one with a bad record RTN_PAR.
    const bool gray = info.lBps == 8 && info.lSpp == 1 && !IsJpeg(info);
    const bool color = info.lBps == 8 && info.lSpp == kColorSpp && info.ulRGBOrder == IMG_ORDER_PIXEL;
    if (!gray && !color)
        return RTN_NOSPT;
    if (CheckImage(image, {{8, 1, IMG_ORDER_PIXEL}, {8, kColorSpp, IMG_ORDER_PIXEL}}) != RTN_OK)
        return RTN_PAR;
    for (long y = 0; y < info.lHeight; ++y) {
        unsigned char* line = info.lpImage + y * info.lSync;
        SwapReversed(line, line, info.lWidth, info.lSpp);
    }
    mirrorRecord(info.lWidth);
    return RTN_OK;
}

// Only x values change; y values and the top and bottom margins hold. Left and right also trade
// roles, so an old right edge of 950 on a width of 1000 becomes the left edge at 50.
void CCorrectUnusualScanningDirection::mirrorRecord(long w)
{
    tagDETECT4POINTSINFO* p = m_info.pDetect4PointsInfo;
    if (p == nullptr)
        return;
    const tagDETECT4POINTSINFO old = *p;
    p->LeftTop = {Flip(w, old.RightTop.x), old.RightTop.y};
    p->RightTop = {Flip(w, old.LeftTop.x), old.LeftTop.y};
    p->LeftBottom = {Flip(w, old.RightBottom.x), old.RightBottom.y};
    p->RightBottom = {Flip(w, old.LeftBottom.x), old.LeftBottom.y};
    p->rectDoc.left = Flip(w, old.rectDoc.right);
    p->rectDoc.right = Flip(w, old.rectDoc.left);
    std::swap(p->lLeftMargin, p->lRightMargin);
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
