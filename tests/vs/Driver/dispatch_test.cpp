// The driver core's dispatch: registered procedures against the device
// road, the refusal of bad descriptors at the entry points, the job state
// machine and the job queries (scan jobs are test doubles).
#include <gtest/gtest.h>

#include <algorithm>

#include "vs/Command/ScanCmd.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Command/StreamCmd.h"
#include "vs/support/DriverFixture.h"
#include "vs/support/FakeJobs.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace dispatch_test {

using Strings = std::vector<std::string>;

namespace {

// Exercises CQorDriver between an emulated scanner and scripted scan jobs. A command is either
// answered by a registered procedure or passed to the device; Sent() and Records() show what the
// scanner received, so an empty list means the driver answered alone. The fake jobs write their
// creation, start and deletion into script_.journal, and counting those entries shows which job
// the driver holds. All tests but the last call Probe() first, and many then call Forget() to drop
// the traffic so far, so that later checks see only their own commands.
class DispatchTest : public qortest::DriverTest {
protected:
    // The held sense as REQUEST SENSE reports it: key, ASC, ASCQ.
    Strings HeldSense()
    {
        CSenseCmd sense;
        driver_->get_error(sense);
        char text[32];
        // Key 5 with ASC 0x26 and ASCQ 0 becomes "5/26/00", the form the tests compare with.
        std::snprintf(text, sizeof text, "%X/%02X/%02X", sense.sense_key(), sense.additional_sense_code(),
                      sense.additional_sense_code_qualifier());
        return {text};
    }
    int Count(const std::string& what)
    {
        return static_cast<int>(std::count(script_.journal.begin(), script_.journal.end(), what));
    }
    int AdjustPages()
    {
        // Counts from the last Forget() on, since reading the list does not empty it.
        auto sent = Sent();
        return static_cast<int>(std::count(sent.begin(), sent.end(), "SET PARAM 11/0"));
    }
    qortest::JobScript script_;
    // Building this puts the fake jobs in place. It works on script_, which therefore has to be
    // declared first.
    qortest::FakeJobFactories factories_{script_};
};

} // namespace

TEST_F(DispatchTest, UnregisteredCodesGoToTheDeviceExceptThroughCommand)
{
    ASSERT_EQ(0, Probe());
    Forget();
    unsigned char tur[6] = {0x00, 0, 0, 0, 0, 0};
    // Command() serves registered codes only, so 0x00 is refused with a held sense and nothing is
    // sent. CommandNone() passes the very same descriptor on to the scanner.
    EXPECT_EQ(5, driver_->Command(tur, 6, nullptr, 0));
    EXPECT_EQ(Strings{"5/26/00"}, HeldSense());
    EXPECT_TRUE(Sent().empty());

    EXPECT_EQ(0, driver_->CommandNone(tur, 6));
    unsigned char convey[10] = {0xE9, 0, 0, 0, 0, 3, 0, 0, 4, 0};
    unsigned char list[4] = {};
    EXPECT_EQ(0, driver_->CommandWrite(convey, 10, list, 4));
    auto sent = Sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("TUR", sent[0]);
    EXPECT_EQ("E9", sent[1]);

    // A registered code is served by its procedure through Command too.
    unsigned char get_window[10] = {0x25, 1, 0, 0, 0, 0, 0, 0, 52, 0};
    unsigned char window[52] = {};
    EXPECT_EQ(0, driver_->Command(get_window, 10, window, 52));
    EXPECT_EQ(2u, Sent().size()); // nothing more was sent
}

TEST_F(DispatchTest, ScanParameterProceduresOnlyWithTheNewCommandSet)
{
    unsigned char set_page0[10] = {0xE5, 0, 0x00, 0, 0, 0, 0, 0, 0x10, 0};
    unsigned char page[16] = {0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0x04, 0, 0, 0, 7, 1};
    // With version 0 the code 0xE5 has no procedure: CommandWrite() forwards the page and
    // Command() refuses it. With version 1 a procedure takes it, so both calls succeed and the
    // page is also stored.
    for (int version : {0, 1}) {
        SetModelCmdVersionForTest(version);
        scanemu::Scenario s;
        s.cmd_version = version;
        ASSERT_EQ(0, Probe(s));
        Forget();
        unsigned char data[16];
        // A fresh copy for each round keeps page itself as the untouched reference for the
        // comparison below.
        std::copy(page, page + 16, data);
        EXPECT_EQ(0, driver_->CommandWrite(set_page0, 10, data, 16));
        auto sent = Records();
        ASSERT_EQ(1u, sent.size());
        CScanParam& stored = driver_->settings()->scan_option_cmd(CSettings::DIRECTION_APPLICATION);
        if (version == 0) {
            // Straight to the scanner, unchanged, and no copy stored.
            EXPECT_EQ(std::vector<uint8_t>(page, page + 16), sent[0].data_out);
            // The page sent has code 0, so a 2 here shows that it did not replace the stored one.
            EXPECT_EQ(2, stored.page_code());
            EXPECT_EQ(5, driver_->Command(set_page0, 10, data, 16));
        } else {
            EXPECT_EQ(0, stored.page_code());
            EXPECT_EQ(0, driver_->Command(set_page0, 10, data, 16));
        }
    }
}

TEST_F(DispatchTest, BadDescriptorsAreRefusedAtEveryEntry)
{
    ASSERT_EQ(0, Probe());
    Forget();
    unsigned char cdb[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 4, 0};
    unsigned char data[4] = {};
    struct Case {
        const char* name;
        unsigned char* cdb;
        long cdblen;
        unsigned char* data;
        long datalen;
    } cases[] = {
        {"null descriptor", nullptr, 10, data, 4},        {"descriptor length 0", cdb, 0, data, 4},
        {"negative descriptor length", cdb, -3, data, 4}, {"negative data length", cdb, 10, data, -1},
        {"null data with a length", cdb, 10, nullptr, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(5, driver_->CommandRead(c.cdb, c.cdblen, c.data, c.datalen)) << c.name;
        EXPECT_EQ(Strings{"5/26/00"}, HeldSense()) << c.name;
        EXPECT_EQ(5, driver_->CommandWrite(c.cdb, c.cdblen, c.data, c.datalen)) << c.name;
        EXPECT_EQ(Strings{"5/26/00"}, HeldSense()) << c.name;
        EXPECT_EQ(5, driver_->Command(c.cdb, c.cdblen, c.data, c.datalen)) << c.name;
        EXPECT_EQ(Strings{"5/26/00"}, HeldSense()) << c.name;
        // CommandNone() takes no data arguments. In the cases where only the data is bad its call
        // would be valid and would reach the scanner, which would break the check that nothing was
        // sent.
        if (c.datalen >= 0 && c.data != nullptr) {
            EXPECT_EQ(5, driver_->CommandNone(c.cdb, c.cdblen)) << c.name;
            EXPECT_EQ(Strings{"5/26/00"}, HeldSense()) << c.name;
        }
    }
    EXPECT_TRUE(Sent().empty());

    // A short descriptor is padded with zeros before anything reads it.
    unsigned char tur[1] = {0x00};
    EXPECT_EQ(0, driver_->CommandNone(tur, 1));
    auto sent = Records();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0, sent[0].cdb[0]);
}

TEST_F(DispatchTest, NoJobAnswers)
{
    ASSERT_EQ(0, Probe());
    IPage* page = nullptr;
    // Without a job two different senses are used: asking for an image or its information holds
    // 5/2C/00, while the two status queries hold 5/55/00.
    EXPECT_EQ(5, driver_->get_image(&page));
    EXPECT_EQ(Strings{"5/2C/00"}, HeldSense());
    CStreamCmd info(0x8C, 0x99);
    EXPECT_EQ(5, driver_->image_information(info));
    EXPECT_EQ(Strings{"5/2C/00"}, HeldSense());
    long a = 0, b = 0;
    EXPECT_EQ(5, driver_->get_image_status(a, b));
    EXPECT_EQ(Strings{"5/55/00"}, HeldSense());
    EXPECT_EQ(5, driver_->get_imageinfo_status(a));
    EXPECT_EQ(Strings{"5/55/00"}, HeldSense());
    // Starts as true, so the false below has to come from has_paper(), which treats a missing job
    // as no paper and not as an error.
    bool paper = true;
    EXPECT_EQ(0, driver_->has_paper(paper));
    EXPECT_FALSE(paper);
    EXPECT_FALSE(driver_->scanning());
    EXPECT_FALSE(driver_->prescan());
    EXPECT_TRUE(driver_->abortable());
    // Neither call has a job to act on; both must return quietly and leave the journal empty.
    driver_->stopbatch();
    driver_->release_image();
    EXPECT_TRUE(script_.journal.empty());
}

TEST_F(DispatchTest, PrescanTwiceAdjustsOnceAndReusesTheJob)
{
    ASSERT_EQ(0, Probe());
    Forget();
    EXPECT_EQ(0, driver_->start_prescan());
    // The first prescan is still held, so the second call starts the same object again: one
    // creation, two starts, and no second adjustment page.
    EXPECT_EQ(0, driver_->start_prescan());
    EXPECT_EQ(1, AdjustPages());
    EXPECT_EQ(1, Count("prescan made"));
    EXPECT_EQ(2, Count("prescan start"));
    EXPECT_TRUE(driver_->prescan());
}

TEST_F(DispatchTest, StartAfterPrescanEjectsOnlyWhenTheLastPageAsks)
{
    for (long status : {0L, 6L}) {
        // Overwrites the script in place: the journal is empty for this round, and the factories
        // go on using the same object.
        script_ = qortest::JobScript{};
        script_.status = status;
        ASSERT_EQ(0, Probe());
        ASSERT_EQ(0, driver_->start_prescan());
        // Drops the prescan's own adjustment page, so the one counted further down was sent by
        // start_scan().
        Forget();
        ASSERT_EQ(0, driver_->start_scan());
        auto sent = Sent();
        // The scripted status reaches the driver through the prescan's information. With 0 no
        // OBJECT POSITION 4 is sent; with 6 there is exactly one.
        EXPECT_EQ(status != 0 ? 1 : 0, std::count(sent.begin(), sent.end(), "OBJECT POSITION 4")) << status;
        EXPECT_EQ(1, Count("prescan info 140/153")) << status; // READ 8C/99 from the prescan
        EXPECT_EQ(1, Count("batch made after prescan")) << status;
        EXPECT_EQ(0, Count("prescan deleted")) << status; // the batch owns it now
        EXPECT_FALSE(driver_->prescan());
        EXPECT_EQ(1, AdjustPages());
        // Deleting the driver deletes the batch, and the batch deletes the prescan it took over.
        // This is the first moment at which that deletion may appear in the journal.
        driver_.reset();
        EXPECT_EQ(1, Count("prescan deleted")) << status;
    }
}

TEST_F(DispatchTest, AbortKeepsTheBatchInformationUntilTheNextStart)
{
    ASSERT_EQ(0, Probe());
    script_.status = 3;
    ASSERT_EQ(0, driver_->start_scan());
    driver_->abort();
    // The order matters: the information has to be fetched while the batch still exists, before it
    // is aborted and deleted.
    EXPECT_EQ((Strings{"batch made", "batch start", "batch batchinfo", "batch abort", "batch deleted"}),
              script_.journal);
    // An information READ is answered from the kept counters.
    unsigned char read[10] = {0x28, 0, 0x8C, 0, 0, 0x99, 0, 0, 0x80, 0};
    unsigned char data[128] = {};
    EXPECT_EQ(0, driver_->CommandRead(read, 10, data, 128));
    // Byte 8 carries the status scripted before the start, so the counters outlived their batch.
    EXPECT_EQ(3, data[8]);
    EXPECT_EQ(1, Count("batch-info info"));
    // The next start drops them.
    ASSERT_EQ(0, driver_->start_prescan());
    EXPECT_EQ(0, driver_->CommandRead(read, 10, data, 128));
    // Still 1 after the second READ: that one was answered by the new prescan, as the next line
    // shows.
    EXPECT_EQ(1, Count("batch-info info"));
    EXPECT_EQ(1, Count("prescan info 140/153"));
}

TEST_F(DispatchTest, JobTransitions)
{
    ASSERT_EQ(0, Probe());
    ASSERT_EQ(0, driver_->start_prescan());
    // Starting a job of another kind deletes the held one. Only a batch that follows a prescan
    // takes the earlier job over instead.
    ASSERT_EQ(0, driver_->white_scan());
    EXPECT_EQ(1, Count("prescan deleted"));
    EXPECT_FALSE(driver_->prescan());
    ASSERT_EQ(0, driver_->start_scan());
    EXPECT_EQ(1, Count("white deleted"));
    EXPECT_EQ(1, Count("batch made"));
    ASSERT_EQ(0, driver_->start_prescan());
    EXPECT_EQ(1, Count("batch deleted"));
    EXPECT_EQ(0, Count("batch batchinfo")); // a start keeps no batch information
    ASSERT_EQ(0, driver_->start_scan());
    EXPECT_EQ(0, driver_->Terminate());
    // One batch went when the prescan replaced it, the other through Terminate().
    EXPECT_EQ(2, Count("batch deleted"));
    // Without procedures the dispatch goes straight to the device.
    Forget();
    unsigned char get_window[10] = {0x25, 1, 0, 0, 0, 0, 0, 0, 52, 0};
    unsigned char window[52] = {};
    // Terminate() removed the procedures, so GET WINDOW is now an unregistered code: Command()
    // refuses it and CommandRead() sends it to the scanner.
    EXPECT_EQ(5, driver_->Command(get_window, 10, window, 52));
    EXPECT_EQ(0, driver_->CommandRead(get_window, 10, window, 52));
    EXPECT_EQ(Strings{"GET WINDOW 0"}, Sent());
}

TEST_F(DispatchTest, FailedCreationAndStart)
{
    ASSERT_EQ(0, Probe());
    tagDRIVER_FACTORIES_FOR_TEST none{};
    // The batch factory is given ownership of the prescan, so it has to delete it even when it
    // makes no batch; otherwise the prescan would leak.
    none.batch = [](CQorDriver*, IScan* prescan) -> IScan* {
        delete prescan;
        return nullptr;
    };
    none.prescan = [](CQorDriver*) -> IScan* { return nullptr; };
    none.white = [](CQorDriver*) -> IScan* { return nullptr; };
    SetDriverFactoriesForTest(&none);
    // Each of the three ways to start a job has to turn a null job into result 5 and sense
    // 5/55/00.
    for (int (CQorDriver::*start)() : {&CQorDriver::start_scan, &CQorDriver::start_prescan, &CQorDriver::white_scan}) {
        EXPECT_EQ(5, (driver_.get()->*start)());
        EXPECT_EQ(Strings{"5/55/00"}, HeldSense());
    }
    // Replaces the failing factories with working fakes, so that from here on a job is made but
    // its start fails.
    qortest::FakeJobFactories again(script_);
    script_.start_result = 5;
    EXPECT_EQ(5, driver_->start_scan());
    // A job that fails to start is deleted at once and not kept as the held job.
    EXPECT_EQ(1, Count("batch deleted"));
    EXPECT_EQ(5, driver_->start_prescan());
    EXPECT_EQ(1, Count("prescan deleted"));
    EXPECT_FALSE(driver_->prescan());
}

TEST_F(DispatchTest, QueriesFollowTheHeldJob)
{
    ASSERT_EQ(0, Probe());
    ASSERT_EQ(0, driver_->start_scan());
    // Changed after the start on purpose: the fake job reads the script when it is asked, so the
    // answers below show that the driver queries the job each time.
    script_.buffered = 2;
    script_.error = 1;
    long buffered = 0, error = 0;
    EXPECT_EQ(0, driver_->get_image_status(buffered, error));
    EXPECT_EQ(2, buffered);
    EXPECT_EQ(1, error);
    script_.abortable = false;
    EXPECT_FALSE(driver_->abortable());
    driver_->stopbatch();
    EXPECT_EQ(1, Count("batch stopbatch"));
    bool paper = false;
    EXPECT_EQ(0, driver_->has_paper(paper));
    EXPECT_TRUE(paper);
}

TEST_F(DispatchTest, DestructionDeletesJobsBeforeWhatTheyUse)
{
    ASSERT_EQ(0, Probe());
    ASSERT_EQ(0, driver_->start_prescan());
    // The batch now owns the prescan, so one reset has to bring down both.
    ASSERT_EQ(0, driver_->start_scan());
    driver_.reset(); // the fake jobs read the settings copy in their destructors
    EXPECT_EQ(1, Count("batch deleted"));
    EXPECT_EQ(1, Count("prescan deleted"));
}

TEST_F(DispatchTest, ProbingAgainDropsTheRunningJobsFirst)
{
    ASSERT_EQ(0, Probe());
    ASSERT_EQ(0, driver_->start_scan());
    // Probes the same driver object a second time while its batch is still held.
    ASSERT_EQ(0, driver_->Probe(&info_));
    EXPECT_EQ(1, Count("batch deleted"));
    EXPECT_FALSE(driver_->scanning());
    // One set of procedures: GET WINDOW is still answered by the library.
    Forget();
    unsigned char get_window[10] = {0x25, 1, 0, 0, 0, 0, 0, 0, 52, 0};
    unsigned char window[52] = {};
    EXPECT_EQ(0, driver_->CommandRead(get_window, 10, window, 52));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(DispatchTest, WithoutScannerStateTheDriverHoldsTheError)
{
    CQorDriver unprobed;
    unsigned char tur[6] = {0x00, 0, 0, 0, 0, 0};
    unsigned char read[10] = {0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0};
    unsigned char data[128] = {};
    EXPECT_EQ(5, unprobed.CommandNone(tur, 6));
    EXPECT_EQ(5, unprobed.CommandRead(read, 10, data, 128));
    // exec_write() fails like the public entries when there is no scanner state, whatever the
    // operation code.
    EXPECT_EQ(5, unprobed.exec_write(read, 10, data, 128));
    EXPECT_TRUE(unprobed.has_error());
    unsigned char sense_cdb[6] = {0x03, 0, 0, 0, 14, 0};
    unsigned char sense[14] = {};
    // REQUEST SENSE works even here, because it is answered from the error the driver itself
    // holds. Reading hands the error over and clears it, so the second request finds 0 in byte 12.
    EXPECT_EQ(0, unprobed.CommandRead(sense_cdb, 6, sense, 14));
    // The sense key is the low half of byte 2 and the ASC is byte 12, which makes this 5/55.
    EXPECT_EQ(5, sense[2] & 0x0F);
    EXPECT_EQ(0x55, sense[12]);
    EXPECT_FALSE(unprobed.has_error());
    EXPECT_EQ(0, unprobed.CommandRead(sense_cdb, 6, sense, 14));
    EXPECT_EQ(0, sense[12]);
    EXPECT_EQ(-1, unprobed.VSUsbControlMsg(0, 0, 0, 0, nullptr, 0, 0));
    EXPECT_EQ(0, unprobed.Terminate());
}

} // namespace dispatch_test
