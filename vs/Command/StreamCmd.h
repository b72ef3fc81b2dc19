// CStreamCmd: READ (0x28) / SEND (0x2A).  The data type code (CDB byte 2)
// and the qualifier (CDB bytes 4-5) select the kind of data and the layout
// of the block: image data, gamma tables, the area information of a page,
// panel keys, patch codes, service and user data, shading data, edge and
// eject information.  The accessors of every layout are members; none of
// them checks the type.
#pragma once

#include "vs/Command/CommandFields.h"

class CStreamCmd : public CCommand {
public:
    enum enumTransferDataType : unsigned char {
        TYPE_IMAGE = 0x00,
        TYPE_GAMMA = 0x03,
        TYPE_AREA_INFORMATION = 0x80,
        TYPE_PANEL = 0x84,
        TYPE_PATCH_CODE = 0x85,
        TYPE_MICR_INFORMATION = 0x86,
        TYPE_PAPER = 0x8B,
        TYPE_INFORMATION = 0x8C,
        TYPE_SHADING = 0x90,
        TYPE_EDGE_INFORMATION = 0x9B,
        TYPE_EJECT = 0xA1,
        TYPE_COLOR_COMPOSITION = 0xA7,
        TYPE_COMPLETE_IMAGE_INFORMATION = 0xA8,
        TYPE_NETWORK = 0xB0,
        TYPE_NETWORK2 = 0xB1,
    };
    enum enumTransferIdentification : unsigned short {
        // Area information (type 0x80).
        ID_IMAGE_AREA = 0,
        ID_MARGINS = 1,
        ID_PAPER_INFORMATION = 4,
        ID_FOUR_POINTS_AFTER = 5,
        ID_FOUR_POINTS_BEFORE = 7,
        ID_IMAGE_AREA2_AFTER = 16,
        ID_MARGINS2_AFTER = 17,
        ID_IMAGE_AREA2_BEFORE = 18,
        ID_MARGINS2_BEFORE = 19,
        ID_PAPER_INFORMATION2_AFTER = 20,
        ID_FOUR_POINTS2 = 21,
        ID_PAPER_INFORMATION2_BEFORE = 22,
        ID_FOUR_POINTS2_ALT = 23,
        // Gamma colour types (type 3, CDB byte 4 bits 0-5).
        ID_GAMMA_GRAY = 0x02,
        ID_GAMMA_BLUE = 0x04,
        ID_GAMMA_GREEN = 0x08,
        ID_GAMMA_RED = 0x10,
        // MICR information blocks (type 0x86).
        ID_MICR_INFORMATION1 = 0x81,
        ID_MICR_INFORMATION2 = 0x82,
        ID_MICR_INFORMATION3 = 0x83,
        // Information (type 0x8C).
        ID_SERVICE_DATA = 0,
        ID_USER_DATA = 1,
        ID_MICR_DATA = 0x97,
        ID_IMAGE_INFORMATION = 0x98,
        ID_BATCH_INFORMATION = 0x99,
    };
    enum enumSIDE_TYPE : unsigned char {
        SIDE_FRONT = 0,
        SIDE_BACK = 1
    };
    enum enumRGB_TYPE : unsigned char {
        RGB_NONE = 0
    };

    static constexpr long kImageReadMax = 0x100000; // bytes of image data per READ
    static constexpr int kGammaSize = 256;
    static constexpr int kShadingHeader = 4;
    static constexpr int kShadingMax = 10240;

    // READ without data.
    CStreamCmd();
    // READ of image data into buf (borrowed).
    CStreamCmd(unsigned char* buf, long len);
    // READ of the given kind with an owned, zeroed block sized by type and
    // qualifier; no block for a kind without a size.
    CStreamCmd(long type, long qualifier);
    // As above, except type 3, which borrows data (size bytes), and type
    // 0x86, which owns a zeroed block of size bytes.
    CStreamCmd(long type, long qualifier, unsigned char* data, long size);
    // Wraps a caller's CDB and block (borrowed).
    CStreamCmd(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length);
    ~CStreamCmd() override;
    QOR_COMMAND_ASSIGN(CStreamCmd)

    // Operation code only: 0x28 for read, 0x2A otherwise.
    void I_am_in(tagEXEC_TYPE type) override;
    // A new command of the same kind holding its own copy of the block;
    // null for a kind without a block.
    CCommand* clone() override;

    // Block size of a kind (0: none).
    static long block_size_of(long type, long qualifier);

    QOR_FIELD_U8(transfer_data_type, Cdb, 2, enumTransferDataType)
    QOR_FIELD_U16(transfer_identification, Cdb, 4, enumTransferIdentification)
    // Gamma tables: CDB byte 4 split into download, back side and colour.
    QOR_GET_FLAG(gamma_download, Cdb, 4, 0x80)
    QOR_GET_FLAG(gamma_back, Cdb, 4, 0x40)
    QOR_GET_BITS(gamma_colortype, Cdb, 4, 0x3F)

    // A download READ of a gamma table of one side and colour with an owned
    // identity table; 0, or 3 when the block cannot be had.
    int gamma_init(enumSIDE_TYPE side, enumTransferIdentification colour);
    // A READ of user data with an owned zeroed block; 0, or 3.
    int userdata_init();
    // Takes buf (allocated with new[]) as the owned block of len bytes.
    void attach_buffer(unsigned char* buf, long len);
    // Replaces the block by a copy of text with its NUL (never shorter than
    // the transfer length); micr_text() returns the block.
    void micr_text(const char* text);
    char* micr_text() { return reinterpret_cast<char*>(data()); }
    // Copies shading data after the 4-byte header of a shading block.
    void shading(const unsigned char* src, long len);
    // The serial number text of a service-data block, or null.
    char* serial_number();

    // Type 0x80, qualifier 0: image area.
    QOR_FIELD_S32(autosize_upperleftx, Data, 0, long)
    QOR_FIELD_S32(autosize_upperlefty, Data, 4, long)
    QOR_FIELD_S32(autosize_width, Data, 8, long)
    QOR_FIELD_S32(autosize_length, Data, 12, long)
    // Type 0x80, qualifier 1: margins.
    QOR_FIELD_S32(margin_left, Data, 0, long)
    QOR_FIELD_S32(margin_top, Data, 4, long)
    QOR_FIELD_S32(margin_right, Data, 8, long)
    QOR_FIELD_S32(margin_bottom, Data, 12, long)
    // Type 0x80, qualifier 4: paper information; negative while unknown.
    QOR_FIELD_S32(paper_length, Data, 12, long)
    // Type 0x80, qualifiers 5 and 7: four points.
    QOR_FIELD_S32(p4_upperleftx, Data, 0, long)
    QOR_FIELD_S32(p4_upperlefty, Data, 4, long)
    QOR_FIELD_S32(p4_upperrightx, Data, 8, long)
    QOR_FIELD_S32(p4_upperrighty, Data, 12, long)
    QOR_FIELD_S32(p4_lowerleftx, Data, 16, long)
    QOR_FIELD_S32(p4_lowerlefty, Data, 20, long)
    QOR_FIELD_S32(p4_lowerrightx, Data, 24, long)
    QOR_FIELD_S32(p4_lowerrighty, Data, 28, long)
    // Type 0x84: panel keys.
    QOR_GET_FLAG(start_key, Data, 0, 0x80)
    QOR_GET_FLAG(stop_key, Data, 0, 0x40)
    // Type 0x85: patch code.
    QOR_FIELD_FLAG(patchcode, Data, 0, 0x80, bool)
    QOR_FIELD_BITS(patchcode_type, Data, 0, 0x0F, long)
    // Type 0x8C, qualifier 0: service data.
    QOR_FIELD_S32(paper_counter, Data, 4, long)
    QOR_FIELD_S32(part1_counter, Data, 68, long)
    // Type 0x8C, qualifier 1: user data.
    QOR_FIELD_S32(maximum_paper_length, Data, 16, long)
    QOR_FIELD_U16(vertical_scaling, Data, 44, long)
    // Type 0x8C, qualifier 0x98: image information.
    QOR_FIELD_FLAG_NZ(image_is_blankpage_front, Data, 0, 0x01, long)
    QOR_FIELD_FLAG_NZ(image_is_blankpage_back, Data, 0, 0x02, long)
    QOR_FIELD_BITS(image_is, Data, 0, 0x04, long)
    QOR_FIELD_BITS(angle_of_rotation_is, Data, 0, 0xF0, long)
    // Type 0x8C, qualifier 0x99: batch scan information.
    QOR_FIELD_S32(skipped_paper_counter, Data, 0, long)
    QOR_FIELD_S32(paper_counter2, Data, 4, long)
    QOR_FIELD_U8(status_is, Data, 8, long)
    // Type 0x9B: edge information (change points).
    QOR_FIELD_S32(number_of_change_points_x_front, Data, 0, long)
    QOR_FIELD_S32(number_of_change_points_y_front, Data, 4, long)
    QOR_FIELD_S32(number_of_change_points_x_back, Data, 8, long)
    QOR_FIELD_S32(number_of_change_points_y_back, Data, 12, long)
    // Type 0xA1: eject.
    QOR_FIELD_FLAG(eject, Data, 0, 0x01, bool)
    QOR_FIELD_FLAG(doublefeed, Data, 0, 0x80, bool)
    // The eject block's other bits, byte 0's in the high byte: those besides
    // eject done and double feed, which carry no meaning; a scanner may
    // still set them.
    static constexpr unsigned kEjectReportedBits = 0x8100;
    unsigned eject_other_bits() const
    {
        return ((static_cast<unsigned>(get_u8(Area::Data, 0)) << 8) | get_u8(Area::Data, 1)) & ~kEjectReportedBits;
    }
    // Byte 0 fields no data type of this system uses.
    QOR_SET_FLAG(black_or_white, Data, 0, 0x40, bool)
    void black() { black_or_white(true); }
    void white() { black_or_white(false); }
    QOR_SET_BITS(rgb, Data, 0, 0x0C, enumRGB_TYPE)
    void side(bool front) { set_bits(Area::Data, 0, front ? 0 : 1, 0x01); }
    QOR_SET_FLAG(paper_is, Data, 0, 0x01, bool)

private:
    void write_template(long type, long qualifier);
    // Frees the owned block and takes block (owned, may be null) of size bytes.
    void own(unsigned char* block, long size);
    // A zeroed owned block of size bytes; false when it cannot be had.
    bool own_zeroed(long size);

    unsigned char* m_owned;
};
