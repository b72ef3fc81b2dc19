// Batch jobs with their threads against the scanner emulator, started with
// SCAN through the driver core and read page by page as the application
// does, through the real decompression, image-processing, compression and
// end stages with the model's image-processing hook.  The emulator
// counts the sheets whose image READs the host has started; after every
// command the test compares that count with the sheets whose pages the
// application has released: the read-ahead limit must hold at every moment.
// Every test runs under a watchdog.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "IVS.h"
#include "support/WaitFor.h"
#include "vs/Command/ScanCmd.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Image/Img.h"
#include "vs/QorVSLinuxClass/VSError.h"
#include "vs/Scan/BatchScan.h"
#include "vs/Scan/IPage.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"
#include "vs/Sequence/HookFactory.h"
#include "vs/Sequence/Stages.h"
#include "vs/support/FakeJobs.h"
#include "vs/support/ScanSetup.h"
#include "vs/support/SenseText.h"
#include "vs/support/WrappedLLiPmCtrl.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace batch_mt_test {

using qortest::ScanSetup;
using scanemu::FaultKind;
using Strings = std::vector<std::string>;

namespace {

// The read-ahead limit of the settings, by the rule: one sheet for gray or
// black-and-white duplex above 400 dpi, colour simplex above 400 dpi and
// colour duplex above 300 dpi (or with folio); three otherwise.  (This
// model's scan procedure leaves the sides as the application asks, so folio
// alone does not make the scan duplex.)
long Limit(const ScanSetup& s)
{
    const bool colour = s.mode == qortest::COLOUR;
    if ((!colour && s.duplex && s.dpi > 400) || (colour && !s.duplex && s.dpi > 400) ||
        (colour && s.duplex && (s.folio || s.dpi > 300)))
        return 1;
    return 3;
}

// The model's hook, whose page filter fails on one page of the batch (1 the
// first; 0 never): the image stage itself cannot be made to fail on a
// chosen page of an emulated batch.
std::atomic<long> g_fail_at_page{0};
std::atomic<long> g_pages_filtered{0};

class FailingFilterHook : public qortest::WrappedLLiPmCtrl {
public:
    using WrappedLLiPmCtrl::WrappedLLiPmCtrl;
    bool SimplexFilter(void* out, void* in) override { return !Failing() && WrappedLLiPmCtrl::SimplexFilter(out, in); }
    bool DuplexFilter(void* front_out, void* back_out, void* front_in, void* back_in) override
    {
        return !Failing() && WrappedLLiPmCtrl::DuplexFilter(front_out, back_out, front_in, back_in);
    }
    bool SimplexLast(void* out, void* in) override { return !Failing() && WrappedLLiPmCtrl::SimplexLast(out, in); }
    bool DuplexLast(void* front_out, void* back_out, void* in) override
    {
        return !Failing() && WrappedLLiPmCtrl::DuplexLast(front_out, back_out, in);
    }

private:
    static bool Failing() { return ++g_pages_filtered == g_fail_at_page; }
};

struct BatchResult {
    int start = -1;
    Strings pages;       // "<side> <width>x<height> <bps>/<spp>"
    int end = -1;        // the result that ended the reading
    std::string sense;   // the driver's error then
    long vs_error = -1;  // and its code at the IVS boundary
    long max_ahead = 0;  // most sheets started beyond those released
    long violations = 0; // commands seen with more sheets ahead than the limit
};

class BatchTest : public qortest::DriverTest {
protected:
    void TearDown() override
    {
        driver_.reset();
        SetStageFactoriesForTest(nullptr);
        SetLLiPmCtrlFactoryForTest(nullptr);
        g_fail_at_page = 0;
        g_pages_filtered = 0;
        SetBatchThreadFailuresForTest(0);
        Qor::LLiPm::ImgCountBytesForTest(false);
        DriverTest::TearDown();
    }

    void Prepare(scanemu::Scenario s, const ScanSetup& setup)
    {
        driver_.reset();
        released_ = 0;
        max_ahead_ = 0;
        violations_ = 0;
        ASSERT_EQ(0, Probe(std::move(s)));
        qortest::Configure(*driver_, setup);
        setup_ = setup;
        limit_ = Limit(setup);
        pages_per_sheet_ = setup.duplex ? 2 : 1;
        scanner_->core.SetAfterCommand([this](const scanemu::CommandRecord& r) {
            const long ahead = r.counters.sheets_started - ReleasedSheets();
            long seen = max_ahead_;
            while (ahead > seen && !max_ahead_.compare_exchange_weak(seen, ahead)) {}
            if (ahead > limit_)
                ++violations_;
        });
        Forget();
    }
    long ReleasedSheets() const { return released_ / pages_per_sheet_; }
    long Started() { return scanner_->core.GetCounters().sheets_started; }

    // Starts the batch and reads every page.  With fill, before each
    // release the scanner side runs as far ahead as the limit lets it (up to
    // the sheets it has), and is given the time to run further.
    BatchResult Read(long sheets, bool fill = true, long stop_after = 0, long abort_after = 0)
    {
        BatchResult b;
        b.start = qortest::StartScan(*driver_, setup_.duplex);
        if (b.start != 0)
            return b;
        for (;;) {
            IPage* page = nullptr;
            const int r = driver_->get_image(&page);
            if (r != 0 || page == nullptr) {
                b.end = r;
                CSenseCmd sense;
                driver_->get_error(sense);
                b.sense = qortest::SenseText(sense);
                b.vs_error = sense2vserror(sense);
                break;
            }
            b.pages.push_back(std::to_string(driver_->current_side()) + " " + std::to_string(page->width()) + "x" +
                              std::to_string(page->height()) + " " + std::to_string(page->bps()) + "/" +
                              std::to_string(page->spp()));
            // After a stop the scanner feeds no more: nothing to wait for.
            if (fill && (stop_after == 0 || released_ < stop_after)) {
                const long reachable = std::min(sheets, ReleasedSheets() + limit_);
                EXPECT_TRUE(qortest::WaitFor([&] { return Started() >= reachable; }))
                    << "read-ahead stalls at " << Started() << " of " << reachable;
                // A scan side that could go beyond the limit does so now.
                qortest::LetItRun();
            }
            ++released_; // counted before the release, so the check never runs ahead of it
            driver_->release_image();
            if (stop_after != 0 && released_ == stop_after)
                driver_->stopbatch();
            if (abort_after != 0 && released_ == abort_after) {
                driver_->abort();
                b.end = -2;
                break;
            }
        }
        b.max_ahead = max_ahead_;
        b.violations = violations_;
        return b;
    }
    // Ends the job (joining its threads).
    void End() { driver_->abort(); }
    Strings LastCommands(std::size_t n)
    {
        Strings all = Sent();
        return all.size() < n ? all : Strings(all.end() - static_cast<long>(n), all.end());
    }

    ScanSetup setup_;
    long limit_ = 3;
    long pages_per_sheet_ = 1;
    std::atomic<long> released_{0};
    std::atomic<long> max_ahead_{0};
    std::atomic<long> violations_{0};
};

// The matrix: colour or gray, simplex or duplex, scan-ahead on or off,
// 300, 400 or 401 dpi, 1, 3 or 10 sheets.
class BatchMatrixTest : public BatchTest,
                        public ::testing::WithParamInterface<std::tuple<qortest::Composition, bool, bool, int, int>> {};

} // namespace

TEST_P(BatchMatrixTest, EverySheetWithinTheReadAheadLimit)
{
    qortest::Watchdog watchdog("batch");
    ScanSetup setup;
    int sheets;
    std::tie(setup.mode, setup.duplex, setup.scanahead, setup.dpi, sheets) = GetParam();
    setup.width = 600; // half an inch square
    setup.length = 600;
    Prepare(qortest::SmallSheets(sheets, setup.duplex), setup);

    // Without the application's scan-ahead a batch is one sheet, by design.
    const long read = setup.scanahead ? sheets : 1;
    const BatchResult b = Read(read);
    ASSERT_EQ(0, b.start);
    const long side_px = setup.dpi / 2;
    const std::string size = std::to_string(side_px) + "x" + std::to_string(side_px);
    const std::string layout = setup.mode == qortest::COLOUR ? " 8/3" : " 8/1";
    Strings expected;
    for (long i = 0; i < read; ++i) {
        expected.push_back("0 " + size + layout);
        if (setup.duplex)
            expected.push_back("1 " + size + layout);
    }
    EXPECT_EQ(expected, b.pages);
    EXPECT_EQ(5, b.end);
    EXPECT_EQ(setup.scanahead ? "3/3A/00" : "5/3A/00", b.sense);
    EXPECT_EQ(0, b.violations) << "most sheets ahead " << b.max_ahead << ", limit " << limit_;
    EXPECT_LE(b.max_ahead, limit_);
    End();
    EXPECT_EQ((Strings{"OBJECT POSITION 0", "READ 84/00"}), LastCommands(2));
    EXPECT_TRUE(scanner_->core.Anomalies().empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, BatchMatrixTest,
                         ::testing::Combine(::testing::Values(qortest::GRAY, qortest::COLOUR), ::testing::Bool(),
                                            ::testing::Bool(), ::testing::Values(300, 400, 401),
                                            ::testing::Values(1, 3, 10)));

TEST_F(BatchTest, FolioReadsBothSidesWithinItsLimit)
{
    qortest::Watchdog watchdog("folio batch");
    ScanSetup setup;
    setup.mode = qortest::COLOUR;
    setup.duplex = true;
    setup.folio = true;
    Prepare(qortest::SmallSheets(5, true), setup);
    ASSERT_EQ(1, limit_);
    const BatchResult b = Read(5);
    EXPECT_EQ(10u, b.pages.size());
    EXPECT_EQ(0, b.violations);
    EXPECT_EQ(1, b.max_ahead);
}

TEST_F(BatchTest, FaultsEndTheBatchWithTheirError)
{
    qortest::Watchdog watchdog("faults");
    struct Case {
        const char* name;
        int sheets, fault_sheet;
        FaultKind kind;
        std::size_t pages;
        const char* sense;
        long vs_error;
    } cases[] = {
        {"jam", 5, 3, FaultKind::Jam, 2, "3/80/00", VS2_JAM},
        {"double feed", 5, 2, FaultKind::DoubleFeed, 1, "3/81/01", VS2_DOUBLEFEED},
        {"double feed in the eject data", 5, 2, FaultKind::DoubleFeedEject, 1, "3/81/01", VS2_DOUBLEFEED},
        {"cover open", 5, 4, FaultKind::CoverOpen, 3, "3/80/01", VS2_COVEROPEN},
        {"empty feeder", 0, 0, FaultKind::None, 0, "3/3A/00", VS2_NOPAGE},
    };
    for (const Case& c : cases) {
        scanemu::Scenario s = qortest::SmallSheets(c.sheets);
        if (c.fault_sheet)
            s.sheets[c.fault_sheet - 1].fault.kind = c.kind;
        Prepare(s, ScanSetup{});
        const BatchResult b = Read(c.sheets, false);
        EXPECT_EQ(c.pages, b.pages.size()) << c.name;
        EXPECT_EQ(5, b.end) << c.name;
        EXPECT_EQ(c.sense, b.sense) << c.name;
        EXPECT_EQ(c.vs_error, b.vs_error) << c.name;
        EXPECT_EQ(0, b.violations) << c.name;
        // After the end no further page, and the answer is always given.
        bool paper = true;
        EXPECT_EQ(0, driver_->has_paper(paper)) << c.name;
        EXPECT_FALSE(paper) << c.name;
        End();
        EXPECT_EQ((Strings{"OBJECT POSITION 0", "READ 84/00"}), LastCommands(2)) << c.name;
    }
}

TEST_F(BatchTest, AbortInTheMiddleOfABatch)
{
    qortest::Watchdog watchdog("abort");
    Prepare(qortest::SmallSheets(10), ScanSetup{});
    const BatchResult b = Read(10, true, 0, 3);
    EXPECT_EQ(3u, b.pages.size());
    EXPECT_EQ(0, b.violations);
    EXPECT_FALSE(driver_->scanning());
    EXPECT_LE(Started(), 3 + limit_);
    EXPECT_EQ((Strings{"OBJECT POSITION 0", "READ 84/00"}), LastCommands(2));
}

TEST_F(BatchTest, StopReadsTheSheetsAlreadyFed)
{
    qortest::Watchdog watchdog("stop");
    Prepare(qortest::SmallSheets(10), ScanSetup{});
    const BatchResult b = Read(10, true, 2);
    const scanemu::Counters c = scanner_->core.GetCounters();
    EXPECT_LT(b.pages.size(), 10u);
    EXPECT_EQ(static_cast<long>(b.pages.size()), c.sheets_fed);
    EXPECT_EQ(0, c.sheets_ejected);
    EXPECT_EQ("3/3A/00", b.sense);
    EXPECT_EQ(0, b.violations);
}

TEST_F(BatchTest, BlankPagesAreSkippedAndGiveTheirSheetBack)
{
    qortest::Watchdog watchdog("blank pages");
    // Colour duplex at 400 dpi: one sheet ahead.  Every second sheet is blank
    // on both sides (no change points); skipping its pages must free its
    // slot, or the batch would stop there.
    scanemu::Scenario s = qortest::SmallSheets(6, true);
    for (std::size_t i = 0; i < s.sheets.size(); ++i) {
        s.sheets[i].scripted_counts = true;
        const long n = i % 2 ? 0 : 5000;
        std::fill(std::begin(s.sheets[i].counts), std::end(s.sheets[i].counts), n);
    }
    ScanSetup setup;
    setup.mode = qortest::COLOUR;
    setup.duplex = true;
    setup.dpi = 400;
    setup.skip_blank = true;
    setup.blank_level = 30;
    Prepare(s, setup);
    ASSERT_EQ(1, limit_);
    const BatchResult b = Read(6, false);
    // Both sides of sheets 1, 3 and 5; every side of the others skipped.
    const Strings sheet = {"0 400x600 8/3", "1 400x600 8/3"}; // one by one and a half inches
    Strings expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), sheet.begin(), sheet.end());
    EXPECT_EQ(expected, b.pages);
    EXPECT_EQ("3/3A/00", b.sense);
    EXPECT_EQ(6, scanner_->core.GetCounters().sheets_fed);
}

TEST_F(BatchTest, ImageStageFailureEndsTheBatch)
{
    qortest::Watchdog watchdog("stage failure");
    Prepare(qortest::SmallSheets(10), ScanSetup{});
    g_fail_at_page = 3;
    SetLLiPmCtrlFactoryForTest([](CQorDriver* d) -> ILLiPmCtrl* { return qortest::NewWrapped<FailingFilterHook>(d); });
    const BatchResult b = Read(10, false);
    EXPECT_EQ(2u, b.pages.size());
    EXPECT_EQ(5, b.end);
    // Not a memory failure: the page is damaged.
    EXPECT_EQ("B/4B/00", b.sense);
    End();
    EXPECT_EQ((Strings{"OBJECT POSITION 0", "READ 84/00"}), LastCommands(2));
}

TEST_F(BatchTest, ThreadThatCannotStartEndsTheBatchCleanly)
{
    qortest::Watchdog watchdog("thread start");
    struct Case {
        const char* name;
        unsigned mask;
    } cases[] = {
        {"scan", 1u}, {"decompression", 2u}, {"image processing", 4u}, {"compression", 8u}, {"all", 15u},
    };
    for (const Case& c : cases) {
        Prepare(qortest::SmallSheets(5), ScanSetup{});
        SetBatchThreadFailuresForTest(c.mask);
        const BatchResult b = Read(5, false);
        SetBatchThreadFailuresForTest(0);
        EXPECT_EQ(5, b.start) << c.name;
        CSenseCmd sense;
        driver_->get_error(sense);
        EXPECT_EQ("5/55/00", qortest::SenseText(sense)) << c.name;
        EXPECT_FALSE(driver_->scanning()) << c.name;
        // A scan thread that ran has stopped the scanner.
        if (!(c.mask & 1u)) {
            EXPECT_EQ((Strings{"OBJECT POSITION 0", "READ 84/00"}), LastCommands(2)) << c.name;
        }
        EXPECT_LE(Started(), limit_) << c.name;
    }
}

TEST_F(BatchTest, StageThatCannotBeMadeFailsTheStart)
{
    qortest::Watchdog watchdog("stage creation");
    Prepare(qortest::SmallSheets(2), ScanSetup{});
    // The image stage cannot be made; the others are the real ones.
    tagSTAGE_FACTORIES_FOR_TEST f{};
    f.ip = [](CQorDriver*, CSequenceCtrl*, CQorMsgQueue&, CQorMsgQueue&) -> IMidSequence* { return nullptr; };
    SetStageFactoriesForTest(&f);
    const BatchResult b = Read(2, false);
    EXPECT_EQ(5, b.start);
    CSenseCmd sense;
    driver_->get_error(sense);
    EXPECT_EQ("5/55/00", qortest::SenseText(sense));
    EXPECT_FALSE(driver_->scanning());
    EXPECT_EQ(0, Started());
}

TEST_F(BatchTest, PrescannedPageComesFirst)
{
    qortest::Watchdog watchdog("after prescan");
    // The prescan job's replay puts its page in front of the compression stage.
    tagSTAGE_FACTORIES_FOR_TEST f{};
    f.replay = [](CQorDriver*, IScan*, CQorMsgQueue& target) -> int {
        auto* img = new Qor::LLiPm::CImg;
        img->createImg(40, 30, 8, 1, Qor::IMG_ORDER_PIXEL, 100, 100);
        target.push(std::make_unique<CStartPageMsg>(0));
        target.push(std::make_unique<CImgMsg>(img));
        target.push(std::make_unique<CMsg>(MSG_END_PAGE));
        return 0;
    };
    SetStageFactoriesForTest(&f);
    qortest::JobScript script;
    qortest::g_jobs = &script;
    tagDRIVER_FACTORIES_FOR_TEST jobs{};
    jobs.prescan = [](CQorDriver* d) -> IScan* { return new qortest::FakeJob("prescan", d); };
    SetDriverFactoriesForTest(&jobs);
    struct Case {
        const char* name;
        scanemu::DeviceConfig config;
        int sheets;
        Strings pages;
        const char* sense;
    } cases[] = {
        // A unit without feeder: no thread, the page and then no paper.
        {"flatbed unit", scanemu::DeviceConfig::Flatbed, 0, {"0 40x30 8/1"}, "5/3A/00"},
        {"feeder", scanemu::DeviceConfig::Feeder, 2, {"0 40x30 8/1", "0 100x150 8/1", "0 100x150 8/1"}, "3/3A/00"},
    };
    for (const Case& c : cases) {
        scanemu::Scenario s = qortest::SmallSheets(c.sheets);
        s.config = c.config;
        Prepare(s, ScanSetup{});
        CScanCmd prescan;
        ASSERT_EQ(0, driver_->Prescan(prescan)) << c.name;
        ASSERT_TRUE(driver_->prescan()) << c.name;
        const BatchResult b = Read(c.sheets, false);
        EXPECT_EQ(0, b.start) << c.name;
        EXPECT_EQ(c.pages, b.pages) << c.name;
        EXPECT_EQ(c.sense, b.sense) << c.name;
        End();
        const Strings sent = Sent();
        EXPECT_EQ(c.sheets != 0, std::find(sent.begin(), sent.end(), "SCAN") != sent.end()) << c.name;
    }
    SetDriverFactoriesForTest(nullptr);
    qortest::g_jobs = nullptr;
}

TEST_F(BatchTest, LiveImageBytesStayWithinTheReadAheadBound)
{
    qortest::Watchdog watchdog("memory", std::chrono::seconds(100));
    VsEnableLog(0);
    ScanSetup setup;
    setup.duplex = true;
    Prepare(qortest::SmallSheets(1, true), setup); // probe only, for the limit
    // Per sheet at most: two images, each a piece buffer (2048 x 500 gray)
    // and its decoded page (100 x 150); the limit's sheets are all that may
    // live, besides what the image stage holds for its one sheet: each step
    // of the model pipeline makes its output beside its input, and the
    // input may itself be the previous step's output while the decoded page
    // is still held, so two more page-sized images a side.
    const unsigned long page = 100UL * 150;
    const unsigned long per_sheet = 2 * (2048UL * 500 + page);
    const unsigned long image_stage = 2 * 2 * page;
    const unsigned long bound = static_cast<unsigned long>(limit_) * per_sheet + image_stage;
    for (int sheets : {10, 200}) {
        Prepare(qortest::SmallSheets(sheets, true), setup);
        Qor::LLiPm::ImgCountBytesForTest(true);
        const BatchResult b = Read(sheets);
        EXPECT_EQ(static_cast<std::size_t>(2 * sheets), b.pages.size()) << sheets;
        EXPECT_EQ(0, b.violations) << sheets;
        End();
        EXPECT_LE(Qor::LLiPm::ImgPeakBytesForTest(), bound) << sheets << " sheets";
        EXPECT_EQ(0u, Qor::LLiPm::ImgLiveBytesForTest()) << sheets << " sheets";
    }
}

} // namespace batch_mt_test
