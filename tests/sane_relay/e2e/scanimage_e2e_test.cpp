// scanimage, the standard SANE front end, scanning through the relay from
// veltis_backend with the scanner emulator behind it.  Pages are compared
// with the emulator's reference rasters: gray and colour by their mean
// absolute difference per sample (at most kMaxMeanDiff levels of 255,
// room for the JPEG the scanner sends at quality 75, measured at 0.6 to
// 1.1 on these pages; the same page one pixel off measures 5.7 to 9.5),
// black and white against the reference thresholded at the middle, with at
// most kMaxBinaryMismatch of the pixels wrong among those more than
// kThresholdMargin levels away from the threshold (measured at 0; one
// pixel off gives 2 to 5 per cent).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "PageCheck.h"
#include "ScanRun.h"
#include "Skips.h"

namespace {

namespace fs = std::filesystem;
using e2e::ScanResult;
using e2e::ScanRun;

constexpr double kMaxMeanDiff = 3.0;
constexpr double kMaxBinaryMismatch = 0.005;
constexpr int kThresholdMargin = 40;
// scanimage's exit code when its batch ended with no page at all: the SANE
// status "no documents".
constexpr int kExitNoDocs = 7;

std::vector<std::string> Args(std::initializer_list<std::string> a) { return a; }

std::string PageFile(int n) { return "p" + std::to_string(n) + ".pnm"; }

std::vector<std::string> BatchArgs(const std::string& mode, int dpi, bool duplex)
{
    return {"-v",
            "--format=pnm",
            "--batch=p%d.pnm",
            "--mode",
            mode,
            "--resolution",
            std::to_string(dpi),
            "--ScanMode",
            duplex ? "Duplex" : "Simplex"};
}

// Pixels across a sheet length at a resolution, truncated.
int Pixels(double mm, int dpi) { return static_cast<int>(mm / 25.4 * dpi); }

struct Batch {
    const char* name;
    std::string mode; // the "mode" option's text
    int dpi;
    bool duplex; // scan both sides
    std::vector<std::string> scenario;
    int pages; // pages expected
};

// Checks the pages of a finished batch: their number, their sizes (as
// announced and as an A4 sheet gives at the resolution) and their pixels.
void CheckPages(const ScanRun& run, const ScanResult& r, const Batch& b)
{
    scanemu::Scenario sc;
    std::string err;
    ASSERT_TRUE(e2e::ScenarioOf(b.scenario, &sc, &err)) << err;
    const std::vector<e2e::Announced> sizes = e2e::AnnouncedSizes(r.err);
    ASSERT_EQ(sizes.size(), static_cast<std::size_t>(b.pages)) << r.err;
    EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(b.pages + 1)));
    const int comps = b.mode == "Color" ? 3 : 1;
    const int bits = b.mode == "Color" ? 24 : b.mode == "Gray" ? 8 : 1;
    for (int n = 1; n <= b.pages; ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        scanemu::Raster page;
        ASSERT_TRUE(scanemu::ReadPnm((run.out_dir() / PageFile(n)).string(), &page, &err)) << err;
        EXPECT_EQ(sizes[n - 1].width, page.width);
        EXPECT_EQ(sizes[n - 1].height, page.height);
        EXPECT_EQ(sizes[n - 1].bits, bits);
        EXPECT_EQ(page.components, comps);
        EXPECT_NEAR(page.width, Pixels(210, b.dpi), 2);
        EXPECT_NEAR(page.height, Pixels(297, b.dpi), 2);
        const int sheet = b.duplex ? (n + 1) / 2 : n;
        const int side = b.duplex ? (n - 1) % 2 : 0;
        scanemu::Raster ref;
        ASSERT_TRUE(e2e::Reference(sc, sheet, side, b.dpi, page.width, page.height, comps, &ref, &err)) << err;
        if (bits == 1)
            EXPECT_LE(e2e::BinaryMismatch(page, ref, kThresholdMargin), kMaxBinaryMismatch);
        else
            EXPECT_LE(scanemu::MeanAbsDiff(page, ref), kMaxMeanDiff);
        // Against the reference road of the stream the scanner sent.
        qortest::RefPage road;
        ASSERT_TRUE(e2e::RoadOfSide(run.sides_dir().string(), n, bits == 1, &road, &err)) << err;
        if (bits == 24) {
            const double diff = e2e::RoadMeanDiff(page, road);
            EXPECT_GE(diff, 0) << "the page's size differs from the stream's";
            EXPECT_LE(diff, e2e::kMaxColourRoadDiff);
            const long wrong = e2e::RoadMismatch(page, road);
            EXPECT_LE(double(wrong) / double(road.pixels.size()), e2e::kMaxColourRoadShare);
        } else {
            EXPECT_EQ(0, e2e::RoadMismatch(page, road)) << "samples differ from the reference road";
        }
    }
}

TEST(ScanimageThroughRelay, ListsTheDevice)
{
    ScanRun run;
    ScanResult r = run.Run(Args({"--sheets", "1"}), Args({"-L"}));
    E2E_SKIP_IF_NO_NETWORK(r);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("device `") + e2e::kDevice + "' is a Orvane " + e2e::kModel + " sheetfed scanner"),
              std::string::npos)
        << r.out << r.err;
}

TEST(ScanimageThroughRelay, ABackendThatFailsFailsTheRun)
{
    ScanRun run;
    // The backend is gone before it answers INIT: scanimage finds no
    // device, and the run as a whole must not pass for it.
    ScanResult r = run.RunWith(Args({"sh", "-c", "exit 3"}), Args({"-L"}));
    E2E_SKIP_IF_NO_NETWORK(r);
    EXPECT_EQ(r.exit_code, 70) << r.err;
    EXPECT_NE(r.err.find("backend exit code 3"), std::string::npos) << r.err;
}

TEST(ScanimageThroughRelay, ListsTheOptions)
{
    ScanRun run;
    ScanResult r = run.Run(Args({"--sheets", "1"}), Args({"-A"}));
    E2E_SKIP_IF_NO_NETWORK(r);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char* option :
         {"--mode Gray|Color|Black & White|Error Diffusion|Vardex", "--ScanMode Simplex|Duplex", "--resolution "})
        EXPECT_NE(r.out.find(option), std::string::npos) << option << "\n" << r.out;
}

// In simulation the simulated scanner stands in with the scanner's area,
// 8.5 x 14 in (215.9 x 355.6 mm): the sizes it takes are offered, the
// current one among them, and the area options range over the whole page.
TEST(ScanimageThroughRelay, ListsTheOptionsInSimulation)
{
    ScanRun run;
    qortest::Touch(run.root() / "tmp/simulation.log");
    ScanResult r = run.Run(Args({"--sheets", "1"}), Args({"-A"}));
    E2E_SKIP_IF_NO_NETWORK(r);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char* option : {"--Size Auto Size|A4|A5|A5R|A6|A6R|B5|B6|B6R|Maximum|User Defined [A4]", "-l 0..215.9mm",
                               "-t 0..355.6mm", "-x 0..215.9mm", "-y 0..355.6mm"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option << "\n" << r.out;
}

TEST(ScanimageThroughRelay, BatchesInEveryModeAtTwoResolutions)
{
    const Batch batches[] = {
        {"colour simplex, 100 dpi", "Color", 100, false, {"--sheets", "2", "--mode", "color"}, 2},
        {"colour duplex, 150 dpi", "Color", 150, true, {"--sheets", "1", "--duplex", "--mode", "color"}, 2},
        {"gray simplex, 100 dpi", "Gray", 100, false, {"--sheets", "2"}, 2},
        {"gray duplex, 150 dpi", "Gray", 150, true, {"--sheets", "2", "--duplex"}, 4},
        {"black and white simplex, 150 dpi", "Black & White", 150, false, {"--sheets", "1"}, 1},
        {"black and white duplex, 100 dpi", "Black & White", 100, true, {"--sheets", "2", "--duplex"}, 4},
    };
    for (const Batch& b : batches) {
        SCOPED_TRACE(b.name);
        ScanRun run;
        ScanResult r = run.Run(b.scenario, BatchArgs(b.mode, b.dpi, b.duplex));
        E2E_SKIP_IF_NO_NETWORK(r);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        CheckPages(run, r, b);
    }
}

TEST(ScanimageThroughRelay, CancelInTheMiddleOfABatch)
{
    ScanRun run;
    // scanimage stops after three pages and cancels with sheets left.
    std::vector<std::string> args = BatchArgs("Gray", 100, false);
    args.push_back("--batch-count=3");
    ScanResult r = run.Run(Args({"--sheets", "6"}), args);
    E2E_SKIP_IF_NO_NETWORK(r);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(fs::exists(run.out_dir() / PageFile(n))) << n;
    EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(4)));
}

// The batch ends where the feeder runs out: the start after the last page
// answers "out of documents", so scanimage ends the batch without an error,
// counts the pages it wrote, and no start announced a page that never came.
// Duplex gives both sides of every sheet, with or without the read-ahead of
// "auto scan".  A feeder empty from the start gives no page, and scanimage
// exits with that status.
TEST(ScanimageThroughRelay, BatchEndsWhereTheFeederRunsOut)
{
    struct Row {
        const char* name;
        bool duplex;
        bool auto_scan;
        int sheets;
    };
    const Row rows[] = {
        {"simplex", false, false, 3},           {"duplex", true, false, 3},
        {"simplex, auto scan", false, true, 3}, {"duplex, auto scan", true, true, 3},
        {"empty feeder", false, false, 0},      {"empty feeder, duplex, auto scan", true, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int pages = row.duplex ? 2 * row.sheets : row.sheets;
        Batch b{row.name, "Gray", 100, row.duplex, {"--sheets", std::to_string(row.sheets)}, pages};
        if (row.duplex)
            b.scenario.push_back("--duplex");
        std::vector<std::string> args = BatchArgs(b.mode, b.dpi, b.duplex);
        if (row.auto_scan)
            args.push_back("--auto scan=yes");
        ScanRun run;
        ScanResult r = run.Run(b.scenario, args);
        E2E_SKIP_IF_NO_NETWORK(r);
        EXPECT_EQ(r.exit_code, pages > 0 ? 0 : kExitNoDocs) << r.err;
        const std::string count = std::to_string(pages) + (pages == 1 ? " page" : " pages");
        EXPECT_NE(r.err.find("Batch terminated, " + count + " scanned"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("sane_start: Document feeder out of documents"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("sane_read: Document feeder out of documents"), std::string::npos) << r.err;
        CheckPages(run, r, b);
    }
}

TEST(ScanimageThroughRelay, FeederFaultsReachTheClientWithTheirStatus)
{
    struct Fault {
        const char* fault;
        const char* message; // scanimage's text of the SANE status
    };
    // A double feed, a skewed or a stapled sheet is a jam to the client; a
    // fault of the scanner's hardware an input/output error.
    const struct {
        Fault f;
        const char* mode;
    } cells[] = {
        {{"jam@2", "Document feeder jammed"}, "Gray"},
        {{"cover@2", "Scanner cover is open"}, "Gray"},
        {{"doublefeed@2", "Document feeder jammed"}, "Gray"},
        {{"doublefeed@2", "Document feeder jammed"}, "Color"},
        {{"doublefeed@2", "Document feeder jammed"}, "Black & White"},
        // A sheet that went in skewed or stapled stops the feeder too.
        {{"skew@2", "Document feeder jammed"}, "Gray"},
        {{"staple@2", "Document feeder jammed"}, "Gray"},
        {{"hardware@2", "Error during device I/O"}, "Gray"},
    };
    for (const auto& c : cells) {
        const Fault& f = c.f;
        SCOPED_TRACE(std::string(f.fault) + " " + c.mode);
        ScanRun run;
        ScanResult r = run.Run(Args({"--sheets", "3", "--fault", f.fault}), BatchArgs(c.mode, 100, false));
        E2E_SKIP_IF_NO_NETWORK(r);
        EXPECT_NE(r.exit_code, 0);
        EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Invalid argument"), std::string::npos) << r.err;
        // Page 1 as the scanner sent it.
        scanemu::Raster page;
        std::string err;
        ASSERT_TRUE(scanemu::ReadPnm((run.out_dir() / PageFile(1)).string(), &page, &err)) << err;
        const bool binary = std::string(c.mode) == "Black & White";
        qortest::RefPage road;
        ASSERT_TRUE(e2e::RoadOfSide(run.sides_dir().string(), 1, binary, &road, &err)) << err;
        if (std::string(c.mode) == "Color") {
            const double diff = e2e::RoadMeanDiff(page, road);
            EXPECT_GE(diff, 0);
            EXPECT_LE(diff, e2e::kMaxColourRoadDiff);
        } else {
            EXPECT_EQ(0, e2e::RoadMismatch(page, road));
        }
        EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(2)));
    }
}

// A long duplex batch: twelve sheets here; the test command runs it again
// over 100 sheets with the optimised build (VELTIS_E2E_BUILD, and the sheet
// count in VELTIS_E2E_SHEETS), where a batch that long takes seconds.
int LongBatchSheets()
{
    const char* sheets = std::getenv("VELTIS_E2E_SHEETS");
    return sheets != nullptr && std::atoi(sheets) > 0 ? std::atoi(sheets) : 12;
}

TEST(ScanimageThroughRelay, LongDuplexBatchDeliversEveryPageOnceInOrder)
{
    const int sheets = LongBatchSheets();
    const Batch b{"long batch", "Gray", 100, true, {"--sheets", std::to_string(sheets), "--duplex"}, 2 * sheets};
    ScanRun run;
    ScanResult r = run.Run(b.scenario, BatchArgs(b.mode, b.dpi, b.duplex), 480);
    E2E_SKIP_IF_NO_NETWORK(r);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    CheckPages(run, r, b);
    // Each page is closer to its own side's reference than to the same
    // side of the neighbouring sheets, so no page is shifted or repeated.
    scanemu::Scenario sc;
    std::string err;
    ASSERT_TRUE(e2e::ScenarioOf(b.scenario, &sc, &err));
    // Side by side, each sheet's reference is drawn once and kept while it
    // is a neighbour: refs[0..2] are the references of sheets s-1, s, s+1.
    for (int side = 0; side < 2; ++side) {
        scanemu::Raster refs[3];
        bool have[3] = {false, false, false};
        for (int sheet = 1; sheet <= sheets; ++sheet) {
            const int n = 2 * sheet - 1 + side;
            scanemu::Raster page;
            ASSERT_TRUE(scanemu::ReadPnm((run.out_dir() / PageFile(n)).string(), &page, &err));
            refs[0] = std::move(refs[1]);
            have[0] = have[1];
            if (have[2]) {
                refs[1] = std::move(refs[2]);
            } else {
                ASSERT_TRUE(e2e::Reference(sc, sheet, side, b.dpi, page.width, page.height, 1, &refs[1], &err));
            }
            have[1] = true;
            have[2] = sheet < sheets;
            if (have[2]) {
                ASSERT_TRUE(e2e::Reference(sc, sheet + 1, side, b.dpi, page.width, page.height, 1, &refs[2], &err));
            }
            const double mine = scanemu::MeanAbsDiff(page, refs[1]);
            for (int k : {0, 2}) {
                if (have[k]) {
                    EXPECT_LT(mine, scanemu::MeanAbsDiff(page, refs[k])) << "page " << n;
                }
            }
        }
    }
}

} // namespace
