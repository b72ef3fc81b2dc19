// The transport over the host's device interface.
#include <gtest/gtest.h>

#include "Log.h"
#include "support/TempRoot.h"
#include "vs/Driver/DeviceEx.h"
#include "vs/support/RecordingSti.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace device_ex_test {

using qortest::RecordingSti;

namespace {
// Runs CDeviceEx on top of a recording host and checks both what the transport returns and what
// reached the host. A test scripts the host's results, issues commands through dev_ and then reads
// the recorded calls back. The log state is reset around each test, because the dump test switches
// logging on and reads the command log under the temporary root.
class DeviceExTest : public ::testing::Test {
protected:
    void SetUp() override { LogResetForTest(); }
    void TearDown() override { LogResetForTest(); }
    qortest::TempRoot root_;
    RecordingSti host_;
    // Takes the address of host_, so it has to stay declared below it: the host is then built
    // first and destroyed last.
    CDeviceEx dev_{&host_};
};
} // namespace

TEST_F(DeviceExTest, NonZeroHostResultBecomesFive)
{
    unsigned char read_cdb[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 4, 0};
    unsigned char write_cdb[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 4, 0};
    unsigned char none_cdb[6] = {0x00, 0, 0, 0, 0, 0};
    unsigned char buf[4] = {1, 2, 3, 4};
    // The size and sign of a host failure are lost: 1, -1 and 7 each come back as 5, and 0 stays
    // 0.
    for (long host_result : {0L, 1L, -1L, 7L}) {
        host_.result = host_result;
        long expected = host_result != 0 ? 5 : 0;
        EXPECT_EQ(expected, dev_.ExecRead(read_cdb, buf, sizeof buf)) << host_result;
        EXPECT_EQ(expected, dev_.ExecWrite(write_cdb, buf, sizeof buf)) << host_result;
        EXPECT_EQ(expected, dev_.ExecNone(none_cdb, 6)) << host_result;
    }
}

TEST_F(DeviceExTest, ForwardsArgumentsAndCallerDescriptorLength)
{
    unsigned char cdb[10] = {0x1B, 0, 0, 0, 2, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, dev_.ExecNone(cdb, 10)); // SCAN is a 6-byte code; the caller's 10 goes through
    unsigned char data[3] = {9, 8, 7};
    unsigned char wcdb[10] = {0x2A, 0, 0x80, 0, 0, 0, 0, 0, 3, 0};
    EXPECT_EQ(0, dev_.ExecWrite(wcdb, data, 3));
    auto calls = host_.calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("ExecNone", calls[0].op);
    EXPECT_EQ(10u, calls[0].length);
    EXPECT_EQ("ExecWrite", calls[1].op);
    EXPECT_EQ(3u, calls[1].length);
    EXPECT_EQ((std::vector<unsigned char>{9, 8, 7}), calls[1].data);
}

TEST_F(DeviceExTest, CommandSetVersion)
{
    host_.version = 1;
    EXPECT_EQ(1, dev_.cmdversion());
    auto calls = host_.calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_TRUE(calls[0].null_cdb);
    EXPECT_EQ(0u, calls[0].length);
    host_.version = -1; // the host leaves the buffer untouched
    // A failed query gives 0, not the 1 that the call before it returned.
    EXPECT_EQ(0, dev_.cmdversion());
    CDeviceEx no_host(nullptr);
    EXPECT_EQ(0, no_host.cmdversion());
}

TEST_F(DeviceExTest, SenseAndCustomAndNoHost)
{
    unsigned char sense[14] = {};
    EXPECT_EQ(0, dev_.GetSenseData(sense, sizeof sense));
    host_.sense_result = 3;
    EXPECT_EQ(5, dev_.GetSenseData(sense, sizeof sense));
    host_.custom_result = 17;
    tagQOR_CONTROL_MSG msg{};
    // Unlike a command result, the host's 17 is passed through as it is and not turned into 5.
    EXPECT_EQ(17, dev_.SendCustom(&msg, QOR_CUSTOM_CONTROL_MSG, 0, nullptr, 0));
    EXPECT_EQ(0, dev_.InitSTI(nullptr));
    EXPECT_EQ(0, dev_.Lock(0));
    EXPECT_EQ(0, dev_.GetInformationByte());

    CDeviceEx none(nullptr);
    unsigned char cdb[10] = {0x28};
    // Without a host the codes differ by call: a command returns 1, a sense request 5.
    EXPECT_EQ(1, none.ExecRead(cdb, sense, sizeof sense));
    EXPECT_EQ(5, none.GetSenseData(sense, sizeof sense));
}

TEST_F(DeviceExTest, NullDescriptorIsOnlyAVersionQuery)
{
    long v = 0;
    EXPECT_EQ(0, dev_.ExecRead(nullptr, &v, 0));
    // v started at 0, so the 1 was written into the caller's buffer by the version query.
    EXPECT_EQ(1, v);
    unsigned char data[2] = {};
    EXPECT_EQ(5, dev_.ExecWrite(nullptr, data, 2));
    EXPECT_EQ(5, dev_.ExecNone(nullptr, 6));
    // Just the version read was recorded: the null write and the null no-data command were refused
    // before the host.
    EXPECT_EQ(1u, host_.calls().size());
}

TEST_F(DeviceExTest, DumpsWriteBeforeAndReadAfterTheHost)
{
    VsEnableLog(1);
    host_.read_data = {0xAA, 0xBB};
    unsigned char rcdb[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 2, 0};
    unsigned char buf[2] = {};
    std::string at_host;
    // Copies the command log while the host is still inside the call, which separates dumps
    // written before the call from those written after it.
    host_.during = [&](const RecordingSti::Call&) { at_host = qortest::ReadFile(root_("/tmp/driver_cmd.log")); };
    dev_.ExecRead(rcdb, buf, 2);
    EXPECT_EQ("", at_host); // a read is dumped after the host answered
    auto lines = qortest::ReadLines(root_("/tmp/driver_cmd.log"));
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("][Read]0x28 0x00 "));
    EXPECT_NE(std::string::npos, lines[1].find("]0xaa 0xbb \r"));

    unsigned char wcdb[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    unsigned char one = 0x5C;
    dev_.ExecWrite(wcdb, &one, 1);
    EXPECT_NE(std::string::npos, at_host.find("][Send]0x2a ")); // written before the host saw it
    EXPECT_NE(std::string::npos, at_host.find("]0x5c \r"));
}

} // namespace device_ex_test
