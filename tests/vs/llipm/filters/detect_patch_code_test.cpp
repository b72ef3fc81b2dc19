// Patch-code step: "none found" on any page, the page untouched, the record
// checked, the band calls not offered; driven the chain's way through the
// band controller.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "llipm/filters/DetectPatchCode.h"
#include "llipm/framework/IPController.h"

using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

// A namespace of the file's own: it builds in one unit with other tests.
namespace detect_patch_code_test {

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

tagPATCHCODEINFO Record() { return tagPATCHCODEINFO{sizeof(tagPATCHCODEINFO), 90, 18, 0xABCD}; }

TEST(DetectPatchCode, AnswersNoneOnAnyPageAndLeavesIt)
{
    for (long spp : {1L, 3L}) {
        CImg page;
        ASSERT_TRUE(page.createImg(16, 8, 8, spp, IMG_ORDER_PIXEL));
        for (unsigned long i = 0; i < Info(page).tImageSize; ++i)
            Info(page).lpImage[i] = static_cast<unsigned char>(i % 2 ? 0 : 255); // bars
        const std::vector<unsigned char> before(Info(page).lpImage, Info(page).lpImage + Info(page).tImageSize);
        tagPATCHCODEINFO info = Record();
        CDetectPatchCode filter;
        ASSERT_EQ(filter.IPInterface(page, &info), RTN_OK);
        EXPECT_EQ(info.uiDetected, PATCHCODE_NONE);
        EXPECT_EQ(info.uiAngle, 90u);
        EXPECT_EQ(info.uiFilter, 18u);
        EXPECT_EQ(std::vector<unsigned char>(Info(page).lpImage, Info(page).lpImage + Info(page).tImageSize), before);
    }
}

TEST(DetectPatchCode, GatheredBandsThroughTheController)
{
    CIPController<CDetectPatchCode> controller;
    tagPATCHCODEINFO info = Record();
    CImg first, last;
    ASSERT_TRUE(first.createImg(8, 4, 8, 1, IMG_ORDER_PIXEL));
    ASSERT_TRUE(last.createImg(8, 4, 8, 1, IMG_ORDER_PIXEL));
    EXPECT_EQ(RunStep(controller, IP_MODE_WHOLE_PAGE, first, &info, IMAGE_STATE_FIRST), RTN_OK);
    ASSERT_EQ(RunStep(controller, IP_MODE_WHOLE_PAGE, last, &info, IMAGE_STATE_LAST), RTN_OK);
    EXPECT_EQ(info.uiDetected, PATCHCODE_NONE);
    EXPECT_EQ(Info(last).lHeight, 8);
}

TEST(DetectPatchCode, RecordsAndBandCalls)
{
    CDetectPatchCode filter;
    CImg page;
    ASSERT_TRUE(page.createImg(4, 4, 8, 1, IMG_ORDER_PIXEL));
    tagPATCHCODEINFO info = Record();
    EXPECT_EQ(filter.setInfo(page, nullptr), RTN_PAR);
    for (unsigned long size : {0UL, 16UL, sizeof(info) - 1, sizeof(info) + 4}) {
        if (size == sizeof(info))
            continue;
        info.ulSize = size;
        EXPECT_EQ(filter.IPInterface(page, &info), RTN_PAR) << size;
        EXPECT_EQ(info.uiDetected, 0xABCDu) << size; // a refused record is not written
    }
    // A refused record is not written by a later IP either.
    EXPECT_EQ(filter.IP(page), RTN_OK);
    EXPECT_EQ(info.uiDetected, 0xABCDu);

    info.ulSize = sizeof(info);
    EXPECT_EQ(filter.setInfoFirst(page, &info), RTN_NOSPT);
    EXPECT_EQ(filter.setInfoMiddle(page, &info), RTN_NOSPT);
    EXPECT_EQ(filter.setInfoLast(page, &info), RTN_NOSPT);
    EXPECT_EQ(filter.IPFirst(page), RTN_NOSPT);
    EXPECT_EQ(filter.IPMiddle(page), RTN_NOSPT);
    EXPECT_EQ(filter.IPLast(page), RTN_NOSPT);
}

} // namespace detect_patch_code_test
