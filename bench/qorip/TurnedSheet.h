// The page detectors' benchmark page: an A4 sheet at 300 dpi turned by
// 1 degree about the page centre over a platen or a black background, with
// a shadow band outside one edge, and the peer that finds the same sheet
// with OpenCV's threshold, findContours and minAreaRect.  Errors are the
// slant's in degrees and the worst corner's in pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "PeerPage.h"

namespace qorbench {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAngleDeg = 1.0;
constexpr double kPaperW = 210 * kPageDpi / 25.4;
constexpr double kPaperH = 297 * kPageDpi / 25.4;
constexpr long kSheetMargin = 180; // 15 mm
constexpr int kPlaten = 200;
constexpr int kBlack = 20;
constexpr int kPaper = 240;
constexpr int kShadow = 60;
constexpr double kShadowPx = 7; // 0.6 mm

enum class Shadow {
    None,
    Top,
    Bottom
};

// Corners left-top, right-top, right-bottom, left-bottom.
struct Sheet {
    long width = static_cast<long>(kPaperW) + 2 * kSheetMargin + 60;
    long height = static_cast<long>(kPaperH) + 2 * kSheetMargin + 60;
    double corner[4][2];
    std::vector<unsigned char> gray;

    Sheet(double angleDeg, Shadow shadow, int background)
        : gray(static_cast<std::size_t>(width * height), static_cast<unsigned char>(background))
    {
        const double c = std::cos(angleDeg * kPi / 180), s = std::sin(angleDeg * kPi / 180);
        const double cx = width / 2.0, cy = height / 2.0;
        const double u[4] = {-kPaperW / 2, kPaperW / 2, kPaperW / 2, -kPaperW / 2};
        const double v[4] = {-kPaperH / 2, -kPaperH / 2, kPaperH / 2, kPaperH / 2};
        for (int i = 0; i < 4; ++i) {
            corner[i][0] = cx + u[i] * c - v[i] * s;
            corner[i][1] = cy + u[i] * s + v[i] * c;
        }
        for (long y = 0; y < height; ++y)
            for (long x = 0; x < width; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double pu = dx * c + dy * s, pv = -dx * s + dy * c;
                unsigned char& p = gray[static_cast<std::size_t>(y * width + x)];
                const bool across = std::fabs(pu) <= kPaperW / 2;
                if (across && std::fabs(pv) <= kPaperH / 2)
                    p = PagePixel(x, y) < 128 && std::fabs(pu) < kPaperW / 2 - 120 && std::fabs(pv) < kPaperH / 2 - 120
                            ? 40
                            : kPaper;
                else if (across && shadow == Shadow::Bottom && pv > kPaperH / 2 && pv <= kPaperH / 2 + kShadowPx)
                    p = kShadow;
                else if (across && shadow == Shadow::Top && pv < -kPaperH / 2 && pv >= -kPaperH / 2 - kShadowPx)
                    p = kShadow;
            }
    }
    // The same pixels with three equal samples each.
    std::vector<unsigned char> colour() const
    {
        std::vector<unsigned char> out(gray.size() * 3);
        for (std::size_t i = 0; i < gray.size(); ++i)
            out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = gray[i];
        return out;
    }
    // Worst distance from a true corner to the nearest found one.
    double cornerError(const Qor::tagPOINT* found) const
    {
        double worst = 0;
        for (const auto& t : corner) {
            double best = 1e18;
            for (int i = 0; i < 4; ++i)
                best = std::min(best, std::hypot(found[i].x - t[0], found[i].y - t[1]));
            worst = std::max(worst, best);
        }
        return worst;
    }
};

// The front of a two-sided page with its shadow under its bottom edge; the
// back, seen from the other side, is the sheet mirrored with the shadow
// over its top edge; and a sheet on a black background.  Drawn once.
inline const Sheet& FrontSheet()
{
    static const Sheet sheet(kAngleDeg, Shadow::Bottom, kPlaten);
    return sheet;
}
inline const Sheet& BackSheet()
{
    static const Sheet sheet(-kAngleDeg, Shadow::Top, kPlaten);
    return sheet;
}
inline const Sheet& SheetOnBlack()
{
    static const Sheet sheet(kAngleDeg, Shadow::None, kBlack);
    return sheet;
}

// A slant's distance from want in degrees: a wide vector (x >= y) is the
// top edge's direction, a narrow one (x, y) stands for (y, -x).
inline double AngleError(Qor::tagPOINT s, double want)
{
    const double deg = s.x >= s.y ? std::atan2(s.y, s.x) : std::atan2(-s.x, s.y);
    return std::fabs(deg * 180 / kPi - want);
}

// Seconds the peer takes to find the largest bright outline of mat (gray,
// or colour whose second sample it reads) and its turned bounding box.
inline double Contours(const cv::Mat& mat, const Sheet& s, int threshold, double& angleErr, double& cornerErr)
{
    cv::RotatedRect box;
    const double t = Timed([&] {
        cv::Mat gray, bin;
        if (mat.channels() == 3)
            cv::extractChannel(mat, gray, 1);
        else
            gray = mat;
        cv::threshold(gray, bin, threshold, 255, cv::THRESH_BINARY);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(bin, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        const auto biggest = std::max_element(contours.begin(), contours.end(), [](const auto& a, const auto& b) {
            return cv::contourArea(a) < cv::contourArea(b);
        });
        if (biggest != contours.end())
            box = cv::minAreaRect(*biggest);
    });
    cv::Point2f p[4];
    box.points(p);
    Qor::tagPOINT found[4];
    for (int i = 0; i < 4; ++i)
        found[i] = Qor::tagPOINT{static_cast<int32_t>(p[i].x), static_cast<int32_t>(p[i].y)};
    // minAreaRect's angle names the side it measures; the nearest of its
    // quarter turns is the sheet's.
    const double a = std::fmod(box.angle - kAngleDeg, 90.0);
    angleErr = std::min(std::fabs(a), 90 - std::fabs(a));
    cornerErr = s.cornerError(found);
    return t;
}

inline double Contours(const Sheet& s, int threshold, double& angleErr, double& cornerErr)
{
    const cv::Mat mat(static_cast<int>(s.height), static_cast<int>(s.width), CV_8UC1,
                      const_cast<unsigned char*>(s.gray.data()));
    return Contours(mat, s, threshold, angleErr, cornerErr);
}

} // namespace qorbench
