// CErrorHistoryCmd: the scanner's error history, read (0xFD) / write (0xFE):
// 16 records of date, time and a four-character error code.
#pragma once

#include "vs/Command/Command.h"

class CErrorHistoryCmd : public CCommand {
public:
    static constexpr int kRecords = 16;
    static constexpr int kRecordSize = 12;
    static constexpr int kSize = kRecords * kRecordSize; // 192

    // With a zeroed block of its own.
    CErrorHistoryCmd();
    // With the caller's block, which must hold 192 bytes.
    explicit CErrorHistoryCmd(char* data);
    QOR_COMMAND_VALUE(CErrorHistoryCmd)

    // Read: operation code 0xFD; write and none: 0xFE and CDB byte 8 := 0.
    void I_am_in(tagEXEC_TYPE type) override;
    // Logs each record up to the first without an error code.
    void dump_data();

private:
    unsigned char m_block[kSize];
};
