// Spliced writes into the data pipe: what a pipe, another kind of
// descriptor and an abandoned transfer give.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "backend/FdIo.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace fd_io_mt_test {

namespace {

// Linux gives a pipe 65536 bytes by default, so the first test needs a reader running alongside
// and the last one must stall.
constexpr std::size_t kBytes = 300000; // more than a default pipe holds

// Owns both descriptors, closing them even when an ASSERT returns early; -1 marks one not held.
struct Ends {
    int read = -1;
    int write = -1;
    ~Ends()
    {
        for (int fd : {read, write})
            if (fd >= 0)
                close(fd);
    }
};

// The i / 251 term keeps blocks from repeating: byte 4096 is 16, not 0 like byte 0, so a lost or
// swapped block shows.
std::vector<unsigned char> Pattern()
{
    std::vector<unsigned char> bytes(kBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 13 + i / 251);
    return bytes;
}

TEST(SpliceUntil, APipeTakesThePagesAndItsReaderGetsTheBytes)
{
    Ends ends;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    ends.read = fds[0];
    ends.write = fds[1];
    // Only the write end becomes non-blocking; the reader still waits in read().
    fcntl(ends.write, F_SETFL, fcntl(ends.write, F_GETFL) | O_NONBLOCK);
    const std::vector<unsigned char> bytes = Pattern();

    std::vector<unsigned char> got;
    std::thread reader([&] {
        unsigned char buf[4096];
        ssize_t n;
        while ((n = read(ends.read, buf, sizeof buf)) > 0)
            got.insert(got.end(), buf, buf + n);
    });
    std::size_t left = 1;
    EXPECT_EQ(splice_until(ends.write, bytes.data(), bytes.size(), 20, nullptr, &left), FdMoved::All);
    EXPECT_EQ(left, 0u);
    // The reader's loop ends only at end of file, which needs the write end closed; otherwise
    // join() would hang. The -1 prevents a second close.
    close(ends.write);
    ends.write = -1;
    reader.join();
    EXPECT_EQ(got, bytes);
}

TEST(SpliceUntil, ADescriptorThatIsNoPipeIsUnsupportedAndNothingMoves)
{
    Ends ends;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ends.read = fds[0];
    ends.write = fds[1];
    const std::vector<unsigned char> bytes = Pattern();
    // Starts at 0 so the full size can only come from the call.
    std::size_t left = 0;
    EXPECT_EQ(splice_until(ends.write, bytes.data(), bytes.size(), 20, nullptr, &left), FdMoved::Unsupported);
    EXPECT_EQ(left, bytes.size());
}

TEST(SpliceUntil, AFullPipeNobodyReadsIsAbandonedWithWhatIsLeft)
{
    Ends ends;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    ends.read = fds[0];
    ends.write = fds[1];
    const std::vector<unsigned char> bytes = Pattern();
    int rounds = 0;
    std::size_t left = 0;
    // The callback returns false three times, then true on its fourth call.
    EXPECT_EQ(splice_until(
                  ends.write, bytes.data(), bytes.size(), 1, [&] { return ++rounds > 3; }, &left),
              FdMoved::Abandoned);
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, bytes.size());

    // Draining leaves the pipe empty.
    drain_pipe(ends.read);
    // With the write end still open, an empty non-blocking pipe gives EAGAIN rather than end of
    // file.
    unsigned char byte;
    EXPECT_EQ(read(ends.read, &byte, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
}

} // namespace

} // namespace fd_io_mt_test
