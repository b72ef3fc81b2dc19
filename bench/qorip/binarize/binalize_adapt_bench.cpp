// The whole-page binarisations of the gray-to-binary filter's other roads,
// on an A4 gray page at 300 and 600 dpi (unpadded lines, handle form, one
// band): the adaptive-region method next to leptonica's pixSauvolaBinarize
// and OpenCV's cv::adaptiveThreshold (both local-mean slices), SSE2 and
// plain; the cubic double resolution at 300 dpi next to leptonica's
// pixScaleGray2xLIThresh (linear doubling with a slice).
#include <cstring>
#include <map>

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "PeerPage.h"
#include "QorIp/core/CpuFeatures.h"
#include "QorIp/QorIp.h"

using namespace qorbench;

namespace {

constexpr long kVardexSlice = 112; // 255 - the text table's 143 at brightness 128
constexpr long kContrast = 128;
constexpr long kDoubleSlice = 146; // the normal table's slice at brightness 128

// The A4 page at 300 dpi times scale, each source pixel repeated.
struct GrayPage {
    explicit GrayPage(long scale)
        : width(kPageWidth * scale), height(kPageHeight * scale), gray(width, width, height, 8, 1, 0)
    {
        for (long y = 0; y < height; ++y)
            for (long x = 0; x < width; ++x)
                gray.Info()->lpImage[y * width + x] = PagePixel(x / scale, y / scale);
        gray.Info()->lXResolution = gray.Info()->lYResolution = kPageDpi * scale;
        lept = LeptonicaGrayPage(gray);
        mat = OpenCvGrayPage(gray);
    }
    long width;
    long height;
    CImageInfo gray;
    PixPtr lept;
    cv::Mat mat;
};

GrayPage& ThePage(long dpi)
{
    static std::map<long, std::unique_ptr<GrayPage>> pages;
    std::unique_ptr<GrayPage>& p = pages[dpi];
    if (!p)
        p = std::make_unique<GrayPage>(dpi / kPageDpi);
    return *p;
}

// One page through a fresh handle into a 1-bit page of scale times its size.
double Binalize(GrayPage& p, unsigned long method, long slice, long current, long scale)
{
    CImageInfo binary(p.width * scale, (p.width * scale + 7) / 8, p.height * scale, 1, 1, 0);
    tagBINFUNCINFO info{};
    info.ulSize = kBinFuncInfoHandleSize;
    info.ulMethod = method;
    info.lSlice = slice;
    info.lCurrentSlice = current;
    const double t = Timed([&] {
        BinalizeRectEx(binary.Info(), p.gray.Info(), &info);
        ReleaseBinalizeHandle(&info);
    });
    benchmark::DoNotOptimize(binary.Info()->lpImage);
    return t;
}

class Forms {
public:
    explicit Forms(bool plain) { Qor::Ip::IpForcePlainFormsForTest(plain); }
    ~Forms() { Qor::Ip::IpForcePlainFormsForTest(false); }
};

void Forms300(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"dpi", "plain"})->Args({300, 0})->Args({300, 1});
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

// A 600 dpi page takes seconds through the peers: one round is a figure.
void Forms600(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"dpi", "plain"})->Args({600, 0})->Args({600, 1});
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void AdaptRegion_vs_pixSauvolaBinarize(benchmark::State& state)
{
    GrayPage& p = ThePage(state.range(0));
    Forms forms(state.range(1) != 0);
    AgainstPeer(
        state, "leptonica pixSauvolaBinarize",
        [&] { return Binalize(p, BINALIZE_ADAPT_REGION, kVardexSlice, kContrast, 1); },
        [&] {
            return Timed([&] {
                PIX* out = nullptr;
                pixSauvolaBinarize(p.lept.get(), 7, 0.34f, 1, nullptr, nullptr, nullptr, &out);
                PixPtr owned(out);
                benchmark::DoNotOptimize(owned.get());
            });
        });
}
BENCHMARK(AdaptRegion_vs_pixSauvolaBinarize)->Apply(Forms300);
BENCHMARK(AdaptRegion_vs_pixSauvolaBinarize)->Apply(Forms600);

void AdaptRegion_vs_cvAdaptiveThreshold(benchmark::State& state)
{
    cv::setNumThreads(1);
    GrayPage& p = ThePage(state.range(0));
    Forms forms(state.range(1) != 0);
    cv::Mat out;
    AgainstPeer(
        state, "OpenCV cv::adaptiveThreshold",
        [&] { return Binalize(p, BINALIZE_ADAPT_REGION, kVardexSlice, kContrast, 1); },
        [&] {
            return Timed([&] {
                cv::adaptiveThreshold(p.mat, out, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 15, 10);
                benchmark::DoNotOptimize(out.data);
            });
        });
}
BENCHMARK(AdaptRegion_vs_cvAdaptiveThreshold)->Apply(Forms300);
BENCHMARK(AdaptRegion_vs_cvAdaptiveThreshold)->Apply(Forms600);

void DoubleCubic_vs_pixScaleGray2xLIThresh(benchmark::State& state)
{
    GrayPage& p = ThePage(kPageDpi);
    AgainstPeer(
        state, "leptonica pixScaleGray2xLIThresh",
        [&] { return Binalize(p, BINALIZE_DOUBLE_CUBIC, kDoubleSlice, kDoubleSlice, 2); },
        [&] {
            return Timed([&] {
                PixPtr out(pixScaleGray2xLIThresh(p.lept.get(), kDoubleSlice));
                benchmark::DoNotOptimize(out.get());
            });
        });
}
BENCHMARK(DoubleCubic_vs_pixScaleGray2xLIThresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
