// STOP BATCH (0xD8): stops the running job's feeding, or goes to the
// scanner when nothing scans.
#pragma once

#include "vs/Command/OpCode.h"
#include "vs/Procedure/CmdProc.h"

class CStopBatch : public CNoneProc {
public:
    using CNoneProc::CNoneProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    char id() override { return op_id(OP_STOP_BATCH); }
};
