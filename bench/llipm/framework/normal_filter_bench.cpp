// The generic chain's own cost on the black-and-white road: gamma with the
// binary curve, edge emphasis level 3 and binarisation method 0 on an A4
// 300 dpi gray page, whole and in 16 bands, run through the chain, next to
// the same three filters called directly on the same page in the same run.
// The chain adds its step conditions, the controllers and the log calls,
// and no page copy.  Goal, as a figure only: at most 1.05x the direct calls.
// Making the page and cutting the bands are not timed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "FilterPage.h"
#include "llipm/filters/EmphasisEdge.h"
#include "llipm/filters/GRC.h"
#include "llipm/filters/GrayToBinary.h"
#include "llipm/framework/NormalFilter.h"

using namespace Qor::LLiPm;
using namespace qorbench;

namespace {

constexpr unsigned char kNeutral = 128;
constexpr int kBands = 16;

// The chain with the model pipeline's steps passing.
class Chain : public CNormalFilter {
public:
    const char* getName() const override { return "BenchChain"; }
    RTN IP(CImg&) override { return RTN_NOSPT; }
    RTN IPFirst(CImg&) override { return RTN_NOSPT; }
    RTN IPMiddle(CImg&) override { return RTN_NOSPT; }
    RTN IPLast(CImg&) override { return RTN_NOSPT; }
    RTN execDetectColorOrGray(CImg&, tagSIDE, tagIMAGESTATE) override { return RTN_OK; }
    RTN execResolutionConvertNormal(CImg&, tagSIDE, tagIMAGESTATE) override { return RTN_OK; }
    RTN execResolutionConvertWithReduceMoire(CImg&, tagSIDE, tagIMAGESTATE) override { return RTN_OK; }
    RTN execSkewCorrection(CImg&, tagSIDE, tagIMAGESTATE) override { return RTN_OK; }
    RTN execAutoSize(CImg&, tagSIDE, tagIMAGESTATE) override { return RTN_OK; }
};

// The user's settings of the road.
struct Road {
    tagGRCINFO curve{};
    tagEMPHASISEDGEINFO edge{kEmphasisEdgeSettingSize, 3};
    tagGRAYTOBINARYINFO binary{kGrayToBinarySettingSize, 0, 128, 0};
    tagNORMALFILTERDUPLEXINFO record{};

    Road()
    {
        curve.ulSize = sizeof curve;
        curve.ucBrightness = kNeutral;
        curve.ucContrast = kNeutral;
        tagNORMALFILTERINFO s{};
        s.ulSize = kNormalFilterInfoV5;
        s.pGRCInfo = &curve;
        s.pEmphasisEdgeInfo = &edge;
        s.pGrayToBinaryInfo = &binary;
        record.ulSize = sizeof record;
        record.output_image.lBps = 1;
        record.output_image.lSpp = 1;
        record.normal_filter_info_front = s;
        record.normal_filter_info_back = s;
    }
};

// The page whole (bands 1) or cut into bands, each with its own buffer.
std::vector<CImg> Pieces(const CImg& page, int bands)
{
    const tagIMAGEINFO& p = *static_cast<const tagIMAGEINFO*>(page);
    std::vector<CImg> out(static_cast<std::size_t>(bands));
    for (int b = 0; b < bands; ++b) {
        const long top = p.lHeight * b / bands;
        const long lines = p.lHeight * (b + 1) / bands - top;
        out[b].createImg(p.lWidth, lines, p.lSync, 8, 1, IMG_ORDER_PIXEL, p.lXResolution, p.lYResolution);
        std::memcpy(Info(out[b]).lpImage, p.lpImage + top * p.lSync, static_cast<std::size_t>(lines * p.lSync));
    }
    return out;
}

tagIMAGESTATE StateOf(int b, int bands)
{
    if (bands == 1)
        return IMAGE_STATE_PAGE;
    return b == 0 ? IMAGE_STATE_FIRST : b + 1 == bands ? IMAGE_STATE_LAST : IMAGE_STATE_MIDDLE;
}

// The three filters as a caller without the chain would run them.
class Direct {
public:
    explicit Direct(const Road& road)
    {
        m_grcInfo.grc = road.curve;
        m_grcInfo.grc.ulSize = kGRCFilterInfoSize;
        m_edgeInfo.ulSize = CEmphasisEdge::kInfoSize;
        m_edgeInfo.ulLevel = 3;
        m_edgeInfo.ucUseParameter = 1;
        m_edgeInfo.lThreshold1 = 224; // the gray coefficients of level 3
        m_edgeInfo.lMultiplier1 = 1;
        m_edgeInfo.lDivisor1 = 8;
        m_edgeInfo.lThreshold2 = 192;
        m_edgeInfo.lMultiplier2 = 1;
        m_edgeInfo.lDivisor2 = 32;
        m_binInfo = {CGrayToBinary::kInfoSize, 0, 128, 0, 0};
        m_grc.setMode(COLOR_MODE_BINARY, false, false);
    }

    void run(CImg& piece, tagIMAGESTATE state)
    {
        switch (state) {
        case IMAGE_STATE_PAGE:
            m_grc.setInfo(piece, &m_grcInfo);
            m_grc.IP(piece);
            m_edge.setInfo(piece, &m_edgeInfo);
            m_edge.IP(piece);
            m_bin.setInfo(piece, &m_binInfo);
            m_bin.IP(piece);
            break;
        case IMAGE_STATE_FIRST:
            m_grc.setInfoFirst(piece, &m_grcInfo);
            m_grc.IPFirst(piece);
            m_edge.setInfoFirst(piece, &m_edgeInfo);
            m_edge.IPFirst(piece);
            m_bin.setInfoFirst(piece, &m_binInfo);
            m_bin.IPFirst(piece);
            break;
        case IMAGE_STATE_MIDDLE:
            m_grc.IPMiddle(piece);
            m_edge.IPMiddle(piece);
            m_bin.IPMiddle(piece);
            break;
        default:
            m_grc.IPLast(piece);
            m_edge.IPLast(piece);
            m_bin.IPLast(piece);
            break;
        }
    }

private:
    CGRC m_grc;
    CGRC::INFO m_grcInfo{};
    CEmphasisEdge m_edge;
    CEmphasisEdge::INFO m_edgeInfo{};
    CGrayToBinary m_bin;
    CGrayToBinary::INFO m_binInfo{};
};

void ChainAgainstDirect(benchmark::State& state, int bands)
{
    const CImg page = FilterPage(8, 1);
    Road road;
    Chain chain;
    CImg none;
    chain.setInfo(none, &road.record);
    Direct direct(road);
    AgainstPeer(
        state, "the three filters called directly",
        [&] {
            std::vector<CImg> pieces = Pieces(page, bands);
            return Timed([&] {
                for (int b = 0; b < bands; ++b)
                    benchmark::DoNotOptimize(chain.execNormalFilter(pieces[b], SIDE_FRONT, StateOf(b, bands)));
            });
        },
        [&] {
            std::vector<CImg> pieces = Pieces(page, bands);
            return Timed([&] {
                for (int b = 0; b < bands; ++b)
                    direct.run(pieces[b], StateOf(b, bands));
                benchmark::ClobberMemory();
            });
        });
}

void NormalFilter_BlackAndWhite_Whole(benchmark::State& s) { ChainAgainstDirect(s, 1); }
void NormalFilter_BlackAndWhite_16Bands(benchmark::State& s) { ChainAgainstDirect(s, kBands); }

} // namespace

BENCHMARK(NormalFilter_BlackAndWhite_Whole)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(NormalFilter_BlackAndWhite_16Bands)->UseManualTime()->Unit(benchmark::kMillisecond);
