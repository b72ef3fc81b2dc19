// CScanParam: SET SCAN PARAMETER (0xE5) / GET SCAN PARAMETER (0xE4), the
// 16-byte parameter pages of scanners of the newer command set.  The page
// is chosen by CDB byte 2, the side of a per-side page by the
// identification in CDB bytes 4-5.  The accessors do not check the page: on
// another page they read and write the same byte and bits.
#pragma once

#include "vs/Command/CommandFields.h"

class CScanParam : public CCommand {
public:
    static constexpr int kSize = 16;

    enum tagPAGE_CODE_TYPE : unsigned char {
        PAGE_OPTION = 0x00,
        PAGE_DFD_AREA = 0x01,
        PAGE_SCAN_BOTH = 0x02,
        PAGE_SCAN_BOTH_RESCAN = 0x03,
        PAGE_SCAN_SEPARATE = 0x04,
        PAGE_SCAN_SEPARATE_RESCAN = 0x06,
        PAGE_DATE_TIME = 0x07,
        PAGE_ADJUST_AREA = 0x11,
        PAGE_IMPRINTER = 0x35,
        PAGE_ORIGINAL_SCAN_SEPARATE = 0xFF,
    };
    // Identification of a per-side page.
    enum {
        ID_FRONT = 0,
        ID_BACK = 1
    };

    // Page 2 (scan both), identification 0.
    CScanParam();
    CScanParam(tagPAGE_CODE_TYPE page, unsigned short id);
    // Wraps a caller's CDB and page (capacity min(16, data_length)).
    CScanParam(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length);
    QOR_COMMAND_VALUE(CScanParam)

    void dump_title() override;
    // Operation code only: 0xE4 for read, 0xE5 otherwise.
    void I_am_in(tagEXEC_TYPE type) override;

    QOR_FIELD_U8(page_code, Cdb, 2, unsigned char)
    QOR_FIELD_U16(identification, Cdb, 4, unsigned short)

    // Page 0, option.
    QOR_FIELD_FLAG(double_feed_detection_length, Data, 3, 0x01, bool)
    QOR_FIELD_FLAG(double_feed_detection_ultrasonic, Data, 3, 0x04, bool)
    QOR_FIELD_FLAG_NZ(dfd_retry, Data, 3, 0x08, long)
    QOR_FIELD_FLAG(patch, Data, 4, 0x02, bool)
    QOR_FIELD_BITS(patch_orientation, Data, 4, 0xF0, long)
    QOR_FIELD_FLAG(continue_scan, Data, 5, 0x10, bool)
    QOR_FIELD_FLAG(error_recovery, Data, 5, 0x20, bool)
    QOR_FIELD_FLAG(error_recovery_ex, Data, 5, 0x40, bool)
    QOR_FIELD_FLAG(skip_blank_page, Data, 10, 0x04, bool)
    QOR_FIELD_U8(blank_page_param, Data, 14, long)
    QOR_FIELD_FLAG(detect_blank_page, Data, 15, 0x01, bool)

    // Page 1, double-feed detection area.
    QOR_FIELD_U16(disable_dfd_starty, Data, 7, long)
    QOR_FIELD_U16(disable_dfd_endy, Data, 9, long)

    // Page 2, scan both.
    QOR_FIELD_FLAG(thickpaper, Data, 6, 0x02, bool)
    QOR_FIELD_FLAG(thinpaper, Data, 6, 0x04, bool)
    QOR_FIELD_FLAG(platen, Data, 6, 0x10, bool)
    QOR_FIELD_FLAG(batch, Data, 6, 0x40, bool)
    QOR_FIELD_FLAG(nsf, Data, 6, 0x80, bool)
    QOR_FIELD_U16(maximum_number_of_documents_in_batch_mode, Data, 8, long)
    QOR_FIELD_FLAG(folio, Data, 15, 0x01, bool)

    // Page 3, scan both rescan.
    QOR_FIELD_FLAG(deskew, Data, 6, 0x08, bool)
    QOR_FIELD_BITS(autosize, Data, 6, 0x30, unsigned char)
    QOR_FIELD_BITS(carrier_sheet, Data, 14, 0x0F, long)
    QOR_FIELD_FLAG_NZ(deskew_option, Data, 15, 0x01, char)
    QOR_FIELD_FLAG(auto_rotation, Data, 15, 0x10, bool)
    QOR_FIELD_FLAG_NZ(auto_resolution, Data, 15, 0x20, char)

    // Page 4, scan separate.
    QOR_FIELD_FLAG_NZ(autocolor, Data, 1, 0x01, char)
    QOR_FIELD_U8(sensitivity_of_colorbinary, Data, 2, char)
    QOR_FIELD_U8(intensity_of_colorbinary, Data, 3, char)
    QOR_FIELD_U8(autocolor_type, Data, 12, char)
    QOR_FIELD_U8(autocolor_binary_type, Data, 13, char)
    QOR_FIELD_U8(sensitivity_of_colorgray, Data, 14, char)
    QOR_FIELD_U8(intensity_of_colorgray, Data, 15, char)

    // Page 6, scan separate rescan.
    QOR_FIELD_FLAG_NZ(erase_bleedthrough, Data, 1, 0x01, char)
    QOR_FIELD_U8(erase_bleedthrough_level, Data, 2, char)
    QOR_FIELD_FLAG(edgeemphasis, Data, 3, 0x01, bool)
    QOR_FIELD_U8(intensity_of_edgeemphasis, Data, 4, long)
    QOR_FIELD_FLAG(moire_reduction, Data, 5, 0x01, bool)
    QOR_FIELD_FLAG(detect_blank_paper, Data, 7, 0x01, bool)
    QOR_FIELD_U8(drop_out, Data, 9, char)
    QOR_FIELD_U8(emphasis, Data, 10, char)
    QOR_FIELD_U8(gamma_mode, Data, 11, char)
    QOR_FIELD_U8(color_gamma_mode, Data, 12, char)
    QOR_FIELD_FLAG(black_dot_erasure, Data, 13, 0x01, bool)
    QOR_FIELD_FLAG(white_dot_erasure, Data, 13, 0x02, bool)
    QOR_FIELD_FLAG(notch_erasure, Data, 13, 0x04, bool)
    QOR_FIELD_FLAG(background_color_equalization, Data, 15, 0x01, bool)
    QOR_FIELD_FLAG(shadow_erasure, Data, 15, 0x02, bool)

    // Page 7, date and time.
    QOR_FIELD_U16(year, Data, 2, short)
    QOR_FIELD_U8(month, Data, 4, char)
    QOR_FIELD_U8(day, Data, 5, char)
    QOR_FIELD_U8(hour, Data, 6, char)
    QOR_FIELD_U8(minutes, Data, 7, char)
    QOR_FIELD_U8(second, Data, 8, char)

    // Page 0x11, adjust area, in the window's units.
    QOR_FIELD_S32(ulx_of_paper, Data, 0, long)
    QOR_FIELD_S32(uly_of_paper, Data, 4, long)
    QOR_FIELD_S32(width_of_paper, Data, 8, long)
    QOR_FIELD_S32(length_of_paper, Data, 12, long)

    // Page 0xFF, original scan separate.
    QOR_FIELD_BITS(ftf, Data, 0, 0x0F, long)

    // Fields no page of this system uses.  Duplex is the byte value 2.
    bool duplex() const { return get_u8(Area::Data, 2) == 2; }
    void duplex(bool on) { set_u8(Area::Data, 2, on ? 2 : 0); }
    QOR_FIELD_U8(bothscanmode, Data, 3, unsigned char)
    QOR_FIELD_BITS(detect_slant_option, Data, 7, 0x0F, char)
    QOR_FIELD_BITS(autosize_option, Data, 7, 0xF0, char)
    QOR_FIELD_FLAG(feeding_direction, Data, 10, 0x01, bool)

private:
    unsigned char m_block[kSize];
};
