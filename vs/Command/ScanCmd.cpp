/*
 * Builds or wraps a SCAN command whose data is a list of one or two window identifiers. The list
 * length in CDB byte 4 decides between simplex and duplex, so the setters change it together with
 * the data length.
 */
#include "vs/Command/ScanCmd.h"

namespace {
constexpr int kListLengthByte = 4; // CDB byte holding the list length
}

CScanCmd::CScanCmd() : m_block{} { build({0x1B, 0x00, 0x00, 0x00, kSize, 0x00}, m_block, kSize); }

CScanCmd::CScanCmd(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) : m_block{}
{
    wrap(cdb, cdb_length, data, data_length, kSize);
}

void CScanCmd::list(int count, unsigned char first, unsigned char second)
{
    set_u8(Area::Cdb, kListLengthByte, static_cast<unsigned char>(count));
    set_data_length(count);
    set_u8(Area::Data, 0, first);
    set_u8(Area::Data, 1, second);
}

void CScanCmd::Duplex(bool on)
{
    set_u8(Area::Cdb, kListLengthByte, on ? 2 : 1);
    set_data_length(on ? 2 : 1);
    // The first identifier stays as it was; only the second is set or cleared.
    set_u8(Area::Data, 1, on ? 1 : 0);
}

bool CScanCmd::Duplex() const { return get_u8(Area::Cdb, kListLengthByte) == 2; }

// Byte 1 is no part of a one-entry list, so it is not read then.
unsigned char CScanCmd::sub_window() const { return Duplex() ? get_u8(Area::Data, 1) : 0; }

// True scans window 0 alone, false window 1 alone.
void CScanCmd::set_Simplex(bool flag) { list(1, flag ? 0 : 1, 0); }

void CScanCmd::set_Duplex() { list(2, 0, 1); }

bool CScanCmd::IsBlackScan() const { return main_window() == 0xFF; }

bool CScanCmd::IsWhiteScan() const
{
    const unsigned char id = main_window();
    return id == 0xFD || id == 0xFE || id == 0xF3;
}
