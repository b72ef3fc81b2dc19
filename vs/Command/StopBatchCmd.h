// CStopBatchCmd: STOP BATCH (0xD8), ends the running batch at the scanner.
#pragma once

#include "vs/Command/Command.h"

class CStopBatchCmd : public CCommand {
public:
    CStopBatchCmd() { build({0xD8, 0, 0, 0, 0, 0}, nullptr, 0); }
    QOR_COMMAND_VALUE(CStopBatchCmd)
};
