// Two chains on two threads: one is destroyed (closing the process-wide
// image log) while the other's steps write to it.  No data race, and every
// line that reached the file is whole.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "QorIp/core/QorLogger.h"
#include "support/TempRoot.h"
#include "vs/support/FilterTestKit.h"
#include "vs/support/TestChain.h"

using Qor::IMG_ORDER_PIXEL;
using namespace Qor::LLiPm;

TEST(NormalFilterLogMtTest, ChainDestroyedWhileAnotherWritesTheLog)
{
    qortest::TempRoot root;
    qortest::Touch(root("/tmp/LLiPm.log"));
    constexpr int kRounds = 50;
    constexpr int kSteps = 40;
    std::atomic<bool> done{false};
    std::thread writer([&done] {
        qortest::TestChain chain;
        CImg gray;
        filterkit::Make(gray, 16, 4, 8, 1, IMG_ORDER_PIXEL, {1, 2, 3});
        int steps = 0;
        while (!done.load() || steps < kSteps) {
            EXPECT_EQ(RTN_OK, chain.Inverse(gray));
            ++steps;
        }
    });
    std::thread closer([&done] {
        for (int i = 0; i < kRounds; ++i) {
            qortest::TestChain chain; // opens the log again, then closes it
            CImg gray;
            filterkit::Make(gray, 8, 2, 8, 1, IMG_ORDER_PIXEL, {9});
            EXPECT_EQ(RTN_OK, chain.Inverse(gray));
        }
        done = true;
    });
    closer.join();
    writer.join();
    EXPECT_FALSE(Qor::QorLogger::isLogOn());
    for (const std::string& line : qortest::ReadLines(root("/tmp/LLiPm.log")))
        EXPECT_EQ(std::string(23, ' ') + "Inverse.IP[0] return 0", line);
}
