// The process-wide pipeline shared by a batch's image thread and the scan
// engine's gamma computation: pages run while another thread asks for gamma
// curves, and every page comes out as it does alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "support/TempRoot.h"
#include "vs/Tamor_LLiPm/ModelEntries.h"
#include "vs/Tamor_LLiPm/ModelPipeline.h"

using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

namespace {

constexpr long kWidth = 64;
constexpr long kHeight = 48;

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// Builds the same 64 x 48 gray page on each call, so two results can differ only through the
// pipeline. The answer is a copy of the output bytes, or an empty vector when the filter left no
// image.
std::vector<unsigned char> RunPage(tagFILTERSIMPLEXINFO& record, tagGRCINFO& gamma)
{
    CImg in, out;
    EXPECT_TRUE(in.createImg(kWidth, kHeight, 8, 1, IMG_ORDER_PIXEL, 300, 300));
    // The product wraps at 256, and since 7 is odd any 256 bytes in a row take each value once; a
    // wrong entry in a gamma curve would show.
    for (unsigned long i = 0; i < Info(in).tImageSize; ++i)
        Info(in).lpImage[i] = static_cast<unsigned char>(i * 7);
    gamma.ucBrightness = 128;
    gamma.ucContrast = 128;
    EXPECT_EQ(RTN_OK, FilterSimplex(out, in, &record));
    if (out.isNull())
        return {};
    return std::vector<unsigned char>(Info(out).lpImage, Info(out).lpImage + Info(out).tImageSize);
}

TEST(ModelEntriesMt, GammaWhilePagesRun)
{
    qortest::TempRoot root;
    tagPROCESSMODEINFO collected{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_COLLECTED};
    tagGRCINFO pageGamma{};
    pageGamma.ulSize = sizeof pageGamma;
    tagFILTERSIMPLEXINFO record{};
    record.ulSize = sizeof record;
    for (tagIMAGEINFO* i : {&record.input_image, &record.output_image}) {
        i->ulSize = sizeof(tagIMAGEINFO);
        i->lWidth = kWidth;
        i->lHeight = kHeight;
        i->lBps = 8;
        i->lSpp = 1;
        i->lXResolution = i->lYResolution = 300;
    }
    record.normal_filter_info.ulSize = kNormalFilterInfoV5;
    // The record points at pageGamma, the same object that RunPage receives, so the brightness
    // written there reaches the filter.
    record.normal_filter_info.pGRCInfo = &pageGamma;
    record.special_filter_info.ulSize = sizeof(tagSPECIALFILTERINFO);
    record.special_filter_info.pProcessModeInfo = &collected;

    const std::vector<unsigned char> alone = RunPage(record, pageGamma);
    // Two empty pages would compare equal below and prove nothing.
    ASSERT_FALSE(alone.empty());

    std::atomic<bool> done{false};
    // Asks for 200 and 90 where the pages use 128 and 128, so settings leaking between threads
    // would change a page.
    std::thread gamma([&] {
        while (!done.load()) {
            tagGRCINFO curve{};
            curve.ulSize = sizeof curve;
            curve.ucBrightness = 200;
            curve.ucContrast = 90;
            CImg empty;
            LLiPm_GRC(empty, &curve, COLOR_MODE_COLOR, false);
        }
    });
    // EXPECT lets the loop finish after a mismatch; leaving before the join would destroy a
    // running thread and terminate the program.
    for (int page = 0; page < 20; ++page)
        EXPECT_EQ(alone, RunPage(record, pageGamma)) << page;
    done.store(true);
    gamma.join();
}

} // namespace
