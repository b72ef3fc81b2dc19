/*
 * Carries out SANE network requests to the child backend one at a time: the words of a request are
 * written and flushed, then the reply is read field by field in wire order. The reply has no
 * framing that would allow a resync, so each field is consumed even when the status is an error or
 * the caller passed a null pointer for it. Both directions share one socket, and a new request may
 * start only when the previous reply has been read to its end. The exchanges run inside guarded(),
 * which logs a broken link and passes the exception on.
 */
#include "ChildLink.h"

#include <algorithm>
#include <cstring>

#include "Log.h"
#include "SaneServer.h"

namespace {

constexpr std::size_t kWord = sizeof(SANE_Word);

bool word_type(SANE_Word type) { return type == SANE_TYPE_BOOL || type == SANE_TYPE_INT || type == SANE_TYPE_FIXED; }

} // namespace

CChildLink::CChildLink(int fd) : m_reader(fd), m_writer(fd) {}

// Runs one exchange and returns whatever it returns; the decltype return type lets the same
// wrapper serve exchanges that return nothing. On CWireBroken the writer is told to discard its
// data, so that a half-built request is not left for later, and the exception is rethrown for the
// caller to end on.
template <class Exchange> auto CChildLink::guarded(const char* what, Exchange&& exchange) -> decltype(exchange())
{
    try {
        return exchange();
    } catch (const CWireBroken& e) {
        m_writer.discard();
        WriteErrorLog("[TABEX]%s: the child backend's link is broken (%s) L:%d F:%s", what, e.what(), __LINE__,
                      __FILE__);
        throw;
    }
}

// Keeps a null string apart from an empty one: both return empty text, but *present is false only
// for null. Longer text is cut, so 300 characters with a limit of 255 keep the first 255.
std::string CChildLink::text_or_empty(bool* present, std::size_t limit)
{
    const char* s = m_reader.string();
    *present = s != nullptr;
    if (s == nullptr)
        return std::string();
    return std::string(s, std::min(std::strlen(s), limit));
}

SANE_Status CChildLink::init(SANE_Word version, const char* user, SANE_Word* version_out)
{
    return guarded("init", [&] {
        m_writer.word(SANE_NET_INIT);
        m_writer.word(version);
        m_writer.string(user);
        m_writer.flush();
        auto status = static_cast<SANE_Status>(m_reader.word());
        SANE_Word v = m_reader.word();
        if (version_out != nullptr)
            *version_out = v;
        return status;
    });
}

SANE_Status CChildLink::open(const char* name, SANE_Word* handle)
{
    return guarded("open", [&] {
        m_writer.word(SANE_NET_OPEN);
        m_writer.string(name);
        m_writer.flush();
        auto status = static_cast<SANE_Status>(m_reader.word());
        SANE_Word h = m_reader.word();
        // Read only to move past it; left in the stream, it would be taken for the start of the
        // next reply.
        m_reader.string(); // resource
        if (handle != nullptr)
            *handle = h;
        return status;
    });
}

void CChildLink::close(SANE_Word handle)
{
    guarded("close", [&] {
        m_writer.word(SANE_NET_CLOSE);
        m_writer.word(handle);
        m_writer.flush();
        // The reply is a single word with no status to report, but waiting for it keeps the next
        // exchange in step.
        m_reader.word();
    });
}

// Reads the body of one descriptor; descriptors() has already consumed the null flag in front of
// it. The order of the reads is the wire order and must not change.
tagCHILD_DESCRIPTOR CChildLink::descriptor()
{
    tagCHILD_DESCRIPTOR d;
    d.present = true;
    d.name = text_or_empty(&d.has_name, kWireStringMax);
    d.title = text_or_empty(&d.has_title, kWireStringMax);
    d.desc = text_or_empty(&d.has_desc, kWireStringMax);
    d.type = m_reader.word();
    d.unit = m_reader.word();
    // A value no request could carry is not an option's size.
    d.size = m_reader.length(kWireValueMax);
    d.cap = m_reader.word();
    d.constraint_type = m_reader.word();
    switch (d.constraint_type) {
    case SANE_CONSTRAINT_RANGE:
        // The word is a null flag: 0 means three range words follow, another value means none do.
        if (m_reader.word() == 0) {
            d.has_range = true;
            d.range.min = m_reader.word();
            d.range.max = m_reader.word();
            d.range.quant = m_reader.word();
        }
        break;
    case SANE_CONSTRAINT_WORD_LIST: {
        // n counts the leading count word too: a list of three values arrives as n = 4 and is
        // stored as 3, a, b, c.
        SANE_Word n = m_reader.length(kChildListMax);
        for (SANE_Word i = 0; i < n; ++i)
            d.words.push_back(m_reader.word());
        break;
    }
    case SANE_CONSTRAINT_STRING_LIST: {
        SANE_Word n = m_reader.length(kChildListMax);
        for (SANE_Word i = 0; i < n; ++i) {
            bool present = false;
            std::string s = text_or_empty(&present, kChildChoiceMax);
            // Null entries, such as the one that ends the list, are consumed but not stored.
            if (present)
                d.strings.push_back(s);
        }
        break;
    }
    default: break;
    }
    return d;
}

std::vector<tagCHILD_DESCRIPTOR> CChildLink::descriptors(SANE_Word handle)
{
    return guarded("get option descriptors", [&] {
        m_writer.word(SANE_NET_GET_OPTION_DESCRIPTORS);
        m_writer.word(handle);
        m_writer.flush();
        // The count is bounded before reserve(), so the child cannot ask for an arbitrarily large
        // allocation.
        SANE_Word count = m_reader.length(kChildListMax);
        std::vector<tagCHILD_DESCRIPTOR> out;
        out.reserve(static_cast<std::size_t>(count));
        for (SANE_Word i = 0; i < count; ++i) {
            // A null descriptor still takes a place in the vector, so an element's index stays
            // equal to the option number.
            if (m_reader.word() != 0)
                out.emplace_back(); // a null descriptor
            else
                out.push_back(descriptor());
        }
        return out;
    });
}

void CChildLink::put_value(SANE_Word action, const tagCHILD_CONTROL& control, const void* value)
{
    // Other actions, such as a get, send a bare 0 in place of a value, and the caller's buffer is
    // not read.
    if (action != SANE_ACTION_SET_VALUE && action != SANE_ACTION_SET_AUTO) {
        m_writer.word(0);
        return;
    }
    if (word_type(control.type)) {
        if (control.size != static_cast<SANE_Word>(kWord)) {
            WriteErrorLog("[TABEX]value size %d of a one-word option L:%d F:%s", control.size, __LINE__, __FILE__);
            // control() flushes only after put_value() returns, so the exception leaves through
            // guarded() before the request is completed.
            throw CWireBroken("a word value of another size");
        }
        SANE_Word w;
        std::memcpy(&w, value, kWord);
        m_writer.word(1);
        m_writer.word(w);
    } else if (control.type == SANE_TYPE_STRING) {
        // A string is one value: the array length 1, then the option's
        // whole buffer of value-size bytes.
        m_writer.word(1);
        m_writer.bytes(value, static_cast<std::size_t>(control.size));
    } else {
        // Types without data, such as a button, send only this word.
        m_writer.word(1);
    }
}

// Decodes by control->type, which control() has already replaced with the type in the reply, so
// the layout follows what the child sent and not what was asked.
void CChildLink::get_value(tagCHILD_CONTROL* control, void* value, std::size_t capacity)
{
    unsigned char* out = static_cast<unsigned char*>(value);
    if (word_type(control->type)) {
        control->size = m_reader.length(kWireValueMax);
        SANE_Word count = m_reader.length(kWireValueMax / static_cast<SANE_Word>(kWord));
        for (SANE_Word i = 0; i < count; ++i) {
            SANE_Word w = m_reader.word();
            std::size_t at = kWord * static_cast<std::size_t>(i);
            // Words past the capacity are still read, only not stored. With a capacity of 8 and
            // three words, those at offsets 0 and 4 are kept and the third is dropped, since 8 + 4
            // exceeds 8.
            if (out != nullptr && at + kWord <= capacity)
                std::memcpy(out + at, &w, kWord);
        }
    } else if (control->type == SANE_TYPE_STRING) {
        control->size = m_reader.length(kWireValueMax);
        SANE_Word count = m_reader.length(kWireValueMax);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
        m_reader.bytes(bytes.data(), bytes.size());
        if (out != nullptr && capacity > 0) {
            // One byte is kept for the NUL: six bytes received into a capacity of 4 store three
            // and the terminator. An empty reply stores just the terminator.
            std::size_t n = std::min(bytes.size(), capacity - 1);
            std::memcpy(out, bytes.data(), n);
            out[n] = 0;
        }
    } else {
        m_reader.word();
        m_reader.word();
    }
}

SANE_Status CChildLink::control(SANE_Word handle, SANE_Int index, SANE_Word action, tagCHILD_CONTROL* control,
                                void* value, std::size_t capacity)
{
    return guarded("control option", [&] {
        m_writer.word(SANE_NET_CONTROL_OPTION);
        m_writer.word(handle);
        m_writer.word(index);
        m_writer.word(action);
        m_writer.word(control->type);
        m_writer.word(control->size);
        put_value(action, *control, value);
        m_writer.flush();
        auto status = static_cast<SANE_Status>(m_reader.word());
        // From here *control holds the reply's fields; a caller that repeats the request must set
        // type and size again.
        control->info = m_reader.word();
        control->type = m_reader.word();
        get_value(control, value, capacity);
        m_reader.string(); // resource
        return status;
    });
}

SANE_Status CChildLink::parameters(SANE_Word handle, SANE_Parameters* params)
{
    return guarded("get parameters", [&] {
        m_writer.word(SANE_NET_GET_PARAMETERS);
        m_writer.word(handle);
        m_writer.flush();
        auto status = static_cast<SANE_Status>(m_reader.word());
        // All six words are collected first, so a null params still leaves the stream at the end
        // of the reply.
        SANE_Word w[6];
        for (SANE_Word& v : w)
            v = m_reader.word();
        if (params != nullptr) {
            params->format = static_cast<SANE_Frame>(w[0]);
            params->last_frame = w[1];
            params->bytes_per_line = w[2];
            params->pixels_per_line = w[3];
            params->lines = w[4];
            params->depth = w[5];
        }
        return status;
    });
}

SANE_Status CChildLink::start(SANE_Word handle, SANE_Word* port, SANE_Word* byte_order)
{
    return guarded("start", [&] {
        m_writer.word(SANE_NET_START);
        m_writer.word(handle);
        m_writer.flush();
        auto status = static_cast<SANE_Status>(m_reader.word());
        SANE_Word p = m_reader.word();
        SANE_Word order = m_reader.word();
        m_reader.string(); // resource
        if (port != nullptr)
            *port = p;
        if (byte_order != nullptr)
            *byte_order = order;
        return status;
    });
}

void CChildLink::cancel(SANE_Word handle)
{
    guarded("cancel", [&] {
        m_writer.word(SANE_NET_CANCEL);
        m_writer.word(handle);
        m_writer.flush();
        // Blocks until the child answers the cancel.
        m_reader.word();
    });
}

// Flushes and returns without reading, because a read here would wait for a word that does not
// come.
void CChildLink::exit()
{
    guarded("exit", [&] {
        m_writer.word(SANE_NET_EXIT);
        m_writer.flush();
    });
}
