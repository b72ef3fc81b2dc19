// CTestUnitReadyCmd: TEST UNIT READY (0x00), no data.
#pragma once

#include "vs/Command/Command.h"

class CTestUnitReadyCmd : public CCommand {
public:
    CTestUnitReadyCmd() { set_cdb_length(6); }
    QOR_COMMAND_VALUE(CTestUnitReadyCmd)
};
