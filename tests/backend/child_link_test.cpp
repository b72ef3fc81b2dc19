// The SANE client side that a flatbed-unit backend speaks to its child
// backend, over a socket pair whose other end plays the child byte by byte:
// the requests it sends, and how every reply byte is held to its limits
// (strings, lists, sizes, the caller's buffer) or ends the link.  Also the
// child options built from the descriptors received.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "backend/ChildLink.h"
#include "backend/OptionTabex.h"
#include "support/WireBytes.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace child_link_test {

namespace {

using backendtest::Bytes;
using backendtest::kNull;
using backendtest::S;
using backendtest::Strings;
using backendtest::W;
using backendtest::operator+;

constexpr SANE_Word kHandle = 0x55;

// A word as the caller's buffer holds it: in host order.
Bytes HostWord(SANE_Word w)
{
    Bytes b(sizeof w);
    std::memcpy(b.data(), &w, sizeof w);
    return b;
}

class ChildLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        link_ = std::make_unique<CChildLink>(fds_[0]);
    }
    void TearDown() override
    {
        link_.reset();
        for (int fd : fds_)
            if (fd >= 0)
                close(fd);
    }
    // The child's reply, sent before the request is (the socket holds it).
    void Reply(const Bytes& bytes) { ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // The child's reply, then the end of the child.
    void LastReply(const Bytes& bytes)
    {
        Reply(bytes);
        shutdown(fds_[1], SHUT_WR);
    }
    // Everything the link has sent so far.
    Bytes Sent()
    {
        Bytes out;
        unsigned char buf[4096];
        pollfd p{fds_[1], POLLIN, 0};
        while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0) {
            ssize_t n = read(fds_[1], buf, sizeof buf);
            if (n <= 0)
                break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

    int fds_[2] = {-1, -1};
    std::unique_ptr<CChildLink> link_;
};

// One descriptor as the child sends it, without its pointer word.
Bytes Desc(const Bytes& texts, SANE_Word type, SANE_Word size, SANE_Word constraint_type, const Bytes& constraint)
{
    return texts + W(type) + W(0) + W(size) + W(5) + W(constraint_type) + constraint;
}

TEST_F(ChildLinkTest, DescriptorsAreKeptWithinTheirFields)
{
    const std::string long_name(200, 'n');
    const std::string long_desc(300, 'd');
    const std::string long_choice(300, 'c');
    Reply(W(7) + W(0) + Desc(S("") + S("Number of options") + S("count"), 1, 4, 0, {}) +
          // Texts longer than the 128-character fields; a word list whose
          // count word claims 9 words where 2 came.
          W(0) + Desc(S(long_name) + S("t") + S(long_desc), 1, 4, 2, W(3) + W(9) + W(100) + W(200)) +
          W(1) +                                                 // a null descriptor
          W(0) + Desc(S("r") + S("r") + S("r"), 2, 4, 1, W(1)) + // a range without object
          W(0) + Desc(S("q") + S("q") + S("q"), 2, 4, 1, W(0) + W(-5) + W(5) + W(1)) +
          // A null string inside the list, and a choice cut to its field.
          W(0) + Desc(S("s") + S("s") + S("s"), 3, 256, 3, W(4) + S("a") + kNull + S(long_choice) + kNull) + W(0) +
          Desc(kNull + S("x") + S("x"), 0, 4, 0, {})); // a null name

    std::vector<tagCHILD_DESCRIPTOR> list = link_->descriptors(kHandle);
    EXPECT_EQ(Sent(), W(4) + W(kHandle));
    ASSERT_EQ(list.size(), 7u);
    EXPECT_FALSE(list[2].present);

    std::vector<std::unique_ptr<COptionTabex>> opts;
    for (const tagCHILD_DESCRIPTOR& d : list)
        opts.push_back(d.present ? make_child_option(nullptr, d) : nullptr);

    const SANE_Option_Descriptor* words = opts[1]->descriptor();
    EXPECT_EQ(std::string(words->name), long_name.substr(0, 127));
    EXPECT_EQ(std::string(words->title), "t");
    EXPECT_EQ(std::string(words->desc), long_desc.substr(0, 127));
    EXPECT_EQ(words->type, SANE_TYPE_INT);
    EXPECT_EQ(words->cap, 5);
    ASSERT_EQ(words->constraint_type, SANE_CONSTRAINT_WORD_LIST);
    EXPECT_EQ(std::vector<SANE_Word>(words->constraint.word_list, words->constraint.word_list + 3),
              (std::vector<SANE_Word>{2, 100, 200}));

    EXPECT_EQ(opts[3]->descriptor()->constraint.range, nullptr);
    const SANE_Range* range = opts[4]->descriptor()->constraint.range;
    ASSERT_NE(range, nullptr);
    EXPECT_EQ((std::vector<SANE_Word>{range->min, range->max, range->quant}), (std::vector<SANE_Word>{-5, 5, 1}));

    const char* const* strings = opts[5]->descriptor()->constraint.string_list;
    ASSERT_NE(strings, nullptr);
    EXPECT_STREQ(strings[0], "a");
    EXPECT_EQ(std::string(strings[1]), long_choice.substr(0, kChildChoiceMax));
    EXPECT_EQ(strings[2], nullptr);

    EXPECT_EQ(opts[6]->descriptor()->name, nullptr);
    EXPECT_STREQ(opts[6]->descriptor()->title, "x");
}

TEST_F(ChildLinkTest, LengthsOutsideTheirLimitsBreakTheLink)
{
    const Bytes texts = S("n") + S("t") + S("d");
    struct Row {
        const char* what;
        Bytes reply;
    };
    const Row rows[] = {
        {"negative count", W(-1)},
        {"count above the limit", W(kChildListMax + 1)},
        {"size above any value", W(1) + W(0) + Desc(texts, 1, kWireValueMax + 1, 0, {})},
        {"negative size", W(1) + W(0) + Desc(texts, 1, -4, 0, {})},
        {"string above 4096 bytes", W(1) + W(0) + W(kWireStringMax + 1)},
        {"negative word list length", W(1) + W(0) + Desc(texts, 1, 4, 2, W(-2))},
        {"string list above the limit", W(1) + W(0) + Desc(texts, 3, 256, 3, W(kChildListMax + 1))},
        {"end in the middle", W(2) + W(0) + Desc(texts, 1, 4, 0, {})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        LastReply(r.reply);
        EXPECT_THROW(link_->descriptors(kHandle), CWireBroken);
    }
}

TEST_F(ChildLinkTest, ControlRequestsCarryTheirValue)
{
    struct Row {
        const char* what;
        SANE_Word action, type, size;
        Bytes value;        // the caller's buffer
        Bytes request_tail; // what follows handle, index, action, type and size
    };
    const Row rows[] = {
        {"get", SANE_ACTION_GET_VALUE, SANE_TYPE_INT, 4, W(0), W(0)},
        {"set a word", SANE_ACTION_SET_VALUE, SANE_TYPE_INT, 4, HostWord(200), W(1) + W(200)},
        {"automatic set", SANE_ACTION_SET_AUTO, SANE_TYPE_BOOL, 4, HostWord(1), W(1) + W(1)},
        // A string is one value: array length 1 and the whole buffer.
        {"set a string",
         SANE_ACTION_SET_VALUE,
         SANE_TYPE_STRING,
         8,
         {'G', 'r', 'a', 'y', 0, 0, 0, 0},
         W(1) + Bytes{'G', 'r', 'a', 'y', 0, 0, 0, 0}},
        {"set a button", SANE_ACTION_SET_VALUE, SANE_TYPE_BUTTON, 0, {0}, W(1)},
        {"another action", 3, SANE_TYPE_INT, 4, W(0), W(0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bytes value = r.value;
        Reply(W(0) + W(0) + W(SANE_TYPE_BUTTON) + W(0) + W(0) + kNull);
        tagCHILD_CONTROL c;
        c.type = r.type;
        c.size = r.size;
        EXPECT_EQ(link_->control(kHandle, 6, r.action, &c, value.data(), value.size()), SANE_STATUS_GOOD);
        EXPECT_EQ(Sent(), W(5) + W(kHandle) + W(6) + W(r.action) + W(r.type) + W(r.size) + r.request_tail);
    }
}

TEST_F(ChildLinkTest, AWordSetOfAnotherSizeSendsNothing)
{
    SANE_Word value[2] = {1, 2};
    tagCHILD_CONTROL c;
    c.type = SANE_TYPE_INT;
    c.size = 8;
    EXPECT_THROW(link_->control(kHandle, 1, SANE_ACTION_SET_VALUE, &c, value, sizeof value), CWireBroken);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ChildLinkTest, ControlRepliesStayInTheCallersBuffer)
{
    struct Row {
        const char* what;
        SANE_Word type;
        std::size_t capacity;
        Bytes reply_value; // after status, info and type
        Bytes want;        // the caller's buffer of 12 bytes afterwards
    };
    const Bytes fresh(12, 0xEE);
    const Row rows[] = {
        {"three words into one", SANE_TYPE_INT, 4, W(12) + W(3) + W(7) + W(8) + W(9), HostWord(7) + Bytes(8, 0xEE)},
        {"a string longer than the buffer", SANE_TYPE_STRING, 8,
         W(20) + W(20) + backendtest::Chars(std::string(19, 'x')), Bytes(7, 'x') + Bytes{0} + Bytes(4, 0xEE)},
        {"a string without its NUL", SANE_TYPE_STRING, 8, W(2) + W(2) + Bytes{'a', 'b'},
         Bytes{'a', 'b', 0} + Bytes(9, 0xEE)},
        {"another type", SANE_TYPE_GROUP, 8, W(0) + W(0), fresh},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bytes value = fresh;
        // The reply is followed by the reply to a cancel, which must still
        // be read in its place.
        Reply(W(SANE_STATUS_INVAL) + W(SANE_INFO_RELOAD_PARAMS) + W(r.type) + r.reply_value + S("res") + W(0));
        tagCHILD_CONTROL c;
        c.type = SANE_TYPE_INT;
        c.size = 4;
        EXPECT_EQ(link_->control(kHandle, 2, SANE_ACTION_GET_VALUE, &c, value.data(), r.capacity), SANE_STATUS_INVAL);
        EXPECT_EQ(c.info, SANE_INFO_RELOAD_PARAMS);
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(value, r.want);
        link_->cancel(kHandle);
        Sent();
    }
    // Nothing is left unread.
    pollfd p{fds_[0], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);
}

TEST_F(ChildLinkTest, ARepliedStringLengthDoesNotShrinkTheOption)
{
    tagCHILD_DESCRIPTOR d;
    d.present = d.has_name = d.has_title = d.has_desc = true;
    d.name = d.title = d.desc = "mode";
    d.type = SANE_TYPE_STRING;
    d.size = 256;
    d.constraint_type = SANE_CONSTRAINT_STRING_LIST;
    d.strings = {"Gray", "Color"};
    std::unique_ptr<COptionTabex> mode = make_child_option(nullptr, d);
    // A get of "Gray" answers its own length, 5.
    mode->follow_reply(SANE_TYPE_STRING, 5);
    EXPECT_EQ(mode->descriptor()->size, 256);
    // A word option takes the size and type of the reply.
    mode->follow_reply(SANE_TYPE_INT, 8);
    EXPECT_EQ(mode->descriptor()->type, SANE_TYPE_INT);
    EXPECT_EQ(mode->descriptor()->size, 8);
}

TEST_F(ChildLinkTest, TheOtherExchanges)
{
    Reply(W(0) + W(0x01000001) +                                // init
          W(0) + W(0x77) + kNull +                              // open
          W(0) + W(1) + W(1) + W(300) + W(100) + W(50) + W(8) + // parameters
          W(0) + W(12) + W(0x1234) + kNull +                    // start
          W(0));                                                // close
    SANE_Word version = 0;
    EXPECT_EQ(link_->init(0x01000000, "tester", &version), SANE_STATUS_GOOD);
    EXPECT_EQ(version, 0x01000001);
    SANE_Word handle = 0;
    EXPECT_EQ(link_->open("usb:001:005", &handle), SANE_STATUS_GOOD);
    EXPECT_EQ(handle, 0x77);
    SANE_Parameters p{};
    EXPECT_EQ(link_->parameters(handle, &p), SANE_STATUS_GOOD);
    EXPECT_EQ((std::vector<SANE_Word>{p.format, p.last_frame, p.bytes_per_line, p.pixels_per_line, p.lines, p.depth}),
              (std::vector<SANE_Word>{1, 1, 300, 100, 50, 8}));
    SANE_Word port = 0, order = 0;
    EXPECT_EQ(link_->start(handle, &port, &order), SANE_STATUS_GOOD);
    EXPECT_EQ(port, 12);
    link_->close(handle);
    link_->exit();
    EXPECT_EQ(Sent(), W(0) + W(0x01000000) + S("tester") + W(2) + S("usb:001:005") + W(6) + W(0x77) + W(7) + W(0x77) +
                          W(3) + W(0x77) + W(10));
    // A child that is gone breaks the next exchange.
    close(fds_[1]);
    fds_[1] = -1;
    EXPECT_THROW(link_->cancel(handle), CWireBroken);
}

} // namespace

} // namespace child_link_test
