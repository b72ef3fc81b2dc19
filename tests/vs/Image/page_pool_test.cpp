// The page pool: blocks that never overlap, reuse without new mappings,
// zero-filled buffers on request, the bound on idle blocks, the drain at
// unload, and a failed mapping giving no buffer (and an empty image).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "vs/Image/Img.h"
#include "vs/Image/PagePool.h"
#include "vs/support/PagePoolSource.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace page_pool_test {

using Qor::LLiPm::CImg;
using Qor::LLiPm::CPagePool;
using qortest::CountingPageSource;
using qortest::PageSourceCounts;

namespace {

constexpr std::size_t kPage = 1024 * 1024; // a small page
constexpr std::size_t kPiece = 300 * 1024; // a JPEG read buffer

class PagePoolTest : public ::testing::Test {
protected:
    std::unique_ptr<CPagePool> MakePool(std::size_t kept_pages)
    {
        return std::unique_ptr<CPagePool>(
            new CPagePool(kept_pages, std::unique_ptr<CountingPageSource>(new CountingPageSource(counts_))));
    }

    PageSourceCounts counts_;
};

bool AllBytes(const unsigned char* p, std::size_t n, unsigned char value)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != value)
            return false;
    return true;
}

} // namespace

TEST_F(PagePoolTest, BlocksHandedOutTogetherNeverOverlap)
{
    auto pool = MakePool(CPagePool::kKeptPages);
    // Pages and pieces of several sizes, some of them reused blocks.
    const std::size_t sizes[] = {kPage, kPiece, kPage + 1, 100, kPiece, kPage, 4096, kPage * 2};
    for (int round = 0; round < 2; ++round) {
        std::vector<unsigned char*> out;
        for (std::size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
            out.push_back(pool->take(sizes[i], false));
            ASSERT_NE(nullptr, out.back());
            std::memset(out.back(), static_cast<int>(i + 1), sizes[i]);
        }
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_TRUE(AllBytes(out[i], sizes[i], static_cast<unsigned char>(i + 1))) << i;
            EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(out[i]) % alignof(std::max_align_t)) << i;
        }
        for (unsigned char* p : out)
            pool->give(p);
    }
}

TEST_F(PagePoolTest, ReleasedBlockIsReusedWithoutANewMapping)
{
    auto pool = MakePool(CPagePool::kKeptPages);
    unsigned char* page = pool->take(kPage, true);
    ASSERT_NE(nullptr, page);
    EXPECT_TRUE(AllBytes(page, kPage, 0));
    std::memset(page, 0xAB, kPage);
    pool->give(page);
    const std::size_t maps = counts_.maps;

    // Uncleared: the same block as it was left.
    unsigned char* again = pool->take(kPage - 1000, false);
    EXPECT_EQ(page, again);
    pool->give(again);
    // Cleared: the used block is zero-filled again.
    unsigned char* cleared = pool->take(kPage, true);
    EXPECT_EQ(page, cleared);
    EXPECT_TRUE(AllBytes(cleared, kPage, 0));
    pool->give(cleared);
    EXPECT_EQ(maps, counts_.maps.load());
}

TEST_F(PagePoolTest, SmallBuffersAndFarSmallerRequestsTakeNoPageBlock)
{
    auto pool = MakePool(CPagePool::kKeptPages);
    unsigned char* small = pool->take(CPagePool::kPooledMin - 1, true);
    ASSERT_NE(nullptr, small);
    EXPECT_EQ(0u, counts_.maps.load());
    pool->give(small);

    // An idle page is not spent on a JPEG piece a third its size.
    unsigned char* page = pool->take(3 * kPiece, false);
    pool->give(page);
    unsigned char* piece = pool->take(kPiece, false);
    EXPECT_NE(page, piece);
    EXPECT_EQ(2u, counts_.maps.load());
    pool->give(piece);
}

TEST_F(PagePoolTest, IdleBlocksStayWithinTheBoundWhenTheEngineHoldsItsMost)
{
    // The engine at its most: the kept pages plus their JPEG pieces, all
    // live at once, then all released.
    const std::size_t kept = 4;
    auto pool = MakePool(kept);
    for (int batch = 0; batch < 3; ++batch) {
        std::vector<unsigned char*> live;
        for (std::size_t i = 0; i < kept; ++i) {
            live.push_back(pool->take(kPage, false));
            for (int j = 0; j < 3; ++j)
                live.push_back(pool->take(kPiece, false));
        }
        for (unsigned char* p : live) {
            ASSERT_NE(nullptr, p);
            pool->give(p);
        }
        // No more idle than the kept pages of the largest block, and what is
        // not idle went back to the system.
        EXPECT_LE(pool->idleBytes(), kept * (kPage + 64 * 1024)) << batch;
        EXPECT_EQ(pool->idleBytes(), counts_.live_bytes.load()) << batch;
        EXPECT_EQ(pool->mappedBytes(), counts_.live_bytes.load()) << batch;
    }
    // The idle blocks served the later batches: fewer mappings than blocks
    // taken.
    EXPECT_LT(counts_.maps.load(), 3 * (kept + 3 * kept));
}

TEST_F(PagePoolTest, DrainReturnsEverythingAndKeepsNothingAfter)
{
    auto pool = MakePool(CPagePool::kKeptPages);
    unsigned char* held = pool->take(kPage, false);
    pool->give(pool->take(kPage, false));
    pool->give(pool->take(kPiece, false));
    ASSERT_GT(pool->idleBytes(), 0u);

    pool->drain();
    EXPECT_EQ(0u, pool->idleBytes());
    EXPECT_EQ(pool->mappedBytes(), counts_.live_bytes.load());
    // A page released after the drain goes straight back to the system.
    pool->give(held);
    EXPECT_EQ(0u, counts_.live_bytes.load());
    EXPECT_EQ(counts_.maps.load(), counts_.unmaps.load());
}

TEST_F(PagePoolTest, DestroyedPoolUnmapsItsIdleBlocks)
{
    {
        auto pool = MakePool(CPagePool::kKeptPages);
        pool->give(pool->take(kPage, false));
        pool->give(pool->take(2 * kPage, false));
    }
    EXPECT_EQ(0u, counts_.live_bytes.load());
}

TEST_F(PagePoolTest, FailedMappingGivesNoBuffer)
{
    auto pool = MakePool(CPagePool::kKeptPages);
    counts_.fail = true;
    EXPECT_EQ(nullptr, pool->take(kPage, true));
    EXPECT_EQ(nullptr, pool->take(static_cast<std::size_t>(-1) / 2, false));
    EXPECT_EQ(0u, pool->mappedBytes());
    counts_.fail = false;
    unsigned char* page = pool->take(kPage, true);
    EXPECT_NE(nullptr, page);
    pool->give(page);
}

// The system's blocks: a large one starts on a large-page boundary (the
// buffer a small header after it) so that all of it can be large pages;
// each size is written whole and unmapped whole.
TEST(SystemPagePool, LargeBlocksStartOnLargePageBoundaries)
{
    constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;
    constexpr std::uintptr_t kSmallHeader = 64;
    CPagePool pool(0);
    struct Case {
        std::size_t size;
        bool aligned;
    } cases[] = {
        {kPiece, false}, {kLargePage - 64, true}, {kLargePage, true}, {5 * kPage + 12345, true}, {26148864, true},
    };
    for (const Case& c : cases) {
        unsigned char* buffer = pool.take(c.size, true);
        ASSERT_NE(nullptr, buffer) << c.size;
        EXPECT_TRUE(AllBytes(buffer, c.size, 0)) << c.size;
        std::memset(buffer, 0xA5, c.size);
        if (c.aligned) {
            EXPECT_LT(reinterpret_cast<std::uintptr_t>(buffer) % kLargePage, kSmallHeader) << c.size;
        }
        pool.give(buffer);
    }
    EXPECT_EQ(0u, pool.mappedBytes());
}

TEST(ProcessPagePool, ImagesTakeTheirPagesFromIt)
{
    Qor::LLiPm::CPagePool& pool = Qor::LLiPm::ProcessPagePool();
    CImg first;
    ASSERT_TRUE(first.createImg(1024, 1024, 8, 1, 0));
    unsigned char* page = static_cast<Qor::tagIMAGEINFO*>(first)->lpImage;
    std::memset(page, 0x5A, 1024 * 1024);
    first.deleteImg();
    // The next page of the size is the same block, cleared for createImg.
    CImg second;
    ASSERT_TRUE(second.createImg(1024, 1024, 8, 1, 0));
    EXPECT_EQ(page, static_cast<Qor::tagIMAGEINFO*>(second)->lpImage);
    EXPECT_TRUE(AllBytes(page, 1024 * 1024, 0));
    EXPECT_GT(pool.mappedBytes(), 0u);
}

} // namespace page_pool_test
