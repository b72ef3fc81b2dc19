// CScanMode: DEFINE SCAN MODE (0xD6) / GET SCAN MODE (0xD5), the vendor
// mode pages of scanners of the older command set: option, scan, filter,
// filter 2, MICR and OCR modes.  The accessors do not check the page: on
// another page they read and write the same byte and bits.
#pragma once

#include "vs/Command/CommandFields.h"

class CScanMode : public CCommand {
public:
    static constexpr int kSize = 128;

    enum tagPAGE_CODE_TYPE : unsigned char {
        PAGE_OCR_MODE = 0x10,
        PAGE_FILTER_MODE2 = 0x11,
        PAGE_OPTION_MODE = 0x30,
        PAGE_SCAN_MODE = 0x32,
        PAGE_FILTER_MODE = 0x36,
        PAGE_MICR_MODE = 0x3A,
    };
    enum tagSIDE_TYPE : unsigned char {
        SIDE_FRONT = 0,
        SIDE_BACK = 1
    };
    enum tagCOLOR_TYPE : unsigned char {
        COLOR_NONE = 0
    };

    // DEFINE SCAN MODE of the given page (option mode by default).
    explicit CScanMode(tagPAGE_CODE_TYPE page = PAGE_OPTION_MODE);
    // Wraps a caller's CDB and page (capacity min(128, data_length)).
    CScanMode(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length);
    QOR_COMMAND_VALUE(CScanMode)

    void dump_title() override;
    // Read: GET SCAN MODE of the current page; write and none: DEFINE SCAN
    // MODE; both carry the low byte of the transfer length.
    void I_am_in(tagEXEC_TYPE type) override;

    // Length of a page (20 unless the table says otherwise).
    static unsigned char length(unsigned char page);
    // In the CDB of GET SCAN MODE, else in the page header; also sets the
    // page's length.
    unsigned char page_code() const;
    void page_code(unsigned char page);

    // Page 0x30, option mode.
    QOR_FIELD_FLAG(imprinter, Data, 6, 0x01, bool)
    QOR_FIELD_FLAG(dfd_length, Data, 7, 0x01, bool)
    QOR_FIELD_FLAG(dfd_uss, Data, 7, 0x04, bool)
    QOR_FIELD_FLAG(deskew, Data, 7, 0x20, bool)
    QOR_FIELD_FLAG(micr, Data, 8, 0x04, bool)
    QOR_FIELD_BITS(deskew_option, Data, 8, 0xF0, char)

    // Page 0x32, scan mode.  Duplex is the byte value 2, simplex 0.
    bool duplex() const { return get_u8(Area::Data, 6) == 2; }
    void duplex(bool on) { set_u8(Area::Data, 6, on ? 2 : 0); }
    QOR_FIELD_U8(bothscanmode, Data, 7, unsigned char)
    QOR_FIELD_FLAG(platen, Data, 10, 0x10, bool)
    QOR_FIELD_FLAG(autosize, Data, 10, 0x20, bool)
    QOR_FIELD_FLAG(batch, Data, 10, 0x40, bool)
    QOR_FIELD_BITS(detect_slant_option, Data, 11, 0x0F, char)
    QOR_FIELD_BITS(autosize_option, Data, 11, 0xF0, char)
    QOR_FIELD_U16(maxdocument, Data, 12, long)
    QOR_FIELD_FLAG(feeding_direction, Data, 14, 0x01, bool)
    QOR_FIELD_FLAG(folio, Data, 14, 0x02, bool)
    QOR_FIELD_FLAG(skip_blank_page, Data, 14, 0x04, bool)

    // Page 0x36, filter mode.  Edge emphasis shares the page-code byte.
    QOR_FIELD_FLAG(edgeemphasis, Data, 4, 0x40, bool)
    QOR_FIELD_U8(intensity_of_edgeemphasis, Data, 7, long)
    // Per side: the back uses the second byte, any other side the first.
    unsigned char drop_out(tagSIDE_TYPE side) const { return get_u8(Area::Data, side == SIDE_BACK ? 12 : 11); }
    void drop_out(tagSIDE_TYPE side, tagCOLOR_TYPE colour) { set_u8(Area::Data, side == SIDE_BACK ? 12 : 11, colour); }
    unsigned char emphasis(tagSIDE_TYPE side) const { return get_u8(Area::Data, side == SIDE_BACK ? 14 : 13); }
    void emphasis(tagSIDE_TYPE side, tagCOLOR_TYPE colour) { set_u8(Area::Data, side == SIDE_BACK ? 14 : 13, colour); }
    QOR_FIELD_FLAG(notch_erasure, Data, 17, 0x04, bool)
    QOR_FIELD_FLAG(dot_erasure, Data, 17, 0x20, bool)

    // Page 0x11, filter mode 2.  Automatic colour shares the length byte.
    QOR_FIELD_FLAG_NZ(autocolor, Data, 5, 0x01, char)
    QOR_FIELD_U8(sensitivity_of_colorbinary, Data, 6, char)
    QOR_FIELD_U8(intensity_of_colorbinary, Data, 7, char)
    QOR_FIELD_FLAG(patch, Data, 8, 0x01, bool)
    QOR_FIELD_BITS(patch_orientation, Data, 8, 0x06, long)
    QOR_FIELD_FLAG(erase_bleedthrough, Data, 8, 0x08, char)
    QOR_FIELD_BITS(erase_bleedthrough_level, Data, 8, 0xF0, char)
    QOR_FIELD_FLAG(background_color_equalization, Data, 9, 0x01, bool)
    QOR_FIELD_FLAG(auto_rotation, Data, 9, 0x02, bool)
    QOR_FIELD_U8(autocolor_type, Data, 16, char)
    QOR_FIELD_U8(autocolor_binary_type, Data, 17, char)
    QOR_FIELD_U8(sensitivity_of_colorgray, Data, 18, char)
    QOR_FIELD_U8(intensity_of_colorgray, Data, 19, char)
    QOR_FIELD_U8(ftf, Data, 20, long)

    // Page 0x3A, MICR mode, and page 0x10, OCR mode.
    QOR_FIELD_FLAG(micr_wave, Data, 6, 0x01, bool)
    QOR_FIELD_FLAG(ocr, Data, 6, 0x01, bool)

private:
    unsigned char m_block[kSize];
};
