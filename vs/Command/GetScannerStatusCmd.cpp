#include "vs/Command/GetScannerStatusCmd.h"

CGetScannerStatusCmd::CGetScannerStatusCmd() : m_block{}
{
    // The length sits in bytes 6-7 of the CDB area, past the 6-byte CDB.
    write_cdb({0xC5, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, kSize});
    set_cdb_length(6);
    set_block(m_block, kSize);
}

CGetScannerStatusCmd::CGetScannerStatusCmd(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
    : m_block{}
{
    wrap(cdb, cdb_length, data, data_length, kSize);
}
