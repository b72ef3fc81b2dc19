/*
 * Switches one 12-byte block between sensing and selecting the measurement-units page, and turns a
 * divisor field of 0 into 1200 for callers that need a usable unit.
 */
#include "vs/Command/Mode.h"

#include "Log.h"

CMode::CMode() : m_block{} { build({0x1A, 0x00, 0x03, 0x00, kSize, 0x00}, m_block, kSize); }

void CMode::dump_title() { WriteLog("%s", "Mode"); }

void CMode::I_am_in(tagEXEC_TYPE type)
{
    if (type == EXEC_READ)
        write_cdb({0x1A, 0x00, 0x03, 0x00, kSize, 0x00});
    else
        write_cdb({0x15, 0x10, 0x00, 0x00, kSize, 0x00});
}

unsigned short CMode::mud() const
{
    unsigned short divisor = divisor_field();
    return divisor != 0 ? divisor : kDefaultDivisor;
}
