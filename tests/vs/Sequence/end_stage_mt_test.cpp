// The end stage on a bounded last queue whose producer has sent nothing
// yet: the batch scan information READ (the last-page status an abort asks
// for) must not wait for a page.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "vs/Command/StreamCmd.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"
#include "vs/Sequence/EndSequence.h"
#include "vs/Sequence/SequenceCtrl.h"
#include "vs/support/DriverFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace end_stage_mt_test {

namespace {

class EndStageWaitTest : public qortest::DriverTest {};

TEST_F(EndStageWaitTest, BatchInformationBeforeTheFirstPageAnswersAtOnce)
{
    ASSERT_EQ(0, Probe());
    CQorMsgQueue q;
    q.init(CQorMsgQueue::kCapacity);
    CSequenceCtrl ctrl(driver_.get(), nullptr);
    ASSERT_EQ(0, ctrl.init());
    ctrl.scanning(true);
    ctrl.increment_paper_count();
    CEndSequence end(q, driver_.get(), &ctrl);

    CStreamCmd read(CStreamCmd::TYPE_INFORMATION, CStreamCmd::ID_BATCH_INFORMATION);
    auto answer = std::async(std::launch::async, [&] { return end.image_information(read); });
    const bool ready = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ready) {
        // Let the waiting READ and the teardown finish.
        q.push(std::make_unique<CMsg>(MSG_END_BATCH));
        q.push(std::make_unique<CMsg>(MSG_END_BATCH));
    }
    ASSERT_TRUE(ready) << "the READ waits for a page";
    EXPECT_EQ(0, answer.get());
    EXPECT_EQ(1, read.paper_counter2());
    EXPECT_EQ(0, read.status_is());
    // The job's end: the producer finishes its batch.
    q.push(std::make_unique<CMsg>(MSG_END_BATCH));
}

} // namespace

} // namespace end_stage_mt_test
