// Pipeline messages: payload ownership, clones and the log lines of a queue.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ScanLog.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Image/Img.h"
#include "vs/Scan/Msg.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace msg_test {

using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;

namespace {

using MsgTest = qortest::ScanLogTest;

// The clone stays owned by its base pointer until the cast has succeeded. If the clone has another
// type, the failure is recorded, c frees the object and the caller gets null, so each caller
// asserts on the result before using it.
template <typename T> std::unique_ptr<T> CloneAs(const CMsg& msg)
{
    std::unique_ptr<CMsg> c = msg.clone();
    T* typed = dynamic_cast<T*>(c.get());
    EXPECT_NE(nullptr, typed);
    // Ownership passes to the typed pointer only here; without the release both pointers would
    // delete the same clone.
    if (typed != nullptr)
        c.release();
    return std::unique_ptr<T>(typed);
}

// An information READ holding n data bytes, byte k = first + k.
CStreamCmd* InfoBytes(long n, unsigned char first)
{
    auto* cmd = new CStreamCmd(0x86, 0x81, nullptr, n);
    // The values wrap at 256. With first = 0xF0 and n = 3 the block is F0 F1 F2, the bytes
    // LogLines expects to see printed.
    for (long k = 0; k < n; ++k)
        cmd->data()[k] = static_cast<unsigned char>(first + k);
    return cmd;
}

} // namespace

TEST(MsgNames, TableInItsOrder)
{
    // The order is that of the table, not of the numbers: 10 stands before 9.
    const std::pair<long, const char*> expected[] = {
        {0, "MSG_START_BATCH"}, {1, "MSG_START_PAGE"}, {2, "MSG_START_IMAGE"}, {3, "MSG_IMAGE"},
        {4, "MSG_END_IMAGE"},   {5, "MSG_START_INFO"}, {6, "MSG_INFO"},        {7, "MSG_END_INFO"},
        {8, "MSG_END_PAGE"},    {10, "MSG_ERROR"},     {9, "MSG_END_BATCH"},
    };
    std::size_t i = 0;
    for (; g_msg_names[i].name != nullptr; ++i) {
        // Stops the test before a longer table makes expected[i] read past its end; a shorter
        // table is caught by the count after the loop.
        ASSERT_LT(i, std::size(expected));
        EXPECT_EQ(expected[i].first, g_msg_names[i].type);
        EXPECT_STREQ(expected[i].second, g_msg_names[i].name);
        EXPECT_STREQ(expected[i].second, msg_name(expected[i].first));
    }
    EXPECT_EQ(std::size(expected), i);
    // 11 is one above the highest type in the table and -1 is below the lowest; both must give
    // null rather than a neighbouring name.
    EXPECT_EQ(nullptr, msg_name(11));
    EXPECT_EQ(nullptr, msg_name(-1));
}

TEST_F(MsgTest, ClonesKeepKindAndPayload)
{
    // The types left out, 1, 3, 6 and 10, have message classes with a payload and are cloned
    // through those classes.
    for (long type :
         {MSG_START_BATCH, MSG_START_IMAGE, MSG_END_IMAGE, MSG_START_INFO, MSG_END_INFO, MSG_END_PAGE, MSG_END_BATCH}) {
        CMsg msg(type);
        std::unique_ptr<CMsg> c(msg.clone());
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(type, c->type());
    }
    for (long side : {0L, 1L, 2L}) {
        CStartPageMsg msg(side);
        auto c = CloneAs<CStartPageMsg>(msg);
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(MSG_START_PAGE, c->type());
        EXPECT_EQ(side, c->side());
    }

    CSenseCmd sense;
    sense.jam();
    CErrorMsg error(sense);
    auto ec = CloneAs<CErrorMsg>(error);
    ASSERT_NE(nullptr, ec);
    EXPECT_EQ(MSG_ERROR, ec->type());
    EXPECT_EQ(0, std::memcmp(sense.data(), ec->sense().data(), CSenseCmd::kSize));
    // Equal bytes at different addresses: the clone holds a sense of its own, so it can outlive
    // the original message.
    EXPECT_NE(error.sense().data(), ec->sense().data());
}

TEST_F(MsgTest, ImageMessageCloneIsDeep)
{
    auto* img = new CImg;
    ASSERT_TRUE(img->createImg(16, 4, 8, 1, 0));
    static_cast<tagIMAGEINFO*>(*img)->lpImage[5] = 0x5A;
    CImgMsg msg(img);
    auto c = CloneAs<CImgMsg>(msg);
    ASSERT_NE(nullptr, c);
    ASSERT_NE(nullptr, c->img());
    EXPECT_NE(img, c->img());
    const tagIMAGEINFO* a = *img;
    const tagIMAGEINFO* b = *c->img();
    // A new CImg alone would not be enough: if both shared one pixel buffer, freeing either image
    // would leave the other dangling.
    EXPECT_NE(a->lpImage, b->lpImage);
    EXPECT_EQ(0, std::memcmp(a->lpImage, b->lpImage, a->tImageSize));

    CImg* taken = msg.detach_img(); // the stage takes the payload out
    EXPECT_EQ(img, taken);
    EXPECT_EQ(nullptr, msg.img());
    // After the detach the message no longer holds the image, so the test has to delete it.
    delete taken;

    // Cloning an emptied message still gives a message of the same class, only with a null image.
    auto empty = CloneAs<CImgMsg>(msg);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(nullptr, empty->img());
}

TEST_F(MsgTest, InformationMessageCloneUsesTheCommandsClone)
{
    auto* cmd = new CStreamCmd(0x8C, 0x98);
    ASSERT_EQ(128, cmd->data_length());
    // The pattern wraps too: k = 85 gives 255 and k = 86 gives 258, stored as 2.
    for (int k = 0; k < 128; ++k)
        cmd->data()[k] = static_cast<unsigned char>(k * 3);
    CInfoMsg msg(cmd);
    auto c = CloneAs<CInfoMsg>(msg);
    ASSERT_NE(nullptr, c);
    ASSERT_NE(nullptr, c->cmd());
    EXPECT_NE(cmd, c->cmd());
    ASSERT_EQ(128, c->cmd()->data_length());
    EXPECT_EQ(0, std::memcmp(cmd->data(), c->cmd()->data(), 128));
    // The empty check comes first because back() on an empty vector is undefined. The line must
    // not appear, since this command could be cloned.
    EXPECT_TRUE(Texts().empty() || Texts().back() != "pcmd is NULL in CInfoMsg(CCommand *pcmd)");
}

TEST_F(MsgTest, UncloneableCommandGivesANullCommandAndItsLine)
{
    CInfoMsg msg(new CStreamCmd(0xA7, 0)); // colour composition: no block of its own
    auto c = CloneAs<CInfoMsg>(msg);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(MSG_INFO, c->type());
    EXPECT_EQ(nullptr, c->cmd());
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ("pcmd is NULL in CInfoMsg(CCommand *pcmd)", Texts().back());

    // Only the clone lacks a command; the original still holds its own, which the test takes out
    // and deletes.
    CCommand* taken = msg.detach_cmd();
    EXPECT_EQ(nullptr, msg.cmd());
    delete taken;
}

TEST_F(MsgTest, LogLines)
{
    auto* img = new CImg;
    // The stride of 320 is passed in and exceeds the 300 bytes of 100 three-byte pixels, so the
    // log line must show the stored value, not width times samples.
    ASSERT_TRUE(img->createImg(100, 10, 320, 8, 3, 0, 300, 200));
    CImgMsg image(img);
    CImgMsg no_image(nullptr);
    CStartPageMsg back(1);
    CStartPageMsg mix(2);
    CStartPageMsg odd(5);
    CInfoMsg three(InfoBytes(3, 0xF0));
    CInfoMsg forty(InfoBytes(40, 0x00));
    CInfoMsg none(nullptr);
    CMsg batch(MSG_START_BATCH);
    CMsg unknown(11);
    CSenseCmd sense;
    CErrorMsg error(sense);

    // Taken after all messages are built, so that lines logged while building them, as for the
    // null command, are not counted.
    std::size_t before = Texts().size();
    printf_msg_push(&image);
    printf_msg_pop(&no_image);
    printf_msg_push(&back);
    printf_msg_pop(&mix);
    printf_msg_push(&odd);
    printf_msg_push(&three);
    printf_msg_pop(&forty);
    printf_msg_push(&none);
    printf_msg_pop(&batch);
    printf_msg_push(&unknown); // not in the table: nothing
    printf_msg_pop(&error);
    printf_msg_push(nullptr);

    // Of the 40 bytes only the first 32 are printed, 0x0 to 0x1f, without leading zeros and with a
    // space after each.
    std::string forty_bytes;
    for (int k = 0; k < 32; ++k) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%x ", k);
        forty_bytes += hex;
    }
    const std::vector<std::string> expected = {
        "push:MSG_IMAGE width:100 length:10 sync:320 spp:3 bps:8 xdpi:300 ydpi:200 rgb order:0",
        "pop:MSG_IMAGE ",
        "push:MSG_START_PAGE back",
        "pop:MSG_START_PAGE mix",
        "push:MSG_START_PAGE ",
        "push:MSG_INFO 0xf0 0xf1 0xf2 ",
        "pop:MSG_INFO " + forty_bytes,
        "push:MSG_INFO ",
        "pop:MSG_START_BATCH",
        "pop:MSG_ERROR",
    };
    std::vector<std::string> texts = Texts();
    // Twelve calls give eleven lines: ten expected ones, none for the unknown type, and one for
    // the null message, checked below by its beginning only. The assertion also keeps the indexing
    // in range.
    ASSERT_EQ(before + expected.size() + 1, texts.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], texts[before + i]);
    EXPECT_EQ(0u, texts.back().find("[ERROR]msg is NULL:")) << texts.back();
}

} // namespace msg_test
