// The message queue between two stage threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vs/Image/Img.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace msgqueue_mt_test {

using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;

namespace {

// One batch of pages as the scan stage posts it.
std::vector<long> BatchTypes(int pages)
{
    std::vector<long> types = {MSG_START_BATCH};
    for (int p = 0; p < pages; ++p) {
        for (long t : {MSG_START_PAGE, MSG_START_IMAGE, MSG_IMAGE, MSG_IMAGE, MSG_END_IMAGE, MSG_START_INFO,
                       MSG_END_INFO, MSG_END_PAGE})
            types.push_back(t);
    }
    types.push_back(MSG_END_BATCH);
    return types;
}

std::unique_ptr<CMsg> Make(long type, long n)
{
    if (type == MSG_START_PAGE)
        return std::make_unique<CStartPageMsg>(n % 2);
    if (type != MSG_IMAGE)
        return std::make_unique<CMsg>(type);
    auto* img = new CImg;
    img->createImg(8, 2, 8, 1, 0);
    static_cast<tagIMAGEINFO*>(*img)->lpImage[0] = static_cast<unsigned char>(n);
    return std::make_unique<CImgMsg>(img);
}

} // namespace

TEST(MsgQueueThreads, BatchPassesInOrderBetweenTwoStages)
{
    // More messages than the capacity, so the producer waits for the consumer.
    const std::vector<long> types = BatchTypes(60);
    ASSERT_GT(types.size(), static_cast<std::size_t>(CQorMsgQueue::kCapacity));
    CQorMsgQueue q;
    ASSERT_TRUE(q.init(CQorMsgQueue::kCapacity));
    std::thread producer([&] {
        for (std::size_t i = 0; i < types.size(); ++i)
            q.push(Make(types[i], static_cast<long>(i)));
    });
    // Pops exactly as many messages as were pushed, so the producer always ends.
    std::size_t i = 0;
    for (; i < types.size(); ++i) {
        std::unique_ptr<CMsg> owned;
        EXPECT_TRUE(q.pop(owned));
        CMsg* msg = owned.get();
        if (msg == nullptr) {
            ADD_FAILURE() << "null message " << i;
            continue;
        }
        EXPECT_EQ(types[i], msg->type()) << i;
        if (auto* im = dynamic_cast<CImgMsg*>(msg)) {
            CImg* img = im->detach_img(); // the stage takes the image out
            EXPECT_EQ(static_cast<unsigned char>(i), static_cast<tagIMAGEINFO*>(*img)->lpImage[0]);
            delete img;
        }
    }
    producer.join();
    EXPECT_EQ(0, q.size());
}

} // namespace msgqueue_mt_test
