// REQUEST SENSE (0x03): reports the library's held error when there is one,
// else the scanner's sense, repaired.
#pragma once

#include "vs/Command/OpCode.h"
#include "vs/Procedure/CmdProc.h"

class CRequestSense : public CReadProc {
public:
    using CReadProc::CReadProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    char id() override { return op_id(OP_REQUEST_SENSE); }
};
