// Four-point detection and deskew through the model pipeline: an A4 colour
// page at 300 dpi, turned by 3 degrees on a platen darker than the paper
// with a shadow along its leading edge, already collected, through the
// process-wide FilterSimplex entry with a four-point record, deskew and
// automatic size; next to OpenCV on the same page in the same run
// (gray conversion, threshold, the largest outline's minAreaRect for the
// document, warpAffine to straighten it).  Counters: both times, their
// ratio and the slant error of each.  Making and copying the page are not
// timed.  Figures only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "FilterPage.h"
#include "vs/Tamor_LLiPm/ModelEntries.h"

using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;
using namespace qorbench;

namespace {

// Draws a synthetic sheet with a known slant, then in each round straightens it once through
// FilterSimplex and once through OpenCV. The pipeline reports its slant through the points record,
// which the request refers to by pointer; OpenCV's comes from the rectangle around the largest
// outline. Both are compared with kAngleDeg, the angle used for drawing. Only the pipeline's time
// becomes the benchmark's own time, and the OpenCV time appears in the counters.
constexpr double kPi = 3.14159265358979323846;
constexpr double kAngleDeg = 3.0;
constexpr double kPaperW = 210 * kPageDpi / 25.4;
constexpr double kPaperH = 297 * kPageDpi / 25.4;
constexpr long kMargin = 180;
// The 0.06 must stay above the sine of kAngleDeg (0.0523 for 3 degrees), or the turned sheet eats
// into the margins. A larger angle needs a larger factor here and in kHeight.
constexpr long kWidth = static_cast<long>(kPaperW + 0.06 * kPaperH) + 2 * kMargin;
constexpr long kHeight = static_cast<long>(kPaperH + 0.06 * kPaperW) + 2 * kMargin;
constexpr int kPlaten = 200;
constexpr int kPaper = 240;
constexpr int kShadow = 60;
constexpr double kShadowPx = 7; // 0.6 mm
// Lies between platen (200) and paper (240), so the mask keeps the paper and drops both platen and
// shadow.
constexpr double kPaperThreshold = 220;

// The turned sheet as a colour page in pixel order.
CImg TurnedPage()
{
    CImg page;
    page.createImg(kWidth, kHeight, 8, 3, IMG_ORDER_PIXEL, kPageDpi, kPageDpi);
    tagIMAGEINFO& info = Info(page);
    const double c = std::cos(kAngleDeg * kPi / 180), s = std::sin(kAngleDeg * kPi / 180);
    const double cx = kWidth / 2.0, cy = kHeight / 2.0;
    for (long y = 0; y < kHeight; ++y) {
        unsigned char* line = info.lpImage + y * info.lSync;
        for (long x = 0; x < kWidth; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // Turns the pixel centre back into the sheet's own axes, u across and v down from its
            // middle, so the edge tests below are plain comparisons. The top edge then descends to
            // the right by kAngleDeg.
            const double u = dx * c + dy * s, v = -dx * s + dy * c;
            int p = kPlaten;
            // The content is read at unturned page coordinates, so only the sheet's outline
            // carries the slant. Dark content stays 120 pixels away from the edges to leave the
            // outline unbroken. The shadow is a strip just outside the top edge, where v is below
            // -kPaperH / 2.
            if (std::fabs(u) <= kPaperW / 2 && std::fabs(v) <= kPaperH / 2)
                p = PagePixel(x, y) < 128 && std::fabs(u) < kPaperW / 2 - 120 && std::fabs(v) < kPaperH / 2 - 120
                        ? 40
                        : kPaper;
            else if (std::fabs(u) <= kPaperW / 2 && v < -kPaperH / 2 && v >= -kPaperH / 2 - kShadowPx)
                p = kShadow;
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = static_cast<unsigned char>(p);
        }
    }
    return page;
}

tagIMAGEINFO Description(long dpi)
{
    tagIMAGEINFO d{};
    d.ulSize = sizeof d;
    d.lWidth = kWidth;
    d.lHeight = kHeight;
    d.lBps = 8;
    d.lSpp = 3;
    d.ulRGBOrder = IMG_ORDER_PIXEL;
    d.lXResolution = d.lYResolution = dpi;
    return d;
}

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_FourPointsAndDeskew(benchmark::State& state)
{
    cv::setNumThreads(1); // the pipeline runs on one thread too
    const CImg page = TurnedPage();
    // Declared outside the loop because the request keeps its address; each round resets it in
    // place, so the pointer stays valid and no earlier result can be read.
    tagDETECT4POINTSINFO points{};
    tagPROCESSMODEINFO collected{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_COLLECTED};
    tagFILTERSIMPLEXINFO r{};
    r.ulSize = sizeof r;
    r.input_image = r.output_image = Description(kPageDpi);
    r.normal_filter_info.ulSize = kNormalFilterInfoV5;
    r.normal_filter_info.bSkewCorrection = 1;
    r.normal_filter_info.bAutoSize = 1;
    r.special_filter_info.ulSize = sizeof(tagSPECIALFILTERINFO);
    r.special_filter_info.pDetect4PointsInfo = &points;
    r.special_filter_info.pProcessModeInfo = &collected;

    // Wraps the page's pixels without copying them, so page must outlive it; each round works on a
    // clone.
    const cv::Mat source(static_cast<int>(kHeight), static_cast<int>(kWidth), CV_8UC3,
                         const_cast<unsigned char*>(Info(const_cast<CImg&>(page)).lpImage),
                         static_cast<size_t>(Info(const_cast<CImg&>(page)).lSync));
    double filterTotal = 0, peerTotal = 0, filterSlant = 0, peerSlant = 0;
    long rounds = 0;
    for (auto _ : state) {
        CImg in(page), out;
        points = tagDETECT4POINTSINFO{};
        points.ulSize = kDetect4PointsInfoSize;
        auto start = std::chrono::steady_clock::now();
        const RTN rc = FilterSimplex(out, in, &r);
        const double f = Seconds(start);
        // Leaves before the totals are touched, so a failed round does not enter the averages.
        if (rc != RTN_OK) {
            state.SkipWithError("the pipeline failed");
            break;
        }
        // The sign is kept: a slant of -3 would count as an error of 6 degrees.
        const double s = std::atan2(points.vectorSlant.y, points.vectorSlant.x) * 180 / kPi;

        cv::Mat copy = source.clone(), gray, mask, straight;
        std::vector<std::vector<cv::Point>> outlines;
        start = std::chrono::steady_clock::now();
        cv::cvtColor(copy, gray, cv::COLOR_RGB2GRAY);
        cv::threshold(gray, mask, kPaperThreshold, 255, cv::THRESH_BINARY);
        cv::findContours(mask, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        std::size_t largest = 0;
        for (std::size_t i = 1; i < outlines.size(); ++i)
            if (cv::contourArea(outlines[i]) > cv::contourArea(outlines[largest]))
                largest = i;
        // Without outlines there is no element 0 to read, so an empty rectangle stands in.
        const cv::RotatedRect box = outlines.empty() ? cv::RotatedRect() : cv::minAreaRect(outlines[largest]);
        double angle = box.angle;
        // The sides of a rectangle are at right angles, so 87 degrees describes the same slant as
        // -3; the smaller turn is the one wanted.
        if (angle > 45)
            angle -= 90;
        const cv::Mat turn = cv::getRotationMatrix2D(box.center, angle, 1.0);
        cv::warpAffine(copy, straight, turn, copy.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar(kPlaten, kPlaten, kPlaten));
        const double p = Seconds(start);
        benchmark::DoNotOptimize(straight.data);

        state.SetIterationTime(f);
        filterTotal += f;
        peerTotal += p;
        filterSlant += std::fabs(s - kAngleDeg);
        // Unlike the pipeline's slant, this one is compared by size alone, so 3 and -3 both give
        // no error.
        peerSlant += std::fabs(std::fabs(angle) - kAngleDeg);
        ++rounds;
    }
    // Guards the divisions below when the first round has already failed.
    if (rounds == 0)
        return;
    state.counters["pipeline_ms"] = 1e3 * filterTotal / rounds;
    state.counters["opencv_ms"] = 1e3 * peerTotal / rounds;
    state.counters["pipeline_vs_opencv"] = peerTotal > 0 ? filterTotal / peerTotal : 0;
    state.counters["pipeline_slant_err_deg"] = filterSlant / rounds;
    state.counters["opencv_slant_err_deg"] = peerSlant / rounds;
    state.SetLabel("peer OpenCV threshold+minAreaRect+warpAffine");
}

BENCHMARK(BM_FourPointsAndDeskew)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
