// CEmphasisEdge at level 3 on an A4 300 dpi page, gray and pixel-order
// colour, arriving in 16 bands through a hold-lines controller, next to the
// edge functions called directly on the same page in the same 16 bands (in
// place, the last band with the held lines into a buffer made once), and
// OpenCV's cv::filter2D with the 3 x 3 four-neighbour sharpening kernel
// (per channel on the colour page).  Cutting the page into bands is not
// timed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "AgainstDirect.h"
#include "FilterPage.h"
#include "llipm/filters/EmphasisEdge.h"
#include "llipm/framework/IPController.h"
#include "llipm/framework/QorImageRecord.h"

using namespace Qor::LLiPm;
using namespace qorbench;

namespace {

// Times one sharpening job in three ways, each a lambda that sets up first and returns only the
// time spent inside Timed. The controller run and the direct run take their coefficients from one
// record built by Level3 and their cuts from BandTop, so they work on equal terms. The first owns
// separate band images, the second walks through views of one working copy, and both must go from
// the first band to the last. The OpenCV run takes the page whole.
constexpr long kBands = 16;
constexpr uint32_t kLevel = 3;

// The chain's level-3 coefficients for gray and for colour pages.
struct Coefficients {
    // Both constants below fill this by position, and Level3 passes the first three values to the
    // first threshold, multiplier and divisor and the rest to the second set, so the member order
    // matters.
    int32_t t1, m1, d1, t2, m2, d2;
};
constexpr Coefficients kGray{224, 1, 8, 192, 1, 32};
constexpr Coefficients kColour{255, 1, 16, 192, 1, 32};

CEmphasisEdge::INFO Level3(const Coefficients& c)
{
    CEmphasisEdge::INFO info{};
    info.ulSize = CEmphasisEdge::kInfoSize;
    info.ulLevel = kLevel;
    info.ucUseParameter = 1;
    info.lThreshold1 = c.t1;
    info.lMultiplier1 = c.m1;
    info.lDivisor1 = c.d1;
    info.lThreshold2 = c.t2;
    info.lMultiplier2 = c.m2;
    info.lDivisor2 = c.d2;
    return info;
}

// Multiplying before dividing lets the bands cover the page without gap or overlap, ending exactly
// at the page height. On 3508 lines the tops are 0, 219, 438, 657, 877, so a band has 219 or 220
// lines.
long BandTop(long b) { return kPageHeight * b / kBands; }

// The page's lines [top, top + lines) as an image of its own.
std::unique_ptr<CImg> BandOf(CImg& page, long top, long lines)
{
    tagIMAGEINFO& p = Info(page);
    auto band = std::make_unique<CImg>();
    band->createImg(p.lWidth, lines, p.lSync, p.lBps, p.lSpp, p.ulRGBOrder, p.lXResolution, p.lYResolution);
    // A single copy is enough because the band is created with the page's own line length.
    std::memcpy(Info(*band).lpImage, p.lpImage + top * p.lSync, Info(*band).tImageSize);
    return band;
}

void EdgeBands(benchmark::State& state, long spp, const Coefficients& coefficients)
{
    cv::setNumThreads(1);
    CImg image = FilterPage(8, spp);
    cv::Mat mat = PeerMat(image);
    const CEmphasisEdge::INFO rec = Level3(coefficients);

    bool refused = false;
    auto ours = [&] {
        // Bands and controller are new in each round, so no held lines or changed pixels reach the
        // next one.
        std::vector<std::unique_ptr<CImg>> bands;
        for (long b = 0; b < kBands; ++b)
            bands.push_back(BandOf(image, BandTop(b), BandTop(b + 1) - BandTop(b)));
        CIPController<CEmphasisEdge> controller;
        CEmphasisEdge::INFO r = rec;
        return Timed([&] {
            for (long b = 0; b < kBands; ++b) {
                const tagIMAGESTATE s = b == 0            ? IMAGE_STATE_FIRST
                                        : b == kBands - 1 ? IMAGE_STATE_LAST
                                                          : IMAGE_STATE_MIDDLE;
                // The flag is never cleared, so one refused band in any round still shows after
                // the runs.
                if (RunStep(controller, IP_MODE_HOLD_LINES, *bands[b], &r, s) != RTN_OK)
                    refused = true;
            }
            benchmark::DoNotOptimize(Info(*bands.back()).lpImage);
        });
    };

    const tagIMAGEINFO& g = Info(image);
    std::vector<unsigned char> work(g.tImageSize);
    // Room for the last band and the lines held back before it: with 3508 lines, 219 + 16 = 235
    // lines against the 220 of the last band.
    std::vector<unsigned char> tail(static_cast<std::size_t>(g.lSync * (kPageHeight / kBands + kBands)));
    auto direct = [&] {
        std::memcpy(work.data(), g.lpImage, work.size()); // a fresh page, not timed
        tagQORIMAGEINFO page = QorRecordOf(image);
        page.lpImage = work.data();
        tagEDGEINFO edge{};
        edge.ulSize = kEdgeInfoParamSize;
        edge.ulFunction = kLevel;
        edge.lImageKind = spp == 3 ? EDGE_KIND_PIXEL_COLOR : EDGE_KIND_GRAY;
        edge.ucUseParameter = 1;
        edge.lThreshold1 = rec.lThreshold1;
        edge.lMultiplier1 = rec.lMultiplier1;
        edge.lDivisor1 = rec.lDivisor1;
        edge.lThreshold2 = rec.lThreshold2;
        edge.lMultiplier2 = rec.lMultiplier2;
        edge.lDivisor2 = rec.lDivisor2;
        // Gives a view into work without copying; only the start, height and size differ from the
        // page record.
        auto band = [&](long b) {
            tagQORIMAGEINFO r = page;
            r.lpImage = work.data() + BandTop(b) * page.lSync;
            r.lHeight = BandTop(b + 1) - BandTop(b);
            r.tImageSize = static_cast<unsigned long>(r.lHeight * r.lSync);
            return r;
        };
        return Timed([&] {
            CreateEdgeFuncHandle(&edge);
            for (long b = 0; b + 1 < kBands; ++b) {
                tagQORIMAGEINFO r = band(b);
                if (b == 0)
                    EdgeFuncStartEx(&r, &r, &edge);
                else
                    EdgeFuncContEx(&r, &r, &edge);
            }
            // The last band cannot go in place, since the held lines come out with it. The
            // destination height is therefore the capacity of tail, not the height of the source.
            tagQORIMAGEINFO src = band(kBands - 1);
            tagQORIMAGEINFO last = src;
            last.lpImage = tail.data();
            last.lHeight = static_cast<long>(tail.size()) / page.lSync;
            last.tImageSize = static_cast<unsigned long>(tail.size());
            EdgeFuncFinishEx(&last, &src, &edge);
            ReleaseEdgeFuncHandle(&edge);
            benchmark::DoNotOptimize(tail.data());
        });
    };

    auto peer = [&] {
        // The weights add up to 1, so flat areas keep their value, while a pixel of 100 among four
        // neighbours of 90 becomes 500 - 360 = 140.
        static const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
        return Timed([&] {
            cv::Mat out;
            cv::filter2D(mat, out, -1, kernel);
            benchmark::DoNotOptimize(out.data);
        });
    };
    AgainstDirectAndPeer(state, "OpenCV cv::filter2D 3x3 sharpen", ours, direct, peer);
    if (refused)
        state.SkipWithError("the filter refused a band");
}

void EmphasisEdge16Bands_vs_EdgeFunc_filter2D(benchmark::State& state) { EdgeBands(state, 1, kGray); }
void EmphasisEdgeColour16Bands_vs_EdgeFunc_filter2D(benchmark::State& state) { EdgeBands(state, 3, kColour); }
BENCHMARK(EmphasisEdge16Bands_vs_EdgeFunc_filter2D)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EmphasisEdgeColour16Bands_vs_EdgeFunc_filter2D)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
