/*
 * Runs a scanned page, one-sided or two-sided, through the model's whole chain of image steps.
 * setInfo widens the caller's record to a two-sided one in m_info and gives the generic base class
 * its own cut of the settings. The IP calls go to WispenFilter, which collects the samples, finds
 * the corners, runs the model steps side by side and ends with the generic chain. A step builds a
 * small record and runs its filter through a controller. Corners found early are rescaled and read
 * by later steps, so the order of the steps matters.
 */
#include "llipm/model/SpecialFilter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "QorIp/core/QorLogger.h"
#include "QorIp/core/RecordCopy.h"
#include "llipm/geometry/AutoSize.h"
#include "llipm/filters/ColorGapCorrect.h"
#include "llipm/model/ColorOrGrayThresholdBuilder.h"
#include "llipm/filters/ColorSaturate.h"
#include "llipm/geometry/CorrectUnusualScanningDirection.h"
#include "llipm/geometry/CutOffset.h"
#include "llipm/geometry/CutOut.h"
#include "llipm/geometry/Detect4Points.h"
#include "llipm/filters/DetectColorOrGray.h"
#include "llipm/filters/DetectPatchCode.h"
#include "llipm/filters/DetectResolutionFilter.h"
#include "llipm/model/GammaBuilder.h"
#include "llipm/geometry/MakePage.h"
#include "llipm/geometry/ResolutionConvert.h"
#include "llipm/geometry/ResolutionConvertMoire.h"
#include "llipm/geometry/RmvShadow.h"
#include "llipm/model/SRGBConversion.h"
#include "llipm/calibration/Shading.h"
#include "llipm/geometry/SkewCorrection.h"
#include "llipm/model/ThresholdTable.h"
#include "llipm/model/WispenLogger.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

tagIMAGEINFO& InfoOf(CImg& image) { return *static_cast<tagIMAGEINFO*>(image); }

// True for the calls that bring a page to its end: one whole-page call or the last band. The
// detected colour and resolution are acted on, and the corners rescaled, only then; earlier bands
// have seen just part of the page.
bool Whole(tagIMAGESTATE state) { return state == IMAGE_STATE_PAGE || state == IMAGE_STATE_LAST; }

// Settings of an older version carry nothing past their size: the fields a
// later version added read as off.
void ClearPastVersion(tagNORMALFILTERINFO& s)
{
    if (s.ulSize >= sizeof s)
        return;
    uint32_t keep = s.ulSize;
    // A size that is no known version is treated as V5 for the clearing, but ulSize itself stays
    // as the caller set it, so later size checks still see the odd value.
    if (!IsNormalFilterInfoVersion(keep))
        keep = kNormalFilterInfoV5;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&s);
    std::memset(bytes + keep, 0, sizeof s - keep);
}

// The generic chain's two-sided record of settings of version v: the two
// settings cut to v, one after the other, then the folio byte.
struct ChainRecord {
    alignas(tagNORMALFILTERDUPLEXINFO) unsigned char bytes[sizeof(tagNORMALFILTERDUPLEXINFO)];
};

ChainRecord BuildChainRecord(const tagIMAGEINFO& input, const tagIMAGEINFO& output, const tagNORMALFILTERINFO& front,
                             const tagNORMALFILTERINFO& back, unsigned long folio)
{
    ChainRecord r{};
    // The front's version sets the layout for both sides, and the back is copied at that same
    // length. Where the back's own version is older, ClearPastVersion has already zeroed the tail
    // that comes along.
    uint32_t v = front.ulSize;
    if (!IsNormalFilterInfoVersion(v))
        v = kNormalFilterInfoV5; // the generic chain refuses the settings' size
    const uint32_t size = NormalFilterDuplexSize(v);
    std::memcpy(r.bytes, &size, sizeof size);
    std::memcpy(r.bytes + offsetof(tagNORMALFILTERDUPLEXINFO, input_image), &input, sizeof input);
    std::memcpy(r.bytes + offsetof(tagNORMALFILTERDUPLEXINFO, output_image), &output, sizeof output);
    // With v bytes per side the back starts at the header + v and the folio byte at the header +
    // 2v. These places move with the version, so they can't be taken from the struct's offsets.
    std::memcpy(r.bytes + kNormalFilterChainHeader, &front, v);
    std::memcpy(r.bytes + kNormalFilterChainHeader + v, &back, v);
    r.bytes[kNormalFilterChainHeader + 2 * v] = static_cast<unsigned char>(folio & 0xFFu);
    return r;
}

// value x num / den in 64 bits; den is never 0 here.
long Scale(long value, long num, long den) { return static_cast<long>(static_cast<long long>(value) * num / den); }

void ScalePoint(Qor::tagPOINT& p, long xNum, long xDen, long yNum, long yDen)
{
    // Each axis has its own ratio, since the x and y resolutions may differ. The division drops
    // the fraction: x = 1001 taken from 600 to 300 dpi gives 1001 x 300 / 600 = 500.
    p.x = static_cast<int32_t>(Scale(p.x, xNum, xDen));
    p.y = static_cast<int32_t>(Scale(p.y, yNum, yDen));
}

// Corners and document rectangle of a four-point record to new resolutions.
void ScaleCorners(tagDETECT4POINTSINFO& d, long xNum, long xDen, long yNum, long yDen)
{
    // Only the corners and the rectangle change, and they change in the record itself. The slant
    // vector, paper size, margins and trims keep their values. A second call with the same ratio
    // would scale the corners twice.
    ScalePoint(d.LeftTop, xNum, xDen, yNum, yDen);
    ScalePoint(d.RightTop, xNum, xDen, yNum, yDen);
    ScalePoint(d.LeftBottom, xNum, xDen, yNum, yDen);
    ScalePoint(d.RightBottom, xNum, xDen, yNum, yDen);
    d.rectDoc.left = static_cast<int32_t>(Scale(d.rectDoc.left, xNum, xDen));
    d.rectDoc.right = static_cast<int32_t>(Scale(d.rectDoc.right, xNum, xDen));
    d.rectDoc.top = static_cast<int32_t>(Scale(d.rectDoc.top, yNum, yDen));
    d.rectDoc.bottom = static_cast<int32_t>(Scale(d.rectDoc.bottom, yNum, yDen));
}

constexpr int32_t kMakePageOrder = MAKEPAGE_PIXEL_ORDER;
constexpr long kGapMostYResolution = 400; // colour-gap correction below this
constexpr long kColorSpp = 3;
constexpr uint32_t kMethodTextEnhance = 8;
// Written in place of method 0 by execGrayToBinary when the side detects its resolution.
constexpr uint32_t kMethodDoubled = 13;
constexpr long kFullTurn = 360;
// Must equal SRGB_CONVERSION_GIVEN, as execSRGBConversion writes it into the Type that
// CSRGBConversion switches on.
constexpr long kSRGBGiven = 2;
// The four-point steps: no sensor positions, and the shadow arrangement of
// each side.
constexpr Qor::tagPOINT kNoSensorPos = {-1, -1};
constexpr long kShadowFront = 1;
constexpr long kShadowBack = 0;

} // namespace

CSpecialFilter::CSpecialFilter() : m_info(), m_lOffsetCut(kOffsetCutDistance), m_oneSidedSide(SIDE_FRONT) {}

CSpecialFilter::~CSpecialFilter() = default;

const char* CSpecialFilter::getName() const { return "SpecialFilter"; }

RTN CSpecialFilter::IP(CImg& image) { return WispenFilter(image, IMAGE_STATE_PAGE); }
RTN CSpecialFilter::IPFirst(CImg& image) { return WispenFilter(image, IMAGE_STATE_FIRST); }
RTN CSpecialFilter::IPMiddle(CImg& image) { return WispenFilter(image, IMAGE_STATE_MIDDLE); }
RTN CSpecialFilter::IPLast(CImg& image) { return WispenFilter(image, IMAGE_STATE_LAST); }

// ---------------------------------------------------------------- settings

RTN CSpecialFilter::setInfo(CImg& image, void* record)
{
    if (record == nullptr) {
        QorLogger::writeLog("CSpecialFilter::setInfo return RTN_PAR. (lpInfo == 0)");
        return RTN_PAR;
    }
    // The held settings are wiped before the size is looked at, so a record of unknown size leaves
    // zeros behind and not the settings of the page before.
    std::memset(&m_info, 0, sizeof m_info);
    unsigned long size;
    std::memcpy(&size, record, sizeof size);

    if (size == sizeof(tagFILTERSIMPLEXINFO)) {
        tagFILTERSIMPLEXINFO in;
        std::memcpy(&in, record, sizeof in);
        WispenLogger::writeFILTERSIMPLEXINFO(in);
        WispenLogger::writeIMAGEINFO(image);
        m_info.ulSize = size;
        m_info.input_image = in.input_image;
        m_info.output_image = in.output_image;
        // A one-sided record fills both sides alike, so steps may look up either side without
        // asking which kind of record came in; ulSize keeps the one-sided size. The pointers are
        // copied as they are, so both sides share the caller's sub-records, which must outlive the
        // processing.
        m_info.normal_filter_info_front = in.normal_filter_info;
        m_info.normal_filter_info_back = in.normal_filter_info;
        m_info.special_filter_info_front = in.special_filter_info;
        m_info.special_filter_info_back = in.special_filter_info;
    } else if (size == sizeof(tagFILTERDUPLEXINFO)) {
        std::memcpy(&m_info, record, sizeof m_info);
        WispenLogger::writeFILTERDUPLEXINFO(m_info);
        WispenLogger::writeIMAGEINFO(image);
    } else {
        QorLogger::writeLog("CSpecialFilter::setInfo return RTN_PAR. (%d is not match info sizes.)",
                            static_cast<int>(size));
        return RTN_PAR;
    }
    // Must come before BuildChainRecord, which copies both sides at the front's length and would
    // otherwise carry bytes past an older version's end into the generic chain.
    ClearPastVersion(m_info.normal_filter_info_front);
    ClearPastVersion(m_info.normal_filter_info_back);

    ChainRecord chain = BuildChainRecord(m_info.input_image, m_info.output_image, m_info.normal_filter_info_front,
                                         m_info.normal_filter_info_back, isDuplex() ? m_info.bFolio : 0);
    RTN result = CNormalFilter::setInfo(image, chain.bytes);
    if (result != RTN_OK)
        return result;
    result = checkParamError(SIDE_FRONT);
    if (result != RTN_OK || isSimplex())
        return result;
    return checkParamError(SIDE_BACK);
}

RTN CSpecialFilter::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CSpecialFilter::setInfoMiddle(CImg& image, void* record) { return setInfo(image, record); }
RTN CSpecialFilter::setInfoLast(CImg& image, void* record) { return setInfo(image, record); }

// Checks the pointers that the switches depend on, so a missing record is refused before the page
// starts. Auto size and skew correction read the corner record; a card scan asks for the
// feeding-direction record as well. For example, bSkewCorrection = 1 with a null
// pDetect4PointsInfo gives RTN_PAR.
RTN CSpecialFilter::checkParamError(tagSIDE side)
{
    if (!isSide(side))
        return RTN_PAR;
    const tagNORMALFILTERINFO& s = stored(side);
    const tagSPECIALFILTERINFO& m = special(side);
    if ((s.bAutoSize != 0 || s.bSkewCorrection != 0) && m.pDetect4PointsInfo == nullptr)
        return RTN_PAR;
    if (ByteFlag(m.bCardScan) && (m.pDetect4PointsInfo == nullptr || m.pFeedingDirectionInfo == nullptr))
        return RTN_PAR;
    return RTN_OK;
}

void CSpecialFilter::clear()
{
    for (int s = 0; s < kSides; ++s) {
        m_collectArrayForSimplex[s].clear();
        m_cutOffset[s].clear();
        m_detect4Points[s].clear();
        m_correctUnusualScanningDirection[s].clear();
        m_makePage[s].clear();
        m_colorGapCorrect[s].clear();
        m_cutOut[s].clear();
        m_rmvShadow[s].clear();
        m_sRGBConversion[s].clear();
        m_colorSaturate[s].clear();
        m_detectRes[s].clear();
        m_fixPage[s].clear();
    }
    // These three have no per-side slots: the first runs on one-sided pages only, and the other
    // two handle both sides in one filter.
    m_extendBitData12To16.clear();
    m_collectArrayForDuplex.clear();
    m_detect4PointsDuplex.clear();
    CNormalFilter::clear();
}

// Runs the generic chain alone on a page that is already made; collection, corner detection,
// shading and execSpecialFilter are left out. As setInfo fills both sides alike, front only
// chooses which side's controllers and settings are used.
RTN CSpecialFilter::NormalFilterSimplex(CImg& image, tagFILTERSIMPLEXINFO* info, bool front)
{
    RTN result = setInfo(image, info);
    if (result != RTN_OK)
        return result;
    return execNormalFilter(image, front ? SIDE_FRONT : SIDE_BACK, IMAGE_STATE_PAGE);
}

// Expects both sides already joined in image, since execPutImageOnSide isn't called on this path.
RTN CSpecialFilter::NormalFilterFolio(CImg& image, tagFILTERDUPLEXINFO* info)
{
    RTN result = setInfo(image, info);
    if (result != RTN_OK)
        return result;
    return execNormalFolioFilter(image, IMAGE_STATE_PAGE);
}

// The back image enters and leaves through m_imgBack. With PROCESS_MODE_COLLECTED it has to be set
// before the run, as the collection that would hand it over is skipped. In folio mode the joined
// result is in the front's image.
void CSpecialFilter::setBackImage(CImg& image) { m_imgBack.attachImg(image); }
void CSpecialFilter::getBackImage(CImg& image) { image.attachImg(m_imgBack); }

tagDUMMYPIXELS CSpecialFilter::getDummyPixels(long /*xResolution*/, int /*variant*/)
{
    // One row per (600 dpi or not, variant 0 or 1); the sensor of this model
    // has no dummy pixels in any of them.
    return tagDUMMYPIXELS{0, 0, 0};
}

long CSpecialFilter::getMaxWidthWithoutDummyPixels(long width, long xResolution, int variant)
{
    // The three counts are zero for this model, so a width of 5100 comes back as 5100. The
    // collection and both corner detections take their width from here, so a change to
    // getDummyPixels reaches them all.
    const tagDUMMYPIXELS d = getDummyPixels(xResolution, variant);
    return width - d.lDummyFirst - d.lDummySecond - d.lDummyThird;
}

// ---------------------------------------------------------------- routines

#define QOR_STEP(call)                                                                                                 \
    do {                                                                                                               \
        const RTN step_result = (call);                                                                                \
        if (step_result != RTN_OK)                                                                                     \
            return step_result;                                                                                        \
    } while (0)

RTN CSpecialFilter::WispenFilter(CImg& image, tagIMAGESTATE state)
{
    // The front's process mode rules both sides. Without a mode record the page is collected and
    // runs to the end; PROCESS_MODE_COLLECTED skips the collection, and PROCESS_MODE_DECOMPRESS
    // collects and stops once the page is made.
    const tagPROCESSMODEINFO* mode = special(SIDE_FRONT).pProcessModeInfo;
    const bool collect = mode == nullptr || mode->ulMode != PROCESS_MODE_COLLECTED;
    const bool stopAtPage = mode != nullptr && mode->ulMode == PROCESS_MODE_DECOMPRESS;

    if (isSimplex()) {
        if (collect) {
            QOR_STEP(execCollectArrayForSimplex(image, state));
            QOR_STEP(execExtendBitData12To16(image, state));
            if (stopAtPage)
                return execMakePage(image, SIDE_FRONT, state);
        }
        // Detection comes first because the rescaling, skew, size and cut-out steps below read the
        // corner record. QOR_STEP leaves the method at the first result other than RTN_OK, so
        // nothing after a failed step runs.
        QOR_STEP(execDetect4Points(image, SIDE_FRONT, state));
        QOR_STEP(execShading(image, SIDE_FRONT, state));
        QOR_STEP(execLinearExpansion(image, SIDE_FRONT, state));
        QOR_STEP(execCorrectUnusualScanningDirection(image, SIDE_FRONT, state));
        QOR_STEP(execSpecialFilter(image, SIDE_FRONT, state));
        QOR_STEP(execNormalFilter(image, SIDE_FRONT, state));
        return execFixPage(image, SIDE_FRONT, state);
    }
    if (!isDuplex())
        return RTN_OK;

    if (collect) {
        QOR_STEP(execCollectArrayForDuplex(image, m_imgBack, state));
        if (stopAtPage) {
            QOR_STEP(execMakePage(image, SIDE_FRONT, state));
            return execMakePage(m_imgBack, SIDE_BACK, state);
        }
    }
    // Detection sees both sides before the offset is cut, as its record tells it the offset to
    // reckon with. Cutting first would make that offset count twice.
    QOR_STEP(execDetect4PointsDuplex(image, m_imgBack, state));
    QOR_STEP(execCutOffset(image, SIDE_FRONT, state));
    QOR_STEP(execCutOffset(m_imgBack, SIDE_BACK, state));
    // Both sides go through the model steps before the folio test, since a folio page can be
    // joined only when both halves are ready.
    for (tagSIDE side : {SIDE_FRONT, SIDE_BACK}) {
        CImg& img = side == SIDE_FRONT ? image : m_imgBack;
        QOR_STEP(execShading(img, side, state));
        QOR_STEP(execLinearExpansion(img, side, state));
        QOR_STEP(execCorrectUnusualScanningDirection(img, side, state));
        QOR_STEP(execSpecialFilter(img, side, state));
    }
    // After the join the image holds both halves and m_imgBack takes no further part, so the rest
    // runs once, as the front.
    if (ByteFlag(m_info.bFolio)) {
        QOR_STEP(execPutImageOnSide(image, m_imgBack, state));
        QOR_STEP(execNormalFolioFilter(image, state));
        return execFixPage(image, SIDE_FRONT, state);
    }
    // The front runs to its end before the back starts. execDetectColorOrGray changes the output
    // format in m_chainInfo, which isn't kept per side, so running the two step by step together
    // would let one side's result reach the other.
    QOR_STEP(execNormalFilter(image, SIDE_FRONT, state));
    QOR_STEP(execFixPage(image, SIDE_FRONT, state));
    QOR_STEP(execNormalFilter(m_imgBack, SIDE_BACK, state));
    return execFixPage(m_imgBack, SIDE_BACK, state);
}

RTN CSpecialFilter::execSpecialFilter(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    // The page is brought to pixel order first; CSRGBConversion, for one, passes over any other
    // order. The colour-gap step tests the scanned line resolution and so comes ahead of the
    // conversion. Of the two conversions one runs, chosen by bReduceMoire.
    QOR_STEP(execMakePage(image, side, state));
    QOR_STEP(execColorGapCorrect(image, side, state));
    QOR_STEP(execResolutionConvertWithReduceMoire(image, side, state));
    QOR_STEP(execResolutionConvertNormal(image, side, state));
    // By now the image is at the output resolution, for which execRmvShadow scales its margins.
    // Skew correction, auto size and cut-out divide one job between them, the final page: with
    // bSkewCorrection the first runs, with bAutoSize alone the second, with neither the third.
    QOR_STEP(execRmvShadow(image, side, state));
    QOR_STEP(execRemoveBorder(image, side, state));
    QOR_STEP(execSkewCorrection(image, side, state));
    QOR_STEP(execAutoSize(image, side, state));
    QOR_STEP(execCutOut(image, side, state));
    QOR_STEP(execMocr(image, side, state));
    return execOcr(image, side, state);
}

RTN CSpecialFilter::execNormalFilter(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    return runGenericChain(image, side, state, false);
}

RTN CSpecialFilter::execNormalFolioFilter(CImg& image, tagIMAGESTATE state)
{
    return runGenericChain(image, SIDE_FRONT, state, true);
}

RTN CSpecialFilter::runGenericChain(CImg& image, tagSIDE side, tagIMAGESTATE state, bool folio)
{
    // Colour detection leads because its result rewrites the working settings: it may clear the
    // binarisation, edge, curve and inverse settings that steps further down look at. Placed
    // later, it would come after steps that had run on the old choice.
    QOR_STEP(execDetectColorOrGray(image, side, state));
    QOR_STEP(execDetectResolution(image, side, state));
    QOR_STEP(execEraseBackPage(image, side, state));
    QOR_STEP(execDropOutColor(image, side, state));
    QOR_STEP(execEmphasisColor(image, side, state));
    QOR_STEP(execColorToGray(image, side, state));
    // A joined page takes each side's curve on its half, before sRGB.
    if (folio)
        QOR_STEP(execGRCFolio(image, state));
    // On a single side sRGB comes first and the curve after it, the reverse of a joined page.
    QOR_STEP(execSRGBConversion(image, side, state));
    if (!folio)
        QOR_STEP(execGRC(image, side, state));
    QOR_STEP(execColorSaturate(image, side, state));
    QOR_STEP(execEmphasisEdge(image, side, state));
    QOR_STEP(execTextImageDirection(image, side, state));
    QOR_STEP(execRotate90x(image, side, state));
    QOR_STEP(execGrayToBinary(image, side, state));
    QOR_STEP(execEPubFilter(image, side, state));
    QOR_STEP(execBinIPFilter(image, side, state));
    QOR_STEP(execAddOn(image, side, state));
    QOR_STEP(execIsBlankPage(image, side, state));
    QOR_STEP(execPatchCode(image, side, state));
    QOR_STEP(execGray4Bit(image, side, state));
    return execInverse(image, side, state);
}

#undef QOR_STEP

// ---------------------------------------------------------------- helpers

bool CSpecialFilter::turned(tagSIDE side)
{
    const tagFEEDINGDIRECTIONINFO* d = special(side).pFeedingDirectionInfo;
    return d != nullptr && d->ulDirection == kFeedingTurned;
}

void* CSpecialFilter::shadingOf(tagSIDE side) const { return m_shading[side == SIDE_BACK ? 1 : 0].filter(); }

tagCOLLECTARRAYINFO CSpecialFilter::collectInfo(long height) const
{
    tagCOLLECTARRAYINFO info{};
    info.ulSize = sizeof info;
    info.tDummyPixels = getDummyPixels(m_info.input_image.lXResolution, m_lVariant);
    info.lWidth = getMaxWidthWithoutDummyPixels(m_info.input_image.lWidth, m_info.input_image.lXResolution, m_lVariant);
    info.lHeight = height;
    info.lReserved = 0;
    info.lVariant = m_lVariant;
    return info;
}

// The hook is called inside the creating lambda, just before make, so it reports the filters
// RunStep asks for and not each call of run().
template <class T, class Make>
RTN CSpecialFilter::run(CIPController<T>& controller, long mode, const char* name, Make make, CImg& image, void* record,
                        tagIMAGESTATE state)
{
    return RunStep(
        controller, mode,
        [&] {
            if (m_createHook)
                m_createHook(name);
            return make();
        },
        image, record, state);
}

template <class T>
RTN CSpecialFilter::run(CIPController<T>& controller, long mode, const char* name, CImg& image, void* record,
                        tagIMAGESTATE state)
{
    return run(
        controller, mode, name, [] { return std::make_unique<T>(); }, image, record, state);
}

// ---------------------------------------------------------------- model steps

namespace {

// The collection takes 8 or 12 bits and one or three samples.
bool Collectable(CImg& image)
{
    if (image.isNull())
        return true;
    const tagIMAGEINFO& in = InfoOf(image);
    return (in.lBps == 8 || in.lBps == 12) && (in.lSpp == 1 || in.lSpp == kColorSpp);
}

} // namespace

RTN CSpecialFilter::execCollectArrayForSimplex(CImg& image, tagIMAGESTATE state)
{
    if (!Collectable(image))
        return RTN_PAR;
    tagCOLLECTARRAYINFO info = collectInfo(m_info.input_image.lHeight);
    return run(
        m_collectArrayForSimplex[SIDE_FRONT], IP_MODE_WHOLE_PAGE, "CollectArrayForSimplex",
        [] { return std::make_unique<CCollectArrayForJpeg>(false); }, image, &info, state);
}

RTN CSpecialFilter::execCollectArrayForDuplex(CImg& image, CImg& back, tagIMAGESTATE state)
{
    if (!Collectable(image))
        return RTN_PAR;
    tagCOLLECTARRAYINFO info = collectInfo(m_info.input_image.lHeight);
    CIPController<CCollectArrayForJpeg>& c = m_collectArrayForDuplex;
    // RunStep is called directly because run() has no place for the second callback, which hands
    // the filter the back image; the create hook is therefore repeated here.
    const RTN result = RunStep(
        c, IP_MODE_WHOLE_PAGE,
        [&] {
            if (m_createHook)
                m_createHook("CollectArrayForDuplex");
            return std::make_unique<CCollectArrayForJpeg>(true);
        },
        [&](CCollectArrayForJpeg& filter, CIPControllerBase&) { filter.setBackImage(back); }, image, &info, state);
    // The back side always comes back to the chain, whatever the result.
    if (c.hasFilter())
        c.filter()->getBackImage(back);
    return result;
}

RTN CSpecialFilter::execExtendBitData12To16(CImg& image, tagIMAGESTATE state)
{
    tagCOLLECTARRAYINFO info = collectInfo(0);
    return run(m_extendBitData12To16, IP_MODE_BANDS, "ExtendBitData12To16", image, &info, state);
}

RTN CSpecialFilter::execMakePage(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    int32_t order = kMakePageOrder;
    return run(m_makePage[side], IP_MODE_WHOLE_PAGE, "MakePage", image, &order, state);
}

RTN CSpecialFilter::execFixPage(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    // execMakePage put the page in pixel order for the steps in between; here it goes over to the
    // order asked for in the caller's output record.
    int32_t order = static_cast<int32_t>(m_info.output_image.ulRGBOrder);
    return run(m_fixPage[side], IP_MODE_WHOLE_PAGE, "FixPage", image, &order, state);
}

RTN CSpecialFilter::execDetect4Points(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    tagDETECT4POINTSINFO* points = special(side).pDetect4PointsInfo;
    if (points == nullptr)
        return RTN_OK;
    CDetect4Points::INFO info{};
    info.ulSize = sizeof info;
    info.pDetect4PointsInfo = points;
    info.sensorPos[0] = info.sensorPos[1] = kNoSensorPos;
    info.lWidth = getMaxWidthWithoutDummyPixels(m_info.input_image.lWidth, m_info.input_image.lXResolution, m_lVariant);
    info.lHeight = m_info.input_image.lHeight;
    info.shadowID = side == SIDE_FRONT ? kShadowFront : kShadowBack;
    info.bIsBaseBack = turned(side) ? 1 : 0;
    info.bIsBackBlack = 0;
    return run(m_detect4Points[side], IP_MODE_HOLD_LINES2, "Detect4Points", image, &info, state);
}

RTN CSpecialFilter::execDetect4PointsDuplex(CImg& image, CImg& back, tagIMAGESTATE state)
{
    tagDETECT4POINTSINFO* front = special(SIDE_FRONT).pDetect4PointsInfo;
    tagDETECT4POINTSINFO* rear = special(SIDE_BACK).pDetect4PointsInfo;
    // Both records are needed: with one missing, neither side is measured.
    if (front == nullptr || rear == nullptr)
        return RTN_OK;
    CDetect4PointsDuplex::INFO info{};
    info.ulSize = sizeof info;
    info.pFrontInfo = front;
    info.pBackInfo = rear;
    info.sensorPos[0] = info.sensorPos[1] = kNoSensorPos;
    info.lWidth = getMaxWidthWithoutDummyPixels(m_info.input_image.lWidth, m_info.input_image.lXResolution, m_lVariant);
    info.lHeight = m_info.input_image.lHeight;
    info.pBackImage = &back;
    // The offset is held in micrometres and wanted in lines: 12700 at 300 dpi gives 12700 x 300 /
    // 25400 = 150 lines.
    info.duplex_offset = Scale(m_lOffsetCut, InfoOf(image).lYResolution, kMicrometresPerInch);
    info.shadowID = kShadowFront;
    info.bIsBaseBack[0] = turned(SIDE_FRONT) ? 1 : 0;
    info.bIsBaseBack[1] = turned(SIDE_BACK) ? 1 : 0;
    // The carrier flag is the back record's, when it is long enough to
    // carry one.
    info.bCarrierSheetMode = rear->ulSize >= kDetect4PointsInfoCarrierSize && rear->bCarrierSheetMode != 0 ? 1 : 0;
    return run(m_detect4PointsDuplex, IP_MODE_HOLD_LINES2, "Detect4PointsDuplex", image, &info, state);
}

RTN CSpecialFilter::execCutOffset(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    CCutOffset::INFO info{};
    info.ulSize = sizeof info;
    info.lOffset = Scale(m_lOffsetCut, m_info.input_image.lYResolution, kMicrometresPerInch);
    info.side = side == SIDE_BACK ? CCutOffset::SIDE_BACK : CCutOffset::SIDE_FRONT;
    info.lLength = m_info.input_image.lHeight;
    // With auto size the margins above and below belong to the length to keep: 6600 lines with
    // margins of 100 and 100 give 6800.
    const tagDETECT4POINTSINFO* d = special(side).pDetect4PointsInfo;
    if (stored(side).bAutoSize != 0 && d != nullptr)
        info.lLength += d->lTopMargin + d->lBottomMargin;
    return run(m_cutOffset[side], IP_MODE_BANDS, "CutOffset", image, &info, state);
}

RTN CSpecialFilter::execShading(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    tagSHADINGINFO* info = special(side).pShadingInfo;
    if (info == nullptr)
        return RTN_OK;
    return run(m_shading[side], IP_MODE_BANDS, "Shading", image, info, state);
}

// Does nothing for this model but keeps its place in the chain, like the other steps that just
// return RTN_OK.
RTN CSpecialFilter::execLinearExpansion(CImg&, tagSIDE, tagIMAGESTATE) { return RTN_OK; }

RTN CSpecialFilter::execCorrectUnusualScanningDirection(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    const tagFEEDINGDIRECTIONINFO* front = special(SIDE_FRONT).pFeedingDirectionInfo;
    if (front == nullptr)
        return RTN_OK;
    // The front's record decides for both sides; each side brings its own
    // margins.
    const tagFEEDINGDIRECTIONINFO* own = special(side).pFeedingDirectionInfo;
    // Only the back can fail here, as the front's record was tested above.
    if (own == nullptr) {
        QorLogger::writeLog("CSpecialFilter::execCorrectUnusualScanningDirection return RTN_PAR. "
                            "(no feeding-direction record for side %d)",
                            static_cast<int>(side));
        return RTN_PAR;
    }
    CCorrectUnusualScanningDirection::INFO info{};
    info.lMode = CCorrectUnusualScanningDirection::MODE_FRONT_180;
    info.lLength = front->lLength;
    info.lTopMargin = own->lTopMargin;
    info.lBottomMargin = own->lBottomMargin;
    info.pDetect4PointsInfo = special(side).pDetect4PointsInfo;
    info.pRemoveShadowInfo = special(side).pRemoveShadowInfo;
    info.bAutoSize = stored(side).bAutoSize != 0 ? 1 : 0;
    return run(m_correctUnusualScanningDirection[side], IP_MODE_WHOLE_PAGE, "CorrectUnusualScanningDirection", image,
               &info, state);
}

RTN CSpecialFilter::execColorGapCorrect(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    // The record serves only as a switch: its contents aren't read, and a fresh record with the
    // light order is built below.
    if (special(side).pColorGapCorrectInfo == nullptr)
        return RTN_OK;
    const tagIMAGEINFO& in = InfoOf(image);
    // The limit itself is left out: a colour image at 300 dpi is corrected, one at 400 isn't.
    if (in.lSpp != kColorSpp || in.lYResolution >= kGapMostYResolution)
        return RTN_OK;
    tagCOLORGAPCORRECTINFO info{};
    info.ulSize = kColorGapCorrectInfoSize;
    info.ulLightOrder = turned(side) ? 1 : 0;
    return run(m_colorGapCorrect[side], IP_MODE_HOLD_LINES2, "ColorGapCorrect", image, &info, state);
}

RTN CSpecialFilter::execRmvShadow(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    const tagREMOVESHADOWINFO* shadow = special(side).pRemoveShadowInfo;
    if (shadow == nullptr)
        return RTN_OK;
    // The margins are in lines at the scanner's resolution, but the page has been converted by
    // now: 60 lines at 600 dpi become 60 x 300 / 600 = 30 at 300 dpi. The test on inRes keeps the
    // divisor from being zero.
    const long inRes = m_info.input_image.lYResolution;
    const long outRes = m_info.output_image.lYResolution;
    if (inRes <= 0)
        return RTN_PAR;
    CRmvShadow::INFO info{};
    info.ulSize = sizeof info;
    info.lLength = Scale(shadow->lLength, outRes, inRes);
    // A page whose length is not known (its length READ was refused) keeps
    // its shadow rather than failing the batch.
    if (info.lLength <= 0)
        return RTN_OK;
    info.lTopMargin = Scale(shadow->lScannerTopMargin, outRes, inRes);
    info.lBottomMargin = Scale(shadow->lScannerBottomMargin, outRes, inRes);
    // The edge follows from two flips. A front fed normally has its shadow at the top; turning the
    // sheet flips that, and so does showing the back, so a turned back ends at the top again. The
    // margins swap only for the turn, since that alone exchanges the page's top and bottom.
    bool atTop = true;
    if (turned(side)) {
        atTop = false;
        std::swap(info.lTopMargin, info.lBottomMargin);
    }
    // A one-sided page runs as the front; its shadow edge is the side's it
    // shows.
    const tagSIDE shown = isSimplex() ? m_oneSidedSide : side;
    if (shown == SIDE_BACK)
        atTop = !atTop;
    info.bShadowAtTop = atTop ? 1 : 0;
    return run(m_rmvShadow[side], IP_MODE_WHOLE_PAGE, "RmvShadow", image, &info, state);
}

RTN CSpecialFilter::execRemoveBorder(CImg&, tagSIDE, tagIMAGESTATE) { return RTN_OK; }
RTN CSpecialFilter::execMocr(CImg&, tagSIDE, tagIMAGESTATE) { return RTN_OK; }
RTN CSpecialFilter::execOcr(CImg&, tagSIDE, tagIMAGESTATE) { return RTN_OK; }
RTN CSpecialFilter::execAddOn(CImg&, tagSIDE, tagIMAGESTATE) { return RTN_OK; }

RTN CSpecialFilter::execCutOut(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    const tagNORMALFILTERINFO& s = stored(side);
    // With either switch on, execSkewCorrection or execAutoSize has already dealt with the page's
    // size.
    if (s.bAutoSize != 0 || s.bSkewCorrection != 0 || image.isNull())
        return RTN_OK;
    const tagIMAGEINFO& in = InfoOf(image);
    const tagIMAGEINFO& out = m_info.output_image;
    CCutOut::INFO info{};
    info.ulSize = sizeof info;
    const tagDETECT4POINTSINFO* d = special(side).pDetect4PointsInfo;
    const bool card = ByteFlag(special(side).bCardScan) && d != nullptr;
    if (card) {
        if (m_info.input_image.lYResolution <= 0)
            return RTN_PAR;
        info.lSrcXOffset = d->rectDoc.left;
        info.lSrcYOffset = d->rectDoc.top;
        info.lSrcWidth = d->rectDoc.right - d->rectDoc.left;
        info.lSrcHeight = d->rectDoc.bottom - d->rectDoc.top;
        // The card is centred across the page: an image 2550 wide and a card 1050 wide give (2550
        // - 1050) / 2 = 750, less the window's own x position. Down the page it sits at the top
        // margin, brought from the scanner's resolution to the image's: 60 lines at 600 dpi are 30
        // at 300.
        info.lDstXOffset = (in.lWidth - info.lSrcWidth) / 2 - out.lXpos;
        info.lDstYOffset = Scale(in.lYResolution, d->lTopMargin, m_info.input_image.lYResolution) - out.lYpos;
    } else {
        info.lSrcXOffset = out.lXpos;
        info.lSrcYOffset = out.lYpos;
        info.lSrcWidth = in.lWidth;
        info.lSrcHeight = in.lHeight;
    }
    info.lDstWidth = out.lWidth;
    info.lDstHeight = out.lHeight;
    // The page has the lines the scanner sent: a side shorter than its
    // window is not made up to the window's length (at the scanner's own
    // resolution, where a line of the page is a line it sent).
    const long sent = info.lSrcHeight - info.lSrcYOffset;
    // For example, 3000 image lines with lYpos 100 leave 2900, so a window of 3300 is cut to 2900.
    // A start at or past the last line makes sent zero or less and keeps the window's height. A
    // card is left out because its source is the found rectangle.
    if (!card && out.lYResolution == m_info.input_image.lYResolution && sent > 0 && sent < info.lDstHeight)
        info.lDstHeight = sent;
    info.pShading = m_shading[side].filter();
    return run(m_cutOut[side], IP_MODE_WHOLE_PAGE, "CutOut", image, &info, state);
}

RTN CSpecialFilter::execPutImageOnSide(CImg& image, CImg& back, tagIMAGESTATE state)
{
    return CNormalFilter::execPutImageOnSide(image, back, state, shadingOf(SIDE_FRONT), shadingOf(SIDE_BACK));
}

// ---------------------------------------------------------------- generic steps

RTN CSpecialFilter::execDetectColorOrGray(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side))
        return RTN_PAR;
    tagNORMALFILTERINFO& w = settings(side);
    if (w.pDetectColorOrGrayInfo == nullptr)
        return RTN_OK;
    // Refused before detection, because the answer may be black and white and the page would then
    // need these settings.
    if (w.pGrayToBinaryInfo == nullptr)
        return RTN_PAR;
    auto* setting = static_cast<tagDETECTCOLORORGRAYINFO*>(stored(side).pDetectColorOrGrayInfo);
    if (setting == nullptr)
        return RTN_PAR;
    // The gray test's fields exist only in a setting record of full size.
    long grayLevel = 0;
    uint32_t grayIntensity = 0;
    if (setting->ulSize >= kDetectColorOrGrayInfoSize) {
        grayLevel = setting->lSensitivityOfAutoGray;
        grayIntensity = setting->ulIntensityOfAutoGray;
    }
    // The tables give the reach of the gray band above and below 144 for levels 0 to 7; the level
    // is held to that range first. Level 0 gives 144 - 55 = 89 to 144 + 30 = 174, level 3 gives
    // 116 to 174, and level 7, or a 9 cut to 7, gives 144 to 144.
    static constexpr int kAbove[] = {30, 45, 30, 30, 15, 15, 0, 0};
    static constexpr int kBelow[] = {55, 64, 55, 28, 38, 25, 10, 0};
    static constexpr int kGrayMid = 144;
    const int g = static_cast<int>(std::min<long>(std::max<long>(grayLevel, 0), 7));

    // Colour is the answer if the filter writes none.
    int32_t result = COLOR_OR_GRAY_RESULT_COLOR;
    RTN rtn;
    // The builder and the result are locals, so the pointers in info hold for this one call and
    // are set afresh for each band.
    try {
        ColorOrGrayThresholdBuilderImp builder(setting->lSensitivityOfAutoColor, m_lVariant);
        CDetectColorOrGray::INFO info{};
        info.ulSize = CDetectColorOrGray::kInfoSize;
        info.pDetectColorOrGrayInfo = setting;
        info.pThresholdBuilder = &builder;
        info.ucBinarizeThreshold = kGrayMid;
        info.ucWhiteThreshold = WhiteThreshold(m_lVariant);
        info.ucGrayThresholdLow = static_cast<uint8_t>(std::max(0, kGrayMid - kBelow[g]));
        info.ucGrayThresholdHigh = static_cast<uint8_t>(std::min(255, kGrayMid + kAbove[g]));
        info.plResult = &result;
        info.ulGrayBlockThreshold = grayIntensity;
        rtn = run(m_detectColorOrGray[side], IP_MODE_WHOLE_PAGE, "DetectColorOrGray", image, &info, state);
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
    // First and middle bands end here; the settings change only once the whole page has been seen.
    if (rtn != RTN_OK || !Whole(state))
        return rtn;

    tagIMAGEINFO& out = m_chainInfo.output_image;
    // Gray drops the binarisation and the inversion and asks for an 8-bit page. The changes go
    // into the working settings and m_chainInfo; stored(side) still tells what the caller asked
    // for.
    if (result == COLOR_OR_GRAY_RESULT_GRAY) {
        out.lSpp = 1;
        out.lBps = 8;
        w.pGrayToBinaryInfo = nullptr;
        w.bInverse = 0;
    } else if (result == COLOR_OR_GRAY_RESULT_BINARY) {
        out.lSpp = 1;
        out.lBps = 1;
        // Method 8 drops the edge emphasis, and also the gamma curve when brightness and contrast
        // are both nonzero; with brightness 128 and contrast 0 the curve stays.
        const tagGRAYTOBINARYINFO* bin = stored(side).pGrayToBinaryInfo;
        if (bin != nullptr && bin->Method == kMethodTextEnhance) {
            w.pEmphasisEdgeInfo = nullptr;
            if (w.pGRCInfo != nullptr && w.pGRCInfo->ucBrightness != 0 && w.pGRCInfo->ucContrast != 0)
                w.pGRCInfo = nullptr;
        }
    } else {
        out.lSpp = kColorSpp;
        out.lBps = 8;
        w.pGrayToBinaryInfo = nullptr;
        w.bInverse = 0;
    }
    return RTN_OK;
}

uint8_t CSpecialFilter::WhiteThreshold(int variant)
{
    unsigned char curve[kGRCTableSize];
    Merrow::GammaBuilderImp::buildGrayGamma(curve, kGRCTableSize, 128, 4, variant);
    // Finds the lowest gray value that the curve already turns to full white, walking back from
    // the top entry. If the entries from 240 up are 255 the result is 240; a curve that ends below
    // 255 gives 255, and one that is 255 throughout gives 0.
    if (curve[kGRCTableSize - 1] < 255)
        return 255;
    int first = kGRCTableSize - 1;
    while (first > 0 && curve[first - 1] == 255)
        --first;
    return static_cast<uint8_t>(first);
}

namespace {

// The resolution steps' record; only the size when the image is empty.
tagRESOLUTIONCONVERTINFO ConvertRecord(CImg& image, long outX, long outY, bool& bad)
{
    tagRESOLUTIONCONVERTINFO r{};
    r.ulSize = kResolutionConvertInfoSize;
    bad = false;
    // Not an error: a call with no image goes on to the controller with an otherwise zero record.
    if (image.isNull())
        return r;
    const tagIMAGEINFO& in = InfoOf(image);
    if (in.lXResolution <= 0 || in.lYResolution <= 0) {
        bad = true;
        return r;
    }
    // Sizes follow the resolution and lose the fraction: 7015 lines from 300 to 200 dpi give 7015
    // x 200 / 300 = 4676. A zero resolution was refused above, as it would be the divisor.
    r.lNewWidth = static_cast<int32_t>(Scale(in.lWidth, outX, in.lXResolution));
    r.lNewHeight = static_cast<int32_t>(Scale(in.lHeight, outY, in.lYResolution));
    r.lNewXResolution = static_cast<int32_t>(outX);
    r.lNewYResolution = static_cast<int32_t>(outY);
    r.lOldWidth = static_cast<int32_t>(in.lWidth);
    r.lOldHeight = static_cast<int32_t>(in.lHeight);
    r.lOldXResolution = static_cast<int32_t>(in.lXResolution);
    r.lOldYResolution = static_cast<int32_t>(in.lYResolution);
    return r;
}

} // namespace

RTN CSpecialFilter::rescaleCornersForOutput(tagSIDE side, tagIMAGESTATE state)
{
    tagDETECT4POINTSINFO* d = special(side).pDetect4PointsInfo;
    // Done once per page, at its end; done on every band, the corners would be scaled again and
    // again. The divisor is the input record's resolution, because the corners were found before
    // any conversion.
    if (d == nullptr || !Whole(state))
        return RTN_OK;
    const long inX = m_info.input_image.lXResolution;
    const long inY = m_info.input_image.lYResolution;
    if (inX <= 0 || inY <= 0)
        return RTN_PAR;
    ScaleCorners(*d, m_chainInfo.output_image.lXResolution, inX, m_chainInfo.output_image.lYResolution, inY);
    return RTN_OK;
}

template <class T>
RTN CSpecialFilter::convertResolution(CIPController<T>& controller, const char* name, CImg& image, tagSIDE side,
                                      tagIMAGESTATE state)
{
    bool bad;
    tagRESOLUTIONCONVERTINFO info =
        ConvertRecord(image, m_chainInfo.output_image.lXResolution, m_chainInfo.output_image.lYResolution, bad);
    if (bad)
        return RTN_PAR;
    // Any nonzero result leaves the method, which relies on RTN_OK being 0.
    if (RTN r = rescaleCornersForOutput(side, state))
        return r;
    return run(controller, IP_MODE_WHOLE_PAGE, name, image, &info, state);
}

RTN CSpecialFilter::execResolutionConvertNormal(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side))
        return RTN_PAR;
    // This test and the opposite one in execResolutionConvertWithReduceMoire let just one of the
    // two run, so the corners are scaled once.
    if (settings(side).bReduceMoire != 0)
        return RTN_OK;
    return convertResolution(m_resolutionConvertNormal[side], "ResolutionConvertNormal", image, side, state);
}

RTN CSpecialFilter::execResolutionConvertWithReduceMoire(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side))
        return RTN_PAR;
    if (settings(side).bReduceMoire == 0)
        return RTN_OK;
    return convertResolution(m_resolutionConvertWithReduceMoire[side], "ResolutionConvertWithReduceMoire", image, side,
                             state);
}

RTN CSpecialFilter::execDetectResolution(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side) || stored(side).bDetectResolution == 0)
        return RTN_OK;
    int32_t found = 0;
    tagDETECTRESINFO info{};
    info.ulSize = kDetectResInfoSize;
    info.plResolution = &found;
    RTN rtn = run(m_detectRes[side], IP_MODE_WHOLE_PAGE, "DetectResolution", image, &info, state);
    if (rtn != RTN_OK || !Whole(state) || found <= 0 || image.isNull())
        return rtn;
    const tagIMAGEINFO& in = InfoOf(image);
    if (in.lXResolution <= 0 || in.lYResolution <= 0)
        return RTN_PAR;
    // The corners go from the image's present resolution to the found one, the same for x and y:
    // from 300 to 200 dpi a corner at 1200 moves to 800.
    if (tagDETECT4POINTSINFO* d = special(side).pDetect4PointsInfo)
        ScaleCorners(*d, found, in.lXResolution, found, in.lYResolution);
    bool bad;
    tagRESOLUTIONCONVERTINFO convert = ConvertRecord(image, found, found, bad);
    try {
        // The page is complete here, so a converter made for this one call is enough and no
        // controller has to carry it across bands. bad can't be set, since the image and its
        // resolutions were tested above.
        CResolutionConvertNormal converter;
        return converter.IPInterface(image, &convert);
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
}

RTN CSpecialFilter::execSRGBConversion(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side))
        return RTN_PAR;
    const tagSRGBCONVERSIONINFO* given = special(side).pSRGBConversionInfo;
    if (given == nullptr)
        return RTN_OK;
    const tagNORMALFILTERINFO& front = stored(SIDE_FRONT);
    // The front's settings decide for both sides: with drop-out colour and back-page erasing both
    // set, sRGB is skipped.
    if (front.pDropOutColorInfo != nullptr && front.pEraseBackPageInfo != nullptr)
        return RTN_OK;
    // Works on a copy, so the caller's record keeps its Type and matrix for the next call.
    tagSRGBCONVERSIONINFO info = *given;
    // A given matrix is used as it is. Otherwise a nonzero ulGRCOption takes the photo matrix and,
    // failing that, a variant above 0 takes the feeder matrix, both passed on as given ones. With
    // ulGRCOption 0 and variant 0 the record's own Type stays and CSRGBConversion picks the
    // matrix.
    if (info.Type != kSRGBGiven) {
        if (stored(side).ulGRCOption != 0) {
            getSRGBMatrixFeederPhoto(info.Matrix, m_lVariant);
            info.Type = kSRGBGiven;
        } else if (m_lVariant > 0) {
            getSRGBMatrixFeeder(info.Matrix, m_lVariant);
            info.Type = kSRGBGiven;
        }
    }
    return run(m_sRGBConversion[side], IP_MODE_BANDS, "SRGBConversion", image, &info, state);
}

RTN CSpecialFilter::execColorSaturate(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side) || stored(side).bColorSaturation == 0)
        return RTN_OK;
    return run(m_colorSaturate[side], IP_MODE_WHOLE_PAGE, "ColorSaturate", image, nullptr, state);
}

RTN CSpecialFilter::execPatchCode(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side))
        return RTN_PAR;
    tagPATCHCODEINFO* info = special(side).pPatchCodeInfo;
    if (info == nullptr)
        return RTN_OK;
    return run(m_patchCode[side], IP_MODE_WHOLE_PAGE, "PatchCode", image, info, state);
}

namespace {

constexpr unsigned char kNeutralBrightness = 128;
constexpr tagRGBQUAD kWhiteBackground{0xFF, 0xFF, 0xFF, 0xFF};
constexpr tagRGBQUAD kBlackBackground{0, 0, 0, 0};

// The deskew settings: text-slant measurement with the binarisation slice
// the model's table gives for the side's gamma brightness (neutral without
// one), and a fixed background instead of the platen colour.  Only the
// fields the record's own size covers are read.
void TakeDeskewSettings(CSkewCorrection::INFO& info, const void* record, unsigned char brightness)
{
    tagSKEWCORRECTIONINFO s{};
    // The size is read alone first, as an older record may be shorter than the struct; one too
    // short to hold type changes nothing.
    std::memcpy(&s.ulSize, record, sizeof s.ulSize);
    if (s.ulSize < kSkewCorrectionInfoTypeSize)
        return;
    s = Qor::Ip::IpRecordCopy(*static_cast<const tagSKEWCORRECTIONINFO*>(record), s.ulSize);
    if (s.type == SKEW_CORRECTION_BY_CONTENTS) {
        info.bContents = 1;
        info.ucThreshold = static_cast<uint8_t>(
            BinarizeTableBuilder::getThresholdTable(brightness != 0 ? brightness : kNeutralBrightness));
    }
    if (s.ulSize < kSkewCorrectionInfoSize)
        return;
    // The shading pointer is dropped so that the fixed colour applies; a value other than white or
    // black leaves both fields as execSkewCorrection set them.
    if (s.ulBackground == SKEW_BACKGROUND_WHITE) {
        info.pShading = nullptr;
        info.crBackground = kWhiteBackground;
    } else if (s.ulBackground == SKEW_BACKGROUND_BLACK) {
        info.pShading = nullptr;
        info.crBackground = kBlackBackground;
    }
}

} // namespace

RTN CSpecialFilter::execSkewCorrection(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side))
        return RTN_PAR;
    const tagNORMALFILTERINFO& w = settings(side);
    if (w.bSkewCorrection == 0)
        return RTN_OK;
    // checkParamError refuses this case when the settings are taken; RTN_SEQ answers a run that
    // went on regardless.
    const tagDETECT4POINTSINFO* d = special(side).pDetect4PointsInfo;
    if (d == nullptr)
        return RTN_SEQ;
    CSkewCorrection::INFO info{};
    // The geometry goes in only at the page's end, when the corners are already at the output
    // resolution; on earlier bands these fields stay zero.
    if (Whole(state)) {
        info.leftTop = d->LeftTop;
        info.rightTop = d->RightTop;
        info.leftBottom = d->LeftBottom;
        info.rightBottom = d->RightBottom;
        info.slantVector = d->vectorSlant;
        info.lPageWidth = static_cast<int32_t>(m_chainInfo.output_image.lWidth);
        info.lPageHeight = static_cast<int32_t>(m_chainInfo.output_image.lHeight);
        info.bAutoSize = w.bAutoSize;
        // On the front of a folio page the document goes against the right edge.
        info.lFolioFront = side == SIDE_FRONT && ByteFlag(m_info.bFolio) ? 1 : 0;
        info.pShading = m_shading[side].filter();
    }
    // Must follow the block above, since a fixed background clears the pShading set there.
    // Settings before V4 don't reach as far as pSkewCorrectionInfo.
    if (w.ulSize >= kNormalFilterInfoV4 && w.pSkewCorrectionInfo != nullptr)
        TakeDeskewSettings(info, w.pSkewCorrectionInfo, w.pGRCInfo != nullptr ? w.pGRCInfo->ucBrightness : 0);
    return run(m_skewCorrection[side], IP_MODE_WHOLE_PAGE, "SkewCorrection", image, &info, state);
}

RTN CSpecialFilter::execAutoSize(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side))
        return RTN_PAR;
    const tagNORMALFILTERINFO& w = settings(side);
    // Skew correction gets bAutoSize in its own record, so this step stays out when both are on.
    if (w.bAutoSize == 0 || w.bSkewCorrection != 0)
        return RTN_OK;
    const tagDETECT4POINTSINFO* d = special(side).pDetect4PointsInfo;
    if (d == nullptr)
        return RTN_SEQ;
    tagAUTOSIZEINFO info{};
    info.ulSize = kAutoSizeInfoSize;
    // right and bottom lie just past the document: left 100 and right 2500 give a width of 2400.
    info.lLeft = d->rectDoc.left;
    info.lTop = d->rectDoc.top;
    info.lWidth = d->rectDoc.right - d->rectDoc.left;
    info.lHeight = d->rectDoc.bottom - d->rectDoc.top;
    return run(m_autoSize[side], IP_MODE_WHOLE_PAGE, "AutoSize", image, &info, state);
}

RTN CSpecialFilter::execGrayToBinary(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side))
        return RTN_PAR;
    tagNORMALFILTERINFO& w = settings(side);
    if (w.pGrayToBinaryInfo == nullptr)
        return RTN_OK;
    // Method 0 becomes 13 in the record the pointer leads to and isn't set back here, so when the
    // next band reads that record the test no longer holds and 13 stays in use.
    if (w.bDetectResolution != 0 && w.pGrayToBinaryInfo->Method == 0)
        w.pGrayToBinaryInfo->Method = kMethodDoubled;
    return CNormalFilter::execGrayToBinary(image, side, state);
}

RTN CSpecialFilter::execRotate90x(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side))
        return RTN_PAR;
    tagROTATE90XINFO* rotate = stored(side).pRotate90xInfo;
    if (rotate == nullptr || !ByteFlag(special(side).bCardScan))
        return CNormalFilter::execRotate90x(image, side, state);
    // A card lies the other way round: the turn goes the other way.
    const int32_t asked = rotate->lDegree;
    // Mirrors the angle within one circle: 90 becomes 270, 270 becomes 90, 180 stays, and 0 gives
    // 360 % 360 = 0.
    rotate->lDegree = static_cast<int32_t>((kFullTurn - asked) % kFullTurn);
    const RTN result = CNormalFilter::execRotate90x(image, side, state);
    // Put back whether or not the step succeeded; left turned, the next band would flip it again,
    // from 270 to 90.
    rotate->lDegree = asked;
    return result;
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
