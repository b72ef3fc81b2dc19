// The detector records the four-point filters build for each command, and
// how a result goes back into a four-point record.  Shared by the one- and
// two-sided filters only.
#pragma once

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

#include "QorIp/detect/DetectSlantAndSizeEx.h"
#include "llipm/framework/LLiPmRtn.h"
#include "llipm/model/PageGeometryRecords.h"
#include "llipm/framework/QorImageRecord.h"
#include "vs/Image/Img.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {
namespace Detect4PointsRecords {

constexpr unsigned long kAllResults = 31; // rectangle, corners, slant and more
constexpr long kKeepDefault = -1;         // a threshold the detector chooses

// One call's records; head points at the others.
struct Call {
    Call() = default;
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    tagQORIMAGEINFO image{};
    tagQORIMAGEINFO back{};
    tagDETECTSLANTSIZEEX_SCANNERINFO scanner{};
    tagDETECTSLANTSIZEEX_SCANINFO scan{};
    tagDETECTSLANTSIZEEX_SETTINGINFO setting{};
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO sheets[2]{};
    tagDETECTSLANTSIZEEX_ONERADIATE_EX head{};
};

// A description of no image, for the release.
inline tagQORIMAGEINFO NoImage()
{
    tagQORIMAGEINFO r{};
    r.ulSize = sizeof r;
    return r;
}

// The image's record as the detector reads it, with its own size.
inline tagQORIMAGEINFO RecordOf(const CImg& image)
{
    tagQORIMAGEINFO r = QorRecordOf(image);
    r.ulSize = sizeof r;
    return r;
}

// A page of width x height in image's format, without pixels.
inline tagQORIMAGEINFO PageOf(const CImg& image, long width, long height)
{
    tagQORIMAGEINFO r = RecordOf(image);
    r.lpImage = nullptr;
    r.lWidth = width;
    r.lHeight = height;
    r.lSync = std::max(0L, CImg::calcMinSync(width, r.lBps, r.lSpp, r.ulRGBOrder));
    r.tImageSize = static_cast<unsigned long>(std::max(0L, CImg::calcSize(r.lSync, height, r.lSpp, r.ulRGBOrder)));
    return r;
}

inline bool ResolutionsUsable(const CImg& image)
{
    const tagIMAGEINFO* info = image;
    return info->lXResolution >= 1 && info->lYResolution >= 1;
}

inline void StartScanner(Call& c, const Qor::tagPOINT* sensorPos, long duplexOffset, unsigned char backBlack)
{
    c.scanner.cbsize = sizeof c.scanner;
    c.scanner.sensorPos[0] = sensorPos[0];
    c.scanner.sensorPos[1] = sensorPos[1];
    c.scanner.duplex_offset = duplexOffset;
    c.scanner.bIsBackBlack = backBlack;
}

// Paper size and margins of a four-point record into the scan record.
inline void PutPaper(Call& c, const tagDETECT4POINTSINFO& d)
{
    c.scan.paperSize = d.Size;
    c.scan.topMargin = d.lTopMargin;
    c.scan.bottomMargin = d.lBottomMargin;
    c.scan.leftMargin = d.lLeftMargin;
    c.scan.rightMargin = d.lRightMargin;
}

inline void StartSettings(Call& c)
{
    c.setting.cbsize = sizeof c.setting;
    for (long* v : {c.setting.simplex_edge_th, c.setting.duplex_edge_th, c.setting.duplex_br_th})
        v[0] = v[1] = kKeepDefault;
}

// The trims of a record that has them, in the detector's order: top, left,
// right, bottom.
inline void PutTrims(long* margins, const tagDETECT4POINTSINFO& d)
{
    if (d.ulSize < kDetect4PointsInfoTrimSize)
        return;
    margins[0] = d.lTopTrim;
    margins[1] = d.lLeftTrim;
    margins[2] = d.lRightTrim;
    margins[3] = d.lBottomTrim;
}

inline void StartHead(Call& c, long command)
{
    tagDETECTSLANTSIZEEXBASIC& h = c.head.head;
    h.cbsize = sizeof c.head;
    h.detectorType = DETECTSLANTSIZEEX_TYPE_ONERADIATE_EX;
    h.command = command;
    h.resultFlags = kAllResults;
    c.head.pScannerInfo = &c.scanner;
    c.head.pScanInfo = &c.scan;
    c.head.pSettingInfo = &c.setting;
}

// Corners and slant of a result into a four-point record.
inline void TakeCorners(tagDETECT4POINTSINFO& d, const tagDETECTSLANTSIZEEXBASIC& r)
{
    d.LeftTop = r.leftTop;
    d.RightTop = r.rightTop;
    d.LeftBottom = r.leftBottom;
    d.RightBottom = r.rightBottom;
    d.vectorSlant = r.slantVector;
}

// Paper size and margins handed over for the rest of the page.
inline void TakePaper(tagDETECT4POINTSINFO& held, const tagDETECT4POINTSINFO& given)
{
    if (&held == &given)
        return;
    held.Size = given.Size;
    held.lTopMargin = given.lTopMargin;
    held.lBottomMargin = given.lBottomMargin;
    held.lLeftMargin = given.lLeftMargin;
    held.lRightMargin = given.lRightMargin;
}

// Runs the commands in order until one fails; RTN_NOMEM when memory runs
// out on the way.
template <class Run> RTN Sequence(Run run, std::initializer_list<long> commands)
{
    try {
        for (long c : commands)
            if (RTN r = run(c))
                return r;
        return RTN_OK;
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
}

} // namespace Detect4PointsRecords
} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
