// CChildLink: the client side of the SANE network protocol on the socket to
// the child backend, in the request channel's own encoding (Wire.h).
//
// Every byte the child sends is untrusted.  Strings are bounded by the wire
// codec; counts and sizes are lengths that must lie within their limits;
// values are stored only up to the buffer the caller gave, and the rest is
// read and dropped.  A child that breaks the protocol, closes the socket or
// dies raises CWireBroken, which ends the backend with exit code 2 like a
// broken request channel.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "SaneTypes.h"
#include "Wire.h"

// Most options, and most entries of one constraint list, taken from the child.
constexpr SANE_Word kChildListMax = 1024;
// Longest choice of a string list kept from the child, without its NUL.
constexpr std::size_t kChildChoiceMax = 255;

// One option descriptor as the child sent it.
struct tagCHILD_DESCRIPTOR {
    bool present = false;                                       // false: the child sent a null descriptor
    bool has_name = false, has_title = false, has_desc = false; // false: a null string
    std::string name, title, desc;
    SANE_Word type = 0, unit = 0, size = 0, cap = 0, constraint_type = 0;
    bool has_range = false;
    SANE_Range range{0, 0, 0};
    std::vector<SANE_Word> words;     // the word list, its count first
    std::vector<std::string> strings; // the string list, without its final null
};

// A control-option exchange: what is sent, and what the reply said.
struct tagCHILD_CONTROL {
    SANE_Word type = 0; // in: the option's value type; out: the reply's
    SANE_Word size = 0; // in: the option's value size; out: the reply's
    SANE_Word info = 0; // out
};

class CChildLink {
public:
    explicit CChildLink(int fd);

    // Each exchange sends one request and reads its whole reply.
    SANE_Status init(SANE_Word version, const char* user, SANE_Word* version_out);
    SANE_Status open(const char* name, SANE_Word* handle);
    void close(SANE_Word handle);
    std::vector<tagCHILD_DESCRIPTOR> descriptors(SANE_Word handle);
    // Sends the value (for a set or an automatic set) and stores at most
    // `capacity` bytes of the reply's value in `value`; a string stored is
    // always terminated within the capacity.
    SANE_Status control(SANE_Word handle, SANE_Int index, SANE_Word action, tagCHILD_CONTROL* control, void* value,
                        std::size_t capacity);
    SANE_Status parameters(SANE_Word handle, SANE_Parameters* params);
    SANE_Status start(SANE_Word handle, SANE_Word* port, SANE_Word* byte_order);
    void cancel(SANE_Word handle);
    // Sends the exit procedure, which has no reply.
    void exit();

private:
    template <class Exchange> auto guarded(const char* what, Exchange&& exchange) -> decltype(exchange());

    tagCHILD_DESCRIPTOR descriptor();
    void put_value(SANE_Word action, const tagCHILD_CONTROL& control, const void* value);
    void get_value(tagCHILD_CONTROL* control, void* value, std::size_t capacity);
    std::string text_or_empty(bool* present, std::size_t limit);

    CWireReader m_reader;
    CWireWriter m_writer;
};
