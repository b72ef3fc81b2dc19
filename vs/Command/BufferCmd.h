// The buffer command (0x3B), which writes a block to the scanner: CBufferCmd
// in one piece, CBufferCmd2 in chunks of 8192 bytes.  Nothing in this
// system sends them.
#pragma once

#include "vs/Command/Command.h"

class CBufferCmd : public CCommand {
public:
    // No data.
    CBufferCmd();
    // Takes data (allocated with new[]) as its owned block of length bytes.
    CBufferCmd(unsigned char* data, long length);
    ~CBufferCmd() override;
    QOR_COMMAND_ASSIGN(CBufferCmd)

private:
    unsigned char* m_owned;
};

class CBufferCmd2 : public CCommand {
public:
    static constexpr long kChunk = 8192;
    static constexpr unsigned long kBase = 0x10080000; // buffer 0x10, offset 0x080000

    // Takes data (allocated with new[]) as its owned block of total bytes;
    // the first chunk is the first min(8192, total) bytes.
    CBufferCmd2(unsigned char* data, long total);
    ~CBufferCmd2() override;
    QOR_COMMAND_ASSIGN(CBufferCmd2)

    // Moves on past the chunk just sent: the next chunk is min(8192, what is
    // left), with its offset in CDB bytes 2-5 and its length in bytes 6-8.
    void next();
    // True while bytes are left to send.
    bool end() const { return m_remaining > 0; }
    long remaining() const { return m_remaining; }
    long offset() const { return m_offset; }

private:
    void chunk();

    unsigned char* m_start;
    long m_remaining;
    long m_offset;
};
