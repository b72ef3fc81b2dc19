// The simplex size detector on an A4 sheet at 300 dpi, turned by 1 degree
// over a platen darker than the paper with a shadow under its trailing
// edge, gray and colour, whole and in 100-line bands, and the band entry
// points on the gray page in 100-line bands; next to OpenCV's
// threshold, findContours and minAreaRect on the same page.  Each reports
// its angle error and its worst corner error (pixels) as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "QorIp/size/DetectSize3.h"
#include "QorIp/detect/DetectSlantAndSize.h"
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

// The band entry points on the gray page in bands: DetectSlantAndSize,
// which passes over bands that start with a uniform line (all of the
// page's noiseless platen above the sheet), or DetectSlantAndSize2 told to
// scan them.  The slant is a direction in pixels: along the top edge when
// wide, down a side edge (the sheet turned anticlockwise) when steep.
template <class Info>
double DetectBands(const std::vector<unsigned char>& bytes, long bandLines, double& angleErr, double& cornerErr)
{
    const Sheet& page = FrontSheet();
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
    auto call = [&](tagQORIMAGEINFO* image) {
        if constexpr (std::is_same_v<Info, tagSLANTSIZEINFO2>)
            DetectSlantAndSize2(image, &r);
        else
            DetectSlantAndSize(image, &r);
    };
    if constexpr (std::is_same_v<Info, tagSLANTSIZEINFO2>) {
        r.threshold0 = r.threshold1 = r.inset = r.window = -1;
        r.uniformBands = 1;
    }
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
    const double sx = static_cast<double>(r.slantX), sy = static_cast<double>(r.slantY);
    const double deg = (sx != 0 && sy >= sx ? -std::atan2(sx, sy) : std::atan2(sy, sx)) * 180 / kPi;
    angleErr = std::fabs(deg - kAngleDeg);
    const Qor::tagPOINT found[4] = {{static_cast<int32_t>(r.topLeftX), static_cast<int32_t>(r.topLeftY)},
                                    {static_cast<int32_t>(r.topRightX), static_cast<int32_t>(r.topRightY)},
                                    {static_cast<int32_t>(r.bottomLeftX), static_cast<int32_t>(r.bottomLeftY)},
                                    {static_cast<int32_t>(r.bottomRightX), static_cast<int32_t>(r.bottomRightY)}};
    cornerErr = page.cornerError(found);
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

// The band entry point in 100-line bands, next to the same peer; the
// simplex detector's own figures on the same page come from
// DetectSize3_Gray_Bands of this run.
template <class Info> void RunBands(benchmark::State& state)
{
    cv::setNumThreads(1);
    const Sheet& page = FrontSheet();
    const cv::Mat mat(static_cast<int>(page.height), static_cast<int>(page.width), CV_8UC1,
                      const_cast<unsigned char*>(page.gray.data()));
    double ourAngle = 0, ourCorner = 0, cvAngle = 0, cvCorner = 0;
    AgainstPeer(
        state, "cv threshold+findContours+minAreaRect",
        [&] { return DetectBands<Info>(page.gray, kBandLines, ourAngle, ourCorner); },
        [&] { return Contours(mat, page, (kPlaten + kPaper) / 2, cvAngle, cvCorner); });
    state.counters["qorip_angle_err_deg"] = ourAngle;
    state.counters["qorip_corner_err_px"] = ourCorner;
    state.counters["peer_angle_err_deg"] = cvAngle;
    state.counters["peer_corner_err_px"] = cvCorner;
}

void DetectSlantAndSize_Gray_Bands(benchmark::State& state) { RunBands<tagSLANTSIZEINFO>(state); }
void DetectSlantAndSize2_Uniform_Gray_Bands(benchmark::State& state) { RunBands<tagSLANTSIZEINFO2>(state); }

void DetectSize3_Gray_Page(benchmark::State& state) { Run(state, 8, 1L << 30); }
void DetectSize3_Gray_Bands(benchmark::State& state) { Run(state, 8, kBandLines); }
void DetectSize3_Colour_Page(benchmark::State& state) { Run(state, 24, 1L << 30); }
void DetectSize3_Colour_Bands(benchmark::State& state) { Run(state, 24, kBandLines); }

} // namespace

BENCHMARK(DetectSize3_Gray_Page)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DetectSize3_Gray_Bands)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DetectSize3_Colour_Page)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DetectSize3_Colour_Bands)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DetectSlantAndSize_Gray_Bands)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DetectSlantAndSize2_Uniform_Gray_Bands)->UseManualTime()->Unit(benchmark::kMillisecond);
