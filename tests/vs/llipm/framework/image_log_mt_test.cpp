// Chains on several threads share the process-wide image log while others
// open and close it: no data race, and every line in the file is whole.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "QorIp/core/QorLogger.h"
#include "llipm/framework/IPController.h"
#include "support/TempRoot.h"
#include "vs/support/RecordingFilter.h"

using Qor::QorLogger;
using namespace Qor::LLiPm;

namespace {

// A filter with a long name, so that a torn line would show.
class NamedFilter : public qortest::RecordingFilter {
public:
    const char* getName() const override { return "AFilterWithAFairlyLongName"; }
};

} // namespace

TEST(ImageLogMtTest, StepsWhileTheLogOpensAndClosesKeepTheirLinesWhole)
{
    qortest::TempRoot root;
    qortest::Touch(root("/tmp/LLiPm.log"));
    constexpr int kRunners = 4;
    constexpr int kTogglers = 2;
    constexpr int kSteps = 400;
    std::atomic<int> running{kRunners};
    std::vector<std::thread> threads;
    for (int t = 0; t < kRunners; ++t)
        threads.emplace_back([&running] {
            CIPController<NamedFilter> controller;
            for (int i = 0; i < kSteps; ++i) {
                CImg empty;
                RunStep(controller, IP_MODE_HOLD_LINES, empty, nullptr, IMAGE_STATE_LAST);
            }
            --running;
        });
    for (int t = 0; t < kTogglers; ++t)
        threads.emplace_back([&running] {
            while (running.load() > 0) {
                QorLogger::createGlobalLogger("LLiPm.log");
                QorLogger::isLogOn();
                QorLogger::releaseGlobalLogger();
            }
        });
    for (std::thread& t : threads)
        t.join();

    // a last session, so that the file holds lines of this run
    ASSERT_NE(nullptr, QorLogger::createGlobalLogger("LLiPm.log"));
    CIPController<NamedFilter> controller;
    CImg empty;
    RunStep(controller, IP_MODE_BANDS, empty, nullptr, IMAGE_STATE_LAST);
    QorLogger::releaseGlobalLogger();
    const std::vector<std::string> lines = qortest::ReadLines(root("/tmp/LLiPm.log"));
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_EQ("    AFilterWithAFairlyLongName.IP[3] return 0", line);
}

// Many threads writing at once: lines are never interleaved.
TEST(ImageLogMtTest, ConcurrentStepsWriteWholeLines)
{
    qortest::TempRoot root;
    qortest::Touch(root("/tmp/LLiPm.log"));
    ASSERT_NE(nullptr, QorLogger::createGlobalLogger("LLiPm.log"));
    constexpr int kRunners = 4;
    constexpr int kSteps = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kRunners; ++t)
        threads.emplace_back([] {
            CIPController<NamedFilter> controller;
            for (int i = 0; i < kSteps; ++i) {
                CImg empty;
                RunStep(controller, IP_MODE_HOLD_LINES, empty, nullptr, IMAGE_STATE_LAST);
            }
        });
    for (std::thread& t : threads)
        t.join();
    QorLogger::releaseGlobalLogger();
    const std::vector<std::string> lines = qortest::ReadLines(root("/tmp/LLiPm.log"));
    ASSERT_EQ(static_cast<std::size_t>(kRunners * kSteps), lines.size());
    for (const std::string& line : lines)
        ASSERT_EQ("    AFilterWithAFairlyLongName.IP[3] return 0", line);
}
