// Carrier-sheet mode of detector type 13: a first two-sided pass finds the
// sleeve; when a known sleeve kind matches (its black belt seen on both
// sides, its length fitting), both sides are cut out or straightened around
// the sleeve, shrunk by its margins, and a second two-sided pass finds the
// document inside.  Its results go back into the scanned images'
// coordinates.  Without a match the first pass's results stand.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "QorIp/detect/CarrierSheetFunc.h"
#include "QorIp/detect/DetectCodes.h"
#include "QorIp/detect/DetectSlantAndSizeFields.h"
#include "QorIp/detect/DetectSlantAndSizeOneRadiateEx.h"
#include "QorIp/core/CheckedMath.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpUnits.h"
#include "QorIp/core/RecordCopy.h"
#include "QorIp/geometry/RotatePage.h"
#include "QorIp/detect/SizeDetectMath.h"

using namespace Qor::Ip;
using namespace Qor::Ip::SlantSize;
using namespace CarrierSheet;
using Qor::tagPOINT;

namespace {

using Record = tagDETECTSLANTSIZEEX_ONERADIATE_EX;
using Scan = tagDETECTSLANTSIZEEX_SCANINFO;
using Setting = tagDETECTSLANTSIZEEX_SETTINGINFO;
using CSInfo = tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO;

constexpr long kUmPerInch = 25400;
constexpr long kMillimetreUm = 1000;
constexpr int32_t kSecondNoiseWindow = 5000; // micrometres
constexpr long kLengthTolerance = 5000;      // micrometres
constexpr long kBlankTop = 10000;            // micrometres
constexpr unsigned long kTagBelt = 1;
constexpr unsigned long kTagLength = 2;
constexpr long kRotateBackgroundColour = 2;
constexpr unsigned long kWhite = 0xFFFFFF;

// The setting record when it holds every carrier-sheet field, else null.
const Setting* CarrierSetting(const Record& rec)
{
    const Setting* st = rec.pSettingInfo;
    return st != nullptr && st->cbsize >= kDetectSlantSizeExSettingSize ? st : nullptr;
}

// Owns the image buffers of one page step.
struct OwnedImage {
    tagQORIMAGEINFO im{};
    OwnedImage() { im.ulSize = sizeof im; }
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    ~OwnedImage() { release_image(&im); }
};

void AddY(tagPOINT& p, long d) { p.y = Clamp32(static_cast<int64_t>(p.y) + d); }

// The angle of a slant: a wide vector (x >= y) is the top edge's direction,
// a narrow one (x, y) stands for (y, -x); no slant is straight.
double SlantAngle(tagPOINT v)
{
    if (v.x == 0 && v.y == 0)
        return 0;
    // Both forms give one signed angle: (100, 3) is about 1.7 degrees, and (3, 100), read as (100,
    // -3), about -1.7.
    return v.x >= v.y ? std::atan2(v.y, v.x) : std::atan2(-static_cast<double>(v.x), v.y);
}

// The slant of a document found at slant inner in an image that was itself
// turned by outer: the two angles added.
tagPOINT ComposeSlant(tagPOINT inner, tagPOINT outer)
{
    // The unit vector is stretched to 4096 before rounding, which keeps the angle to about 1/4096
    // radian. Slants (100, 3) and (3, 100) cancel to (4096, 0); a negative sum comes out with a
    // negative y, which SlantAngle reads as the same angle.
    constexpr double kUnit = 4096;
    const double a = SlantAngle(inner) + SlantAngle(outer);
    return {static_cast<int32_t>(std::lround(kUnit * std::cos(a))),
            static_cast<int32_t>(std::lround(kUnit * std::sin(a)))};
}

} // namespace

// The band steps refuse in this mode: the second pass cuts and turns whole images, so a page comes
// in one PageProc_CarrierSheet call.
long CDetectSlantAndSize_OneRadiateEx::FirstProc_CarrierSheet(tagQORIMAGEINFO*, tagDETECTSLANTSIZEEXBASIC*)
{
    return kDetectBadParam;
}

long CDetectSlantAndSize_OneRadiateEx::MidProc_CarrierSheet(tagQORIMAGEINFO*, tagDETECTSLANTSIZEEXBASIC*)
{
    return kDetectBadParam;
}

long CDetectSlantAndSize_OneRadiateEx::LastProc_CarrierSheet(tagQORIMAGEINFO*, tagDETECTSLANTSIZEEXBASIC*)
{
    return kDetectBadParam;
}

long CDetectSlantAndSize_OneRadiateEx::InitProc_CarrierSheet(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    if (!m_bDuplex || m_bBlackBack)
        return kDetectBadParam;
    m_bSecondPass = 0;
    Record* rec = AsOneRadiateEx(record);
    // The sleeve search and the cut-out read the first pass's corners and slant back from the
    // record, so both must have been asked for.
    const unsigned long need = DETECTSLANTSIZEEX_RESULT_POINTS | DETECTSLANTSIZEEX_RESULT_SLANT;
    if (rec == nullptr || (rec->head.resultFlags & need) != need || rec->pScanInfo == nullptr ||
        rec->pScannerInfo == nullptr || FieldOr0(rec->pScanInfo, rec->pScanInfo->DuplexScan) == 0)
        return kDetectBadParam;
    ReleaseSizeDetector();
    m_pDuplex.reset(IpNewNoThrow<CDetectSizeWithDuplex2>());
    if (!m_pDuplex)
        return kDetectNoMemory;
    return InitializeCore_CarrierSheet(image, *rec, false);
}

// Sets up the detector of either pass from the same defaults and setting record. The first pass
// works on the scans and takes the duplex offset and the duplex_ thresholds; the second works on
// the cut-outs and takes the duplex_cs_ thresholds and a noise window.
long CDetectSlantAndSize_OneRadiateEx::InitializeCore_CarrierSheet(tagQORIMAGEINFO* front, Record& rec, bool second)
{
    const Scan* scan = rec.pScanInfo;
    const auto* scanner = rec.pScannerInfo;
    const bool shadowFirst = FieldOr0(scan, scan->shadowID) == kShadowFirst;
    CDetectSizeWithDuplex2::tagOPTION o{};
    o.size = sizeof(o);
    o.sensor1x = o.sensor1y = o.sensor2x = o.sensor2y = -1;
    // The second pass gets no offset, because PageProc_CarrierSheet_Filter has already moved the
    // cut of the displaced side by it.
    if (second)
        o.noiseWindow = kSecondNoiseWindow;
    else
        o.duplexOffset = Word(FieldOr0(scanner, scanner->duplex_offset));
    o.threshold1 = shadowFirst ? kHighThreshold : kLowThreshold;
    o.threshold2 = shadowFirst ? kLowThreshold : kHighThreshold;
    o.edgeThresholdF = o.edgeThresholdB = kDuplexEdge;
    o.darkThresholdF = o.darkThresholdB = kDuplexDark;
    DefaultMargins(*scan, true, true);
    if (const Setting* st = rec.pSettingInfo) {
        if (st->cbsize < kDetectSlantSizeExSettingMinSize)
            return kDetectHrBadArg;
        auto take = [](int32_t& field, long v) {
            if (v >= 0)
                field = Word(v);
        };
        if (!second) {
            take(o.darkThresholdF, st->duplex_br_th[0]);
            take(o.darkThresholdB, st->duplex_br_th[1]);
            take(o.edgeThresholdF, st->duplex_edge_th[0]);
            take(o.edgeThresholdB, st->duplex_edge_th[1]);
        }
        ReviseMargins(*st, true);
        PutDuplexFlags(o, *st, !second);
        if (second && st->cbsize >= kDetectSlantSizeExSettingSize) {
            take(o.darkThresholdF, st->duplex_cs_br_th[0]);
            take(o.darkThresholdB, st->duplex_cs_br_th[1]);
            take(o.edgeThresholdF, st->duplex_cs_edge_th[0]);
            take(o.edgeThresholdB, st->duplex_cs_edge_th[1]);
        }
        // Entry [0] of each pair ends in the B field and entry [1] in the F field: darkness words
        // {40, 60} are stored as F = 40, B = 60 and leave as F = 60, B = 40. With {-1, 60}, F
        // becomes 60 and B the default.
        std::swap(o.edgeThresholdF, o.edgeThresholdB);
        std::swap(o.darkThresholdF, o.darkThresholdB);
    }
    // The front's layout is handed over for both sides, which is why
    // PageProc_CarrierSheet_SecondPrepare trims the two cut-outs to a common size.
    const CImg::tagIMGSET set = SetOf(front);
    return m_pDuplex->Initialize(set, set, o, shadowFirst);
}

// Runs the first pass, looks for a known sleeve, and only then cuts both sides and runs the second
// pass. No matching entry, or a failed cut, ends with the first pass's results and code; once the
// second pass has started, its own code is returned.
long CDetectSlantAndSize_OneRadiateEx::PageProc_CarrierSheet(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    Record* rec = AsOneRadiateEx(record);
    if (rec == nullptr || rec->pScanInfo == nullptr || rec->pScannerInfo == nullptr || !m_pDuplex)
        return kDetectBadParam;
    // ResultProc_CarrierSheet chooses its coordinates by this flag, so one left from an earlier
    // page has to be cleared.
    m_bSecondPass = 0;
    long rc = PageProc_CarrierSheet_First(image, *rec);
    if (rc != kDetectOk)
        return rc;
    CSInfo entry{};
    if (PageProc_CarrierSheet_Detect(image, *rec, entry) < 0)
        return rc;
    m_bSecondPass = 1;
    OwnedImage a, b;
    if (PageProc_CarrierSheet_SecondPrepare(image, *rec, entry, &a.im, &b.im) != kDetectOk) {
        // The first pass's results stand.
        m_bSecondPass = 0;
        return rc;
    }
    return PageProc_CarrierSheet_Second(&a.im, &b.im, *rec);
}

long CDetectSlantAndSize_OneRadiateEx::PageProc_CarrierSheet_First(tagQORIMAGEINFO* image, Record& rec)
{
    const Scan* scan = rec.pScanInfo;
    const CImg::tagIMGSET front = SetOf(image), back = SetOf(FieldOr0(scan, scan->pImg)), none{};
    long rc = m_pDuplex->first(front, back);
    if (rc == kDetectOk)
        rc = m_pDuplex->last(none, none);
    if (rc == kDetectOk)
        rc = ResultProc_Duplex(rec, m_ImageFront, m_ImageBack);
    return rc;
}

// Returns the index of the first entry that fits, with entry filled in, or -1. Order in the list
// matters, since an entry with dwTag 0 fits without a test and hides those after it.
long CDetectSlantAndSize_OneRadiateEx::PageProc_CarrierSheet_Detect(tagQORIMAGEINFO* image, Record& rec, CSInfo& entry)
{
    const Setting* st = CarrierSetting(rec);
    if (st == nullptr || st->pCSInfo == nullptr || st->csinfo_count <= 0)
        return -1;
    const Scan* scan = rec.pScanInfo;
    const long offset = FieldOr0(rec.pScannerInfo, rec.pScannerInfo->duplex_offset);
    const auto* at = reinterpret_cast<const unsigned char*>(st->pCSInfo);
    for (long i = 0; i < st->csinfo_count; ++i) {
        const auto* raw = reinterpret_cast<const CSInfo*>(at);
        const unsigned long size = raw->cbsize;
        // An entry too short to reach past dwTag cannot be judged; it ends the whole search rather
        // than being skipped.
        if (size < offsetof(CSInfo, dwTag) + sizeof(raw->dwTag))
            return -1;
        entry = IpRecordCopy(*raw, size);
        at += size;
        if (entry.dwTag == 0)
            return i;
        if (entry.dwTag & kTagLength) {
            tagPOINT v = rec.head.slantVector;
            // (0, 0) means straight; left as it is, it would divide zero by zero below.
            if (v.x == 0 && v.y == 0)
                v = {1, 0};
            const long ydpi = m_ImageFront.lYResolution;
            if (ydpi <= 0)
                continue;
            // The larger part over the vector's length is the cosine of the slant in either form.
            // 3600 lines at 300 dpi are 304800 micrometres; slant (100, 3) takes that to about
            // 304663, which fits a sheet of 300000 within the tolerance of 5000.
            const double len = static_cast<double>(FieldOr0(scan, scan->paperSize).cy) * kUmPerInch / ydpi *
                               (std::max(v.x, v.y) / std::hypot(static_cast<double>(v.x), static_cast<double>(v.y)));
            if (std::fabs(len - entry.SheetSize.cy) > kLengthTolerance)
                continue;
        }
        // A fitting length does not decide by itself: without the belt bit the entry is passed
        // over.
        if (!(entry.dwTag & kTagBelt))
            continue;
        const tagDETECTSLANTSIZEEXBASIC& f = rec.head;
        if (PageProc_CarrierSheet_DetectBlackBelt(image, &entry, f.leftTop, f.rightTop, f.slantVector, false, offset) !=
            0)
            continue;
        const tagDETECTSLANTSIZEEXBASIC b = Holds(scan, scan->back.slantVector) ? scan->back : f;
        if (PageProc_CarrierSheet_DetectBlackBelt(FieldOr0(scan, scan->pImg), &entry, b.leftTop, b.rightTop,
                                                  b.slantVector, true, offset) == 0)
            return i;
    }
    return -1;
}

// Measures how black the belt below the sleeve's top edge is: it follows the edge column by
// column, counts the dark pixels of the belt's lines and compares their share with the entry's
// limit. Returns 0 for a belt, 1 for none and kDetectBadParam for an image it cannot read; the
// caller takes just 0 as found.
long CDetectSlantAndSize_OneRadiateEx::PageProc_CarrierSheet_DetectBlackBelt(const tagQORIMAGEINFO* image,
                                                                             const CSInfo* entry, tagPOINT leftTop,
                                                                             tagPOINT rightTop, tagPOINT slant,
                                                                             bool back, long duplexOffset)
{
    if (image == nullptr || entry == nullptr || image->lpImage == nullptr || image->lBps != 8 || image->lSpp < 1 ||
        image->lWidth <= 0 || image->lHeight <= 0)
        return kDetectBadParam;
    // With ulRGBOrder 1 the samples of a line lie in separate runs of lSync bytes, one after
    // another; otherwise they lie side by side in each pixel, so lSync has to cover all of them.
    const bool lineOrder = image->ulRGBOrder == 1;
    const long spp = image->lSpp;
    if (image->lSync < (lineOrder ? image->lWidth : image->lWidth * spp))
        return kDetectBadParam;
    // Resolutions, lengths and the duplex offset are the caller's words:
    // lengths saturate, and the line position is carried in 128 bits.
    const long xdpi = image->lXResolution, ydpi = image->lYResolution;
    const int64_t mm = IpMicronsToPixels(kMillimetreUm, xdpi);
    // Columns clipped to the image on both ends.
    const int64_t firstCol = std::max<int64_t>(0, leftTop.x + mm);
    const int64_t endCol = std::min<int64_t>(image->lWidth, rightTop.x - mm);
    const int64_t belt = IpMicronsToPixels(entry->len_belt, ydpi), ignore = IpMicronsToPixels(entry->len_ignore, ydpi);
    // The first len_ignore of the belt is skipped; one line is still tested if nothing remains.
    const int64_t lines = belt > ignore ? belt - ignore : 1;
    __int128 start = leftTop.y;
    // The first pass reports the side the offset names moved up, so here its belt starts that much
    // lower: offset 20 moves the back down 20 lines, -20 moves the front down 20, and the other
    // side stays.
    if (back && duplexOffset >= 0)
        start += duplexOffset;
    else if (!back && duplexOffset < 0)
        start -= duplexOffset;
    start += ignore;
    // Line position in 16.16 fixed point along the top edge.
    constexpr int64_t kOne = 65536;
    // Lines gained per column. Slant (100, 3) gives 3 * 65536 / 100 = 1966, about 0.03 line; its
    // narrow counterpart (3, 100) gives -1966; a straight sleeve keeps 0.
    int64_t step = 0;
    if (slant.y != 0 && slant.x > 0 && slant.y <= slant.x)
        step = static_cast<int64_t>(slant.y) * kOne / slant.x;
    else if (slant.y > slant.x && slant.y > 0)
        step = -(static_cast<int64_t>(slant.x) * kOne / slant.y);
    // Counted from the corner, not from the first sampled column, so clipping at the image's left
    // side leaves the edge where it is.
    __int128 pos = start * kOne + (firstCol - leftTop.x) * step;

    unsigned char th[3];
    // One byte for each sample, lowest first: 0x504030 gives 0x30, 0x40 and 0x50. Word 0 belongs
    // to the front, word 1 to the back.
    const unsigned long word = entry->th_br[back ? 1 : 0];
    for (int k = 0; k < 3; ++k)
        th[k] = static_cast<unsigned char>((word >> (8 * k)) & 0xFF);
    const long samples = std::min<long>(spp, 3);
    const long lineStep = lineOrder ? image->lSync * spp : image->lSync;
    const long sampleStep = lineOrder ? image->lSync : 1;
    const long pixelStep = lineOrder ? 1 : spp;

    uint64_t total = 0, columns = 0;
    for (int64_t x = firstCol; x < endCol; ++x, pos += step) {
        ++columns;
        // Rounds down for negative positions as well, where plain division would round toward
        // zero: -1 gives line -1, not 0.
        const __int128 line = pos >= 0 ? pos / kOne : -((kOne - 1 - pos) / kOne);
        // Lines above or below the image are cut off here; a column with none left adds nothing to
        // total but still counts in columns.
        const auto y0 = static_cast<int64_t>(std::clamp<__int128>(line, 0, image->lHeight));
        const auto y1 = static_cast<int64_t>(std::clamp<__int128>(line + lines, 0, image->lHeight));
        int64_t black = 0, seen = 0;
        for (int64_t y = y0; y < y1; ++y, ++seen) {
            const unsigned char* p = image->lpImage + y * lineStep + x * pixelStep;
            bool dark = true;
            for (long k = 0; k < samples && dark; ++k)
                dark = p[k * sampleStep] < th[k];
            black += dark ? 1 : 0;
        }
        // A column counts just when more than three quarters of its lines are dark, which drops
        // scattered dark pixels: of 20 lines, 16 are needed.
        if (black > 3 * seen / 4)
            total += static_cast<uint64_t>(black);
    }
    // total / (lines * columns) > dwTh_black / 65536, multiplied out. With 20 lines, 1000 columns
    // and a limit of 32768, total must exceed 10000. No columns give 0 > 0 and so no belt.
    const unsigned __int128 lhs = static_cast<unsigned __int128>(total) * 65536;
    const unsigned __int128 rhs = static_cast<unsigned __int128>(lines) * columns * entry->dwTh_black;
    return lhs > rhs ? 0 : 1;
}

long CDetectSlantAndSize_OneRadiateEx::PageProc_CarrierSheet_SecondPrepare(tagQORIMAGEINFO* image, Record& rec,
                                                                           const CSInfo& entry, tagQORIMAGEINFO* a,
                                                                           tagQORIMAGEINFO* b)
{
    // The caller's word, cut to the 32 bits the first pass takes it in.
    const long offset = Word(FieldOr0(rec.pScannerInfo, rec.pScannerInfo->duplex_offset));
    const Scan* scan = rec.pScanInfo;
    // Each side is cut around the sleeve as the first pass found it on that
    // side: the back is the front's mirror image, so the front's corners and
    // slant do not fit it unless the sleeve lies straight and centred.
    const tagDETECTSLANTSIZEEXBASIC& front = rec.head;
    const tagDETECTSLANTSIZEEXBASIC& back = Holds(scan, scan->back.slantVector) ? scan->back : front;
    // PageProc_CarrierSheet_Filter acts on a positive offset alone, so the opposite signs move one
    // side at most: 20 moves the back, -20 the front.
    long rc = PageProc_CarrierSheet_Filter(image, a, &m_RotInfoFront, -offset, front, rec, entry);
    if (rc == kDetectOk)
        rc = PageProc_CarrierSheet_Filter(FieldOr0(scan, scan->pImg), b, &m_RotInfoBack, offset, back, rec, entry);
    if (rc != kDetectOk)
        return rc;
    FillImageUpside(FieldOr0(scan, scan->shadowID) == kShadowFirst ? b : a, kBlankTop, 255, true);
    // The detector is set up from a's layout alone, and the cuts can differ by the corners found
    // on each side. lSync keeps the real line length.
    const long w = std::min(a->lWidth, b->lWidth), h = std::min(a->lHeight, b->lHeight);
    a->lWidth = b->lWidth = w;
    a->lHeight = b->lHeight = h;
    return kDetectOk;
}

// Cuts one side out around its sleeve into dst. rot comes back scaled to the reduced resolution
// and trimmed, and ResultProc_CarrierSheet later uses it to map the second pass's results back.
long CDetectSlantAndSize_OneRadiateEx::PageProc_CarrierSheet_Filter(tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst,
                                                                    tagROTATEINFO* rot, long offset,
                                                                    const tagDETECTSLANTSIZEEXBASIC& found, Record& rec,
                                                                    const CSInfo& entry)
{
    const Setting* st = CarrierSetting(rec);
    const unsigned long flags = st != nullptr ? st->dwProcessFlag : 0;
    const bool sheetLength = (flags & kProcessSheetLength) != 0;
    // The side the sensors' offset names was found moved up by it; its
    // sleeve lies that much further down its own image, in both modes.
    tagROTATEINFO outline{};
    Result2RotInfo_Deskew(&found, &outline);
    if (flags & kProcessDeskew)
        *rot = outline;
    else
        Result2RotInfo_CutOut(&found, rot);
    if (offset > 0)
        for (tagROTATEINFO* r : {rot, &outline})
            for (tagPOINT* p : {&r->leftTop, &r->leftBottom, &r->rightTop, &r->rightBottom})
                AddY(*p, offset);
    const long rc = PageProc_CarrierSheet_FilterCore(src, dst, rot, &entry, sheetLength);
    // A straightened cut holds just the trimmed sleeve; the bounding box of a slanted one needs
    // its corners blanked.
    if (rc == kDetectOk && !(flags & kProcessDeskew))
        BlankOutsideSleeve(*src, dst, *rot, outline, entry, sheetLength);
    return rc;
}

void CDetectSlantAndSize_OneRadiateEx::BlankOutsideSleeve(const tagQORIMAGEINFO& src, tagQORIMAGEINFO* dst,
                                                          const tagROTATEINFO& cut, tagROTATEINFO outline,
                                                          const CSInfo& entry, bool sheetLength)
{
    // The cut-out of a slanted sleeve is its bounding box: its corners hold
    // the sleeve's belt, sides and shadow, which the second pass would take
    // for the document's edges.  The sleeve's own outline, trimmed by the
    // sleeve's margins along its axes as a straightened one is, is kept.
    if (outline.slantVector.x == 0 || outline.slantVector.y == 0)
        return;
    tagQORIMAGEINFO work = src;
    const long xdpi = src.lXResolution, ydpi = src.lYResolution;
    // Repeats on the outline the reduction that PageProc_CarrierSheet_FilterCore made to the image
    // and the cut, so both lie in the same pixels: at 600 x 300 dpi, x values halve.
    if (xdpi != ydpi && xdpi > 0 && ydpi > 0) {
        const long m = std::min(xdpi, ydpi);
        rot_info_rescon(&outline, m, xdpi, m, ydpi);
        work.lHeight = static_cast<long>(Qor::MulDivWide(work.lHeight, m, ydpi));
        work.lXResolution = work.lYResolution = m;
    }
    if (PageProc_CarrierSheet_FilterRotInfoCorrect(&outline, work, entry, sheetLength) != kDetectOk)
        return;
    // The cut-out starts at its rectangle's left-top corner.
    const int64_t x0 = std::min(cut.leftTop.x, cut.leftBottom.x), y0 = std::min(cut.leftTop.y, cut.rightTop.y);
    tagPOINT four[4] = {outline.leftTop, outline.leftBottom, outline.rightTop, outline.rightBottom};
    for (tagPOINT& p : four)
        p = {Clamp32(p.x - x0), Clamp32(p.y - y0)};
    fill_outside_four_point(dst, four, 255);
}

// Makes the cut-out in four steps: one gray sample per pixel, equal resolutions, trimmed corners,
// rotation. rot follows the image through these steps, and gray and reduced are freed on return,
// so dst gets a buffer of its own.
long CDetectSlantAndSize_OneRadiateEx::PageProc_CarrierSheet_FilterCore(tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst,
                                                                        tagROTATEINFO* rot, const CSInfo* entry,
                                                                        bool sheetLength)
{
    if (src == nullptr || dst == nullptr || rot == nullptr || entry == nullptr || src->lpImage == nullptr)
        return kDetectBadParam;
    OwnedImage gray, reduced;
    const tagQORIMAGEINFO* work = src;
    if (src->lSpp != 1) {
        if (to_gray_image(&gray.im, src) != 0)
            return kDetectNoMask;
        work = &gray.im;
    }
    const long xdpi = work->lXResolution, ydpi = work->lYResolution;
    // The finer axis is reduced to the coarser one, because turning an image with oblong pixels
    // would distort its angles.
    if (xdpi != ydpi) {
        long rc = kDetectOk;
        if (xdpi > ydpi)
            rc = to_rescn_x_bitmap(work, &reduced.im, ydpi, xdpi, 0, work->lWidth);
        else
            rc = to_rescn_y_bitmap(work, &reduced.im, xdpi, ydpi, 0, work->lHeight);
        if (rc != kDetectOk)
            return rc;
        rot_info_rescon(rot, reduced.im.lXResolution, xdpi, reduced.im.lYResolution, ydpi);
        work = &reduced.im;
    }
    rot->ulSize = sizeof(tagROTATEINFO);
    rot->lSrcWidth = work->lWidth;
    rot->lBitsPerPixel = work->lSpp * work->lBps;
    rot->lBackgroundMode = kRotateBackgroundColour;
    rot->crBackground = kWhite;
    rot->bPage = 1;
    long rc = PageProc_CarrierSheet_FilterRotInfoCorrect(rot, *work, *entry, sheetLength);
    if (rc != kDetectOk)
        return rc;
    copy_image_info(dst, work);
    rc = GetRotateImagePaperSize(rot);
    if (rc != ROTATE_OK)
        return rc;
    dst->lWidth = rot->lDstWidth;
    dst->lHeight = rot->lDstHeight;
    // The straightened image's lines are as long as its own width.
    dst->lSync = 0;
    if (alloc_image(dst, 0) != 0)
        return -1;
    return RotateImagePage(const_cast<tagQORIMAGEINFO*>(work), dst, rot);
}

// Moves the corners of rot in by the entry's margins. With sheetLength the bottom corners are
// first recomputed from the sheet's length, so the lower edge found by the first pass is not used.
long CDetectSlantAndSize_OneRadiateEx::PageProc_CarrierSheet_FilterRotInfoCorrect(tagROTATEINFO* rot,
                                                                                  const tagQORIMAGEINFO& work,
                                                                                  const CSInfo& entry, bool sheetLength)
{
    const int64_t xdpi = work.lXResolution, ydpi = work.lYResolution;
    if (xdpi <= 0 || ydpi <= 0)
        return kDetectBadParam;
    tagPOINT slant = rot->slantVector;
    if (sheetLength) {
        int64_t len = entry.SheetSize.cy;
        // No known length: the sheet is taken to reach the image's last line. 3600 lines with the
        // top at 100 and 300 dpi give 3500 * 25400 / 300 = 296333 micrometres.
        if (len == 0)
            len = (work.lHeight - static_cast<int64_t>(rot->leftTop.y)) * kUmPerInch / ydpi;
        const int64_t meanTop = (static_cast<int64_t>(rot->leftTop.y) + rot->rightTop.y) / 2;
        if (meanTop > static_cast<__int128>(ydpi) * len / kUmPerInch || rot->leftTop.x == rot->rightTop.x)
            return kDetectBadParam;
        const tagPOINT n = BuildSlant(slant, static_cast<long>(xdpi), static_cast<long>(ydpi), static_cast<long>(len));
        // The vector down the side. A narrow n already points that way; a wide one is turned by a
        // right angle, so (3500, 105) becomes (-105, 3500).
        const tagPOINT d = n.x < n.y ? n : tagPOINT{-n.y, n.x};
        rot->leftBottom = {Clamp32(static_cast<int64_t>(rot->leftTop.x) + d.x),
                           Clamp32(static_cast<int64_t>(rot->leftTop.y) + d.y)};
        rot->rightBottom = {Clamp32(static_cast<int64_t>(rot->rightTop.x) + d.x),
                            Clamp32(static_cast<int64_t>(rot->rightTop.y) + d.y)};
        slant = n;
    }
    tagPOINT p[4];
    // TrimFourPoint gets the corners in the detector's order for this slant, the same two orders
    // PutResult undoes in DetectSlantAndSize.cpp; the results are put back by the same rule.
    const bool steep = slant.x < slant.y;
    if (steep) {
        p[0] = rot->leftTop;
        p[1] = rot->leftBottom;
        p[2] = rot->rightBottom;
        p[3] = rot->rightTop;
    } else {
        p[0] = rot->leftBottom;
        p[1] = rot->rightBottom;
        p[2] = rot->rightTop;
        p[3] = rot->leftTop;
    }
    // Margins 0 and 3 run down the page and use ydpi, 1 and 2 run across it and use xdpi: 2540
    // micrometres at 300 dpi are 30 pixels.
    const long margins[4] = {IpMicronsToPixels(entry.SheetMargin[0], static_cast<long>(ydpi)),
                             IpMicronsToPixels(entry.SheetMargin[1], static_cast<long>(xdpi)),
                             IpMicronsToPixels(entry.SheetMargin[2], static_cast<long>(xdpi)),
                             IpMicronsToPixels(entry.SheetMargin[3], static_cast<long>(ydpi))};
    TrimFourPoint(p, margins, slant);
    if (steep) {
        rot->leftTop = p[0];
        rot->leftBottom = p[1];
        rot->rightBottom = p[2];
        rot->rightTop = p[3];
    } else {
        rot->leftBottom = p[0];
        rot->rightBottom = p[1];
        rot->rightTop = p[2];
        rot->leftTop = p[3];
    }
    return kDetectOk;
}

long CDetectSlantAndSize_OneRadiateEx::PageProc_CarrierSheet_Second(tagQORIMAGEINFO* a, tagQORIMAGEINFO* b, Record& rec)
{
    const long rc = PageProc_CarrierSheet_SecondInitialize(a, rec);
    return rc != kDetectOk ? rc : PageProc_CarrierSheet_SecondPage(a, b, rec);
}

long CDetectSlantAndSize_OneRadiateEx::PageProc_CarrierSheet_SecondInitialize(tagQORIMAGEINFO* a, Record& rec)
{
    ReleaseSizeDetector();
    m_pDuplex.reset(IpNewNoThrow<CDetectSizeWithDuplex2>());
    if (!m_pDuplex)
        return kDetectNoMemory;
    m_ImageSecond = *a;
    // The layout is kept for the result step; the pixels belong to PageProc_CarrierSheet and are
    // freed when it returns.
    m_ImageSecond.lpImage = nullptr;
    return InitializeCore_CarrierSheet(a, rec, true);
}

long CDetectSlantAndSize_OneRadiateEx::PageProc_CarrierSheet_SecondPage(tagQORIMAGEINFO* a, tagQORIMAGEINFO* b,
                                                                        Record& rec)
{
    const CImg::tagIMGSET sa = SetOf(a), sb = SetOf(b), none{};
    long rc = m_pDuplex->first(sa, sb);
    if (rc == kDetectOk)
        rc = m_pDuplex->last(none, none);
    if (rc == kDetectOk)
        rc = ResultProc_CarrierSheet(a, &rec.head);
    return rc;
}

// Brings the second pass's results back into the scans' coordinates by undoing the cut step by
// step: rotation, shift, resolution, duplex offset. The caller's records are written at the end,
// so a failure leaves the first pass's results in them.
long CDetectSlantAndSize_OneRadiateEx::ResultProc_CarrierSheet(tagQORIMAGEINFO*, tagDETECTSLANTSIZEEXBASIC* record)
{
    Record* rec = AsOneRadiateEx(record);
    if (rec == nullptr || rec->pScanInfo == nullptr || rec->pScannerInfo == nullptr || !m_pDuplex)
        return kDetectBadParam;
    if (!m_bSecondPass)
        return ResultProc_Duplex(*rec, m_ImageFront, m_ImageBack);

    // The second detector's results, in the cut-out images' coordinates,
    // into private records; fields the caller's scan record lacks read as 0.
    Scan* scan = rec->pScanInfo;
    Scan privScan = IpRecordCopy(*scan, scan->cbsize);
    // The private record claims every field: a back image pointer the
    // caller's size cuts short is none.
    if (!Holds(scan, scan->pImg))
        privScan.pImg = nullptr;
    privScan.cbsize = sizeof(Scan);
    Record priv = *rec;
    priv.head.cbsize = sizeof(Record);
    priv.head.resultFlags |= 0x1F;
    priv.pScanInfo = &privScan;
    const long rc = ResultProc_Duplex(priv, m_ImageSecond, m_ImageSecond);
    if (rc != kDetectOk)
        return rc;

    struct Side {
        tagDETECTSLANTSIZEEXBASIC& got;
        const tagROTATEINFO& rot;
        const tagQORIMAGEINFO& image;
        tagDETECTSLANTSIZEEXBASIC out;
    };
    Side sides[2] = {{priv.head, m_RotInfoFront, m_ImageFront, rec->head},
                     {privScan.back, m_RotInfoBack, m_ImageBack, {}}};
    for (Side& s : sides) {
        const long xdpi = s.image.lXResolution, ydpi = s.image.lYResolution;
        const long m = std::min(xdpi, ydpi);
        RotateFourPoint(&s.got, s.rot.slantVector);
        tagPOINT* got[4] = {&s.got.leftTop, &s.got.leftBottom, &s.got.rightTop, &s.got.rightBottom};
        tagPOINT* out[4] = {&s.out.leftTop, &s.out.leftBottom, &s.out.rightTop, &s.out.rightBottom};
        // rot.leftTop is in the reduced, unturned image, so it is added after the rotation and
        // before the resolutions are restored.
        for (int i = 0; i < 4; ++i)
            *out[i] = {Clamp32(static_cast<int64_t>(got[i]->x) + s.rot.leftTop.x),
                       Clamp32(static_cast<int64_t>(got[i]->y) + s.rot.leftTop.y)};
        // Back from the common resolution m: in a 600 x 300 dpi scan x doubles and y stays.
        rescon_four_point(&s.out, xdpi, m, ydpi, m);
        if (rec->head.resultFlags & DETECTSLANTSIZEEX_RESULT_RECT) {
            tagDETECTSLANTSIZEEXBASIC r = s.got;
            calc_rect_core_for_carrier_sheet(&r, &s.rot, xdpi, m, ydpi, m);
            s.out.rectXY = r.rectXY;
            s.out.rectSize = r.rectSize;
        }
        tagPOINT v = ComposeSlant(s.got.slantVector, s.rot.slantVector);
        // The composed slant holds for square pixels; the finer axis has more pixels for the same
        // distance. At 600 x 300 dpi (4094, 123) becomes (8188, 123).
        if (xdpi > 0 && ydpi > 0) {
            if (xdpi > ydpi)
                v.x = Scale(v.x, xdpi, ydpi);
            else
                v.y = Scale(v.y, ydpi, xdpi);
        }
        s.out.slantVector = v;
    }
    tagDETECTSLANTSIZEEXBASIC& front = sides[0].out;
    tagDETECTSLANTSIZEEXBASIC& back = sides[1].out;
    const long offset = FieldOr0(rec->pScannerInfo, rec->pScannerInfo->duplex_offset);
    // Back into the first pass's frame, where the side the offset names
    // lies moved up by it.
    if (offset != 0) {
        // Undoes the shift made in PageProc_CarrierSheet_Filter: offset 20 moves the back up 20
        // lines, -20 the front, so d is negative either way.
        tagDETECTSLANTSIZEEXBASIC& moved = offset > 0 ? back : front;
        const long d = offset > 0 ? -offset : offset;
        for (tagPOINT* p : {&moved.leftTop, &moved.leftBottom, &moved.rightTop, &moved.rightBottom})
            AddY(*p, d);
        moved.rectXY.cy = Clamp32(static_cast<int64_t>(moved.rectXY.cy) + d);
    }
    const unsigned long flags = rec->head.resultFlags;
    tagDETECTSLANTSIZEEXBASIC& head = rec->head;
    if (flags & DETECTSLANTSIZEEX_RESULT_RECT) {
        head.rectXY = front.rectXY;
        head.rectSize = front.rectSize;
        PutField(scan, scan->back.rectXY, back.rectXY);
        PutField(scan, scan->back.rectSize, back.rectSize);
    }
    // No flag test here: InitProc_CarrierSheet insists on corners and slant being asked for.
    head.leftTop = front.leftTop;
    head.leftBottom = front.leftBottom;
    head.rightTop = front.rightTop;
    head.rightBottom = front.rightBottom;
    head.slantVector = front.slantVector;
    PutField(scan, scan->back.leftTop, back.leftTop);
    PutField(scan, scan->back.leftBottom, back.leftBottom);
    PutField(scan, scan->back.rightTop, back.rightTop);
    PutField(scan, scan->back.rightBottom, back.rightBottom);
    PutField(scan, scan->back.slantVector, back.slantVector);
    return rc;
}
