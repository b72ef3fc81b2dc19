// CGrayToBinary at method 0 (the fixed slice, 146 at brightness 128) on an
// A4 300 dpi gray page, whole, next to BinalizeRectEx called directly on the
// same page into a 1-bit buffer made once, and OpenCV's cv::threshold.
// The filter allocates its 1-bit page and replaces the gray one; a fresh
// gray page is copied for each round outside the timing.
#include <benchmark/benchmark.h>

#include <vector>

#include <opencv2/imgproc.hpp>

#include "AgainstDirect.h"
#include "FilterPage.h"
#include "llipm/filters/GrayToBinary.h"
#include "llipm/framework/QorImageRecord.h"

using namespace Qor::LLiPm;
using namespace qorbench;

namespace {

constexpr uint32_t kBrightness = 128;
constexpr long kSlice = 146; // the normal table's slice at brightness 128

void GrayToBinary_vs_BinalizeRectEx_cvThreshold(benchmark::State& state)
{
    cv::setNumThreads(1);
    CImg gray = FilterPage(8, 1);
    cv::Mat mat = PeerMat(gray);
    const long lineBytes = (kPageWidth + 7) / 8;
    std::vector<unsigned char> bits(static_cast<std::size_t>(lineBytes * kPageHeight));

    CGrayToBinary filter;
    CGrayToBinary::INFO rec{CGrayToBinary::kInfoSize, 0, kBrightness, 0, 0};
    RTN result = RTN_OK;
    auto ours = [&] {
        CImg page(gray); // not timed
        return Timed([&] {
            result = filter.setInfo(page, &rec);
            if (result == RTN_OK)
                result = filter.IP(page);
            benchmark::DoNotOptimize(result);
        });
    };
    auto direct = [&] {
        tagQORIMAGEINFO src = QorRecordOf(gray);
        tagQORIMAGEINFO dst = src;
        dst.lpImage = bits.data();
        dst.lBps = 1;
        dst.lSync = lineBytes;
        dst.tImageSize = static_cast<unsigned long>(bits.size());
        tagBINFUNCINFO info{};
        info.ulSize = kBinFuncInfoHandleSize;
        info.ulMethod = BINALIZE_SLICE;
        info.lSlice = info.lCurrentSlice = kSlice;
        return Timed([&] {
            BinalizeRectEx(&dst, &src, &info);
            ReleaseBinalizeHandle(&info);
            benchmark::DoNotOptimize(bits.data());
        });
    };
    cv::Mat out;
    auto peer = [&] {
        return Timed([&] {
            // Below the slice is black (255 here): THRESH_BINARY_INV at slice - 1.
            cv::threshold(mat, out, kSlice - 1, 255, cv::THRESH_BINARY_INV);
            benchmark::DoNotOptimize(out.data);
        });
    };
    AgainstDirectAndPeer(state, "OpenCV cv::threshold", ours, direct, peer);
    if (result != RTN_OK)
        state.SkipWithError("the filter refused the page");
}
BENCHMARK(GrayToBinary_vs_BinalizeRectEx_cvThreshold)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
