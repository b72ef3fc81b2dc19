// Rotate90R (text slant turns its 1-bit page with it) next to leptonica's
// pixRotate90 on the same 1-bit page, and next to OpenCV's cv::rotate on the
// same gray page.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "PeerPage.h"

using namespace qorbench;

namespace {

void OneThread()
{
    cv::setNumThreads(1);
}

// The turn replaces the held image; each round turns a copy of the page (the
// copy is not timed).
void Rotate90R_Binary_QorIp(benchmark::State& state)
{
    OneThread();
    std::unique_ptr<CImageInfo> page = LibraryPage(1);
    for (auto _ : state) {
        state.PauseTiming();
        CImageInfoPtr p(page->CreateCopy());
        state.ResumeTiming();
        benchmark::DoNotOptimize(p.Rotate90R());
    }
}
BENCHMARK(Rotate90R_Binary_QorIp)->Unit(benchmark::kMillisecond);

void Rotate90R_Binary_LeptonicaPixRotate90(benchmark::State& state)
{
    OneThread();
    std::unique_ptr<CImageInfo> page = LibraryPage(1);
    PixPtr pix = LeptonicaBinaryPage(*page);
    for (auto _ : state) {
        PixPtr turned(pixRotate90(pix.get(), 1));
        benchmark::DoNotOptimize(turned.get());
    }
}
BENCHMARK(Rotate90R_Binary_LeptonicaPixRotate90)->Unit(benchmark::kMillisecond);

void Rotate90R_Gray_QorIp(benchmark::State& state)
{
    OneThread();
    std::unique_ptr<CImageInfo> page = LibraryPage(8);
    for (auto _ : state) {
        state.PauseTiming();
        CImageInfoPtr p(page->CreateCopy());
        state.ResumeTiming();
        benchmark::DoNotOptimize(p.Rotate90R());
    }
}
BENCHMARK(Rotate90R_Gray_QorIp)->Unit(benchmark::kMillisecond);

void Rotate90R_Gray_OpenCvRotate(benchmark::State& state)
{
    OneThread();
    std::unique_ptr<CImageInfo> page = LibraryPage(8);
    cv::Mat m = OpenCvGrayPage(*page);
    for (auto _ : state) {
        cv::Mat turned;
        cv::rotate(m, turned, cv::ROTATE_90_CLOCKWISE);
        benchmark::DoNotOptimize(turned.data);
    }
}
BENCHMARK(Rotate90R_Gray_OpenCvRotate)->Unit(benchmark::kMillisecond);

} // namespace
