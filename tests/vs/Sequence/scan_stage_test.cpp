// The scan stage against the scanner emulator, run on the test's own thread
// into a queue that never blocks (and without page control): the messages
// it posts, the commands the scanner receives, the READ lengths and
// residues of image data, the scanner's faults, abort and stop, and the
// page information with the eject and paper-length handshake.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "IVS.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Driver/Ledgra.h"
#include "vs/Image/Img.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"
#include "vs/Scan/ScanJobs.h"
#include "vs/QorVSLinuxClass/VSError.h"
#include "vs/Sequence/PollClock.h"
#include "vs/Sequence/ScanSequence.h"
#include "vs/Sequence/SequenceCtrl.h"
#include "vs/support/ScanSetup.h"
#include "vs/support/SenseText.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace scan_stage_test {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using qortest::ScanSetup;
using scanemu::FaultKind;
using scanemu::FaultTrigger;

namespace {

// A clock that moves one second at every pause of a poll.
std::atomic<long long> g_now{0};
long long FakeNow() { return g_now; }
void FakePause() { g_now += 1000; }

std::string Hex2(long v)
{
    char t[8];
    std::snprintf(t, sizeof t, "%02X", static_cast<unsigned>(v));
    return t;
}

// The messages of one image with its information as the model's hook posts
// them (one piece of data).
Strings Page(int side)
{
    return {"page " + std::to_string(side),
            "image",
            "data",
            "/image",
            "info",
            "80/00",
            "80/01",
            "9B/00",
            "A1/00 eject",
            "80/04",
            "/info",
            "/page"};
}

// The commands of one image and its information, from the first image READ.
Strings ImageCommands()
{
    return {"READ 00/00", "SENSE", "READ 80/00", "READ 80/01", "READ 9B/00", "READ A1/00", "READ 80/04", "C4"};
}

// The images of a sheet that never came: the scanner reports no paper.
const Strings kNoMoreSheet = {"page 0", "image", "error 3/3A/00", "/batch"};

Strings operator+(Strings a, const Strings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ScanStageTest : public qortest::DriverTest {
protected:
    void TearDown() override
    {
        SetPollClockForTest(nullptr, nullptr);
        DriverTest::TearDown();
    }

    void Prepare(scanemu::Scenario s, const ScanSetup& setup = ScanSetup{})
    {
        ctrl_.reset();
        driver_.reset();
        ASSERT_EQ(0, Probe(std::move(s)));
        qortest::Configure(*driver_, setup);
        qortest::StoreScan(*driver_, setup.duplex);
        ctrl_.reset(new CSequenceCtrl(driver_.get(), nullptr));
        Forget();
    }
    // Runs the stage (with the model's hook, or none) to the end of its batch.
    void Run(bool with_hook = true)
    {
        std::unique_ptr<IScanSequence> stage;
        if (with_hook)
            stage.reset(CreateScanSequence(driver_.get(), ctrl_.get(), queue_));
        else
            stage.reset(new CScanSequence(queue_, driver_.get(), ctrl_.get(), nullptr));
        ASSERT_TRUE(stage);
        stage->proc();
        while (queue_.size() > 0) {
            std::unique_ptr<CMsg> owned;
            queue_.pop(owned);
            CMsg* msg = owned.get();
            messages_.push_back(Describe(msg));
            if (msg->type() == MSG_ERROR) {
                CSenseCmd sense(static_cast<CErrorMsg*>(msg)->sense());
                codes_.push_back(sense2vserror(sense));
            }
            if (msg->type() == MSG_IMAGE) {
                const Qor::tagIMAGEINFO* info = *static_cast<CImgMsg*>(msg)->img();
                sizes_.push_back(info->tImageSize);
                // The piece's room beyond the bytes that came reads 0.
                for (unsigned long i = info->tImageSize; i < room_ && info->lpImage != nullptr; ++i)
                    if (info->lpImage[i] != 0) {
                        ADD_FAILURE() << "byte " << i << " of the piece's room is not 0";
                        break;
                    }
            }
        }
        EXPECT_TRUE(scanner_->core.Anomalies().empty()) << scanner_->core.Anomalies().front();
    }
    static std::string Describe(CMsg* msg)
    {
        switch (msg->type()) {
        case MSG_START_BATCH: return "batch";
        case MSG_START_PAGE: return "page " + std::to_string(static_cast<CStartPageMsg*>(msg)->side());
        case MSG_START_IMAGE: return "image";
        case MSG_IMAGE: return "data";
        case MSG_END_IMAGE: return "/image";
        case MSG_START_INFO: return "info";
        case MSG_INFO: {
            auto* read = static_cast<CStreamCmd*>(static_cast<CInfoMsg*>(msg)->cmd());
            std::string text = Hex2(read->transfer_data_type()) + "/" + Hex2(read->transfer_identification());
            if (read->transfer_data_type() == CStreamCmd::TYPE_EJECT)
                text += read->eject() ? " eject" : "";
            return text;
        }
        case MSG_END_INFO: return "/info";
        case MSG_END_PAGE: return "/page";
        case MSG_ERROR:
            return (is_page_error(msg) ? "page error " : "error ") +
                   qortest::SenseText(static_cast<CErrorMsg*>(msg)->sense());
        case MSG_END_BATCH: return "/batch";
        }
        return "?";
    }
    long Count(const std::string& command)
    {
        long n = 0;
        for (const std::string& c : Sent())
            n += c == command;
        return n;
    }

    CQorMsgQueue queue_;
    std::unique_ptr<CSequenceCtrl> ctrl_;
    Strings messages_;
    std::vector<long> codes_; // the device library's code of each error posted
    std::vector<unsigned long> sizes_;
    unsigned long room_ = 0; // of the image pieces, when their tails are checked
};

// Leaves a used, dirty buffer of size bytes in the page pool, for the next
// buffer of that size.
void DirtyPoolBlock(unsigned long size)
{
    unsigned char* block = Qor::LLiPm::AllocImgBuffer(size, false);
    ASSERT_NE(nullptr, block);
    std::memset(block, 0xAB, size);
    Qor::LLiPm::FreeImgBuffer(block);
}

} // namespace

TEST_F(ScanStageTest, SimplexBatchWithScanAhead)
{
    Prepare(qortest::SmallSheets(2));
    Run();
    EXPECT_EQ((Strings{"batch"} + Page(0) + Page(0) + kNoMoreSheet), messages_);
    // One SCAN for the batch; the scanner feeds the sheets; the third image
    // READ finds no paper; ABORT and the panel READ end every batch.
    EXPECT_EQ((Strings{"OBJECT POSITION 1", "SCAN", "READ 84/00"} + ImageCommands() + Strings{"READ 84/00"} +
               ImageCommands() + Strings{"READ 84/00", "READ 00/00", "SENSE", "OBJECT POSITION 0", "READ 84/00"}),
              Sent());
    EXPECT_EQ(2, ctrl_->paper_count());
}

// A scanner that sets byte 2's bits besides the key and the incorrect
// length (4, 6 and 7) in every sense block, the end of each image's among
// them: those bits are its own to set, and its batch is a clean one, each
// image ended by its incorrect-length sense, the last by no paper.
TEST_F(ScanStageTest, SenseBitsOfNoMeaningEndImagesAsAnyOther)
{
    scanemu::Scenario s = qortest::SmallSheets(2);
    s.sense_bits = scanemu::Scenario::kSenseFreeBits;
    Prepare(s);
    Run();
    EXPECT_EQ((Strings{"batch"} + Page(0) + Page(0) + kNoMoreSheet), messages_);
}

TEST_F(ScanStageTest, DuplexSheetsGiveFrontAndBackImages)
{
    ScanSetup setup;
    setup.duplex = true;
    Prepare(qortest::SmallSheets(2, true), setup);
    Run();
    EXPECT_EQ((Strings{"batch"} + Page(0) + Page(1) + Page(0) + Page(1) + kNoMoreSheet), messages_);
    EXPECT_EQ(4, ctrl_->paper_count());
    EXPECT_EQ(2, ctrl_->images_per_slot());
}

TEST_F(ScanStageTest, WithoutScanAheadABatchIsOneSheet)
{
    ScanSetup setup;
    setup.scanahead = false;
    Prepare(qortest::SmallSheets(3), setup);
    Run();
    EXPECT_EQ((Strings{"batch"} + Page(0) + Strings{"error 5/3A/00", "/batch"}), messages_);
    EXPECT_EQ((Strings{"OBJECT POSITION 1", "OBJECT POSITION 1", "SCAN", "READ 84/00"} + ImageCommands() +
               Strings{"OBJECT POSITION 0", "READ 84/00"}),
              Sent());
}

TEST_F(ScanStageTest, SimplexAbove400DpiFeedsAndScansEverySheet)
{
    ScanSetup setup;
    setup.dpi = 401;
    setup.width = 600;
    setup.length = 600;
    Prepare(qortest::SmallSheets(3), setup);
    ASSERT_EQ(0, send_cmds(driver_.get()));
    // The scanner got page 2 without the batch bit; the application's copy keeps it.
    EXPECT_EQ(0, scanner_->core.ScanParameter(2)[6] & 0x40);
    EXPECT_TRUE(driver_->settings()->scanahead_off_from_scanner());
    EXPECT_FALSE(driver_->settings()->scanahead_off_from_application());
    Forget();
    Run();
    EXPECT_EQ((Strings{"batch"} + Page(0) + Page(0) + Page(0) + Strings{"error 3/3A/00", "/batch"}), messages_);
    // The load before the first sheet, one per sheet (the first finds it
    // loaded), and the one that finds the feeder empty.
    EXPECT_EQ(5, Count("OBJECT POSITION 1"));
    EXPECT_EQ(3, Count("SCAN"));
}

TEST_F(ScanStageTest, StartCommandsOnlyAbove400Dpi)
{
    ASSERT_EQ(0, Probe());
    for (int dpi : {400, 401}) {
        ScanSetup setup;
        setup.dpi = dpi;
        qortest::Configure(*driver_, setup);
        Forget();
        ASSERT_EQ(0, send_cmds(driver_.get()));
        EXPECT_EQ(dpi > 400 ? Strings{"SET PARAM 02/0"} : Strings{}, Sent()) << dpi;
    }
}

TEST_F(ScanStageTest, ScannerFaultsEndTheBatchWithTheirSense)
{
    struct Case {
        const char* name;
        FaultKind kind;
        const char* sense;
    } cases[] = {
        {"jam", FaultKind::Jam, "3/80/00"},
        {"double feed", FaultKind::DoubleFeed, "3/81/01"},
        {"cover open", FaultKind::CoverOpen, "3/80/01"},
    };
    for (const Case& c : cases) {
        scanemu::Scenario s = qortest::SmallSheets(3);
        s.sheets[1].fault.kind = c.kind;
        Prepare(s);
        Run();
        EXPECT_EQ((Strings{"batch"} + Page(0) + Strings{"page 0", "image", std::string("error ") + c.sense, "/batch"}),
                  messages_)
            << c.name;
        Strings sent = Sent();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ((Strings{"OBJECT POSITION 0", "READ 84/00"}), Strings(sent.end() - 2, sent.end())) << c.name;
        messages_.clear();
    }
}

TEST_F(ScanStageTest, EmptyFeederEndsAtOnce)
{
    Prepare(qortest::SmallSheets(0));
    Run();
    EXPECT_EQ((Strings{"batch", "error 3/3A/00", "/batch"}), messages_);
    EXPECT_EQ((Strings{"OBJECT POSITION 1", "SENSE", "OBJECT POSITION 0", "READ 84/00"}), Sent());
}

TEST_F(ScanStageTest, FailedScanStillAttemptsItsSheet)
{
    scanemu::Scenario s = qortest::SmallSheets(2);
    scanemu::FailRule rule;
    rule.match.opcode = 0x1B;
    rule.sense = scanemu::sense::kJam;
    s.fails.push_back(rule);
    Prepare(s);
    Run();
    // The image READ then finds no scan running (5/2C/00): reported as no paper.
    EXPECT_EQ((Strings{"batch", "error 3/80/00", "page 0", "image", "error 5/3A/00", "/batch"}), messages_);
    EXPECT_EQ((Strings{"OBJECT POSITION 1", "SCAN", "SENSE", "READ 84/00", "READ 00/00", "SENSE", "OBJECT POSITION 0",
                       "READ 84/00"}),
              Sent());
}

TEST_F(ScanStageTest, AFaultTheScannerCannotExplainIsALinkFaultNeverMemory)
{
    // The error that ends the batch, and the device library's code for it.
    // A command that fails while the scanner has no error to report (the
    // link lost it), or whose REQUEST SENSE fails too, is an input/output
    // error; out of memory only when memory ran out, in the scanner (its
    // sense 5/55/00) or in the library (an image buffer).
    const scanemu::CommandMatch image_read = [] {
        scanemu::CommandMatch m;
        m.opcode = 0x28;
        m.type = 0x00;
        return m;
    }();
    const scanemu::CommandMatch scan = [] {
        scanemu::CommandMatch m;
        m.opcode = 0x1B;
        return m;
    }();
    const scanemu::CommandMatch request_sense = [] {
        scanemu::CommandMatch m;
        m.opcode = 0x03;
        return m;
    }();
    struct Case {
        const char* name;
        std::vector<scanemu::FailRule> fails;
        bool fail_allocation;
        const char* sense;
        long code;
    } cases[] = {
        {"image READ fails, the scanner holds no error",
         {{image_read, scanemu::sense::Make(0, 0x00, 0x00)}},
         false,
         "B/08/00",
         VS2_HARDERROR},
        {"SCAN fails and so does its REQUEST SENSE",
         {{scan, scanemu::sense::kJam}, {request_sense, scanemu::sense::kHardware}},
         false,
         "B/08/00",
         VS2_HARDERROR},
        {"the scanner is out of memory",
         {{image_read, scanemu::sense::Make(5, 0x55, 0x00)}},
         false,
         "5/55/00",
         VS2_NOMEM},
        {"the image buffer cannot be allocated", {}, true, "5/55/00", VS2_NOMEM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scanemu::Scenario s = qortest::SmallSheets(1);
        s.fails = c.fails;
        Prepare(s);
        messages_.clear();
        codes_.clear();
        if (c.fail_allocation)
            Qor::LLiPm::ImgFailAllocationForTest(1);
        Run();
        Qor::LLiPm::ImgFailAllocationForTest(0);
        // The first error, of the page or of the batch.
        const auto first = std::find_if(messages_.begin(), messages_.end(), [](const std::string& m) {
            return m.rfind("error ", 0) == 0 || m.rfind("page error ", 0) == 0;
        });
        ASSERT_NE(messages_.end(), first);
        EXPECT_EQ(c.sense, first->substr(first->rfind(' ') + 1));
        ASSERT_FALSE(codes_.empty());
        EXPECT_EQ(c.code, codes_.front());
    }
}

// Image READs that fail from sheet 2 on (on the link, or refused by the
// scanner), the READs of the rest of its image too, so that the library
// must end the batch there.  The scanner has drawn in sheets behind sheet
// 2, as many as it feeds ahead and the hopper holds: the ABORT ejects them
// unread, so each is told as a failed page at its place, with the error
// that ends the batch.  The count comes from the scanner's batch
// information and is believed up to sixteen sheets, more than any paper
// path holds; it is asked again when it is refused or lies beyond that (a
// garbled word), and one that never comes, or never makes sense, is taken
// at two sheets, what the family's paper path holds behind a sheet, never
// as none.
TEST_F(ScanStageTest, ABatchTheLibraryEndsTellsEverySideDrawnIn)
{
    scanemu::CommandMatch from_sheet_two;
    from_sheet_two.opcode = 0x28;
    from_sheet_two.type = 0x00;
    from_sheet_two.occurrence = 2;
    from_sheet_two.times = 0;
    scanemu::CommandMatch batch_information;
    batch_information.opcode = 0x28;
    batch_information.type = 0x8C;
    batch_information.qualifier = 0x99;
    scanemu::CommandMatch every_batch_information = batch_information;
    every_batch_information.times = 0;
    struct Fault {
        const char* name;
        scanemu::Sense sense;
        const char* told;
    } faults[] = {
        {"on the link", scanemu::sense::Make(0, 0x00, 0x00), "B/08/00"}, // the scanner holds no error
        {"refused by the scanner", scanemu::sense::Make(5, 0x24, 0x00), "5/24/00"},
    };
    struct Count {
        const char* name;
        int sheets;
        int ahead; // sheets the scanner feeds ahead of the one it reads
        std::vector<scanemu::FailRule> fails;
        std::vector<scanemu::ReplyRule> replies;
        int behind;
    } counts[] = {
        {"the scanner's count, the hopper's last sheet", 3, 2, {}, {}, 1},
        {"the scanner counts two", 4, 2, {}, {}, 2},
        {"the scanner counts three", 5, 3, {}, {}, 3},
        {"the scanner counts four", 6, 4, {}, {}, 4},
        {"the scanner counts sixteen", 18, 16, {}, {}, 16},
        {"the scanner counts seventeen, more than any paper path holds", 19, 17, {}, {}, 2},
        {"refused once", 3, 2, {{batch_information, scanemu::sense::kHardware}}, {}, 1},
        {"refused at every ask", 3, 2, {{every_batch_information, scanemu::sense::kHardware}}, {}, 2},
        {"garbled once", 3, 2, {}, {{batch_information, scanemu::ReplyKind::Garbage, -1, {}}}, 1},
        {"garbled at every ask, far beyond",
         3,
         2,
         {},
         {{every_batch_information, scanemu::ReplyKind::Garbage, -1, {}}},
         2},
    };
    for (const Fault& f : faults)
        for (const Count& c : counts) {
            SCOPED_TRACE(std::string(f.name) + ", " + c.name);
            scanemu::Scenario s = qortest::SmallSheets(c.sheets);
            s.ahead = c.ahead;
            s.fails = c.fails;
            s.fails.push_back({from_sheet_two, f.sense});
            s.replies = c.replies;
            Prepare(s);
            messages_.clear();
            Run();
            const std::string told = std::string("page error ") + f.told;
            Strings want = Strings{"batch"} + Page(0) + Strings{"page 0", "image", told};
            for (int side = 1; side < c.behind; ++side)
                want = want + Strings{"page 0", told};
            want = want + Strings{"page 0", std::string("error ") + f.told, "/batch"};
            EXPECT_EQ(want, messages_);
        }
}

// An aborted batch (the abort also opens the page control, so the stage
// meets it at its next sheet) feeds no sheet and starts no scan: the
// scanner draws nothing in only to eject it.
TEST_F(ScanStageTest, AbortBeforeASheetFeedsAndReadsNothing)
{
    struct Case {
        const char* name;
        long dpi;
        bool scanahead; // the application's
    };
    for (const Case& c : {Case{"scan-ahead", 300, true}, Case{"scan-ahead off above 400 dpi", 401, true},
                          Case{"without scan-ahead", 300, false}}) {
        SCOPED_TRACE(c.name);
        ScanSetup setup;
        setup.dpi = c.dpi;
        setup.width = 600;
        setup.length = 600;
        setup.scanahead = c.scanahead;
        Prepare(qortest::SmallSheets(2), setup);
        ASSERT_EQ(0, send_cmds(driver_.get()));
        Forget();
        ctrl_->abort();
        messages_.clear();
        Run();
        EXPECT_EQ((Strings{"batch", "error 5/3A/00", "/batch"}), messages_);
        EXPECT_EQ((Strings{"OBJECT POSITION 0", "OBJECT POSITION 0", "READ 84/00"}), Sent());
        EXPECT_EQ(0, scanner_->core.GetCounters().sheets_fed);
    }
}

TEST_F(ScanStageTest, StopBatch)
{
    // With scan-ahead the scanner has fed three sheets (one and two ahead):
    // STOP BATCH goes before each, and all three are read.
    ScanSetup setup;
    Prepare(qortest::SmallSheets(5));
    ctrl_->stopbatch();
    Run();
    EXPECT_EQ((Strings{"batch"} + Page(0) + Page(0) + Page(0) + kNoMoreSheet), messages_);
    EXPECT_EQ(4, Count("D8"));
    EXPECT_EQ(1, Count("READ 84/00")); // only the one at the end

    // Without scan-ahead the fed sheet is not read.
    setup.scanahead = false;
    Prepare(qortest::SmallSheets(5), setup);
    ctrl_->stopbatch();
    messages_.clear();
    Run();
    EXPECT_EQ((Strings{"batch", "error 5/3A/00", "/batch"}), messages_);
    EXPECT_EQ(1, Count("D8"));
    EXPECT_EQ(0, Count("READ 00/00"));
}

TEST_F(ScanStageTest, ImageReadLengthsAndResidues)
{
    // Raw colour data instead of JPEG (the scanner's window set straight),
    // so that the stream's length is known: pieces have room for
    // 2048 x 500 x 3 bytes and are read with READs of at most 0x100000.
    const long kPiece = 2048L * 500 * 3;
    struct Case {
        const char* name;
        long width, length; // window units at 300 dpi
        std::vector<unsigned long> sizes;
        std::vector<long> reads;
    } cases[] = {
        // 600 x 600 x 3 = 1,080,000 bytes: the second READ ends the image.
        {"shorter than a piece", 2400, 2400, {1080000}, {0x100000, 0x100000}},
        // 1024 x 1000 x 3 = 3,072,000 bytes fill one piece exactly; the next
        // piece's first READ ends the image with nothing: a last piece of size 0.
        {"exactly one piece",
         4096,
         4000,
         {static_cast<unsigned long>(kPiece), 0},
         {0x100000, 0x100000, kPiece - 0x200000, 0x100000}},
    };
    for (const Case& c : cases) {
        scanemu::Scenario s = qortest::SmallSheets(1);
        s.sheets[0].width_mm = 100;
        s.sheets[0].length_mm = 100;
        ScanSetup setup;
        setup.mode = qortest::COLOUR;
        setup.dpi = 300;
        setup.width = c.width;
        setup.length = c.length;
        setup.scanahead = false;
        Prepare(s, setup);
        std::vector<unsigned char> raw = qortest::WindowBlock(setup, 0);
        unsigned char set_window[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
        ASSERT_EQ(0, driver_->exec_write(set_window, 10, raw.data(), 52));
        Forget();
        sizes_.clear();
        // The piece's buffer is not cleared before its READs, and is a
        // block used before: what the READs did not fill must still read 0.
        DirtyPoolBlock(kPiece);
        room_ = kPiece;
        Run();
        room_ = 0;
        EXPECT_EQ(c.sizes, sizes_) << c.name;
        std::vector<long> reads;
        for (const auto& r : Records())
            if (r.cdb[0] == 0x28 && r.cdb[2] == 0)
                reads.push_back((long(r.cdb[6]) << 16) | (r.cdb[7] << 8) | r.cdb[8]);
        EXPECT_EQ(c.reads, reads) << c.name;
    }
}

TEST_F(ScanStageTest, ShortTransferFailsThePageAndLeaksNoOldBytes)
{
    // Pool blocks of the piece's size are left holding a pattern: a page
    // that reuses them must never show it (Run checks every piece's room).
    {
        std::vector<Qor::LLiPm::CImg> old(4);
        for (Qor::LLiPm::CImg& img : old) {
            ASSERT_TRUE(img.createImg(2048, 500, 8, 1, 0));
            const Qor::tagIMAGEINFO* info = img;
            std::memset(info->lpImage, 0x5A, info->tImageSize);
        }
    }
    // The second image READ delivers half of what the scanner reports sent.
    // That page fails once its sheet has ended as usual (the READ ended
    // the image); the batch goes on with the third sheet.
    scanemu::Scenario s = qortest::SmallSheets(3);
    scanemu::ReplyRule rule;
    rule.match.opcode = 0x28;
    rule.match.type = 0;
    rule.match.occurrence = 2;
    rule.kind = scanemu::ReplyKind::Short;
    s.replies.push_back(rule);
    Prepare(s);
    Run();
    const Strings failed = {"page 0", "image",       "info",  "80/00", "80/01",
                            "9B/00",  "A1/00 eject", "80/04", "/info", "page error B/4B/00"};
    EXPECT_EQ((Strings{"batch"} + Page(0) + failed + Page(0) + kNoMoreSheet), messages_);
}

TEST_F(ScanStageTest, ResidueIsTakenWithinItsRead)
{
    // A scanner that reports a residue larger than the READ, or a negative
    // one: the piece never gets a size below 0 or beyond its buffer.
    constexpr unsigned long kNoPiece = ~0UL;
    struct Case {
        const char* name;
        uint32_t residue;
        unsigned long size;
    } cases[] = {
        // Nothing arrived while the scanner reports all sent: no piece.
        {"beyond the READ", 0x7FFFFFFF, 0},
        {"negative", 0xFFFFFFFF, kNoPiece},
    };
    // The image itself is never read: its eject never comes.
    SetPollClockForTest(&FakeNow, &FakePause);
    for (const Case& c : cases) {
        scanemu::Scenario s = qortest::SmallSheets(1);
        scanemu::FailRule rule;
        rule.match.opcode = 0x28;
        rule.match.type = 0;
        rule.sense = scanemu::Sense{0, 0, 0, true, c.residue};
        s.fails.push_back(rule);
        Prepare(s);
        sizes_.clear();
        Run();
        EXPECT_EQ(c.size == kNoPiece ? std::vector<unsigned long>{} : std::vector<unsigned long>{c.size}, sizes_)
            << c.name;
    }
}

TEST_F(ScanStageTest, AgentHookSeesTheBatch)
{
    fs::copy_file(fs::path(QOR_TESTLIB_DIR) / "hubrel" / "libHubrel.so", fs::current_path() / "libHubrel.so",
                  fs::copy_options::overwrite_existing);
    struct Case {
        const char* name;
        int jam_sheet; // 0: none
        long pages, result;
    } cases[] = {
        {"normal end", 0, 2, 0},
        {"jam on the second sheet", 2, 1, 7},
    };
    for (const Case& c : cases) {
        scanemu::Scenario s = qortest::SmallSheets(2);
        if (c.jam_sheet)
            s.sheets[c.jam_sheet - 1].fault.kind = FaultKind::Jam;
        Prepare(s);
        ASSERT_NE(nullptr, driver_->ledgra());
        Run();
        const tagSCAN_HISTORY_TABLE& t = driver_->ledgra()->table();
        EXPECT_EQ(c.pages, t.ScanHistoryPageCount) << c.name;
        EXPECT_EQ(c.result, t.ScanHistoryResult) << c.name;
        EXPECT_NE('\0', t.ScanHistoryDate[0]) << c.name;
        messages_.clear();
    }
    fs::remove(fs::current_path() / "libHubrel.so");
}

TEST_F(ScanStageTest, PageInformationEnds)
{
    SetPollClockForTest(&FakeNow, &FakePause);
    struct Case {
        const char* name;
        scanemu::Scenario scenario;
        bool internal_error;
        Strings info; // the messages after "info" of the first image
        long eject_reads, length_reads;
        bool discard;
    } cases[] = {
        {"paper length refused",
         [] {
             scanemu::Scenario s = qortest::SmallSheets(1);
             s.length_refused = true;
             return s;
         }(),
         false,
         {"80/00", "80/01", "9B/00", "A1/00 eject", "80/04", "/info", "/page"},
         1,
         1,
         true},
        {"paper length known after polls",
         [] {
             scanemu::Scenario s = qortest::SmallSheets(1);
             s.length_polls = 3;
             return s;
         }(),
         false,
         {"80/00", "80/01", "9B/00", "A1/00 eject", "80/04", "/info", "/page"},
         1,
         4,
         true},
        {"double feed as sense",
         [] {
             scanemu::Scenario s = qortest::SmallSheets(1);
             s.sheets[0].fault = {FaultKind::DoubleFeed, FaultTrigger::Eject};
             return s;
         }(),
         false,
         {"80/00", "80/01", "9B/00", "A1/00 eject", "error 3/81/01", "/batch"},
         1,
         0,
         false},
        {"double feed in the eject data",
         [] {
             scanemu::Scenario s = qortest::SmallSheets(1);
             s.sheets[0].fault.kind = FaultKind::DoubleFeedEject;
             return s;
         }(),
         false,
         {"80/00", "80/01", "9B/00", "A1/00 eject", "error 3/81/01", "/batch"},
         1,
         0,
         false},
        {"eject never comes",
         [] {
             scanemu::Scenario s = qortest::SmallSheets(1);
             s.eject_polls = 1000000;
             return s;
         }(),
         false,
         {"80/00", "80/01", "9B/00", "error 3/80/00", "/batch"},
         122,
         0,
         false},
        {"eject missing while another stage failed",
         [] {
             scanemu::Scenario s = qortest::SmallSheets(1);
             s.eject_polls = 1000000;
             return s;
         }(),
         true,
         {"80/00", "80/01", "9B/00", "error 3/80/00", "/batch"},
         1,
         0,
         false},
    };
    for (const Case& c : cases) {
        g_now = 0;
        Prepare(c.scenario);
        if (c.internal_error)
            ctrl_->internal_error();
        messages_.clear();
        Run();
        Strings head = {"batch", "page 0", "image", "data", "/image", "info"};
        ASSERT_GE(messages_.size(), head.size() + c.info.size()) << c.name;
        EXPECT_EQ(head, Strings(messages_.begin(), messages_.begin() + 6)) << c.name;
        EXPECT_EQ(c.info, Strings(messages_.begin() + 6, messages_.begin() + 6 + c.info.size())) << c.name;
        EXPECT_EQ(c.eject_reads, Count("READ A1/00")) << c.name;
        EXPECT_EQ(c.length_reads, Count("READ 80/04")) << c.name;
        EXPECT_EQ(c.discard, Count("C4") == 1) << c.name;
    }
}

// Eject answers with bits set besides eject done and double feed, which
// mean nothing: a scanner that sets the same ones in every answer scans as
// one that sets none.  Its first answer is asked again at once, and once it
// came the same twice, later answers carrying those bits are taken at once.
// Noise on the link (other bits that change at every ask) is asked again at
// once, three asks in all; then that page fails as a page whose information
// was lost on the link, and the batch goes on.  Two sheets, each answer's
// count of "not yet" as the scanner's, and the pauses between polls.
TEST_F(ScanStageTest, EjectAnswersWithBitsOfNoMeaning)
{
    SetPollClockForTest(&FakeNow, &FakePause);
    scanemu::CommandMatch eject;
    eject.opcode = 0x28;
    eject.type = CStreamCmd::TYPE_EJECT;
    auto noise = [&eject](long from, long times) {
        scanemu::ReplyRule r;
        r.match = eject;
        r.match.occurrence = from;
        r.match.times = times;
        r.kind = scanemu::ReplyKind::Garbage;
        return r;
    };
    constexpr unsigned kEveryBit = 0x7EFF;
    const Strings head = {"page 0", "image", "data", "/image", "info", "80/00", "80/01", "9B/00"};
    const Strings lost = head + Strings{"page error B/08/00"};
    const Strings double_feed = head + Strings{"A1/00 eject", "error 3/81/01", "/batch"};
    struct Case {
        const char* name;
        unsigned bits;
        int not_yet;     // answers per side before the eject is done
        int double_feed; // the sheet whose eject answer tells one, 0 none
        std::vector<scanemu::ReplyRule> replies;
        Strings after_batch;
        long eject_reads;
        long pauses;
    } cases[] = {
        {"every bit of no meaning", kEveryBit, 0, 0, {}, Page(0) + Page(0) + kNoMoreSheet, 3, 0},
        {"one bit", 0x0001, 0, 0, {}, Page(0) + Page(0) + kNoMoreSheet, 3, 0},
        // Sheet 1: its first "not yet" asked again at once, then as usual.
        {"not yet three times, then done", kEveryBit, 3, 0, {}, Page(0) + Page(0) + kNoMoreSheet, 8, 5},
        {"a double feed in the first answer", kEveryBit, 0, 1, {}, double_feed, 2, 0},
        {"a double feed on the second sheet", kEveryBit, 0, 2, {}, Page(0) + double_feed, 3, 0},
        {"noise at every ask", 0, 0, 0, {noise(1, 0)}, lost + lost + kNoMoreSheet, 6, 0},
        {"noise at every ask from the second sheet on",
         kEveryBit,
         0,
         0,
         {noise(3, 0)},
         Page(0) + lost + kNoMoreSheet,
         5,
         0},
        {"noise once", 0, 0, 0, {noise(1, 1)}, Page(0) + Page(0) + kNoMoreSheet, 3, 0},
        {"noise once before bits of no meaning",
         kEveryBit,
         0,
         0,
         {noise(1, 1)},
         Page(0) + Page(0) + kNoMoreSheet,
         4,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scanemu::Scenario s = qortest::SmallSheets(2);
        s.eject_bits = c.bits;
        s.eject_polls = c.not_yet;
        if (c.double_feed > 0)
            s.sheets[c.double_feed - 1].fault.kind = FaultKind::DoubleFeedEject;
        s.replies = c.replies;
        Prepare(s);
        g_now = 0;
        messages_.clear();
        Run();
        EXPECT_EQ(Strings{"batch"} + c.after_batch, messages_);
        EXPECT_EQ(c.eject_reads, Count("READ A1/00"));
        EXPECT_EQ(c.pauses, g_now / 1000);
    }
}

TEST_F(ScanStageTest, StageGathersTheInformationItselfWithoutAHook)
{
    // Without the hook nothing discards the image: one sheet only.
    ScanSetup setup;
    setup.scanahead = false;
    Prepare(qortest::SmallSheets(1), setup);
    Run(false);
    EXPECT_EQ((Strings{"batch", "page 2", "image", "data", "/image", "info", "80/00", "80/01", "A1/00 eject", "80/04",
                       "/info", "/page"}),
              Strings(messages_.begin(), messages_.begin() + 12));
    EXPECT_EQ(0, Count("READ 9B/00"));
    EXPECT_EQ(0, Count("C4"));
}

} // namespace scan_stage_test
