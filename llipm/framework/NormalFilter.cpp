/*
 * Runs the filter steps of a scanned page, one side at a time, on whole pages or on successive
 * bands. setInfo comes first: it copies the caller's record into m_chainInfo, where the exec steps
 * find which filters are on. An exec step hands its sub-record to the matching core method, which
 * runs the filter through that side's controller; the one-shot operations skip m_chainInfo and
 * call the cores directly. Sub-records are shared with the caller by pointer, so they must outlive
 * the run, and results travel through them: execRotate90x reads the angle that
 * coreTextImageDirection wrote.
 */
#include "llipm/framework/NormalFilter.h"

#include <cstring>
#include <memory>
#include <new>

#include "QorIp/core/QorLogger.h"
#include "llipm/filters/BinCleanup.h"
#include "llipm/filters/ChannelColor.h"
#include "llipm/filters/ColorToGray.h"
#include "llipm/filters/EmphasisEdge.h"
#include "llipm/filters/EraseBackPage.h"
#include "llipm/filters/GRC.h"
#include "llipm/filters/GrayToBinary.h"
#include "llipm/framework/ImageCheck.h"
#include "llipm/filters/Inverse.h"
#include "llipm/filters/IsBlankPage.h"
#include "llipm/geometry/PutImageOnSide.h"
#include "llipm/geometry/Rotate90x.h"
#include "llipm/geometry/TextImageDirection.h"

namespace Qor {
namespace LLiPm {

namespace {

const char* const kLogName = "LLiPm.log";

// The binarisation method for which execGRC sets the error-diffusion flag of the curve.
constexpr uint32_t kMethodErrorDiffusion = 1;
constexpr long kColorSpp = 3;
constexpr long kFullTurn = 360;

// The edge emphasis coefficients of levels 1 to 5: threshold, multiplier
// and divisor of the two edge strengths.  All 0: the level does nothing.
struct EdgeCoefficients {
    // The table rows below are brace lists in this order, so moving a member would silently shift
    // their numbers. In {255, 1, 16, 192, 1, 32} the first edge strength has threshold 255,
    // multiplier 1 and divisor 16, the second 192, 1 and 32.
    int32_t threshold1, multiplier1, divisor1, threshold2, multiplier2, divisor2;
    bool none() const
    {
        return threshold1 == 0 && multiplier1 == 0 && divisor1 == 0 && threshold2 == 0 && multiplier2 == 0 &&
               divisor2 == 0;
    }
};
constexpr uint32_t kEdgeLevels = 5;
// Indexed by level - 1. Level 2 is the all-zero row here, while in the gray table it is level 1,
// so the same level can run the filter on one kind of page and nothing on the other.
constexpr EdgeCoefficients kEdgeColor[kEdgeLevels] = {
    {255, 0, 64, 128, -1, 16}, {0, 0, 0, 0, 0, 0},     {255, 1, 16, 192, 1, 32},
    {255, 1, 8, 192, 1, 8},    {255, 1, 8, 128, 1, 4},
};
constexpr EdgeCoefficients kEdgeGray[kEdgeLevels] = {
    {0, 0, 0, 0, 0, 0},     {255, 1, 16, 128, 1, 16}, {224, 1, 8, 192, 1, 32},
    {192, 1, 8, 64, 1, 16}, {255, 1, 4, 64, 1, 2},
};

// The reference is to the image's own record, not a copy: execGRCFolio narrows an image by writing
// through it, and after attachImg it shows the new image.
tagIMAGEINFO& InfoOf(CImg& image) { return *static_cast<tagIMAGEINFO*>(image); }

// Copied byte-wise because setInfo also reads a size word in the middle of a record, where the
// address need not suit a 32-bit load. At least four bytes must be readable.
uint32_t SizeWord(const void* record)
{
    uint32_t size;
    std::memcpy(&size, record, sizeof(size));
    return size;
}

// The settings version whose one-side (or two-side) record has this size;
// 0 when none has.
uint32_t VersionOfSimplex(uint32_t size)
{
    for (uint32_t v : kNormalFilterInfoVersions)
        if (NormalFilterSimplexSize(v) == size)
            return v;
    // No match must be 0, since setInfo tests the result as a condition and goes on to the next
    // record form.
    return 0;
}
uint32_t VersionOfDuplex(uint32_t size)
{
    for (uint32_t v : kNormalFilterInfoVersions)
        if (NormalFilterDuplexSize(v) == size)
            return v;
    return 0;
}

// A core step on the controller of the side; RTN_PAR for a side other than
// front and back.
template <class T, std::size_t N>
RTN RunOnSide(CIPController<T> (&controllers)[N], tagSIDE side, long mode, CImg& image, void* record,
              tagIMAGESTATE state) noexcept
{
    // The side is the array index below, so it is checked before the controller is picked. N is
    // deduced, which lets the arrays of two and of four controllers share this helper.
    if (side != SIDE_FRONT && side != SIDE_BACK)
        return RTN_PAR;
    // The helper is noexcept, so an exception that escaped from here would end the program;
    // failures have to come back as result codes.
    return RunStep(controllers[side], mode, image, record, state);
}

} // namespace

// The zeroed record has every sub-record pointer null, so before the first setInfo the steps that
// depend on such a pointer do nothing.
CNormalFilter::CNormalFilter() : m_chainInfo(), m_lVariant(0), m_szOcrPath(), m_edgeSamples()
{
    QorLogger::createGlobalLogger(kLogName);
}

CNormalFilter::~CNormalFilter() { QorLogger::releaseGlobalLogger(); }

RTN CNormalFilter::execIP(CIPControllerBase& controller, CImg& image, void* record, tagIMAGESTATE state)
{
    // The qualifier is needed: a plain execIP would find this member first and call itself without
    // end.
    return LLiPm::execIP(controller, image, record, state);
}

// ---------------------------------------------------------------- settings

RTN CNormalFilter::setInfo(CImg& /*image*/, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    std::memset(&m_chainInfo, 0, sizeof m_chainInfo);
    const unsigned char* bytes = static_cast<const unsigned char*>(record);
    const uint32_t size = SizeWord(record);

    // Nothing past the record's own size is read: the settings' size must
    // be the version the size word gives.
    if (uint32_t v = VersionOfSimplex(size)) {
        // The settings follow the header directly and start with their own size word. Comparing it
        // with v before copying keeps a header and settings of different versions from being
        // mixed.
        if (SizeWord(bytes + kNormalFilterChainHeader) != v)
            return RTN_PAR;
        std::memcpy(&m_chainInfo, bytes, kNormalFilterChainHeader);
        // Only v bytes are copied. Fields that lie beyond a shorter version's settings keep the 0
        // from the memset above, so they read as not set.
        std::memcpy(&m_chainInfo.normal_filter_info_front, bytes + kNormalFilterChainHeader, v);
        // The header copy brought in the caller's size, but the stored record is in the two-side
        // form whichever form came in.
        m_chainInfo.ulSize = sizeof(tagNORMALFILTERDUPLEXINFO);
        return cehckInfoSEQError(SIDE_FRONT);
    }
    // The one-side form is tried first; only a size that matches none of its versions is looked up
    // here.
    if (uint32_t v = VersionOfDuplex(size)) {
        const unsigned char* front = bytes + kNormalFilterChainHeader;
        const unsigned char* back = front + v;
        if (SizeWord(front) != v || SizeWord(back) != v)
            return RTN_PAR;
        std::memcpy(&m_chainInfo, bytes, kNormalFilterChainHeader);
        std::memcpy(&m_chainInfo.normal_filter_info_front, front, v);
        std::memcpy(&m_chainInfo.normal_filter_info_back, back, v);
        // The folio flag is the byte right behind the back's settings, so its offset depends on
        // the version. It is read from the raw record because the stored struct has the full
        // layout.
        m_chainInfo.bFolio = back[v];
        m_chainInfo.ulSize = sizeof(tagNORMALFILTERDUPLEXINFO);
        // The front is checked first and its error hides one on the back. The call is virtual, so
        // a deriving class can apply its own rules to the record already stored.
        RTN result = cehckInfoSEQError(SIDE_FRONT);
        return result != RTN_OK ? result : cehckInfoSEQError(SIDE_BACK);
    }
    return RTN_PAR;
}

RTN CNormalFilter::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CNormalFilter::setInfoMiddle(CImg& image, void* record) { return setInfo(image, record); }
RTN CNormalFilter::setInfoLast(CImg& image, void* record) { return setInfo(image, record); }

void CNormalFilter::clear()
{
    // Only filters are dropped: the stored settings, m_edgeSamples and the library path stay. The
    // two arrays of four are cleared just for the two sides in use, and the join, with its single
    // controller, follows after the loop.
    for (int s = 0; s < kSides; ++s) {
        m_detectColorOrGray[s].clear();
        m_resolutionConvertNormal[s].clear();
        m_resolutionConvertWithReduceMoire[s].clear();
        m_dropOutColor[s].clear();
        m_emphasisColor[s].clear();
        m_eraseBackPage[s].clear();
        m_colorToGray[s].clear();
        m_grc[s].clear();
        m_emphasisEdge[s].clear();
        m_autoSize[s].clear();
        m_skewCorrection[s].clear();
        m_grayToBinary[s].clear();
        m_ePubFilter[s].clear();
        m_binIPFilter[s].clear();
        m_inverse[s].clear();
        m_textImageDirection[s].clear();
        m_rotate90x[s].clear();
        m_isBlankPage[s].clear();
    }
    m_putImageOnSide.clear();
}

// Only the adaptive-region method can conflict, so any other method, or no binarisation at all,
// passes at once. The later tests depend on that early return and on their order.
RTN CNormalFilter::cehckInfoSEQError(tagSIDE side)
{
    if (!isSide(side))
        return RTN_PAR;
    const tagNORMALFILTERINFO& s = settings(side);
    if (s.pGrayToBinaryInfo == nullptr || s.pGrayToBinaryInfo->Method != CGrayToBinary::kMethodAdaptRegion)
        return RTN_OK;
    if (s.pEraseBackPageInfo != nullptr)
        return RTN_SEQ;
    // With the automatic colour decision on, the curve is not examined, so this return has to
    // stand before the test of the curve.
    if (s.pDetectColorOrGrayInfo != nullptr)
        return RTN_OK;
    // Both values must be non-zero to conflict: brightness 10 with contrast 0 passes, 10 with 5
    // gives RTN_SEQ.
    if (s.pGRCInfo != nullptr && s.pGRCInfo->ucBrightness != 0 && s.pGRCInfo->ucContrast != 0)
        return RTN_SEQ;
    return RTN_OK;
}

int CNormalFilter::setOcrPath(const char* path)
{
    if (path == nullptr)
        return -1;
    // strnlen looks at no more than kOcrPathSize bytes, so a path without a terminator in that
    // range is refused without reading on. The longest path taken has 4095 characters, which with
    // its zero fills the buffer exactly.
    const std::size_t length = strnlen(path, kOcrPathSize);
    if (length >= kOcrPathSize)
        return -1;
    std::memcpy(m_szOcrPath, path, length + 1);
    return 0;
}

// ---------------------------------------------------------------- one-shots

RTN CNormalFilter::DropOutColor(CImg& image, tagDROPOUTCOLORINFO* info)
{
    // The one-shots use the same front controllers as the chain, and filters can hold lines or
    // whole bands between calls. They therefore do not belong between the first and last band of a
    // front page.
    return coreDropOutColor(image, SIDE_FRONT, IMAGE_STATE_PAGE, info);
}

RTN CNormalFilter::EmphasisColor(CImg& image, tagEMPHASISCOLORINFO* info)
{
    return coreEmphasisColor(image, SIDE_FRONT, IMAGE_STATE_PAGE, info);
}

RTN CNormalFilter::EraseBackPage(CImg& image, tagERASEBACKPAGEINFO* info)
{
    return coreEraseBackPage(image, SIDE_FRONT, IMAGE_STATE_PAGE, info);
}

RTN CNormalFilter::ColorToGray(CImg& image) { return coreColorToGray(image, SIDE_FRONT, IMAGE_STATE_PAGE); }

RTN CNormalFilter::GRC(CImg& image, tagGRCINFO* info, ColorMode mode, bool errorDiffusion, bool grayColor)
{
    // The two flags change places here: coreGRC takes grayColor before errorDiffusion. Both are
    // bool, so the compiler would not notice a mix-up.
    return coreGRC(image, SIDE_FRONT, IMAGE_STATE_PAGE, info, mode, grayColor, errorDiffusion);
}

RTN CNormalFilter::EmphasisEdge(CImg& image, tagEMPHASISEDGEINFO* info)
{
    return coreEmphasisEdge(image, SIDE_FRONT, IMAGE_STATE_PAGE, info);
}

RTN CNormalFilter::GrayToBinary(CImg& image, tagGRAYTOBINARYINFO* info)
{
    return coreGrayToBinary(image, SIDE_FRONT, IMAGE_STATE_PAGE, info);
}

RTN CNormalFilter::EPubFilter(CImg& image, tagEPUBFILTERINFO* info)
{
    return coreEPubFilter(image, SIDE_FRONT, IMAGE_STATE_PAGE, info);
}

RTN CNormalFilter::BinIPFilter(CImg& image, tagBINIPFILTERINFO* info)
{
    return coreBinIPFilter(image, SIDE_FRONT, IMAGE_STATE_PAGE, info);
}

RTN CNormalFilter::Inverse(CImg& image) { return coreInverse(image, SIDE_FRONT, IMAGE_STATE_PAGE); }

RTN CNormalFilter::PutImageOnSide(CImg& out, CImg& left, CImg& right)
{
    // left is the image the join works on and right is only referred to by the record, which is
    // why the joined page is found in left and then moved to out.
    tagPUTIMAGEONSIDEINFO info{};
    info.ulSize = kPutImageOnSideInfoSize;
    info.ulMode = kPutImageOnSideByteLines;
    info.pImage = &right;
    info.bRight = 1;
    RTN result = corePutImageOnSide(left, IMAGE_STATE_PAGE, &info);
    if (result == RTN_OK)
        out.attachImg(left);
    return result;
}

RTN CNormalFilter::TextImageDirection(CImg& image, tagTEXTIMAGEDIRECTIONINFO* info)
{
    return coreTextImageDirection(image, SIDE_FRONT, IMAGE_STATE_PAGE, info);
}

RTN CNormalFilter::Rotate90x(CImg& image, tagROTATE90XINFO* info)
{
    return coreRotate90x(image, SIDE_FRONT, IMAGE_STATE_PAGE, info);
}

RTN CNormalFilter::IsBlankPage(CImg& image, tagBLANKPAGEINFO* info)
{
    return coreIsBlankPage(image, SIDE_FRONT, IMAGE_STATE_PAGE, info, kBlankPageColor, kBlankPageColor,
                           kBlankPageColor);
}

// ---------------------------------------------------------------- chains

RTN CNormalFilter::execNormalFilter(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    using Step = RTN (CNormalFilter::*)(CImg&, tagSIDE, tagIMAGESTATE);
    // The order carries data: text direction must come before rotation, which reads the angle it
    // found, and gamma before gray to binary, whose method it looks at. Calls through these member
    // pointers are still virtual, so a deriving class's override runs in its place. Steps not
    // listed, such as execGray4Bit or execEPubFilter, run only when a caller invokes them.
    static constexpr Step kSteps[] = {
        &CNormalFilter::execDetectColorOrGray,
        &CNormalFilter::execResolutionConvertNormal,
        &CNormalFilter::execResolutionConvertWithReduceMoire,
        &CNormalFilter::execEraseBackPage,
        &CNormalFilter::execDropOutColor,
        &CNormalFilter::execEmphasisColor,
        &CNormalFilter::execColorToGray,
        &CNormalFilter::execGRC,
        &CNormalFilter::execEmphasisEdge,
        &CNormalFilter::execSkewCorrection,
        &CNormalFilter::execAutoSize,
        &CNormalFilter::execTextImageDirection,
        &CNormalFilter::execRotate90x,
        &CNormalFilter::execIsBlankPage,
        &CNormalFilter::execGrayToBinary,
        &CNormalFilter::execInverse,
    };
    for (Step step : kSteps) {
        RTN result = (this->*step)(image, side, state);
        if (result != RTN_OK)
            return result;
    }
    return RTN_OK;
}

RTN CNormalFilter::execNormalFilter(CImg& front, CImg& back, tagIMAGESTATE state)
{
    // Without the folio flag the sides are independent, but a failing front keeps the back from
    // running for this band.
    if (m_chainInfo.bFolio == 0) {
        RTN result = execNormalFilter(front, SIDE_FRONT, state);
        return result != RTN_OK ? result : execNormalFilter(back, SIDE_BACK, state);
    }
    // The sides run unturned (the back without its own text direction);
    // the joined page is turned once, as the front asks.
    tagNORMALFILTERINFO& f = m_chainInfo.normal_filter_info_front;
    tagNORMALFILTERINFO& b = m_chainInfo.normal_filter_info_back;
    tagROTATE90XINFO* const frontRotate = f.pRotate90xInfo;
    tagROTATE90XINFO* const backRotate = b.pRotate90xInfo;
    tagTEXTIMAGEDIRECTIONINFO* const backText = b.pTextImageDirectionInfo;
    // The steps read these pointers from m_chainInfo on each call, so nulling them there switches
    // the steps off. The originals are kept because the same record serves the page's next band.
    f.pRotate90xInfo = nullptr;
    b.pRotate90xInfo = nullptr;
    b.pTextImageDirectionInfo = nullptr;
    auto restore = [&] {
        f.pRotate90xInfo = frontRotate;
        b.pRotate90xInfo = backRotate;
        b.pTextImageDirectionInfo = backText;
    };

    RTN result = execNormalFilter(front, SIDE_FRONT, state);
    if (result == RTN_OK)
        result = execNormalFilter(back, SIDE_BACK, state);
    if (result == RTN_OK)
        result = execPutImageOnSide(front, back, state, nullptr, nullptr);
    // The record is put back before leaving, otherwise the next band would run with the rotation
    // and the back's text direction lost.
    if (result != RTN_OK) {
        restore();
        return result;
    }
    // The pointers must be back before the turn, since execRotate90x takes the angle from the
    // front's settings. The folio flag is 0 for this one call, which an overriding step can see,
    // and is set again before the result is looked at, so a failure leaves the record whole.
    const uint8_t folio = m_chainInfo.bFolio;
    m_chainInfo.bFolio = 0;
    restore();
    result = execRotate90x(front, SIDE_FRONT, state);
    m_chainInfo.bFolio = folio;
    if (result != RTN_OK)
        return result;
    return f.pBlankPageInfo != nullptr || b.pBlankPageInfo != nullptr ? RTN_PAR : RTN_OK;
}

// ---------------------------------------------------------------- steps

RTN CNormalFilter::execDetectColorOrGray(CImg&, tagSIDE, tagIMAGESTATE) { return RTN_NOSPT; }
RTN CNormalFilter::execResolutionConvertNormal(CImg&, tagSIDE, tagIMAGESTATE) { return RTN_NOSPT; }
RTN CNormalFilter::execResolutionConvertWithReduceMoire(CImg&, tagSIDE, tagIMAGESTATE) { return RTN_NOSPT; }
RTN CNormalFilter::execSkewCorrection(CImg&, tagSIDE, tagIMAGESTATE) { return RTN_NOSPT; }
RTN CNormalFilter::execAutoSize(CImg&, tagSIDE, tagIMAGESTATE) { return RTN_NOSPT; }

// Shared body of the steps that depend only on one pointer: field picks the sub-record in the
// side's settings and core the method to run with it. The side is checked first because settings()
// takes anything but SIDE_BACK as the front.
template <class Info>
RTN CNormalFilter::runIfSet(RTN (CNormalFilter::*core)(CImg&, tagSIDE, tagIMAGESTATE, Info*),
                            Info* tagNORMALFILTERINFO::*field, CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side))
        return RTN_PAR;
    Info* info = settings(side).*field;
    return info == nullptr ? RTN_OK : (this->*core)(image, side, state, info);
}

RTN CNormalFilter::execDropOutColor(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    return runIfSet(&CNormalFilter::coreDropOutColor, &tagNORMALFILTERINFO::pDropOutColorInfo, image, side, state);
}

RTN CNormalFilter::execEmphasisColor(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    return runIfSet(&CNormalFilter::coreEmphasisColor, &tagNORMALFILTERINFO::pEmphasisColorInfo, image, side, state);
}

RTN CNormalFilter::execEraseBackPage(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    return runIfSet(&CNormalFilter::coreEraseBackPage, &tagNORMALFILTERINFO::pEraseBackPageInfo, image, side, state);
}

RTN CNormalFilter::execColorToGray(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    // The decision follows the band itself, not a setting: three samples coming in and one wanted.
    // An image that is already gray passes untouched.
    if (InfoOf(image).lSpp != kColorSpp || m_chainInfo.output_image.lSpp != 1)
        return RTN_OK;
    return coreColorToGray(image, side, state);
}

RTN CNormalFilter::execGRC(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side))
        return RTN_PAR;
    const tagNORMALFILTERINFO& s = settings(side);
    if (s.pGRCInfo == nullptr)
        return RTN_OK;
    const tagIMAGEINFO& out = m_chainInfo.output_image;
    const bool grayColor = s.ulGRCOption != 0;
    // Samples are tested before bits, so a three-sample output gets the colour curve whatever its
    // bit depth. One sample of 1 bit gets the binary curve, one of 8 bits the gray one.
    if (out.lSpp == kColorSpp)
        return coreGRC(image, side, state, s.pGRCInfo, COLOR_MODE_COLOR, grayColor, false);
    // The image is not binary yet, as this chain binarises after the gamma step. The curve still
    // depends on the coming method, hence the need for the binarisation settings.
    if (out.lBps == 1) {
        if (s.pGrayToBinaryInfo == nullptr)
            return RTN_PAR;
        return coreGRC(image, side, state, s.pGRCInfo, COLOR_MODE_BINARY, false,
                       s.pGrayToBinaryInfo->Method == kMethodErrorDiffusion);
    }
    return coreGRC(image, side, state, s.pGRCInfo, COLOR_MODE_GRAY, grayColor, false);
}

RTN CNormalFilter::execGRCFolio(CImg& image, tagIMAGESTATE state)
{
    if (image.isNull())
        return RTN_OK;
    // Each half is processed by narrowing this record for one call, with no pixels copied. For a
    // width of 2481, half is 1240: the front's curve covers columns 0 to 1239, the back's 1240 to
    // 2479, and column 2480 stays as it is.
    tagIMAGEINFO& info = InfoOf(image);
    const long width = info.lWidth;
    const long xpos = info.lXpos;
    const long half = width / 2;
    info.lWidth = half;
    RTN result = execGRC(image, SIDE_FRONT, state);
    // Restored before the result is tested, so a failed front half still leaves the image with its
    // full width.
    info.lWidth = width;
    if (result != RTN_OK)
        return result;
    // The start moves to the middle for the second pass only; both fields are put back whatever
    // that pass answers.
    info.lXpos = half;
    info.lWidth = half;
    result = execGRC(image, SIDE_BACK, state);
    info.lXpos = xpos;
    info.lWidth = width;
    return result;
}

RTN CNormalFilter::execEmphasisEdge(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    return runIfSet(&CNormalFilter::coreEmphasisEdge, &tagNORMALFILTERINFO::pEmphasisEdgeInfo, image, side, state);
}

RTN CNormalFilter::execGrayToBinary(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    return runIfSet(&CNormalFilter::coreGrayToBinary, &tagNORMALFILTERINFO::pGrayToBinaryInfo, image, side, state);
}

RTN CNormalFilter::execEPubFilter(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    return runIfSet(&CNormalFilter::coreEPubFilter, &tagNORMALFILTERINFO::pEPubFilterInfo, image, side, state);
}

RTN CNormalFilter::execBinIPFilter(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    return runIfSet(&CNormalFilter::coreBinIPFilter, &tagNORMALFILTERINFO::pBinIPFilterInfo, image, side, state);
}

RTN CNormalFilter::execGray4Bit(CImg& image, tagSIDE /*side*/, tagIMAGESTATE /*state*/)
{
    const tagIMAGEINFO& in = InfoOf(image);
    // A cheap first test: anything that is not 8 bits per pixel, or an output that does not want
    // 4, is none of this step's business. CheckImage below then insists on one 8-bit sample.
    if (in.lBps * in.lSpp != 8 || m_chainInfo.output_image.lBps != 4)
        return RTN_OK;
    if (CheckImage(image, {{8, 1, IMG_ORDER_PIXEL}}) != RTN_OK)
        return RTN_PAR;
    try {
        const long width = in.lWidth;
        const long height = in.lHeight;
        // Bytes per packed line, rounded up: 5 pixels take 20 bits, and (20 + 7) / 8 gives 3
        // bytes. Rows are still stepped with out.lSync.
        const long sync = (width * 4 + 7) / 8;
        CImg packed;
        if (!packed.createImg(width, height, sync, 4, 1, IMG_ORDER_PIXEL, in.lXResolution, in.lYResolution))
            return RTN_PAR;
        // Two different failures: a refused format or size is reported by createImg as false,
        // missing memory by an image that is still empty.
        if (packed.isNull())
            return RTN_NOMEM;
        const tagIMAGEINFO& out = InfoOf(packed);
        const long pairs = width / 2;
        for (long y = 0; y < height; ++y) {
            const unsigned char* src = in.lpImage + y * in.lSync;
            unsigned char* dst = out.lpImage + y * out.lSync;
            // The left pixel goes into the high nibble: 0xAB and 0xCD become 0xAC.
            for (long i = 0; i < pairs; ++i)
                dst[i] = static_cast<unsigned char>((src[2 * i] & 0xF0) | (src[2 * i + 1] >> 4));
            // An odd width leaves one pixel over. It takes the high nibble of the last byte and
            // the low nibble is 0.
            if (width % 2 != 0)
                dst[pairs] = static_cast<unsigned char>(src[width - 1] & 0xF0);
        }
        // The image is replaced only after the last row is packed, so on every failure above it
        // keeps its 8-bit content.
        image.attachImg(packed);
        return RTN_OK;
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
}

RTN CNormalFilter::execInverse(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side))
        return RTN_PAR;
    return settings(side).bInverse == 0 ? RTN_OK : coreInverse(image, side, state);
}

RTN CNormalFilter::execPutImageOnSide(CImg& front, CImg& back, tagIMAGESTATE state, void* shading1, void* shading2)
{
    if (m_chainInfo.bFolio == 0)
        return RTN_OK;
    tagPUTIMAGEONSIDEINFO info{};
    info.ulSize = kPutImageOnSideInfoSize;
    info.ulMode = kPutImageOnSideByteLines;
    // The join needs a non-empty image to work on where there is one. If front is empty, back
    // becomes the target, front is named as its left neighbour with bRight 0, and the shading
    // objects swap so that pShading1 still belongs to the target.
    const bool frontFirst = !front.isNull();
    CImg& target = frontFirst ? front : back;
    CImg& other = frontFirst ? back : front;
    info.pImage = &other;
    info.bRight = frontFirst ? 1 : 0;
    info.pShading1 = frontFirst ? shading1 : shading2;
    info.pShading2 = frontFirst ? shading2 : shading1;
    RTN result = corePutImageOnSide(target, state, &info);
    // The join leaves the other image in place, so it is emptied here to keep its lines from being
    // handled a second time.
    if (result == RTN_OK)
        other.deleteImg();
    return result;
}

RTN CNormalFilter::execTextImageDirection(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    return runIfSet(&CNormalFilter::coreTextImageDirection, &tagNORMALFILTERINFO::pTextImageDirectionInfo, image, side,
                    state);
}

RTN CNormalFilter::execRotate90x(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side))
        return RTN_PAR;
    const tagNORMALFILTERINFO& s = settings(side);
    // nDeg is what the text direction step wrote earlier in the same run, and the turn is its
    // complement: a page found at 90 degrees needs 270. An nDeg of 0 gives 360, not 0, so with
    // text direction on the rotation filter is still called.
    long angle = s.pTextImageDirectionInfo != nullptr ? kFullTurn - s.pTextImageDirectionInfo->nDeg : 0;
    if (s.pRotate90xInfo != nullptr)
        angle = side == SIDE_FRONT ? angle + s.pRotate90xInfo->lDegree : angle - s.pRotate90xInfo->lDegree + kFullTurn;
    else if (angle == 0)
        return RTN_OK;
    // The angle is not reduced to one turn. Without text direction a request for 90 gives 90 on
    // the front and 0 - 90 + 360 = 270 on the back; with nDeg 90 as well the values are 360 and
    // 540.
    tagROTATE90XINFO info{kRotate90xInfoSize, static_cast<int32_t>(angle)};
    return coreRotate90x(image, side, state, &info);
}

RTN CNormalFilter::execIsBlankPage(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    if (!isSide(side))
        return RTN_PAR;
    tagBLANKPAGEINFO* info = settings(side).pBlankPageInfo;
    if (info == nullptr)
        return RTN_OK;
    return coreIsBlankPage(image, side, state, info, kBlankPageColor, kBlankPageColor, kBlankPageColor);
}

// ---------------------------------------------------------------- cores

RTN CNormalFilter::coreDropOutColor(CImg& image, tagSIDE side, tagIMAGESTATE state, tagDROPOUTCOLORINFO* info)
{
    return info == nullptr ? RTN_PAR : RunOnSide(m_dropOutColor, side, IP_MODE_BANDS, image, info, state);
}

RTN CNormalFilter::coreEmphasisColor(CImg& image, tagSIDE side, tagIMAGESTATE state, tagEMPHASISCOLORINFO* info)
{
    return info == nullptr ? RTN_PAR : RunOnSide(m_emphasisColor, side, IP_MODE_BANDS, image, info, state);
}

RTN CNormalFilter::coreEraseBackPage(CImg& image, tagSIDE side, tagIMAGESTATE state, tagERASEBACKPAGEINFO* info)
{
    return info == nullptr ? RTN_PAR : RunOnSide(m_eraseBackPage, side, IP_MODE_BANDS, image, info, state);
}

RTN CNormalFilter::coreColorToGray(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    // This filter has no settings, so the null record is intended and does not mean RTN_PAR as it
    // does in the cores that take one.
    return RunOnSide(m_colorToGray, side, IP_MODE_BANDS, image, nullptr, state);
}

RTN CNormalFilter::coreGRC(CImg& image, tagSIDE side, tagIMAGESTATE state, tagGRCINFO* info, ColorMode mode,
                           bool grayColor, bool errorDiffusion)
{
    if (!isSide(side) || info == nullptr)
        return RTN_PAR;
    // The filter works on a local record, as it needs the variant word that the caller's info
    // lacks. The tables travel both ways, and since each copy is sized by its destination, both
    // structs must declare them with the same size.
    CGRC::INFO record{};
    record.grc.ulSize = kGRCFilterInfoSize;
    record.grc.ucBrightness = info->ucBrightness;
    record.grc.ucContrast = info->ucContrast;
    std::memcpy(record.grc.table, info->table, sizeof(record.grc.table));
    record.ulVariant = static_cast<uint32_t>(m_lVariant);
    // The first lambda makes the filter when the controller has none. The second sets the curve's
    // kind, which cannot be fixed at creation because the filter is kept while the output format
    // may change.
    RTN result = RunStep(
        m_grc[side], IP_MODE_BANDS, [] { return std::make_unique<CGRC>(); },
        [&](CGRC& filter, CIPControllerBase&) { filter.setMode(mode, grayColor, errorDiffusion); }, image, &record,
        state);
    std::memcpy(info->table, record.grc.table, sizeof(info->table));
    return result;
}

RTN CNormalFilter::coreEmphasisEdge(CImg& image, tagSIDE side, tagIMAGESTATE state, tagEMPHASISEDGEINFO* info)
{
    if (!isSide(side) || info == nullptr)
        return RTN_PAR;
    const uint32_t level = info->ulEmphasisLevel;
    // The level is an index once 1 is subtracted, so 0 and anything above 5 must be turned away
    // before the tables are read.
    if (level < 1 || level > kEdgeLevels)
        return RTN_PAR;
    // An empty band (the last band that takes the held lines out) has no
    // format of its own: the page's is the one its earlier bands had.
    if (!image.isNull())
        m_edgeSamples[side] = InfoOf(image).lSpp;
    // Three samples pick the colour table, anything else the gray one, including the initial 0
    // before a side has seen an image. Level 3 on a gray page gives 224, 1, 8 and 192, 1, 32.
    const EdgeCoefficients& c = (m_edgeSamples[side] == kColorSpp ? kEdgeColor : kEdgeGray)[level - 1];
    if (c.none())
        return RTN_OK;
    CEmphasisEdge::INFO record{};
    record.ulSize = CEmphasisEdge::kInfoSize;
    record.ulLevel = level;
    record.ucUseParameter = 1;
    record.lThreshold1 = c.threshold1;
    record.lMultiplier1 = c.multiplier1;
    record.lDivisor1 = c.divisor1;
    record.lThreshold2 = c.threshold2;
    record.lMultiplier2 = c.multiplier2;
    record.lDivisor2 = c.divisor2;
    return RunStep(m_emphasisEdge[side], IP_MODE_HOLD_LINES, image, &record, state);
}

RTN CNormalFilter::coreGrayToBinary(CImg& image, tagSIDE side, tagIMAGESTATE state, tagGRAYTOBINARYINFO* info)
{
    if (!isSide(side) || info == nullptr)
        return RTN_PAR;
    CGrayToBinary::INFO record{CGrayToBinary::kInfoSize, info->Method, info->ulBrightness, info->ulContrast,
                               static_cast<uint32_t>(m_lVariant)};
    // The mode is worked out for each call and set by the second lambda below. The mode given for
    // creation is only a start value: the controller outlives the page, and the next page may ask
    // for another method.
    const long mode = info->Method == CGrayToBinary::kMethodAdaptRegion ? IP_MODE_WHOLE_PAGE : IP_MODE_BANDS;
    return RunStep(
        m_grayToBinary[side], IP_MODE_BANDS, [] { return std::make_unique<CGrayToBinary>(); },
        [mode](CGrayToBinary&, CIPControllerBase& controller) { controller.setMode(mode); }, image, &record, state);
}

RTN CNormalFilter::coreEPubFilter(CImg& image, tagSIDE side, tagIMAGESTATE state, tagEPUBFILTERINFO* info)
{
    return info == nullptr ? RTN_PAR : RunOnSide(m_ePubFilter, side, IP_MODE_WHOLE_PAGE, image, info, state);
}

RTN CNormalFilter::coreBinIPFilter(CImg& image, tagSIDE side, tagIMAGESTATE state, tagBINIPFILTERINFO* info)
{
    return info == nullptr ? RTN_PAR : RunOnSide(m_binIPFilter, side, IP_MODE_WHOLE_PAGE, image, info, state);
}

RTN CNormalFilter::coreInverse(CImg& image, tagSIDE side, tagIMAGESTATE state)
{
    return RunOnSide(m_inverse, side, IP_MODE_BANDS, image, nullptr, state);
}

RTN CNormalFilter::coreTextImageDirection(CImg& image, tagSIDE side, tagIMAGESTATE state,
                                          tagTEXTIMAGEDIRECTIONINFO* info)
{
    if (!isSide(side) || info == nullptr)
        return RTN_PAR;
    CIPController<CTextImageDirection>& controller = m_textImageDirection[side];
    // Only the factory lambda uses the path, so it is read when a filter is made. A filter that
    // already exists keeps the path it was built with until clear() drops it.
    const char* path = m_szOcrPath;
    RTN result = RunStep(
        controller, IP_MODE_WHOLE_PAGE, [path] { return std::make_unique<CTextImageDirection>(path); }, image, info,
        state);
    // The angle is known only once the whole page has been gathered, so earlier bands report 0.
    // The filter is asked only after RTN_OK, and on failure nDeg keeps its former value.
    if (result == RTN_OK)
        info->nDeg = state == IMAGE_STATE_PAGE || state == IMAGE_STATE_LAST ? controller.filter()->degree() : 0;
    return result;
}

RTN CNormalFilter::coreRotate90x(CImg& image, tagSIDE side, tagIMAGESTATE state, tagROTATE90XINFO* info)
{
    return info == nullptr ? RTN_PAR : RunOnSide(m_rotate90x, side, IP_MODE_WHOLE_PAGE, image, info, state);
}

RTN CNormalFilter::coreIsBlankPage(CImg& image, tagSIDE side, tagIMAGESTATE state, tagBLANKPAGEINFO* info,
                                   int /*color0*/, int color1, int color2)
{
    if (!isSide(side) || info == nullptr)
        return RTN_PAR;
    CIPController<CIsBlankPage>& controller = m_isBlankPage[side];
    try {
        // Made here and not by RunStep because this constructor takes arguments. The allocation
        // can throw, and the catch turns that into RTN_NOMEM.
        if (!controller.hasFilter())
            controller.create(
                std::make_unique<CIsBlankPage>(CIsBlankPage::kDefaultBinNumber, CIsBlankPage::kChainPairs, false),
                IP_MODE_WHOLE_PAGE);
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
    if (info->ulSize != kBlankPageSettingSize)
        return RTN_PAR;
    info->bBlankPage = 0;
    // The filter gets the address of this local, which is good for this call only; the record is
    // therefore built anew for each band and the pointer must not be kept.
    uint8_t blank = 0;
    CIsBlankPage::INFO record{};
    record.ulSize = CIsBlankPage::kInfoSize;
    record.lBlankSkipSlice = info->lBlankSkipSlice;
    record.pbBlankPage = &blank;
    // Narrowed to 8 bits, so the colour arguments must lie in 0 to 255; the 128 used by the chain
    // fits.
    record.ucEdgeSlice = static_cast<uint8_t>(color1);
    record.ucEdgeCurrentSlice = static_cast<uint8_t>(color2);
    RTN result = RunStep(controller, IP_MODE_WHOLE_PAGE, image, &record, state);
    if (result != RTN_OK)
        return result;
    // Before the last band there is no decision yet, so the caller keeps the 0 written above.
    if (state == IMAGE_STATE_PAGE || state == IMAGE_STATE_LAST)
        info->bBlankPage = blank;
    return RTN_OK;
}

RTN CNormalFilter::coreIsBlankPage2(CImg&, tagSIDE, tagIMAGESTATE, tagBLANKPAGEINFO*) { return RTN_NOSPT; }

RTN CNormalFilter::corePutImageOnSide(CImg& image, tagIMAGESTATE state, tagPUTIMAGEONSIDEINFO* info)
{
    if (info == nullptr)
        return RTN_PAR;
    // Held lines of one side must come out at the last band, even an empty
    // one.
    return RunStep(m_putImageOnSide, IP_MODE_HOLD_LINES, image, info, state);
}

} // namespace LLiPm
} // namespace Qor
