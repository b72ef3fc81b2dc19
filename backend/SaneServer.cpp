/*
 * Serves the SANE network protocol to one client over two file descriptors, passing the device
 * work to CQorSaneWrapper. run waits for a request, reads its procedure word and lets serve call
 * the handler, which reads the arguments and writes the reply in wire order; run then flushes it.
 * Nothing marks where a request ends, so a handler has to read precisely the fields sent, even
 * those it ignores. m_link_lost_told carries a failed open or start over a lost link back to run,
 * which ends the backend once the reply is out.
 */
#include "SaneServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "Log.h"
#include "SaneWrapper.h"

namespace {

constexpr std::size_t kWord = sizeof(SANE_Word);

// A zeroed value buffer: an option writes up to its own size whatever the
// client sent, and the extra byte keeps a string terminated.
std::vector<unsigned char> value_buffer(const SANE_Option_Descriptor* d, std::size_t size)
{
    // A missing descriptor or a size of 0 or less counts as 0. A client size of 4 for an option of
    // 256 bytes gives a buffer of 257.
    std::size_t option_size = (d != nullptr && d->size > 0) ? static_cast<std::size_t>(d->size) : 0;
    return std::vector<unsigned char>(std::max(size, option_size) + 1, 0);
}

} // namespace

// The bare descriptors are kept beside the reader and writer because poll and the exit request
// need them.
CSaneServer::CSaneServer(CQorSaneWrapper& device, int in_fd, int out_fd)
    : m_device(device), m_in(in_fd), m_out(out_fd), m_reader(in_fd), m_writer(out_fd), m_closed(false),
      m_link_lost_told(false)
{}

int CSaneServer::run()
{
    for (;;) {
        pollfd p{m_in, POLLIN, 0};
        int n = poll(&p, 1, -1);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            WriteErrorLog("poll() error %d L:%d F:%s", errno, __LINE__, __FILE__);
            return 2;
        }
        // revents also reports a hang-up or error, so a channel closed by the client goes on to
        // the read instead of looping here.
        if (n == 0 || p.revents == 0)
            continue;
        try {
            Next next = serve(m_reader.word());
            // Even an orderly exit request ends with 2 if the link was lost at some time in the
            // session.
            if (next == Next::Exit0 && m_device.link_ever_lost()) {
                WriteErrorLog("the bridge link was lost in this session: the backend ends L:%d F:%s", __LINE__,
                              __FILE__);
                return 2;
            }
            if (next == Next::Exit0)
                return 0;
            if (next == Next::Exit2)
                return 2;
            // The reply goes out before the link check below, so the client gets the failing
            // status before the backend ends.
            m_writer.flush();
            if (m_link_lost_told) {
                WriteErrorLog("the bridge link is lost and the client was told: the backend ends L:%d F:%s", __LINE__,
                              __FILE__);
                return 2;
            }
        } catch (const CWireBroken& e) {
            WriteErrorLog("request channel: %s L:%d F:%s", e.what(), __LINE__, __FILE__);
            // The handler may have thrown with its reply half written, so that reply is dropped
            // rather than flushed.
            m_writer.discard();
            return 2;
        } catch (const std::bad_alloc&) {
            WriteErrorLog("no memory for a request L:%d F:%s", __LINE__, __FILE__);
            m_writer.discard();
            return 2;
        }
    }
}

CSaneServer::Next CSaneServer::serve(SANE_Word procedure)
{
    switch (procedure) {
    case SANE_NET_INIT: init(); break;
    case SANE_NET_GET_DEVICES: WriteErrorLog("ZV_NET_GET_DEVICES is not supported."); return Next::Exit2;
    case SANE_NET_OPEN: open(); break;
    case SANE_NET_CLOSE: close_device(); break;
    case SANE_NET_GET_OPTION_DESCRIPTORS: get_option_descriptors(); break;
    case SANE_NET_CONTROL_OPTION: control_option(); break;
    case SANE_NET_GET_PARAMETERS: get_parameters(); break;
    case SANE_NET_START: start(); break;
    case SANE_NET_CANCEL: cancel(); break;
    case SANE_NET_AUTHORIZE: WriteErrorLog("ZV_NET_AUTHORIZE is not supported."); return Next::Exit2;
    case SANE_NET_EXIT:
        // No reply is written for an exit. Both descriptors are closed here, so run has to return
        // without flushing.
        m_device.sane_exit();
        close(m_in);
        close(m_out);
        m_closed = true;
        return Next::Exit0;
    // The length of an unknown request's arguments is unknown too, so the next request could not
    // be found and the session ends.
    default: WriteErrorLog("procedure %u is not supported.", static_cast<unsigned>(procedure)); return Next::Exit2;
    }
    return Next::Serve;
}

// Only sets the flag; ending here would lose the reply, which is still unflushed. A failure with
// the link intact leaves the session running.
void CSaneServer::end_if_link_lost(SANE_Status status)
{
    if (status != SANE_STATUS_GOOD && m_device.link_lost())
        m_link_lost_told = true;
}

void CSaneServer::init()
{
    SANE_Int version = m_reader.word();
    const char* user = m_reader.string();
    // With a null name the stored user name stays as it is.
    if (user != nullptr)
        set_user_name(&m_device.ainfo(), user);
    // The version goes in by address, and the reply carries whatever value it holds after the
    // call.
    SANE_Status status = m_device.sane_init(&version);
    if (status != SANE_STATUS_GOOD)
        WriteErrorLog("sane_init() error %s", sane_status_name(status));
    m_writer.word(status);
    m_writer.word(version);
}

// Everything an earlier open left: the device ends the stream before it
// releases the page, closes, then the transfer thread stops.
void CSaneServer::close_sequence()
{
    m_device.sane_close(nullptr);
    m_device.transfer_close();
}

void CSaneServer::open()
{
    const char* name = m_reader.string();
    SANE_Status status = SANE_STATUS_GOOD;
    // A null name is refused before the has_device test, so a device already open stays open.
    if (name == nullptr) {
        status = SANE_STATUS_NO_MEM;
        WriteErrorLog("status is %s", sane_status_name(status));
    } else {
        // A second open without a close first ends the earlier session, as there is room for one
        // device.
        if (m_device.has_device())
            close_sequence();
        // The transfer side is opened before the device; if sane_open then fails, it is closed
        // again so that nothing stays half open.
        status = m_device.transfer_open();
        if (status == SANE_STATUS_GOOD) {
            SANE_Handle handle = nullptr;
            status = m_device.sane_open(name, &handle);
            if (status != SANE_STATUS_GOOD) {
                WriteErrorLog("sane_open() error %s", sane_status_name(status));
                m_device.transfer_close();
            }
        }
        if (status != SANE_STATUS_GOOD)
            WriteErrorLog("status is %s", sane_status_name(status));
    }
    // The handle and resource are written on failure too, because the client reads the same fields
    // whatever the status.
    m_writer.word(status);
    m_writer.word(0);         // the handle: one device, never looked at
    m_writer.string(nullptr); // resource
    end_if_link_lost(status);
}

void CSaneServer::close_device()
{
    // Read to keep the channel in step, though its value is not used.
    m_reader.word(); // handle
    if (m_device.has_device())
        close_sequence();
    // A placeholder word, not a status: the client waits for it, and closing with no device open
    // answers the same.
    m_writer.word(0);
}

void CSaneServer::put_descriptor(const SANE_Option_Descriptor& d)
{
    m_writer.string(d.name);
    m_writer.string(d.title);
    m_writer.string(d.desc);
    m_writer.word(d.type);
    m_writer.word(d.unit);
    m_writer.word(d.size);
    m_writer.word(d.cap);
    m_writer.word(d.constraint_type);
    switch (d.constraint_type) {
    case SANE_CONSTRAINT_RANGE:
        if (d.constraint.range != nullptr) {
            // This word is the protocol's null-pointer flag: 0 says that the range follows, 1 that
            // there is none.
            m_writer.word(0);
            m_writer.word(d.constraint.range->min);
            m_writer.word(d.constraint.range->max);
            m_writer.word(d.constraint.range->quant);
        } else {
            m_writer.word(1);
        }
        break;
    case SANE_CONSTRAINT_WORD_LIST: {
        const SANE_Word* list = d.constraint.word_list;
        SANE_Word n = (list != nullptr && list[0] > 0) ? list[0] : 0;
        // The array length counts the count word as well: {3, 200, 300, 600} goes out as 4, 3,
        // 200, 300, 600, and a null list as 1, 0.
        m_writer.word(n + 1);
        m_writer.word(n);
        for (SANE_Word i = 1; i <= n; ++i)
            m_writer.word(list[i]);
        break;
    }
    case SANE_CONSTRAINT_STRING_LIST: {
        const char* const* list = d.constraint.string_list;
        SANE_Word k = 0;
        while (list != nullptr && list[k] != nullptr)
            ++k;
        // The length includes the closing null: "Simplex" and "Duplex" go out as 3, the two
        // strings and a null string.
        m_writer.word(k + 1);
        for (SANE_Word i = 0; i < k; ++i)
            m_writer.string(list[i]);
        m_writer.string(nullptr);
        break;
    }
    // Without a constraint nothing follows the type word.
    default: break;
    }
}

void CSaneServer::get_option_descriptors()
{
    SANE_Handle handle = nullptr;
    m_reader.word();
    // Option 0 holds the number of options.
    std::vector<unsigned char> value = value_buffer(m_device.get_option_descriptor(handle, 0), kWord);
    SANE_Word count = 0;
    // If the read fails, count stays 0 and the client gets an empty list.
    if (m_device.sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD)
        std::memcpy(&count, value.data(), kWord);
    if (count < 0)
        count = 0;
    m_writer.word(count);
    for (SANE_Word i = 0; i < count; ++i) {
        const SANE_Option_Descriptor* d = m_device.get_option_descriptor(handle, i);
        // The entry is flagged as null instead of skipped, since the client expects as many
        // entries as the count says and finds options by position.
        if (d == nullptr) {
            m_writer.word(1);
            continue;
        }
        m_writer.word(0);
        put_descriptor(*d);
    }
}

void CSaneServer::control_option()
{
    m_reader.word(); // handle
    SANE_Int option = m_reader.word();
    SANE_Word action = m_reader.word();
    SANE_Word type = m_reader.word();
    // The client's size and count are read with the limit kWireValueMax, before a buffer is made
    // from the size.
    SANE_Word size = m_reader.length(kWireValueMax);
    SANE_Word count = m_reader.length(kWireValueMax);

    std::vector<unsigned char> value =
        value_buffer(m_device.get_option_descriptor(nullptr, option), static_cast<std::size_t>(size));
    std::size_t capacity = value.size();

    if (count > 0) {
        if (type == SANE_TYPE_BOOL || type == SANE_TYPE_INT || type == SANE_TYPE_FIXED) {
            // Four words need a size of 16. The equality also keeps the loop below inside the
            // buffer, which holds at least size + 1 bytes.
            if (static_cast<std::size_t>(size) != kWord * static_cast<std::size_t>(count)) {
                WriteErrorLog("value size %d for %d words L:%d F:%s", size, count, __LINE__, __FILE__);
                throw CWireBroken("value size does not match its words");
            }
            for (SANE_Word i = 0; i < count; ++i) {
                SANE_Word w = m_reader.word();
                std::memcpy(value.data() + kWord * static_cast<std::size_t>(i), &w, kWord);
            }
        } else if (type == SANE_TYPE_STRING) {
            // A string value is its whole buffer of value-size bytes; the
            // array length only says that a value follows (clients send 1
            // or the byte count).
            m_reader.bytes(value.data(), static_cast<std::size_t>(size));
        }
    }

    SANE_Int info = 0;
    SANE_Status status =
        m_device.sane_control_option(nullptr, option, static_cast<SANE_Action>(action), value.data(), &info);
    if (status != SANE_STATUS_GOOD)
        WriteErrorLog("sane_control_option() error %s", sane_status_name(status));
    // Ends the text inside the buffer even if the option filled it completely, so strlen below
    // cannot run past it.
    value[capacity - 1] = 0;

    m_writer.word(status);
    m_writer.word(info);
    // The reply repeats the client's type, which also decides how the value is laid out below.
    m_writer.word(type);
    if (type == SANE_TYPE_BOOL || type == SANE_TYPE_INT || type == SANE_TYPE_FIXED) {
        // The word count comes from the size and not from the request's count, so a read that sent
        // size 4 and no value still gets one word back.
        SANE_Word words = size / static_cast<SANE_Word>(kWord);
        m_writer.word(size);
        m_writer.word(words);
        for (SANE_Word i = 0; i < words; ++i) {
            SANE_Word w;
            std::memcpy(&w, value.data() + kWord * static_cast<std::size_t>(i), kWord);
            m_writer.word(w);
        }
    } else if (type == SANE_TYPE_STRING) {
        const char* text = reinterpret_cast<const char*>(value.data());
        // The NUL is counted: "Color" gives 6 as both value size and array length, followed by six
        // bytes.
        SANE_Word n = static_cast<SANE_Word>(std::strlen(text) + 1);
        m_writer.word(n);
        m_writer.word(n);
        m_writer.bytes(text, static_cast<std::size_t>(n));
    } else {
        // Other types carry no value, so size and length are both 0.
        m_writer.word(0);
        m_writer.word(0);
    }
    m_writer.string(nullptr); // resource
}

void CSaneServer::get_parameters()
{
    m_reader.word(); // handle
    SANE_Parameters p;
    // Zeroed so that the words below are defined even if the call fails before filling them.
    std::memset(&p, 0, sizeof p);
    SANE_Status status = m_device.sane_get_parameters(nullptr, &p);
    if (status != SANE_STATUS_GOOD)
        WriteErrorLog("sane_get_parameters() error %s", sane_status_name(status));
    m_writer.word(status);
    m_writer.word(p.format);
    m_writer.word(p.last_frame);
    m_writer.word(p.bytes_per_line);
    m_writer.word(p.pixels_per_line);
    m_writer.word(p.lines);
    m_writer.word(p.depth);
}

void CSaneServer::start()
{
    m_reader.word(); // handle
    int port = -1;
    SANE_Status status;
    // This has to come before transfer_broke, which can tell how the last page went only once its
    // stream has ended.
    m_device.end_stream(); // as the start would: the last page's outcome is settled
    if (m_device.transfer_broke()) {
        // The last page broke off in its data pipe: the client learns here
        // that it is lost, before another sheet is fed.
        WriteErrorLog("the last page did not reach the client: its data pipe failed L:%d F:%s", __LINE__, __FILE__);
        status = SANE_STATUS_IO_ERROR;
    } else {
        status = m_device.sane_start(nullptr);
    }
    if (status != SANE_STATUS_GOOD) {
        // The transfer is started only after the scan itself has started. If it fails, the port
        // goes back to -1 beside the I/O error, so the client is given no port to connect to.
        WriteErrorLog("sane_start() error %s", sane_status_name(status));
    } else if (m_device.transfer_start(&port) != SANE_STATUS_GOOD) {
        status = SANE_STATUS_IO_ERROR;
        port = -1;
    }
    m_writer.word(status);
    m_writer.word(port);
    // Tells the client the byte order of the image data.
    m_writer.word(kByteOrder);
    m_writer.string(nullptr); // resource
    end_if_link_lost(status);
}

void CSaneServer::cancel()
{
    m_reader.word(); // handle
    m_device.sane_cancel(nullptr);
    // The cancel ends the batch; a page that broke off is not reported
    // to the next one.
    m_device.transfer_broke();
    // A placeholder the client waits for; the protocol gives a cancel no status.
    m_writer.word(0);
}
