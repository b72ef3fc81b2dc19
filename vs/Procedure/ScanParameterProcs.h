// GET SCAN PARAMETER (0xE4) and SET SCAN PARAMETER (0xE5), the settings
// pages of the new command set.  SET stores pages 0, 2, 3, 4, 6 and 0xFF as
// the application sent them and as the model changed them (the change is
// made in the caller's block, within its length); page 0xFF stays with the
// library; other pages go to the scanner unchanged.  GET answers the
// application's copy.
#pragma once

#include "vs/Command/OpCode.h"
#include "vs/Procedure/CmdProc.h"

class CScanParam;

class CGetScanParameter : public CReadProc {
public:
    using CReadProc::CReadProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    char id() override { return op_id(OP_GET_SCAN_PARAMETER); }
};

class CSetScanParameter : public CWriteProc {
public:
    using CWriteProc::CWriteProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    char id() override { return op_id(OP_SET_SCAN_PARAMETER); }
    // The model's hooks, one per page; the base changes nothing.
    virtual void change_scanboth(CScanParam& page);
    virtual void change_scanbothr(CScanParam& page);
    virtual void change_scansep(CScanParam& page);
    virtual void change_scansepr(CScanParam& page);
    virtual void change_option(CScanParam& page);
    virtual void change_original_scansep(CScanParam& page);
};
