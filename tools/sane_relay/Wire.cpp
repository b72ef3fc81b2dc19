/*
 * Turns a descriptor's byte stream into words and strings, and back. Decoding calls all draw on
 * Fill, which reads until enough bytes are buffered, while pos_ marks how far they have been
 * consumed. Writers only collect bytes in memory; nothing reaches the descriptor until Flush
 * passes the whole message to WriteAll.
 */
#include "Wire.h"

#include "NetProtocol.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace relay {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

} // namespace

bool WireReader::Fail(const std::string& why)
{
    if (!failed_) {
        failed_ = true;
        why_ = why;
    }
    return false;
}

bool WireReader::Fill(std::size_t need)
{
    if (failed_)
        return false;
    while (buf_.size() - pos_ < need) {
        // Consumed bytes are dropped only when a read is due, so decoding many words from one
        // chunk moves no memory.
        if (pos_ > 0) {
            buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(pos_));
            pos_ = 0;
        }
        std::size_t have = buf_.size();
        // The buffer grows by a full chunk and is then cut to what arrived: with 2 bytes held and
        // 10 read, it ends at 12. Without the cut, zero filler would be decoded as input.
        buf_.resize(have + kChunk);
        ssize_t n = read(fd_, buf_.data() + have, kChunk);
        if (n < 0 && errno == EINTR) {
            buf_.resize(have);
            continue;
        }
        buf_.resize(have + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n == 0) {
            // Also set when input stops partway through a message, so ended() tells a closed peer
            // from malformed bytes.
            ended_ = true;
            return Fail("end of input");
        }
        if (n < 0)
            return Fail(std::string("read error: ") + std::strerror(errno));
    }
    return true;
}

bool WireReader::WaitMessage() { return Fill(1); }

bool WireReader::Word(int32_t* out)
{
    *out = 0;
    if (!Fill(4))
        return false;
    const uint8_t* p = buf_.data() + pos_;
    *out =
        static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
    pos_ += 4;
    return true;
}

bool WireReader::Length(int32_t limit, int32_t* out)
{
    if (!Word(out))
        return false;
    // Negative lengths must be refused here, since callers cast the result to size_t.
    if (*out < 0 || *out > limit) {
        int32_t bad = *out;
        *out = 0;
        return Fail("length " + std::to_string(bad) + " outside 0.." + std::to_string(limit));
    }
    return true;
}

bool WireReader::Bytes(std::size_t n, std::vector<uint8_t>* out)
{
    out->clear();
    if (!Fill(n))
        return false;
    out->assign(buf_.begin() + static_cast<std::ptrdiff_t>(pos_), buf_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return true;
}

bool WireReader::String(WireString* out)
{
    out->reset();
    int32_t n = 0;
    if (!Length(kMaxString, &n))
        return false;
    if (n == 0)
        return true;
    std::vector<uint8_t> bytes;
    if (!Bytes(static_cast<std::size_t>(n), &bytes))
        return false;
    // All n bytes are consumed even if a NUL comes early, so the next read starts at the next
    // field. Length 1 with a lone NUL gives an empty string, not null.
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(bytes.data(), 0, bytes.size()));
    std::size_t len = end != nullptr ? static_cast<std::size_t>(end - bytes.data()) : bytes.size();
    out->emplace(reinterpret_cast<const char*>(bytes.data()), len);
    return true;
}

void WireWriter::Word(int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out_.insert(out_.end(), b, b + 4);
}

void WireWriter::String(const WireString& text)
{
    if (!text) {
        Word(0);
        return;
    }
    // "abc" goes out as length 4 and four bytes.
    Word(static_cast<int32_t>(text->size() + 1));
    out_.insert(out_.end(), text->begin(), text->end());
    out_.push_back(0);
}

void WireWriter::Bytes(const void* data, std::size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
}

bool WireWriter::Flush()
{
    bool ok = WriteAll(fd_, out_.data(), out_.size());
    // Cleared on failure too, so a later message never starts with stale bytes.
    out_.clear();
    return ok;
}

bool WriteAll(int fd, const void* data, std::size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bool socket = true;
    while (n > 0) {
        ssize_t w = socket ? send(fd, p, n, MSG_NOSIGNAL) : write(fd, p, n);
        // Nothing was sent in this case, so the same bytes are retried with write, which serves
        // pipes.
        if (w < 0 && socket && errno == ENOTSOCK) {
            socket = false;
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        // A full non-blocking descriptor is waited on without a time limit.
        if (w < 0 && errno == EAGAIN) {
            pollfd pfd{fd, POLLOUT, 0};
            poll(&pfd, 1, -1);
            continue;
        }
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

} // namespace relay
