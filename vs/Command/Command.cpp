/*
 * Keeps a command's CDB and its view of a data block consistent, and bounds access to both. A
 * block enters through set_block or input, which set block size, transfer length and capacity to
 * the same value; later calls can lower the last two but not lift them above the block size. The
 * field getters and setters go through at(), which checks the position against the CDB or the
 * block size. Nothing here allocates or frees the block, so it must outlive its use by the
 * command.
 */
#include "vs/Command/Command.h"

#include <climits>
#include <cstdint>
#include <cstring>

CCommand::CCommand() : m_cdb{}, m_cdb_length(kCdbSize), m_data(nullptr), m_length(0), m_capacity(0), m_size(0) {}

CCommand::~CCommand() = default;

void CCommand::dump_title() {}

void CCommand::I_am_in(tagEXEC_TYPE) {}

CCommand* CCommand::clone() { return nullptr; }

// Lengths arrive as long, which can be wider than the int fields, so the value is limited before
// it is narrowed.
int CCommand::clamp_length(long length)
{
    if (length < 0)
        return 0;
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

void CCommand::input(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    if (cdb_length < 0)
        cdb_length = 0;
    // CDB bytes past this length keep their earlier values: after a 6-byte CDB, bytes 6-9 are
    // unchanged.
    m_cdb_length = cdb_length > kCdbSize ? kCdbSize : static_cast<int>(cdb_length);
    if (cdb != nullptr)
        std::memcpy(m_cdb, cdb, static_cast<std::size_t>(m_cdb_length));

    m_data = data;
    int length = data != nullptr ? clamp_length(data_length) : 0;
    m_size = m_length = m_capacity = length;
}

void CCommand::copy(const CCommand& other)
{
    // The count is this command's own CDB length, not the other's. memmove is needed because
    // source and target are the same on self-assignment, and two commands may wrap the same block.
    std::memmove(m_cdb, other.m_cdb, static_cast<std::size_t>(m_cdb_length));

    // With a capacity of 96 and 200 bytes in the other command, 96 are copied and become the
    // transfer length. Bytes of the block beyond the copied count keep their old contents.
    int n = other.m_length < m_capacity ? other.m_length : m_capacity;
    if (m_data == nullptr || other.m_data == nullptr || n < 0)
        n = 0;
    if (n > 0)
        std::memmove(m_data, other.m_data, static_cast<std::size_t>(n));
    m_length = n;
}

CCommand& CCommand::operator=(const CCommand& other)
{
    copy(other);
    return *this;
}

bool CCommand::operator==(const CCommand& other) const { return m_cdb[0] == other.m_cdb[0]; }

// Reads the CDB field itself, which can differ from data_length() when a wrapped CDB states
// another length than its caller passed.
unsigned long CCommand::transfer_length() const { return GetTriBYTE(m_cdb, 6); }

// Leaves the capacity alone, so shortening the transfer does not limit a later copy into the
// block.
void CCommand::set_data_length(long length)
{
    int n = clamp_length(length);
    m_length = n > m_size ? m_size : n;
}

void CCommand::set_block(unsigned char* block, long size)
{
    m_data = block;
    int n = block != nullptr ? clamp_length(size) : 0;
    m_size = m_length = m_capacity = n;
}

// Bytes after the template are not cleared, so a short template written over a used CDB leaves the
// old tail in place.
void CCommand::write_cdb(std::initializer_list<unsigned char> bytes)
{
    int i = 0;
    for (unsigned char b : bytes) {
        if (i == kCdbSize)
            break;
        m_cdb[i++] = b;
    }
}

void CCommand::build(std::initializer_list<unsigned char> cdb, unsigned char* block, long size)
{
    write_cdb(cdb);
    m_cdb_length = cdb.size() < static_cast<std::size_t>(kCdbSize) ? static_cast<int>(cdb.size()) : kCdbSize;
    set_block(block, size);
}

void CCommand::wrap(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length, long capacity)
{
    // Must come before set_capacity, because input resets the capacity to the whole block and sets
    // the size that bounds it.
    input(cdb, cdb_length, data, data_length);
    set_capacity(capacity);
}

void CCommand::set_capacity(long capacity)
{
    int n = clamp_length(capacity);
    m_capacity = n > m_size ? m_size : n;
}

// With a block of 10000 and a transfer length of 8192, advancing by 8192 leaves a block of 1808
// and cuts the transfer length to 1808 as well. The step is not undone later, so an owner that
// must free the block keeps its own pointer to the start.
void CCommand::advance_block(long n)
{
    int step = clamp_length(n);
    if (step > m_size)
        step = m_size;
    if (m_data == nullptr || step == 0)
        return;
    m_data += step;
    m_size -= step;
    if (m_length > m_size)
        m_length = m_size;
    if (m_capacity > m_size)
        m_capacity = m_size;
}

unsigned char* CCommand::at(Area area, int pos, int width) const
{
    if (pos < 0)
        return nullptr;
    if (area == Area::Cdb)
        return pos <= kCdbSize - width ? const_cast<unsigned char*>(m_cdb) + pos : nullptr;
    // Subtracting the width avoids an overflow in pos + width. In a 96-byte block a two-byte field
    // may start at 94 at the latest, and a block smaller than the field gives a negative limit
    // that rejects every position.
    if (m_data == nullptr || pos > m_size - width)
        return nullptr;
    return m_data + pos;
}

// The caller's buffer must hold width + 1 bytes, because the NUL goes after the last character.
char* CCommand::get_text(Area area, int pos, int width, char* out) const
{
    for (int i = 0; i < width; ++i)
        out[i] = static_cast<char>(get_u8(area, pos + i));
    out[width > 0 ? width : 0] = '\0';
    return out;
}

unsigned char CCommand::get_u8(Area area, int pos) const
{
    const unsigned char* p = at(area, pos, 1);
    return p != nullptr ? GetBYTE(p, 0) : 0;
}

unsigned short CCommand::get_u16(Area area, int pos) const
{
    const unsigned char* p = at(area, pos, 2);
    return p != nullptr ? GetWORD(p, 0) : 0;
}

unsigned long CCommand::get_u24(Area area, int pos) const
{
    const unsigned char* p = at(area, pos, 3);
    return p != nullptr ? GetTriBYTE(p, 0) : 0;
}

long CCommand::get_s32(Area area, int pos) const
{
    const unsigned char* p = at(area, pos, 4);
    if (p == nullptr)
        return 0;
    // The field is a signed 32-bit value, whatever the width of long.
    return static_cast<long>(static_cast<std::int32_t>(static_cast<std::uint32_t>(GetDWORD(p, 0))));
}

unsigned char CCommand::get_bits(Area area, int pos, unsigned char mask) const
{
    const unsigned char* p = at(area, pos, 1);
    return p != nullptr ? GetBit(p, 0, mask) : 0;
}

void CCommand::set_u8(Area area, int pos, unsigned char v)
{
    if (unsigned char* p = at(area, pos, 1))
        SetBYTE(p, 0, v);
}

void CCommand::set_u16(Area area, int pos, unsigned short v)
{
    if (unsigned char* p = at(area, pos, 2))
        SetWORD(p, 0, v);
}

void CCommand::set_u24(Area area, int pos, unsigned long v)
{
    if (unsigned char* p = at(area, pos, 3))
        SetTriBYTE(p, 0, v);
}

// Takes the bit pattern as unsigned, so an address such as 0x10080000 and a negative value cast by
// the field macros share one setter.
void CCommand::set_s32(Area area, int pos, unsigned long v)
{
    if (unsigned char* p = at(area, pos, 4))
        SetDWORD(p, 0, v);
}

void CCommand::set_bits(Area area, int pos, unsigned char v, unsigned char mask)
{
    if (unsigned char* p = at(area, pos, 1))
        SetBit(p, 0, v, mask);
}
