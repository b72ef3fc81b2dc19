// The READ procedure with scan-job doubles: page data in pieces with the
// end-of-image report, the page cursor across an abort, and the table of
// data types and qualifiers.
#include <gtest/gtest.h>

#include <algorithm>

#include "vs/Command/SenseCmd.h"
#include "vs/support/DriverFixture.h"
#include "vs/support/FakeJobs.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace read_proc_test {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

namespace {

// Fixture that sends hand-built command blocks through driver_->CommandRead. Tests judge a read by
// its status and bytes, by the job calls noted in script_.journal, and by whether a command
// reached the scanner.
class ReadProcTest : public qortest::DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a driver
        // that was not probed.
        ASSERT_EQ(0, Probe());
    }
    // The transfer length goes into byte 8 alone, so a buffer must stay below 256 bytes for the
    // command and the length argument to agree.
    int ReadImage(Bytes& into)
    {
        unsigned char cdb[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        cdb[8] = static_cast<unsigned char>(into.size());
        return driver_->CommandRead(cdb, 10, into.data(), static_cast<long>(into.size()));
    }
    // The qualifier is split high byte first into bytes 4 and 5: 0x0099 gives 0x00, 0x99. The size
    // again has one byte.
    int Read(int type, int qualifier, Bytes& into)
    {
        unsigned char cdb[10] = {0x28,
                                 0,
                                 static_cast<unsigned char>(type),
                                 0,
                                 static_cast<unsigned char>(qualifier >> 8),
                                 static_cast<unsigned char>(qualifier),
                                 0,
                                 0,
                                 static_cast<unsigned char>(into.size()),
                                 0};
        return driver_->CommandRead(cdb, 10, into.data(), static_cast<long>(into.size()));
    }
    // REQUEST SENSE through the dispatch.
    CSenseCmd RequestSense()
    {
        unsigned char cdb[6] = {0x03, 0, 0, 0, 14, 0};
        Bytes block(14, 0);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
        EXPECT_EQ(0, driver_->CommandRead(cdb, 6, block.data(), 14));
        CSenseCmd sense;
        std::copy(block.begin(), block.end(), sense.data());
        return sense;
    }
    // Searches the journal from its end, so the newest information request wins. Other job calls,
    // such as "batch read_panel", are passed over, and "" means that none was made.
    std::string LastInfo()
    {
        for (auto it = script_.journal.rbegin(); it != script_.journal.rend(); ++it)
            if (it->find(" info ") != std::string::npos)
                return *it;
        return "";
    }
    qortest::JobScript script_;
    // Must stay below script_: members are built in declaration order, and the factories are
    // constructed from the script.
    qortest::FakeJobFactories factories_{script_};
};

} // namespace

TEST_F(ReadProcTest, PageInPiecesEndsWithTheResidue)
{
    // Ten bytes read in fours come as 4, 4 and 2; the third read runs over the page's end.
    script_.pages = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {21, 22, 23, 24, 25, 26, 27, 28}};
    ASSERT_EQ(0, driver_->start_scan());
    Bytes got;
    Bytes piece(4);
    EXPECT_EQ(0, ReadImage(piece));
    got.insert(got.end(), piece.begin(), piece.end());
    EXPECT_EQ(0, ReadImage(piece));
    got.insert(got.end(), piece.begin(), piece.end());
    // The 0xEE fill shows how far the driver wrote: the two bytes past the page's end must keep
    // it.
    Bytes last(4, 0xEE);
    EXPECT_EQ(5, ReadImage(last));
    EXPECT_EQ((Bytes{9, 10, 0xEE, 0xEE}), last);
    got.insert(got.end(), last.begin(), last.begin() + 2);
    EXPECT_EQ(script_.pages[0], got);
    CSenseCmd sense = RequestSense();
    EXPECT_TRUE(sense.ILI());
    // The residue is the length asked less the length delivered: 4 - 2 = 2. With sense key 0,
    // status 5 marks the end of the page and not a failure.
    EXPECT_EQ(2, sense.information_bytes());
    EXPECT_EQ(0, sense.sense_key());
    EXPECT_EQ(1, std::count(script_.journal.begin(), script_.journal.end(), "batch release"));
    EXPECT_EQ(0, std::count(script_.journal.begin(), script_.journal.end(), "batch abort"));

    // The next page, read to an exact fit: status 5 with residue 0.
    Bytes whole(8);
    // Even a completely filled buffer returns 5 at the page's end, so a caller has to look at the
    // sense data to tell this from an error.
    EXPECT_EQ(5, ReadImage(whole));
    EXPECT_EQ(script_.pages[1], whole);
    sense = RequestSense();
    EXPECT_TRUE(sense.ILI());
    EXPECT_EQ(0, sense.information_bytes());
    // No further page: the job's error comes back.
    EXPECT_EQ(5, ReadImage(whole));
    EXPECT_TRUE(RequestSense().IsNoPaper());
}

TEST_F(ReadProcTest, CursorDoesNotOutliveAnAbortedJob)
{
    script_.pages = {Bytes(64, 7)};
    ASSERT_EQ(0, driver_->start_scan());
    Bytes piece(16);
    ASSERT_EQ(0, ReadImage(piece));
    driver_->abort(); // deletes the job and its page
    // The first read stopped at byte 16 of 64. After the abort a read must be refused, not
    // continue from that position in a deleted page.
    EXPECT_EQ(5, ReadImage(piece));
    CSenseCmd sense;
    driver_->get_error(sense);
    // 0x2C is the SCSI code for a command sequence error, here a read without a running job.
    EXPECT_EQ(0x2C, sense.additional_sense_code());

    // A new start begins at the new job's first page as well.
    ASSERT_EQ(0, driver_->start_scan());
    ASSERT_EQ(0, ReadImage(piece));
    ASSERT_EQ(0, driver_->start_scan());
    // All page bytes are 7 and status 5 would come either way, so the length is the proof: a
    // cursor left at 16 would deliver 48 bytes and leave zeros at the end of the buffer.
    Bytes fresh(64);
    EXPECT_EQ(5, ReadImage(fresh));
    EXPECT_EQ(Bytes(64, 7), fresh);
}

TEST_F(ReadProcTest, AreaInformationQualifiers)
{
    ASSERT_EQ(0, driver_->start_scan());
    // Rapid recovery off: page 0 without its three recovery bits.
    unsigned char set_page0[10] = {0xE5, 0, 0, 0, 0, 0, 0, 0, 0x10, 0};
    Bytes page0(16, 0);
    ASSERT_EQ(0, driver_->CommandWrite(set_page0, 10, page0.data(), 16));
    struct Case {
        int qualifier;
        int asked; // qualifier asked of the job; -1: forwarded to the scanner
    } cases[] = {{0, 0},  {1, 1},  {4, 4},  {5, 5},  {7, 5},  {16, 0}, {18, 0}, {17, 1},
                 {19, 1}, {20, 4}, {22, 4}, {21, 5}, {23, 5}, {2, -1}, {30, -1}};
    for (const Case& c : cases) {
        // Both records are emptied for each case, so an earlier request cannot satisfy the checks
        // below.
        Forget();
        script_.journal.clear();
        Bytes data(32, 0);
        // The status is left unchecked; this table is about where the request goes.
        Read(0x80, c.qualifier, data);
        if (c.asked < 0) {
            EXPECT_EQ("", LastInfo()) << c.qualifier;
            EXPECT_EQ(1u, Sent().size()) << c.qualifier;
        } else {
            // The journal writes decimal numbers: type 0x80 appears as 128, so qualifier 22 gives
            // "batch info 128/4".
            EXPECT_EQ("batch info 128/" + std::to_string(c.asked), LastInfo()) << c.qualifier;
            EXPECT_TRUE(Sent().empty()) << c.qualifier;
        }
    }
    // Under rapid recovery a held double feed turns paper information 2 into
    // the image area.
    page0[5] = 0x10; // continue scan
    ASSERT_EQ(0, driver_->CommandWrite(set_page0, 10, page0.data(), 16));
    CSenseCmd feed;
    feed.doublefeed();
    // Set once for both qualifiers, so the first read must leave the held error in place for the
    // second.
    driver_->set_error(feed);
    for (int q : {20, 22}) {
        Bytes data(16, 0);
        EXPECT_EQ(0, Read(0x80, q, data));
        EXPECT_EQ("batch info 128/0", LastInfo()) << q;
    }
}

TEST_F(ReadProcTest, DataTypes)
{
    ASSERT_EQ(0, driver_->start_scan());
    Forget();
    struct Case {
        const char* name;
        int type, qualifier;
        bool scanning;
        bool held_error;
        // -2 leaves the status unchecked, as in rows where the scanner itself answers.
        int status;
        const char* job; // last job line, "" for none
        bool sent;       // went to the scanner
        int byte0;       // expected first data byte, -1: not checked
    } cases[] = {
        {"patch code", 0x85, 0, true, false, 0, "batch info 133/0", false, -1},
        {"paper goes to the scanner", 0x8B, 0, true, false, -2, "", true, -1},
        {"batch information", 0x8C, 0x99, true, false, 0, "batch info 140/153", false, -1},
        {"image information", 0x8C, 0x98, true, false, 0, "batch info 140/152", false, -1},
        {"MICR data", 0x8C, 0x97, true, false, 0, "batch info 140/151", false, -1},
        {"service data goes to the scanner", 0x8C, 0, true, false, 0, "", true, -1},
        {"eject", 0xA1, 0, true, false, 0, "batch info 161/0", false, -1},
        {"eject with a held error", 0xA1, 0, true, true, 5, "", false, -1},
        {"colour composition", 0xA7, 0, true, false, 0, "", false, 0x55},
        {"panel while scanning", 0x84, 0, true, false, 0, "batch read_panel", false, 0xD5},
        {"panel otherwise", 0x84, 0, false, false, 0, "", true, -1},
        {"complete information, not scanning", 0xA8, 0, false, false, 0, "", false, 0xD5},
        {"network", 0xB0, 0, true, false, -2, "", true, -1},
        {"other network", 0xB1, 0, true, false, -2, "", true, -1},
        {"unknown type", 0x42, 0, true, false, -2, "", true, -1},
    };
    for (const Case& c : cases) {
        Forget();
        script_.journal.clear();
        script_.scanning = c.scanning;
        // Drops the error held by the previous row; otherwise the eject row's error would carry
        // over into colour composition.
        driver_->error_clear();
        if (c.held_error)
            driver_->nopaper();
        // 0x55 has its top bit clear: an untouched first byte stays 0x55, and one with the top bit
        // set reads 0xD5.
        Bytes data(16, 0x55);
        int r = Read(c.type, c.qualifier, data);
        if (c.status != -2) {
            EXPECT_EQ(c.status, r) << c.name;
        }
        // Takes the last line of any kind, since the panel row expects a call that LastInfo would
        // skip.
        std::string last = script_.journal.empty() ? "" : script_.journal.back();
        EXPECT_EQ(std::string(c.job), last) << c.name;
        EXPECT_EQ(c.sent, !Sent().empty()) << c.name;
        if (c.byte0 >= 0) {
            EXPECT_EQ(c.byte0, data[0]) << c.name;
        }
    }
}

TEST_F(ReadProcTest, CompleteImageInformationWhileScanning)
{
    ASSERT_EQ(0, driver_->start_scan());
    struct Case {
        long complete;
        // Only the top bit follows the job's answer: 0x05 becomes 0x85 for 1, 0x85 becomes 0x05
        // for 0, and 0x7F stays as it is.
        unsigned char before, after;
    } cases[] = {{1, 0x05, 0x85}, {0, 0x85, 0x05}, {0, 0x7F, 0x7F}};
    for (const Case& c : cases) {
        script_.complete = c.complete;
        Bytes data(4, c.before);
        EXPECT_EQ(0, Read(0xA8, 0, data));
        EXPECT_EQ(c.after, data[0]);
        // The second byte must keep the caller's fill, as the answer is merged into the first.
        EXPECT_EQ(c.before, data[1]);
    }
}

} // namespace read_proc_test
