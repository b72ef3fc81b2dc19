#include "ImageTransfer.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <system_error>
#include <unistd.h>

#include "BigEndian.h"
#include "FdIo.h"
#include "Log.h"
#include "SaneWrapper.h"

namespace {

// A write waiting for the client re-checks the abandon flag this often.
constexpr int kPollRoundMs = 20;
constexpr std::size_t kWord = 4;
const unsigned char kEndMarker[kWord] = {0xFF, 0xFF, 0xFF, 0xFF};

} // namespace

CImageTransfer::CImageTransfer(CQorSaneWrapper* parent)
    : m_running(false), m_dataPipe{-1, -1}, m_parent(parent), m_streaming(false), m_abandon(false)
{}

CImageTransfer::~CImageTransfer()
{
    if (m_running)
        stop();
    close_pipe();
}

SANE_Status CImageTransfer::init()
{
    m_buffer.reset(new (std::nothrow) unsigned char[kTransferBufferSize]);
    if (!m_buffer)
        return SANE_STATUS_NO_MEM;
    if (!m_queue.init(1)) {
        WriteErrorLog("work queue without semaphores L:%d F:%s", __LINE__, __FILE__);
        return SANE_STATUS_IO_ERROR;
    }
    m_running = true;
    try {
        m_thread = std::thread(&CImageTransfer::thread_main, this);
    } catch (const std::system_error&) {
        m_running = false;
        return SANE_STATUS_IO_ERROR;
    }
    return SANE_STATUS_GOOD;
}

SANE_Status CImageTransfer::start(int* port)
{
    end_stream();
    close_pipe();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        WriteErrorLog("pipe() error %d L:%d F:%s", errno, __LINE__, __FILE__);
        return SANE_STATUS_IO_ERROR;
    }
    // The thread never blocks in a write: it waits in poll rounds instead,
    // so that an abandoned stream is noticed.  A pipe that holds a whole
    // record saves most of those rounds (the default size is kept when the
    // system refuses).
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    // Our own read end only drains; the client opens one of its own.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(kTransferBufferSize));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dataPipe[0] = fds[0];
        m_dataPipe[1] = fds[1];
    }
    WriteLog("m_dataPipe[0]:%d m_dataPipe[1]:%d", fds[0], fds[1]);
    if (port != nullptr)
        *port = fds[1];
    if (m_running) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_streaming = true;
        }
        m_queue.push(TOKEN_PAGE);
    }
    return SANE_STATUS_GOOD;
}

void CImageTransfer::stop()
{
    end_stream();
    if (m_running) {
        m_queue.push(TOKEN_END);
        m_thread.join();
        m_running = false;
    }
    close_pipe();
}

void CImageTransfer::end_stream()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_streaming) {
        drain_spliced();
        return;
    }
    m_abandon = true;
    m_idle.wait(lock, [this] { return !m_streaming; });
    m_abandon = false;
    // The client learns that the page ends here.
    if (m_dataPipe[1] >= 0) {
        close(m_dataPipe[1]);
        m_dataPipe[1] = -1;
    }
    drain_spliced();
}

void CImageTransfer::drain_spliced()
{
    if (m_spliced.exchange(false) && m_dataPipe[0] >= 0)
        drain_pipe(m_dataPipe[0]);
}

void CImageTransfer::close_pipe()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    drain_spliced();
    for (int& fd : m_dataPipe) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void CImageTransfer::thread_main()
{
    WriteLog_init_transfer();
    WriteLog("thread_global() start");
    WriteLog("CImageTransfer::transfer_thread() start");
    for (;;) {
        long token = TOKEN_END;
        if (!m_queue.pop(token))
            continue;
        if (token == TOKEN_END) {
            WriteLog("CImageTransfer::transfer_thread() end");
            break;
        }
        if (token != TOKEN_PAGE)
            continue;
        int fd;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            fd = m_dataPipe[1];
        }
        transferring(fd);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_streaming = false;
        }
        m_idle.notify_all();
    }
    WriteLog("thread_global() end");
}

void CImageTransfer::transferring(int fd)
{
    WriteLog("CImageTransfer::transferring() start");
    SANE_Status status = SANE_STATUS_GOOD;
    bool written = true;
    while (!m_abandon && written) {
        // The record's bytes are the held page's own where the device
        // object lends them, so a page is copied only into the pipe.
        SANE_Int length = 0;
        const SANE_Byte* data = nullptr;
        status = m_parent->read_record(m_buffer.get(), static_cast<SANE_Int>(kTransferBufferSize), &data, &length);
        if (status != SANE_STATUS_GOOD)
            break;
        if (data == nullptr || length < 0 || static_cast<std::size_t>(length) > kTransferBufferSize) {
            status = SANE_STATUS_IO_ERROR;
            break;
        }
        unsigned char header[kWord];
        put_be32(header, length);
        WriteLog("write(buf)");
        WriteLog("write(image, %d)", length);
        if (data != m_buffer.get() && m_splice) {
            written = write_lent(fd, header, sizeof header, data, static_cast<std::size_t>(length));
            continue;
        }
        iovec record[] = {{header, sizeof header}, {const_cast<SANE_Byte*>(data), static_cast<std::size_t>(length)}};
        written = write_all(fd, record, 2);
    }
    if (!written && !m_abandon) {
        end_broken(fd);
    } else if (status != SANE_STATUS_GOOD && !m_abandon) {
        WriteLog("m_parent->sane_read() error %d", status);
        unsigned char end[kWord + 1];
        for (std::size_t i = 0; i < kWord; ++i)
            end[i] = kEndMarker[i];
        end[kWord] = static_cast<unsigned char>(status);
        iovec record{end, sizeof end};
        if (!write_all(fd, &record, 1) && !m_abandon)
            end_broken(fd);
    }
    WriteLog("CImageTransfer::transferring() end");
}

void CImageTransfer::end_broken(int fd)
{
    // The pipe takes nothing more of this page: the client gets end of file
    // instead of waiting for bytes that never come, and the next start
    // reports the lost page.
    m_broken = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_dataPipe[1] == fd && fd >= 0) {
        close(fd);
        m_dataPipe[1] = -1;
    }
}

bool CImageTransfer::write_all(int fd, iovec* parts, int count)
{
    std::size_t left = 0;
    return moved(write_until(
                     fd, parts, count, kPollRoundMs, [this] { return m_abandon.load(); }, &left),
                 left);
}

bool CImageTransfer::write_lent(int fd, const unsigned char* header, std::size_t header_length, const SANE_Byte* data,
                                std::size_t length)
{
    iovec head{const_cast<unsigned char*>(header), header_length};
    if (!write_all(fd, &head, 1))
        return false;
    // Set before the first page goes in: the main thread drains only a pipe
    // marked so.
    m_spliced = true;
    std::size_t left = 0;
    const FdMoved result = splice_until(
        fd, data, length, kPollRoundMs, [this] { return m_abandon.load(); }, &left);
    if (result != FdMoved::Unsupported)
        return moved(result, left);
    WriteLog("the data pipe takes no spliced pages; records are copied");
    m_splice = false;
    iovec body{const_cast<SANE_Byte*>(data), length};
    return write_all(fd, &body, 1);
}

bool CImageTransfer::moved(FdMoved result, std::size_t left)
{
    switch (result) {
    case FdMoved::All: return true;
    case FdMoved::Abandoned: WriteLog("stream abandoned with %zu bytes unwritten", left); return false;
    case FdMoved::Broken:
    case FdMoved::Unsupported: break;
    }
    WriteErrorLog("write() to the data pipe failed, errno %d L:%d F:%s", errno, __LINE__, __FILE__);
    return false;
}
