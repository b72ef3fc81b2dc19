// Pages that do not arrive whole, through scanimage, the relay and the
// backend: the scanner emulator damages the second sheet's image (a short
// transfer on the bridge, a truncated or garbled JPEG stream, a side of
// another form than the window asked, an overlong bridge reply).  The
// client must get an error for that page, the first page byte for byte as
// the scanner sent it, and no page after the fault.  A whole stream one
// line shorter than the window is a page of the lines sent, in every mode.  Ctrl-C while the next
// page's START waits ends the batch at once the same way.  Small batches at
// a low resolution keep these runs short.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "PageCheck.h"
#include "support/EmulatorRecord.h"
#include "ScanRun.h"
#include "Skips.h"

namespace {

namespace fs = std::filesystem;
using e2e::ScanResult;
using e2e::ScanRun;

std::string PageFile(int n) { return "p" + std::to_string(n) + ".pnm"; }

std::string Slurp(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The child of `parent` running `name` (0 when there is none).
pid_t ChildNamed(pid_t parent, const std::string& name)
{
    const std::string task = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent);
    std::istringstream children(Slurp(task + "/children"));
    for (pid_t child = 0; children >> child;)
        if (Slurp("/proc/" + std::to_string(child) + "/comm") == name + "\n")
            return child;
    return 0;
}

// Processes other than this one whose environment holds `entry`.
std::vector<pid_t> ProcessesWith(const std::string& entry)
{
    std::vector<pid_t> found;
    for (const fs::directory_entry& d : fs::directory_iterator("/proc")) {
        const std::string name = d.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == getpid())
            continue;
        std::string env = Slurp(d.path() / "environ");
        for (std::size_t at = 0; at < env.size();) {
            std::size_t end = env.find('\0', at);
            if (end == std::string::npos)
                end = env.size();
            if (env.compare(at, end - at, entry) == 0)
                found.push_back(std::stoi(name));
            at = end + 1;
        }
    }
    return found;
}

std::vector<std::string> GrayBatch()
{
    return {"-v", "--format=pnm", "--batch=p%d.pnm", "--mode", "Gray", "--resolution", "100", "--ScanMode", "Simplex"};
}

// The page as written against the road of the stream the scanner sent.
void ExpectPageAsSent(const ScanRun& run, int n)
{
    scanemu::Raster page;
    std::string err;
    ASSERT_TRUE(scanemu::ReadPnm((run.out_dir() / PageFile(n)).string(), &page, &err)) << err;
    qortest::RefPage road;
    ASSERT_TRUE(e2e::RoadOfSide(run.sides_dir().string(), n, false, &road, &err)) << err;
    EXPECT_EQ(0, e2e::RoadMismatch(page, road)) << "page " << n;
}

TEST(PageIntegrityThroughRelay, ADamagedPageEndsTheBatchWithAnInputOutputError)
{
    struct Cell {
        const char* name;
        std::vector<std::string> fault; // emulator options
        const char* message;            // scanimage's text of the status
    };
    const Cell cells[] = {
        // The bridge delivers half of sheet 2's image READ while the scanner
        // reports it whole.
        {"short transfer", {"--reply", "short@0x28/0x00^2*1"}, "Error during device I/O"},
        {"truncated JPEG", {"--damage", "truncate@2"}, "Error during device I/O"},
        {"corrupt JPEG", {"--damage", "corrupt@2"}, "Error during device I/O"},
        {"colour side in a gray scan", {"--damage", "rgb@2"}, "Error during device I/O"},
        // The bridge answers more than the READ asked: the backend ends the
        // link and itself; the relay answers the client in its place and
        // reports the backend's end.
        {"overlong bridge reply", {"--reply", "long@0x28/0x00^2*1"}, "backend exit code 2"},
        // The bridge link fails sheet 2's image READ at every one of the
        // backend's sends of the command: a stall, a refused command, an
        // answer that is no answer.  A fault of the link, not of memory.
        {"link stall", {"--link", "status@0x28/0x00^2*4"}, "Error during device I/O"},
        {"refused READ", {"--link", "refuse@0x28/0x00^2*4"}, "Error during device I/O"},
        {"garbage answer", {"--link", "garbage-answer@0x28/0x00^2*4"}, "Error during device I/O"},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> scenario = {"--sheets", "3"};
        scenario.insert(scenario.end(), c.fault.begin(), c.fault.end());
        ScanRun run;
        ScanResult r = run.Run(scenario, GrayBatch());
        E2E_SKIP_IF_NO_NETWORK(r);
        EXPECT_NE(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Out of memory"), std::string::npos) << r.err;
        ASSERT_TRUE(fs::exists(run.out_dir() / PageFile(1))) << r.err;
        ExpectPageAsSent(run, 1);
        EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(2))) << r.err;
        EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(3))) << r.err;
    }
}

// python3-sane is a module of the system's own interpreter.
constexpr char kSystemPython[] = "/usr/bin/python3";

std::vector<std::string> AutoScanBatch()
{
    std::vector<std::string> args = GrayBatch();
    args.push_back("--auto scan=yes");
    return args;
}

// The bridge link is lost in the middle of sheet 3's image READ while
// "auto scan" reads ahead: pages 1 and 2 come whole, the start of page 3
// tells the I/O error, and the backend ends.  Each client goes on as it
// does after an error: scanimage ends its batch (cancel, close, exit),
// python3-sane starts again for the pages it still wants, then cancels,
// closes and exits.  Every request of theirs gets its answer, each client
// ends by itself, and the relay reports the backend's end.
TEST(PageIntegrityThroughRelay, ClientsEndWellWhenALostLinkEndsTheBackend)
{
    struct Client {
        const char* name;
        std::vector<std::string> command;
        int exit_code;
        const char* out; // what the client writes on its standard output
    };
    std::vector<std::string> scanimage = {"scanimage", "-d", e2e::kDevice};
    for (const std::string& a : AutoScanBatch())
        scanimage.push_back(a);
    const Client clients[] = {
        // scanimage's exit status: the status that ended its batch.
        {"scanimage", scanimage, 9, ""},
        {"python3-sane",
         {kSystemPython, PYTHON_SANE_BATCH, e2e::kDevice, "5", "mode=Gray", "resolution=100", "ScanMode=Simplex",
          "auto scan=1"},
         0,
         // A4 at 100 dpi: 210 and 297 mm of 25.4 a hundred dots.
         "page 1: 826x1169\npage 2: 826x1169\npage 3: error Error during device I/O\n"
         "page 4: error Error during device I/O\npage 5: error Error during device I/O\nclosed\n"},
    };
    for (const Client& c : clients) {
        SCOPED_TRACE(c.name);
        ScanRun run;
        ScanResult r = run.RunClient({"--sheets", "8", "--link", "close@0x28/0x00^3*1"}, c.command);
        E2E_SKIP_IF_NO_NETWORK(r);
        EXPECT_EQ(r.client_exit, c.exit_code) << r.err;
        EXPECT_EQ(r.out, c.out) << r.err;
        EXPECT_EQ(r.err.find("received signal"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("session 1: client sent EXIT after the backend ended; 2 page(s); backend exit code 2"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.exit_code, 70) << r.err; // the relay's: a session failed
        for (int n = 1; n <= 2; ++n) {
            ASSERT_TRUE(fs::exists(run.out_dir() / PageFile(n))) << r.err;
            ExpectPageAsSent(run, n);
        }
        EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(3))) << r.err;
    }
}

// Faults of one page's information or of its DISCARD, with "auto scan":
// a garbled eject reply at sheet 2, a DISCARD the scanner refuses at sheet
// 4 and one whose answer the bridge refuses at sheet 6.  The library asks
// again, and both clients get every page as sent, with no error.  A sense
// garbled at the end of sheet 2's image loses that page's end: only page 2
// is told, and a client that starts again gets every other page.
TEST(PageIntegrityThroughRelay, AFaultOfOnePageCostsNoOtherPageThroughEitherClient)
{
    const std::vector<std::string> absorbed = {"--reply", "garbage@0x28/0xA1^2", "--fail", "0xC4^4*1=5/24/00",
                                               "--link",  "refuse@0xC4^6*1"};
    const std::vector<std::string> sense_lost = {"--reply", "garbage@0x03^2"};
    std::vector<std::string> scanimage = {"scanimage", "-d", e2e::kDevice};
    for (const std::string& a : AutoScanBatch())
        scanimage.push_back(a);
    const std::vector<std::string> python = {kSystemPython, PYTHON_SANE_BATCH, e2e::kDevice,       "8",
                                             "mode=Gray",   "resolution=100",  "ScanMode=Simplex", "auto scan=1"};
    std::string every_page, all_but_two;
    for (int n = 1; n <= 8; ++n) {
        // A4 at 100 dpi: 210 and 297 mm of 25.4 a hundred dots.
        const std::string page = "page " + std::to_string(n) + ": 826x1169\n";
        every_page += page;
        all_but_two += n == 2 ? "page 2: error Error during device I/O\n" : page;
    }
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        std::vector<std::string> client;
        const std::string out; // the client's standard output
        int failed;            // the page told as an error, or 0
    };
    const Case cases[] = {
        {"scanimage", absorbed, scanimage, "", 0},
        {"python3-sane", absorbed, python, every_page + "closed\n", 0},
        {"python3-sane, a sense garbled", sense_lost, python, all_but_two + "closed\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> scenario = {"--sheets", "8"};
        scenario.insert(scenario.end(), c.faults.begin(), c.faults.end());
        ScanRun run;
        ScanResult r = run.RunClient(scenario, c.client);
        E2E_SKIP_IF_NO_NETWORK(r);
        EXPECT_EQ(r.client_exit, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << r.err;
        EXPECT_EQ(r.exit_code, 0) << r.err;
        for (int n = 1; n <= 8; ++n) {
            if (n == c.failed) {
                EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(n))) << r.err;
                continue;
            }
            ASSERT_TRUE(fs::exists(run.out_dir() / PageFile(n))) << "page " << n << "\n" << r.err;
            ExpectPageAsSent(run, n);
        }
    }
}

// A reply the open keeps, damaged once (the mode page cut short on a
// scanner that counts 1/600 in, a plausible wrong unit or basic
// resolution), costs nothing through either client: every sheet is fed
// once and comes as the page the scanner sent, none is ejected.
TEST(PageIntegrityThroughRelay, AReplyOfTheOpenDamagedOnceCostsNothingThroughEitherClient)
{
    constexpr int kSheets = 4;
    std::vector<std::string> scanimage = {"scanimage", "-d", e2e::kDevice};
    for (const std::string& a : AutoScanBatch())
        scanimage.push_back(a);
    const std::vector<std::string> python = {kSystemPython,           PYTHON_SANE_BATCH, e2e::kDevice,
                                             std::to_string(kSheets), "mode=Gray",       "resolution=100",
                                             "ScanMode=Simplex",      "auto scan=1"};
    std::string every_page;
    for (int n = 1; n <= kSheets; ++n)
        every_page += "page " + std::to_string(n) + ": 826x1169\n"; // A4 at 100 dpi
    const std::vector<std::string> faults[] = {
        {"--mud", "600", "--reply", "short@0x1A^1*1:9"},
        {"--reply", "bytes@0x1A^1*1:8=049D"},
        {"--reply", "bytes@0x12/0xF0^1*1:5=012C"},
    };
    struct Client {
        const char* name;
        const std::vector<std::string>& argv;
        std::string out;
    };
    const Client clients[] = {{"scanimage", scanimage, ""}, {"python3-sane", python, every_page + "closed\n"}};
    for (const auto& fault : faults)
        for (const Client& c : clients) {
            SCOPED_TRACE(std::string(c.name) + " " + fault.back());
            std::vector<std::string> scenario = {"--sheets", std::to_string(kSheets)};
            scenario.insert(scenario.end(), fault.begin(), fault.end());
            ScanRun run;
            ScanResult r = run.RunClient(scenario, c.argv);
            E2E_SKIP_IF_NO_NETWORK(r);
            EXPECT_EQ(r.client_exit, 0) << r.err;
            EXPECT_EQ(r.out, c.out) << r.err;
            const std::string counters = qortest::RecordCounters(r.record);
            EXPECT_NE(counters.find("fed=" + std::to_string(kSheets) + " "), std::string::npos) << counters;
            EXPECT_NE(counters.find("ejected=0"), std::string::npos) << counters;
            for (int n = 1; n <= kSheets; ++n) {
                ASSERT_TRUE(fs::exists(run.out_dir() / PageFile(n))) << "page " << n << "\n" << r.err;
                ExpectPageAsSent(run, n);
            }
        }
}

// scanimage asks for one page while "auto scan" reads sheet 2 ahead, and
// the bridge link is lost in the middle of sheet 2's image READ (the driver
// reads the sheet in the paper path out before the batch ends).  Page 1
// comes whole and no start meets the loss; the backend still ends with
// code 2, and the relay reports it.
TEST(PageIntegrityThroughRelay, ALinkLostAfterTheLastPageAskedForIsReported)
{
    ScanRun run;
    std::vector<std::string> args = AutoScanBatch();
    args.push_back("--batch-count=1");
    ScanResult r = run.Run({"--sheets", "3", "--link", "close@0x28/0x00^2*1"}, args);
    E2E_SKIP_IF_NO_NETWORK(r);
    ASSERT_NE(r.record.find("link closed after"), std::string::npos) << "the link was not lost\n" << r.record;
    ASSERT_TRUE(fs::exists(run.out_dir() / PageFile(1))) << r.err;
    ExpectPageAsSent(run, 1);
    EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(2))) << r.err;
    EXPECT_NE(r.err.find("session 1: client sent EXIT; 1 page(s); backend exit code 2"), std::string::npos) << r.err;
    EXPECT_EQ(r.exit_code, 70) << r.err; // the relay's: a session failed
}

TEST(PageIntegrityThroughRelay, ASideALineShortGivesThePageOfTheLinesSentInEveryMode)
{
    // The scanner sends sheet 2 as a whole, valid stream one line shorter
    // than the window.  In every mode the page has the lines the scanner
    // sent and is announced so; no line is made up, and the batch goes on.
    struct Cell {
        const char* mode;
        bool road; // the page has a reference road to compare with
        bool binary;
        bool colour;
    };
    const Cell cells[] = {
        {"Gray", true, false, false},         {"Color", true, false, true},
        {"Black & White", true, true, false}, {"Error Diffusion", false, true, false},
        {"Vardex", false, true, false},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.mode);
        ScanRun run;
        std::vector<std::string> args = GrayBatch();
        args[4] = c.mode;
        std::vector<std::string> scenario = {"--sheets", "3", "--damage", "short@2"};
        if (c.colour)
            scenario.insert(scenario.end(), {"--mode", "color"});
        ScanResult r = run.Run(scenario, args);
        E2E_SKIP_IF_NO_NETWORK(r);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::vector<e2e::Announced> sizes = e2e::AnnouncedSizes(r.err);
        ASSERT_EQ(sizes.size(), 3u) << r.err;
        EXPECT_EQ(sizes[1].width, sizes[0].width);
        EXPECT_EQ(sizes[1].height, sizes[0].height - 1);
        EXPECT_EQ(sizes[2].height, sizes[0].height);
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE(n);
            scanemu::Raster page;
            std::string err;
            ASSERT_TRUE(scanemu::ReadPnm((run.out_dir() / PageFile(n)).string(), &page, &err)) << err;
            EXPECT_EQ(page.width, sizes[std::size_t(n - 1)].width);
            EXPECT_EQ(page.height, sizes[std::size_t(n - 1)].height);
            if (!c.road)
                continue;
            qortest::RefPage road;
            ASSERT_TRUE(e2e::RoadOfSide(run.sides_dir().string(), n, c.binary, &road, &err)) << err;
            ASSERT_EQ(road.height, page.height);
            if (c.colour) {
                const double diff = e2e::RoadMeanDiff(page, road);
                EXPECT_GE(diff, 0);
                EXPECT_LE(diff, e2e::kMaxColourRoadDiff);
            } else {
                EXPECT_EQ(0, e2e::RoadMismatch(page, road));
            }
        }
        EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(4))) << r.err;
    }
}

TEST(PageIntegrityThroughRelay, LinesAPixelOffTheWindowAreCutOrPaddedToThePage)
{
    // A scanner that rounds the window's width its own way sends lines a
    // pixel wider or narrower: the page keeps the announced width, cut, or
    // padded with the line's last pixel.
    for (int offset : {+1, -1}) {
        SCOPED_TRACE(offset);
        ScanRun run;
        ScanResult r = run.Run({"--sheets", "1", "--line-width", std::to_string(offset)}, GrayBatch());
        E2E_SKIP_IF_NO_NETWORK(r);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<e2e::Announced> sizes = e2e::AnnouncedSizes(r.err);
        ASSERT_EQ(sizes.size(), 1u) << r.err;
        scanemu::Raster page;
        std::string err;
        ASSERT_TRUE(scanemu::ReadPnm((run.out_dir() / PageFile(1)).string(), &page, &err)) << err;
        EXPECT_EQ(page.width, sizes[0].width);
        EXPECT_EQ(page.height, sizes[0].height);
        qortest::RefPage road;
        ASSERT_TRUE(e2e::RoadOfSide(run.sides_dir().string(), 1, false, &road, &err)) << err;
        ASSERT_EQ(road.width, page.width + offset);
        ASSERT_EQ(road.height, page.height);
        long wrong = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                wrong += page.pixels[std::size_t(y) * page.width + x] !=
                         road.pixels[std::size_t(y) * road.width + std::min(x, road.width - 1)];
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PageIntegrityThroughRelay, CtrlCWhileTheNextStartWaitsEndsTheBatchAtOnce)
{
    using Clock = std::chrono::steady_clock;
    // The scanner takes 10 s over the second sheet's image, so scanimage's
    // START for page 2 waits; Ctrl-C comes while it does.  scanimage used
    // to wait until the relay's time-out.
    ScanRun run;
    bool started = false, signalled = false, client_ended = false;
    Clock::time_point page2, signal_at, ended_at;
    run.set_watch([&](pid_t relay, const fs::path& err) {
        if (!started) {
            started = Slurp(err).find("Scanning page 2") != std::string::npos;
            page2 = Clock::now();
        } else if (!signalled && Clock::now() - page2 > std::chrono::milliseconds(300)) {
            pid_t client = ChildNamed(relay, "scanimage");
            signalled = client > 0 && kill(client, SIGINT) == 0;
            signal_at = Clock::now();
        } else if (signalled && !client_ended && ChildNamed(relay, "scanimage") == 0) {
            client_ended = true;
            ended_at = Clock::now();
        }
    });
    ScanResult r = run.Run({"--sheets", "3", "--link", "delay@0x28/0x00^2*1:10000"}, GrayBatch(), 120);
    E2E_SKIP_IF_NO_NETWORK(r);
    ASSERT_TRUE(signalled) << r.err;
    // Well before the scanner is done with sheet 2, and far from the
    // time-out.
    ASSERT_TRUE(client_ended) << r.err;
    using Seconds = std::chrono::duration<double>;
    EXPECT_LT(Seconds(ended_at - signal_at).count(), 5.0) << r.err;
    EXPECT_LT(Seconds(Clock::now() - signal_at).count(), 60.0) << r.err;
    EXPECT_EQ(r.exit_code, 2) << r.err; // scanimage's exit status: cancelled
    EXPECT_NE(r.err.find("Operation was canceled"), std::string::npos) << r.err;
    ASSERT_TRUE(fs::exists(run.out_dir() / PageFile(1))) << r.err;
    ExpectPageAsSent(run, 1);
    EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(2))) << r.err;
    // Nothing of the run (relay, emulator, backend) is left.
    EXPECT_TRUE(ProcessesWith("VELTIS_TEST_ROOT=" + run.root().string()).empty());
}

} // namespace
