// The two-sided shadow-edge detector on a pair and the black-background
// side-edge detector on one page: an A4 sheet at 300 dpi turned by 1 degree,
// fed in 100-line bands; next to OpenCV's threshold, findContours and
// minAreaRect on the same page.  Each reports its angle error and its worst
// corner error (pixels) as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "PeerPage.h"
#include "QorIp/DetectSizeWithDuplex2.h"
#include "QorIp/DetectSlantAndSizeSideEdge.h"

using namespace qorbench;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAngleDeg = 1.0;
constexpr double kPaperW = 210 * kPageDpi / 25.4;
constexpr double kPaperH = 297 * kPageDpi / 25.4;
constexpr long kMargin = 180; // 15 mm
constexpr long kBandLines = 100;
constexpr int kPlaten = 200;
constexpr int kBlack = 20;
constexpr int kPaper = 240;
constexpr int kShadow = 60;
constexpr double kShadowPx = 7; // 0.6 mm

// The edge of the sheet that has the dark band outside it, in the sheet's own coordinates, so the
// band turns with the sheet.
enum class Shadow {
    None,
    Top,
    Bottom
};

// A sheet turned by angle about the page centre over a background, with a
// shadow band outside one edge; corners left-top, right-top, right-bottom,
// left-bottom.
struct Sheet {
    long width = static_cast<long>(kPaperW) + 2 * kMargin + 60;
    long height = static_cast<long>(kPaperH) + 2 * kMargin + 60;
    double corner[4][2];
    std::vector<unsigned char> gray;

    // Draws the sheet by testing each page pixel in sheet coordinates. The size does not depend on
    // the arguments, so all sheets are 2900 x 3927 pixels. width and height must stay declared
    // before gray, whose size is taken from them.
    Sheet(double angleDeg, Shadow shadow, int background)
        : gray(static_cast<std::size_t>(width * height), static_cast<unsigned char>(background))
    {
        const double c = std::cos(angleDeg * kPi / 180), s = std::sin(angleDeg * kPi / 180);
        const double cx = width / 2.0, cy = height / 2.0;
        const double u[4] = {-kPaperW / 2, kPaperW / 2, kPaperW / 2, -kPaperW / 2};
        const double v[4] = {-kPaperH / 2, -kPaperH / 2, kPaperH / 2, kPaperH / 2};
        // A negative angle gives the mirror image of the positive one. At 1 degree the right-top
        // corner is near x = 2720.6, and at -1 degree the left-top corner is near 2900 - 2720.6 =
        // 179.4, both at y = 231.5.
        for (int i = 0; i < 4; ++i) {
            corner[i][0] = cx + u[i] * c - v[i] * s;
            corner[i][1] = cy + u[i] * s + v[i] * c;
        }
        for (long y = 0; y < height; ++y)
            for (long x = 0; x < width; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double pu = dx * c + dy * s, pv = -dx * s + dy * c;
                unsigned char& p = gray[static_cast<std::size_t>(y * width + x)];
                // The shadow tests share this limit, so the band is as wide as the sheet and does
                // not run past its sides.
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
    // found must point at four points, in whatever order: each true corner is compared with the
    // nearest of them, and the worst distance is returned.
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

double AngleError(Qor::tagPOINT s, double want)
{
    // Folds the two forms of the slant into one angle. Along the top edge, (2000, 35) gives about
    // 1.003 degrees; down a side edge, (-35, 2000) gives the same. A zero vector counts as 0
    // degrees.
    const double deg = s.x >= s.y ? std::atan2(s.y, s.x) : std::atan2(-s.x, s.y);
    return std::fabs(deg * 180 / kPi - want);
}

// The front: shadow under its bottom edge; the back, seen from the other
// side, is the sheet mirrored with the shadow over its top edge.
const Sheet& Front()
{
    // This sheet and the two below are each drawn once, on first use. The measuring functions
    // fetch them before the timed part, so the drawing is not counted.
    static const Sheet sheet(kAngleDeg, Shadow::Bottom, kPlaten);
    return sheet;
}
const Sheet& Back()
{
    static const Sheet sheet(-kAngleDeg, Shadow::Top, kPlaten);
    return sheet;
}
const Sheet& OnBlack()
{
    static const Sheet sheet(kAngleDeg, Shadow::None, kBlack);
    return sheet;
}

// Feeds both pages of the pair to the detector in step, band by band, and returns the time. The
// errors are those of the front page.
double Duplex(double& angleErr, double& cornerErr)
{
    const Sheet& f = Front();
    const Sheet& b = Back();
    CImg::tagIMGSET a{const_cast<unsigned char*>(f.gray.data()), f.width, f.height, f.width, kPageDpi, kPageDpi, 8, 0};
    CImg::tagIMGSET c{const_cast<unsigned char*>(b.gray.data()), b.width, b.height, b.width, kPageDpi, kPageDpi, 8, 0};
    CDetectSizeWithDuplex2::tagOPTION o{};
    o.size = sizeof o;
    o.inset = 0;
    o.edgeThresholdF = o.edgeThresholdB = o.darkThresholdF = o.darkThresholdB = -1;
    CDetectSizeWithDuplex2::tagDETECTSIZEINFO front{}, back{};
    const double t = Timed([&] {
        CDetectSizeWithDuplex2 d;
        // Initialize gets the descriptions of the full pages; the bands that follow are copies of
        // them with only the start and the height changed.
        d.Initialize(a, c, o, false);
        for (long y = 0; y < f.height; y += kBandLines) {
            CImg::tagIMGSET ba = a, bc = c;
            // Both offsets and the shared height come from the front sheet, which works because
            // the two have the same size. At 8 bits per pixel without padding, a row is width
            // bytes.
            ba.img += y * f.width;
            bc.img += y * f.width;
            ba.height = bc.height = std::min(kBandLines, f.height - y);
            y == 0 ? d.first(ba, bc) : d.mid(ba, bc);
        }
        // Empty sets close the run once all lines of both pages have been handed in; the results
        // are read only after that.
        const CImg::tagIMGSET none{};
        d.last(none, none);
        // The same option record picks the page through side: 1 fills front and 0 fills back. Both
        // reads are inside the timed part, though only front goes into the counters.
        o.side = 1;
        d.result(front, o);
        o.side = 0;
        d.result(back, o);
    });
    angleErr = AngleError(front.slant, kAngleDeg);
    cornerErr = f.cornerError(front.pt);
    return t;
}

// Runs the black-background detector over one page in bands: Initialize with the full page, Image
// for each band from the top, Calc when all are in, then GetResult for the slant and corners.
double SideEdge(double& angleErr, double& cornerErr)
{
    const Sheet& s = OnBlack();
    tagQORIMAGEINFO r{};
    r.ulSize = sizeof r;
    r.lpImage = const_cast<unsigned char*>(s.gray.data());
    r.lWidth = s.width;
    r.lHeight = s.height;
    r.lSync = s.width;
    r.lBps = 8;
    r.lSpp = 1;
    r.lXResolution = r.lYResolution = kPageDpi;
    CDetectSlantAndSize_SideEdge::tagOPTION o{};
    o.size = sizeof o;
    // The midpoint (20 + 240) / 2 = 130 separates the black background from the paper.
    o.threshold = (kBlack + kPaper) / 2;
    o.minRun = 2000;
    // Zeroed first, so the error functions never read indeterminate values, even if no result is
    // written.
    Qor::tagPOINT slant{}, pt[4]{};
    const double t = Timed([&] {
        CDetectSlantAndSize_SideEdge d;
        d.Initialize(&r, &o);
        for (long y = 0; y < s.height; y += kBandLines) {
            tagQORIMAGEINFO band = r;
            band.lpImage += y * s.width;
            // The last band is cut to what is left: 39 bands of 100 lines, then one of 27.
            band.lHeight = std::min(kBandLines, s.height - y);
            d.Image(&band);
        }
        d.Calc(&o);
        d.GetResult(nullptr, &slant, pt);
    });
    angleErr = AngleError(slant, kAngleDeg);
    cornerErr = s.cornerError(pt);
    return t;
}

// The peer on any of the sheets; the caller chooses the threshold to suit the background. Wrapping
// the pixels in mat copies nothing, and the error figures are worked out after the timed part.
double Contours(const Sheet& s, int threshold, double& angleErr, double& cornerErr)
{
    const cv::Mat mat(static_cast<int>(s.height), static_cast<int>(s.width), CV_8UC1,
                      const_cast<unsigned char*>(s.gray.data()));
    cv::RotatedRect box;
    const double t = Timed([&] {
        cv::Mat bin;
        // At 130 on the black page, as at 220 on the platen, only the paper at 240 turns white.
        // Background, shadow and print turn black, and the holes left by the print do not matter,
        // because only outer contours are kept.
        cv::threshold(mat, bin, threshold, 255, cv::THRESH_BINARY);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(bin, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        const auto biggest = std::max_element(contours.begin(), contours.end(), [](const auto& a, const auto& b) {
            return cv::contourArea(a) < cv::contourArea(b);
        });
        // If no contour is found, box stays empty at the origin and the corner error becomes very
        // large.
        if (biggest != contours.end())
            box = cv::minAreaRect(*biggest);
    });
    cv::Point2f p[4];
    box.points(p);
    // cornerError takes integer points, so the peer's corners lose their fractions: 240.6 becomes
    // 240. This can change its corner error by a little over a pixel at most.
    Qor::tagPOINT found[4];
    for (int i = 0; i < 4; ++i)
        found[i] = Qor::tagPOINT{static_cast<int32_t>(p[i].x), static_cast<int32_t>(p[i].y)};
    // minAreaRect's angle names the side it measures; the nearest of its
    // quarter turns is the sheet's.
    const double a = std::fmod(box.angle - kAngleDeg, 90.0);
    // Takes the distance to the nearest quarter turn: a box angle of 90.5 leaves 89.5, which
    // counts as an error of 0.5.
    angleErr = std::min(std::fabs(a), 90 - std::fabs(a));
    cornerErr = s.cornerError(found);
    return t;
}

// ours is called with references to the two error variables and returns its time, so one body
// serves both detectors. peerPage and threshold concern only the peer.
template <class Ours> void Run(benchmark::State& state, Ours&& ours, const Sheet& peerPage, int threshold)
{
    cv::setNumThreads(1);
    double ourAngle = 0, ourCorner = 0, cvAngle = 0, cvCorner = 0;
    AgainstPeer(
        state, "cv threshold+findContours+minAreaRect", [&] { return ours(ourAngle, ourCorner); },
        [&] { return Contours(peerPage, threshold, cvAngle, cvCorner); });
    state.counters["qorip_angle_err_deg"] = ourAngle;
    state.counters["qorip_corner_err_px"] = ourCorner;
    state.counters["peer_angle_err_deg"] = cvAngle;
    state.counters["peer_corner_err_px"] = cvCorner;
}

// The peer gets only the front sheet, while Duplex works through both pages; keep this in mind
// when reading the two times side by side.
void DuplexSize_Pair_Bands(benchmark::State& state) { Run(state, Duplex, Front(), (kPlaten + kPaper) / 2); }
void SideEdge_Gray_Bands(benchmark::State& state) { Run(state, SideEdge, OnBlack(), (kBlack + kPaper) / 2); }

} // namespace

BENCHMARK(DuplexSize_Pair_Bands)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SideEdge_Gray_Bands)->UseManualTime()->Unit(benchmark::kMillisecond);
