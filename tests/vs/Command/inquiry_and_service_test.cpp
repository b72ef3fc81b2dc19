// INQUIRY, GET SCANNER STATUS, the service command, the error history and
// the adjust-data command.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CommandBytes.h"
#include "Log.h"
#include "support/TempRoot.h"
#include "vs/Command/AdjustCmd.h"
#include "vs/Command/ErrorHistoryCmd.h"
#include "vs/Command/GetScannerStatusCmd.h"
#include "vs/Command/InquiryCmd.h"
#include "vs/Command/ServiceCmd.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace inquiry_and_service_test {

using cmdtest::Bytes;
using cmdtest::CdbOf;
using cmdtest::DataOf;

// evpd() writes two CDB bytes together: true sets byte 1 to 0x01 and byte 2 to page 0xF0, and
// false clears both. The test therefore sets its own page code last.
TEST(InquiryCmd, EvpdSelectsTheVendorPage)
{
    CInquiryCmd q;
    EXPECT_EQ(CdbOf(q), (Bytes{0x12, 0, 0, 0, 0x40, 0}));
    EXPECT_EQ(q.data_length(), 64);
    q.evpd(true);
    EXPECT_EQ(CdbOf(q), (Bytes{0x12, 0x01, 0xF0, 0, 0x40, 0}));
    EXPECT_TRUE(q.evpd());
    q.evpd(false);
    EXPECT_EQ(CdbOf(q), (Bytes{0x12, 0, 0, 0, 0x40, 0}));
    q.page_code(0x33);
    EXPECT_EQ(q.cdb()[2], 0x33);
}

TEST(InquiryCmd, StandardAndVendorData)
{
    CInquiryCmd q;
    // The sixteen characters fill bytes 16-31 with no NUL, and the 'Q' in byte 32 would show up in
    // the name if the getter read one byte too far.
    std::memcpy(q.data() + 16, "fi-Model 9000XYZ", 16);
    q.data()[32] = 'Q';
    // Sixteen characters plus the terminator. The '#' fill makes sure the NUL comes from
    // scanner_name() and not from the buffer.
    char name[17];
    std::memset(name, '#', sizeof name);
    EXPECT_EQ(q.scanner_name(name), name);
    EXPECT_EQ(std::string(name), "fi-Model 9000XYZ");

    // Fields are big-endian: 0x0258 = 600 at bytes 5-6 and 7-8, 0x1DC4 = 7620 ending at byte 23,
    // 0x33D0 = 13264 ending at byte 27, and 0x1E00 at bytes 50-51.
    const unsigned char page[52] = {0, 0, 0, 0, 0,    0x02, 0x58, 0x02, 0x58, 0,    0, 0, 0, 0,    0,    0,   0, 0,
                                    0, 0, 0, 0, 0x1D, 0xC4, 0,    0,    0x33, 0xD0, 0, 0, 0, 0x80, 0x00, 0,   0, 0,
                                    0, 0, 0, 0, 0,    0,    0,    0,    0,    0,    0, 0, 0, 0,    0x1E, 0x00};
    unsigned char answer[64] = {};
    std::memcpy(answer, page, sizeof page);
    unsigned char cdb[6] = {0x12, 1, 0xF0, 0, 0x40, 0};
    // This form works on the caller's memory, so the setters below can be checked through answer
    // itself.
    CInquiryCmd vpd(cdb, 6, answer, 64);
    // Expected to be 0 although 64 bytes are wrapped, so here capacity() does not report the block
    // size as it does for the service command below.
    EXPECT_EQ(vpd.capacity(), 0);
    EXPECT_EQ(vpd.basic_xdpi(), 600);
    EXPECT_EQ(vpd.basic_ydpi(), 600);
    EXPECT_EQ(vpd.window_width(), 7620);
    EXPECT_EQ(vpd.window_length(), 13264);
    EXPECT_TRUE(vpd.has_flatbed());
    EXPECT_FALSE(vpd.wireless());
    EXPECT_EQ(vpd.real_window_width(), 0x1E00);
    vpd.wireless(true);
    EXPECT_EQ(answer[32], 0x10);
    vpd.window_width(0x01020304);
    EXPECT_EQ(Bytes(answer + 20, answer + 24), (Bytes{1, 2, 3, 4}));
    vpd.real_window_width(5);
    EXPECT_EQ(answer[51], 5);
}

TEST(GetScannerStatusCmd, FormsAndFields)
{
    CGetScannerStatusCmd built;
    EXPECT_EQ(CdbOf(built), (Bytes{0xC5, 0, 0, 0, 0, 0x03}));
    // Reading ten bytes looks past the six-byte form: byte 7 holds 0x08, the same as the data
    // length.
    EXPECT_EQ(CdbOf(built, 10), (Bytes{0xC5, 0, 0, 0, 0, 0x03, 0, 0x08, 0, 0}));
    EXPECT_EQ(built.data_length(), 8);

    unsigned char cdb[6] = {0xC5, 0, 0, 0, 0, 3};
    unsigned char status[8] = {};
    CGetScannerStatusCmd s(cdb, 6, status, 8);
    // The flag is bit 6 of byte 0 and the count sits in byte 1, so the two setters do not disturb
    // one another.
    s.error(true);
    s.bufferred_image_count(3);
    EXPECT_EQ(Bytes(status, status + 2), (Bytes{0x40, 0x03}));
    EXPECT_TRUE(s.error());
    EXPECT_EQ(s.bufferred_image_count(), 3);
}

TEST(ServiceCmd, FirmwareNameAndVersion)
{
    char buf[24];
    // The name takes the first 16 bytes and the version the last 8. Copying exactly 24 leaves out
    // the literal's NUL, so both getters have to terminate their output themselves, hence the
    // sizes 17 and 9.
    std::memcpy(buf, "MAINFIRMWARE-ABC0123ZZZZ", 24);
    CServiceCmd s(static_cast<char>(0xCF), 1, buf, 24);
    EXPECT_EQ(CdbOf(s), (Bytes{0xFF, 0, 0xCF, 0, 0, 0x01, 0, 0, 0x18, 0}));
    EXPECT_EQ(s.data_length(), 24);
    EXPECT_EQ(s.capacity(), 24);
    char name[17], version[9];
    EXPECT_STREQ(s.firm_name(name), "MAINFIRMWARE-ABC");
    EXPECT_STREQ(s.firm_version(version), "0123ZZZZ");

    // Different digits in each byte expose a swapped order: 0x123456 goes to bytes 3-5 and 0x10203
    // to bytes 6-8. That length is far larger than buf, so the test looks at the CDB alone.
    CServiceCmd main(static_cast<char>(0xCF), 0x123456, buf, 0x10203);
    EXPECT_EQ(CdbOf(main), (Bytes{0xFF, 0, 0xCF, 0x12, 0x34, 0x56, 0x01, 0x02, 0x03, 0}));
}

// Each test starts with a reset log that is switched on. root_ is built before SetUp() and
// destroyed after TearDown(), so the log is reset while the temporary root still exists.
class ErrorHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogResetForTest();
        VsEnableLog(1);
    }
    void TearDown() override { LogResetForTest(); }
    qortest::TempRoot root_;
};

TEST_F(ErrorHistoryTest, FormsAndDirections)
{
    CErrorHistoryCmd h;
    EXPECT_EQ(CdbOf(h), (Bytes{0xFD, 0, 0x80, 0x22, 0, 0, 0, 0, 0xC0, 0}));
    EXPECT_EQ(h.data_length(), 192);
    // Going to the write form changes the opcode and also clears the length in byte 8, from 0xC0
    // (192) to 0. Going back restores the opcode alone.
    h.I_am_in(CCommand::EXEC_WRITE);
    EXPECT_EQ(CdbOf(h), (Bytes{0xFE, 0, 0x80, 0x22, 0, 0, 0, 0, 0x00, 0}));
    h.I_am_in(CCommand::EXEC_READ);
    EXPECT_EQ(CdbOf(h), (Bytes{0xFD, 0, 0x80, 0x22, 0, 0, 0, 0, 0x00, 0})); // byte 8 stays

    char buf[192] = {};
    CErrorHistoryCmd caller(buf);
    EXPECT_EQ(reinterpret_cast<char*>(caller.data()), buf);
    EXPECT_EQ(caller.data_length(), 192);
}

TEST_F(ErrorHistoryTest, DumpStopsAtTheFirstRecordWithoutCode)
{
    // A record is 12 bytes: a big-endian year (0x07E0 = 2016), month, day, hour, minute, second,
    // one byte that is not printed, and a four-character code. The block has room for 192 / 12 =
    // 16 of them.
    char buf[192] = {};
    const unsigned char r0[12] = {0x07, 0xE0, 3, 14, 9, 26, 53, 0, 'U', '0', '1', '2'};
    const unsigned char r1[12] = {0x07, 0xE1, 12, 1, 0, 0, 5, 0, 'J', 'A', 'M', '1'};
    const unsigned char r3[12] = {0x07, 0xE2, 1, 1, 1, 1, 1, 0, 'X', 'X', 'X', 'X'};
    std::memcpy(buf, r0, 12);
    std::memcpy(buf + 12, r1, 12);
    std::memcpy(buf + 24, r0, 8); // a date but no code: the end
    // A complete record after the gap proves that the dump ends there instead of skipping the
    // empty entry.
    std::memcpy(buf + 36, r3, 12);
    CErrorHistoryCmd h(buf);
    h.dump_data();

    auto lines = qortest::ReadLines(root_("/tmp/vs.log"));
    ASSERT_EQ(lines.size(), 2u);
    // Numbers are printed without zero padding, and the text ends in a carriage return.
    EXPECT_NE(lines[0].find("]2016/3/14 9:26:53:ERROR[U012]\r"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("]2017/12/1 0:0:5:ERROR[JAM1]\r"), std::string::npos) << lines[1];
}

TEST(AdjustCmd, TemplateDirectionsAndLayouts)
{
    CAdjustCmd a(40, 0x0102);
    EXPECT_EQ(CdbOf(a), (Bytes{0xE0, 0, 0, 0, 0x01, 0x02, 0, 0, 40, 0}));
    EXPECT_EQ(a.data_length(), 40);
    a.I_am_in(CCommand::EXEC_WRITE);
    EXPECT_EQ(CdbOf(a), (Bytes{0xE1, 0, 0, 0, 0x01, 0x02, 0, 0, 40, 0}));
    // These setters change the CDB but not the values kept from the constructor, which is why the
    // switch to EXEC_READ below brings back 0x0102 and 40.
    a.transfer_identification(7);
    a.parameter_list_length(0x123456);
    EXPECT_EQ(CdbOf(a), (Bytes{0xE1, 0, 0, 0, 0, 7, 0x12, 0x34, 0x56, 0}));
    a.I_am_in(CCommand::EXEC_READ); // back to the kept identification and length
    EXPECT_EQ(CdbOf(a), (Bytes{0xE0, 0, 0, 0, 0x01, 0x02, 0, 0, 40, 0}));

    // The front fields fill bytes 0-19 and the back fields repeat the layout 20 bytes higher:
    // led_f3 is at 18-19, led_b3 at 38-39. From gain1_b on, the hex digits of a value spell its
    // decimal offset, so 0x27 belongs in byte 27.
    a.gain1_f(1);
    a.gain4_f(4);
    a.offset1_f(5);
    a.red_led_f(0x0809);
    a.led_f3(0x1213);
    a.gain1_b(0x20);
    a.offset4_b(0x27);
    a.blue_led_b(0x3233);
    a.led_b3(0x3839);
    Bytes golden(40, 0);
    golden[0] = 1;
    golden[3] = 4;
    golden[4] = 5;
    golden[8] = 0x08;
    golden[9] = 0x09;
    golden[18] = 0x12;
    golden[19] = 0x13;
    golden[20] = 0x20;
    golden[27] = 0x27;
    golden[32] = 0x32;
    golden[33] = 0x33;
    golden[38] = 0x38;
    golden[39] = 0x39;
    EXPECT_EQ(DataOf(a), golden);
    EXPECT_EQ(a.red_led_f(), 0x0809);

    // The second layout needs the full 96 bytes, and again the digits of a value name its offset:
    // 0x8687 goes to bytes 86-87.
    CAdjustCmd second(96, 0);
    second.offset6_f2(0x21);
    second.current_led_f(0x3839);
    second.offset1_b2(0x64);
    second.current_led_b(0x8687);
    EXPECT_EQ(second.data()[21], 0x21);
    EXPECT_EQ(Bytes(second.data() + 38, second.data() + 40), (Bytes{0x38, 0x39}));
    EXPECT_EQ(second.data()[64], 0x64);
    EXPECT_EQ(Bytes(second.data() + 86, second.data() + 88), (Bytes{0x86, 0x87}));
}

TEST(AdjustCmd, LengthIsKeptWithinTheBlock)
{
    // The length is clamped to 0-96 before it reaches the CDB, so 1000 becomes 96 in
    // transfer_length() too, and -3 becomes 0.
    CAdjustCmd big(1000, 0);
    EXPECT_EQ(big.data_length(), 96);
    EXPECT_EQ(big.capacity(), 96);
    EXPECT_EQ(big.transfer_length(), 96u);
    CAdjustCmd negative(-3, 0);
    EXPECT_EQ(negative.data_length(), 0);
}

} // namespace inquiry_and_service_test
