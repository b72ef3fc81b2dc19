// CInquiryCmd: INQUIRY (0x12), the standard data (product identification)
// and the vendor page 0xF0 (basic resolutions, largest window, flatbed).
#pragma once

#include "vs/Command/CommandFields.h"

class CInquiryCmd : public CCommand {
public:
    static constexpr int kSize = 64;
    static constexpr unsigned char kVendorPage = 0xF0;
    static constexpr int kNameSize = 16;

    CInquiryCmd();
    // Wraps a caller's CDB and answer; capacity 0 (nothing is copied into
    // it), while the accessors reach the whole of the caller's block.
    CInquiryCmd(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length);
    QOR_COMMAND_VALUE(CInquiryCmd)

    QOR_GET_FLAG(evpd, Cdb, 1, 0x01)
    // Also selects the vendor page (0xF0) when on, page 0 when off.
    void evpd(bool on);
    QOR_SET_U8(page_code, Cdb, 2, char)

    // Copies the 16-character product identification to out and adds a NUL
    // at out[16]; returns out.
    char* scanner_name(char* out) const;

    // Vendor page 0xF0.
    QOR_GET_U16(basic_xdpi, Data, 5)
    QOR_GET_U16(basic_ydpi, Data, 7)
    QOR_FIELD_S32(window_width, Data, 20, long)
    QOR_FIELD_S32(window_length, Data, 24, long)
    QOR_GET_FLAG(has_flatbed, Data, 31, 0x80)
    QOR_FIELD_FLAG(wireless, Data, 32, 0x10, bool)
    QOR_FIELD_S32(real_window_width, Data, 48, long)

private:
    unsigned char m_block[kSize];
};
