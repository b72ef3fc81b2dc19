// CScanParam pages and the imprinter page CImprintParam: templates, the
// direction switch, and a golden block per page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CommandBytes.h"
#include "vs/Command/ImprintParam.h"
#include "vs/Command/ScanParam.h"

using cmdtest::Bytes;
using cmdtest::CdbOf;
using cmdtest::DataOf;

// A namespace of the file's own: it builds in one unit with other tests.
namespace scan_param_test {

CScanParam::tagPAGE_CODE_TYPE Page(unsigned char p) { return static_cast<CScanParam::tagPAGE_CODE_TYPE>(p); }

TEST(ScanParam, TemplatesAndDirections)
{
    // The default is page 2 with identification 0 and a zeroed 16-byte block, whose length is the
    // 0x10 in byte 8.
    CScanParam both;
    EXPECT_EQ(CdbOf(both), (Bytes{0xE5, 0, 0x02, 0, 0, 0, 0, 0, 0x10, 0}));
    EXPECT_EQ(DataOf(both), Bytes(16, 0));
    EXPECT_EQ(both.capacity(), 16);

    // The second argument is the identification, stored big-endian in CDB bytes 4-5. The 0x0102
    // further down fills both bytes and so proves the order.
    CScanParam sep(Page(4), 1);
    EXPECT_EQ(CdbOf(sep), (Bytes{0xE5, 0, 0x04, 0, 0, 0x01, 0, 0, 0x10, 0}));
    EXPECT_EQ(sep.page_code(), 4);
    EXPECT_EQ(sep.identification(), 1);
    sep.I_am_in(CCommand::EXEC_READ);
    EXPECT_EQ(CdbOf(sep), (Bytes{0xE4, 0, 0x04, 0, 0, 0x01, 0, 0, 0x10, 0}));
    // EXEC_NONE gives the same opcode as EXEC_WRITE, 0xE5. Page, identification and length survive
    // the direction changes.
    sep.I_am_in(CCommand::EXEC_NONE);
    EXPECT_EQ(sep.cdb()[0], 0xE5);
    sep.I_am_in(CCommand::EXEC_WRITE);
    EXPECT_EQ(sep.cdb()[0], 0xE5);

    CScanParam orig(Page(0xFF), 0x0102);
    EXPECT_EQ(CdbOf(orig), (Bytes{0xE5, 0, 0xFF, 0, 0x01, 0x02, 0, 0, 0x10, 0}));
}

TEST(ScanParam, GoldenPages)
{
    struct Case {
        unsigned char page;
        void (*fill)(CScanParam&);
        Bytes block;
    };
    // A case fills a zeroed page through its setters and then compares all 16 bytes, so a write to
    // a wrong offset shows as well as a missing one. Pages reuse the same offsets for different
    // fields, so a setter is meaningful just on its own page.
    const Case cases[] = {
        {0x00,
         [](CScanParam& p) {
             p.double_feed_detection_length(true);
             p.double_feed_detection_ultrasonic(true);
             p.dfd_retry(7);
             p.patch(true);
             p.patch_orientation(0x13);
             p.continue_scan(true);
             p.error_recovery(true);
             p.error_recovery_ex(true);
             p.skip_blank_page(true);
             p.blank_page_param(0x5A);
             p.detect_blank_page(true);
         },
         {0, 0, 0, 0x0D, 0x32, 0x70, 0, 0, 0, 0, 0x04, 0, 0, 0, 0x5A, 0x01}},
        {0x01,
         [](CScanParam& p) {
             // Both words start at odd offsets, 7 and 9, so they have to be stored byte by byte.
             p.disable_dfd_starty(0x0102);
             p.disable_dfd_endy(0x0304);
         },
         {0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0, 0}},
        {0x02,
         [](CScanParam& p) {
             p.thickpaper(true);
             p.platen(true);
             p.batch(true);
             p.nsf(true);
             // 500 is 0x01F4, stored in bytes 8-9 high byte first.
             p.maximum_number_of_documents_in_batch_mode(500);
             p.folio(true);
         },
         {0, 0, 0, 0, 0, 0, 0xD2, 0, 0x01, 0xF4, 0, 0, 0, 0, 0, 0x01}},
        {0x03,
         [](CScanParam& p) {
             p.deskew(true);
             p.autosize(2);
             p.carrier_sheet(0x15); // 4 bits: 5
             p.deskew_option(5);    // any nonzero: 1
             p.auto_rotation(true);
             p.auto_resolution(4); // any nonzero: 1
         },
         {0, 0, 0, 0, 0, 0, 0x28, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x31}},
        {0x04,
         [](CScanParam& p) {
             // Any nonzero argument is stored as 1, so 6 leaves 0x01 in byte 1.
             p.autocolor(6);
             p.sensitivity_of_colorbinary(0x12);
             p.intensity_of_colorbinary(0x34);
             p.autocolor_type(0x56);
             p.autocolor_binary_type(0x78);
             p.sensitivity_of_colorgray(0x9A);
             // 0xBC does not fit a signed char, hence the cast. It must still reach byte 15 as the
             // same bit pattern.
             p.intensity_of_colorgray(static_cast<char>(0xBC));
         },
         {0, 0x01, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0x56, 0x78, 0x9A, 0xBC}},
        {0x06,
         [](CScanParam& p) {
             p.erase_bleedthrough(2); // any nonzero: 1
             p.erase_bleedthrough_level(3);
             p.edgeemphasis(true);
             p.intensity_of_edgeemphasis(0x44);
             p.moire_reduction(true);
             p.detect_blank_paper(true);
             p.drop_out(2);
             p.emphasis(3);
             p.gamma_mode(9);
             p.color_gamma_mode(7);
             // The five flags from here on are packed into two bytes, three bits in byte 13 (0x07)
             // and two in byte 15 (0x03), so their setters must keep the neighbouring bits.
             p.black_dot_erasure(true);
             p.white_dot_erasure(true);
             p.notch_erasure(true);
             p.background_color_equalization(true);
             p.shadow_erasure(true);
         },
         {0, 0x01, 0x03, 0x01, 0x44, 0x01, 0, 0x01, 0, 0x02, 0x03, 0x09, 0x07, 0x07, 0, 0x03}},
        {0x07,
         [](CScanParam& p) {
             // The year takes two bytes, 2016 = 0x07E0, and the other parts one byte apiece.
             // Second 60 is stored as given, without a range check.
             p.year(2016);
             p.month(12);
             p.day(31);
             p.hour(23);
             p.minutes(59);
             p.second(60);
         },
         {0, 0, 0x07, 0xE0, 12, 31, 23, 59, 60, 0, 0, 0, 0, 0, 0, 0}},
        {0x11,
         [](CScanParam& p) {
             p.ulx_of_paper(0x01020304);
             p.uly_of_paper(0x05060708);
             // 10200 is 0x27D8, padded to four bytes. The length -2 is stored in two's complement
             // as FF FF FF FE.
             p.width_of_paper(10200);
             p.length_of_paper(-2);
         },
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0, 0, 0x27, 0xD8, 0xFF, 0xFF, 0xFF, 0xFE}},
        {0xFF, [](CScanParam& p) { p.ftf(0x1F); }, {0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x42, // fields no page of this system uses
         [](CScanParam& p) {
             // The setters do not look at the page code, so they work on page 0x42 too. Duplex is
             // stored as 2, and byte 7 combines autosize 3 in the high nibble with slant 2 in the
             // low one.
             p.duplex(true);
             p.bothscanmode(0xAB);
             p.detect_slant_option(2);
             p.autosize_option(3);
             p.feeding_direction(true);
         },
         {0, 0, 0x02, 0xAB, 0, 0, 0, 0x32, 0, 0, 0x01, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CScanParam p(Page(c.page), 0);
        c.fill(p);
        EXPECT_EQ(DataOf(p), c.block) << "page " << int(c.page);
    }
}

TEST(ScanParam, GettersReadTheFieldsBack)
{
    CScanParam p(Page(3), 0);
    p.deskew(true);
    p.autosize(2);
    EXPECT_EQ(p.data()[6], 0x28);
    EXPECT_EQ(p.autosize(), 2);
    EXPECT_TRUE(p.deskew());

    p.data()[15] = 0x30; // bits 4 and 5 set
    // The setter stores 1 for any nonzero value and must leave the rest of the byte alone: 0x30
    // becomes 0x31.
    p.deskew_option(5);
    EXPECT_EQ(p.data()[15], 0x31); // bits 4 and 5 kept
    EXPECT_TRUE(p.auto_rotation());
    EXPECT_TRUE(p.auto_resolution());

    CScanParam q(Page(0x11), 1);
    q.length_of_paper(-2);
    // The four bytes have to be read back as a signed number, otherwise the result would be
    // 4294967294.
    EXPECT_EQ(q.length_of_paper(), -2);

    CScanParam r(Page(0), 0);
    r.patch_orientation(0x13);
    // The field is narrower than the argument: of 0x13 the upper bit is dropped and 3 remains.
    EXPECT_EQ(r.patch_orientation(), 3);
    r.duplex(true);
    EXPECT_TRUE(r.duplex());
    // Byte 2 counts as duplex when it holds 2, so a nonzero 1 is still simplex.
    r.data()[2] = 1;
    EXPECT_FALSE(r.duplex());

    CScanParam y(Page(7), 0);
    y.year(2016);
    EXPECT_EQ(y.year(), 2016);
}

TEST(ScanParam, CopiesKeepPageSideAndBlock)
{
    CScanParam sep(Page(6), 1);
    sep.drop_out(2);
    // The copy must own its block. If both objects pointed at the same bytes, the drop_out(3)
    // below would change the copy as well.
    CScanParam copy(sep);
    EXPECT_EQ(CdbOf(copy), CdbOf(sep));
    EXPECT_EQ(DataOf(copy), DataOf(sep));
    EXPECT_NE(copy.data(), sep.data());
    sep.drop_out(3);
    EXPECT_EQ(copy.drop_out(), 2);
}

TEST(ImprintParam, TemplateAndDirections)
{
    CImprintParam p;
    EXPECT_EQ(CdbOf(p), (Bytes{0xE5, 0, 0x35, 0, 0, 0, 0, 0x01, 0x40, 0}));
    EXPECT_EQ(p.data_length(), 320);
    EXPECT_EQ(p.capacity(), 320);
    // The block is larger than what is transferred: 320 bytes (0x0140 in CDB bytes 7-8) out of
    // 512. The next check reads all 512 to see that the tail is zeroed too.
    EXPECT_EQ(p.block_size(), 512);
    EXPECT_EQ(DataOf(p, 512), Bytes(512, 0));
    p.I_am_in(CCommand::EXEC_READ);
    EXPECT_EQ(CdbOf(p), (Bytes{0xE4, 0, 0x35, 0, 0, 0, 0, 0x01, 0x40, 0}));
    p.I_am_in(CCommand::EXEC_WRITE);
    EXPECT_EQ(p.cdb()[0], 0xE5);
}

TEST(ImprintParam, NumericFields)
{
    CImprintParam p;
    p.layer_enable(true);
    p.xdpi(96);
    p.ydpi(96);
    p.xoffset(0);
    p.yoffset(0x0123);
    p.startpoint(5); // any nonzero: 1
    p.fontsize(1);
    p.countup_timing1(3);
    p.reset_timing1(4);
    Bytes golden(48, 0);
    // The multi-byte fields follow byte 0 without padding: 96 = 0x0060 at bytes 1-2 and 3-4, the x
    // offset at 5-6 and the y offset 0x0123 at 7-8.
    const Bytes head = {0x01, 0x00, 0x60, 0x00, 0x60, 0x00, 0x00, 0x01, 0x23, 0x40, 0x01, 0x00, 0x03};
    std::copy(head.begin(), head.end(), golden.begin());
    // reset_timing1 lies away from the other numbers, in the byte just before the reset_value1
    // text that starts at 46.
    golden[45] = 4;
    EXPECT_EQ(DataOf(p, 48), golden);
    EXPECT_TRUE(p.startpoint());
    EXPECT_EQ(p.yoffset(), 0x0123);
}

TEST(ImprintParam, TextFieldsAreClearedAndCutAtTheirWidth)
{
    CImprintParam p;
    // The field covers bytes 46-77, so the last three characters, 678, are cut and byte 78 must
    // stay 0.
    p.reset_value1("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678"); // 35 characters into 32
    EXPECT_EQ(std::string(p.reset_value1()), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    EXPECT_EQ(p.data()[78], 0); // the next field stays

    // A shorter text over a longer one: the setter has to clear the whole field first, or the old
    // letters from F onwards would remain after the 5.
    p.reset_value1("12345");
    for (int i = 46; i < 51; ++i)
        EXPECT_EQ(p.data()[i], "12345"[i - 46]);
    for (int i = 51; i < 78; ++i)
        EXPECT_EQ(p.data()[i], 0) << i;
    EXPECT_EQ(std::string(p.reset_value1()), "12345");

    p.countup_amount1("+1");
    EXPECT_EQ(p.data()[13], '+');
    EXPECT_EQ(p.data()[14], '1');
    EXPECT_EQ(p.data()[15], 0);
    EXPECT_EQ(std::string(p.countup_amount1()), "+1");

    // The repeating alphabet makes a shifted or misplaced copy visible, which a run of one
    // character would not.
    std::string long_text(120, 'x');
    for (int i = 0; i < 120; ++i)
        long_text[i] = static_cast<char>('A' + i % 26);
    p.data()[319] = 0x7E; // just past the string field
    // The field starts at byte 223 and is 96 wide, so it ends at 318 and the last 24 characters
    // are dropped.
    p.string(long_text.c_str());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p.data()) + 223, 96), long_text.substr(0, 96));
    EXPECT_EQ(p.data()[319], 0x7E);
    // A full field has no terminator in the block, since 0x7E follows it directly. The getter must
    // end the text at 96 characters by itself and cannot simply return a pointer to the field.
    EXPECT_EQ(std::string(p.string()), long_text.substr(0, 96));

    // Null is accepted and means an empty text, so the 96 characters from before must be gone.
    p.string(nullptr); // clears the field
    EXPECT_EQ(std::string(p.string()), "");
}

} // namespace scan_param_test
