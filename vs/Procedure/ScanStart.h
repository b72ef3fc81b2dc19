// SCAN (0x1B): an image scan starts the library's batch job, a white scan
// its white-scan job; a black scan goes to the scanner.  The command is
// stored as the application sent it and as the model changed it.
#pragma once

#include "vs/Command/OpCode.h"
#include "vs/Procedure/CmdProc.h"

class CScanCmd;

class CScanStart : public CWriteProc {
public:
    using CWriteProc::CWriteProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    char id() override { return op_id(OP_SCAN); }
    // The model's hook; the base applies the generic window rule.
    virtual void change(CScanCmd& scan);
    // Generic window rule: unless the scanner reports the flatbed, both
    // sides are listed when the application asks for automatic size, skew
    // correction or folio.
    static void change(CScanCmd& scan, CQorDriver* driver);
};
