// CScanMode: page lengths, page-code switching between the CDB and the page
// header, the read and write forms, and a golden block per page.
#include <gtest/gtest.h>

#include "CommandBytes.h"
#include "vs/Command/ScanMode.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace scan_mode_test {

using cmdtest::Bytes;
using cmdtest::CdbOf;
using cmdtest::DataOf;

namespace {

// The cast lets the tests name pages by their raw number, including numbers that may have no
// enumerator.
CScanMode::tagPAGE_CODE_TYPE Page(unsigned char p) { return static_cast<CScanMode::tagPAGE_CODE_TYPE>(p); }

// A 24-byte window on the page: bytes 0-23.
Bytes Head(const CScanMode& m) { return Bytes(m.data(), m.data() + 24); }

} // namespace

// Pages 0x3A, 0x10 and 0x11 are 24 bytes long. The others listed get 20, also 0x00 and 0xFF, so an
// unlisted page does not end up with length 0.
TEST(ScanMode, LengthTable)
{
    const struct {
        unsigned char page, length;
    } cases[] = {{0x30, 20}, {0x32, 20}, {0x36, 20}, {0x37, 20}, {0x3A, 24},
                 {0x10, 24}, {0x11, 24}, {0x20, 20}, {0x00, 20}, {0xFF, 20}};
    for (const auto& c : cases)
        EXPECT_EQ(CScanMode::length(c.page), c.length) << int(c.page);
}

TEST(ScanMode, BuiltFormsAndDirections)
{
    // In the write form the page code is in byte 4 of the data and its length in byte 5. The CDB
    // carries just the length, 0x14 = 20.
    CScanMode option;
    EXPECT_EQ(CdbOf(option), (Bytes{0xD6, 0x10, 0, 0, 0x14, 0}));
    EXPECT_EQ(option.page_code(), 0x30);
    EXPECT_EQ(option.data()[4], 0x30);
    EXPECT_EQ(option.data()[5], 0x14);
    EXPECT_EQ(option.data_length(), 20);
    EXPECT_EQ(option.capacity(), 128);
    option.I_am_in(CCommand::EXEC_WRITE);
    EXPECT_EQ(CdbOf(option), (Bytes{0xD6, 0x10, 0, 0, 0x14, 0}));

    CScanMode micr(Page(0x3A));
    EXPECT_EQ(micr.data_length(), 24);
    EXPECT_EQ(micr.data()[4], 0x3A);
    EXPECT_EQ(micr.data()[5], 0x18);
    // The read form moves the page into CDB byte 2 and clears the 0x10 in byte 1.
    micr.I_am_in(CCommand::EXEC_READ);
    EXPECT_EQ(CdbOf(micr), (Bytes{0xD5, 0, 0x3A, 0, 0x18, 0}));
    EXPECT_EQ(micr.page_code(), 0x3A);

    // In the read form the page lives in the CDB.
    micr.page_code(0x32);
    // Page 0x32 is 20 bytes long, so the length in CDB byte 4 drops from 0x18 to 0x14 together
    // with the page change.
    EXPECT_EQ(CdbOf(micr), (Bytes{0xD5, 0, 0x32, 0, 0x14, 0}));
    EXPECT_EQ(micr.data_length(), 20);
    EXPECT_EQ(micr.data()[4], 0x3A); // header untouched
    // EXEC_NONE selects the write form again. The page leaves CDB byte 2, while the length stays
    // at 0x14 from the last page_code() call.
    micr.I_am_in(CCommand::EXEC_NONE);
    EXPECT_EQ(CdbOf(micr), (Bytes{0xD6, 0x10, 0, 0, 0x14, 0}));
}

TEST(ScanMode, PageCodeOfAWrappedGetScanMode)
{
    unsigned char cdb[6] = {0xD5, 0, 0x11, 0, 0x18, 0};
    unsigned char page[24] = {};
    // The header names a different page from the CDB, so the result shows which of the two is
    // read: for opcode 0xD5 it is the CDB.
    page[4] = 0x36;
    CScanMode m(cdb, 6, page, 24);
    EXPECT_EQ(m.page_code(), 0x11);
    EXPECT_EQ(m.capacity(), 24);
}

TEST(ScanMode, SwitchingPagesKeepsTheOtherBytes)
{
    CScanMode m(Page(0x36));
    // A marker outside the header. Switching pages may rewrite bytes 4 and 5 but must not clear
    // the block, so settings are carried over to the new page.
    m.data()[10] = 0x5A;
    m.page_code(0x11);
    EXPECT_EQ(m.data()[4], 0x11);
    EXPECT_EQ(m.data()[5], 24);
    EXPECT_EQ(m.data_length(), 24);
    EXPECT_EQ(m.data()[10], 0x5A);
}

TEST(ScanMode, OptionModePage)
{
    CScanMode m(Page(0x30));
    m.imprinter(true);
    m.dfd_length(true);
    m.dfd_uss(true);
    m.deskew(true);
    m.micr(true);
    m.deskew_option(0x1A); // 4 bits: A
    // Byte 8 packs two things: the option 0x1A is cut to 0x0A and stored in the high nibble as
    // 0xA0, next to a flag at 0x04. Byte 7 collects three flags, 0x01, 0x04 and 0x20.
    EXPECT_EQ(Head(m), (Bytes{0, 0, 0, 0, 0x30, 0x14, 0x01, 0x25, 0xA4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(m.imprinter());
    EXPECT_TRUE(m.dfd_length());
    EXPECT_TRUE(m.dfd_uss());
    EXPECT_TRUE(m.deskew());
    EXPECT_TRUE(m.micr());
    EXPECT_EQ(m.deskew_option(), 0x0A);
}

TEST(ScanMode, ScanModePage)
{
    CScanMode m(Page(0x32));
    m.duplex(true);
    m.bothscanmode(1);
    m.platen(true);
    m.autosize(true);
    m.batch(true);
    m.detect_slant_option(3);
    m.autosize_option(1);
    m.maxdocument(0x1234);
    m.feeding_direction(true);
    m.folio(true);
    m.skip_blank_page(true);
    // Duplex is stored as the value 2 in byte 6. Byte 11 holds two options, slant 3 in the low
    // nibble and autosize 1 in the high one, giving 0x13. The document limit is big-endian in
    // bytes 12-13.
    EXPECT_EQ(Head(m), (Bytes{0,    0,    0,    0, 0x32, 0x14, 0x02, 0x01, 0, 0, 0x70, 0x13,
                              0x12, 0x34, 0x07, 0, 0,    0,    0,    0,    0, 0, 0,    0}));
    EXPECT_TRUE(m.duplex());
    EXPECT_EQ(m.maxdocument(), 0x1234);
    EXPECT_EQ(m.autosize_option(), 1);
    EXPECT_EQ(m.detect_slant_option(), 3);

    m.duplex(false);
    EXPECT_EQ(m.data()[6], 0);
    m.data()[6] = 1; // only 2 is duplex
    EXPECT_FALSE(m.duplex());
}

TEST(ScanMode, FilterModePage)
{
    CScanMode m(Page(0x36));
    // This flag shares byte 4 with the page code: 0x36 | 0x40 = 0x76. page_code() has to mask it
    // out, or the page would no longer be recognised once the flag is set.
    m.edgeemphasis(true);
    EXPECT_EQ(m.data()[4], 0x76);
    EXPECT_EQ(m.page_code(), 0x36);
    m.intensity_of_edgeemphasis(0x33);
    // Front and back have neighbouring bytes, 11 and 12 for drop_out and 13 and 14 for emphasis.
    // The four values are chosen so that a mixed-up side would change the block.
    m.drop_out(CScanMode::SIDE_FRONT, CScanMode::tagCOLOR_TYPE(1));
    m.drop_out(CScanMode::SIDE_BACK, CScanMode::tagCOLOR_TYPE(2));
    m.emphasis(CScanMode::SIDE_FRONT, CScanMode::tagCOLOR_TYPE(3));
    m.emphasis(CScanMode::SIDE_BACK, CScanMode::tagCOLOR_TYPE(1));
    m.notch_erasure(true);
    m.dot_erasure(true);
    EXPECT_EQ(Head(m),
              (Bytes{0, 0, 0, 0, 0x76, 0x14, 0, 0x33, 0, 0, 0, 0x01, 0x02, 0x03, 0x01, 0, 0, 0x24, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(m.drop_out(CScanMode::SIDE_BACK), 2);
    EXPECT_EQ(m.emphasis(CScanMode::SIDE_FRONT), 3);

    // Any side other than the back uses the front byte.
    CScanMode n(Page(0x36));
    n.drop_out(CScanMode::tagSIDE_TYPE(7), CScanMode::tagCOLOR_TYPE(2));
    EXPECT_EQ(n.data()[11], 2);
    EXPECT_EQ(n.data()[12], 0);
    EXPECT_EQ(n.drop_out(CScanMode::tagSIDE_TYPE(7)), 2);
}

TEST(ScanMode, FilterMode2Page)
{
    CScanMode m(Page(0x11));
    // The flag shares byte 5 with the page length: 24 is 0x18, and setting bit 0 gives 0x19.
    // Clearing it must leave the length intact.
    m.autocolor(5);
    EXPECT_EQ(m.data()[5], 0x19);
    EXPECT_TRUE(m.autocolor());
    m.autocolor(0);
    EXPECT_EQ(m.data()[5], 0x18);
    m.autocolor(2); // any nonzero argument

    m.sensitivity_of_colorbinary(0x11);
    m.intensity_of_colorbinary(0x22);
    m.patch(true);
    m.patch_orientation(7);  // 2 bits: 3
    m.erase_bleedthrough(2); // lowest bit: 0
    m.erase_bleedthrough_level(9);
    m.background_color_equalization(true);
    m.auto_rotation(true);
    m.autocolor_type(0x44);
    m.autocolor_binary_type(0x55);
    m.sensitivity_of_colorgray(0x66);
    m.intensity_of_colorgray(0x77);
    m.ftf(0x88);
    // Byte 8 is 0x97: level 9 in the high nibble, then 0x07 from the patch flag and the two
    // orientation bits, with the bleed-through bit left at 0. Byte 9 holds the next two flags as
    // 0x03.
    EXPECT_EQ(Head(m), (Bytes{0, 0, 0, 0, 0x11, 0x19, 0x11, 0x22, 0x97, 0x03, 0, 0,
                              0, 0, 0, 0, 0x44, 0x55, 0x66, 0x77, 0x88, 0,    0, 0}));
    EXPECT_FALSE(m.erase_bleedthrough());
    // 3 has its lowest bit set and so turns the flag on, where 2 did not. On this class an even
    // argument reads back as off.
    m.erase_bleedthrough(3);
    EXPECT_TRUE(m.erase_bleedthrough());
    EXPECT_EQ(m.patch_orientation(), 3);
    EXPECT_EQ(m.erase_bleedthrough_level(), 9);
    EXPECT_EQ(m.ftf(), 0x88);
}

TEST(ScanMode, MicrAndOcrPages)
{
    // Both pages keep their flag in bit 0 of byte 6 and have length 0x18, so the blocks differ in
    // the page code alone.
    CScanMode micr(Page(0x3A));
    micr.micr_wave(true);
    CScanMode ocr(Page(0x10));
    ocr.ocr(true);
    EXPECT_EQ(Head(micr), (Bytes{0, 0, 0, 0, 0x3A, 0x18, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Head(ocr), (Bytes{0, 0, 0, 0, 0x10, 0x18, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

} // namespace scan_mode_test
