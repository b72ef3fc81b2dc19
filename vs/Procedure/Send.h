// SEND (0x2A): downloaded gamma tables stay with the library, whose image
// pipeline applies them; user data is stored and sent only when it differs
// from what the scanner already holds; everything else goes to the scanner.
#pragma once

#include "vs/Command/OpCode.h"
#include "vs/Procedure/CmdProc.h"

class CStreamCmd;

class CSend : public CWriteProc {
public:
    using CWriteProc::CWriteProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    char id() override { return op_id(OP_SEND); }
    virtual int OnGamma(CStreamCmd& send);
    virtual int OnUserData(CStreamCmd& send);
    virtual int OnServiceData(CStreamCmd& send);
    // The model's hook on user data; the base changes nothing.
    virtual void change_userdata(CStreamCmd& send);
};
