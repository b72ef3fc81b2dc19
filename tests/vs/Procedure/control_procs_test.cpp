// REQUEST SENSE, SCAN, OBJECT POSITION, GET SCANNER STATUS and STOP BATCH
// with scan-job doubles, and the caller's short blocks at every answering
// procedure.
#include <gtest/gtest.h>

#include <algorithm>

#include "vs/Command/ScanCmd.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Driver/Settings.h"
#include "vs/support/DriverFixture.h"
#include "vs/support/FakeJobs.h"
#include "vs/support/RecordingSti.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace control_procs_test {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

namespace {

// Each helper builds a raw CDB and sends it through the driver's public command calls, so a test
// follows the same path as an application. Two records tell where a command ended: Sent() lists
// what reached the scanner, and the journal in script_ lists what the scan-job doubles were asked
// to do.
class ControlProcsTest : public qortest::DriverTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first because Probe() works on the driver it prepares.
        // Forget() then drops the probe's own commands, so that Sent() starts empty in every test.
        DriverTest::SetUp();
        ASSERT_EQ(0, Probe());
        Forget();
    }
    // The CDB asks for 14 bytes whatever length is given; length only sizes the block and the
    // count passed beside it.
    Bytes RequestSense(std::size_t length = 14)
    {
        unsigned char cdb[6] = {0x03, 0, 0, 0, 14, 0};
        Bytes block(length, 0);
        EXPECT_EQ(0, driver_->CommandRead(cdb, 6, block.data(), static_cast<long>(length)));
        return block;
    }
    // Counts whole-line matches, so a test can tell one abort from two. Entries add up until
    // script_ is reassigned or its journal cleared.
    int Has(const std::string& line)
    {
        return static_cast<int>(std::count(script_.journal.begin(), script_.journal.end(), line));
    }
    // The window list is one byte for simplex and two for duplex, and CDB byte 4 carries the same
    // count. For simplex the second entry stays in the array but lies outside the length passed.
    int Scan(unsigned char first, bool duplex)
    {
        unsigned char cdb[6] = {0x1B, 0, 0, 0, static_cast<unsigned char>(duplex ? 2 : 1), 0};
        unsigned char list[2] = {first, 1};
        return driver_->CommandWrite(cdb, 6, list, duplex ? 2 : 1);
    }
    int Position(int type)
    {
        unsigned char cdb[10] = {0x31, static_cast<unsigned char>(type), 0, 0, 0, 0, 0, 0, 0, 0};
        return driver_->CommandNone(cdb, 10);
    }
    // Reads the held error directly from the driver. Going through REQUEST SENSE instead would
    // clear it and could abort the batch, upsetting the checks that follow.
    unsigned char HeldAsc()
    {
        CSenseCmd s;
        driver_->get_error(s);
        return s.additional_sense_code();
    }
    // Must stay declared before factories_, which is constructed from it. Tests reset it by
    // assignment, so the doubles keep looking at the same object.
    qortest::JobScript script_;
    qortest::FakeJobFactories factories_{script_};
};

} // namespace

TEST_F(ControlProcsTest, RequestSenseHandsOverAndClearsTheHeldError)
{
    struct Case {
        const char* name;
        bool prescan, abortable;
        bool aborted;
    } cases[] = {
        {"abortable batch", false, true, true},
        {"not abortable", false, false, false},
        {"prescan held", true, true, false},
    };
    // The held jam is handed over in all three cases; only the batch abort differs. It needs an
    // abortable job that is a scan, so the prescan stays alive although its script says abortable.
    for (const Case& c : cases) {
        script_ = qortest::JobScript{};
        script_.abortable = c.abortable;
        ASSERT_EQ(0, c.prescan ? driver_->start_prescan() : driver_->start_scan()) << c.name;
        CSenseCmd jam;
        jam.jam();
        driver_->set_error(jam);
        Forget();
        Bytes block = RequestSense();
        EXPECT_EQ(Bytes(jam.data(), jam.data() + 14), block) << c.name;
        EXPECT_EQ(c.aborted ? 1 : 0, Has("batch abort")) << c.name;
        // Nothing was sent, so the 14 bytes came from the held error and not from the scanner.
        EXPECT_TRUE(Sent().empty()) << c.name;
        // Cleared: the next REQUEST SENSE asks the scanner.
        RequestSense();
        EXPECT_EQ(Strings{"SENSE"}, Sent()) << c.name;
        driver_->abort();
    }
    // The end of an image is reported without an abort, and the error behind
    // it stays held.
    ASSERT_EQ(0, driver_->start_scan());
    // Drops entries left by the table's cases, which could otherwise be counted as aborts below.
    script_.journal.clear();
    driver_->nopaper();
    // Comes after nopaper() because it adds the image end to the error already held. The first
    // REQUEST SENSE then shows bit 0x20 in byte 2 and the count 9 in byte 6; the second shows the
    // paper error, and only that one aborts the batch.
    driver_->information_bytes(9);
    Bytes eoi = RequestSense();
    EXPECT_EQ(0x20, eoi[2] & 0x20);
    EXPECT_EQ(9, eoi[6]);
    EXPECT_EQ(0, Has("batch abort"));
    Bytes paper = RequestSense();
    EXPECT_EQ(0x3A, paper[12]);
    EXPECT_EQ(1, Has("batch abort"));
}

TEST_F(ControlProcsTest, ScannerSenseIsRepaired)
{
    // A host whose REQUEST SENSE answers key 0, ASC 3A without the valid bit,
    // error code and length; every other command succeeds with zero data,
    // but for the vendor page the probe needs: 1200 dpi, 8.5 x 14 in.
    qortest::RecordingSti host;
    // The zero fill goes first, and the single bytes are then laid over it. The length tests keep
    // those writes inside shorter buffers.
    host.respond = [](const qortest::RecordingSti::Call& c, unsigned char* buf, unsigned long len) -> long {
        if (buf != nullptr)
            std::fill(buf, buf + len, 0);
        if (!c.cdb.empty() && c.cdb[0] == 0x03 && buf != nullptr && len >= 14)
            buf[12] = 0x3A;
        if (c.cdb.size() > 2 && c.cdb[0] == 0x12 && c.cdb[2] == 0xF0 && buf != nullptr && len >= 28) {
            // Values are big-endian pairs: 0x04B0 is 1200, 0x27D8 is 10200 (8.5 x 1200) and 0x41A0
            // is 16800 (14 x 1200).
            buf[5] = buf[7] = 0x04, buf[6] = buf[8] = 0xB0; // 1200 dpi
            buf[22] = 0x27, buf[23] = 0xD8;                 // 10200 pixels wide
            buf[26] = 0x41, buf[27] = 0xA0;                 // 16800 pixels long
        }
        return 0;
    };
    // A driver of the test's own, since the fixture's is already probed against another host. It
    // is declared after host and so is destroyed before it.
    CQorDriver driver;
    tagPROBE_INFORMATION info{static_cast<long>(sizeof info), nullptr, &host, 0, 0};
    ASSERT_EQ(0, driver.Probe(&info));
    unsigned char cdb[6] = {0x03, 0, 0, 0, 14, 0};
    Bytes block(14, 0);
    ASSERT_EQ(0, driver.CommandRead(cdb, 6, block.data(), 14));
    // 0xF0 is the valid bit 0x80 plus error code 0x70. Key 0 has become 3, and the additional
    // length is 6 because 8 + 6 makes the 14 bytes; ASC 0x3A is kept as the scanner gave it.
    EXPECT_EQ((Bytes{0xF0, 0, 3, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x3A, 0}), block);
}

TEST_F(ControlProcsTest, ScanStartsJobsOrGoesToTheScanner)
{
    CSettings& s = *driver_->settings();
    // Window 0xFE starts the white job instead of a batch, and the scanner-side command keeps that
    // window number.
    EXPECT_EQ(0, Scan(0xFE, false));
    EXPECT_EQ(1, Has("white start"));
    EXPECT_EQ(0xFE, s.scan_cmd(CSettings::DIRECTION_SCANNER).data()[0]);
    EXPECT_EQ(0, Scan(0x00, true));
    EXPECT_EQ(1, Has("batch start"));
    // Starting the batch disposes of the white job left by the previous SCAN.
    EXPECT_EQ(1, Has("white deleted"));
    auto sent = Sent();
    EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "SCAN"));
    Forget();
    EXPECT_EQ(0, Scan(0xFF, false));
    EXPECT_EQ(Strings{"SCAN"}, Sent());
    // Still the one start from the duplex SCAN: window 0xFF was forwarded and started no batch.
    EXPECT_EQ(1, Has("batch start"));
}

TEST_F(ControlProcsTest, WindowListRuleOfThePrescanAndTheModelsScan)
{
    CSettings& s = *driver_->settings();
    // The application asks for automatic size.
    unsigned char set_page3[10] = {0xE5, 0, 3, 0, 0, 0, 0, 0, 0x10, 0};
    Bytes page3(16, 0);
    // Bit 0x20 of byte 6 in page 3 turns automatic size on, and it stays on for the rest of the
    // test.
    page3[6] = 0x20;
    ASSERT_EQ(0, driver_->CommandWrite(set_page3, 10, page3.data(), 16));
    for (bool platen : {false, true}) {
        unsigned char set_page2[10] = {0xE5, 0, 2, 0, 0, 0, 0, 0, 0x10, 0};
        Bytes page2(16, 0);
        page2[6] = platen ? 0x10 : 0;
        ASSERT_EQ(0, driver_->CommandWrite(set_page2, 10, page2.data(), 16));
        CScanCmd simplex;
        simplex.Duplex(false);
        ASSERT_EQ(0, driver_->Prescan(simplex));
        EXPECT_FALSE(s.duplex_from_application()) << platen;
        // With automatic size, a simplex prescan is widened to duplex on the scanner side unless
        // the platen bit is set; the application side stays simplex in both passes.
        EXPECT_EQ(!platen, s.duplex_from_scanner()) << platen;
        driver_->abort();
    }
    // The model's SCAN override keeps the command as the application sent it.
    ASSERT_EQ(0, Scan(0x00, false));
    EXPECT_FALSE(s.duplex_from_scanner());
    EXPECT_NE(std::string::npos, Log().find("CScanStartTamor::change()"));
}

TEST_F(ControlProcsTest, ObjectPositionByTypeAndScanningState)
{
    struct Case {
        const char* name;
        int type;
        bool scanning;
        bool paper;
        // -1 means the return value is not compared, which is used for the cases where the command
        // goes on to the scanner.
        int result;
        unsigned char asc; // held sense after a 5
        bool sent;
        bool aborted;
    } cases[] = {
        {"medium, not scanning", 1, false, true, -1, 0, true, false},
        {"medium, paper", 1, true, true, 0, 0, false, false},
        {"medium, no paper", 1, true, false, 5, 0x3A, false, false},
        {"reject, scanning", 4, true, true, -1, 0, true, true},
        {"reject, not scanning", 4, false, true, -1, 0, true, false},
        {"abort, scanning", 0, true, true, 0, 0, false, true},
        {"abort, not scanning", 0, false, true, -1, 0, true, false},
        {"other, scanning", 2, true, true, 5, 0x2C, false, false},
        {"other, not scanning", 2, false, true, -1, 0, true, false},
    };
    for (const Case& c : cases) {
        script_ = qortest::JobScript{};
        script_.scanning = c.scanning;
        script_.paper = c.paper;
        // A batch job exists in every case, even the "not scanning" ones; script_.scanning decides
        // what that job reports.
        ASSERT_EQ(0, driver_->start_scan());
        Forget();
        int r = Position(c.type);
        if (c.result >= 0) {
            EXPECT_EQ(c.result, r) << c.name;
        }
        if (c.result == 5) {
            EXPECT_EQ(c.asc, HeldAsc()) << c.name;
        }
        EXPECT_EQ(c.sent, !Sent().empty()) << c.name;
        // Checked before the clean-up abort() below, which is not part of the case. Reject while
        // scanning is the one case that both aborts the batch and is forwarded.
        EXPECT_EQ(c.aborted ? 1 : 0, Has("batch abort")) << c.name;
        driver_->abort();
    }
}

TEST_F(ControlProcsTest, DoubleFeedIsHiddenUnderRapidRecovery)
{
    for (bool rapid : {true, false}) {
        unsigned char set_page0[10] = {0xE5, 0, 0, 0, 0, 0, 0, 0, 0x10, 0};
        Bytes page0(16, 0);
        page0[5] = rapid ? 0x10 : 0;
        ASSERT_EQ(0, driver_->CommandWrite(set_page0, 10, page0.data(), 16));
        script_ = qortest::JobScript{};
        script_.paper_result = 5;
        ASSERT_EQ(0, driver_->start_scan());
        CSenseCmd feed;
        feed.doublefeed();
        driver_->set_error(feed);
        // The job reports 5 in both passes with a double feed held. Bit 0x10 of page 0 byte 5
        // turns that answer into 0; without it the 5 reaches the caller.
        EXPECT_EQ(rapid ? 0 : 5, Position(1)) << rapid;
        driver_->abort();
    }
}

TEST_F(ControlProcsTest, ScannerStatusAndStopBatch)
{
    unsigned char status_cdb[6] = {0xC5, 0, 0, 0, 8, 0};
    Bytes status(8, 0x11);
    EXPECT_EQ(0, driver_->CommandRead(status_cdb, 6, status.data(), 8));
    // With no scan running, only bit 0x40 is set in the first byte: 0x11 becomes 0x51 and the
    // other seven bytes keep their fill. Sent() below lists only D8, so the driver answered this
    // itself.
    EXPECT_EQ((Bytes{0x51, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}), status);
    unsigned char stop[6] = {0xD8, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, driver_->CommandNone(stop, 6));
    EXPECT_EQ(Strings{"D8"}, Sent());

    ASSERT_EQ(0, driver_->start_scan());
    Forget();
    script_.buffered = 3;
    for (long error : {1L, 0L}) {
        script_.error = error;
        // Prefilled with 0x40 so that the pass without an error proves the bit is cleared, not
        // merely left unset. Byte 1 reports the buffered count, here 3.
        Bytes busy(8, 0x40);
        EXPECT_EQ(0, driver_->CommandRead(status_cdb, 6, busy.data(), 8));
        EXPECT_EQ(error ? 0x40 : 0x00, busy[0]);
        EXPECT_EQ(3, busy[1]);
    }
    EXPECT_EQ(0, driver_->CommandNone(stop, 6));
    // While a batch runs, STOP BATCH goes to the job and not to the scanner.
    EXPECT_EQ(1, Has("batch stopbatch"));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ControlProcsTest, ShortCallerBlocksGetTheirPart)
{
    ASSERT_EQ(0, driver_->start_scan());
    struct Case {
        const char* name;
        Bytes cdb;
        // The size the CDB itself asks for, such as bytes 6 to 8 of the gamma table's CDB: 0, 1, 0
        // is 256. The short read leaves the CDB alone and reduces only the length passed beside
        // it.
        std::size_t full;
        std::size_t short_length;
    } cases[] = {
        {"GET WINDOW", {0x25, 1, 0, 0, 0, 1, 0, 0, 52, 0}, 52, 10},
        {"GET SCAN MODE", {0xD5, 0, 0x32, 0, 20, 0}, 20, 5},
        {"GET SCAN PARAMETER", {0xE4, 0, 4, 0, 0, 1, 0, 0, 16, 0}, 16, 3},
        {"GET SCANNER STATUS", {0xC5, 0, 0, 0, 8, 0}, 8, 1},
        {"complete information", {0x28, 0, 0xA8, 0, 0, 0, 0, 0, 1, 0}, 1, 1},
        {"user data", {0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0}, 128, 7},
        {"batch information", {0x28, 0, 0x8C, 0, 0, 0x99, 0, 0, 0x80, 0}, 128, 4},
        {"gamma table", {0x28, 0, 0x03, 0, 0x82, 0, 0, 1, 0, 0}, 256, 10},
        {"held sense", {0x03, 0, 0, 0, 14, 0}, 14, 8},
    };
    for (const Case& c : cases) {
        Bytes cdb = c.cdb;
        long cdblen = static_cast<long>(cdb.size());
        if (c.cdb[0] == 0x03)
            driver_->nopaper();
        Bytes full(c.full, 0);
        ASSERT_EQ(0, driver_->CommandRead(cdb.data(), cdblen, full.data(), static_cast<long>(c.full))) << c.name;
        // Held again because the full read has just cleared it; without this the short read would
        // not be answered from the same error.
        if (c.cdb[0] == 0x03)
            driver_->nopaper();
        // An exact-size heap block: the sanitizer reports any write past it.
        Bytes part(c.short_length, 0);
        ASSERT_EQ(0, driver_->CommandRead(cdb.data(), cdblen, part.data(), static_cast<long>(c.short_length)))
            << c.name;
        EXPECT_EQ(Bytes(full.begin(), full.begin() + static_cast<long>(c.short_length)), part) << c.name;
        // No block at all: nothing is written (a forwarded command may fail).
        driver_->CommandRead(cdb.data(), cdblen, nullptr, 0);
        // Keeps an error left by one command from reaching the next case.
        driver_->error_clear();
    }
}

TEST_F(ControlProcsTest, WirelessBitOnlyInsideTheCallersBlock)
{
    // The wireless bit lives in byte 32, so a 33-byte block is the shortest that holds it. With 20
    // bytes the command must still succeed, and setting the bit would write past the block.
    for (unsigned char length : {20, 33}) {
        unsigned char vpd[6] = {0x12, 1, 0xF0, 0, length, 0};
        Bytes answer(length, 0);
        ASSERT_EQ(0, driver_->CommandRead(vpd, 6, answer.data(), length)) << int(length);
        if (length > 32) {
            EXPECT_EQ(0x10, answer[32] & 0x10);
        }
    }
}

} // namespace control_procs_test
