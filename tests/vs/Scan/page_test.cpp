// The page handed to the caller: fields read from its image, and its end.
#include <gtest/gtest.h>

#include "ScanLog.h"
#include "vs/Image/Img.h"
#include "vs/Scan/Page.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace page_test {

using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;

namespace {
using PageTest = qortest::ScanLogTest;
} // namespace

TEST_F(PageTest, ReadsThePixelImage)
{
    auto* img = new CImg;
    ASSERT_TRUE(img->createImg(100, 20, 304, 8, 3, 0, 300, 150));
    // Read before the page takes the image over; the page must hand out this very buffer, not a
    // copy.
    unsigned char* pixels = static_cast<tagIMAGEINFO*>(*img)->lpImage;
    CPage* page = new_page(img);
    ASSERT_NE(nullptr, page);
    IPage* p = page;
    EXPECT_EQ(pixels, p->img());
    EXPECT_EQ(100, p->width());
    EXPECT_EQ(20, p->height());
    EXPECT_EQ(304, p->sync());
    // Stride times height, 304 * 20, so the 4 padding bytes of each line count.
    EXPECT_EQ(6080, p->size());
    EXPECT_EQ(8, p->bps());
    EXPECT_EQ(3, p->spp());
    EXPECT_EQ(300, p->dpi()); // the resolution along a line
    EXPECT_EQ(0, p->cmp());
    EXPECT_EQ(75, p->quality());
    // Deleting through the interface must reach the destructor of CPage, which frees the image and
    // logs it; the test therefore never deletes img.
    delete p;
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ("CPage::~CPage()--> Image data is freed.", Texts().back());
}

TEST_F(PageTest, JpegPageHasUnknownHeightAndIsCompressed)
{
    auto* img = new CImg;
    ASSERT_TRUE(img->createJpg(2480, 8, 3, 300, 300, 4096));
    CPage page(img);
    // Height and stride are reported as -1, while the size is the 4096 bytes given at creation.
    EXPECT_EQ(-1, page.height());
    EXPECT_EQ(-1, page.sync());
    EXPECT_EQ(1, page.cmp());
    EXPECT_EQ(4096, page.size());
    EXPECT_EQ(2480, page.width());
}

TEST_F(PageTest, CompressedPageIsCompressed)
{
    auto* img = new CImg;
    ASSERT_TRUE(img->createImg(64, 16, 8, 1, 0));
    ASSERT_TRUE(img->convertToJpg(75));
    CPage page(img);
    EXPECT_EQ(1, page.cmp());
    // The compressed length depends on the encoder, so it is compared with the image's own record
    // instead of a fixed number.
    EXPECT_EQ(static_cast<long>(static_cast<tagIMAGEINFO*>(*img)->tImageSize), page.size());
}

TEST_F(PageTest, PageWithoutImage)
{
    {
        // The inner block ends the page before the log is read, so its destructor's line is the
        // last one.
        CPage page(nullptr);
        EXPECT_EQ(nullptr, page.img());
        EXPECT_EQ(0, page.width());
        EXPECT_EQ(0, page.size());
        EXPECT_EQ(0, page.cmp());
        // The quality is 75 even with no image to read it from.
        EXPECT_EQ(75, page.quality());
    }
    ASSERT_FALSE(Texts().empty());
    // Without an image the line lacks the part about freed data.
    EXPECT_EQ("CPage::~CPage()", Texts().back());
}

} // namespace page_test
