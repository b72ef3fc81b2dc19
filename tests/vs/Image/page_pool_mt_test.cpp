// The page pool across threads: pages released on one thread and taken on
// another (the engine's stages hand pages on), and blocks live on several
// threads at once that never overlap.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "vs/Image/PagePool.h"
#include "vs/support/PagePoolSource.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace page_pool_mt_test {

using Qor::LLiPm::CPagePool;
using qortest::CountingPageSource;
using qortest::PageSourceCounts;

namespace {

constexpr std::size_t kPage = 512 * 1024;
constexpr int kPages = 200;

// Pages handed from one thread to the next.
class Handoff {
public:
    void push(unsigned char* page)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pages.push_back(page);
        m_ready.notify_one();
    }
    unsigned char* pop()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_ready.wait(lock, [this] { return !m_pages.empty(); });
        unsigned char* page = m_pages.front();
        m_pages.pop_front();
        return page;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<unsigned char*> m_pages;
};

bool Holds(const unsigned char* p, std::size_t n, unsigned char value)
{
    for (std::size_t i = 0; i < n; i += 4093)
        if (p[i] != value)
            return false;
    return p[n - 1] == value;
}

} // namespace

TEST(PagePoolThreads, PagesReleasedOnOneThreadAreTakenOnAnother)
{
    PageSourceCounts counts;
    const std::size_t kept = 4;
    CPagePool pool(kept, std::unique_ptr<CountingPageSource>(new CountingPageSource(counts)));
    Handoff to_consumer;
    std::atomic<int> bad{0};

    // The scan side takes pages and fills them; the application side checks
    // and releases them; a third thread takes and releases working pages.
    std::thread producer([&] {
        for (int i = 0; i < kPages; ++i) {
            unsigned char* page = pool.take(kPage, (i % 2) == 0);
            if (page != nullptr)
                std::memset(page, i & 0xFF, kPage);
            to_consumer.push(page);
        }
    });
    std::thread consumer([&] {
        for (int i = 0; i < kPages; ++i) {
            unsigned char* page = to_consumer.pop();
            if (page == nullptr || !Holds(page, kPage, static_cast<unsigned char>(i & 0xFF)))
                ++bad;
            pool.give(page);
        }
    });
    std::thread worker([&] {
        for (int i = 0; i < kPages; ++i) {
            unsigned char* page = pool.take(kPage, true);
            if (page == nullptr || !Holds(page, kPage, 0)) {
                ++bad;
            } else {
                std::memset(page, 0xEE, kPage);
                std::this_thread::yield();
                if (!Holds(page, kPage, 0xEE))
                    ++bad;
            }
            pool.give(page);
        }
    });
    producer.join();
    consumer.join();
    worker.join();

    EXPECT_EQ(0, bad.load());
    EXPECT_LE(pool.idleBytes(), kept * (kPage + 64 * 1024));
    EXPECT_EQ(pool.mappedBytes(), counts.live_bytes.load());
    // Released pages came back to the other threads.
    EXPECT_LT(counts.maps.load(), static_cast<std::size_t>(2 * kPages));
}

TEST(PagePoolThreads, BlocksLiveOnSeveralThreadsNeverOverlap)
{
    PageSourceCounts counts;
    CPagePool pool(CPagePool::kKeptPages, std::unique_ptr<CountingPageSource>(new CountingPageSource(counts)));
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t) {
        threads.emplace_back([&pool, &bad, t] {
            for (int i = 0; i < 50; ++i) {
                // Pages of two sizes, so that blocks of either size go round.
                const std::size_t size = (i + t) % 2 == 0 ? kPage : kPage / 2;
                unsigned char* page = pool.take(size, false);
                if (page == nullptr) {
                    ++bad;
                    continue;
                }
                std::memset(page, t, size);
                std::this_thread::yield();
                if (!Holds(page, size, static_cast<unsigned char>(t)))
                    ++bad;
                pool.give(page);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, bad.load());
    pool.drain();
    EXPECT_EQ(0u, counts.live_bytes.load());
}

} // namespace page_pool_mt_test
