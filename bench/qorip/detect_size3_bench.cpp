// The simplex size detector on an A4 sheet at 300 dpi, turned by 1 degree
// over a platen darker than the paper with a shadow under its trailing
// edge, gray and colour, whole and in 100-line bands; next to OpenCV's
// threshold, findContours and minAreaRect on the same page.  Each reports
// its angle error and its worst corner error (pixels) as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "PeerPage.h"
#include "QorIp/DetectSize3.h"
#include "QorIp/DetectSlantAndSize.h"

using namespace qorbench;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAngleDeg = 1.0;
// A4 is 210 x 297 mm, so at 300 dpi the sheet measures about 2480.3 x 3507.9 pixels. The sizes
// stay fractional so that the true corners are not rounded.
constexpr double kPaperW = 210 * kPageDpi / 25.4;
constexpr double kPaperH = 297 * kPageDpi / 25.4;
constexpr long kMargin = 180; // 15 mm
constexpr long kBandLines = 100;
constexpr int kPlaten = 200;
constexpr int kPaper = 240;
constexpr int kShadow = 60;
constexpr double kShadowPx = 7; // 0.6 mm

// The sheet turned about the page centre; corners left-top, right-top,
// right-bottom, left-bottom.
struct Sheet {
    // Gives 2480 + 360 + 60 = 2900 by 3507 + 360 + 60 = 3927 pixels. A turn of 1 degree moves a
    // corner by about 31 pixels sideways and 22 up or down, so the whole sheet and its shadow stay
    // well inside the page.
    long width = static_cast<long>(kPaperW) + 2 * kMargin + 60;
    long height = static_cast<long>(kPaperH) + 2 * kMargin + 60;
    double corner[4][2];
    std::vector<unsigned char> gray;

    // gray is sized from width and height, so those two must stay declared before it: members are
    // initialised in the order of declaration.
    Sheet() : gray(static_cast<std::size_t>(width * height), kPlaten)
    {
        const double c = std::cos(kAngleDeg * kPi / 180), s = std::sin(kAngleDeg * kPi / 180);
        const double cx = width / 2.0, cy = height / 2.0;
        const double u[4] = {-kPaperW / 2, kPaperW / 2, kPaperW / 2, -kPaperW / 2};
        const double v[4] = {-kPaperH / 2, -kPaperH / 2, kPaperH / 2, kPaperH / 2};
        // Rotates each corner from sheet coordinates, centred on the sheet, to page coordinates
        // with y pointing down. The left-top corner lands near (240.6, 188.2) and the right-top
        // one near (2720.6, 231.5), so the top edge drops to the right by about 43 pixels.
        for (int i = 0; i < 4; ++i) {
            corner[i][0] = cx + u[i] * c - v[i] * s;
            corner[i][1] = cy + u[i] * s + v[i] * c;
        }
        for (long y = 0; y < height; ++y)
            for (long x = 0; x < width; ++x) {
                // The reverse rotation: the pixel's centre, hence the 0.5, is taken back into
                // sheet coordinates, where the tests for sheet and shadow are plain comparisons
                // along the axes.
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double pu = dx * c + dy * s, pv = -dx * s + dy * c;
                unsigned char& p = gray[static_cast<std::size_t>(y * width + x)];
                // Dark print is allowed only more than 120 pixels inside the edges, so the border
                // of the sheet stays plain paper and its outline is not broken by the page
                // pattern.
                if (std::fabs(pu) <= kPaperW / 2 && std::fabs(pv) <= kPaperH / 2)
                    p = PagePixel(x, y) < 128 && std::fabs(pu) < kPaperW / 2 - 120 && std::fabs(pv) < kPaperH / 2 - 120
                            ? 40
                            : kPaper;
                else if (std::fabs(pu) <= kPaperW / 2 && pv > kPaperH / 2 && pv <= kPaperH / 2 + kShadowPx)
                    p = kShadow;
            }
    }
    // Repeats the gray value in all three channels, so the colour runs see the same picture in
    // three times the bytes.
    std::vector<unsigned char> colour() const
    {
        std::vector<unsigned char> out(gray.size() * 3);
        for (std::size_t i = 0; i < gray.size(); ++i)
            out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = gray[i];
        return out;
    }
    // Worst distance from a true corner to the nearest found one.
    double cornerError(const double found[4][2]) const
    {
        // Each true corner looks for its nearest found corner, so callers may pass the four points
        // in whatever order their detector gives them. A single misplaced corner is enough to
        // raise the result, because the largest distance is kept.
        double worst = 0;
        for (const auto& t : corner) {
            double best = 1e18;
            for (int i = 0; i < 4; ++i)
                best = std::min(best, std::hypot(found[i][0] - t[0], found[i][1] - t[1]));
            worst = std::max(worst, best);
        }
        return worst;
    }
};

const Sheet& Page()
{
    // Built once, on the first call, and then shared. Drawing the sheet is slow, so callers fetch
    // it before they start timing.
    static const Sheet sheet;
    return sheet;
}

// Feeds one page to the detector in bands of bandLines and returns the time. The slant and corners
// are turned into errors only after the timed part.
double Detect(const std::vector<unsigned char>& bytes, long bpp, long bandLines, double& angleErr, double& cornerErr)
{
    const Sheet& page = Page();
    // Bytes per row without padding: 2900 for gray, 2900 * 24 / 8 = 8700 for colour.
    const long sync = page.width * bpp / 8;
    CImg::tagIMGSET set{
        const_cast<unsigned char*>(bytes.data()), page.width, page.height, sync, kPageDpi, kPageDpi, bpp, 0};
    CDetectSize3::tagOPTION o{};
    o.size = sizeof(o);
    o.sensor1x = o.sensor1y = o.sensor2x = o.sensor2y = -1;
    o.lowThreshold = 10;
    o.highThreshold = 50;
    o.inset = 0;
    o.lineDistance = o.runCap = o.darkLevel = -1;
    CDetectSize3::tagDETECTSIZEINFO info{};
    info.size = sizeof(info);
    // The detector is constructed, fed, read and destroyed inside the timed part, so its set-up
    // and clean-up count towards the result.
    const double t = Timed([&] {
        CDetectSize3 d;
        d.Initialize(set, o);
        // With 100-line bands the 3927 lines make 40 bands, the last of 27 lines. A bandLines
        // larger than the page makes the loop run once, with the height cut to that of the page,
        // so only first is called.
        for (long y = 0; y < page.height; y += bandLines) {
            CImg::tagIMGSET band = set;
            band.img += y * sync;
            band.height = std::min(bandLines, page.height - y);
            y == 0 ? d.first(band) : d.mid(band);
        }
        // last comes after all the lines have been handed over and gets an empty image set; the
        // result is asked for after that.
        CImg::tagIMGSET none{};
        d.last(none);
        d.result(info, o);
    });
    const Qor::tagPOINT s = info.slant;
    // The slant may run along the top edge or down a side edge, and both must give the same angle.
    // (1000, 17) takes the first form and (-17, 1000) the second; each comes to about 0.974
    // degrees, an error of 0.026.
    const double deg = s.x >= s.y ? std::atan2(s.y, s.x) : std::atan2(-s.x, s.y);
    angleErr = std::fabs(deg * 180 / kPi - kAngleDeg);
    double found[4][2];
    for (int i = 0; i < 4; ++i) {
        found[i][0] = info.pt[i].x;
        found[i][1] = info.pt[i].y;
    }
    cornerErr = page.cornerError(found);
    return t;
}

// The band entry points on the gray page in bands: DetectSlantAndSize,
// which passes over bands that start with a uniform line (all of the
// page's noiseless platen above the sheet), or DetectSlantAndSize2 told to
// scan them.  The slant is a direction in pixels: along the top edge when
// wide, down a side edge (the sheet turned anticlockwise) when steep.
template <class Info>
double DetectBands(const std::vector<unsigned char>& bytes, long bandLines, double& angleErr, double& cornerErr)
{
    const Sheet& page = Page();
    tagQORIMAGEINFO img{};
    img.ulSize = sizeof img;
    img.lpImage = const_cast<unsigned char*>(bytes.data());
    img.lWidth = page.width;
    img.lHeight = page.height;
    img.lSync = page.width;
    img.lBps = 8;
    img.lSpp = 1;
    img.lXResolution = img.lYResolution = kPageDpi;
    Info r{};
    r.size = sizeof r;
    r.ref1x = r.ref1y = r.ref2x = r.ref2y = -1;
    // The entry point is chosen at compile time from the type of r. The branch not taken is
    // dropped when the template is instantiated, so it need not accept a pointer to the other
    // structure.
    auto call = [&](tagQORIMAGEINFO* image) {
        if constexpr (std::is_same_v<Info, tagSLANTSIZEINFO2>)
            DetectSlantAndSize2(image, &r);
        else
            DetectSlantAndSize(image, &r);
    };
    // Only tagSLANTSIZEINFO2 gets these settings; the test is made at compile time so that the
    // other structure need not have the fields.
    if constexpr (std::is_same_v<Info, tagSLANTSIZEINFO2>) {
        r.threshold0 = r.threshold1 = r.inset = r.window = -1;
        r.uniformBands = 1;
    }
    // One record carries the whole conversation: r must be the same object from CREATE to RELEASE,
    // with only its command changed between calls. The bands go in from top to bottom, and the
    // closing commands pass no image.
    const double t = Timed([&] {
        r.command = SLANTSIZE_CMD_CREATE;
        call(&img);
        for (long y = 0; y < page.height; y += bandLines) {
            tagQORIMAGEINFO band = img;
            band.lpImage += y * img.lSync;
            band.lHeight = std::min(bandLines, page.height - y);
            r.command = y == 0 ? SLANTSIZE_CMD_FIRST : SLANTSIZE_CMD_MID;
            call(&band);
        }
        r.command = SLANTSIZE_CMD_LAST;
        call(nullptr);
        r.command = SLANTSIZE_CMD_RESULT;
        call(nullptr);
        r.command = SLANTSIZE_CMD_RELEASE;
        call(nullptr);
    });
    // Read after the release, since the slant and the corners are fields of r itself.
    const double sx = static_cast<double>(r.slantX), sy = static_cast<double>(r.slantY);
    // A wide slant of (1000, 17) gives about 0.974 degrees and a steep one of (17, 1000) about
    // -0.974, so the errors against 1 degree are 0.026 and 1.974. The sign of the steep case
    // differs from the one in Detect for the same vector.
    const double deg = (sx != 0 && sy >= sx ? -std::atan2(sx, sy) : std::atan2(sy, sx)) * 180 / kPi;
    angleErr = std::fabs(deg - kAngleDeg);
    // Bottom-left comes before bottom-right, unlike in Sheet::corner; cornerError matches by
    // distance, so the order does not matter.
    const double found[4][2] = {{static_cast<double>(r.topLeftX), static_cast<double>(r.topLeftY)},
                                {static_cast<double>(r.topRightX), static_cast<double>(r.topRightY)},
                                {static_cast<double>(r.bottomLeftX), static_cast<double>(r.bottomLeftY)},
                                {static_cast<double>(r.bottomRightX), static_cast<double>(r.bottomRightY)}};
    cornerErr = page.cornerError(found);
    return t;
}

// The peer's measurement: the largest bright region is taken as the sheet and the smallest rotated
// rectangle round it gives the angle and corners. Only the image work is timed, not the error
// figures.
double Contours(const cv::Mat& mat, double& angleErr, double& cornerErr)
{
    cv::RotatedRect box;
    const double t = Timed([&] {
        cv::Mat gray, bin;
        // Thresholding to a one-channel mask needs one channel, and since colour() makes the three
        // equal, the middle one is exactly the gray page. This extraction is part of the colour
        // page's time.
        if (mat.channels() == 3)
            cv::extractChannel(mat, gray, 1);
        else
            gray = mat;
        // The threshold is (200 + 240) / 2 = 220: paper at 240 turns white, while platen at 200,
        // shadow at 60 and print at 40 turn black. RETR_EXTERNAL then ignores the holes that the
        // print leaves in the sheet.
        cv::threshold(gray, bin, (kPlaten + kPaper) / 2, 255, cv::THRESH_BINARY);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(bin, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        const auto biggest = std::max_element(contours.begin(), contours.end(), [](const auto& a, const auto& b) {
            return cv::contourArea(a) < cv::contourArea(b);
        });
        // With no contour, box keeps its default of zero size at the origin, so the failure shows
        // up as a very large corner error.
        if (biggest != contours.end())
            box = cv::minAreaRect(*biggest);
    });
    cv::Point2f p[4];
    box.points(p);
    double found[4][2];
    for (int i = 0; i < 4; ++i) {
        found[i][0] = p[i].x;
        found[i][1] = p[i].y;
    }
    // minAreaRect's angle names the side it measures; the nearest of its
    // quarter turns is the sheet's.
    double a = std::fmod(box.angle - kAngleDeg, 90.0);
    // The remainder lies between -90 and 90, and the distance to the nearer end is kept. A box
    // angle of 91 gives 0, and one of 89 gives a remainder of 88 and so an error of 2.
    angleErr = std::min(std::fabs(a), 90 - std::fabs(a));
    cornerErr = Page().cornerError(found);
    return t;
}

void Run(benchmark::State& state, long bpp, long bandLines)
{
    cv::setNumThreads(1);
    const Sheet& page = Page();
    // bytes is a copy that mat wraps without owning, so it must live until AgainstPeer returns.
    const std::vector<unsigned char> bytes = bpp == 8 ? page.gray : page.colour();
    const cv::Mat mat(static_cast<int>(page.height), static_cast<int>(page.width), bpp == 8 ? CV_8UC1 : CV_8UC3,
                      const_cast<unsigned char*>(bytes.data()));
    // Both lambdas overwrite these whenever they run, so the counters report the last run. The
    // page never changes, so nothing is averaged.
    double ourAngle = 0, ourCorner = 0, cvAngle = 0, cvCorner = 0;
    AgainstPeer(
        state, "cv threshold+findContours+minAreaRect",
        [&] { return Detect(bytes, bpp, bandLines, ourAngle, ourCorner); },
        [&] { return Contours(mat, cvAngle, cvCorner); });
    state.counters["qorip_angle_err_deg"] = ourAngle;
    state.counters["qorip_corner_err_px"] = ourCorner;
    state.counters["peer_angle_err_deg"] = cvAngle;
    state.counters["peer_corner_err_px"] = cvCorner;
}

// The band entry point in 100-line bands, next to the same peer; the
// simplex detector's own figures on the same page come from
// DetectSize3_Gray_Bands of this run.
template <class Info> void RunBands(benchmark::State& state)
{
    // Keeps OpenCV's calls on one thread, so that the peer's time does not depend on the number of
    // cores.
    cv::setNumThreads(1);
    const Sheet& page = Page();
    const cv::Mat mat(static_cast<int>(page.height), static_cast<int>(page.width), CV_8UC1,
                      const_cast<unsigned char*>(page.gray.data()));
    double ourAngle = 0, ourCorner = 0, cvAngle = 0, cvCorner = 0;
    AgainstPeer(
        state, "cv threshold+findContours+minAreaRect",
        [&] { return DetectBands<Info>(page.gray, kBandLines, ourAngle, ourCorner); },
        [&] { return Contours(mat, cvAngle, cvCorner); });
    state.counters["qorip_angle_err_deg"] = ourAngle;
    state.counters["qorip_corner_err_px"] = ourCorner;
    state.counters["peer_angle_err_deg"] = cvAngle;
    state.counters["peer_corner_err_px"] = cvCorner;
}

void DetectSlantAndSize_Gray_Bands(benchmark::State& state) { RunBands<tagSLANTSIZEINFO>(state); }
void DetectSlantAndSize2_Uniform_Gray_Bands(benchmark::State& state) { RunBands<tagSLANTSIZEINFO2>(state); }

// A band of 2^30 lines is far taller than the page, which makes this the whole-page case without a
// separate path in Detect.
void DetectSize3_Gray_Page(benchmark::State& state) { Run(state, 8, 1L << 30); }
void DetectSize3_Gray_Bands(benchmark::State& state) { Run(state, 8, kBandLines); }
void DetectSize3_Colour_Page(benchmark::State& state) { Run(state, 24, 1L << 30); }
void DetectSize3_Colour_Bands(benchmark::State& state) { Run(state, 24, kBandLines); }

} // namespace

// With manual time the library uses the seconds the benchmark reports itself, so that drawing the
// page, copying it and working out the errors can stay out of the figures.
BENCHMARK(DetectSize3_Gray_Page)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DetectSize3_Gray_Bands)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DetectSize3_Colour_Page)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DetectSize3_Colour_Bands)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DetectSlantAndSize_Gray_Bands)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DetectSlantAndSize2_Uniform_Gray_Bands)->UseManualTime()->Unit(benchmark::kMillisecond);
