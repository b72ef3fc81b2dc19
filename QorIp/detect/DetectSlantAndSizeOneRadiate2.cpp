// The front-and-back detector behind type 11.
#include "QorIp/detect/DetectSlantAndSizeOneRadiate2.h"

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/detect/DetectSlantAndSizeFields.h"
#include "QorIp/detect/DetectSlantAndSizeOneRadiateEx.h"
#include "QorIp/core/IpAlloc.h"

using namespace Qor::Ip;
using Qor::tagPOINT;
using Qor::Ip::SlantSize::SetOf;

namespace {

using Record = tagDETECTSLANTSIZEEX_ONERADIATE_DUPLEX;
using Option = CDetectSizeWithDuplex::tagOPTION;
using Info = CDetectSizeWithDuplex::tagDETECTSIZEINFO;

// Handed over at preparation for the thresholds, inset and trim length, for which the record has
// no words.
constexpr int32_t kDefault = -1;
constexpr int32_t kContrast = 40;
constexpr int32_t kDarkness = 100;
constexpr unsigned char kFrontSide = 1;
constexpr unsigned char kBackSide = 0;
// The two-sided detector always takes the front as the side that shows the
// shadow inside its leading edge; the record's radiate mode (0 or 1) does
// not change that.
constexpr bool kRadiateFromFront = true;

// Every step passes through this check, so a record whose size or back flag changes between bands
// is refused from then on. Null stands for three cases: no record, a wrong size, or a back flag of
// 0.
Record* AsRecord(tagDETECTSLANTSIZEEXBASIC* record)
{
    if (record == nullptr || record->cbsize != kDetectSlantSizeExOneRadiateDuplexSize)
        return nullptr;
    auto* rec = reinterpret_cast<Record*>(record);
    return rec->bBackImage != 0 ? rec : nullptr;
}

// InitProc and ResultProc each start from such a zeroed option and fill different fields, so what
// one of them sets does not appear in the other's option: the sensor fields are 0 at the result
// step.
Option NewOption()
{
    Option o{};
    o.size = static_cast<int32_t>(sizeof(Option));
    return o;
}

// The caller's view of a two-sided detector's code.
long Code(long rc) { return static_cast<int32_t>(rc) < 0 ? DuplexResultCode(rc) : kDetectOk; }

// One side's result into a result head, as flags ask.
void PutSide(tagDETECTSLANTSIZEEXBASIC& out, unsigned long flags, const Info& info, long xdpi, long ydpi)
{
    // Size is right minus left and bottom minus top without counting both ends, so 10 and 110 give
    // 100. The subtraction is done in 64 bits and then cut to 32, not clamped.
    if (flags & DETECTSLANTSIZEEX_RESULT_RECT) {
        out.rectXY = {info.left, info.top};
        out.rectSize = {static_cast<int32_t>(static_cast<int64_t>(info.right) - info.left),
                        static_cast<int32_t>(static_cast<int64_t>(info.bottom) - info.top)};
    }
    if (flags & DETECTSLANTSIZEEX_RESULT_POINTS)
        PutFourPoints(out, info.pt, info.slant, xdpi, ydpi);
    if (flags & DETECTSLANTSIZEEX_RESULT_SLANT)
        out.slantVector = info.slant;
}

} // namespace

// Builds the option from the record's first four band words, the sensor positions, and from
// backOption. Words 4 to 9, paper size and margins, are left for ResultProc.
long CDetectSlantAndSize_OneRadiate_With_Duplex_Main::InitProc(tagQORIMAGEINFO* image,
                                                               tagDETECTSLANTSIZEEXBASIC* record)
{
    Record* rec = AsRecord(record);
    if (rec == nullptr)
        return kDetectBadParam;
    // A new detector for each preparation, so nothing of an earlier page remains. SetOf below
    // reports an image beyond the limits by throwing kDetectBadParam, so that code leaves this
    // method as an exception and not as a return value.
    m_pDetector = IpMakeUnique<CDetectSizeWithDuplex>();
    // The back side is described by the front's image.
    const CImg::tagIMGSET set = SetOf(image);
    // Kept for ResultProc, which ignores its image argument but needs the resolutions to name the
    // corners. The same pair serves both sides.
    m_lXdpi = set.xdpi;
    m_lYdpi = set.ydpi;
    const long* band = rec->front.bandOption;
    Option o = NewOption();
    o.sensor1x = static_cast<int32_t>(band[0]);
    o.sensor1y = static_cast<int32_t>(band[1]);
    o.sensor2x = static_cast<int32_t>(band[2]);
    o.sensor2y = static_cast<int32_t>(band[3]);
    o.threshold1 = o.threshold2 = o.inset = o.trimLength = kDefault;
    o.sideOffset = static_cast<int32_t>(rec->backOption);
    o.topContrast = o.btmContrast = kContrast;
    o.topDarkness = o.btmDarkness = kDarkness;
    return Code(m_pDetector->Initialize(set, set, o, kRadiateFromFront));
}

// The common path of the three band steps: both sides go in together, the front from image and the
// back from the record's pBackImage. That pointer is read at each call, so it has to describe the
// current back band every time.
long CDetectSlantAndSize_OneRadiate_With_Duplex_Main::BandProc(tagQORIMAGEINFO* image,
                                                               tagDETECTSLANTSIZEEXBASIC* record, Band band)
{
    Record* rec = AsRecord(record);
    if (rec == nullptr || !m_pDetector)
        return kDetectBadParam;
    const CImg::tagIMGSET front = SetOf(image);
    const CImg::tagIMGSET back = SetOf(rec->pBackImage);
    switch (band) {
    case Band::First: return Code(m_pDetector->first(front, back));
    case Band::Mid: return Code(m_pDetector->mid(front, back));
    // Last leaves the switch so that the method ends in a return on every path.
    case Band::Last: break;
    }
    return Code(m_pDetector->last(front, back));
}

long CDetectSlantAndSize_OneRadiate_With_Duplex_Main::FirstProc(tagQORIMAGEINFO* image,
                                                                tagDETECTSLANTSIZEEXBASIC* record)
{
    return BandProc(image, record, Band::First);
}

long CDetectSlantAndSize_OneRadiate_With_Duplex_Main::MidProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    return BandProc(image, record, Band::Mid);
}

long CDetectSlantAndSize_OneRadiate_With_Duplex_Main::LastProc(tagQORIMAGEINFO* image,
                                                               tagDETECTSLANTSIZEEXBASIC* record)
{
    return BandProc(image, record, Band::Last);
}

long CDetectSlantAndSize_OneRadiate_With_Duplex_Main::ResultProc(tagQORIMAGEINFO*, tagDETECTSLANTSIZEEXBASIC* record)
{
    Record* rec = AsRecord(record);
    if (rec == nullptr || !m_pDetector)
        return kDetectBadParam;
    const long* band = rec->front.bandOption;
    // Margin words 6 and 7 are leading and trailing in that order, although the trailing one is
    // assigned first here.
    Option o = NewOption();
    o.paperWidth = static_cast<int32_t>(band[4]);
    o.paperLength = static_cast<int32_t>(band[5]);
    o.trailingMargin = static_cast<int32_t>(band[7]);
    o.leadingMargin = static_cast<int32_t>(band[6]);
    o.leftMargin = static_cast<int32_t>(band[8]);
    o.rightMargin = static_cast<int32_t>(band[9]);
    // The front head's flags rule both sides; resultFlags in the back head is not read.
    const unsigned long flags = record->resultFlags;
    Info info{};
    info.size = static_cast<int32_t>(sizeof(Info));
    // The front is fetched and written before the back is asked for. If the back then fails, its
    // code is returned while the front fields already hold their results.
    o.side = kFrontSide;
    long rc = Code(m_pDetector->result(info, o));
    if (rc != kDetectOk)
        return rc;
    PutSide(*record, flags, info, m_lXdpi, m_lYdpi);
    o.side = kBackSide;
    // Cleared so that no front value can show up in the back side's fields, which also wipes the
    // size word and makes it necessary to set it again.
    info = Info{};
    info.size = static_cast<int32_t>(sizeof(Info));
    if ((rc = Code(m_pDetector->result(info, o))) != kDetectOk)
        return rc;
    PutSide(rec->back, flags, info, m_lXdpi, m_lYdpi);
    return kDetectOk;
}
