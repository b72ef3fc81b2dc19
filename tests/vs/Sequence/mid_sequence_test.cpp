// The message loop of the middle stages, on queues that never block: the
// default handlers pass a batch on unchanged; a handler that fails ends the
// batch downstream, stops the scanner side and drains its input; a null
// message ends the batch like its end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"
#include "vs/Sequence/IMidSequence.h"
#include "vs/Sequence/SequenceCtrl.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace mid_sequence_test {

using Types = std::vector<long>;

namespace {

// A stage that fails on the n-th message it handles (0: never).
class Stage : public IMidSequence {
public:
    Stage(CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out, int fail_at)
        : IMidSequence(nullptr, ctrl, in, out), fail_at_(fail_at)
    {}
    void internal_error() override { ++own_internal_errors; }
    void end_proc() override { ++ends; }
    void OnImage(std::unique_ptr<CMsg> msg) override
    {
        if (++handled_ == fail_at_) {
            m_internal_error = true;
            return;
        }
        pass(std::move(msg));
    }
    int own_internal_errors = 0;
    int ends = 0;

private:
    int fail_at_;
    int handled_ = 0;
};

void Push(CQorMsgQueue& q, const Types& types)
{
    for (long t : types)
        q.push(t == MSG_START_PAGE ? std::make_unique<CStartPageMsg>(0) : std::make_unique<CMsg>(t));
}

Types Drain(CQorMsgQueue& q)
{
    Types out;
    while (q.size() > 0) {
        std::unique_ptr<CMsg> msg;
        q.pop(msg);
        out.push_back(msg ? msg->type() : -1);
    }
    return out;
}

const Types kPage = {MSG_START_PAGE, MSG_START_IMAGE, MSG_IMAGE,   MSG_END_IMAGE,
                     MSG_START_INFO, MSG_END_INFO,    MSG_END_PAGE};

Types Batch(int pages)
{
    Types t = {MSG_START_BATCH};
    for (int i = 0; i < pages; ++i)
        t.insert(t.end(), kPage.begin(), kPage.end());
    t.push_back(MSG_ERROR);
    t.push_back(MSG_END_BATCH);
    return t;
}

} // namespace

TEST(MidSequence, BatchPassesUnchanged)
{
    CSequenceCtrl ctrl(nullptr, nullptr);
    CQorMsgQueue in, out;
    Push(in, Batch(2));
    in.push(std::make_unique<CMsg>(MSG_START_BATCH)); // beyond the end: left for the next run
    Stage stage(&ctrl, in, out, 0);
    stage.proc();
    EXPECT_EQ(Batch(2), Drain(out));
    EXPECT_EQ(1, in.size());
    EXPECT_EQ(1, stage.ends);
    EXPECT_FALSE(ctrl.is_stopbatch());
    Drain(in);
}

TEST(MidSequence, FailingHandlerEndsTheBatchAndDrainsItsInput)
{
    CSequenceCtrl ctrl(nullptr, nullptr);
    ASSERT_EQ(0, ctrl.init());
    CQorMsgQueue in, out;
    Push(in, Batch(3));
    in.push(std::make_unique<CMsg>(MSG_START_BATCH)); // the next batch stays
    Stage stage(&ctrl, in, out, 2);
    stage.proc();
    // The first page passed, the second ends at its image.
    Types expected = {MSG_START_BATCH};
    expected.insert(expected.end(), kPage.begin(), kPage.end());
    expected.insert(expected.end(), {MSG_START_PAGE, MSG_START_IMAGE, MSG_END_BATCH});
    EXPECT_EQ(expected, Drain(out));
    EXPECT_EQ(Types{MSG_START_BATCH}, Drain(in));
    EXPECT_TRUE(ctrl.is_stopbatch());
    EXPECT_TRUE(ctrl.is_internal_error());
    EXPECT_TRUE(ctrl.page_control_forced());
    EXPECT_EQ(1, stage.own_internal_errors);
    EXPECT_EQ(1, stage.ends);
}

TEST(MidSequence, NullMessageEndsTheBatch)
{
    CSequenceCtrl ctrl(nullptr, nullptr);
    CQorMsgQueue in, out;
    Push(in, {MSG_START_BATCH});
    in.push(nullptr);
    Stage stage(&ctrl, in, out, 0);
    stage.proc();
    // Downstream gets a real end of the batch, never a null.
    EXPECT_EQ((Types{MSG_START_BATCH, MSG_END_BATCH}), Drain(out));

    // An input that runs empty without an end (only a queue that is never
    // made to block can) ends the run and the draining too.
    Push(in, {MSG_START_BATCH, MSG_IMAGE});
    Stage failing(&ctrl, in, out, 1);
    failing.proc();
    EXPECT_EQ((Types{MSG_START_BATCH, MSG_END_BATCH}), Drain(out));
}

} // namespace mid_sequence_test
