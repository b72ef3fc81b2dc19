/*
 * Turns words and strings into channel bytes and back. Reads take exactly the bytes asked for or
 * throw, while writes gather in memory until flush(). Lengths on both sides go through word().
 */
#include "Wire.h"

#include <cstring>

#include "BigEndian.h"
#include "FdIo.h"
#include "Log.h"

namespace {

constexpr std::size_t kWord = 4;

} // namespace

CWireReader::CWireReader(int fd) : m_fd(fd) { m_string[0] = '\0'; }

void CWireReader::bytes(void* out, std::size_t n)
{
    if (!read_full(m_fd, out, n))
        throw CWireBroken("end of input or read error");
}

SANE_Word CWireReader::word()
{
    unsigned char b[kWord];
    bytes(b, sizeof b);
    return get_be32(b);
}

SANE_Word CWireReader::length(SANE_Word limit)
{
    SANE_Word n = word();
    if (n < 0 || n > limit) {
        WriteErrorLog("length word %d outside 0..%d L:%d F:%s", n, limit, __LINE__, __FILE__);
        throw CWireBroken("length out of range");
    }
    return n;
}

const char* CWireReader::string()
{
    SANE_Word n = length(kWireStringMax);
    if (n == 0)
        return nullptr;
    bytes(m_string, static_cast<std::size_t>(n));
    // Terminates bytes that arrive without a NUL; the largest n, 4096, lands on the buffer's last
    // index.
    m_string[n] = '\0';
    return m_string;
}

CWireWriter::CWireWriter(int fd) : m_fd(fd) {}

void CWireWriter::word(SANE_Word value)
{
    unsigned char b[kWord];
    put_be32(b, value);
    m_out.insert(m_out.end(), b, b + kWord);
}

void CWireWriter::string(const char* text)
{
    if (text == nullptr) {
        word(0);
        return;
    }
    // "ab" goes out as 3, then a, b, NUL; an empty string has length 1, distinct from null's 0.
    std::size_t n = std::strlen(text) + 1;
    word(static_cast<SANE_Word>(n));
    bytes(text, n);
}

void CWireWriter::bytes(const void* data, std::size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    m_out.insert(m_out.end(), p, p + n);
}

void CWireWriter::flush()
{
    bool sent = write_full(m_fd, m_out.data(), m_out.size());
    // Cleared before the throw, so a later flush cannot resend a failed reply.
    m_out.clear();
    if (!sent)
        throw CWireBroken("write error");
}
