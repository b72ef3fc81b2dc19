// The SANE network channel's encoding: 32-bit signed words, most
// significant byte first; strings as a length word counting the NUL and
// the bytes, a null string as the word 0.  Every byte that arrives is
// untrusted: a length outside its limit, end of input or a broken channel
// raises CWireBroken, which ends the request loop with exit code 2.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "SaneTypes.h"

// Longest string the client may send, with its NUL.
constexpr SANE_Word kWireStringMax = 4096;
// Largest option value the client may send, in bytes.
constexpr SANE_Word kWireValueMax = 4096;

class CWireBroken : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CWireReader {
public:
    explicit CWireReader(int fd);
    SANE_Word word();
    // A word that must not be negative (a length or a size).
    SANE_Word length(SANE_Word limit);
    // The string in a buffer that the next string read overwrites, always
    // terminated; null for the null string.
    const char* string();
    void bytes(void* out, std::size_t n);

private:
    int m_fd;
    char m_string[kWireStringMax + 1];
};

// Collects one reply and sends it whole at flush.
class CWireWriter {
public:
    explicit CWireWriter(int fd);
    void word(SANE_Word value);
    void string(const char* text);
    void bytes(const void* data, std::size_t n);
    void flush();
    void discard() { m_out.clear(); }

private:
    int m_fd;
    std::vector<unsigned char> m_out;
};
