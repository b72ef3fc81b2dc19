// The rotation filter next to OpenCV's cv::rotate (8-bit gray and 24-bit
// colour, quarter and half turns) and leptonica's pixRotate90 (1-bit) on an
// A4 300 dpi page, one thread.  Each side makes a new page per round; our
// round copies the page first (not timed).  Goals, as figures only: within
// 1.5x of the peer for quarter turns, 1.2x for half turns.
#include <benchmark/benchmark.h>

#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "../qorip/PeerPage.h"
#include "FilterPage.h"
#include "llipm/geometry/Rotate90x.h"

using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace qorbench;

namespace {

double TurnCopy(const CImg& page, int degree)
{
    CImg copy(page);
    return Timed([&] { benchmark::DoNotOptimize(CRotate90x::rotate(copy, degree)); });
}

void AgainstCvRotate(benchmark::State& state, long spp, int degree, int code)
{
    cv::setNumThreads(1);
    CImg page = FilterPage(8, spp);
    cv::Mat m = PeerMat(page);
    AgainstPeer(
        state, "OpenCV cv::rotate", [&] { return TurnCopy(page, degree); },
        [&] {
            return Timed([&] {
                cv::Mat turned;
                cv::rotate(m, turned, code);
                benchmark::DoNotOptimize(turned.data);
            });
        });
}

void Rotate90x_Gray90_vs_cvRotate(benchmark::State& s) { AgainstCvRotate(s, 1, 90, cv::ROTATE_90_CLOCKWISE); }
void Rotate90x_Gray270_vs_cvRotate(benchmark::State& s) { AgainstCvRotate(s, 1, 270, cv::ROTATE_90_COUNTERCLOCKWISE); }
void Rotate90x_Gray180_vs_cvRotate(benchmark::State& s) { AgainstCvRotate(s, 1, 180, cv::ROTATE_180); }
void Rotate90x_Color90_vs_cvRotate(benchmark::State& s) { AgainstCvRotate(s, 3, 90, cv::ROTATE_90_CLOCKWISE); }
void Rotate90x_Color270_vs_cvRotate(benchmark::State& s) { AgainstCvRotate(s, 3, 270, cv::ROTATE_90_COUNTERCLOCKWISE); }
void Rotate90x_Color180_vs_cvRotate(benchmark::State& s) { AgainstCvRotate(s, 3, 180, cv::ROTATE_180); }

void Rotate90x_Binary90_vs_pixRotate90(benchmark::State& state)
{
    CImg page = FilterPage(1, 1);
    tagIMAGEINFO& i = Info(page);
    PixPtr pix(pixCreate(i.lWidth, i.lHeight, 1));
    l_uint32* data = pixGetData(pix.get());
    l_int32 wpl = pixGetWpl(pix.get());
    for (long y = 0; y < i.lHeight; ++y)
        for (long x = 0; x < i.lWidth; ++x)
            if (i.lpImage[y * i.lSync + x / 8] & (0x80u >> (x % 8)))
                SET_DATA_BIT(data + y * wpl, x);
    AgainstPeer(
        state, "leptonica pixRotate90", [&] { return TurnCopy(page, 90); },
        [&] {
            return Timed([&] {
                PixPtr turned(pixRotate90(pix.get(), 1));
                benchmark::DoNotOptimize(turned.get());
            });
        });
}

} // namespace

BENCHMARK(Rotate90x_Gray90_vs_cvRotate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Rotate90x_Gray270_vs_cvRotate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Rotate90x_Gray180_vs_cvRotate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Rotate90x_Color90_vs_cvRotate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Rotate90x_Color270_vs_cvRotate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Rotate90x_Color180_vs_cvRotate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Rotate90x_Binary90_vs_pixRotate90)->UseManualTime()->Unit(benchmark::kMillisecond);
