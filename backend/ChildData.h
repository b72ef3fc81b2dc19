// CChildData: the data channel from the child backend, opened on the
// child's data pipe through /proc/<pid>/fd/<port>.  A page arrives as
// records (a big-endian length and that many bytes) ended by FF FF FF FF and
// a status byte; read() hands the bytes out in pieces no larger than the
// caller's buffer.
//
// Reads wait in short poll rounds and give up as soon as the caller's
// stream is abandoned, so a cancel never waits for a silent child.  End of
// file or an error before the end marker is a broken link: the page ends
// with status 9.
#pragma once

#include <cstdint>
#include <functional>
#include <sys/types.h>

#include "FdIo.h"
#include "SaneTypes.h"

class CChildData {
public:
    CChildData();
    ~CChildData();
    CChildData(const CChildData&) = delete;
    CChildData& operator=(const CChildData&) = delete;

    // Opens the child's port read-only, replacing an earlier channel.
    bool open(pid_t pid, SANE_Word port);
    // Closes the channel and forgets the record in progress.
    void close();
    // Reads and drops what the channel still holds, without waiting for
    // more, then closes it.
    void drain_and_close();
    bool is_open() const { return m_fd >= 0; }

    // One piece of the page: 0 with *length bytes; at the end marker the
    // child's status (the channel is then closed); 2 without channel or when
    // `abandoned` turns true; 9 when the link broke (the channel is closed
    // and broken() turns true).
    SANE_Status read(SANE_Byte* buffer, SANE_Int max_length, SANE_Int* length, const std::function<bool()>& abandoned);
    bool broken() const { return m_broken; }

private:
    using Got = FdMoved;
    Got take(unsigned char* bytes, std::size_t length, const std::function<bool()>& abandoned);
    SANE_Status broke();

    int m_fd;             // -1: no channel
    std::uint32_t m_left; // bytes left in the current record
    bool m_broken;
};
