/*
 * Turns the child's record stream into plain byte pieces for a caller that repeats read(). open()
 * comes first; each read() then takes a new record header when m_left is 0, or carries on inside
 * the current record. m_left is the only stream position kept, so reads must follow one another on
 * the same channel. The channel is closed at the end marker or on a broken link, and a later
 * read() then answers cancelled.
 */
#include "ChildData.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "BigEndian.h"
#include "Log.h"

namespace {

// A read waiting for the child re-checks the abandon test this often.
constexpr int kPollRoundMs = 20;
constexpr std::size_t kWord = 4;

} // namespace

CChildData::CChildData() : m_fd(-1), m_left(0), m_broken(false) {}

CChildData::~CChildData() { close(); }

bool CChildData::open(pid_t pid, SANE_Word port)
{
    close();
    m_broken = false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/fd/%d", static_cast<int>(pid), static_cast<int>(port));
    m_fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        WriteErrorLog("[TABEX]open(%s) error %d L:%d F:%s", path, errno, __LINE__, __FILE__);
        return false;
    }
    return true;
}

void CChildData::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_left = 0;
}

void CChildData::drain_and_close()
{
    // The open through /proc made its own open file description, so O_NONBLOCK here leaves the
    // child's descriptors unchanged.
    if (m_fd >= 0 && fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK) == 0)
        drain_pipe(m_fd);
    close();
}

CChildData::Got CChildData::take(unsigned char* bytes, std::size_t length, const std::function<bool()>& abandoned)
{
    return read_until(m_fd, bytes, length, kPollRoundMs, abandoned);
}

SANE_Status CChildData::broke()
{
    // Logged before close(), which would reset m_left to 0 and lose the count.
    WriteErrorLog("[TABEX]the child's data channel broke with %u bytes of a record left L:%d F:%s",
                  static_cast<unsigned>(m_left), __LINE__, __FILE__);
    close();
    m_broken = true;
    return SANE_STATUS_IO_ERROR;
}

SANE_Status CChildData::read(SANE_Byte* buffer, SANE_Int max_length, SANE_Int* length,
                             const std::function<bool()>& abandoned)
{
    if (m_fd < 0)
        return SANE_STATUS_CANCELLED;
    if (buffer == nullptr || length == nullptr || max_length <= 0)
        return SANE_STATUS_INVAL;
    if (m_left == 0) {
        unsigned char head[kWord];
        Got got = take(head, sizeof head, abandoned);
        if (got != Got::All)
            return got == Got::Abandoned ? SANE_STATUS_CANCELLED : broke();
        // Four FF bytes are tested before the length is decoded, so 4294967294 is the largest
        // length a record can have.
        if (std::all_of(head, head + kWord, [](unsigned char b) { return b == 0xFF; })) {
            unsigned char status = 0;
            got = take(&status, 1, abandoned);
            if (got != Got::All)
                return got == Got::Abandoned ? SANE_STATUS_CANCELLED : broke();
            close();
            if (status == SANE_STATUS_GOOD) {
                // Success cannot end a page: the stream would go on without
                // its channel.
                WriteErrorLog("[TABEX]the child ended a page with status 0 L:%d F:%s", __LINE__, __FILE__);
                return SANE_STATUS_IO_ERROR;
            }
            return static_cast<SANE_Status>(status);
        }
        // The length is unsigned: a record of 2 GiB or more is still a length.
        m_left = static_cast<std::uint32_t>(get_be32(head));
    }
    // Compared as size_t because m_left may exceed the SANE_Int range. With 10000 bytes left and a
    // max_length of 4096, three calls give 4096, 4096 and 1808.
    std::size_t n = std::min(static_cast<std::size_t>(max_length), static_cast<std::size_t>(m_left));
    Got got = take(buffer, n, abandoned);
    if (got != Got::All)
        return got == Got::Abandoned ? SANE_STATUS_CANCELLED : broke();
    m_left -= static_cast<std::uint32_t>(n);
    *length = static_cast<SANE_Int>(n);
    return SANE_STATUS_GOOD;
}
