// CObjectPositionCmd: OBJECT POSITION (0x31), no data: asks for paper at the
// feeder (type 1), ejects the sheet (4) or aborts (0, CAbortCmd).
#pragma once

#include "vs/Command/CommandFields.h"

class CObjectPositionCmd : public CCommand {
public:
    enum {
        POSITION_ABORT = 0,
        POSITION_MEDIUM = 1,
        POSITION_REJECT = 4
    };

    explicit CObjectPositionCmd(long type);
    // Wraps a caller's CDB: its first min(cdb_length, 10) bytes, the rest zero.
    CObjectPositionCmd(unsigned char* cdb, long cdb_length);
    QOR_COMMAND_ASSIGN(CObjectPositionCmd)

    QOR_GET_BITS(position_type, Cdb, 1, 0x07)
};

class CAbortCmd : public CObjectPositionCmd {
public:
    CAbortCmd() : CObjectPositionCmd(POSITION_ABORT) {}
    QOR_COMMAND_ASSIGN(CAbortCmd)
};
