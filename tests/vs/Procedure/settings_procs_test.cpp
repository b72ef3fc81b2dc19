// Setting procedures against the scanner emulator: the application reads
// back what it set while the scanner received the model's changes; pages
// that stay with the library; the routing of the settings copy.
#include <gtest/gtest.h>

#include <algorithm>

#include "vs/Command/SenseCmd.h"
#include "vs/Driver/Settings.h"
#include "vs/support/DriverFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace settings_procs_test {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

namespace {

class SettingsProcsTest : public qortest::DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ASSERT_EQ(0, Probe());
        Forget();
    }
    // SET SCAN PARAMETER of a page; returns the status and leaves the
    // caller's block in `data`.
    int SetParam(int page, int id, Bytes& data)
    {
        unsigned char cdb[10] = {0xE5, 0, static_cast<unsigned char>(page), 0, 0, static_cast<unsigned char>(id), 0, 0,
                                 0x10, 0};
        return driver_->CommandWrite(cdb, 10, data.data(), static_cast<long>(data.size()));
    }
    Bytes GetParam(int page, int id)
    {
        unsigned char cdb[10] = {0xE4, 0, static_cast<unsigned char>(page), 0, 0, static_cast<unsigned char>(id), 0, 0,
                                 0x10, 0};
        Bytes data(16, 0xEE);
        EXPECT_EQ(0, driver_->CommandRead(cdb, 10, data.data(), 16));
        return data;
    }
    int SetWindow(Bytes window)
    {
        unsigned char cdb[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
        return driver_->CommandWrite(cdb, 10, window.data(), 52);
    }
    Bytes GetWindow(int id)
    {
        unsigned char cdb[10] = {0x25, 1, 0, 0, 0, static_cast<unsigned char>(id), 0, 0, 52, 0};
        Bytes data(52, 0xEE);
        EXPECT_EQ(0, driver_->CommandRead(cdb, 10, data.data(), 52));
        return data;
    }
    // A black-and-white window of one side as an application sends it.
    static Bytes BlackAndWhite(int id)
    {
        Bytes w(52, 0);
        w[8] = static_cast<uint8_t>(id);
        w[10] = 0x01, w[11] = 0x2C; // 300 dpi
        w[12] = 0x01, w[13] = 0x2C;
        w[25] = 0x10; // width 4096 units
        w[29] = 0x20; // length 8192 units
        w[30] = 100, w[32] = 120;
        w[33] = 0, w[34] = 1; // bi-level, 1 bit
        w[40] = 0, w[41] = 75;
        w[48] = 0, w[49] = 90; // rotation 90
        w[50] = 0x04;          // through gamma
        return w;
    }
};

} // namespace

TEST_F(SettingsProcsTest, WindowIsScannedAsGrayJpegWhileTheApplicationReadsItsOwn)
{
    for (int id : {0, 1}) {
        Bytes app = BlackAndWhite(id);
        ASSERT_EQ(0, SetWindow(app));
        // The scanner received 8-bit gray, JPEG, rotation 0, through gamma off.
        Bytes expected = app;
        expected[33] = 2, expected[34] = 8;
        expected[40] = 0x80;
        expected[48] = 0, expected[49] = 0;
        expected[50] = 0;
        auto held = scanner_->core.Window(id);
        EXPECT_EQ(expected, Bytes(held.begin(), held.end())) << id;
        // GET WINDOW answers the application's copy, not the model's.
        EXPECT_EQ(app, GetWindow(id)) << id;
    }
}

TEST_F(SettingsProcsTest, ScanParameterHooks)
{
    // A 1-bit application window asks for gamma mode 9 in page 6.
    ASSERT_EQ(0, SetWindow(BlackAndWhite(0)));
    // Page 0 with blank-page skipping on, so page 6 asks for blank-paper detection.
    struct Case {
        const char* name;
        int page, id;
        Bytes app;
        Bytes scanner; // what the scanner receives, from the model's rules
    } cases[] = {
        {"page 0",
         0,
         0,
         Bytes(16, 0xFF),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0xFF, 0xFF, 0xFF, 0x00, 0xFE}},
        {"page 2 with the platen off",
         2,
         0,
         Bytes(16, 0xEF),
         {0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xE7, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEE}},
        {"page 3 without flatbed",
         3,
         0,
         Bytes(16, 0xFF),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xCF}},
        {"page 4 back",
         4,
         1,
         Bytes(16, 0xFF),
         {0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
        {"page 6 front",
         6,
         0,
         Bytes(16, 0xFF),
         {0xFF, 0xFE, 0xFF, 0xFE, 0x03, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x09, 0xFF, 0xF8, 0xFF, 0xFC}},
        {"page 2 with the platen on",
         2,
         0,
         Bytes(16, 0xFF),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"page 3 on the flatbed",
         3,
         0,
         Bytes(16, 0xFF),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xCF}},
    };
    for (const Case& c : cases) {
        Bytes data = c.app;
        ASSERT_EQ(0, SetParam(c.page, c.id, data)) << c.name;
        EXPECT_EQ(c.scanner, scanner_->core.ScanParameter(c.page, c.id)) << c.name;
        EXPECT_EQ(c.scanner, data) << c.name << ": the change is made in the caller's block";
        EXPECT_EQ(c.app, GetParam(c.page, c.id)) << c.name;
    }
    // Page 6 of a gray window: gamma mode 0; without blank-page skipping no
    // blank-paper detection.
    Bytes gray = BlackAndWhite(0);
    gray[33] = 2, gray[34] = 8;
    ASSERT_EQ(0, SetWindow(gray));
    Bytes page0(16, 0);
    ASSERT_EQ(0, SetParam(0, 0, page0));
    Bytes page6(16, 0xFF);
    ASSERT_EQ(0, SetParam(6, 1, page6));
    auto held = scanner_->core.ScanParameter(6, 1);
    EXPECT_EQ(0x00, held[11]);
    EXPECT_EQ(0xFE, held[7]);
}

TEST_F(SettingsProcsTest, PagesThatStayWithTheLibrary)
{
    Bytes ftf(16, 0);
    ftf[0] = 0x05;
    ASSERT_EQ(0, SetParam(0xFF, 1, ftf));
    unsigned char define[6] = {0xD6, 0x10, 0, 0, 24, 0};
    Bytes filter2(24, 0);
    filter2[4] = 0x11, filter2[5] = 0x18, filter2[9] = 0x02;
    ASSERT_EQ(0, driver_->CommandWrite(define, 6, filter2.data(), 24));
    EXPECT_TRUE(Sent().empty());

    EXPECT_EQ(ftf, GetParam(0xFF, 1));
    EXPECT_EQ(Bytes(16, 0), GetParam(0xFF, 0)); // the front page is another copy
    unsigned char get[6] = {0xD5, 0, 0x11, 0, 24, 0};
    Bytes answer(24, 0xEE);
    ASSERT_EQ(0, driver_->CommandRead(get, 6, answer.data(), 24));
    EXPECT_EQ(filter2, answer);
    CSettings& s = *driver_->settings();
    EXPECT_EQ(5, s.scan_original_sep_cmd(CSettings::DIRECTION_SCANNER, CSettings::SIDE_BACK).ftf());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SettingsProcsTest, ScanModeHookRewritesWhatTheScannerGets)
{
    unsigned char define[6] = {0xD6, 0x10, 0, 0, 20, 0};
    Bytes scan_mode(20, 0);
    scan_mode[4] = 0x32, scan_mode[5] = 0x14;
    scan_mode[7] = 0x05;  // both-sides scan mode
    scan_mode[11] = 0xF3; // automatic-size option 0xF, slant option 3
    scan_mode[14] = 0x07; // feeding direction, folio, skip blank page
    Bytes data = scan_mode;
    ASSERT_EQ(0, driver_->CommandWrite(define, 6, data.data(), 20));
    Bytes expected = scan_mode;
    expected[7] = 0x01;
    expected[11] = 0x03;
    expected[14] = 0x06;
    EXPECT_EQ(expected, scanner_->core.ScanMode(0x32));
    unsigned char get[6] = {0xD5, 0, 0x32, 0, 20, 0};
    Bytes answer(20, 0);
    ASSERT_EQ(0, driver_->CommandRead(get, 6, answer.data(), 20));
    EXPECT_EQ(scan_mode, answer);
}

TEST_F(SettingsProcsTest, GammaTablesStayWithTheLibrary)
{
    CSettings& s = *driver_->settings();
    struct Case {
        unsigned char byte4; // download, side, colour
        bool stored;
    } cases[] = {{0x82, true}, {0xD0, true}, {0x84, true}, {0xC8, true}, {0xA0, false}, {0x42, false}};
    for (const Case& c : cases) {
        Bytes table(256);
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<uint8_t>(255 - i);
        unsigned char send[10] = {0x2A, 0, 0x03, 0, c.byte4, 0, 0, 0x01, 0x00, 0};
        ASSERT_EQ(0, driver_->CommandWrite(send, 10, table.data(), 256)) << int(c.byte4);
        unsigned char out[256] = {};
        bool back = (c.byte4 & 0x40) != 0;
        switch (c.byte4 & 0x3F) {
        case 0x02:
            back ? s.custom_gamma_gray_back_from_application(out) : s.custom_gamma_gray_front_from_application(out);
            break;
        case 0x10:
            back ? s.custom_gamma_red_back_from_application(out) : s.custom_gamma_red_front_from_application(out);
            break;
        case 0x04: s.custom_gamma_blue_front_from_application(out); break;
        case 0x08:
            back ? s.custom_gamma_green_back_from_application(out) : s.custom_gamma_green_front_from_application(out);
            break;
        default: continue;
        }
        EXPECT_EQ(c.stored ? 2 : 253, out[253]) << int(c.byte4); // identity until stored
    }
    EXPECT_TRUE(Sent().empty());
    // The scanner's own tables go to it.
    Bytes own(256, 1);
    unsigned char send[10] = {0x2A, 0, 0x03, 0, 0x1C, 0, 0, 0x01, 0x00, 0};
    ASSERT_EQ(0, driver_->CommandWrite(send, 10, own.data(), 256));
    EXPECT_EQ(Strings{"SEND 03/1C00"}, Sent());
}

TEST_F(SettingsProcsTest, GammaReadSources)
{
    Bytes window = BlackAndWhite(1); // back side with through gamma
    ASSERT_EQ(0, SetWindow(window));
    Forget();
    unsigned char read_back_gray[10] = {0x28, 0, 0x03, 0, 0xC2, 0, 0, 0x01, 0x00, 0};
    for (long length : {256L, 100L, 300L}) {
        Bytes data(static_cast<std::size_t>(length), 0xAA);
        ASSERT_EQ(0, driver_->CommandRead(read_back_gray, 10, data.data(), length));
        for (long i = 0; i < length; ++i)
            ASSERT_EQ(i < 256 ? i : 0xAA, data[i]) << length << " at " << i;
    }
    // A window with its gamma flag asks for the downloaded table.
    window[50] = 0x08;
    ASSERT_EQ(0, SetWindow(window));
    Forget();
    Bytes table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i / 2);
    unsigned char send[10] = {0x2A, 0, 0x03, 0, 0xC2, 0, 0, 0x01, 0x00, 0};
    ASSERT_EQ(0, driver_->CommandWrite(send, 10, table.data(), 256));
    Bytes data(256, 0);
    ASSERT_EQ(0, driver_->CommandRead(read_back_gray, 10, data.data(), 256));
    EXPECT_EQ(table, data);
    Bytes shorter(40, 0xAA);
    ASSERT_EQ(0, driver_->CommandRead(read_back_gray, 10, shorter.data(), 40));
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 40), shorter);
    // Without the download bit: colour 2 is answered with nothing.
    unsigned char plain[10] = {0x28, 0, 0x03, 0, 0x02, 0, 0, 0x01, 0x00, 0};
    Bytes none(256, 0xAA);
    ASSERT_EQ(0, driver_->CommandRead(plain, 10, none.data(), 256));
    EXPECT_EQ(Bytes(256, 0xAA), none);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SettingsProcsTest, UserDataIsSentOnlyWhenItChanged)
{
    unsigned char read[10] = {0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0};
    Bytes user(128, 0);
    ASSERT_EQ(0, driver_->CommandRead(read, 10, user.data(), 128)); // the application's copy
    EXPECT_TRUE(Sent().empty());
    unsigned char send[10] = {0x2A, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0};
    Bytes same = user;
    ASSERT_EQ(0, driver_->CommandWrite(send, 10, same.data(), 128));
    EXPECT_TRUE(Sent().empty());
    Bytes other = user;
    other[19] ^= 0x40;
    ASSERT_EQ(0, driver_->CommandWrite(send, 10, other.data(), 128));
    EXPECT_EQ(Strings{"SEND 8C/01"}, Sent());
    EXPECT_EQ(other, scanner_->core.UserData());
    Bytes again = other;
    ASSERT_EQ(0, driver_->CommandWrite(send, 10, again.data(), 128));
    EXPECT_EQ(1u, Sent().size());
    Bytes back(128, 0);
    ASSERT_EQ(0, driver_->CommandRead(read, 10, back.data(), 128));
    EXPECT_EQ(other, back);
}

TEST_F(SettingsProcsTest, VitalProductDataCarriesTheWirelessBit)
{
    unsigned char vpd[6] = {0x12, 1, 0xF0, 0, 64, 0};
    Bytes answer(64, 0);
    ASSERT_EQ(0, driver_->CommandRead(vpd, 6, answer.data(), 64));
    EXPECT_EQ(0x10, answer[32] & 0x10);
    CSettings& s = *driver_->settings();
    EXPECT_TRUE(std::equal(answer.begin(), answer.end(), s.vpd_inquiry_cmd().data()));
    unsigned char standard[6] = {0x12, 0, 0, 0, 64, 0};
    Bytes plain(64, 0);
    ASSERT_EQ(0, driver_->CommandRead(standard, 6, plain.data(), 64));
    Bytes stored(s.inquiry_cmd().data(), s.inquiry_cmd().data() + 64);
    EXPECT_EQ(stored, plain); // as the scanner sent it; the copy from the probe stays
}

TEST_F(SettingsProcsTest, StoreRouting)
{
    CSettings& s = *driver_->settings();
    const auto app = CSettings::DIRECTION_APPLICATION;
    // Pages the copy does not keep change nothing.
    Bytes page1(16, 0x11);
    Bytes before(s.scan_both_cmd(app).data(), s.scan_both_cmd(app).data() + 16);
    CScanParam wrapped(reinterpret_cast<unsigned char*>(const_cast<char*>("\xE5\x00\x01\x00\x00\x00\x00\x00\x10\x00")),
                       10, page1.data(), 16);
    s.store(wrapped, app);
    EXPECT_EQ(before, Bytes(s.scan_both_cmd(app).data(), s.scan_both_cmd(app).data() + 16));
    EXPECT_NE(std::string::npos, Log().find("CSettings::store unknwon line:"));
    // A per-side page with identification 2 is not kept either.
    unsigned char sep2[10] = {0xE5, 0, 0x04, 0, 0, 2, 0, 0, 0x10, 0};
    CScanParam third(sep2, 10, page1.data(), 16);
    Bytes front(s.scan_sep_cmd(app, CSettings::SIDE_FRONT).data(),
                s.scan_sep_cmd(app, CSettings::SIDE_FRONT).data() + 16);
    s.store(third, app);
    EXPECT_EQ(front, Bytes(s.scan_sep_cmd(app, CSettings::SIDE_FRONT).data(),
                           s.scan_sep_cmd(app, CSettings::SIDE_FRONT).data() + 16));
}

TEST_F(SettingsProcsTest, OldCommandSetModePages)
{
    SetModelCmdVersionForTest(0);
    scanemu::Scenario s;
    s.cmd_version = 0;
    ASSERT_EQ(0, Probe(s));
    Forget();
    // Option mode: the scanner does not deskew; the application reads its own page.
    unsigned char define[6] = {0xD6, 0x10, 0, 0, 20, 0};
    Bytes option(20, 0);
    option[4] = 0x30, option[5] = 0x14;
    option[7] = 0x25; // deskew and both double-feed detections
    option[8] = 0x34; // deskew option 3, MICR
    Bytes data = option;
    ASSERT_EQ(0, driver_->CommandWrite(define, 6, data.data(), 20));
    Bytes expected = option;
    expected[7] = 0x05;
    EXPECT_EQ(expected, scanner_->core.ScanMode(0x30));
    unsigned char get[6] = {0xD5, 0, 0x30, 0, 20, 0};
    Bytes answer(20, 0);
    ASSERT_EQ(0, driver_->CommandRead(get, 6, answer.data(), 20));
    EXPECT_EQ(option, answer);
    CSettings& set = *driver_->settings();
    EXPECT_TRUE(set.skew_correction_from_application());
    EXPECT_EQ(3, set.skew_correction_option_from_application());
    EXPECT_TRUE(set.micr_from_application());
    // Without SET SCAN PARAMETER procedures a GET of page 4 goes to the scanner.
    Forget();
    EXPECT_EQ(0, driver_->CommandRead(
                     reinterpret_cast<unsigned char*>(const_cast<char*>("\xE4\x00\x04\x00\x00\x00\x00\x00\x10\x00")),
                     10, answer.data(), 16));
    EXPECT_EQ(Strings{"GET PARAM 04/0"}, Sent());
}

} // namespace settings_procs_test
