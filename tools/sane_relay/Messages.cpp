/*
 * Converts option lists and control-option messages between wire form and structs, in both
 * dialects. The readers mostly fetch field after field and ask the reader for failure at the end,
 * while counts are checked before anything is sized by them. A request read from the client is
 * kept, because its value type is needed to check the backend's reply and its value size to write
 * that reply back. ReadValue and WriteValue hold the value layout that requests and replies share.
 */
#include "Messages.h"

#include <algorithm>
#include <cstring>

namespace relay {

namespace {

bool ReadDescriptor(WireReader& in, OptionDescriptor* d)
{
    in.String(&d->name);
    in.String(&d->title);
    in.String(&d->desc);
    in.Word(&d->type);
    in.Word(&d->unit);
    in.Word(&d->size);
    in.Word(&d->cap);
    in.Word(&d->constraint_type);
    switch (d->constraint_type) {
    case kConstraintRange: {
        int32_t is_null = 1;
        in.Word(&is_null);
        // The wire carries a null flag, so 0 means that the three range words follow.
        d->range_present = is_null == 0;
        if (d->range_present)
            for (int32_t& v : d->range)
                in.Word(&v);
        break;
    }
    case kConstraintWordList: {
        int32_t n = 0;
        if (!in.Length(kMaxListEntries, &n))
            return false;
        // Sized only after Length has accepted the count against kMaxListEntries. The list keeps
        // its own leading count word as element 0.
        d->word_list.resize(static_cast<std::size_t>(n));
        for (int32_t& v : d->word_list)
            in.Word(&v);
        break;
    }
    case kConstraintStringList: {
        int32_t n = 0;
        if (!in.Length(kMaxListEntries, &n))
            return false;
        bool ended = false;
        // Entries after the first null are still read, to keep the reader in step with the next
        // descriptor, but dropped: "a", null, "b" leaves only "a".
        for (int32_t i = 0; i < n && !in.failed(); ++i) {
            WireString s;
            in.String(&s);
            if (!s)
                ended = true;
            else if (!ended)
                d->string_list.push_back(*s);
        }
        break;
    }
    default: break; // no constraint, or one that carries nothing on the wire
    }
    return !in.failed();
}

void WriteDescriptor(WireWriter& out, const OptionDescriptor& d)
{
    out.String(d.name);
    out.String(d.title);
    out.String(d.desc);
    out.Word(d.type);
    out.Word(d.unit);
    out.Word(d.size);
    out.Word(d.cap);
    out.Word(d.constraint_type);
    switch (d.constraint_type) {
    case kConstraintRange:
        out.Word(d.range_present ? 0 : 1);
        if (d.range_present)
            for (int32_t v : d.range)
                out.Word(v);
        break;
    case kConstraintWordList:
        // The client sizes the list by its first word; make it true.
        if (d.word_list.empty()) {
            // An empty list still goes out with its count word: array length 1, count 0.
            out.Word(1);
            out.Word(0);
        } else {
            // The array length includes the count word, and the stored element 0 is replaced by
            // the real count: a stored {9, 10, 20} goes out as 3, 2, 10, 20.
            out.Word(static_cast<int32_t>(d.word_list.size()));
            out.Word(static_cast<int32_t>(d.word_list.size() - 1));
            for (std::size_t i = 1; i < d.word_list.size(); ++i)
                out.Word(d.word_list[i]);
        }
        break;
    case kConstraintStringList:
        // One more than the strings, for the closing null: two strings are announced as 3 entries.
        out.Word(static_cast<int32_t>(d.string_list.size() + 1));
        for (const std::string& s : d.string_list)
            out.String(s);
        out.String(std::nullopt);
        break;
    default: break;
    }
}

bool IsWordType(int32_t type) { return type == kTypeBool || type == kTypeInt || type == kTypeFixed; }

// `size` bytes holding the text of `from` (up to its first NUL), cut so
// that the last byte is always a NUL, and padded with NULs.
std::vector<uint8_t> TextInSize(const std::vector<uint8_t>& from, int32_t size)
{
    // A size of 0 returns early, so size() - 1 below cannot wrap. With "A4" and size 6 the result
    // is A4 and four NULs; with size 2 it is A and one NUL.
    std::vector<uint8_t> value(static_cast<std::size_t>(size), 0);
    if (value.empty() || from.empty())
        return value;
    const void* nul = std::memchr(from.data(), 0, from.size());
    std::size_t text =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - from.data()) : from.size();
    std::memcpy(value.data(), from.data(), std::min(text, value.size() - 1));
    return value;
}

// The value type word, size word and value array of a control-option
// request or reply.
bool ReadValue(WireReader& in, OptionValue* v)
{
    in.Word(&v->type);
    int32_t n = 0;
    // The size and the element count are separate words. For a string the count decides how many
    // bytes are read, while the size is kept for whoever writes the value later.
    in.Length(kMaxValueSize, &v->size);
    if (!in.Length(kMaxValueSize, &n))
        return false;
    if (IsWordType(v->type)) {
        // Both tests are needed: size 8 with 2 words passes, but size 6 with 1 word satisfies the
        // division (6 / 4 is 1) and is caught only by the remainder.
        if (n != v->size / 4 || v->size % 4 != 0)
            return false;
        v->words.resize(static_cast<std::size_t>(n));
        for (int32_t& w : v->words)
            in.Word(&w);
    } else if (v->type == kTypeString) {
        in.Bytes(static_cast<std::size_t>(n), &v->bytes);
    } else if (v->type != kTypeButton && v->type != kTypeGroup) {
        return false;
    }
    return !in.failed();
}

// Writes a value; a string is written as `string_size` bytes.
void WriteValue(WireWriter& out, const OptionValue& v, int32_t string_size)
{
    // string_size affects strings only; words go out with the value's own size and count, and a
    // button or group as two zeros.
    out.Word(v.type);
    if (IsWordType(v.type)) {
        out.Word(v.size);
        out.Word(static_cast<int32_t>(v.words.size()));
        for (int32_t w : v.words)
            out.Word(w);
    } else if (v.type == kTypeString) {
        std::vector<uint8_t> text = TextInSize(v.bytes, string_size);
        out.Word(string_size);
        out.Word(string_size);
        out.Bytes(text.data(), text.size());
    } else {
        out.Word(0);
        out.Word(0);
    }
}

} // namespace

bool ReadOptionList(WireReader& in, std::vector<OptionSlot>* out)
{
    out->clear();
    int32_t n = 0;
    if (!in.Length(kMaxOptions, &n))
        return false;
    out->resize(static_cast<std::size_t>(n));
    for (OptionSlot& slot : *out) {
        int32_t is_null = 1;
        if (!in.Word(&is_null))
            return false;
        // A null entry keeps its slot, so the positions of the options after it do not shift when
        // the list is written again.
        slot.present = is_null == 0;
        if (slot.present && !ReadDescriptor(in, &slot.desc))
            return false;
    }
    return !in.failed();
}

void WriteOptionList(WireWriter& out, const std::vector<OptionSlot>& list)
{
    out.Word(static_cast<int32_t>(list.size()));
    for (const OptionSlot& slot : list) {
        out.Word(slot.present ? 0 : 1);
        if (slot.present)
            WriteDescriptor(out, slot.desc);
    }
}

bool ReadClientControl(WireReader& in, ControlRequest* out)
{
    *out = ControlRequest();
    in.Word(&out->handle);
    in.Word(&out->option);
    if (!in.Word(&out->action))
        return false;
    // The value keeps its defaults here (type 0, size 0, no words), which WriteBackendControl then
    // sends as three zero words, since it writes a value for every action.
    if (out->action == kActionSetAuto)
        return true;
    return ReadValue(in, &out->value);
}

void WriteBackendControl(WireWriter& out, const ControlRequest& req)
{
    out.Word(kNetControlOption);
    out.Word(req.handle);
    out.Word(req.option);
    out.Word(req.action);
    WriteValue(out, req.value, req.value.size);
}

bool ReadBackendControl(WireReader& in, const ControlRequest& req, ControlReply* out)
{
    *out = ControlReply();
    in.Word(&out->status);
    in.Word(&out->info);
    // For SET_AUTO the request's type is the default 0, so the backend's reply must carry type 0
    // as well.
    if (!ReadValue(in, &out->value) || out->value.type != req.value.type)
        return false;
    in.String(&out->resource);
    return !in.failed();
}

void WriteClientControl(WireWriter& out, const ControlRequest& req, const ControlReply& reply)
{
    out.Word(reply.status);
    out.Word(reply.info);
    // The request's size replaces the reply's for a string: asked with 16 bytes, a 5-byte answer
    // goes out as 16.
    WriteValue(out, reply.value, req.value.size);
    out.String(reply.resource);
}

} // namespace relay
