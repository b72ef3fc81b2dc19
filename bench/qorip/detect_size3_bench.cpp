// The simplex size detector on an A4 sheet at 300 dpi, turned by 1 degree
// over a platen darker than the paper with a shadow under its trailing
// edge, gray and colour, whole and in 100-line bands; next to OpenCV's
// threshold, findContours and minAreaRect on the same page.  Each reports
// its angle error and its worst corner error (pixels) as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "QorIp/DetectSize3.h"
#include "TurnedSheet.h"

using namespace qorbench;

namespace {

constexpr long kBandLines = 100;

double Detect(const std::vector<unsigned char>& bytes, long bpp, long bandLines, double& angleErr, double& cornerErr)
{
    const Sheet& page = FrontSheet();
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
    const double t = Timed([&] {
        CDetectSize3 d;
        d.Initialize(set, o);
        for (long y = 0; y < page.height; y += bandLines) {
            CImg::tagIMGSET band = set;
            band.img += y * sync;
            band.height = std::min(bandLines, page.height - y);
            y == 0 ? d.first(band) : d.mid(band);
        }
        CImg::tagIMGSET none{};
        d.last(none);
        d.result(info, o);
    });
    angleErr = AngleError(info.slant, kAngleDeg);
    cornerErr = page.cornerError(info.pt);
    return t;
}

void Run(benchmark::State& state, long bpp, long bandLines)
{
    cv::setNumThreads(1);
    const Sheet& page = FrontSheet();
    const std::vector<unsigned char> bytes = bpp == 8 ? page.gray : page.colour();
    const cv::Mat mat(static_cast<int>(page.height), static_cast<int>(page.width), bpp == 8 ? CV_8UC1 : CV_8UC3,
                      const_cast<unsigned char*>(bytes.data()));
    double ourAngle = 0, ourCorner = 0, cvAngle = 0, cvCorner = 0;
    AgainstPeer(
        state, "cv threshold+findContours+minAreaRect",
        [&] { return Detect(bytes, bpp, bandLines, ourAngle, ourCorner); },
        [&] { return Contours(mat, page, (kPlaten + kPaper) / 2, cvAngle, cvCorner); });
    state.counters["qorip_angle_err_deg"] = ourAngle;
    state.counters["qorip_corner_err_px"] = ourCorner;
    state.counters["peer_angle_err_deg"] = cvAngle;
    state.counters["peer_corner_err_px"] = cvCorner;
}

void DetectSize3_Gray_Page(benchmark::State& state) { Run(state, 8, 1L << 30); }
void DetectSize3_Gray_Bands(benchmark::State& state) { Run(state, 8, kBandLines); }
void DetectSize3_Colour_Page(benchmark::State& state) { Run(state, 24, 1L << 30); }
void DetectSize3_Colour_Bands(benchmark::State& state) { Run(state, 24, kBandLines); }

} // namespace

BENCHMARK(DetectSize3_Gray_Page)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DetectSize3_Gray_Bands)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DetectSize3_Colour_Page)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DetectSize3_Colour_Bands)->UseManualTime()->Unit(benchmark::kMillisecond);
