// ReduceMoire over a whole colour page (command 5), from 300 to 200 dpi on an
// A4 300 dpi page and from 600 to 300 dpi on an A4 600 dpi page, next to
// OpenCV's cv::resize with INTER_AREA to the same size on the same page,
// with the ratio of the two times.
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

// ReduceMoire over a whole page, next to cv::resize INTER_AREA to the same
// size on the same page.  The page is overwritten by the horizontal pass, so
// each round works on a fresh copy (the copy is not timed).
void ReduceMoire_vs_cvResizeArea(benchmark::State& state, long inDpi, long outDpi)
{
    cv::setNumThreads(1);
    const ColourPage page = MakeColourPage(inDpi);
    const long outW = page.width * outDpi / inDpi;
    const long outH = page.height * outDpi / inDpi;
    std::vector<unsigned char> work(page.pixels.size());
    std::vector<unsigned char> out(static_cast<std::size_t>(outW * (outH + 5) * 3));
    cv::Mat in(static_cast<int>(page.height), static_cast<int>(page.width), CV_8UC3,
               const_cast<unsigned char*>(page.pixels.data()));
    const cv::Size size(static_cast<int>(outW), static_cast<int>(outH));
    AgainstPeer(
        state, "OpenCV cv::resize INTER_AREA",
        [&] {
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
            long rc = 0;
            const double seconds = Timed([&] {
                info.ulCommand = REDUCEMOIRE_CREATE;
                rc = ReduceMoire(nullptr, nullptr, &info);
                info.ulCommand = REDUCEMOIRE_PAGE;
                rc |= ReduceMoire(&dst, &src, &info);
                info.ulCommand = REDUCEMOIRE_RELEASE;
                rc |= ReduceMoire(nullptr, nullptr, &info);
                benchmark::DoNotOptimize(out.data());
            });
            if (rc != 0 || dst.lHeight != outH)
                state.SkipWithError("ReduceMoire failed");
            return seconds;
        },
        [&] {
            cv::Mat reduced;
            return Timed([&] {
                cv::resize(in, reduced, size, 0, 0, cv::INTER_AREA);
                benchmark::DoNotOptimize(reduced.data);
            });
        });
}

void ReduceMoire_Colour300To200_vs_cvResizeArea(benchmark::State& s) { ReduceMoire_vs_cvResizeArea(s, 300, 200); }
void ReduceMoire_Colour600To300_vs_cvResizeArea(benchmark::State& s) { ReduceMoire_vs_cvResizeArea(s, 600, 300); }

BENCHMARK(ReduceMoire_Colour300To200_vs_cvResizeArea)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReduceMoire_Colour600To300_vs_cvResizeArea)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
