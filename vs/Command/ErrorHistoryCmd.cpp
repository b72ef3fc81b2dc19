/*
 * Builds the 192-byte error history transfer around the object's own block or a caller's, switches
 * it between read and write, and logs the records it holds.
 */
#include "vs/Command/ErrorHistoryCmd.h"

#include "Log.h"

// The delegated constructor has already zeroed m_block when this body attaches it.
CErrorHistoryCmd::CErrorHistoryCmd() : CErrorHistoryCmd(nullptr) { set_block(m_block, kSize); }

CErrorHistoryCmd::CErrorHistoryCmd(char* data) : m_block{}
{
    build({0xFD, 0x00, 0x80, 0x22, 0x00, 0x00, 0x00, 0x00, kSize, 0x00}, reinterpret_cast<unsigned char*>(data), kSize);
}

void CErrorHistoryCmd::I_am_in(tagEXEC_TYPE type)
{
    if (type == EXEC_READ) {
        set_u8(Area::Cdb, 0, 0xFD);
    } else {
        set_u8(Area::Cdb, 0, 0xFE);
        set_u8(Area::Cdb, 8, 0);
    }
}

void CErrorHistoryCmd::dump_data()
{
    for (int r = 0; r < kRecords; ++r) {
        // Record 2, for example, starts at byte 24 and has its error code in bytes 32-35.
        const int at = r * kRecordSize;
        if (get_s32(Area::Data, at + 8) == 0)
            break;
        WriteLog("%d/%d/%d %d:%d:%d:ERROR[%c%c%c%c]", get_u16(Area::Data, at), get_u8(Area::Data, at + 2),
                 get_u8(Area::Data, at + 3), get_u8(Area::Data, at + 4), get_u8(Area::Data, at + 5),
                 get_u8(Area::Data, at + 6), get_u8(Area::Data, at + 8), get_u8(Area::Data, at + 9),
                 get_u8(Area::Data, at + 10), get_u8(Area::Data, at + 11));
    }
}
