// A size detector's result against a synthetic page's known answers: the
// slant as an angle, and how far the sheet's corners lie from the nearest
// found points, in millimetres.
#pragma once

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "QorIp/QorIp.h"
#include "vs/support/SyntheticPage.h"

namespace qortest {

// The paper's angle in degrees from a slant whose x counts in units of
// 1 / xdpi and y in units of 1 / ydpi: a wide vector (x >= y) is the top
// edge's direction, a narrow one (x, y) stands for (y, -x).
inline double SlantDegrees(Qor::tagPOINT s, long xdpi, long ydpi)
{
    const double across = s.x >= s.y ? s.x : s.y;
    const double down = s.x >= s.y ? s.y : -s.x;
    return std::atan2(down / ydpi, across / xdpi) * 180 / 3.14159265358979323846;
}

// The largest distance from a corner of the sheet, moved up by shiftLines,
// to the nearest of the four points.
inline double WorstCornerMm(const SheetAnswer& sheet, const Qor::tagPOINT* pts, long xdpi, long ydpi,
                            double shiftLines = 0)
{
    const double mmX = xdpi / 25.4, mmY = ydpi / 25.4;
    double worst = 0;
    for (const auto& corner : sheet.corner) {
        double best = 1e9;
        for (int i = 0; i < 4; ++i)
            best = std::min(best, std::hypot((pts[i].x - corner[0]) / mmX, (pts[i].y - corner[1] + shiftLines) / mmY));
        worst = std::max(worst, best);
    }
    return worst;
}

inline std::string PointsText(const Qor::tagPOINT* pts)
{
    std::ostringstream out;
    for (int i = 0; i < 4; ++i)
        out << (i ? " " : "") << pts[i].x << "," << pts[i].y;
    return out.str();
}

} // namespace qortest
