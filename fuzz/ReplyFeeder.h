// The far end of a link for a fuzz target: a pipe whose read end the code
// under test reads, fed from a thread with the input's bytes and then with
// zero bytes for as long as it reads (zero words are replies that say
// "good, nothing more", so a short input still runs the whole session).
//
// A link the backend finds broken (a reply longer than asked for, say)
// fails that command and every later one on the link, in this process.
#pragma once

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

class ReplyFeeder {
public:
    ReplyFeeder(const std::uint8_t* data, std::size_t size)
    {
        std::signal(SIGPIPE, SIG_IGN);
        if (pipe2(m_fds, O_CLOEXEC) != 0)
            return;
        m_thread = std::thread([this, data, size] { feed(data, size); });
    }
    ~ReplyFeeder()
    {
        // The writer sees a broken pipe and stops.
        if (m_fds[0] >= 0)
            close(m_fds[0]);
        if (m_thread.joinable())
            m_thread.join();
        if (m_fds[1] >= 0)
            close(m_fds[1]);
    }
    ReplyFeeder(const ReplyFeeder&) = delete;
    ReplyFeeder& operator=(const ReplyFeeder&) = delete;

    // The descriptor to read replies from; -1 when no pipe could be made.
    int read_fd() const { return m_fds[0]; }

private:
    void feed(const std::uint8_t* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t n = write(m_fds[1], data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        static const std::uint8_t kZeros[4096] = {};
        for (;;) {
            const ssize_t n = write(m_fds[1], kZeros, sizeof kZeros);
            if (n < 0 && errno != EINTR)
                return;
        }
    }

    int m_fds[2] = {-1, -1};
    std::thread m_thread;
};
