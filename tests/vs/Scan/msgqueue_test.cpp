// The message queue on one thread: null messages, the never-initialised
// queue, the end of the batch, and messages left when it ends.
#include <gtest/gtest.h>

#include <memory>

#include "ScanLog.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Image/Img.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace msgqueue_test {

using Qor::LLiPm::CImg;

namespace {
using MsgQueueTest = qortest::ScanLogTest;
} // namespace

TEST_F(MsgQueueTest, NeverInitialisedQueueRunsOnOneThread)
{
    CQorMsgQueue q;
    for (long type : {MSG_START_BATCH, MSG_START_IMAGE, MSG_END_IMAGE})
        q.push(std::make_unique<CMsg>(type));
    EXPECT_EQ(3, q.size());
    EXPECT_EQ(MSG_START_BATCH, q.front()->type());
    std::size_t before = Texts().size();
    for (long type : {MSG_START_BATCH, MSG_START_IMAGE, MSG_END_IMAGE}) {
        std::unique_ptr<CMsg> msg;
        ASSERT_TRUE(q.pop(msg));
        ASSERT_NE(nullptr, msg);
        EXPECT_EQ(type, msg->type());
    }
    auto msg = std::make_unique<CMsg>(MSG_ERROR); // must be overwritten
    EXPECT_FALSE(q.pop(msg));                     // empty: never waits
    EXPECT_EQ(nullptr, msg);
    const std::vector<std::string> expected = {"pop:MSG_START_BATCH", "pop:MSG_START_IMAGE", "pop:MSG_END_IMAGE",
                                               "[ERROR]pop:value is NULL"};
    std::vector<std::string> texts = Texts();
    EXPECT_EQ(expected, std::vector<std::string>(texts.begin() + before, texts.end()));
}

TEST_F(MsgQueueTest, NullMessageIsRefusedWithAnErrorLine)
{
    // A null would end the batch downstream: it never enters the queue.
    CQorMsgQueue q;
    ASSERT_TRUE(q.init(CQorMsgQueue::kCapacity));
    std::size_t before = Texts().size();
    q.push(nullptr);
    q.push(std::make_unique<CStartPageMsg>(0));
    EXPECT_EQ(1, q.size());
    std::unique_ptr<CMsg> msg;
    ASSERT_TRUE(q.pop(msg));
    ASSERT_NE(nullptr, msg);
    EXPECT_EQ(MSG_START_PAGE, msg->type());
    const std::vector<std::string> expected = {"[ERROR]push:value is NULL", "push:MSG_START_PAGE front",
                                               "pop:MSG_START_PAGE front"};
    std::vector<std::string> texts = Texts();
    EXPECT_EQ(expected, std::vector<std::string>(texts.begin() + before, texts.end()));
}

TEST_F(MsgQueueTest, MessagesLeftAreFreedWithTheQueue)
{
    // Leak detection reports anything this test leaves behind.
    for (bool initialised : {false, true}) {
        CQorMsgQueue q;
        if (initialised) {
            ASSERT_TRUE(q.init(CQorMsgQueue::kCapacity));
        }
        auto* img = new CImg;
        ASSERT_TRUE(img->createImg(32, 32, 8, 3, 0));
        q.push(std::make_unique<CMsg>(MSG_START_BATCH));
        q.push(std::make_unique<CImgMsg>(img));
        q.push(std::make_unique<CInfoMsg>(new CStreamCmd(0x80, 0)));
        CSenseCmd sense;
        q.push(std::make_unique<CErrorMsg>(sense));
        EXPECT_EQ(4, q.size());
    }
}

} // namespace msgqueue_test
