// GET SCANNER STATUS (0xC5): answered by the library from the running job;
// nothing goes to the scanner.
#pragma once

#include "vs/Command/OpCode.h"
#include "vs/Procedure/CmdProc.h"

class CGetScannerStatus : public CReadProc {
public:
    using CReadProc::CReadProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    char id() override { return op_id(OP_GET_SCANNER_STATUS); }
};
