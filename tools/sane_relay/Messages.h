// The messages whose layout needs more than a few words: the option
// descriptor list, and the control-option request and reply in both
// dialects.  The standard network protocol (the client side) and the
// backend's own dialect agree on the descriptor list; they differ in the
// control-option request (SET_AUTO carries no value in the standard
// protocol; the backend reads a string value as value-size bytes) and in
// the reply (the backend replies a string with its own length).
#pragma once

#include "NetProtocol.h"
#include "Wire.h"

#include <cstdint>
#include <vector>

namespace relay {

struct OptionDescriptor {
    WireString name, title, desc;
    int32_t type = 0, unit = 0, size = 0, cap = 0;
    int32_t constraint_type = kConstraintNone;
    bool range_present = false;
    int32_t range[3] = {0, 0, 0};         // min, max, quant
    std::vector<int32_t> word_list;       // count first, as on the wire
    std::vector<std::string> string_list; // without the closing null
};

// One entry of the list: a null pointer, or a descriptor.
struct OptionSlot {
    bool present = false;
    OptionDescriptor desc;
};

// Decodes the reply of GET_OPTION_DESCRIPTORS (the same in both
// dialects); false with the reader failed on a malformed or oversized
// list.
bool ReadOptionList(WireReader& in, std::vector<OptionSlot>* out);
// Encodes it for the client: word lists carry their true count, string
// lists end at their first null entry.
void WriteOptionList(WireWriter& out, const std::vector<OptionSlot>& list);

// An option value as both dialects carry it: the value type, the size in
// bytes, and the words (bool, int, fixed) or the bytes (string).
struct OptionValue {
    int32_t type = 0;
    int32_t size = 0;
    std::vector<int32_t> words;
    std::vector<uint8_t> bytes;
};

// CONTROL_OPTION request after its procedure word.
struct ControlRequest {
    int32_t handle = 0, option = 0, action = 0;
    OptionValue value; // none for SET_AUTO
};

// Reads the request in the standard protocol.  A request whose value does
// not match its type and size, or whose type is unknown, is a protocol
// violation (false).  SET_AUTO has no value.
bool ReadClientControl(WireReader& in, ControlRequest* out);
// Writes it in the backend's dialect (procedure word included); a string
// value goes as exactly its value size in bytes, ending in a NUL.
void WriteBackendControl(WireWriter& out, const ControlRequest& req);

struct ControlReply {
    int32_t status = 0, info = 0;
    OptionValue value;
    WireString resource;
};

// Reads the backend's reply to `req`; false when it is malformed or does
// not answer the request's value type.
bool ReadBackendControl(WireReader& in, const ControlRequest& req, ControlReply* out);
// Writes the reply in the standard protocol.  A string value is given the
// size of the request's value (cut or padded with NULs, always ending in
// a NUL), because the client copies a value back only when the sizes
// agree.
void WriteClientControl(WireWriter& out, const ControlRequest& req, const ControlReply& reply);

} // namespace relay
