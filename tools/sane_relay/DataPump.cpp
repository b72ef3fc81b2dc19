/*
 * Carries a stream of length-prefixed records from a backend's pipe to one client that connects to
 * a newly opened port. Start opens both ends and launches a thread, which accepts the client and
 * then loops: read the pipe, Parse into out_, SendOut. Parse follows the record framing so that
 * BreakOff can complete a stream that stops early. Detach and Finish steer the thread through
 * request_ and a byte in the wake pipe; Finish also joins it and closes the descriptors, and Start
 * calls Finish first so that the object can be used again.
 */
#include "DataPump.h"

#include "NetProtocol.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace relay {

namespace {

constexpr std::size_t kChunk = 1024 * 1024;
// Descriptor numbers above this are not taken from the backend.
constexpr int32_t kMaxPipeNumber = 1 << 20;

void CloseFd(int* fd)
{
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

// The address bytes of an IPv4 or IPv6 socket address (4 or 16), or 0.
std::size_t AddressBytes(const sockaddr_storage& sa, unsigned char out[16])
{
    if (sa.ss_family == AF_INET) {
        std::memcpy(out, &reinterpret_cast<const sockaddr_in&>(sa).sin_addr, 4);
        return 4;
    }
    if (sa.ss_family == AF_INET6) {
        std::memcpy(out, &reinterpret_cast<const sockaddr_in6&>(sa).sin6_addr, 16);
        return 16;
    }
    return 0;
}

} // namespace

DataPump::~DataPump() { Finish(); }

// Returns the port the client must connect to, or -1 with the reason in *why.
int DataPump::Start(int control_fd, pid_t backend_pid, int32_t pipe_number, std::string* why)
{
    Finish();
    sockaddr_storage local{}, peer{};
    socklen_t local_len = sizeof local, peer_len = sizeof peer;
    // The peer address of the control connection is kept in peer_, against which AcceptClient
    // checks whoever connects.
    if (getsockname(control_fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0 ||
        getpeername(control_fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0 || AddressBytes(peer, peer_) == 0 ||
        local.ss_family != peer.ss_family) {
        *why = "the control connection is not a TCP/IP connection";
        return -1;
    }
    peer_family_ = peer.ss_family;
    if (pipe_number < 0 || pipe_number > kMaxPipeNumber) {
        *why = "the backend named no usable data pipe (" + std::to_string(pipe_number) + ")";
        return -1;
    }

    std::string path = "/proc/" + std::to_string(backend_pid) + "/fd/" + std::to_string(pipe_number);
    // Opening through /proc gives the relay its own descriptor for the backend's pipe. O_NONBLOCK
    // keeps open from waiting for a writer; the fstat check refuses a number that names something
    // other than a pipe.
    stream_fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (stream_fd_ < 0 || fstat(stream_fd_, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        *why = "cannot read the data pipe " + path + ": " + (stream_fd_ < 0 ? std::strerror(errno) : "not a pipe");
        CloseFd(&stream_fd_);
        return -1;
    }

    // Listens on the same local address as the control connection, but with port 0 so that bind
    // picks a free one; getsockname then reads back which.
    if (local.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in&>(local).sin_port = 0;
    else
        reinterpret_cast<sockaddr_in6&>(local).sin6_port = 0;
    listen_fd_ = socket(local.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_storage bound{};
    socklen_t bound_len = sizeof bound;
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&local), local_len) != 0 ||
        listen(listen_fd_, 1) != 0 || getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&bound), &bound_len) != 0 ||
        pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
        *why = std::string("cannot listen for the data connection: ") + std::strerror(errno);
        CloseFd(&listen_fd_);
        CloseFd(&stream_fd_);
        return -1;
    }
    int port = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                                : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);

    // All stream state is reset before the thread exists, so the thread starts with these values
    // and needs no lock for them.
    header_fill_ = 0;
    remaining_ = 0;
    await_status_ = false;
    ended_ = false;
    out_.clear();
    delivered_ = 0;
    status_ = -1;
    completed_by_relay_ = false;
    request_ = kRun;
    try {
        thread_ = std::thread(&DataPump::Run, this);
    } catch (const std::system_error& e) {
        *why = std::string("cannot start the data thread: ") + e.what();
        CloseFd(&listen_fd_);
        CloseFd(&stream_fd_);
        CloseFd(&wake_[0]);
        CloseFd(&wake_[1]);
        return -1;
    }
    return port;
}

void DataPump::Detach()
{
    if (!thread_.joinable())
        return;
    // Only kRun is replaced, so a finish already requested is not turned back into a detach.
    int expected = kRun;
    if (request_.compare_exchange_strong(expected, kDetach)) {
        char b = 1;
        ssize_t ignored = write(wake_[1], &b, 1);
        (void)ignored;
    }
}

void DataPump::Finish()
{
    if (thread_.joinable()) {
        // The request is stored before the wake byte is written, so the woken thread finds it. The
        // descriptors are closed only after the join, since the thread uses them until then.
        request_ = kFinish;
        char b = 1;
        ssize_t ignored = write(wake_[1], &b, 1);
        (void)ignored;
        thread_.join();
    }
    CloseClient();
    CloseFd(&listen_fd_);
    CloseFd(&stream_fd_);
    CloseFd(&wake_[0]);
    CloseFd(&wake_[1]);
}

void DataPump::CloseClient() { CloseFd(&client_fd_); }

// Waits without a time limit. False means that fd was not found ready, and the caller must look at
// request_ again before going on.
bool DataPump::WaitFor(int fd, short events)
{
    pollfd p[2] = {{fd, events, 0}, {wake_[0], POLLIN, 0}};
    int n = poll(p, 2, -1);
    if (n < 0)
        return false;
    // The wake pipe is looked at first, so a request wins even when fd is ready too. It is emptied
    // because a leftover byte would make every later poll return at once.
    if (p[1].revents != 0) {
        char b[16];
        while (read(wake_[0], b, sizeof b) > 0) {}
        return false;
    }
    return p[0].revents != 0;
}

bool DataPump::AcceptClient()
{
    while (request_ == kRun) {
        if (!WaitFor(listen_fd_, POLLIN))
            continue;
        sockaddr_storage from{};
        socklen_t from_len = sizeof from;
        int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&from), &from_len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        unsigned char addr[16];
        std::size_t n = AddressBytes(from, addr);
        if (from.ss_family != peer_family_ || n == 0 || std::memcmp(addr, peer_, n) != 0) {
            close(fd); // not the client of this session
            continue;
        }
        client_fd_ = fd;
        // One client is enough; closing the listening socket turns later connections away.
        CloseFd(&listen_fd_);
        return true;
    }
    return false;
}

// The framing state lives in members, so a read may split the stream anywhere. With header 00 00
// 00 05 and three data bytes in one call, remaining_ is left at 2 and the next call takes those
// two before it looks for a header. Bytes after the status byte are dropped.
void DataPump::Parse(const uint8_t* data, std::size_t n)
{
    std::size_t i = 0;
    while (i < n && !ended_) {
        if (await_status_) {
            status_ = data[i];
            out_.push_back(static_cast<char>(data[i]));
            ended_ = true;
            return;
        }
        if (remaining_ > 0) {
            std::size_t k = static_cast<std::size_t>(std::min<uint64_t>(remaining_, n - i));
            out_.append(reinterpret_cast<const char*>(data + i), k);
            remaining_ -= k;
            i += k;
            continue;
        }
        // Header bytes are held back until all four are there, so the client does not get a
        // partial length that BreakOff could not complete.
        header_[header_fill_++] = data[i++];
        if (header_fill_ < 4)
            continue;
        header_fill_ = 0;
        uint32_t len = (uint32_t(header_[0]) << 24) | (uint32_t(header_[1]) << 16) | (uint32_t(header_[2]) << 8) |
                       uint32_t(header_[3]);
        // The end marker is tested before the size limit so that it is not judged as a length. A
        // length of 0 leaves remaining_ at 0, and the next byte starts a new header.
        if (len == kStreamEndMarker) {
            out_.append(reinterpret_cast<const char*>(header_), 4);
            await_status_ = true;
        } else if (len > kMaxRecord) {
            BreakOff();
        } else {
            out_.append(reinterpret_cast<const char*>(header_), 4);
            remaining_ = len;
        }
    }
}

void DataPump::BreakOff()
{
    if (ended_)
        return;
    completed_by_relay_ = true;
    // A record of 10 bytes cut off after 4 gets 6 zero bytes, then four 0xff bytes and the error
    // status. If the end marker has already been passed on, only the status is added.
    out_.append(static_cast<std::size_t>(remaining_), '\0');
    remaining_ = 0;
    header_fill_ = 0;
    if (!await_status_)
        out_.append(4, '\xff');
    out_.push_back(static_cast<char>(kStatusIoError));
    status_ = kStatusIoError;
    ended_ = true;
}

bool DataPump::SendOut()
{
    while (!out_.empty()) {
        // MSG_NOSIGNAL turns a closed connection into an error return where SIGPIPE would
        // otherwise end the process.
        ssize_t n = send(client_fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            out_.erase(0, static_cast<std::size_t>(n));
            delivered_ += static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            if (!WaitFor(client_fd_, POLLOUT))
                return true; // a request came in; the caller looks at it
            continue;
        }
        return false;
    }
    return true;
}

bool DataPump::Pump()
{
    std::string chunk(kChunk, '\0');
    for (;;) {
        int req = request_;
        if (req == kFinish)
            return false;
        if (req == kDetach && client_fd_ >= 0)
            CloseClient();
        // Without a client the output is thrown away, but reading and parsing go on, so the
        // backend does not block on a full pipe and status_ is still learned.
        if (client_fd_ < 0)
            out_.clear();
        // Nothing more is read until out_ is empty, so a slow client holds the backend back
        // through the pipe and does not make out_ grow.
        if (!out_.empty()) {
            if (!SendOut())
                CloseClient(); // the client is gone: keep draining
            continue;
        }
        // Tested after the sending, so the final status byte has gone out, or the client has gone,
        // before the loop ends.
        if (ended_)
            return true;
        if (!WaitFor(stream_fd_, POLLIN))
            continue;
        ssize_t n = read(stream_fd_, &chunk[0], chunk.size());
        // End of file here means the writers closed before the status byte came, as ended_ was
        // still false; EINTR and EAGAIN just lead to another try.
        if (n > 0)
            Parse(reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            BreakOff();
    }
}

void DataPump::Run()
{
    // The result is not needed: after a detach Pump drains the pipe with no client, and after a
    // finish it returns at once.
    AcceptClient();
    Pump();
    // The wake pipe stays open here because Detach or Finish may still write to it; Finish closes
    // it after the join.
    CloseClient();
    CloseFd(&stream_fd_);
    CloseFd(&listen_fd_);
}

} // namespace relay
