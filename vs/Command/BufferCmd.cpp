/*
 * Builds 0x3B commands over heap blocks that the command objects free. In the chunked form the
 * constructor prepares the first chunk, and each next() steps past the current one and rewrites
 * the offset and length in the CDB.
 */
#include "vs/Command/BufferCmd.h"

CBufferCmd::CBufferCmd() : m_owned(nullptr) { write_cdb({0x3B}); }

CBufferCmd::CBufferCmd(unsigned char* data, long length) : m_owned(data)
{
    write_cdb({0x3B, 0x00, 0x10, 0x08});
    set_block(data, length);
    set_u24(Area::Cdb, 6, static_cast<unsigned long>(data_length()));
}

CBufferCmd::~CBufferCmd() { delete[] m_owned; }

CBufferCmd2::CBufferCmd2(unsigned char* data, long total)
    : m_start(data), m_remaining(data != nullptr && total > 0 ? total : 0), m_offset(0)
{
    write_cdb({0x3B});
    set_block(data, m_remaining);
    chunk();
}

// Frees the kept start, since advance_block has moved the base's data pointer into the block.
CBufferCmd2::~CBufferCmd2() { delete[] m_start; }

void CBufferCmd2::chunk()
{
    set_data_length(m_remaining < kChunk ? m_remaining : kChunk);
    // For 20000 bytes the chunks are 8192, 8192 and 3616 at offsets 0, 8192 and 16384; the second
    // one's address is 0x10082000.
    set_s32(Area::Cdb, 2, kBase + static_cast<unsigned long>(m_offset));
    set_u24(Area::Cdb, 6, static_cast<unsigned long>(data_length()));
}

void CBufferCmd2::next()
{
    // Read before advance_block, which shortens the transfer length when less than a full chunk is
    // left.
    const long sent = data_length();
    advance_block(sent);
    m_remaining -= sent;
    m_offset += sent;
    chunk();
}
