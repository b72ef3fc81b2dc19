// BinFilter and EraseDot, which the binary clean-up filters run on whole
// 1-bit pages, next to their closest leptonica peers on the same page: the
// levelled thickening next to a 3 x 3 dilation, the 3 x 3 pattern smoothing
// next to a 3 x 3 closing, and dot erasing next to dropping the connected
// components that fit in 3 x 3.
#include <benchmark/benchmark.h>

#include "PeerPage.h"
#include "QorIp/QorIp.h"

using namespace qorbench;

namespace {

// Both filters read the page and write a separate destination, so the
// page serves every round unchanged.
struct BinaryPages {
    BinaryPages() : page(LibraryPage(1)), out(page->CreateSameSize()), pix(LeptonicaBinaryPage(*page)) {}
    tagQORIMAGEINFO Src() const { return *page->Info(); }
    tagQORIMAGEINFO Dst() const { return *out->Info(); }

    std::unique_ptr<CImageInfo> page;
    std::unique_ptr<CImageInfo> out;
    PixPtr pix;
};

double FilterPage(const BinaryPages& p, unsigned long mode)
{
    tagQORIMAGEINFO src = p.Src();
    tagQORIMAGEINFO dst = p.Dst();
    tagBINFILTERINFO info{};
    info.ulSize = kBinFilterInfoSize;
    info.ulMode = mode;
    return Timed([&] { benchmark::DoNotOptimize(BinFilter(&dst, &src, &info)); });
}

template <class Peer> double PeerPix(Peer&& peer)
{
    return Timed([&] {
        PixPtr result(peer());
        benchmark::DoNotOptimize(result.get());
    });
}

void BinFilter_Level6_vs_pixDilateBrick(benchmark::State& state)
{
    BinaryPages p;
    AgainstPeer(
        state, "leptonica pixDilateBrick 3x3", [&] { return FilterPage(p, BINFILTER_LEVELLED | 6); },
        [&] { return PeerPix([&] { return pixDilateBrick(nullptr, p.pix.get(), 3, 3); }); });
}
BENCHMARK(BinFilter_Level6_vs_pixDilateBrick)->UseManualTime()->Unit(benchmark::kMillisecond);

void BinFilter_Mode3_vs_pixCloseBrick(benchmark::State& state)
{
    BinaryPages p;
    AgainstPeer(
        state, "leptonica pixCloseBrick 3x3",
        [&] { return FilterPage(p, BINFILTER_FILL_NOTCH | BINFILTER_REMOVE_SPUR); },
        [&] { return PeerPix([&] { return pixCloseBrick(nullptr, p.pix.get(), 3, 3); }); });
}
BENCHMARK(BinFilter_Mode3_vs_pixCloseBrick)->UseManualTime()->Unit(benchmark::kMillisecond);

void EraseDot_vs_pixSelectBySize(benchmark::State& state)
{
    BinaryPages p;
    AgainstPeer(
        state, "leptonica pixSelectBySize 3x3",
        [&] {
            tagQORIMAGEINFO src = p.Src();
            tagQORIMAGEINFO dst = p.Dst();
            tagERASEDOTINFO info{};
            info.ulSize = kEraseDotInfoSize;
            info.ulMode = ERASEDOT_BLACK;
            return Timed([&] { benchmark::DoNotOptimize(EraseDot(&dst, &src, &info)); });
        },
        [&] {
            return PeerPix(
                [&] { return pixSelectBySize(p.pix.get(), 3, 3, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, nullptr); });
        });
}
BENCHMARK(EraseDot_vs_pixSelectBySize)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
