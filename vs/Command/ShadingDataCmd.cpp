/*
 * Walks variable-length shading records in one 64 KB block and copies parts out of them.
 * record_length checks a record against the end of the block, and next hands out a record after
 * that check. The part functions rely on it: they follow the stored sizes with no bounds of their
 * own. One cursor serves all walks, so search, read, adjust_data and dump_data each move the
 * position that next and eof use.
 */
#include "vs/Command/ShadingDataCmd.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "Log.h"

namespace {

constexpr long kFirstPart = 40; // record offset of the first part's size
constexpr int kParts = 4;

std::uint16_t host16(const unsigned char* p)
{
    // Records follow parts of arbitrary size, so a field may lie at an odd address; memcpy reads
    // it without needing alignment.
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint32_t host32(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The size field of part k (0 front black ... 3 back white) of a record
// whose parts are known to lie inside its block.
unsigned char* part_header(unsigned char* record, int k)
{
    unsigned char* p = record + kFirstPart;
    // Each step passes a 4-byte size and its data: if part 0 holds 100 bytes, part 1 starts at 40
    // + 104 = 144.
    for (int i = 0; i < k; ++i)
        p += 4 + host32(p);
    return p;
}

} // namespace

unsigned char* front_black(unsigned char* record) { return part_header(record, 0) + 4; }
long front_black_size(unsigned char* record) { return host32(part_header(record, 0)); }
unsigned char* front_white(unsigned char* record) { return part_header(record, 1) + 4; }
long front_white_size(unsigned char* record) { return host32(part_header(record, 1)); }
unsigned char* back_black(unsigned char* record) { return part_header(record, 2) + 4; }
long back_black_size(unsigned char* record) { return host32(part_header(record, 2)); }
unsigned char* back_white(unsigned char* record) { return part_header(record, 3) + 4; }
long back_white_size(unsigned char* record) { return host32(part_header(record, 3)); }

CShadingDataCmd::CShadingDataCmd() : m_owned(new (std::nothrow) unsigned char[kSize]()), m_cursor(kFirstRecord)
{
    write_cdb({0x3B, 0x00, 0x00, 0x08, 0x00, 0x00});
    set_block(m_owned, kSize);
    // Taken from data_length() after set_block, so that the CDB follows the block really attached,
    // even when the allocation gave null.
    set_u24(Area::Cdb, 6, static_cast<unsigned long>(data_length()));
}

CShadingDataCmd::~CShadingDataCmd() { delete[] m_owned; }

long CShadingDataCmd::record_length(long pos) const
{
    const long size = block_size();
    // Four bytes must remain before the first 32 bits can be read; resolution and mode both zero
    // mark the end of the sequence.
    if (data() == nullptr || pos < 0 || pos > size - 4 || host32(data() + pos) == 0)
        return 0;
    long end = pos + kFirstPart;
    for (int k = 0; k < kParts; ++k) {
        // Ensures that the size field itself fits, which also keeps size - end - 4 below from
        // going negative before its unsigned cast.
        if (end > size - 4)
            return 0;
        const std::uint32_t part = host32(data() + end);
        // Compares the size with the room left instead of adding it to end, so a huge value cannot
        // overflow the sum.
        if (part > static_cast<std::uint32_t>(size - end - 4))
            return 0;
        end += 4 + static_cast<long>(part);
    }
    // At least 56 for a whole record (40 + 4 * 4, all parts empty), so 0 is free to mean none and
    // next always advances.
    return end - pos;
}

void CShadingDataCmd::first() { m_cursor = kFirstRecord; }

bool CShadingDataCmd::eof() const { return record_length(m_cursor) == 0; }

unsigned char* CShadingDataCmd::next()
{
    const long length = record_length(m_cursor);
    if (length == 0)
        return nullptr;
    unsigned char* record = data() + m_cursor;
    m_cursor += length;
    return record;
}

unsigned char* CShadingDataCmd::search(KEYINFO& key)
{
    // Starts over on each call, so a repeated search finds the same record. Afterwards the cursor
    // stands behind the match, or at the end if there was none.
    first();
    while (unsigned char* record = next()) {
        if (host16(record) == key.resolution && host16(record + 2) == key.mode)
            return record;
    }
    return nullptr;
}

unsigned char* CShadingDataCmd::adjust_data(KEYINFO& key)
{
    unsigned char* record = search(key);
    return record != nullptr ? record + 8 : nullptr;
}

long CShadingDataCmd::read(KEYINFO& key, char* out, long len)
{
    unsigned char* record = search(key);
    if (record == nullptr || out == nullptr || len <= 0)
        return 0;
    const bool white = key.white != 0;
    const long size = white ? front_white_size(record) : front_black_size(record);
    // A short buffer gets the beginning of the part: len 50 of a 200-byte part copies 50.
    const long n = len < size ? len : size;
    std::memcpy(out, white ? front_white(record) : front_black(record), static_cast<std::size_t>(n));
    return n;
}

void CShadingDataCmd::dump_data()
{
    WriteLog("CShadingDataCmd::dump_data() start");
    first();
    while (unsigned char* record = next()) {
        WriteLog("dpi %d", host16(record));
        WriteLog("mode %d", host16(record + 2));
        WriteLog("front black data size %d", static_cast<int>(front_black_size(record)));
        WriteLog("front white data size %d", static_cast<int>(front_white_size(record)));
        WriteLog("back black data size %d", static_cast<int>(back_black_size(record)));
        WriteLog("back white data size %d", static_cast<int>(back_white_size(record)));
    }
    WriteLog("CShadingDataCmd::dump_data() end");
}
