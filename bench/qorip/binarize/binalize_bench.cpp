// Binarisation of an A4 300 dpi gray page as the gray-to-binary filter runs
// it (handle form, unpadded 1-bit destination), whole and in 16 bands: the
// fixed slice next to leptonica's pixThresholdToBinary and OpenCV's
// cv::threshold, error diffusion next to leptonica's pixDitherToBinary.
#include <algorithm>
#include <cstring>

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "PeerPage.h"
#include "QorIp/core/CpuFeatures.h"
#include "QorIp/QorIp.h"

using namespace qorbench;

namespace {

constexpr long kBands = 16;
constexpr long kSlice = 146; // the normal table's slice at brightness 128

// The page's gray lines, unpadded, and a 1-bit page of whole bytes.
struct Pages {
    Pages()
        : gray(kPageWidth, kPageWidth, kPageHeight, 8, 1, 0),
          binary(kPageWidth, (kPageWidth + 7) / 8, kPageHeight, 1, 1, 0)
    {
        std::unique_ptr<CImageInfo> padded = LibraryPage(8);
        for (long y = 0; y < kPageHeight; ++y)
            std::memcpy(gray.Info()->lpImage + y * kPageWidth, padded->Info()->lpImage + y * padded->Info()->lSync,
                        static_cast<std::size_t>(kPageWidth));
        gray.Info()->lXResolution = gray.Info()->lYResolution = kPageDpi;
        lept = LeptonicaGrayPage(gray);
        mat = OpenCvGrayPage(gray);
    }
    CImageInfo gray;
    CImageInfo binary;
    PixPtr lept;
    cv::Mat mat;
};

Pages& ThePages()
{
    static Pages pages;
    return pages;
}

// Line y .. y + n - 1 of an image as a record of its own.
tagQORIMAGEINFO BandOf(const tagQORIMAGEINFO& page, long y, long n)
{
    tagQORIMAGEINFO band = page;
    band.lpImage = page.lpImage + y * page.lSync;
    band.lHeight = n;
    band.tImageSize = static_cast<unsigned long>(page.lSync * n);
    return band;
}

// One page through one handle, in `bands` bands.
double BinalizePage(unsigned long method, long bands)
{
    Pages& p = ThePages();
    tagBINFUNCINFO info{};
    info.ulSize = kBinFuncInfoHandleSize;
    info.ulMethod = method;
    info.lSlice = info.lCurrentSlice = kSlice;
    const long step = (kPageHeight + bands - 1) / bands;
    double t = Timed([&] {
        for (long y = 0; y < kPageHeight; y += step) {
            const long n = std::min(step, kPageHeight - y);
            tagQORIMAGEINFO src = BandOf(*p.gray.Info(), y, n);
            tagQORIMAGEINFO dst = BandOf(*p.binary.Info(), y, n);
            BinalizeRectEx(&dst, &src, &info);
        }
        ReleaseBinalizeHandle(&info);
    });
    benchmark::DoNotOptimize(p.binary.Info()->lpImage);
    return t;
}

double LeptonicaThreshold()
{
    return Timed([] {
        PixPtr out(pixThresholdToBinary(ThePages().lept.get(), kSlice));
        benchmark::DoNotOptimize(out.get());
    });
}

double OpenCvThreshold()
{
    cv::Mat out;
    return Timed([&] {
        // Below the slice is black (255 here): THRESH_BINARY_INV at slice - 1.
        cv::threshold(ThePages().mat, out, kSlice - 1, 255, cv::THRESH_BINARY_INV);
        benchmark::DoNotOptimize(out.data);
    });
}

double LeptonicaDither()
{
    return Timed([] {
        PixPtr out(pixDitherToBinary(ThePages().lept.get()));
        benchmark::DoNotOptimize(out.get());
    });
}

class Forms {
public:
    explicit Forms(bool plain) { Qor::Ip::IpForcePlainFormsForTest(plain); }
    ~Forms() { Qor::Ip::IpForcePlainFormsForTest(false); }
};

// range(0): bands (1 or 16); range(1): 1 for the plain form.
void WholeAndBandedBothForms(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"bands", "plain"});
    for (long plain : {0L, 1L})
        for (long bands : {1L, kBands})
            b->Args({bands, plain});
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

void FixedSlice_vs_pixThresholdToBinary(benchmark::State& state)
{
    Forms forms(state.range(1) != 0);
    AgainstPeer(
        state, "leptonica pixThresholdToBinary", [&] { return BinalizePage(BINALIZE_SLICE, state.range(0)); },
        LeptonicaThreshold);
}
BENCHMARK(FixedSlice_vs_pixThresholdToBinary)->Apply(WholeAndBandedBothForms);

void FixedSlice_vs_cvThreshold(benchmark::State& state)
{
    cv::setNumThreads(1);
    Forms forms(state.range(1) != 0);
    AgainstPeer(
        state, "OpenCV cv::threshold", [&] { return BinalizePage(BINALIZE_SLICE, state.range(0)); }, OpenCvThreshold);
}
BENCHMARK(FixedSlice_vs_cvThreshold)->Apply(WholeAndBandedBothForms);

void ErrorDiffusion_vs_pixDitherToBinary(benchmark::State& state)
{
    AgainstPeer(
        state, "leptonica pixDitherToBinary", [&] { return BinalizePage(BINALIZE_ERROR_DIFFUSION, state.range(0)); },
        LeptonicaDither);
}
BENCHMARK(ErrorDiffusion_vs_pixDitherToBinary)
    ->ArgNames({"bands"})
    ->Arg(1)
    ->Arg(kBands)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
