// ReduceMoire over a whole colour page (command 5), from 300 to 200 dpi on an
// A4 300 dpi page and from 600 to 300 dpi on an A4 600 dpi page, next to
// OpenCV's cv::resize with INTER_AREA to the same size on the same page.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "PeerPage.h"
#include "QorIp/QorIp.h"

using namespace qorbench;

namespace {

struct ColourPage {
    long width;
    long height;
    std::vector<unsigned char> pixels;
};

// The page pattern in three channels, scaled to the page's resolution.
ColourPage MakeColourPage(long dpi)
{
    ColourPage p{kPageWidth * dpi / kPageDpi, kPageHeight * dpi / kPageDpi, {}};
    p.pixels.resize(static_cast<std::size_t>(p.width * p.height * 3));
    unsigned char* q = p.pixels.data();
    for (long y = 0; y < p.height; ++y)
        for (long x = 0; x < p.width; ++x) {
            const unsigned char v = PagePixel(x * kPageDpi / dpi, y * kPageDpi / dpi);
            *q++ = v;
            *q++ = static_cast<unsigned char>(v ^ 0x15);
            *q++ = static_cast<unsigned char>(v - 10);
        }
    return p;
}

tagQORIMAGEINFO Record(unsigned char* pixels, long width, long height, long dpi)
{
    tagQORIMAGEINFO r{};
    r.ulSize = kQorImageInfoSize;
    r.lpImage = pixels;
    r.lWidth = width;
    r.lHeight = height;
    r.lSync = width * 3;
    r.tImageSize = static_cast<unsigned long>(r.lSync * height);
    r.lBps = 8;
    r.lSpp = 3;
    r.lXResolution = r.lYResolution = dpi;
    return r;
}

// The page is overwritten by the horizontal pass, so each round works on a
// fresh copy (the copy is not timed).
void ReduceMoirePage(benchmark::State& state, long inDpi, long outDpi)
{
    const ColourPage page = MakeColourPage(inDpi);
    const long outW = page.width * outDpi / inDpi;
    const long outH = page.height * outDpi / inDpi;
    std::vector<unsigned char> work(page.pixels.size());
    std::vector<unsigned char> out(static_cast<std::size_t>(outW * (outH + 5) * 3));
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), page.pixels.data(), work.size());
        tagQORIMAGEINFO src = Record(work.data(), page.width, page.height, inDpi);
        tagQORIMAGEINFO dst = Record(out.data(), outW, outH + 5, outDpi);
        tagREDUCEMOIREFILTERINFO info{};
        info.ulSize = kReduceMoireFilterInfoSize;
        info.lInXResolution = info.lInYResolution = inDpi;
        info.lOutXResolution = info.lOutYResolution = outDpi;
        info.lInWidth = page.width;
        info.lInHeight = page.height;
        info.lOutWidth = outW;
        info.lOutHeight = outH;
        state.ResumeTiming();
        info.ulCommand = REDUCEMOIRE_CREATE;
        long rc = ReduceMoire(nullptr, nullptr, &info);
        info.ulCommand = REDUCEMOIRE_PAGE;
        rc |= ReduceMoire(&dst, &src, &info);
        info.ulCommand = REDUCEMOIRE_RELEASE;
        rc |= ReduceMoire(nullptr, nullptr, &info);
        if (rc != 0 || dst.lHeight != outH)
            state.SkipWithError("ReduceMoire failed");
        benchmark::DoNotOptimize(out.data());
    }
}

void OpenCvArea(benchmark::State& state, long inDpi, long outDpi)
{
    cv::setNumThreads(1);
    const ColourPage page = MakeColourPage(inDpi);
    cv::Mat in(static_cast<int>(page.height), static_cast<int>(page.width), CV_8UC3,
               const_cast<unsigned char*>(page.pixels.data()));
    const cv::Size size(static_cast<int>(page.width * outDpi / inDpi), static_cast<int>(page.height * outDpi / inDpi));
    cv::Mat out;
    for (auto _ : state) {
        cv::resize(in, out, size, 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(out.data);
    }
}

void ReduceMoire_Colour300To200_QorIp(benchmark::State& s) { ReduceMoirePage(s, 300, 200); }
void ReduceMoire_Colour300To200_OpenCvResizeArea(benchmark::State& s) { OpenCvArea(s, 300, 200); }
void ReduceMoire_Colour600To300_QorIp(benchmark::State& s) { ReduceMoirePage(s, 600, 300); }
void ReduceMoire_Colour600To300_OpenCvResizeArea(benchmark::State& s) { OpenCvArea(s, 600, 300); }

BENCHMARK(ReduceMoire_Colour300To200_QorIp)->Unit(benchmark::kMillisecond);
BENCHMARK(ReduceMoire_Colour300To200_OpenCvResizeArea)->Unit(benchmark::kMillisecond);
BENCHMARK(ReduceMoire_Colour600To300_QorIp)->Unit(benchmark::kMillisecond);
BENCHMARK(ReduceMoire_Colour600To300_OpenCvResizeArea)->Unit(benchmark::kMillisecond);

} // namespace
