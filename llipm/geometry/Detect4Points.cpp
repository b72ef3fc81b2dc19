/*
 * Finds corners, slant and bounding box of one page side by sending commands to the slant-and-size
 * detector. setInfo copies the caller's record, describes the page and prepares the detector; the
 * IP calls then go through command(), which builds its records on the stack, so that only m_info,
 * m_page and the detector's handle last from call to call. The four-point record is held by
 * pointer, not copied: it must outlive the fetching of the result.
 */
#include "llipm/geometry/Detect4Points.h"

#include <cstring>
#include <new>

#include "llipm/geometry/Detect4PointsRecords.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

using namespace Detect4PointsRecords;

long CSlantDetectorHandle::call(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEX_ONERADIATE_EX& record)
{
    record.head.handle = m_handle;
    // The entry point is typed for the basic head, but StartHead sets cbsize to the size of the
    // whole extended record, which is what the pointer leads into.
    const long rc = ::DetectSlantAndSizeEx(image, &record.head);
    // Taken back whatever rc says, so held() follows the detector even after a failed command.
    m_handle = record.head.handle;
    return rc;
}

CDetect4Points::CDetect4Points() : m_info{}, m_page(NoImage()) {}

CDetect4Points::~CDetect4Points()
{
    if (!m_detector.held())
        return;
    // A destructor must not let an exception out, or the program would be terminated.
    try {
        tagQORIMAGEINFO none = NoImage();
        (void)command(DETECTSLANTSIZEEX_CMD_RELEASE, &none);
    } catch (...) {}
}

const char* CDetect4Points::getName() const { return "Detect4Points"; }

bool CDetect4Points::Acceptable(const void* record, INFO& out)
{
    if (record == nullptr)
        return false;
    unsigned long size;
    // The size is copied out first, since nothing else in the record may be read until its length
    // is known.
    std::memcpy(&size, record, sizeof size);
    if (size != sizeof(INFO))
        return false;
    std::memcpy(&out, record, sizeof out);
    // The shorter version without trims will do here; PutTrims leaves the margins at zero for it.
    return out.pDetect4PointsInfo != nullptr && out.pDetect4PointsInfo->ulSize >= kDetect4PointsInfoNoTrimSize;
}

RTN CDetect4Points::setInfo(CImg& image, void* record)
{
    INFO info;
    if (!Acceptable(record, info) || !ResolutionsUsable(image))
        return RTN_PAR;
    try {
        // Must come before the commands below, since command() fills its records from m_info.
        m_info = info;
        m_page = PageOf(image, info.lWidth, info.lHeight);
        // A detector is still held here when an earlier page broke off; INIT has to start without
        // its handle.
        if (m_detector.held())
            (void)command(DETECTSLANTSIZEEX_CMD_RELEASE, &m_page);
        return command(DETECTSLANTSIZEEX_CMD_INIT, &m_page);
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
}

RTN CDetect4Points::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }

RTN CDetect4Points::setInfoMiddle(CImg&, void*) { return RTN_OK; }

RTN CDetect4Points::setInfoLast(CImg&, void* record)
{
    INFO info;
    if (!Acceptable(record, info))
        return RTN_PAR;
    // Results still go to the record given to setInfo; only the paper size and margins move over.
    // The next command sends them, as command() reads the held record afresh each time.
    if (m_info.pDetect4PointsInfo != nullptr)
        TakePaper(*m_info.pDetect4PointsInfo, *info.pDetect4PointsInfo);
    return RTN_OK;
}

RTN CDetect4Points::command(long c, CImg* image)
{
    tagQORIMAGEINFO record = RecordOf(*image);
    return command(c, &record);
}

RTN CDetect4Points::command(long c, tagQORIMAGEINFO* image)
{
    Call call;
    call.image = *image;
    StartScanner(call, m_info.sensorPos, 0, m_info.bIsBackBlack);
    call.scan.cbsize = sizeof call.scan;
    call.scan.shadowID = m_info.shadowID;
    StartSettings(call);
    // Only one side is scanned, so both entries get the same flag.
    call.setting.bIsBaseBack[0] = call.setting.bIsBaseBack[1] = m_info.bIsBaseBack;
    // The release reads nothing of the page: it may come when the caller's
    // four-point record is gone.
    tagDETECT4POINTSINFO* points = c == DETECTSLANTSIZEEX_CMD_RELEASE ? nullptr : m_info.pDetect4PointsInfo;
    if (points != nullptr) {
        PutPaper(call, *points);
        PutTrims(call.setting.revise_margin_front, *points);
    }
    StartHead(call, c);
    const long rc = m_detector.call(&call.image, call.head);
    if (c == DETECTSLANTSIZEEX_CMD_RESULT && points != nullptr) {
        const tagDETECTSLANTSIZEEXBASIC& r = call.head.head;
        TakeCorners(*points, r);
        points->rectDoc.left = r.rectXY.cx;
        points->rectDoc.top = r.rectXY.cy;
        // Added in 64 bits so that the sum cannot overflow before it is narrowed: left 100 and
        // width 2480 give right 2580.
        points->rectDoc.right = static_cast<int32_t>(static_cast<int64_t>(r.rectXY.cx) + r.rectSize.cx);
        points->rectDoc.bottom = static_cast<int32_t>(static_cast<int64_t>(r.rectXY.cy) + r.rectSize.cy);
    }
    return rc == 0 ? RTN_OK : RTN_PAR;
}

RTN CDetect4Points::IP(CImg& image)
{
    if (m_info.pDetect4PointsInfo == nullptr)
        return RTN_PAR;
    tagQORIMAGEINFO page = RecordOf(image);
    return Sequence([&](long c) { return command(c, &page); },
                    {DETECTSLANTSIZEEX_CMD_FIRST, DETECTSLANTSIZEEX_CMD_RESULT, DETECTSLANTSIZEEX_CMD_RELEASE});
}

RTN CDetect4Points::IPFirst(CImg& image)
{
    if (m_info.pDetect4PointsInfo == nullptr)
        return RTN_PAR;
    return Sequence([&](long c) { return command(c, &image); }, {DETECTSLANTSIZEEX_CMD_FIRST});
}

RTN CDetect4Points::IPMiddle(CImg& image)
{
    if (m_info.pDetect4PointsInfo == nullptr)
        return RTN_PAR;
    return Sequence([&](long c) { return command(c, &image); }, {DETECTSLANTSIZEEX_CMD_MID});
}

RTN CDetect4Points::IPLast(CImg& image)
{
    if (m_info.pDetect4PointsInfo == nullptr)
        return RTN_PAR;
    // The result has to be fetched while the detector is still held, so the release comes last.
    return Sequence([&](long c) { return command(c, &image); },
                    {DETECTSLANTSIZEEX_CMD_LAST, DETECTSLANTSIZEEX_CMD_RESULT, DETECTSLANTSIZEEX_CMD_RELEASE});
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
