// Shared pieces of the slant-and-size tests: a caller's records for
// detector type 13 released at the end of their scope, synthetic pages as
// image records and bands, and the check of a side's results against a
// sheet's known corners moved inwards by the trim margins.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "QorIp/detect/DetectSlantAndSizeEx.h"
#include "QorIp/detect/DetectSlantAndSizeOneRadiateEx.h"
#include "vs/support/FoundCorners.h"
#include "vs/support/SyntheticPage.h"

namespace qortest {
namespace slantsize {

constexpr long kAllResults = 31;
constexpr long kBadArg = static_cast<long>(0x80000003UL);

inline tagQORIMAGEINFO ImageOf(const qortest::SyntheticPage& p)
{
    tagQORIMAGEINFO r{};
    r.ulSize = sizeof r;
    r.lpImage = const_cast<unsigned char*>(p.bytes.data());
    r.lWidth = p.width;
    r.lHeight = p.height;
    r.lBps = 8;
    r.lSpp = p.bpp / 8;
    r.ulRGBOrder = p.order;
    r.lSync = p.order != 0 ? p.sync / 3 : p.sync;
    r.tImageSize = static_cast<unsigned long>(p.sync * p.height);
    r.lXResolution = p.xdpi;
    r.lYResolution = p.ydpi;
    return r;
}

// An image layout beyond the limits every slant-and-size entry holds to.
struct BadLayout {
    const char* what;
    long width, height, sync, bps, spp;
    unsigned long order;
};

inline const std::vector<BadLayout>& BadLayouts()
{
    static const std::vector<BadLayout> layouts = {
        {"wide line", 1L << 30, 1, (1L << 30) + 1, 8, 1, 0},        {"tall page", 64, 1L << 28, 64, 8, 1, 0},
        {"over a gigabyte", 1L << 20, 1100, 1L << 20, 8, 1, 0},     {"depth times samples", 16, 4, 16, LONG_MAX, 2, 0},
        {"planes times sync", 16, 4, 1L << 22, 8, LONG_MAX / 2, 1}, {"negative sync", 16, 4, -16, 8, 1, 0},
    };
    return layouts;
}

// page's record with the bad layout in place of its own.
inline tagQORIMAGEINFO WithLayout(const tagQORIMAGEINFO& page, const BadLayout& b)
{
    tagQORIMAGEINFO bad = page;
    bad.lWidth = b.width;
    bad.lHeight = b.height;
    bad.lSync = b.sync;
    bad.lBps = b.bps;
    bad.lSpp = b.spp;
    bad.ulRGBOrder = b.order;
    return bad;
}

// Lines [y, y + h) of a page as a band record.
inline tagQORIMAGEINFO BandOf(const tagQORIMAGEINFO& page, long y, long h)
{
    tagQORIMAGEINFO b = page;
    const long line = page.ulRGBOrder != 0 ? page.lSync * page.lSpp : page.lSync;
    b.lpImage = page.lpImage + y * line;
    b.lHeight = h;
    return b;
}

// One caller's records for detector type 13.
struct Caller {
    tagDETECTSLANTSIZEEX_SCANNERINFO scanner{};
    tagDETECTSLANTSIZEEX_SCANINFO scan{};
    tagDETECTSLANTSIZEEX_SETTINGINFO setting{};
    tagDETECTSLANTSIZEEX_ONERADIATE_EX rec{};

    Caller()
    {
        scanner.cbsize = kDetectSlantSizeExScannerInfoSize;
        scanner.sensorPos[0] = scanner.sensorPos[1] = {-1, -1};
        scan.cbsize = kDetectSlantSizeExScanInfoSize;
        scan.shadowID = 2;
        setting.cbsize = kDetectSlantSizeExSettingSize;
        setting.distance = -1;
        for (long* v : {setting.simplex_edge_th, setting.duplex_edge_th, setting.duplex_br_th,
                        setting.duplex_cs_edge_th, setting.duplex_cs_br_th})
            v[0] = v[1] = -1;
        for (int i = 0; i < 4; ++i)
            setting.revise_margin_front[i] = setting.revise_margin_back[i] = -1;
        setting.dwReserved1 = -1;
        rec.head.cbsize = kDetectSlantSizeExOneRadiateExSize;
        rec.head.detectorType = DETECTSLANTSIZEEX_TYPE_ONERADIATE_EX;
        rec.head.resultFlags = kAllResults;
        rec.pScannerInfo = &scanner;
        rec.pScanInfo = &scan;
    }
    ~Caller() { ReleaseSlantSizeExHandle(&rec.head); }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    long Run(long command, tagQORIMAGEINFO* image)
    {
        rec.head.command = command;
        return DetectSlantAndSizeEx(image, &rec.head);
    }
    CDetectSlantAndSize_OneRadiateEx* det() const
    {
        return static_cast<CDetectSlantAndSize_OneRadiateEx*>(rec.head.handle);
    }
    // Command 0, then the page in bands of bandLines (the back side's bands
    // through pImg), then 6; or command 5 alone when bandLines is 0.
    long Feed(tagQORIMAGEINFO& front, tagQORIMAGEINFO* back, long bandLines)
    {
        scan.pImg = back;
        if (bandLines == 0)
            return Run(DETECTSLANTSIZEEX_CMD_PAGE, &front);
        long rc = Run(DETECTSLANTSIZEEX_CMD_INIT, &front);
        for (long y = 0; rc == 0 && y < front.lHeight; y += bandLines) {
            const long h = std::min(bandLines, front.lHeight - y);
            tagQORIMAGEINFO f = BandOf(front, y, h), b{};
            if (back != nullptr) {
                b = BandOf(*back, y, h);
                scan.pImg = &b;
            }
            const long cmd = y == 0                   ? DETECTSLANTSIZEEX_CMD_FIRST
                             : y + h >= front.lHeight ? DETECTSLANTSIZEEX_CMD_LAST
                                                      : DETECTSLANTSIZEEX_CMD_MID;
            rc = Run(cmd, &f);
        }
        scan.pImg = back;
        return rc != 0 ? rc : Run(DETECTSLANTSIZEEX_CMD_RESULT, nullptr);
    }
};

struct Expected {
    double corner[4][2]; // left-top, right-top, left-bottom, right-bottom
    double rectTL[2];
    double rectBR[2];
};

// The sheet's corners and bounding box moved inwards along the sheet's
// axes by margins (top, left, right, bottom; pixels at equal resolutions).
inline Expected Trimmed(const qortest::SheetAnswer& s, const long* m)
{
    const double a = s.angleDeg * 3.14159265358979323846 / 180;
    const double ux = std::cos(a), uy = std::sin(a), vx = -uy, vy = ux;
    auto move = [&](const double* p, double along, double down, double* out) {
        out[0] = p[0] + along * ux + down * vx;
        out[1] = p[1] + along * uy + down * vy;
    };
    Expected e{};
    move(s.corner[0], m[1], m[0], e.corner[0]);
    move(s.corner[1], -m[2], m[0], e.corner[1]);
    move(s.corner[3], m[1], -m[3], e.corner[2]);
    move(s.corner[2], -m[2], -m[3], e.corner[3]);
    const double tl[2] = {s.left, s.top}, br[2] = {s.right, s.bottom};
    move(tl, m[1], m[0], e.rectTL);
    move(br, -m[2], -m[3], e.rectBR);
    return e;
}

inline double MmOff(Qor::tagPOINT p, const double* want, long dpi)
{
    return std::hypot(p.x - want[0], p.y - want[1]) * 25.4 / dpi;
}

// Corners and rectangle within mm millimetres, the slant within deg degrees;
// the side found moved up by shiftLines, as a two-sided pass reports the side
// that its sensors' offset names.
inline void ExpectResults(const tagDETECTSLANTSIZEEXBASIC& r, const qortest::SyntheticPage& page, const long* margins,
                          const char* side, double mm = 2.0, double deg = 0.3, double shiftLines = 0)
{
    Expected e = Trimmed(page.paper, margins);
    for (double* p : {e.corner[0], e.corner[1], e.corner[2], e.corner[3], e.rectTL, e.rectBR})
        p[1] -= shiftLines;
    const long dpi = page.xdpi;
    const Qor::tagPOINT got[4] = {r.leftTop, r.rightTop, r.leftBottom, r.rightBottom};
    const char* names[4] = {"leftTop", "rightTop", "leftBottom", "rightBottom"};
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(MmOff(got[i], e.corner[i], dpi), mm) << side << " " << names[i] << " " << got[i].x << "," << got[i].y
                                                       << " want " << e.corner[i][0] << "," << e.corner[i][1];
    const Qor::tagPOINT tl{r.rectXY.cx, r.rectXY.cy};
    const Qor::tagPOINT br{r.rectXY.cx + r.rectSize.cx, r.rectXY.cy + r.rectSize.cy};
    EXPECT_LE(MmOff(tl, e.rectTL, dpi), mm) << side << " rectXY " << tl.x << "," << tl.y;
    EXPECT_LE(MmOff(br, e.rectBR, dpi), mm) << side << " rect end " << br.x << "," << br.y;
    EXPECT_LE(std::fabs(qortest::SlantDegrees(r.slantVector, page.xdpi, page.ydpi) - page.paper.angleDeg), deg)
        << side << " slant " << r.slantVector.x << "," << r.slantVector.y;
}

// A 100 x 140 mm sheet on a black ground, no shadow, a little noise: no
// line is uniform and no noise passes for an edge.
inline qortest::SyntheticPage BrightOnBlack(double angle, long xdpi = 300, long ydpi = 300,
                                            qortest::PageFormat format = qortest::PageFormat::Gray, int noise = 3)
{
    qortest::PageSpec spec;
    spec.format = format;
    spec.xdpi = xdpi;
    spec.ydpi = ydpi;
    spec.paper = {100, 140, angle, -1, -1};
    spec.blackBackground = true;
    spec.shadow = qortest::ShadowSide::None;
    spec.marginMm = 10;
    spec.noise = noise;
    return qortest::DrawPage(spec);
}

// The paper's angle in degrees from the band detector's slant, a direction
// in pixels: a wide vector runs along the top edge (the page turned
// clockwise), a steep one down a side edge (turned anticlockwise).
inline double BandSlantDegrees(Qor::tagPOINT s, long xdpi, long ydpi)
{
    const double x = static_cast<double>(s.x) / xdpi, y = static_cast<double>(s.y) / ydpi;
    return (s.x != 0 && s.y >= s.x ? -std::atan2(x, y) : std::atan2(y, x)) * 180 / 3.14159265358979323846;
}

} // namespace slantsize
} // namespace qortest
