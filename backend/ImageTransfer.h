// CImageTransfer: streams each page into a data pipe from a thread of its
// own, so the main thread stays free for requests.  Each start makes a new
// pipe whose write end's number is the port of the start reply; the client
// reads it through /proc/<pid>/fd/<port>.  A page travels as records (a
// big-endian length and at most 1 MiB of data, one per sane_read) followed
// by FF FF FF FF and the status byte that ended it.
//
// A record of the held page goes into the pipe as references to the page's
// own memory (vmsplice), not as a copy; the header and records of bytes the
// transfer's own buffer holds are copied.  So that no client ever reads a
// page's memory after it was released and reused, ending a stream drains
// what the pipe still holds, and the main thread ends the stream before it
// releases the page.
//
// The backend keeps the pipe's read end open itself, so a client that stops
// reading never causes a broken pipe; writes wait in short poll rounds and
// give up only when the stream is abandoned (cancel, close, a new start,
// exit), after which the write end is closed and the client sees end of
// file.  A write that fails outright closes the write end at once, so the
// client sees end of file without the end marker, and the failure is kept
// for the next start to report.  The main thread ends a running stream
// before it releases the page the thread reads from.
#pragma once

#include <sys/uio.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "FdIo.h"
#include "QorQueue.h"
#include "SaneTypes.h"

class CQorSaneWrapper;

constexpr std::size_t kTransferBufferSize = 0x100000; // 1 MiB, the largest record

class CImageTransfer {
public:
    enum : long {
        TOKEN_END = 0,
        TOKEN_PAGE = 1
    };

    explicit CImageTransfer(CQorSaneWrapper* parent);
    ~CImageTransfer();
    CImageTransfer(const CImageTransfer&) = delete;
    CImageTransfer& operator=(const CImageTransfer&) = delete;

    // Buffer, queue and thread: 0, 10 without buffer, 9 without thread.
    SANE_Status init();
    // Ends the current stream, closes the old pipe, makes a new one and asks
    // the thread to stream the page: 0, or 9 when no pipe can be made.
    SANE_Status start(int* port);
    // Ends the current stream and the thread; closes the pipe.
    void stop();
    // Returns once no page is being streamed: a running stream is abandoned
    // and its write end closed.
    void end_stream();

    // Whether the last stream ended on a failed write (its page did not
    // reach the client); true once, the reading clears it.
    bool take_broken() { return m_broken.exchange(false); }

    bool running() const { return m_running; }
    // Whether the stream in progress is being abandoned; a read that waits
    // for page data from elsewhere gives up when it turns true.
    bool abandoned() const { return m_abandon; }

private:
    void thread_main();
    void transferring(int fd);
    // Writes all parts unless the stream is abandoned or the pipe fails.
    bool write_all(int fd, iovec* parts, int count);
    // Writes a record of the held page's bytes, spliced where the pipe takes
    // them.
    bool write_lent(int fd, const unsigned char* header, std::size_t header_length, const SANE_Byte* data,
                    std::size_t length);
    bool moved(FdMoved result, std::size_t left);
    // After a failed write: closes the write end and keeps the failure.
    void end_broken(int fd);
    // Drops what the pipe still holds of spliced records (call with the
    // thread idle).
    void drain_spliced();
    void close_pipe();

    CQorQueue<long> m_queue;
    std::thread m_thread;
    bool m_running;
    int m_dataPipe[2];
    CQorSaneWrapper* m_parent;
    std::unique_ptr<unsigned char[]> m_buffer;

    std::mutex m_mutex;
    std::condition_variable m_idle;
    bool m_streaming; // a page token is queued or being streamed
    std::atomic<bool> m_abandon;
    std::atomic<bool> m_broken{false};  // a write failed: see take_broken
    std::atomic<bool> m_spliced{false}; // the current pipe took spliced pages
    bool m_splice = true;               // the pipes take spliced pages
};
