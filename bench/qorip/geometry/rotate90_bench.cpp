// Rotate90R (text slant turns its 1-bit page with it) next to leptonica's
// pixRotate90 on the same 1-bit page, and next to OpenCV's cv::rotate on the
// same gray page.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "PeerPage.h"

using namespace qorbench;

namespace {

// The turn replaces the held image, so each round turns a fresh copy of the
// page (the copy is not timed).
double TurnCopy(const CImageInfo& page)
{
    CImageInfoPtr p(page.CreateCopy());
    return Timed([&] { benchmark::DoNotOptimize(p.Rotate90R()); });
}

void Rotate90R_Binary_vs_pixRotate90(benchmark::State& state)
{
    cv::setNumThreads(1);
    std::unique_ptr<CImageInfo> page = LibraryPage(1);
    PixPtr pix = LeptonicaBinaryPage(*page);
    AgainstPeer(
        state, "leptonica pixRotate90", [&] { return TurnCopy(*page); },
        [&] {
            return Timed([&] {
                PixPtr turned(pixRotate90(pix.get(), 1));
                benchmark::DoNotOptimize(turned.get());
            });
        });
}
BENCHMARK(Rotate90R_Binary_vs_pixRotate90)->UseManualTime()->Unit(benchmark::kMillisecond);

void Rotate90R_Gray_vs_cvRotate(benchmark::State& state)
{
    cv::setNumThreads(1);
    std::unique_ptr<CImageInfo> page = LibraryPage(8);
    cv::Mat m = OpenCvGrayPage(*page);
    AgainstPeer(
        state, "OpenCV cv::rotate", [&] { return TurnCopy(*page); },
        [&] {
            return Timed([&] {
                cv::Mat turned;
                cv::rotate(m, turned, cv::ROTATE_90_CLOCKWISE);
                benchmark::DoNotOptimize(turned.data);
            });
        });
}
BENCHMARK(Rotate90R_Gray_vs_cvRotate)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
