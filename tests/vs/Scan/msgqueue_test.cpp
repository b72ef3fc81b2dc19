// The message queue on one thread: null messages, the never-initialised
// queue, and messages left when it ends.
#include <gtest/gtest.h>

#include "ScanLog.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Image/Img.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"

using Qor::LLiPm::CImg;

namespace {
using MsgQueueTest = qortest::ScanLogTest;
} // namespace

TEST_F(MsgQueueTest, NeverInitialisedQueueRunsOnOneThread)
{
    CQorMsgQueue q;
    for (long type : {MSG_START_BATCH, MSG_START_IMAGE, MSG_END_IMAGE})
        q.push(new CMsg(type));
    EXPECT_EQ(3, q.size());
    EXPECT_EQ(MSG_START_BATCH, q.front()->type());
    std::size_t before = Texts().size();
    for (long type : {MSG_START_BATCH, MSG_START_IMAGE, MSG_END_IMAGE}) {
        CMsg* msg = nullptr;
        ASSERT_TRUE(q.pop(msg));
        ASSERT_NE(nullptr, msg);
        EXPECT_EQ(type, msg->type());
        delete msg;
    }
    CMsg* msg = reinterpret_cast<CMsg*>(&before);   // must be overwritten
    EXPECT_FALSE(q.pop(msg));   // empty: never waits
    EXPECT_EQ(nullptr, msg);
    const std::vector<std::string> expected = {"pop:MSG_START_BATCH", "pop:MSG_START_IMAGE",
                                               "pop:MSG_END_IMAGE", "[ERROR]pop:value is NULL"};
    std::vector<std::string> texts = Texts();
    EXPECT_EQ(expected, std::vector<std::string>(texts.begin() + before, texts.end()));
}

TEST_F(MsgQueueTest, NullMessagesPassWithErrorLines)
{
    CQorMsgQueue q;
    ASSERT_TRUE(q.init(CQorMsgQueue::kCapacity));
    std::size_t before = Texts().size();
    q.push(nullptr);
    q.push(new CStartPageMsg(0));
    CMsg* msg = reinterpret_cast<CMsg*>(&q);
    EXPECT_TRUE(q.pop(msg));
    EXPECT_EQ(nullptr, msg);
    ASSERT_TRUE(q.pop(msg));
    ASSERT_NE(nullptr, msg);
    delete msg;
    const std::vector<std::string> expected = {"[ERROR]push:value is NULL", "push:MSG_START_PAGE front",
                                               "[ERROR]pop:value is NULL", "pop:MSG_START_PAGE front"};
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
        q.push(new CMsg(MSG_START_BATCH));
        q.push(new CImgMsg(img));
        q.push(new CInfoMsg(new CStreamCmd(0x80, 0)));
        q.push(nullptr);
        CSenseCmd sense;
        q.push(new CErrorMsg(sense));
        EXPECT_EQ(5, q.size());
    }
}
