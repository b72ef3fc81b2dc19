// The gamma filter next to OpenCV's cv::LUT with the same tables (8-bit gray
// and 24-bit colour, the latter with one curve and with three different
// tables) on an A4 300 dpi page, one thread.  Ours maps the page
// in place; the peer writes into a matrix made once.  Goal, as a figure
// only: within 1.3x of the peer.
#include <benchmark/benchmark.h>

#include <cstring>

#include <opencv2/core.hpp>

#include "FilterPage.h"
#include "llipm/filters/GRC.h"

using namespace Qor::LLiPm;
using namespace qorbench;

namespace {

constexpr unsigned char kNeutral = 128;

// threeTables: colour with a table of its own for each sample (curves
// taken from the record as they stand), else the built neutral curve.
void AgainstCvLut(benchmark::State& state, long spp, bool threeTables = false)
{
    cv::setNumThreads(1);
    CImg page = FilterPage(8, spp);
    cv::Mat src = PeerMat(page);

    CGRC filter;
    filter.setMode(spp == 3 ? COLOR_MODE_COLOR : COLOR_MODE_GRAY, false, false);
    CGRC::INFO info{};
    info.grc.ulSize = kGRCFilterInfoSize;
    info.grc.ucBrightness = kNeutral;
    info.grc.ucContrast = kNeutral;
    if (threeTables) {
        info.grc.ucBrightness = info.grc.ucContrast = 0;
        for (int t = 1; t <= 3; ++t)
            for (int v = 0; v < 256; ++v)
                info.grc.table[t][v] = static_cast<unsigned char>(t == 1 ? 255 - v : t == 2 ? v / 2 : v * v / 255);
    }
    filter.setInfo(page, &info);

    // The peer's table: table 0 for gray, tables 1 to 3 per channel.
    cv::Mat lut(1, 256, spp == 3 ? CV_8UC3 : CV_8UC1);
    for (int v = 0; v < 256; ++v) {
        if (spp == 3)
            lut.at<cv::Vec3b>(0, v) = cv::Vec3b(info.grc.table[1][v], info.grc.table[2][v], info.grc.table[3][v]);
        else
            lut.at<unsigned char>(0, v) = info.grc.table[0][v];
    }
    cv::Mat dst(src.size(), src.type());
    AgainstPeer(
        state, "OpenCV cv::LUT", [&] { return Timed([&] { benchmark::DoNotOptimize(filter.IP(page)); }); },
        [&] {
            return Timed([&] {
                cv::LUT(src, lut, dst);
                benchmark::DoNotOptimize(dst.data);
            });
        });
}

void GRC_Gray_vs_cvLUT(benchmark::State& s) { AgainstCvLut(s, 1); }
void GRC_Color_vs_cvLUT(benchmark::State& s) { AgainstCvLut(s, 3); }
void GRC_ColorThreeTables_vs_cvLUT(benchmark::State& s) { AgainstCvLut(s, 3, true); }

} // namespace

BENCHMARK(GRC_Gray_vs_cvLUT)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GRC_Color_vs_cvLUT)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GRC_ColorThreeTables_vs_cvLUT)->UseManualTime()->Unit(benchmark::kMillisecond);
