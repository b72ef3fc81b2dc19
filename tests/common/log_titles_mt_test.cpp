// Thread titles of the logging module, per binary configuration.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "Log.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace log_titles_mt_test {

namespace {
class LogTitles : public ::testing::Test {
protected:
    void SetUp() override { LogResetForTest(); }
    void TearDown() override { LogResetForTest(); }
};
} // namespace

TEST_F(LogTitles, EachSetterNamesItsThread)
{
    struct Case {
        void (*setter)();
        const char* title;
    };
    const Case cases[] = {
        {WriteLog_init, "app"},
        {WriteLog_init_ip, "ip"},
        {WriteLog_init_cmp, "cmp"},
#if defined(QOR_FOR_VS)
        {WriteLog_init_scan, "scan"},
        {WriteLog_init_decmp, "decmp"},
#elif defined(QOR_FOR_PMX)
        {WriteLog_init_scan, "scan"},
#else
        {WriteLog_init_transfer, "transfer"},
#endif
    };
    // All threads live at once, so no thread id is reused while titles are checked.
    constexpr std::size_t n = sizeof(cases) / sizeof(cases[0]);
    pthread_t ids[n];
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> ready[n];
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            cases[i].setter();
            ids[i] = pthread_self();
            ready[i].set_value();
            released.wait();
        });
    }
    for (std::size_t i = 0; i < n; ++i)
        ready[i].get_future().wait();
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_STREQ(cases[i].title, id2str(ids[i])) << cases[i].title;
    release.set_value();
    for (std::thread& t : threads)
        t.join();
    EXPECT_STREQ("unknown", id2str(pthread_self()));
}

} // namespace log_titles_mt_test
