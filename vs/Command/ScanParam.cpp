/*
 * Builds or wraps a scan parameter command with its 16-byte page. The template starts as a set
 * with the page in CDB byte 2; I_am_in changes byte 0 alone, so page and identification survive a
 * change of direction.
 */
#include "vs/Command/ScanParam.h"

#include "Log.h"

CScanParam::CScanParam() : CScanParam(PAGE_SCAN_BOTH, 0) {}

CScanParam::CScanParam(tagPAGE_CODE_TYPE page, unsigned short id) : m_block{}
{
    build({0xE5, 0x00, page, 0x00, 0x00, 0x00, 0x00, 0x00, kSize, 0x00}, m_block, kSize);
    identification(id);
}

CScanParam::CScanParam(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) : m_block{}
{
    wrap(cdb, cdb_length, data, data_length, kSize);
}

void CScanParam::dump_title() { WriteLog("%s", "ScanParameter"); }

void CScanParam::I_am_in(tagEXEC_TYPE type) { set_u8(Area::Cdb, 0, type == EXEC_READ ? 0xE4 : 0xE5); }
