// Reading and writing the words and strings of the SANE network protocol
// on a descriptor: 32-bit words, most significant byte first; a string is
// a length word counting its NUL followed by the bytes, a null string the
// word 0.  Everything read is untrusted: a read that fails, or a length
// outside its limit, marks the reader failed, and every later read then
// fails too, so a decoder can read a whole message and check once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace relay {

// A string on the wire: empty optional for the null string, else the text
// up to its first NUL.
using WireString = std::optional<std::string>;

class WireReader {
public:
    explicit WireReader(int fd) : fd_(fd) {}
    WireReader(const WireReader&) = delete;
    WireReader& operator=(const WireReader&) = delete;

    // Waits for the first byte of the next message: false at a clean end
    // of input (or an error) before any byte came.
    bool WaitMessage();
    bool Word(int32_t* out);
    // A word in 0..limit.
    bool Length(int32_t limit, int32_t* out);
    bool String(WireString* out);
    bool Bytes(std::size_t n, std::vector<uint8_t>* out);

    // Whether bytes already read wait to be decoded.
    bool buffered() const { return pos_ < buf_.size(); }
    bool failed() const { return failed_; }
    // Whether the reads failed at the end of input: the writer closed its
    // end.
    bool ended() const { return ended_; }
    const std::string& why() const { return why_; }
    int fd() const { return fd_; }

private:
    bool Fill(std::size_t need);
    bool Fail(const std::string& why);

    int fd_;
    std::vector<uint8_t> buf_;
    std::size_t pos_ = 0;
    bool failed_ = false;
    bool ended_ = false;
    std::string why_;
};

// Collects one message and sends it whole at Flush.
class WireWriter {
public:
    explicit WireWriter(int fd) : fd_(fd) {}
    void Word(int32_t value);
    void String(const WireString& text);
    void Bytes(const void* data, std::size_t n);
    // False when the descriptor refused the bytes (the peer is gone).
    bool Flush();
    // Drops what is collected.
    void Discard() { out_.clear(); }

private:
    int fd_;
    std::vector<uint8_t> out_;
};

// Writes all bytes, retrying short writes and interruptions; never raises
// SIGPIPE on a socket.
bool WriteAll(int fd, const void* data, std::size_t n);

} // namespace relay
