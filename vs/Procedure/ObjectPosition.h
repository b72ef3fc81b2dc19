// OBJECT POSITION (0x31): while a job scans, paper queries, ejects and
// aborts are answered by the job; otherwise the command goes to the scanner.
#pragma once

#include "vs/Command/OpCode.h"
#include "vs/Procedure/CmdProc.h"

class CObjectPosition : public CNoneProc {
public:
    using CNoneProc::CNoneProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    char id() override { return op_id(OP_OBJECT_POSITION); }

private:
    int OnMediumPosition(unsigned char* cdb, long cdb_length);
};
