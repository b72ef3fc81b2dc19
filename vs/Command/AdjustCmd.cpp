/*
 * Builds the adjust command in its read form: the block is set first because both lengths are
 * clamped to it, and I_am_in runs last because it encodes the clamped length.
 */
#include "vs/Command/AdjustCmd.h"

CAdjustCmd::CAdjustCmd(long length, long identification) : m_block{}, m_identification(identification)
{
    set_block(m_block, kSize);
    set_data_length(length);
    set_capacity(length);
    I_am_in(EXEC_READ);
}

// A direction other than EXEC_READ gives 0xE1. A requested length of 200 is encoded as 96, so
// bytes 6-8 become 00 00 60.
void CAdjustCmd::I_am_in(tagEXEC_TYPE type)
{
    write_cdb({static_cast<unsigned char>(type == EXEC_READ ? 0xE0 : 0xE1), 0x00, 0x00, 0x00});
    transfer_identification(m_identification);
    parameter_list_length(data_length());
    set_u8(Area::Cdb, 9, 0);
}
