// CDiscardCmd: DISCARD (0xC4), written after the information of a page has
// been read; one data byte, 0.
#pragma once

#include "vs/Command/Command.h"

class CDiscardCmd : public CCommand {
public:
    CDiscardCmd() : m_block{} { build({0xC4, 0, 0, 0, 0x01, 0}, m_block, sizeof m_block); }
    QOR_COMMAND_VALUE(CDiscardCmd)

private:
    unsigned char m_block[1];
};
