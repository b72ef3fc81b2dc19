// CShadingDataCmd: the buffer command (0x3B) holding the scanner's shading
// data: from byte 8 on a sequence of records in host byte order, each a
// 16-bit resolution, a 16-bit mode, 36 bytes of adjust data and four sized
// parts (front black, front white, back black, back white), each a 32-bit
// size and that many bytes; a record whose first 32 bits are zero ends the
// sequence.  The walk stops at the end of the block whatever sizes it
// holds, so every record it hands out lies wholly inside the block.
// Nothing in this system sends it.
#pragma once

#include "vs/Command/Command.h"

class CShadingDataCmd : public CCommand {
public:
    static constexpr long kSize = 65536;
    static constexpr int kFirstRecord = 8;

    struct KEYINFO {
        unsigned short resolution;
        unsigned short mode;
        unsigned char reserved;
        unsigned char white; // 1: the front white part, else the front black part
    };

    // Owns a zeroed block of 65536 bytes (none when it cannot be had).
    CShadingDataCmd();
    ~CShadingDataCmd() override;
    QOR_COMMAND_ASSIGN(CShadingDataCmd)

    // Cursor on the first record.
    void first();
    // True when no further whole record lies at the cursor.
    bool eof() const;
    // The record at the cursor, moving the cursor past it; null at the end.
    unsigned char* next();
    // The first record of the key's resolution and mode, or null.
    unsigned char* search(KEYINFO& key);
    // The found record plus 8 bytes, or null.
    unsigned char* adjust_data(KEYINFO& key);
    // Copies min(len, part size) bytes of the front white (key.white) or
    // front black part of the key's record; returns the count, 0 when no
    // record matches.
    long read(KEYINFO& key, char* out, long len);
    // Logs every record's resolution, mode and part sizes.
    void dump_data();

private:
    // Length of the whole record at pos, or 0 when none lies wholly inside
    // the block there.
    long record_length(long pos) const;

    unsigned char* m_owned;
    long m_cursor;
};

// Parts of a record handed out by CShadingDataCmd.
unsigned char* front_black(unsigned char* record);
long front_black_size(unsigned char* record);
unsigned char* front_white(unsigned char* record);
long front_white_size(unsigned char* record);
unsigned char* back_black(unsigned char* record);
long back_black_size(unsigned char* record);
unsigned char* back_white(unsigned char* record);
long back_white_size(unsigned char* record);
