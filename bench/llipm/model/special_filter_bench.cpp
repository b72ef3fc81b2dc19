// The model pipeline's own cost: an A4 300 dpi page, already collected,
// through the process-wide FilterSimplex entry on the default
// black-and-white road (cut-out, gamma, edge emphasis level 3, binarisation
// method 0) and on the colour road (colour-gap correction, cut-out, edge
// emphasis level 3), next to the same filters called directly on the same
// page in the same run.  The pipeline adds its step conditions, the
// controllers, the page making and fixing steps and the record dumps (the
// log is off), and no page copy of its own.  Goal, as a figure only: at
// most 1.05x the direct calls.  Making the page is not timed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "FilterPage.h"
#include "llipm/filters/ColorGapCorrect.h"
#include "llipm/geometry/CutOut.h"
#include "llipm/filters/EmphasisEdge.h"
#include "llipm/filters/GRC.h"
#include "llipm/filters/GrayToBinary.h"
#include "vs/Tamor_LLiPm/ModelEntries.h"

using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;
using namespace qorbench;

namespace {

constexpr unsigned char kNeutral = 128;
constexpr uint32_t kEdgeLevel = 3;

// Edge emphasis level 3 as the generic chain sets it for gray and colour.
struct EdgeCoefficients {
    int32_t t1, m1, d1, t2, m2, d2;
};
constexpr EdgeCoefficients kGrayLevel3{224, 1, 8, 192, 1, 32};
constexpr EdgeCoefficients kColorLevel3{255, 1, 16, 192, 1, 32};

CEmphasisEdge::INFO EdgeRecord(const EdgeCoefficients& c)
{
    CEmphasisEdge::INFO r{};
    r.ulSize = CEmphasisEdge::kInfoSize;
    r.ulLevel = kEdgeLevel;
    r.ucUseParameter = 1;
    r.lThreshold1 = c.t1;
    r.lMultiplier1 = c.m1;
    r.lDivisor1 = c.d1;
    r.lThreshold2 = c.t2;
    r.lMultiplier2 = c.m2;
    r.lDivisor2 = c.d2;
    return r;
}

// The cut-out the pipeline makes of a page whose window is the whole page.
CCutOut::INFO CutOutRecord()
{
    CCutOut::INFO r{};
    r.ulSize = sizeof r;
    r.lSrcWidth = kPageWidth;
    r.lSrcHeight = kPageHeight;
    r.lDstWidth = kPageWidth;
    r.lDstHeight = kPageHeight;
    return r;
}

Qor::tagIMAGEINFO PageInfo(long bps, long spp)
{
    Qor::tagIMAGEINFO i{};
    i.ulSize = sizeof i;
    i.lWidth = kPageWidth;
    i.lHeight = kPageHeight;
    i.lBps = bps;
    i.lSpp = spp;
    i.ulRGBOrder = IMG_ORDER_PIXEL;
    i.lXResolution = kPageDpi;
    i.lYResolution = kPageDpi;
    return i;
}

// The user's settings of a road, as the controller fills them.
struct Road {
    tagGRCINFO curve{};
    tagEMPHASISEDGEINFO edge{kEmphasisEdgeSettingSize, kEdgeLevel};
    tagGRAYTOBINARYINFO binary{kGrayToBinarySettingSize, 0, kNeutral, 0};
    tagCOLORGAPCORRECTSWITCH gapSwitch{sizeof(tagCOLORGAPCORRECTSWITCH)};
    tagPROCESSMODEINFO collected{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_COLLECTED};
    tagFILTERSIMPLEXINFO record{};

    explicit Road(bool colour)
    {
        curve.ulSize = sizeof curve;
        curve.ucBrightness = kNeutral;
        curve.ucContrast = kNeutral;
        const long spp = colour ? 3 : 1;
        record.ulSize = sizeof record;
        record.input_image = PageInfo(8, spp);
        record.output_image = PageInfo(colour ? 8 : 1, spp);
        tagNORMALFILTERINFO& s = record.normal_filter_info;
        s.ulSize = kNormalFilterInfoV5;
        s.pEmphasisEdgeInfo = &edge;
        if (!colour) {
            s.pGRCInfo = &curve;
            s.pGrayToBinaryInfo = &binary;
        }
        tagSPECIALFILTERINFO& m = record.special_filter_info;
        m.ulSize = sizeof m;
        m.pProcessModeInfo = &collected;
        if (colour)
            m.pColorGapCorrectInfo = &gapSwitch;
    }
};

// A whole-page filter with its record, as a caller without the pipeline
// would run it.
struct Step {
    CIPBase* filter;
    void* record;
};

double RunDirect(const std::vector<Step>& steps, CImg& page)
{
    return Timed([&] {
        for (const Step& s : steps)
            benchmark::DoNotOptimize(s.filter->IPInterface(page, s.record));
        benchmark::ClobberMemory();
    });
}

void PipelineAgainstDirect(benchmark::State& state, bool colour, const std::vector<Step>& steps)
{
    const long spp = colour ? 3 : 1;
    const CImg page = FilterPage(8, spp);
    Road road(colour);
    // Both roads must give the same page, or the figures compare nothing.
    {
        CImg in(page), out, direct(page);
        RunDirect(steps, direct);
        if (FilterSimplex(out, in, &road.record) != RTN_OK || out.isNull() || direct.isNull() ||
            Info(out).tImageSize != Info(direct).tImageSize ||
            std::memcmp(Info(out).lpImage, Info(direct).lpImage, Info(out).tImageSize) != 0) {
            state.SkipWithError("the pipeline and the direct filters give different pages");
            return;
        }
    }
    AgainstPeer(
        state, "the same filters called directly",
        [&] {
            CImg in(page), out;
            return Timed([&] { benchmark::DoNotOptimize(FilterSimplex(out, in, &road.record)); });
        },
        [&] {
            CImg in(page);
            return RunDirect(steps, in);
        });
}

void SpecialFilter_BlackAndWhite(benchmark::State& s)
{
    CCutOut cutOut;
    CCutOut::INFO cutOutInfo = CutOutRecord();
    CGRC grc;
    grc.setMode(COLOR_MODE_BINARY, false, false);
    CGRC::INFO grcInfo{};
    grcInfo.grc.ulSize = kGRCFilterInfoSize;
    grcInfo.grc.ucBrightness = kNeutral;
    grcInfo.grc.ucContrast = kNeutral;
    CEmphasisEdge edge;
    CEmphasisEdge::INFO edgeInfo = EdgeRecord(kGrayLevel3);
    CGrayToBinary binary;
    CGrayToBinary::INFO binaryInfo{CGrayToBinary::kInfoSize, 0, kNeutral, 0, 0};
    PipelineAgainstDirect(s, false,
                          {{&cutOut, &cutOutInfo}, {&grc, &grcInfo}, {&edge, &edgeInfo}, {&binary, &binaryInfo}});
}

void SpecialFilter_Colour(benchmark::State& s)
{
    CColorGapCorrect gap;
    tagCOLORGAPCORRECTINFO gapInfo{kColorGapCorrectInfoSize, 0};
    CCutOut cutOut;
    CCutOut::INFO cutOutInfo = CutOutRecord();
    CEmphasisEdge edge;
    CEmphasisEdge::INFO edgeInfo = EdgeRecord(kColorLevel3);
    PipelineAgainstDirect(s, true, {{&gap, &gapInfo}, {&cutOut, &cutOutInfo}, {&edge, &edgeInfo}});
}

} // namespace

BENCHMARK(SpecialFilter_BlackAndWhite)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SpecialFilter_Colour)->UseManualTime()->Unit(benchmark::kMillisecond);
