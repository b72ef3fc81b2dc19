// The opening of the gray decision (erosion then dilation over a 5 x 5
// window) on the one-bit map of an A4 300 dpi page, next to OpenCV's
// cv::morphologyEx MORPH_OPEN with the same 5 x 5 rectangle on the same map
// as bytes (0 or 255).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "PeerPage.h"
#include "QorIp/classify/DetectGrayFunctions.h"

using namespace qorbench;

namespace {

constexpr long kOpenRadius = 2;

// Pixels of the page pattern in a band of middle levels: the strokes' mid
// tones and part of the paper, in runs and speckles.
bool Flagged(long x, long y)
{
    const unsigned char v = PagePixel(x, y);
    return (v >= 30 && v < 50) || (v >= 200 && v < 230);
}

void DetectGrayOpen_vs_cvMorphologyOpen(benchmark::State& state)
{
    cv::setNumThreads(1);
    const long bpl = (kPageWidth + 7) / 8;
    std::vector<unsigned char> bits(static_cast<std::size_t>(bpl * kPageHeight), 0);
    cv::Mat mask(static_cast<int>(kPageHeight), static_cast<int>(kPageWidth), CV_8UC1, cv::Scalar(0));
    for (long y = 0; y < kPageHeight; ++y)
        for (long x = 0; x < kPageWidth; ++x)
            if (Flagged(x, y)) {
                bits[static_cast<std::size_t>(y * bpl + x / 8)] |= static_cast<unsigned char>(0x80u >> (x % 8));
                mask.at<unsigned char>(static_cast<int>(y), static_cast<int>(x)) = 255;
            }
    const cv::Mat window =
        cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * kOpenRadius + 1, 2 * kOpenRadius + 1));
    std::vector<unsigned char> work(bits.size());
    AgainstPeer(
        state, "OpenCV cv::morphologyEx MORPH_OPEN 5x5",
        [&] {
            std::memcpy(work.data(), bits.data(), work.size());
            return Timed([&] {
                long rc =
                    DetectGray_FunctionSpace::CompressWnd(work.data(), bpl, kPageHeight, kOpenRadius, kOpenRadius);
                rc |= DetectGray_FunctionSpace::ExtendWnd(work.data(), bpl, kPageHeight, kOpenRadius, kOpenRadius);
                if (rc != 0)
                    state.SkipWithError("opening failed");
                benchmark::DoNotOptimize(work.data());
            });
        },
        [&] {
            cv::Mat out;
            return Timed([&] {
                cv::morphologyEx(mask, out, cv::MORPH_OPEN, window);
                benchmark::DoNotOptimize(out.data);
            });
        });
}
BENCHMARK(DetectGrayOpen_vs_cvMorphologyOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
