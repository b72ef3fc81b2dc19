// SET WINDOW (0x24) and GET WINDOW (0x25): the window of each side is
// stored as the application sent it and as the model changed it; GET answers
// the application's copy and sends nothing.
#pragma once

#include "vs/Command/OpCode.h"
#include "vs/Procedure/CmdProc.h"

class CWindow;

class CSetWindow : public CWriteProc {
public:
    using CWriteProc::CWriteProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    char id() override { return op_id(OP_SET_WINDOW); }
    // The model's hook; the base changes nothing.
    virtual void change(CWindow& window);
};

class CGetWindow : public CReadProc {
public:
    using CReadProc::CReadProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    char id() override { return op_id(OP_GET_WINDOW); }
};
