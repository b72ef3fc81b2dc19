// CRunSubsidiaryCmd: RUN SUBSIDIARY (0xE9), written to convey a document.
#pragma once

#include "vs/Command/Command.h"

class CRunSubsidiaryCmd : public CCommand {
public:
    CRunSubsidiaryCmd() : m_block{}
    {
        build({0xE9, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, sizeof m_block, 0x00}, m_block, sizeof m_block);
    }
    QOR_COMMAND_VALUE(CRunSubsidiaryCmd)

private:
    unsigned char m_block[4];
};
