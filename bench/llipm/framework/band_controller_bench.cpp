// The band controller's own cost: ten filter steps that do nothing, driven
// through the controller over an A4 300 dpi page (2480 x 3508, 8-bit gray
// and 24-bit colour) that arrives in 16 bands.  One step gathers the bands
// and joins them (the whole-page mode), the others run band by band.  The
// peer is the least any whole-page step must pay: one memcpy of the page
// into a freshly allocated buffer.  Cutting the bands is not timed.  The
// figure is the ratio of the two times, goal at most 1.5; never a gate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "llipm/framework/IPController.h"

namespace {

using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

constexpr long kWidth = 2480;
constexpr long kHeight = 3508;
constexpr long kDpi = 300;
constexpr int kBands = 16;
constexpr int kSteps = 10;
constexpr int kGatheringStep = 4; // the others alternate modes 0 and 3

class NoOpFilter : public CIPBase {
public:
    const char* getName() const override { return "NoOp"; }
    RTN IP(CImg&) override { return RTN_OK; }
    RTN IPFirst(CImg&) override { return RTN_OK; }
    RTN IPMiddle(CImg&) override { return RTN_OK; }
    RTN IPLast(CImg&) override { return RTN_OK; }
    RTN setInfo(CImg&, void*) override { return RTN_OK; }
    RTN setInfoFirst(CImg&, void*) override { return RTN_OK; }
    RTN setInfoMiddle(CImg&, void*) override { return RTN_OK; }
    RTN setInfoLast(CImg&, void*) override { return RTN_OK; }
};

// The page cut into kBands bands of its own buffers, filled with a pattern.
std::vector<std::unique_ptr<CImg>> CutBands(long spp)
{
    std::vector<std::unique_ptr<CImg>> bands;
    for (int b = 0; b < kBands; ++b) {
        long top = kHeight * b / kBands;
        long lines = kHeight * (b + 1) / kBands - top;
        auto band = std::make_unique<CImg>();
        band->createImg(kWidth, lines, 8, spp, Qor::IMG_ORDER_PIXEL, kDpi, kDpi);
        tagIMAGEINFO* info = *band;
        for (unsigned long i = 0; i < info->tImageSize; ++i)
            info->lpImage[i] = static_cast<unsigned char>(i * 31 + top);
        bands.push_back(std::move(band));
    }
    return bands;
}

template <class F> double Seconds(F&& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void ControllerSteps_vs_memcpy(benchmark::State& state)
{
    const long spp = state.range(0);
    std::vector<CIPController<NoOpFilter>> chain(kSteps);
    const unsigned long pageBytes = static_cast<unsigned long>(kWidth * kHeight * spp);
    std::vector<unsigned char> source(pageBytes, 0x5A);
    double ours = 0, peer = 0;
    long rounds = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<CImg>> bands = CutBands(spp);
        double t = Seconds([&] {
            for (int b = 0; b < kBands; ++b) {
                tagIMAGESTATE s = b == 0 ? IMAGE_STATE_FIRST : b == kBands - 1 ? IMAGE_STATE_LAST : IMAGE_STATE_MIDDLE;
                for (int i = 0; i < kSteps; ++i) {
                    long mode = i == kGatheringStep ? IP_MODE_WHOLE_PAGE
                                : i % 2 == 0        ? IP_MODE_BANDS
                                                    : IP_MODE_HOLD_LINES;
                    RunStep(chain[i], mode, *bands[b], nullptr, s);
                }
            }
        });
        benchmark::DoNotOptimize(static_cast<tagIMAGEINFO*>(*bands.back())->lpImage);
        bands.clear();
        double p = Seconds([&] {
            std::unique_ptr<unsigned char[]> copy(new unsigned char[pageBytes]);
            std::memcpy(copy.get(), source.data(), pageBytes);
            benchmark::DoNotOptimize(copy.get());
        });
        state.SetIterationTime(t);
        ours += t;
        peer += p;
        ++rounds;
    }
    if (rounds == 0)
        return;
    state.counters["steps_ms"] = 1e3 * ours / rounds;
    state.counters["memcpy_ms"] = 1e3 * peer / rounds;
    state.counters["steps_vs_memcpy"] = peer > 0 ? ours / peer : 0;
    state.SetLabel(spp == 1 ? "8-bit gray, goal steps_vs_memcpy <= 1.5" : "24-bit colour, goal steps_vs_memcpy <= 1.5");
}
BENCHMARK(ControllerSteps_vs_memcpy)->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
