// Text direction without the orientation library: one log line per page,
// angle 0, the page untouched; the refusals and the band calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QorIp/core/QorLogger.h"
#include "llipm/geometry/TextImageDirection.h"
#include "support/TempRoot.h"

using Qor::IMG_ORDER_PIXEL;
using Qor::QorLogger;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace text_image_direction_test {

using Bytes = std::vector<unsigned char>;
// Runs the text direction filter on small gray pages and compares its answers, its angle, the page
// bytes and the log file. One test sends the same record twice and reads the log back afterwards.
// The other checks what setInfo and IP refuse, and that the band calls of IP are not supported.
tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }
Bytes Data(CImg& img) { return Bytes(Info(img).lpImage, Info(img).lpImage + Info(img).tImageSize); }

class TextImageDirectionTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves the test early, so no global logger is carried into the next
    // test.
    void TearDown() override { QorLogger::releaseGlobalLogger(); }
};

TEST_F(TextImageDirectionTest, PageKeptAngleZeroOneLogLine)
{
    qortest::TempRoot root;
    qortest::Touch(root("/tmp/LLiPm.log"));
    ASSERT_NE(nullptr, QorLogger::createGlobalLogger("LLiPm.log"));

    CImg page;
    ASSERT_TRUE(page.createImg(5, 3, 8, 1, IMG_ORDER_PIXEL));
    // Neighbouring bytes differ, so a shifted or mirrored page would not compare equal.
    for (unsigned long i = 0; i < Info(page).tImageSize; ++i)
        Info(page).lpImage[i] = static_cast<unsigned char>(i * 11);
    const Bytes before = Data(page);

    CTextImageDirection filter("/opt/Orvane/lib/veltis");
    tagTEXTIMAGEDIRECTIONINFO info{kTextImageDirectionInfoSize, 3, 0, 90};
    EXPECT_EQ(filter.IPInterface(page, &info), RTN_OK);
    EXPECT_EQ(filter.IPInterface(page, &info), RTN_OK);
    EXPECT_EQ(filter.degree(), 0);
    EXPECT_EQ(Data(page), before);
    // Released before the log is read back; TearDown then releases a second time.
    QorLogger::releaseGlobalLogger();
    const std::string line = "CTextImageDirection::openLibrary() Danfe is not linked at this build";
    // Two calls give two equal lines: the message is repeated, not held back after the first.
    EXPECT_EQ((std::vector<std::string>{line, line}), qortest::ReadLines(root("/tmp/LLiPm.log")));
}

TEST_F(TextImageDirectionTest, RefusalsAndBandCalls)
{
    CImg page;
    ASSERT_TRUE(page.createImg(4, 2, 8, 1, IMG_ORDER_PIXEL));
    CTextImageDirection filter(nullptr);
    tagTEXTIMAGEDIRECTIONINFO noLanguage{kTextImageDirectionInfoSize, 0, 0, 0};
    EXPECT_EQ(filter.setInfo(page, &noLanguage), RTN_OK);
    // The record with 0 in its second field passes setInfo and is refused when the page is run.
    EXPECT_EQ(filter.IP(page), RTN_PAR);

    uint32_t longer[5] = {20, 3, 0, 0, 0};
    EXPECT_EQ(filter.setInfo(page, longer), RTN_PAR);
    EXPECT_EQ(filter.setInfo(page, nullptr), RTN_PAR);
    EXPECT_EQ(filter.setInfoFirst(page, nullptr), RTN_PAR);
    // The middle and last calls take a null record, which the first and whole-page calls refuse.
    EXPECT_EQ(filter.setInfoMiddle(page, nullptr), RTN_OK);
    EXPECT_EQ(filter.setInfoLast(page, nullptr), RTN_OK);
    EXPECT_EQ(filter.IPFirst(page), RTN_NOSPT);
    EXPECT_EQ(filter.IPMiddle(page), RTN_NOSPT);
    EXPECT_EQ(filter.IPLast(page), RTN_NOSPT);
}

} // namespace text_image_direction_test
