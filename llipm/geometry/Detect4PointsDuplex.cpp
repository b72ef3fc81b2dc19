/*
 * Runs the detector on a front and back pair in one call: the front is the image passed in, the
 * back is the one m_info points at. Without a sleeve each band goes straight to the detector. With
 * one, the bands gather in two lists until IPLast joins them and sends both pages whole. command()
 * rebuilds its records from m_info each time, so setInfo must come first, and setInfoMiddle and
 * setInfoLast must name the new back image before the matching IP call.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "QorIp/core/QorLogger.h"
#include "llipm/geometry/Detect4Points.h"
#include "llipm/geometry/Detect4PointsRecords.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

using namespace Detect4PointsRecords;

namespace {

// Carrier sleeves: the detector reads the sleeve's length as the page's
// nominal one, cuts the document out of the sleeve and straightens it.
constexpr unsigned long kNoLengthCheck = 4;
constexpr unsigned long kSheetLength = 8;
constexpr unsigned long kStraighten = 16;
// 4, 8 and 16 are separate bits and make 28 together.
constexpr unsigned long kCarrierFlags = kNoLengthCheck | kSheetLength | kStraighten;
constexpr long kSleeveEdgeThreshold = 30;
constexpr long kSleeveDarkThreshold = 110;

// The model's two sleeves, 216 x 320 and 216 x 379 mm, each found by its
// black belt and its length.
constexpr unsigned long kBeltAndSize = 3;
constexpr unsigned long kBeltLevel = 0x505050; // 80 in each sample
constexpr long kBeltLength = 9700;             // micrometres
constexpr long kIgnoredLength = 1000;
constexpr unsigned long kBeltBlackShare = 0x8000;
constexpr int32_t kSleeveWidth = 216000;
// Micrometres, like the width: 320000 is 320 mm.
constexpr int32_t kSleeveLengths[2] = {320000, 379000};
constexpr long kSleeveMargins[4] = {11000, 400, 400, 400}; // top, left, right, bottom

constexpr long kMicrometresPerInch = 25400;
constexpr int64_t kWordLimit = INT32_MAX;

// Brings a 64-bit value into the 32-bit range, so that the cast keeps it intact even where long
// has 32 bits.
long Clamped(int64_t v) { return static_cast<long>(std::min(std::max(v, -kWordLimit - 1), kWordLimit)); }

// The bounding box of a side's corners.
void BoxOfCorners(tagDETECT4POINTSINFO& d)
{
    // On a slanted page the two left corners differ: x of 40 at the top and 10 at the bottom give
    // left 10. The one-sided filter takes the detector's own rectangle instead.
    d.rectDoc.left = std::min(d.LeftTop.x, d.LeftBottom.x);
    d.rectDoc.top = std::min(d.LeftTop.y, d.RightTop.y);
    d.rectDoc.right = std::max(d.RightTop.x, d.RightBottom.x);
    d.rectDoc.bottom = std::max(d.LeftBottom.y, d.RightBottom.y);
}

void TakeResult(tagDETECT4POINTSINFO& d, const tagDETECTSLANTSIZEEXBASIC& r)
{
    // The corners must be in the record first, because the box is worked out from them.
    TakeCorners(d, r);
    BoxOfCorners(d);
}

} // namespace

CDetect4PointsDuplex::CDetect4PointsDuplex() : m_info{}, m_page(NoImage()) {}

CDetect4PointsDuplex::~CDetect4PointsDuplex()
{
    if (!m_detector.held())
        return;
    // Nothing may be thrown out of a destructor. The null image makes command() send empty
    // descriptions, so no caller's image is touched.
    try {
        (void)command(DETECTSLANTSIZEEX_CMD_RELEASE, nullptr);
    } catch (...) {}
}

const char* CDetect4PointsDuplex::getName() const { return "Detect4PointsDuplex"; }

bool CDetect4PointsDuplex::Acceptable(const void* record, INFO& out, bool log)
{
    // Returns false so that each check can refuse in one statement; the middle and last bands ask
    // for no log line.
    auto refuse = [log](const char* line) {
        if (log)
            QorLogger::writeLog("%s", line);
        return false;
    };
    if (record == nullptr)
        return refuse("CDetect4PointsDuplex::setInfo lpInfo = NULL.");
    unsigned long size;
    std::memcpy(&size, record, sizeof size);
    if (size != sizeof(INFO))
        return refuse("CDetect4PointsDuplex::setInfo size error.");
    std::memcpy(&out, record, sizeof out);
    if (out.pFrontInfo == nullptr || out.pBackInfo == nullptr)
        return refuse("CDetect4PointsDuplex::setInfo front or back = NULL.");
    // Only the full version passes, unlike in the one-sided filter. That is why command() can read
    // lTopTrim without a size test.
    if (out.pFrontInfo->ulSize != kDetect4PointsInfoSize || out.pBackInfo->ulSize != kDetect4PointsInfoSize)
        return refuse("CDetect4PointsDuplex::setInfo front or back size error.");
    if (out.pBackImage == nullptr)
        return refuse("CDetect4PointsDuplex::setInfo pBackImage = NULL.");
    return true;
}

RTN CDetect4PointsDuplex::setInfo(CImg& image, void* record)
{
    INFO info;
    if (!Acceptable(record, info, true))
        return RTN_PAR;
    if (!ResolutionsUsable(image)) {
        QorLogger::writeLog("CDetect4PointsDuplex::setInfo resolution error.");
        return RTN_PAR;
    }
    try {
        m_info = info;
        m_page = PageOf(image, info.lWidth, info.lHeight);
        // The old detector goes first, since INIT would otherwise be sent with its handle. Its
        // code is ignored: the new page does not depend on it.
        if (m_detector.held())
            (void)command(DETECTSLANTSIZEEX_CMD_RELEASE, nullptr);
        return command(DETECTSLANTSIZEEX_CMD_INIT, nullptr);
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
}

RTN CDetect4PointsDuplex::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }

RTN CDetect4PointsDuplex::setInfoMiddle(CImg&, void* record)
{
    INFO info;
    if (!Acceptable(record, info, false))
        return RTN_PAR;
    // Only the back image changes from band to band; the mode, the sensors and the result records
    // stay as setInfo took them.
    m_info.pBackImage = info.pBackImage;
    return RTN_OK;
}

RTN CDetect4PointsDuplex::setInfoLast(CImg&, void* record)
{
    INFO info;
    if (!Acceptable(record, info, false))
        return RTN_PAR;
    // The results still go to the records given to setInfo, so new paper values are copied into
    // those. When the caller passes the same records again, TakePaper does nothing.
    if (m_info.pFrontInfo != nullptr && m_info.pBackInfo != nullptr) {
        TakePaper(*m_info.pFrontInfo, *info.pFrontInfo);
        TakePaper(*m_info.pBackInfo, *info.pBackInfo);
    }
    m_info.pBackImage = info.pBackImage;
    return RTN_OK;
}

// image null: the page's description for the preparation, no image for
// the release.
RTN CDetect4PointsDuplex::command(long c, CImg* image)
{
    const bool release = c == DETECTSLANTSIZEEX_CMD_RELEASE;
    Call call;
    if (image != nullptr)
        call.image = RecordOf(*image);
    else
        call.image = release ? NoImage() : m_page;
    // On a release the back image may no longer exist, so its pointer is not followed.
    call.back = release || m_info.pBackImage == nullptr ? NoImage() : RecordOf(*m_info.pBackImage);

    StartScanner(call, m_info.sensorPos, m_info.duplex_offset, 0);
    call.scan.cbsize = sizeof call.scan;
    call.scan.shadowID = m_info.shadowID;
    call.scan.DuplexScan = 1;
    // Points into call itself, which is why Call cannot be copied and must live until the detector
    // returns.
    call.scan.pImg = &call.back;
    StartSettings(call);
    call.setting.bIsBaseBack[0] = m_info.bIsBaseBack[0];
    call.setting.bIsBaseBack[1] = m_info.bIsBaseBack[1];
    // The release reads nothing of the page: it may come when the caller's
    // records are gone.
    tagDETECT4POINTSINFO* front = release ? nullptr : m_info.pFrontInfo;
    tagDETECT4POINTSINFO* back = release ? nullptr : m_info.pBackInfo;
    if (front != nullptr) {
        // The scan record has room for one paper size, and the front's is used; the trims go in
        // for each side.
        PutPaper(call, *front);
        PutTrims(call.setting.revise_margin_front, *front);
    }
    if (back != nullptr)
        PutTrims(call.setting.revise_margin_back, *back);
    call.scan.bCarrierSheetMode = carrier() ? 1 : 0;
    if (!carrier()) {
        // Without a sleeve these thresholds are left to the detector, as StartSettings does for
        // the others.
        for (long* v : {call.setting.duplex_cs_edge_th, call.setting.duplex_cs_br_th})
            v[0] = v[1] = kKeepDefault;
    } else {
        call.setting.dwProcessFlag = kCarrierFlags;
        call.setting.duplex_cs_edge_th[0] = call.setting.duplex_cs_edge_th[1] = kSleeveEdgeThreshold;
        call.setting.duplex_cs_br_th[0] = call.setting.duplex_cs_br_th[1] = kSleeveDarkThreshold;
        // The sleeve's lengths start below the wider of the two top trims.
        int64_t trim = 0;
        if (front != nullptr && back != nullptr)
            trim = std::max(front->lTopTrim, back->lTopTrim);
        // Limited before the multiplication: 2147483647 times 25400 still fits in 64 bits, while a
        // wider long might not.
        trim = std::min(std::max<int64_t>(trim, -kWordLimit), kWordLimit);
        // An image without a usable resolution falls back on the page's, which setInfo has checked
        // to be at least 1.
        const long dpi = call.image.lYResolution >= 1 ? call.image.lYResolution : m_page.lYResolution;
        // Turns lines into micrometres: a trim of 30 lines at 300 dpi cuts 30 * 25400 / 300 =
        // 2540. The belt length then becomes 9700 - 2540 = 7160, and the ignored length, 1000 -
        // 2540, stops at 0. A negative trim makes both longer. The test on dpi keeps out a
        // division by zero.
        const int64_t cut = dpi >= 1 ? trim * kMicrometresPerInch / dpi : 0;
        // The two entries differ in the sleeve's length alone.
        for (int i = 0; i < 2; ++i) {
            tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO& s = call.sheets[i];
            s.cbsize = sizeof s;
            s.dwTag = kBeltAndSize;
            s.th_br[0] = s.th_br[1] = kBeltLevel;
            s.len_belt = Clamped(kBeltLength - cut);
            s.len_ignore = Clamped(std::max<int64_t>(kIgnoredLength - cut, 0));
            s.dwTh_black = kBeltBlackShare;
            s.SheetSize = {kSleeveWidth, kSleeveLengths[i]};
            std::copy(kSleeveMargins, kSleeveMargins + 4, s.SheetMargin);
        }
        call.setting.pCSInfo = call.sheets;
        call.setting.csinfo_count = 2;
    }
    StartHead(call, c);
    const long rc = m_detector.call(&call.image, call.head);
    // The front's result comes back in the head and the back's in scan.back, which is not
    // call.back, the back image's description.
    if (c == DETECTSLANTSIZEEX_CMD_RESULT && front != nullptr && back != nullptr) {
        TakeResult(*front, call.head.head);
        TakeResult(*back, call.scan.back);
    }
    return rc == 0 ? RTN_OK : RTN_PAR;
}

RTN CDetect4PointsDuplex::keepBands(CImg& image)
{
    // A code other than zero is a failure; the back band is then not added.
    if (RTN r = m_frontBands.PushBack(image))
        return r;
    return m_backBands.PushBack(*m_info.pBackImage);
}

void CDetect4PointsDuplex::dropBands()
{
    m_frontBands.PopAll();
    m_backBands.PopAll();
}

RTN CDetect4PointsDuplex::IP(CImg& image)
{
    if (m_info.pFrontInfo == nullptr)
        return RTN_PAR;
    // Clears bands left by a sleeve page that never reached its end. The page is already whole
    // here, so nothing is gathered in either mode.
    dropBands();
    return Sequence([&](long c) { return command(c, &image); },
                    {DETECTSLANTSIZEEX_CMD_PAGE, DETECTSLANTSIZEEX_CMD_RESULT, DETECTSLANTSIZEEX_CMD_RELEASE});
}

RTN CDetect4PointsDuplex::IPFirst(CImg& image)
{
    if (m_info.pFrontInfo == nullptr)
        return RTN_PAR;
    dropBands();
    // In sleeve mode the detector hears nothing between INIT and the page command in IPLast.
    if (carrier())
        return keepBands(image);
    return Sequence([&](long c) { return command(c, &image); }, {DETECTSLANTSIZEEX_CMD_FIRST});
}

RTN CDetect4PointsDuplex::IPMiddle(CImg& image)
{
    if (m_info.pFrontInfo == nullptr)
        return RTN_PAR;
    if (carrier())
        return keepBands(image);
    return Sequence([&](long c) { return command(c, &image); }, {DETECTSLANTSIZEEX_CMD_MID});
}

RTN CDetect4PointsDuplex::IPLast(CImg& image)
{
    if (m_info.pFrontInfo == nullptr)
        return RTN_PAR;
    long first = DETECTSLANTSIZEEX_CMD_LAST;
    if (carrier()) {
        // The last band belongs to the page too, so it joins the lists before they are spliced.
        if (RTN r = keepBands(image))
            return r;
        try {
            // Both sides whole again: the sleeve is found on the whole page.
            if (!m_frontBands.empty())
                m_frontBands.SpliceAndPopAll(image);
            // The joined back page lands in the caller's back image, where command() picks it up
            // through m_info.
            if (!m_backBands.empty())
                m_backBands.SpliceAndPopAll(*m_info.pBackImage);
        } catch (const std::bad_alloc&) {
            return RTN_NOMEM;
        }
        // No first or middle band was sent in this mode, so the whole page takes the place of the
        // last-band command.
        first = DETECTSLANTSIZEEX_CMD_PAGE;
    } else {
        dropBands();
    }
    // The image is described anew for each command, so after the splice the detector gets the size
    // of the whole page and not that of the last band.
    return Sequence([&](long c) { return command(c, &image); },
                    {first, DETECTSLANTSIZEEX_CMD_RESULT, DETECTSLANTSIZEEX_CMD_RELEASE});
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
