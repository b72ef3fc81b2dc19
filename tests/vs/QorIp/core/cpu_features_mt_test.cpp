// The processor-feature tests answer the same from many threads calling them
// for the first time together, and the last error is one shared value.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "QorIp/core/CpuFeatures.h"
#include "QorIp/QorIp.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace cpu_features_mt_test {

TEST(CpuFeaturesMtTest, ConcurrentFirstCallsAgree)
{
    constexpr int kThreads = 8;
    std::atomic<bool> go{false};
    std::vector<int> sse2(kThreads, -1), mmx(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            sse2[i] = IsSSE2FeatureAvailable();
            mmx[i] = IsMMXFeatureAvailable();
        });
    go.store(true);
    for (std::thread& t : threads)
        t.join();
    const Qor::Ip::IpCpuFeatures& f = Qor::Ip::IpProcessorFeatures();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(f.sse2, sse2[i] != 0);
        EXPECT_EQ(f.mmx, mmx[i] != 0);
    }
}

TEST(CpuFeaturesMtTest, LastErrorIsOneValueForAllThreads)
{
    IpSetLastError(0);
    std::thread([] { IpSetLastError(IP_ERROR_NOMEMORY); }).join();
    EXPECT_EQ(IP_ERROR_NOMEMORY, IpGetLastError());
    IpSetLastError(0);
}

} // namespace cpu_features_mt_test
