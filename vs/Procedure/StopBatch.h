// STOP BATCH (0xD8): stops the running job's feeding, or goes to the
// scanner when nothing scans.
#pragma once

#include "vs/Procedure/CmdProc.h"

class CStopBatch : public CNoneProc {
public:
    using CNoneProc::CNoneProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    char id() override { return static_cast<char>(0xD8); }
};
