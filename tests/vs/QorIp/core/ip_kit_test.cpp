// The library tests' kit: band splits cover a page exactly, bands and
// padded variants keep the pixels.
#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace ip_kit_test {

using qortest::TestImage;

TEST(IpKitTest, SmallHeightsGetEverySplit)
{
    for (long h = 1; h <= 6; ++h) {
        std::vector<std::vector<long>> splits = qortest::BandSplits(h);
        EXPECT_EQ(1u << (h - 1), splits.size()) << h;
        std::set<std::vector<long>> distinct(splits.begin(), splits.end());
        EXPECT_EQ(splits.size(), distinct.size());
        for (const auto& s : splits)
            EXPECT_EQ(h, std::accumulate(s.begin(), s.end(), 0L));
    }
    for (const auto& s : qortest::BandSplits(50))
        EXPECT_EQ(50, std::accumulate(s.begin(), s.end(), 0L));
}

TEST(IpKitTest, BandsAndLayoutsKeepThePixels)
{
    TestImage page = TestImage::Binary({"#.#.#.#.#", ".#.#.#.#.", "##.....##", "#########"});
    for (const TestImage& img : qortest::Layouts(page)) {
        EXPECT_TRUE(qortest::SamePixels(page, img));
        EXPECT_EQ(img.bytes(), img->tImageSize);
        std::vector<std::string> rows;
        qortest::ForEachBand(img, {1, 2, 1}, [&](TestImage& band, std::size_t, bool) {
            EXPECT_EQ(band.bytes(), band->tImageSize);
            for (const std::string& r : band.Rows())
                rows.push_back(r);
        });
        EXPECT_EQ(page.Rows(), rows);
    }
    TestImage color = TestImage::Color({{1, 2, 3, 4, 5, 6}}, true, 3);
    EXPECT_EQ(3u * (2 + 3), color.bytes());
    EXPECT_EQ(4u, color.Get(1, 0, 0));
    EXPECT_EQ(6u, color.Get(1, 0, 2));
}

} // namespace ip_kit_test
