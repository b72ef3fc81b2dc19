// The scanner state: connection, readiness with power-on-reset retries, the
// date page, the command set in force and the held error.
#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "Log.h"
#include "support/TempRoot.h"
#include "vs/Command/ScanParam.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Command/TestUnitReadyCmd.h"
#include "vs/Driver/DriverClock.h"
#include "vs/Driver/Scanner.h"
#include "vs/support/RecordingSti.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace scanner_test {

using qortest::RecordingSti;

namespace {

// It falls at 12:00:01 UTC, so the seconds byte of the date page is expected to be 1 and an unset
// byte would show.
constexpr std::time_t kNoon = 1466078401; // a fixed moment for the date page
std::time_t fixed_time() { return kNoon; }

// A sense block of key, ASC and ASCQ as a scanner reports it.
std::vector<unsigned char> sense_bytes(unsigned char key, unsigned char asc, unsigned char ascq)
{
    // Fixed-format sense: the key is in byte 2, and the 6 in byte 7 counts the bytes after it, 8 +
    // 6 = 14 in all, which ends the block at the ASCQ.
    return {0xF0, 0, key, 0, 0, 0, 0, 6, 0, 0, 0, 0, asc, ascq};
}

// Runs a CScanner against a recording host. Script decides what the host answers, Count looks up
// what was sent, and tur_ links the two by numbering the TEST UNIT READY calls.
class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogResetForTest();
        // The clock, like the model version, is set outside the fixture's own members, so TearDown
        // has to put both back or later tests in the same program would inherit them.
        SetDriverTimeForTest(fixed_time);
    }
    void TearDown() override
    {
        SetDriverTimeForTest(nullptr);
        SetModelCmdVersionForTest(kModelCmdVersion);
        LogResetForTest();
    }
    // TEST UNIT READY fails `failures` times (-1: always) with the given
    // sense, everything else succeeds.
    void Script(int failures, std::vector<unsigned char> sense)
    {
        // The count and the sense are captured by value because the responder runs after Script
        // has returned; tur_ is reached through this, so a test can reset it.
        host_.respond = [failures, sense, this](const RecordingSti::Call& c, unsigned char* buf,
                                                unsigned long len) -> long {
            // Some calls carry no command block, such as the version query; they must be answered
            // before the first byte is looked at.
            if (c.cdb.empty())
                return 0;
            // With failures = 3 the calls numbered 0, 1 and 2 fail and the fourth succeeds. With
            // -1 the test stops at its first half and tur_ does not move.
            if (c.cdb[0] == 0x00)
                return (failures < 0 || tur_++ < failures) ? 1 : 0;
            // 0x03 is REQUEST SENSE. The copy is cut to the shorter of the caller's buffer and the
            // sense block, so neither is overrun.
            if (c.cdb[0] == 0x03 && buf != nullptr)
                std::copy(sense.begin(), sense.begin() + std::min<std::size_t>(len, sense.size()), buf);
            return 0;
        };
    }
    int Count(unsigned char op)
    {
        int n = 0;
        for (const auto& c : host_.calls())
            n += !c.cdb.empty() && c.cdb[0] == op;
        return n;
    }
    qortest::TempRoot root_;
    // Declared before scanner_, so it is destroyed after it and a connected scanner does not
    // outlive its host.
    RecordingSti host_;
    CScanner scanner_{nullptr};
    tagPROBE_INFORMATION info_{sizeof(tagPROBE_INFORMATION), nullptr, &host_, 0, 0};
    int tur_ = 0;
};

} // namespace

TEST_F(ScannerTest, ReadinessRetriesOnlyPowerOnReset)
{
    struct Case {
        const char* name;
        int failures;
        std::vector<unsigned char> sense;
        // Each failed TEST UNIT READY costs one sense read: three resets give 4 and 3, endless
        // resets stop at 10 and 10, and another sense ends at 1 and 1.
        int tur, sense_reads;
    } cases[] = {
        {"ready at once", 0, sense_bytes(6, 0x29, 0), 1, 0},
        {"power-on reset three times", 3, sense_bytes(6, 0x29, 0), 4, 3},
        {"power-on reset for ever: ten tries", -1, sense_bytes(6, 0x29, 0), 10, 10},
        {"another error: no retry", -1, sense_bytes(2, 0x04, 1), 1, 1},
    };
    for (const Case& c : cases) {
        host_.clear();
        // Without this reset the first case would leave tur_ at 1, and the second would then see
        // two failures instead of three.
        tur_ = 0;
        Script(c.failures, c.sense);
        CScanner scanner(nullptr);
        EXPECT_EQ(0, scanner.init(&info_)) << c.name;
        EXPECT_EQ(c.tur, Count(0x00)) << c.name;
        EXPECT_EQ(c.sense_reads, Count(0x03)) << c.name;
        // The date page follows in every case; a scanner that never became
        // ready does not fail the probe here.
        EXPECT_EQ(1, Count(0xE5)) << c.name;
    }
}

TEST_F(ScannerTest, DatePageCarriesTheLocalTime)
{
    Script(0, {});
    ASSERT_EQ(0, scanner_.init(&info_));
    std::tm now{};
    std::time_t t = kNoon;
    // The expected fields come from the same local conversion, so the test holds in whatever time
    // zone it runs.
    ASSERT_NE(nullptr, localtime_r(&t, &now));
    auto calls = host_.calls();
    ASSERT_EQ(3u, calls.size()); // version, TEST UNIT READY, date page
    EXPECT_TRUE(calls[0].null_cdb);
    EXPECT_EQ("ExecNone", calls[1].op);
    const auto& date = calls[2];
    EXPECT_EQ("ExecWrite", date.op);
    // Byte 2 names page 7, and 0x10 in byte 8 is the transfer length, which must agree with the 16
    // data bytes checked next.
    EXPECT_EQ((std::vector<unsigned char>{0xE5, 0, 0x07, 0, 0, 0, 0, 0, 0x10, 0}), date.cdb);
    ASSERT_EQ(16u, date.data.size());
    int year = now.tm_year + 1900;
    // The year is sent high byte first: 2000 would be 0x07 and 0xD0.
    EXPECT_EQ(year >> 8, date.data[2]);
    EXPECT_EQ(year & 0xFF, date.data[3]);
    // tm_mon counts from 0, while the page counts months from 1.
    EXPECT_EQ(now.tm_mon + 1, date.data[4]);
    EXPECT_EQ(now.tm_mday, date.data[5]);
    EXPECT_EQ(now.tm_hour, date.data[6]);
    EXPECT_EQ(now.tm_min, date.data[7]);
    EXPECT_EQ(now.tm_sec, date.data[8]);
}

TEST_F(ScannerTest, OldCommandSetSendsNoDatePage)
{
    SetModelCmdVersionForTest(0);
    Script(0, {});
    ASSERT_EQ(0, scanner_.init(&info_));
    EXPECT_EQ(0, scanner_.cmdversion());
    EXPECT_EQ(0, Count(0xE5));
}

TEST_F(ScannerTest, CommandSetVersion)
{
    // A model value of 0 or more wins over the device, as the 0 against a device's 1 shows; only
    // the negative rows follow the device.
    struct Case {
        int model;
        long device;
        int expected;
    } cases[] = {
        {kModelCmdVersion, 0, 1}, // this model: new set whatever the device says
        {0, 1, 0},
        {-1, 0, 0}, // negative: the device's answer
        {-1, 1, 1},
    };
    for (const Case& c : cases) {
        SetModelCmdVersionForTest(c.model);
        RecordingSti host;
        host.version = c.device;
        CScanner scanner(nullptr);
        // Connect alone settles the version; init is not needed for it.
        ASSERT_EQ(0, scanner.Connect(&host));
        EXPECT_EQ(c.expected, scanner.cmdversion()) << c.model << " " << c.device;
    }
}

TEST_F(ScannerTest, HeldErrorPrefersTheEndOfImageReport)
{
    EXPECT_FALSE(scanner_.has_error());
    // The end-of-image report and the no-paper error are held side by side: setting the second
    // does not overwrite the first. Both setters return 5.
    EXPECT_EQ(5, scanner_.information_bytes(12));
    EXPECT_TRUE(scanner_.has_error()); // the end-of-image report alone counts
    EXPECT_EQ(5, scanner_.nopaper());

    CSenseCmd out;
    // Reading an error also removes it, one per call: the end-of-image report comes out first, and
    // the second call yields no paper and leaves nothing held.
    scanner_.get_error(out);
    EXPECT_TRUE(out.ILI());
    EXPECT_EQ(12, out.information_bytes());
    EXPECT_TRUE(scanner_.has_error()); // the no-paper error stays
    EXPECT_TRUE(scanner_.is_no_paper_error());

    scanner_.get_error(out);
    EXPECT_TRUE(out.IsNoPaper());
    EXPECT_FALSE(scanner_.has_error());
}

TEST_F(ScannerTest, CannedErrors)
{
    struct Case {
        int (CScanner::*set)();
        unsigned char asc;
    } cases[] = {
        {&CScanner::nomemory, 0x55},
        {&CScanner::nopaper, 0x3A},
        {&CScanner::bad_sequence, 0x2C},
        {&CScanner::invalid_param, 0x26},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(5, (scanner_.*c.set)());
        CSenseCmd out;
        // Taking the error out empties the scanner again, so each row is checked against its own
        // error.
        scanner_.get_error(out);
        EXPECT_EQ(5, out.sense_key());
        EXPECT_EQ(c.asc, out.additional_sense_code());
        EXPECT_EQ(0, out.additional_sense_code_qualifier());
    }
    CSenseCmd feed;
    // An error built outside the scanner is stored by set_error, and error_clear drops it without
    // anyone reading it.
    feed.doublefeed();
    EXPECT_EQ(5, scanner_.set_error(feed));
    EXPECT_TRUE(scanner_.is_double_feed_error());
    scanner_.error_clear();
    EXPECT_FALSE(scanner_.has_error());
}

TEST_F(ScannerTest, WithoutDeviceEveryCommandIsOutOfMemory)
{
    CTestUnitReadyCmd ready;
    unsigned char cdb[10] = {0x28};
    unsigned char buf[4] = {};
    // Both forms of the three calls are tried, with a command object and with raw bytes. No
    // Connect came before, so each must return 5 without reaching a device.
    int results[] = {scanner_.exec_none(ready),           scanner_.exec_read(ready),
                     scanner_.exec_write(ready),          scanner_.exec_none(cdb, 10),
                     scanner_.exec_read(cdb, 10, buf, 4), scanner_.exec_write(cdb, 10, buf, 4)};
    for (int r : results)
        EXPECT_EQ(5, r);
    CSenseCmd out;
    scanner_.get_error(out);
    // The held error has the code that nomemory sets; the USB pass-through reports -1 instead of
    // 5.
    EXPECT_EQ(0x55, out.additional_sense_code());
    EXPECT_EQ(-1, scanner_.VSUsbControlMsg(0, 0, 0, 0, nullptr, 0, 0));
}

TEST_F(ScannerTest, UsbPassThroughBuildsTheRecords)
{
    ASSERT_EQ(0, scanner_.Connect(&host_));
    // An arbitrary result that both pass-through calls must hand back unchanged.
    host_.custom_result = 7;
    char data[4] = {};
    EXPECT_EQ(7, scanner_.VSUsbControlMsg(0x40, 1, 2, 3, data, 4, 100));
    unsigned char desc[18] = {};
    EXPECT_EQ(7, scanner_.VSUsbGetDescriptor(1, 0, desc, sizeof desc));
    auto calls = host_.calls();
    ASSERT_GE(calls.size(), 2u);
    // Counted from the end, because connecting has already recorded calls of its own.
    EXPECT_EQ(QOR_CUSTOM_CONTROL_MSG, calls[calls.size() - 2].kind);
    EXPECT_EQ(QOR_CUSTOM_GET_DESCRIPTOR, calls.back().kind);
}

} // namespace scanner_test
