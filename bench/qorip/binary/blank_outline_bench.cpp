// The blank-page black count of an A4 300 dpi 1-bit page next to
// leptonica's pixCountPixels (the same set-bit count), its edge counts
// next to leptonica's shifted exclusive or and count, and the outline of
// that page next to OpenCV's cv::findContours (outer contours of the
// paper, chains simplified) over the same pixels as bytes.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <utility>

#include "PeerPage.h"
#include "QorIp/QorIp.h"

using namespace qorbench;

namespace {

// The page in both forms and leptonica's byte table of set bits.
struct CountPages {
    CountPages() : page(LibraryPage(1)), pix(LeptonicaBinaryPage(*page)), tab(makePixelSumTab8()) {}
    ~CountPages() { LEPT_FREE(tab); }
    CountPages(const CountPages&) = delete;
    CountPages& operator=(const CountPages&) = delete;

    std::unique_ptr<CImageInfo> page;
    PixPtr pix;
    l_int32* tab;
};

double BlankTest(const CountPages& p, unsigned long size, unsigned long mode)
{
    tagBITNUMRATIOINFO info{};
    info.ulSize = size;
    info.ulThreshold = 5;
    info.ulMode = mode;
    return Timed([&] { benchmark::DoNotOptimize(IsBlankPageEx2(p.page->Info(), &info)); });
}

void IsBlankPageEx2_BlackCount_vs_pixCountPixels(benchmark::State& state)
{
    CountPages p;
    AgainstPeer(
        state, "leptonica pixCountPixels", [&] { return BlankTest(p, kBitNumRatioInfoEdgesSize, 0); },
        [&] {
            l_int32 count = 0;
            return Timed([&] {
                pixCountPixels(p.pix.get(), &count, p.tab);
                benchmark::DoNotOptimize(count);
            });
        });
}
BENCHMARK(IsBlankPageEx2_BlackCount_vs_pixCountPixels)->UseManualTime()->Unit(benchmark::kMillisecond);

// The edges of the whole page as leptonica counts them: the set bits of
// the page against itself one pixel to the left and one line up, with a
// translation, an exclusive or and a count each way.
double LeptonicaEdges(const CountPages& p)
{
    return Timed([&] {
        l_int32 total = 0;
        for (const auto& [dx, dy] : {std::pair<l_int32, l_int32>{-1, 0}, {0, -1}}) {
            PixPtr moved(pixTranslate(nullptr, p.pix.get(), dx, dy, L_BRING_IN_WHITE));
            PixPtr edges(pixXor(nullptr, p.pix.get(), moved.get()));
            l_int32 count = 0;
            pixCountPixels(edges.get(), &count, p.tab);
            total += count;
        }
        benchmark::DoNotOptimize(total);
    });
}

constexpr char kEdgePeer[] = "leptonica pixTranslate + pixXor + pixCountPixels";

void CountEdge_Binary_vs_pixXorCount(benchmark::State& state)
{
    CountPages p;
    AgainstPeer(
        state, kEdgePeer,
        [&] {
            tagCOUNT_EDGE_INFO info{};
            info.ulSize = kCountEdgeInfoSize;
            info.lRight = p.page->Info()->lWidth;
            info.lBottom = p.page->Info()->lHeight;
            return Timed([&] { benchmark::DoNotOptimize(CountEdge(p.page->Info(), &info)); });
        },
        [&] { return LeptonicaEdges(p); });
}
BENCHMARK(CountEdge_Binary_vs_pixXorCount)->UseManualTime()->Unit(benchmark::kMillisecond);

// The blank-page test of the scan chain: edges with the frame left out.
void IsBlankPageEx2_FrameEdges_vs_pixXorCount(benchmark::State& state)
{
    CountPages p;
    AgainstPeer(
        state, kEdgePeer, [&] { return BlankTest(p, kBitNumRatioInfoSize, BITNUM_MODE_EDGES | BITNUM_MODE_FRAME); },
        [&] { return LeptonicaEdges(p); });
}
BENCHMARK(IsBlankPageEx2_FrameEdges_vs_pixXorCount)->UseManualTime()->Unit(benchmark::kMillisecond);

void DetectOutlineBin_vs_cvFindContours(benchmark::State& state)
{
    cv::setNumThreads(1);
    auto page = LibraryPage(1);
    // The paper (0-bits) as 255, the ink as 0.
    const tagQORIMAGEINFO* r = page->Info();
    cv::Mat paper(static_cast<int>(r->lHeight), static_cast<int>(r->lWidth), CV_8UC1);
    for (long y = 0; y < r->lHeight; ++y)
        for (long x = 0; x < r->lWidth; ++x)
            paper.at<uchar>(static_cast<int>(y), static_cast<int>(x)) =
                (r->lpImage[y * r->lSync + x / 8] & (0x80u >> (x % 8))) != 0 ? 0 : 255;
    AgainstPeer(
        state, "OpenCV cv::findContours",
        [&] {
            tagDETOUTLINEINFO info{};
            info.ulSize = kDetOutlineInfoSize;
            const double t = Timed([&] { benchmark::DoNotOptimize(DetectOutlineBin(page->Info(), &info)); });
            ReleaseOutline(&info);
            return t;
        },
        [&] {
            std::vector<std::vector<cv::Point>> contours;
            return Timed([&] {
                cv::findContours(paper, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
                benchmark::DoNotOptimize(contours.data());
            });
        });
}
BENCHMARK(DetectOutlineBin_vs_cvFindContours)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
