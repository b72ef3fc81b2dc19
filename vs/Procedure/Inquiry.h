// INQUIRY (0x12): forwarded to the scanner; the model's hook may change the
// answer (the base sets the wireless bit of vital product data and stores
// it as the scanner's copy).
#pragma once

#include "vs/Command/OpCode.h"
#include "vs/Procedure/CmdProc.h"

class CInquiryCmd;

class CInquiry : public CReadProc {
public:
    using CReadProc::CReadProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    char id() override { return op_id(OP_INQUIRY); }
    virtual void change(CInquiryCmd& answer);
};
