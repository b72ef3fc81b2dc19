// The page control between a scan thread and the caller's thread: a sheet
// beyond the limit waits for a release, and a forced unlock frees it for
// good.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/WaitFor.h"
#include "vs/Sequence/SequenceCtrl.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace sequence_ctrl_mt_test {

namespace {

using qortest::LetItRun;
using qortest::WaitFor;

// A scan thread taking sheet slots one by one; taken counts the slots it holds.
struct ScanThread {
    explicit ScanThread(CSequenceCtrl& ctrl, int sheets)
        : thread([this, &ctrl, sheets] {
              for (int i = 0; i < sheets; ++i) {
                  ctrl.page_lock();
                  ++taken;
              }
          })
    {}
    ~ScanThread() { thread.join(); }
    std::atomic<int> taken{0};
    std::thread thread;
};

} // namespace

TEST(PageControlThreads, SheetBeyondTheLimitWaitsForARelease)
{
    CSequenceCtrl ctrl(nullptr, nullptr); // no settings: limit 3, one page per sheet
    ASSERT_EQ(0, ctrl.init());
    ASSERT_EQ(3, ctrl.page_max());
    ScanThread scan(ctrl, 5);
    ASSERT_TRUE(WaitFor([&] { return scan.taken == 3; }));
    LetItRun();
    EXPECT_EQ(3, scan.taken);
    ctrl.release_image();
    ASSERT_TRUE(WaitFor([&] { return scan.taken == 4; }));
    LetItRun();
    EXPECT_EQ(4, scan.taken);
    ctrl.release_image();
    ASSERT_TRUE(WaitFor([&] { return scan.taken == 5; }));
}

TEST(PageControlThreads, ForcedUnlockFreesAWaitingSheetForGood)
{
    CSequenceCtrl ctrl(nullptr, nullptr);
    ASSERT_EQ(0, ctrl.init());
    ScanThread scan(ctrl, 50);
    ASSERT_TRUE(WaitFor([&] { return scan.taken == 3; }));
    ctrl.page_force_unlock();
    // Every further sheet passes at once, without a release.
    ASSERT_TRUE(WaitFor([&] { return scan.taken == 50; }));
}

TEST(PageControlThreads, ForcedUnlockBeforeTheLimitStillOpensIt)
{
    CSequenceCtrl ctrl(nullptr, nullptr);
    ASSERT_EQ(0, ctrl.init());
    ctrl.page_lock(); // one sheet held, below the limit
    ctrl.page_force_unlock();
    ScanThread scan(ctrl, 20);
    ASSERT_TRUE(WaitFor([&] { return scan.taken == 20; }));
}

} // namespace sequence_ctrl_mt_test
