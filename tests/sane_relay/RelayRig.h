// A relay session between a scripted client and a scripted backend, both
// played by the test: the client over a real TCP connection on the
// host's loopback (ephemeral port), the backend over two pipes.  The
// session runs on its own thread; since it relays in lock step, one test
// thread can write a request, read what reached the backend, answer, and
// read what reached the client.  Every read has a time-out so a relay that
// hangs fails the test instead of stalling it.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Session.h"

namespace relaytest {

using Bytes = std::vector<uint8_t>;

// Builds wire bytes by hand: words most significant byte first, strings
// as length (with NUL) and bytes, the null string as the word 0.
class Wire {
public:
    Wire& W(int64_t v)
    {
        uint32_t u = static_cast<uint32_t>(v);
        b_.insert(b_.end(), {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)});
        return *this;
    }
    Wire& S(const std::string& text)
    {
        W(static_cast<int64_t>(text.size() + 1));
        b_.insert(b_.end(), text.begin(), text.end());
        b_.push_back(0);
        return *this;
    }
    Wire& Null() { return W(0); }
    Wire& Raw(const Bytes& bytes)
    {
        b_.insert(b_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Wire& Text(const std::string& text, std::size_t size) // padded with NULs
    {
        Bytes t(size, 0);
        std::memcpy(t.data(), text.data(), std::min(text.size(), size));
        return Raw(t);
    }
    const Bytes& bytes() const { return b_; }
    operator const Bytes&() const { return b_; }

private:
    Bytes b_;
};

inline constexpr int kWaitMs = 20000;

inline bool WaitReadable(int fd, int ms = kWaitMs)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

// Exactly n bytes, or fewer when the peer closed or nothing came in time.
inline Bytes ReadN(int fd, std::size_t n)
{
    Bytes out(n);
    std::size_t got = 0;
    while (got < n && WaitReadable(fd)) {
        ssize_t r = read(fd, out.data() + got, n - got);
        if (r <= 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    out.resize(got);
    return out;
}

// Everything until the peer closes (empty on a time-out).
inline Bytes ReadToEnd(int fd)
{
    Bytes out;
    uint8_t buf[65536];
    while (WaitReadable(fd)) {
        ssize_t r = read(fd, buf, sizeof buf);
        if (r <= 0)
            return out;
        out.insert(out.end(), buf, buf + r);
    }
    ADD_FAILURE() << "no end of stream within the time-out";
    return out;
}

// Whether the peer closed: end of stream within the time-out.
inline bool Closed(int fd)
{
    uint8_t b;
    return WaitReadable(fd) && read(fd, &b, 1) == 0;
}

inline void WriteAllOf(int fd, const Bytes& b)
{
    std::size_t done = 0;
    while (done < b.size()) {
        ssize_t w = send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
        if (w < 0 && errno == ENOTSOCK)
            w = write(fd, b.data() + done, b.size() - done);
        if (w <= 0)
            return;
        done += static_cast<std::size_t>(w);
    }
}

inline int ConnectLoopback(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The session's ends of the backend's pipes, closed when the session hands
// them back; the backend played by the test has no processes to reap.
class RigRemains : public relay::BackendRemains {
public:
    ~RigRemains() override { ClosePipes(); }
    void ClosePipes() override
    {
        for (int* fd : {&to_backend, &from_backend}) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
    }
    bool Reap() override { return false; }

    int to_backend = -1;
    int from_backend = -1;
};

class RelayRig {
public:
    explicit RelayRig(const relay::DeviceEntry& device = relay::DeviceEntry())
    {
        signal(SIGPIPE, SIG_IGN);
        int lst = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        bind(lst, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(lst, 1);
        getsockname(lst, reinterpret_cast<sockaddr*>(&sa), &len);
        client = ConnectLoopback(ntohs(sa.sin_port));
        server_ = accept4(lst, nullptr, nullptr, SOCK_CLOEXEC);
        close(lst);
        int a[2], b[2];
        if (pipe2(a, O_CLOEXEC) != 0 || pipe2(b, O_CLOEXEC) != 0)
            ADD_FAILURE() << "pipe";
        backend_in = a[0];
        remains_.to_backend = a[1];
        remains_.from_backend = b[0];
        backend_out = b[1];
        session_ = std::thread([this, device, to_backend = a[1], from_backend = b[0]] {
            relay::Session s(server_, to_backend, from_backend, getpid(), remains_, device, false);
            end_ = s.Run();
            pages_ = s.pages();
            backend_ended_ = s.backend_ended();
            close(server_);
            server_ = -1;
        });
    }
    ~RelayRig()
    {
        CloseClient();
        CloseBackend();
        if (session_.joinable())
            session_.join();
        if (server_ >= 0)
            close(server_);
    }

    void Client(const Bytes& b) { WriteAllOf(client, b); }
    Bytes ClientGets(std::size_t n) { return ReadN(client, n); }
    Bytes BackendGets(std::size_t n) { return ReadN(backend_in, n); }
    void Backend(const Bytes& b) { WriteAllOf(backend_out, b); }

    void CloseClient()
    {
        if (client >= 0)
            close(client);
        client = -1;
    }
    // The backend goes away: its end of both pipes closes.
    void CloseBackend()
    {
        if (backend_in >= 0)
            close(backend_in);
        if (backend_out >= 0)
            close(backend_out);
        backend_in = backend_out = -1;
    }
    // Only the backend's output closes, as when it ends; the test keeps
    // the end where the session's requests arrive, to see it let go of
    // its own.
    void CloseBackendOutput()
    {
        if (backend_out >= 0)
            close(backend_out);
        backend_out = -1;
    }
    // Waits for the session to end and gives how.
    relay::SessionEnd End()
    {
        if (session_.joinable())
            session_.join();
        return end_;
    }
    int pages()
    {
        End();
        return pages_;
    }
    // Whether the session found the backend ended before the client.
    bool backend_ended()
    {
        End();
        return backend_ended_;
    }

    int client = -1;      // the test's side of the control connection
    int backend_in = -1;  // what the relay sent to the backend
    int backend_out = -1; // where the backend's replies go

private:
    int server_ = -1;
    RigRemains remains_;
    std::thread session_;
    relay::SessionEnd end_ = relay::SessionEnd::ClientLeft;
    int pages_ = 0;
    bool backend_ended_ = false;
};

} // namespace relaytest
