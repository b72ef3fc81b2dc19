// GET SCAN MODE (0xD5) and DEFINE SCAN MODE (0xD6), the settings pages of
// the old command set.  DEFINE stores each page as the application sent it
// and as the model changed it (the change is made in the caller's block,
// within its length); the OCR and filter-mode-2 pages stay with the
// library.  GET answers the application's copy.
#pragma once

#include "vs/Command/OpCode.h"
#include "vs/Procedure/CmdProc.h"

class CScanMode;

class CGetScanMode : public CReadProc {
public:
    using CReadProc::CReadProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    char id() override { return op_id(OP_GET_SCAN_MODE); }
};

class CDefineScanMode : public CWriteProc {
public:
    using CWriteProc::CWriteProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    char id() override { return op_id(OP_DEFINE_SCAN_MODE); }
    // The model's hooks, one per page.
    virtual void change_scanmode(CScanMode& page);
    virtual void change_filtermode(CScanMode& page);
    virtual void change_filtermode2(CScanMode& page);
    virtual void change_optionmode(CScanMode& page);
    virtual void change_micrmode(CScanMode& page);
    virtual void change_ocrmode(CScanMode& page);
};
