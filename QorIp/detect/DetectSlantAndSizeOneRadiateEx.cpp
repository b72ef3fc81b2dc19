// Detector type 13: mode choice, the size detectors' preparation, band and
// page steps, and the conversion of their results into the caller's fields.
#include "QorIp/detect/DetectSlantAndSizeOneRadiateEx.h"

#include <algorithm>
#include <cstring>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/detect/DetectSlantAndSizeFields.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpUnits.h"
#include "QorIp/core/QorLogger.h"
#include "QorIp/detect/SizeDetectMath.h"

using namespace Qor::Ip;
using namespace Qor::Ip::SlantSize;
using Qor::tagPOINT;

namespace {

using Record = tagDETECTSLANTSIZEEX_ONERADIATE_EX;
using Scanner = tagDETECTSLANTSIZEEX_SCANNERINFO;
using Scan = tagDETECTSLANTSIZEEX_SCANINFO;
using Setting = tagDETECTSLANTSIZEEX_SETTINGINFO;

constexpr int32_t kSideThreshold = 50;
constexpr int32_t kSideMinRun = 2000; // micrometres
// The bit that kProcessNoLengthCheck turns into for the one-sided detector. It is added to the
// option's flags, which already hold the bits let through from resultFlags.
constexpr int32_t kSimplexNoLengthCheck = 0x40000;

// Every step needs both sub-records and refuses the call without them. pSettingInfo is optional
// and is tested where it is used.
bool HasSubRecords(const Record& rec) { return rec.pScannerInfo != nullptr && rec.pScanInfo != nullptr; }

// Copies as many bytes as the source declares, but no more than the structure holds, and leaves
// the rest 0. The size is then set to the full one, since the copy now has every field whatever
// the source's length was.
void CopyImage(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src)
{
    dst = tagQORIMAGEINFO{};
    std::memcpy(&dst, &src, std::min<std::size_t>(src.ulSize, sizeof(tagQORIMAGEINFO)));
    dst.ulSize = sizeof(tagQORIMAGEINFO);
}

// Only a negative setting means "not given"; 0 is a value of its own and replaces the fallback.
long ValueOr(long v, long fallback) { return v >= 0 ? v : fallback; }

// The rectangle's corners laid out as the detector labels its points.
void ArrangeCorners(tagPOINT* p, int32_t l, int32_t b, int32_t r, int32_t t, tagPOINT slant)
{
    // The order has to agree with PutRect, which picks its corners by the same test. For l 10, t
    // 20, r 110, b 220 and slant {1, 0}, p[0] is {10, 220}; with slant {0, 1} the list starts at
    // the left top, {10, 20}.
    if (slant.x >= slant.y) {
        p[0] = {l, b};
        p[1] = {r, b};
        p[2] = {r, t};
        p[3] = {l, t};
    } else {
        p[0] = {l, t};
        p[1] = {l, b};
        p[2] = {r, b};
        p[3] = {r, t};
    }
}

void PutRect(tagDETECTSLANTSIZEEXBASIC& out, const tagPOINT* p, tagPOINT slant)
{
    // Reads ArrangeCorners backwards: index 3 or 0 is the left top and index 1 or 2 the right
    // bottom. Using the other slant test here would swap corners and give negative sizes.
    const tagPOINT tl = slant.x >= slant.y ? p[3] : p[0];
    const tagPOINT br = slant.x >= slant.y ? p[1] : p[2];
    out.rectXY = {tl.x, tl.y};
    out.rectSize = {Clamp32(static_cast<int64_t>(br.x) - tl.x), Clamp32(static_cast<int64_t>(br.y) - tl.y)};
}

// Writes the results of one side that flags ask for.
template <class Info>
void PutResults(tagDETECTSLANTSIZEEXBASIC& out, unsigned long flags, Info info, const long* margins, long xdpi,
                long ydpi, bool pixelRect, int needTrim)
{
    // The rectangle is trimmed in every case, on corners built in a local array, so info.pt is
    // still untrimmed when the points come up below. info is a copy, so trimming its points does
    // not reach the caller's result either.
    if (flags & DETECTSLANTSIZEEX_RESULT_RECT) {
        tagPOINT p[4];
        ArrangeCorners(p, info.left, info.bottom, info.right, info.top, info.slant);
        // The one-sided detector's rectangle takes the overload without resolutions, the two-sided
        // one's the overload with them.
        if (pixelRect)
            TrimFourPoint(p, margins, info.slant);
        else
            TrimFourPoint(p, margins, info.slant, xdpi, ydpi);
        PutRect(out, p, info.slant);
    }
    if (flags & DETECTSLANTSIZEEX_RESULT_POINTS) {
        // Points are trimmed only when the caller's NeedTrim test gave 1; otherwise they are
        // written as the detector found them.
        if (needTrim == 1)
            TrimFourPoint(info.pt, margins, info.slant, xdpi, ydpi);
        PutFourPoints(out, info.pt, info.slant, xdpi, ydpi);
    }
    if (flags & DETECTSLANTSIZEEX_RESULT_SLANT)
        out.slantVector = info.slant;
}

// The back side's results go into the scan record's head only as far as
// its size reaches.
void PutBack(Scan& scan, const tagDETECTSLANTSIZEEXBASIC& r)
{
    // PutField tests each field against the scan record's cbsize, so a record that ends inside the
    // head receives the leading fields and nothing is written past its end.
    tagDETECTSLANTSIZEEXBASIC& b = scan.back;
    PutField(&scan, b.rectXY, r.rectXY);
    PutField(&scan, b.rectSize, r.rectSize);
    PutField(&scan, b.leftTop, r.leftTop);
    PutField(&scan, b.rightTop, r.rightTop);
    PutField(&scan, b.leftBottom, r.leftBottom);
    PutField(&scan, b.rightBottom, r.rightBottom);
    PutField(&scan, b.slantVector, r.slantVector);
}

} // namespace

// Names the detector's four points by comparing the slant in physical length, not in pixels. For
// positive resolutions the test means slant.x / xdpi < slant.y / ydpi, multiplied out to avoid
// division. With 300 by 600 dpi and slant {3, 4} it compares 1800 with 1200 and takes the second
// layout, although x is the smaller pixel count. Equal products take the second layout too.
void PutFourPoints(tagDETECTSLANTSIZEEXBASIC& out, const tagPOINT* p, tagPOINT slant, long xdpi, long ydpi)
{
    // The resolutions are the image records' words, of any size.
    if (static_cast<__int128>(ydpi) * slant.x < static_cast<__int128>(slant.y) * xdpi) {
        out.leftTop = p[0];
        out.rightTop = p[3];
        out.leftBottom = p[1];
        out.rightBottom = p[2];
    } else {
        out.leftTop = p[3];
        out.rightTop = p[2];
        out.leftBottom = p[0];
        out.rightBottom = p[1];
    }
}

// Turns a failed HRESULT into a plain error code. Bits 16 to 28 are the facility: 0x80070057 has
// facility 7, Win32, and yields its low word 0x57, which is 87. A failure of any other facility
// becomes kDetectNoMemory. Codes that are not negative in 32 bits pass through unchanged.
long DuplexResultCode(long rc)
{
    const auto c = static_cast<int32_t>(rc);
    if (c >= 0)
        return rc;
    return ((c >> 16) & 0x1FFF) == 7 ? (c & 0xFFFF) : kDetectNoMemory;
}

CDetectSlantAndSize_OneRadiateEx::CDetectSlantAndSize_OneRadiateEx()
{
    m_ImageFront.ulSize = sizeof(tagQORIMAGEINFO);
    m_ImageBack.ulSize = sizeof(tagQORIMAGEINFO);
}

CDetectSlantAndSize_OneRadiateEx::~CDetectSlantAndSize_OneRadiateEx() = default;

// The simplex, duplex and black-back preparations start with this, so changing the mode leaves no
// detector of the former mode behind. Clearing m_bSimplexDone also drops the stored one-sided
// result.
void CDetectSlantAndSize_OneRadiateEx::ReleaseSizeDetector()
{
    m_bSimplexDone = false;
    m_pSimplex.reset();
    m_pDuplex.reset();
    m_pSide.reset();
}

// Fills both margin sets with one millimetre in pixels, about 12 at 300 dpi. Entries 0 and 3 are
// measured with the Y resolution, 1 and 2 with the X resolution. It overwrites whatever was there,
// so ReviseMargins has to run after it.
void CDetectSlantAndSize_OneRadiateEx::DefaultMargins(const Scan& scan, bool duplex, bool doubled)
{
    // One millimetre; the resolutions are record words.
    constexpr long kMillimetre = 1000;
    const long mmX = Qor::Ip::IpMicronsToPixels(kMillimetre, m_ImageFront.lXResolution);
    const long mmY = Qor::Ip::IpMicronsToPixels(kMillimetre, m_ImageFront.lYResolution);
    for (long* m : {m_lMarginFront, m_lMarginBack}) {
        m[0] = mmY;
        m[1] = mmX;
        m[2] = mmX;
        m[3] = mmY;
    }
    if (!doubled)
        return;
    // Doubling affects one Y margin per side, and the back side gets it at the opposite index from
    // the front: 0 on the front goes with 3 on the back, and the other way round for the second
    // arrangement.
    if (FieldOr0(&scan, scan.shadowID) == kShadowFirst) {
        m_lMarginFront[0] = 2 * mmY;
        if (duplex)
            m_lMarginBack[3] = 2 * mmY;
    } else {
        m_lMarginFront[3] = 2 * mmY;
        if (duplex)
            m_lMarginBack[0] = 2 * mmY;
    }
}

// Settings replace the defaults entry by entry. A negative entry keeps the default, while 0 sets a
// margin of no pixels. The values are taken as pixels without conversion.
void CDetectSlantAndSize_OneRadiateEx::ReviseMargins(const Setting& setting, bool back)
{
    for (int i = 0; i < 4; ++i) {
        if (setting.revise_margin_front[i] >= 0)
            m_lMarginFront[i] = setting.revise_margin_front[i];
        if (back && setting.revise_margin_back[i] >= 0)
            m_lMarginBack[i] = setting.revise_margin_back[i];
    }
}

// Notes the mode and the page images, then hands over to the mode's own preparation. Black backing
// comes first, then carrier sheet, then duplex, then simplex; the band, page and result steps test
// the mode flags in an order that agrees with this, so the flags set here decide where all later
// calls go.
long CDetectSlantAndSize_OneRadiateEx::InitProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    Record* rec = AsOneRadiateEx(record);
    if (rec == nullptr || !HasSubRecords(*rec))
        return kDetectBadParam;
    const Scanner* scanner = rec->pScannerInfo;
    const Scan* scan = rec->pScanInfo;
    // Reset first, because the sub-records may be too short to hold the mode bytes, and a reused
    // object would otherwise keep the mode of its last preparation.
    m_bBlackBack = 0;
    m_bCarrierSheet = 0;
    m_bSecondPass = 0;
    m_bDuplex = FieldOr0(scan, scan->DuplexScan) != 0;
    // Copies are kept because later steps take resolutions from them. Without an image the earlier
    // copies stay, and a duplex scan without a back image uses the front's description for both
    // sides.
    if (image != nullptr) {
        CopyImage(m_ImageFront, *image);
        if (m_bDuplex) {
            const tagQORIMAGEINFO* back = FieldOr0(scan, scan->pImg);
            if (back != nullptr)
                CopyImage(m_ImageBack, *back);
            else
                m_ImageBack = m_ImageFront;
        }
    }
    // The size is tested against the end of the mode byte before it is read, so a shorter scanner
    // or scan record simply means that the mode is off.
    if (scanner->cbsize >= kDetectSlantSizeExScannerInfoBackBlackSize)
        m_bBlackBack = scanner->bIsBackBlack != 0;
    if (scan->cbsize >= kDetectSlantSizeExScanInfoCarrierSize)
        m_bCarrierSheet = scan->bCarrierSheetMode != 0;

    long rc = kDetectUnsupported;
    if (m_bBlackBack)
        rc = InitProc_BlackBack(image, *rec);
    else if (m_bCarrierSheet)
        rc = InitProc_CarrierSheet(image, record);
    else if (m_bDuplex)
        rc = InitProc_Duplex(image, *rec);
    else
        rc = InitProc_Simplex(image, *rec);
    // A detector that was not prepared takes no page.
    if (rc != kDetectOk)
        ReleaseSizeDetector();
    return rc;
}

// Prepares the one-sided detector in three layers: fixed defaults, values that depend on the
// shadow arrangement, then the caller's settings where they are not negative.
long CDetectSlantAndSize_OneRadiateEx::InitProc_Simplex(tagQORIMAGEINFO* image, Record& rec)
{
    ReleaseSizeDetector();
    m_pSimplex.reset(IpNewNoThrow<CDetectSize3>());
    if (!m_pSimplex)
        return kDetectNoMemory;
    const Scanner* scanner = rec.pScannerInfo;
    const Scan* scan = rec.pScanInfo;
    const bool shadowFirst = FieldOr0(scan, scan->shadowID) == kShadowFirst;
    CDetectSize3::tagOPTION o{};
    o.size = sizeof(o);
    PutSensors(o, scanner);
    // The two thresholds trade places with the arrangement: 50 and 10 for the first one, 10 and 50
    // otherwise. With the first arrangement lowThreshold is thus the larger number.
    o.lowThreshold = shadowFirst ? kHighThreshold : kLowThreshold;
    o.highThreshold = shadowFirst ? kLowThreshold : kHighThreshold;
    o.inset = 0;
    o.lineDistance = o.runCap = o.darkLevel = -1;
    o.flags = static_cast<int32_t>(rec.head.resultFlags & DETECTSLANTSIZEEX_RESULT_SIMPLEX_OPTION);
    o.shadowAtTop = shadowFirst ? 1 : 0;
    o.baseBack = 0;
    // Has to precede the settings block, where ReviseMargins overwrites single entries of these
    // margins.
    DefaultMargins(*scan, false, true);
    if (const Setting* st = rec.pSettingInfo) {
        // A settings record below the minimum size fails the whole preparation instead of being
        // ignored. InitProc then releases the detector made above.
        if (st->cbsize < kDetectSlantSizeExSettingMinSize)
            return kDetectHrBadArg;
        // A threshold of 0 is taken as given here, whereas the black-back preparation reads 0 as a
        // request for its default.
        if (st->simplex_edge_th[0] >= 0)
            o.lowThreshold = Word(st->simplex_edge_th[0]);
        if (st->simplex_edge_th[1] >= 0)
            o.highThreshold = Word(st->simplex_edge_th[1]);
        if (st->distance >= 0)
            o.lineDistance = Word(st->distance);
        ReviseMargins(*st, false);
        // These two fields came later in the record than the ones above, so each has its own size
        // test; a shorter record keeps a base back of 0 and leaves the length check on.
        if (st->cbsize >= kDetectSlantSizeExSettingBaseBackSize)
            o.baseBack = st->bIsBaseBack[0];
        if (st->cbsize >= kDetectSlantSizeExSettingFlagsSize && (st->dwProcessFlag & kProcessNoLengthCheck))
            o.flags |= kSimplexNoLengthCheck;
    }
    CImg::tagIMGSET set = SetOf(image);
    return m_pSimplex->Initialize(set, o);
}

// Prepares the two-sided detector in the same layers as the one-sided preparation, with separate
// edge and darkness thresholds for front and back.
long CDetectSlantAndSize_OneRadiateEx::InitProc_Duplex(tagQORIMAGEINFO* image, Record& rec)
{
    ReleaseSizeDetector();
    m_pDuplex.reset(IpNewNoThrow<CDetectSizeWithDuplex2>());
    if (!m_pDuplex)
        return kDetectNoMemory;
    const Scanner* scanner = rec.pScannerInfo;
    const Scan* scan = rec.pScanInfo;
    const bool shadowFirst = FieldOr0(scan, scan->shadowID) == kShadowFirst;
    CDetectSizeWithDuplex2::tagOPTION o{};
    o.size = sizeof(o);
    PutSensors(o, scanner);
    o.marginA = Word(FieldOr0(scan, scan->topMargin));
    o.marginB = Word(FieldOr0(scan, scan->bottomMargin));
    o.leftMargin = Word(FieldOr0(scan, scan->leftMargin));
    o.rightMargin = Word(FieldOr0(scan, scan->rightMargin));
    o.threshold1 = shadowFirst ? kHighThreshold : kLowThreshold;
    o.threshold2 = shadowFirst ? kLowThreshold : kHighThreshold;
    o.duplexOffset = Word(FieldOr0(scanner, scanner->duplex_offset));
    o.edgeThresholdF = o.edgeThresholdB = kDuplexEdge;
    o.darkThresholdF = o.darkThresholdB = kDuplexDark;
    // Both sides get a doubled margin here, unlike in the one-sided preparation, which doubles the
    // front's alone.
    DefaultMargins(*scan, true, true);
    if (const Setting* st = rec.pSettingInfo) {
        if (st->cbsize < kDetectSlantSizeExSettingMinSize)
            return kDetectHrBadArg;
        // Index 0 of each settings pair is the front and index 1 the back. A negative entry falls
        // back to the option's present value, 100 for darkness and 40 for the edge.
        o.darkThresholdF = Word(ValueOr(st->duplex_br_th[0], o.darkThresholdF));
        o.darkThresholdB = Word(ValueOr(st->duplex_br_th[1], o.darkThresholdB));
        o.edgeThresholdF = Word(ValueOr(st->duplex_edge_th[0], o.edgeThresholdF));
        o.edgeThresholdB = Word(ValueOr(st->duplex_edge_th[1], o.edgeThresholdB));
        ReviseMargins(*st, true);
        // Runs last, as it adds bits to the option's flags and overwrites the base-back bytes as
        // far as the settings record reaches.
        PutDuplexFlags(o, *st, true);
    }
    const CImg::tagIMGSET set = SetOf(image);
    // The front's image set describes both sides, so the two pages are taken to have the same
    // layout.
    return m_pDuplex->Initialize(set, set, o, shadowFirst);
}

// Prepares the side-edge detector. It works on the image record itself and not on an image set, so
// the limits are checked here and a bad record gives a return code instead of SetOf's exception.
long CDetectSlantAndSize_OneRadiateEx::InitProc_BlackBack(tagQORIMAGEINFO* image, Record& rec)
{
    ReleaseSizeDetector();
    if (!WithinLimits(image))
        return kDetectBadParam;
    m_pSide.reset(IpNewNoThrow<CDetectSlantAndSize_SideEdge>());
    if (!m_pSide)
        return kDetectNoMemory;
    m_bBlackBack = 1;
    // This mode handles one side, even when the scan record asks for a duplex scan.
    m_bDuplex = 0;
    const Scanner* scanner = rec.pScannerInfo;
    CDetectSlantAndSize_SideEdge::tagOPTION o{};
    o.size = sizeof(o);
    const tagPOINT s0 = FieldOr0(scanner, scanner->sensorPos[0]), s1 = FieldOr0(scanner, scanner->sensorPos[1]);
    o.sensor[0] = s0.x;
    o.sensor[1] = s0.y;
    o.sensor[2] = s1.x;
    o.sensor[3] = s1.y;
    o.threshold = kSideThreshold;
    o.minRun = kSideMinRun;
    // Neither side has a doubled margin in this mode, so the shadow arrangement plays no part.
    DefaultMargins(*rec.pScanInfo, false, false);
    if (const Setting* st = rec.pSettingInfo) {
        if (st->cbsize < kDetectSlantSizeExSettingMinSize)
            return kDetectHrBadArg;
        // Kept as the margins are given: pixels taken for micrometres.  The
        // two are the caller's words, so their sum is taken wider than a long.
        const long l = st->revise_margin_front[1], r = st->revise_margin_front[2];
        // The side margin is the mean of the left and right entries, and one positive entry is
        // enough to set it: 20 and 30 give 25, while -1 and 20 give 19 / 2 = 9. If neither is
        // positive the option keeps 0.
        if (l > 0 || r > 0)
            o.sideMargin = Word(static_cast<long>((static_cast<__int128>(l) + r) / 2));
        if (st->simplex_edge_th[0] >= 0)
            o.threshold = st->simplex_edge_th[0] == 0 ? kSideThreshold : Word(st->simplex_edge_th[0]);
        ReviseMargins(*st, false);
        const long limit = FieldOr0(st, st->dwReserved1);
        // Only a negative limit selects the 2000 micrometre default. A settings record too short
        // for this field reads as 0 and gives a minimum run of 0.
        o.minRun = limit < 0 ? kSideMinRun : Word(limit);
    }
    return m_pSide->Initialize(image, &o);
}

long CDetectSlantAndSize_OneRadiateEx::FirstProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    return BandProc(image, record, Band::First);
}

long CDetectSlantAndSize_OneRadiateEx::MidProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    return BandProc(image, record, Band::Mid);
}

long CDetectSlantAndSize_OneRadiateEx::LastProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    return BandProc(image, record, Band::Last);
}

// Shared by the three band steps. Unlike PageProc it produces no results; the caller asks for them
// with ResultProc after the last band.
long CDetectSlantAndSize_OneRadiateEx::BandProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record, Band band)
{
    Record* rec = AsOneRadiateEx(record);
    if (rec == nullptr || !HasSubRecords(*rec))
        return kDetectBadParam;
    // The side-edge detector makes no difference between first, middle and last band: each call
    // simply passes the image on.
    if (m_bBlackBack) {
        if (!WithinLimits(image))
            return kDetectBadParam;
        return m_pSide ? m_pSide->Image(image) : kDetectBadParam;
    }
    // A carrier sheet is fed through the two-sided detector whether or not the scan is duplex.
    if (m_bCarrierSheet || m_bDuplex)
        return BandProc_Duplex(image, *rec, band);
    return BandProc_Simplex(image, band);
}

long CDetectSlantAndSize_OneRadiateEx::BandProc_Simplex(tagQORIMAGEINFO* image, Band band)
{
    if (!m_pSimplex)
        return kDetectBadParam;
    // New image data makes the stored result stale, so the next ResultProc_Simplex has to ask the
    // detector again.
    m_bSimplexDone = false;
    CImg::tagIMGSET set = SetOf(image);
    switch (band) {
    case Band::First: return m_pSimplex->first(set);
    case Band::Mid: return m_pSimplex->mid(set);
    case Band::Last: break;
    }
    return m_pSimplex->last(set);
}

long CDetectSlantAndSize_OneRadiateEx::BandProc_Duplex(tagQORIMAGEINFO* image, Record& rec, Band band)
{
    if (!m_pDuplex)
        return kDetectBadParam;
    const Scan* scan = rec.pScanInfo;
    // The back band comes from the scan record's pImg at each call, so the caller has to point it
    // at the matching back band every time.
    const CImg::tagIMGSET front = SetOf(image), back = SetOf(FieldOr0(scan, scan->pImg));
    switch (band) {
    case Band::First: {
        // A page read from its last line up cannot come in bands.
        CDetectSizeWithDuplex2::tagOPTION o{};
        o.size = sizeof(o);
        m_pDuplex->get_current_option(o);
        if (o.reverse)
            return kDetectBadParam;
        return m_pDuplex->first(front, back);
    }
    case Band::Mid: return m_pDuplex->mid(front, back);
    case Band::Last: break;
    }
    return m_pDuplex->last(front, back);
}

// Takes a whole page in one call, from image data to results, where the band steps need First,
// Mid, Last and a separate ResultProc.
long CDetectSlantAndSize_OneRadiateEx::PageProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    Record* rec = AsOneRadiateEx(record);
    if (rec == nullptr || !HasSubRecords(*rec))
        return kDetectBadParam;
    if (m_bBlackBack)
        return PageProc_BlackBack(image, *rec);
    if (m_bCarrierSheet)
        return PageProc_CarrierSheet(image, record);
    if (m_bDuplex)
        return PageProc_Duplex(image, *rec);
    return PageProc_Simplex(image, *rec);
}

long CDetectSlantAndSize_OneRadiateEx::PageProc_Simplex(tagQORIMAGEINFO* image, Record& rec)
{
    if (!m_pSimplex)
        return kDetectBadParam;
    m_bSimplexDone = false;
    CImg::tagIMGSET set = SetOf(image), none{};
    long rc = m_pSimplex->first(set);
    // The whole page went in with first, so last gets an empty image set and merely closes the
    // run. Each later step runs only if the one before returned kDetectOk.
    if (rc == kDetectOk)
        rc = m_pSimplex->last(none);
    if (rc == kDetectOk)
        rc = ResultProc_Simplex(rec);
    return rc;
}

long CDetectSlantAndSize_OneRadiateEx::PageProc_Duplex(tagQORIMAGEINFO* image, Record& rec)
{
    if (!m_pDuplex)
        return kDetectBadParam;
    const Scan* scan = rec.pScanInfo;
    const CImg::tagIMGSET front = SetOf(image), back = SetOf(FieldOr0(scan, scan->pImg)), none{};
    // There is no test for the reverse option here as there is in the band path: with the full
    // page at hand, reading it from its last line up is possible.
    long rc = m_pDuplex->first(front, back);
    if (rc == kDetectOk)
        rc = m_pDuplex->last(none, none);
    // The resolutions come from the images copied at InitProc, not from the ones passed with this
    // page.
    if (rc == kDetectOk)
        rc = ResultProc_Duplex(rec, m_ImageFront, m_ImageBack);
    return rc;
}

long CDetectSlantAndSize_OneRadiateEx::PageProc_BlackBack(tagQORIMAGEINFO* image, Record& rec)
{
    if (!m_pSide || !WithinLimits(image))
        return kDetectBadParam;
    // Image is the only feeding step this detector has, so the result follows directly.
    long rc = m_pSide->Image(image);
    if (rc == kDetectOk)
        rc = ResultProc_BlackBack(rec);
    return rc;
}

// Can follow the last band or repeat the results of a page. The image is passed on for a carrier
// sheet alone; the other modes work from what they stored.
long CDetectSlantAndSize_OneRadiateEx::ResultProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    Record* rec = AsOneRadiateEx(record);
    if (rec == nullptr || !HasSubRecords(*rec))
        return kDetectBadParam;
    if (m_bBlackBack)
        return ResultProc_BlackBack(*rec);
    if (m_bCarrierSheet)
        return ResultProc_CarrierSheet(image, record);
    if (m_bDuplex)
        return ResultProc_Duplex(*rec, m_ImageFront, m_ImageBack);
    return ResultProc_Simplex(*rec);
}

long CDetectSlantAndSize_OneRadiateEx::ResultProc_Simplex(Record& rec)
{
    if (!m_pSimplex)
        return kDetectBadParam;
    const Scan* scan = rec.pScanInfo;
    CDetectSize3::tagDETECTSIZEINFO info{};
    info.size = sizeof(info);
    CDetectSize3::tagOPTION o{};
    o.size = sizeof(o);
    PutPaper(o, scan, o.topMargin, o.bottomMargin);
    // The detector is asked once per page, and its data and code are kept. A further call, say
    // with other result flags, is answered from the copy, so a paper size or margin changed in
    // between has no effect until new image data clears m_bSimplexDone.
    if (!m_bSimplexDone) {
        m_lSimplexRc = m_pSimplex->result(info, o);
        m_SimplexInfo = info;
        m_bSimplexDone = true;
    }
    info = m_SimplexInfo;
    const long rc = m_lSimplexRc;
    // The fields are written whatever the code is, and the detector's own code is returned
    // unmapped, whereas the two-sided result step stops at a failure and maps it.
    PutResults(rec.head, rec.head.resultFlags, info, m_lMarginFront, m_ImageFront.lXResolution,
               m_ImageFront.lYResolution, true, NeedTrimFourPoint(info));
    return rc;
}

// Fetches front and back from the two-sided detector one after the other, trimming each with its
// own margins and resolutions. The front goes into the record's head, the back into the scan
// record.
long CDetectSlantAndSize_OneRadiateEx::ResultProc_Duplex(Record& rec, const tagQORIMAGEINFO& frontImage,
                                                         const tagQORIMAGEINFO& backImage)
{
    if (!m_pDuplex)
        return kDetectBadParam;
    Scan* scan = rec.pScanInfo;
    CDetectSizeWithDuplex2::tagDETECTSIZEINFO info{};
    info.size = sizeof(info);
    CDetectSizeWithDuplex2::tagOPTION o{};
    o.size = sizeof(o);
    PutPaper(o, scan, o.marginB, o.marginA);
    // 1 selects the front and 0, set further down, the back; everything else in the option is the
    // same for both.
    o.side = 1;
    long rc = m_pDuplex->result(info, o);
    // The sign is tested in 32 bits, because a failure code held in a wider long may be a positive
    // number there.
    if (static_cast<int32_t>(rc) < 0)
        return DuplexResultCode(rc);
    const unsigned long flags = rec.head.resultFlags;
    // Written before the back is asked for, so a failure on the back returns an error with the
    // front fields already filled in.
    PutResults(rec.head, flags, info, m_lMarginFront, frontImage.lXResolution, frontImage.lYResolution, false,
               NeedTrimFourPointD(info));

    o.side = 0;
    rc = m_pDuplex->result(info, o);
    if (static_cast<int32_t>(rc) < 0)
        return DuplexResultCode(rc);
    // Only the fields asked for reach the caller: the others keep what the
    // record holds.
    tagDETECTSLANTSIZEEXBASIC merged = Holds(scan, scan->back.slantVector) ? scan->back : tagDETECTSLANTSIZEEXBASIC{};
    PutResults(merged, flags, info, m_lMarginBack, backImage.lXResolution, backImage.lYResolution, false,
               NeedTrimFourPointD(info));
    // The back side's trimming is over, whichever fields were asked for.
    Qor::QorLogger::writeLog("TrimFourPoint process end");
    // The flags were applied when merged was filled, so this step only has to respect the scan
    // record's size.
    PutBack(*scan, merged);
    return kDetectOk;
}

long CDetectSlantAndSize_OneRadiateEx::ResultProc_BlackBack(Record& rec)
{
    if (!m_pSide)
        return kDetectBadParam;
    const Scan* scan = rec.pScanInfo;
    CDetectSlantAndSize_SideEdge::tagOPTION o{};
    o.size = sizeof(o);
    PutPaper(o, scan, o.topMargin, o.bottomMargin);
    // The code is kept and returned at the end. GetResult and the field writes below run in either
    // case, so a failing Calc still fills the requested fields with what GetResult delivers.
    const long rc = m_pSide->Calc(&o);
    Qor::tagRECT r{};
    tagPOINT slant{};
    tagPOINT pt[4] = {};
    m_pSide->GetResult(&r, &slant, pt);
    tagDETECTSLANTSIZEEXBASIC& out = rec.head;
    const unsigned long flags = out.resultFlags;
    if (flags & DETECTSLANTSIZEEX_RESULT_RECT) {
        // Here bottom is the smaller Y value and serves as the origin: bottom 20 and top 220 give
        // Y 20 and height 200. No margins are taken off this rectangle, in contrast to the other
        // modes, where PutResults trims it.
        out.rectXY = {r.left, r.bottom};
        out.rectSize = {Clamp32(static_cast<int64_t>(r.right) - r.left),
                        Clamp32(static_cast<int64_t>(r.top) - r.bottom)};
    }
    if (flags & DETECTSLANTSIZEEX_RESULT_POINTS) {
        // The points are trimmed by the front margins, and only if the test on rectangle, slant
        // and points asks for it. This must come before PutFourPoints, which copies them out.
        if (NeedTrimFourPoint_BlackBack(r, slant, pt) == 1)
            TrimFourPoint(pt, m_lMarginFront, slant, m_ImageFront.lXResolution, m_ImageFront.lYResolution);
        PutFourPoints(out, pt, slant, m_ImageFront.lXResolution, m_ImageFront.lYResolution);
    }
    if (flags & DETECTSLANTSIZEEX_RESULT_SLANT)
        out.slantVector = slant;
    return rc;
}
