// The colour-gap filter next to the library's ColorGapCorrect called
// directly, on the same A4 300 dpi colour page, one thread: the whole page
// in place, and the page in 16 bands through a hold-lines controller
// against the library's own band road (a destination per band with room
// for the held-back lines).  What the figure shows is the wrapper's
// reshaping of the bands; goal, as a figure only: at most 1.1x the direct
// call.  The whole page is also set against OpenCV's closest pass, the
// colour classification of every pixel by cv::cvtColor to HSV (the
// corrector classes every pixel through its map, then follows the classes
// down the columns).  Copying the page and cutting the bands is not timed.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "AgainstDirect.h"
#include "FilterPage.h"
#include "QorIp/color/ColorGap.h"
#include "llipm/filters/ColorGapCorrect.h"
#include "llipm/framework/IPController.h"
#include "llipm/framework/QorImageRecord.h"

using namespace Qor::LLiPm;
using namespace qorbench;

namespace {

constexpr int kBands = 16;

// The benchmark page cut into kBands bands of their own buffers.
std::vector<std::unique_ptr<CImg>> CutBands(CImg& page)
{
    const tagIMAGEINFO& info = Info(page);
    std::vector<std::unique_ptr<CImg>> bands;
    for (int b = 0; b < kBands; ++b) {
        const long top = info.lHeight * b / kBands;
        const long lines = info.lHeight * (b + 1) / kBands - top;
        auto band = std::make_unique<CImg>();
        band->createImg(info.lWidth, lines, info.lSync, info.lBps, info.lSpp, info.ulRGBOrder, info.lXResolution,
                        info.lYResolution);
        std::memcpy(Info(*band).lpImage, info.lpImage + top * info.lSync, Info(*band).tImageSize);
        bands.push_back(std::move(band));
    }
    return bands;
}

void ColorGapCorrect_Page_vs_Direct_cvtColorHSV(benchmark::State& state)
{
    cv::setNumThreads(1);
    CImg page = FilterPage(8, 3);
    const cv::Mat mat = PeerMat(page);
    CColorGapCorrect filter;
    tagCOLORGAPCORRECTINFO setting = {kColorGapCorrectInfoSize, 0};
    AgainstDirectAndPeer(
        state, "OpenCV cv::cvtColor RGB to HSV",
        [&] {
            CImg copy(page);
            return Timed([&] { benchmark::DoNotOptimize(filter.IPInterface(copy, &setting)); });
        },
        [&] {
            CImg copy(page);
            tagQORIMAGEINFO rec = QorRecordOf(copy);
            COLORGAPINFO info{};
            info.ulSize = kColorGapInfoSize;
            info.bLastBand = 1;
            return Timed([&] { benchmark::DoNotOptimize(ColorGapCorrect(&rec, &rec, &info)); });
        },
        [&] {
            return Timed([&] {
                cv::Mat hsv;
                cv::cvtColor(mat, hsv, cv::COLOR_RGB2HSV);
                benchmark::DoNotOptimize(hsv.data);
            });
        });
}

void ColorGapCorrect_Bands_vs_Direct(benchmark::State& state)
{
    CImg page = FilterPage(8, 3);
    CIPController<CColorGapCorrect> controller;
    tagCOLORGAPCORRECTINFO setting = {kColorGapCorrectInfoSize, 0};
    AgainstPeer(
        state, "ColorGapCorrect",
        [&] {
            auto bands = CutBands(page);
            return Timed([&] {
                for (int b = 0; b < kBands; ++b) {
                    const tagIMAGESTATE s = b == 0            ? IMAGE_STATE_FIRST
                                            : b + 1 == kBands ? IMAGE_STATE_LAST
                                                              : IMAGE_STATE_MIDDLE;
                    benchmark::DoNotOptimize(RunStep(controller, IP_MODE_HOLD_LINES2, *bands[b], &setting, s));
                }
            });
        },
        [&] {
            auto bands = CutBands(page);
            // One destination with room for the largest band and the lines held.
            CImg out;
            out.createImg(kPageWidth, Info(*bands[0]).lHeight + 1 + kColorGapDelayLines, 8, 3, IMG_ORDER_PIXEL,
                          kPageDpi, kPageDpi);
            COLORGAPINFO info{};
            info.ulSize = kColorGapInfoSize;
            const double t = Timed([&] {
                for (int b = 0; b < kBands; ++b) {
                    tagQORIMAGEINFO src = QorRecordOf(*bands[b]);
                    tagQORIMAGEINFO dst = QorRecordOf(out);
                    info.bLastBand = b + 1 == kBands ? 1 : 0;
                    benchmark::DoNotOptimize(ColorGapCorrect(&dst, &src, &info));
                }
            });
            ReleaseColorGapHandle(&info);
            return t;
        });
}

} // namespace

BENCHMARK(ColorGapCorrect_Page_vs_Direct_cvtColorHSV)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ColorGapCorrect_Bands_vs_Direct)->UseManualTime()->Unit(benchmark::kMillisecond);
