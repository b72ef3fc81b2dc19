// The data channel from the child backend, opened like the parent opens it
// (/proc/<pid>/fd/<port>) on a pipe of this process whose write end plays
// the child: records handed out in pieces no larger than the caller's
// buffer, the child's end status relayed, and every broken stream ending
// the page with 9.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

#include "backend/ChildData.h"
#include "support/WireBytes.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace child_data_test {

namespace {

using backendtest::Bytes;
using backendtest::W;
using backendtest::operator+;

const Bytes kEnd = {0xFF, 0xFF, 0xFF, 0xFF};

class ChildDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(pipe(pipe_), 0);
        ASSERT_TRUE(data_.open(getpid(), pipe_[1]));
    }
    void TearDown() override
    {
        data_.close();
        for (int fd : pipe_)
            if (fd >= 0)
                close(fd);
    }
    // What the child writes; with `end` the child closes its side.
    void Child(const Bytes& bytes, bool end = false)
    {
        ASSERT_EQ(write(pipe_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        if (end) {
            close(pipe_[1]);
            pipe_[1] = -1;
        }
    }
    // Reads pieces of at most `max` bytes until a status other than 0.
    SANE_Status ReadAll(SANE_Int max, std::vector<SANE_Int>* pieces, Bytes* data = nullptr)
    {
        Bytes buf(static_cast<std::size_t>(max));
        for (;;) {
            SANE_Int n = -1;
            SANE_Status s = data_.read(buf.data(), max, &n, nullptr);
            if (s != SANE_STATUS_GOOD)
                return s;
            pieces->push_back(n);
            if (data != nullptr)
                data->insert(data->end(), buf.begin(), buf.begin() + n);
        }
    }

    int pipe_[2] = {-1, -1};
    CChildData data_;
};

TEST_F(ChildDataTest, RecordsInPiecesThenTheChildsStatus)
{
    struct Row {
        const char* what;
        Bytes stream;
        bool end; // the child closes after the stream
        SANE_Int max;
        std::vector<SANE_Int> pieces;
        SANE_Status status;
        bool broken;
    };
    const Bytes five = {1, 2, 3, 4, 5};
    const Row rows[] = {
        {"two records, then end of file",
         W(5) + five + W(3) + Bytes{6, 7, 8} + kEnd + Bytes{5},
         false,
         4,
         {4, 1, 3},
         SANE_STATUS_EOF,
         false},
        {"empty feeder", kEnd + Bytes{7}, false, 4, {}, SANE_STATUS_NO_DOCS, false},
        {"jam after a record", W(2) + Bytes{1, 2} + kEnd + Bytes{6}, false, 8, {2}, SANE_STATUS_JAMMED, false},
        // Success cannot end a page.
        {"end status 0", kEnd + Bytes{0}, false, 4, {}, SANE_STATUS_IO_ERROR, false},
        {"unknown status relayed", kEnd + Bytes{200}, false, 4, {}, static_cast<SANE_Status>(200), false},
        {"end in a record", W(10) + five, true, 8, {}, SANE_STATUS_IO_ERROR, true},
        {"end in a length", Bytes{0, 0}, true, 8, {}, SANE_STATUS_IO_ERROR, true},
        {"end before the status", kEnd, true, 8, {}, SANE_STATUS_IO_ERROR, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        Child(r.stream, r.end);
        std::vector<SANE_Int> pieces;
        EXPECT_EQ(ReadAll(r.max, &pieces), r.status);
        EXPECT_EQ(pieces, r.pieces);
        EXPECT_EQ(data_.broken(), r.broken);
        // The channel is closed at the end of the page.
        EXPECT_FALSE(data_.is_open());
        SANE_Int n = 0;
        Bytes buf(4);
        EXPECT_EQ(data_.read(buf.data(), 4, &n, nullptr), SANE_STATUS_CANCELLED);
    }
}

TEST_F(ChildDataTest, RecordLengthsAreUnsigned)
{
    // A length with its top bit set is a long record, not a negative one.
    Child(Bytes{0x80, 0, 0, 0} + Bytes(10, 0x42), true);
    Bytes buf(10);
    SANE_Int n = 0;
    EXPECT_EQ(data_.read(buf.data(), 10, &n, nullptr), SANE_STATUS_GOOD);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(buf, Bytes(10, 0x42));
    EXPECT_EQ(data_.read(buf.data(), 10, &n, nullptr), SANE_STATUS_IO_ERROR);
    EXPECT_TRUE(data_.broken());
}

TEST_F(ChildDataTest, AnAbandonedStreamStopsWaitingForASilentChild)
{
    Child(W(100) + Bytes(10, 1));
    Bytes buf(64);
    SANE_Int n = 0;
    int asked = 0;
    // The child sends 10 of 100 bytes and falls silent; the third look
    // finds the stream abandoned.
    EXPECT_EQ(data_.read(buf.data(), 64, &n, [&asked] { return ++asked >= 3; }), SANE_STATUS_CANCELLED);
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(data_.broken());
}

TEST_F(ChildDataTest, NoChannelAndBadBuffers)
{
    Bytes buf(4);
    SANE_Int n = 0;
    EXPECT_EQ(data_.read(nullptr, 4, &n, nullptr), SANE_STATUS_INVAL);
    EXPECT_EQ(data_.read(buf.data(), 0, &n, nullptr), SANE_STATUS_INVAL);
    EXPECT_EQ(data_.read(buf.data(), 4, nullptr, nullptr), SANE_STATUS_INVAL);
    data_.close();
    EXPECT_EQ(data_.read(buf.data(), 4, &n, nullptr), SANE_STATUS_CANCELLED);
    // A port the child does not have.
    EXPECT_FALSE(data_.open(getpid(), 987654));
    EXPECT_FALSE(data_.is_open());
}

} // namespace

} // namespace child_data_test
