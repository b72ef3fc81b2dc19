/*
 * Puts the sub code and the 24-bit selector and length into the vendor CDB and borrows the
 * caller's block, where the firmware name fills bytes 0-15 and the version bytes 16-23.
 */
#include "vs/Command/ServiceCmd.h"

CServiceCmd::CServiceCmd(char sub, long selector, char* data, long length)
{
    write_cdb({0xFF, 0x00, static_cast<unsigned char>(sub)});
    set_u24(Area::Cdb, 3, static_cast<unsigned long>(selector));
    set_u24(Area::Cdb, 6, static_cast<unsigned long>(length));
    set_block(reinterpret_cast<unsigned char*>(data), length);
}

char* CServiceCmd::firm_name(char* out) const { return get_text(Area::Data, 0, 16, out); }

char* CServiceCmd::firm_version(char* out) const { return get_text(Area::Data, 16, 8, out); }
