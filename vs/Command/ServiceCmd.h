// CServiceCmd: the vendor service command (0xFF), read into a caller's
// block; used for the firmware names and versions.
#pragma once

#include "vs/Command/CommandFields.h"

class CServiceCmd : public CCommand {
public:
    static constexpr char kFirmwareVersion = static_cast<char>(0xCF);
    static constexpr long kFirmwareLength = 24;

    // Borrows data (length bytes).
    CServiceCmd(char sub, long selector, char* data, long length);
    QOR_COMMAND_ASSIGN(CServiceCmd)

    // 16 characters of firmware name, then a NUL at out[16]; returns out.
    char* firm_name(char* out) const;
    // 8 characters of firmware version, then a NUL at out[8]; returns out.
    char* firm_version(char* out) const;
};
