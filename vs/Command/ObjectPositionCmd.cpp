/*
 * Stores the position type in the low three bits of CDB byte 1, without any data block.
 */
#include "vs/Command/ObjectPositionCmd.h"

CObjectPositionCmd::CObjectPositionCmd(long type)
{
    write_cdb({0x31});
    set_bits(Area::Cdb, 1, static_cast<unsigned char>(type), 0x07);
}

CObjectPositionCmd::CObjectPositionCmd(unsigned char* cdb, long cdb_length)
{
    input(cdb, cdb_length, nullptr, 0);
    set_cdb_length(kCdbSize);
}
