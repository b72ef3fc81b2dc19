// End to end with our own client (the fixture, BackendE2E.h): batches in
// every mode, faults, deskew and size, options, the working folder.
#include "BackendE2E.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace backende2e;

int Pixels(double mm, int dpi) { return static_cast<int>(mm / 25.4 * dpi); }

// Whether every option's value lies inside its own constraint: a boolean is
// true or false, a listed word or text is one of its list, a ranged number
// lies in its range, and a range of the scan area has room (max > min).
void ExpectValuesInsideConstraints(Client& client, const std::string& when)
{
    SCOPED_TRACE(when);
    const std::vector<std::optional<saneclient::Descriptor>> options = client.descriptors();
    for (std::size_t i = 1; i < options.size(); ++i) {
        ASSERT_TRUE(options[i].has_value()) << i;
        const saneclient::Descriptor& d = *options[i];
        const std::string name = d.name.value_or("");
        SCOPED_TRACE(name);
        if (d.type == 0) {
            const saneclient::Word v = client.get_word(name);
            EXPECT_TRUE(v == 0 || v == 1) << v;
        } else if (d.type == 1 || d.type == 2) {
            const saneclient::Word v = client.get_word(name);
            if (d.constraint_type == 1) {
                EXPECT_LE(d.min, v);
                EXPECT_LE(v, d.max);
                if (d.unit == 3) {
                    EXPECT_GT(d.max, d.min);
                }
            } else if (d.constraint_type == 2) {
                ASSERT_FALSE(d.words.empty());
                EXPECT_TRUE(std::find(d.words.begin() + 1, d.words.end(), v) != d.words.end()) << v;
            }
        } else if (d.type == 3 && d.constraint_type == 3) {
            const std::string v = client.get_text(name);
            std::vector<std::string> list;
            for (const saneclient::Text& t : d.strings)
                list.push_back(t.value_or(""));
            EXPECT_TRUE(std::find(list.begin(), list.end(), v) != list.end()) << v;
        }
    }
}

TEST_F(BackendE2E, OpensTheDriverOverTheBridgeLinkInBothProtocols)
{
    for (const char* model : {"Tamor-60", "istel", "quenta"}) {
        SCOPED_TRACE(model);
        Launch({"--sheets", "1"}, model);
        std::vector<std::optional<saneclient::Descriptor>> options = client_->descriptors();
        ASSERT_EQ(options.size(), 17u);
        // The driver's offered resolutions and page sizes.
        const saneclient::Descriptor& resolution = *options[static_cast<std::size_t>(client_->index("resolution"))];
        EXPECT_EQ(resolution.words, (std::vector<saneclient::Word>{7, 100, 150, 200, 240, 300, 400, 600}));
        const saneclient::Descriptor& size = *options[static_cast<std::size_t>(client_->index("Size"))];
        ASSERT_GE(size.strings.size(), 3u);
        EXPECT_EQ(size.strings.front(), std::string("Auto Size"));
        EXPECT_EQ(size.strings.back(), std::string("User Defined"));
        EXPECT_EQ(client_->get_text("Size"), "A4");
        // The driver's defaults: black and white A4 at 300 dpi, 2480 x 3507
        // dots, (2480 + 7) / 8 = 310 bytes a line.
        ParamsReply p = client_->parameters();
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.format, 0);
        EXPECT_EQ(p.bytes_per_line, 310);
        EXPECT_EQ(p.pixels_per_line, 2480);
        EXPECT_EQ(p.lines, 3507);
        EXPECT_EQ(p.depth, 1);
        // Closed and opened again in the same session.
        EXPECT_EQ(client_->close(), 0);
        EXPECT_EQ(client_->open(std::string("")).status, 0);
        EXPECT_EQ(client_->get_text("mode"), "Black & White");
        Finish();
    }
}

// One session opens and closes the device a thousand times, the backend
// taking the driver libraries of its working folder at every open: each
// open answers 0, and the backend's descriptors stay as they were.
TEST_F(BackendE2E, AThousandOpensInOneSessionAllSucceed)
{
    constexpr int kOpens = 1000;
    Launch({"--sheets", "1"});
    const std::string backend = std::to_string(proc_->pid());
    ASSERT_EQ(client_->close(), 0);
    ASSERT_EQ(client_->open(std::string("")).status, 0);
    const std::size_t descriptors = qortest::OpenDescriptors(backend);
    for (int i = 0; i < kOpens; ++i) {
        ASSERT_EQ(client_->close(), 0) << "close " << i;
        ASSERT_EQ(client_->open(std::string("")).status, 0) << "open " << i;
    }
    EXPECT_EQ(descriptors, qortest::OpenDescriptors(backend));
    Finish();
}

// The backend in a working folder of the test's own, which holds copies of
// the two driver libraries the build made.
class WorkingFolderE2E : public BackendE2E {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(work_);
        for (const char* name : kLibraries)
            Replace(name);
        workdir_ = work_.string();
    }

    // Puts a new file of the built library in place, as an install does:
    // written beside it, then renamed over the old one.
    void Replace(const std::string& name)
    {
        const std::filesystem::path beside = work_ / (name + ".new");
        std::filesystem::copy_file(std::filesystem::path(LIB_DIR) / name, beside);
        std::filesystem::rename(beside, work_ / name);
    }

    // The inode of the library file in place now.
    ino_t InPlace(const std::string& name) const { return qortest::Inode(work_ / name); }

    // The inodes of every file of that name in the working folder that the
    // backend has mapped, the ones renamed over too.
    std::set<ino_t> Mapped(const std::string& name) const
    {
        return qortest::MappedInodes(work_ / name, std::to_string(proc_->pid()));
    }

    // Each library the backend has mapped is the file in place, and only it.
    void ExpectOnlyTheFilesInPlaceMapped(const std::string& when) const
    {
        for (const char* name : kLibraries)
            EXPECT_EQ(Mapped(name), std::set<ino_t>{InPlace(name)}) << name << " " << when;
    }

    static constexpr const char* kLibraries[] = {"PmxCore.so", "QorVSLinux.so"};
    std::filesystem::path work_ = root_.path() / "work";
};

// Only a new content makes a library another: its owner changing its mode
// or owner (to what they are), renaming it away and back, or linking it
// and removing the link again, leaves the loaded library in use at the next
// open of the session.
TEST_F(WorkingFolderE2E, AChangeOfMetadataLeavesTheLoadedLibraryInUse)
{
    struct Change {
        const char* what;
        void (*apply)(const std::filesystem::path& file);
    };
    const Change changes[] = {
        {"mode set to its own",
         [](const std::filesystem::path& file) {
             struct stat st;
             ASSERT_EQ(0, stat(file.c_str(), &st));
             ASSERT_EQ(0, chmod(file.c_str(), st.st_mode & ~S_IFMT));
         }},
        {"owner set to its own",
         [](const std::filesystem::path& file) {
             struct stat st;
             ASSERT_EQ(0, stat(file.c_str(), &st));
             ASSERT_EQ(0, chown(file.c_str(), st.st_uid, st.st_gid));
         }},
        {"renamed away and back",
         [](const std::filesystem::path& file) {
             const std::filesystem::path away = file.string() + ".away";
             std::filesystem::rename(file, away);
             std::filesystem::rename(away, file);
         }},
        {"linked and the link removed",
         [](const std::filesystem::path& file) {
             const std::filesystem::path other = file.string() + ".link";
             std::filesystem::create_hard_link(file, other);
             std::filesystem::remove(other);
         }},
    };
    Launch({"--sheets", "1"});
    ExpectOnlyTheFilesInPlaceMapped("at the first open");
    for (const Change& change : changes) {
        for (const char* name : kLibraries) {
            SCOPED_TRACE(std::string(name) + ": " + change.what);
            const ino_t loaded = InPlace(name);
            change.apply(work_ / name);
            ASSERT_EQ(loaded, InPlace(name));
            ASSERT_EQ(client_->close(), 0);
            ASSERT_EQ(client_->open(std::string("")).status, 0);
            ExpectOnlyTheFilesInPlaceMapped("after the change");
        }
    }
    Finish();
}

// A rebuild or an install puts a new file in place of a library, again and
// again in one session: every open loads the new file and answers 0, and
// the copy no longer used is given back, so that the backend keeps no copy
// per replacement (nor a descriptor).  The driver API library and the
// device library take turns.
TEST_F(WorkingFolderE2E, AHundredReplacementsInOneSessionEachLoadTheNewFile)
{
    constexpr int kReplacements = 100;
    Launch({"--sheets", "1"});
    const std::string backend = std::to_string(proc_->pid());
    ASSERT_EQ(client_->close(), 0);
    ASSERT_EQ(client_->open(std::string("")).status, 0);
    const std::size_t descriptors = qortest::OpenDescriptors(backend);
    for (int i = 0; i < kReplacements; ++i) {
        const std::string name = kLibraries[i % 2];
        SCOPED_TRACE("replacement " + std::to_string(i) + " of " + name);
        ASSERT_EQ(client_->close(), 0);
        Replace(name);
        ASSERT_EQ(client_->open(std::string("")).status, 0);
        for (const char* library : kLibraries)
            ASSERT_EQ(Mapped(library), std::set<ino_t>{InPlace(library)}) << library;
    }
    EXPECT_EQ(descriptors, qortest::OpenDescriptors(backend));
    Finish();
}

TEST_F(BackendE2E, BatchesInEveryModeSimplexAndDuplexAtTwoResolutions)
{
    struct Batch {
        const char* mode;
        int dpi;
        bool duplex;
        std::vector<std::string> scenario;
        int pages;
    };
    const Batch batches[] = {
        {"Color", 100, false, {"--sheets", "2", "--mode", "color"}, 2},
        {"Color", 150, true, {"--sheets", "1", "--duplex", "--mode", "color"}, 2},
        {"Gray", 150, false, {"--sheets", "2"}, 2},
        {"Gray", 100, true, {"--sheets", "1", "--duplex"}, 2},
        {"Black & White", 150, false, {"--sheets", "1"}, 1},
        {"Black & White", 100, true, {"--sheets", "1", "--duplex"}, 2},
    };
    for (const Batch& b : batches) {
        SCOPED_TRACE(std::string(b.mode) + " " + std::to_string(b.dpi) + (b.duplex ? " duplex" : " simplex"));
        Launch(b.scenario);
        ASSERT_EQ(client_->set_text("mode", b.mode).status, 0);
        ASSERT_EQ(client_->set_word("resolution", b.dpi).status, 0);
        ASSERT_EQ(client_->set_text("ScanMode", b.duplex ? "Duplex" : "Simplex").status, 0);
        scanemu::Scenario sc;
        std::string err;
        ASSERT_TRUE(e2e::ScenarioOf(b.scenario, &sc, &err)) << err;
        std::vector<scanemu::Raster> pages;
        for (int n = 1; n <= b.pages; ++n) {
            SCOPED_TRACE("page " + std::to_string(n));
            StartReply s = client_->start();
            ASSERT_EQ(s.status, 0);
            Page page = saneclient::read_page(proc_->pid(), s.port);
            EXPECT_EQ(page.status, 5);
            ParamsReply p = client_->parameters();
            ASSERT_EQ(p.status, 0);
            EXPECT_EQ(page.data.size(), static_cast<std::size_t>(p.bytes_per_line) * p.lines);
            EXPECT_EQ(p.format, std::string(b.mode) == "Color" ? 1 : 0);
            EXPECT_EQ(p.depth, std::string(b.mode) == "Black & White" ? 1 : 8);
            EXPECT_NEAR(p.pixels_per_line, Pixels(210, b.dpi), 2);
            EXPECT_NEAR(p.lines, Pixels(297, b.dpi), 2);
            if (page.data.size() != static_cast<std::size_t>(p.bytes_per_line) * p.lines)
                continue;
            scanemu::Raster got = ToRaster(p, page);
            scanemu::Raster ref;
            const int sheet = b.duplex ? (n + 1) / 2 : n;
            const int side = b.duplex ? (n - 1) % 2 : 0;
            ASSERT_TRUE(e2e::Reference(sc, sheet, side, b.dpi, got.width, got.height, got.components, &ref, &err))
                << err;
            if (p.depth == 1)
                EXPECT_LE(e2e::BinaryMismatch(got, ref, kThresholdMargin), kMaxBinaryMismatch);
            else
                EXPECT_LE(scanemu::MeanAbsDiff(got, ref), kMaxMeanDiff);
            pages.push_back(std::move(got));
        }
        // The feeder is empty now: the start answers no documents and
        // gives no data port.
        StartReply s = client_->start();
        EXPECT_EQ(s.status, 7);
        EXPECT_EQ(s.port, -1);
        client_->cancel();
        Finish();
        // Against the reference road of the streams the scanner sent.
        const bool binary = std::string(b.mode) == "Black & White";
        for (std::size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            qortest::RefPage road;
            ASSERT_TRUE(e2e::RoadOfSide(sides_dir().string(), int(i) + 1, binary, &road, &err)) << err;
            if (pages[i].components == 3) {
                const double diff = e2e::RoadMeanDiff(pages[i], road);
                EXPECT_GE(diff, 0) << "the page's size differs from the stream's";
                EXPECT_LE(diff, e2e::kMaxColourRoadDiff);
                EXPECT_LE(double(e2e::RoadMismatch(pages[i], road)) / double(road.pixels.size()),
                          e2e::kMaxColourRoadShare);
            } else {
                EXPECT_EQ(0, e2e::RoadMismatch(pages[i], road)) << "samples differ from the reference road";
            }
        }
    }
}

TEST_F(BackendE2E, CancelWithAClientThatStoppedReadingEndsPromptly)
{
    Launch({"--sheets", "6", "--mode", "color"});
    ASSERT_EQ(client_->set_text("mode", "Color").status, 0);
    ASSERT_EQ(client_->set_word("resolution", 300).status, 0);
    StartReply s = client_->start();
    ASSERT_EQ(s.status, 0);
    std::string path = "/proc/" + std::to_string(proc_->pid()) + "/fd/" + std::to_string(s.port);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    unsigned char head[4];
    ASSERT_EQ(read(fd, head, sizeof head), 4);
    // The reply comes although the client reads no more; the time-out of
    // the client's reads bounds the wait.
    EXPECT_EQ(client_->cancel(), 0);
    close(fd);
    Finish();
}

TEST_F(BackendE2E, EmptyFeederJamAndCoverOpenReachTheClient)
{
    {
        SCOPED_TRACE("empty feeder");
        Launch({"--sheets", "0"});
        StartReply s = client_->start();
        EXPECT_EQ(s.status, 7);
        EXPECT_EQ(s.port, -1);
        client_->cancel();
        Finish();
    }
    struct Fault {
        const char* fault;
        int status;
    };
    for (const Fault& f : {Fault{"jam@2", 6}, Fault{"cover@2", 8}}) {
        SCOPED_TRACE(f.fault);
        Launch({"--sheets", "3", "--fault", f.fault});
        StartReply s = client_->start();
        ASSERT_EQ(s.status, 0);
        Page first = saneclient::read_page(proc_->pid(), s.port);
        EXPECT_EQ(first.status, 5);
        s = client_->start();
        EXPECT_EQ(s.status, f.status);
        EXPECT_EQ(s.port, -1);
        client_->cancel();
        Finish();
    }
}

// A fault at the second of four sheets, with starts one after another
// and no cancel between them.  The emulated scanner feeds the faulty sheet
// but delivers nothing of it, and puts the sheets fed after it back into
// the hopper, so sheets 3 and 4 are left.  The fault is told once, at the
// start that meets it; the next start starts the scanner again and gives
// the pages of sheets 3 and 4, both sides in duplex, and then the feeder
// is empty.  With the read-ahead of "auto scan" and without.  The scanner
// reports the fault at the sheet's first image, or a jam only at the
// sheet's eject (in duplex, no side of it comes).  A client that cancels
// after the fault sees the same pages.  Simplex and duplex are two tests,
// so that they run side by side.
class FaultE2E : public BackendE2E {
protected:
    struct Fault {
        const char* fault; // the emulator's --fault
        int status;        // SANE status of the fault
    };
    struct Row {
        Fault fault;
        bool ahead;
        bool cancel; // the client cancels after the fault
    };

    void RunTable(bool duplex)
    {
        const Fault faults[] = {{"jam@2", 6}, {"doublefeed@2", 6}, {"cover@2", 8}, {"hardware@2", 9}};
        std::vector<Row> rows;
        for (const Fault& f : faults)
            for (bool ahead : {false, true})
                rows.push_back({f, ahead, false});
        if (duplex) {
            for (bool ahead : {false, true})
                rows.push_back({{"jam@2:eject", 6}, ahead, false});
        }
        // Simplex without read-ahead starts the scanner at every start anyway.
        for (bool ahead : {false, true})
            if (duplex || ahead)
                rows.push_back({faults[0], ahead, true});
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.fault.fault) + (r.ahead ? ", auto scan" : "") +
                         (r.cancel ? ", cancel after the fault" : ""));
            std::vector<std::string> scenario = {"--sheets", "4", "--fault", r.fault.fault};
            if (duplex)
                scenario.push_back("--duplex");
            scanemu::Scenario sc;
            ASSERT_NO_FATAL_FAILURE(LaunchGrayBatch(scenario, kDpi, duplex, r.ahead, &sc));
            Batch(r, duplex ? 2 : 1, sc);
            client_->cancel();
            Finish();
        }
    }

    // The starts of one batch against what the scanner was given.
    void Batch(const Row& r, int sides, const scanemu::Scenario& sc)
    {
        // The sheet of each start's page; 0: the start meets the fault.
        std::vector<int> sheets;
        for (int sheet : {1, 0, 3, 4})
            for (int side = 0; side < (sheet == 0 ? 1 : sides); ++side)
                sheets.push_back(sheet);
        int side = 0;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            SCOPED_TRACE("start " + std::to_string(i + 1));
            StartReply s = client_->start();
            if (sheets[i] == 0) {
                EXPECT_EQ(s.status, r.fault.status);
                EXPECT_EQ(s.port, -1);
                if (r.cancel) {
                    EXPECT_EQ(client_->cancel(), 0);
                }
                continue;
            }
            ASSERT_NO_FATAL_FAILURE(ExpectPageOf(s, sc, sheets[i], side, kDpi));
            side = (side + 1) % sides;
        }
        ExpectFeederEmpty();
    }

    static constexpr int kDpi = 100;
};

TEST_F(FaultE2E, AFaultIsToldOnceAndTheSimplexBatchGoesOnWithTheSheetsLeft) { RunTable(false); }

TEST_F(FaultE2E, AFaultIsToldOnceAndTheDuplexBatchGoesOnWithTheSheetsLeft) { RunTable(true); }

// A page that fails at the driver while the scanner goes on with its batch:
// the side's image stream is cut short, garbled or of another form than the
// window asked, the bridge delivers less of the image READ than the scanner
// reports sent, or the link refuses that READ at every send.  Four sheets,
// the fault at sheet 2 (its front, or in duplex its back), starts one after
// another without a cancel.  The start of the failed page answers an I/O error and
// holds no page; every other page comes at the following starts, in order,
// the other side of the failed sheet among them; then the feeder is empty.
// At the end the emulator's record shows every sheet fed was scanned, and
// every image it delivered was handed out or told as failed.  With the
// read-ahead of "auto scan" and without; simplex and duplex are two tests,
// so that they run side by side.
class PageFaultE2E : public BackendE2E {
protected:
    struct Fault {
        const char* what;
        // The emulator's options; %N stands for the number of sheet 2's
        // failed image among the image READs (one READ per image at this
        // resolution).
        std::vector<std::string> options;
        int side; // the failed side of sheet 2
    };

    void RunTable(bool duplex)
    {
        std::vector<Fault> faults = {
            {"stream cut short", {"--damage", "truncate@2"}, 0},
            {"garbled stream", {"--damage", "corrupt@2"}, 0},
            {"colour side in a gray scan", {"--damage", "rgb@2"}, 0},
            {"short transfer on the bridge", {"--reply", "short@0x28/0x00^%N*1"}, 0},
            // The backend sends a command packet the link refuses four times
            // in all before the command fails.
            {"link status at the image READ, every send", {"--link", "status@0x28/0x00^%N*4"}, 0},
        };
        if (duplex)
            faults.push_back({"back side cut short", {"--damage", "truncate@2:back"}, 1});
        const int sides = duplex ? 2 : 1;
        for (const Fault& f : faults) {
            for (bool ahead : {true, false}) {
                SCOPED_TRACE(std::string(f.what) + (ahead ? ", auto scan" : ""));
                std::vector<std::string> scenario = {"--sheets", std::to_string(kSheets)};
                const std::string image = std::to_string(sides * (kFaultSheet - 1) + f.side + 1);
                for (std::string option : f.options) {
                    const std::size_t at = option.find("%N");
                    if (at != std::string::npos)
                        option.replace(at, 2, image);
                    scenario.push_back(option);
                }
                if (duplex)
                    scenario.push_back("--duplex");
                scanemu::Scenario sc;
                ASSERT_NO_FATAL_FAILURE(LaunchGrayBatch(scenario, kDpi, duplex, ahead, &sc));
                long handed = 0, told = 0;
                Batch(sc, sides, f.side, &handed, &told);
                client_->cancel();
                Finish();
                ExpectEverySheetAccountedFor(sides, handed, told);
            }
        }
    }

    void Batch(const scanemu::Scenario& sc, int sides, int failed_side, long* handed, long* told)
    {
        for (int sheet = 1; sheet <= kSheets; ++sheet) {
            for (int side = 0; side < sides; ++side) {
                SCOPED_TRACE("sheet " + std::to_string(sheet) + " side " + std::to_string(side));
                StartReply s = client_->start();
                if (sheet == kFaultSheet && side == failed_side) {
                    EXPECT_EQ(s.status, kIoError);
                    EXPECT_EQ(s.port, -1);
                    if (s.status == kIoError)
                        ++*told;
                    continue;
                }
                ASSERT_NO_FATAL_FAILURE(ExpectPageOf(s, sc, sheet, side, kDpi));
                ++*handed;
            }
        }
        ExpectFeederEmpty();
    }

    // No sheet was drawn in and ejected unread, and no image the scanner
    // delivered was lost without a word.
    void ExpectEverySheetAccountedFor(int sides, long handed, long told)
    {
        const std::string counters = CountersOf(Record());
        EXPECT_EQ(Counter(counters, "fed"), kSheets) << counters;
        EXPECT_EQ(Counter(counters, "started"), kSheets) << counters;
        EXPECT_EQ(Counter(counters, "delivered"), kSheets * sides) << counters;
        EXPECT_EQ(Counter(counters, "delivered"), handed + told) << counters;
    }

    static constexpr int kDpi = 100;
    static constexpr int kSheets = 4;
    static constexpr int kFaultSheet = 2;
    static constexpr int kIoError = 9;
};

TEST_F(PageFaultE2E, AFailedPageIsToldOnceAndTheSimplexBatchKeepsItsOtherPages) { RunTable(false); }

TEST_F(PageFaultE2E, AFailedPageIsToldOnceAndTheDuplexBatchKeepsItsOtherPages) { RunTable(true); }

// Deskew and automatic size are the scanner's work: asked through the
// options, the emulated scanner straightens a sheet fed at 3 degrees and
// delivers an A5 sheet at its own width and length.
TEST_F(BackendE2E, DeskewAndAutoSizeAreDoneByTheScanner)
{
    const int dpi = 100;
    auto scan = [this, dpi](const std::vector<std::string>& scenario, const char* size, bool deskew,
                            scanemu::Raster* out) {
        Launch(scenario);
        ASSERT_EQ(client_->set_text("mode", "Gray").status, 0);
        ASSERT_EQ(client_->set_word("resolution", dpi).status, 0);
        ASSERT_EQ(client_->set_text("ScanMode", "Simplex").status, 0);
        ASSERT_EQ(client_->set_text("Size", size).status, 0);
        ASSERT_EQ(client_->set_word("Deskew", deskew ? 1 : 0).status, 0);
        StartReply s = client_->start();
        ASSERT_EQ(s.status, 0);
        Page page;
        ParamsReply p;
        ASSERT_NO_FATAL_FAILURE(TakePage(s, &page, &p));
        *out = ToRaster(p, page);
        client_->cancel();
        Finish();
    };
    const std::vector<std::string> turned = {"--sheets", "1", "--slant", "3"};
    scanemu::Raster straightened, as_fed, ref;
    scan(turned, "A4", true, &straightened);
    scan(turned, "A4", false, &as_fed);
    ASSERT_EQ(straightened.width, as_fed.width);
    ASSERT_EQ(straightened.height, as_fed.height);
    // Straightened, the page is the sheet fed straight; as fed, it is not.
    scanemu::Scenario sc;
    std::string err;
    ASSERT_TRUE(e2e::ScenarioOf({"--sheets", "1"}, &sc, &err)) << err;
    ASSERT_TRUE(e2e::Reference(sc, 1, 0, dpi, straightened.width, straightened.height, 1, &ref, &err)) << err;
    EXPECT_LE(scanemu::MeanAbsDiff(straightened, ref), kMaxMeanDiff);
    EXPECT_GT(scanemu::MeanAbsDiff(as_fed, ref), 3 * kMaxMeanDiff);

    // Automatic size: the page is the A5 sheet, 148 x 210 mm.
    scanemu::Raster a5;
    scan({"--sheets", "1", "--size", "a5"}, "Auto Size", false, &a5);
    EXPECT_NEAR(a5.width, Pixels(148, dpi), 1);
    EXPECT_NEAR(a5.height, Pixels(210, dpi), 1);
}

// Each option's value lies inside its own constraint, at open and after each
// offered page size: with the scanner, in simulation (where the simulated
// scanner stands in for it with the same area) and with a scanner exactly A4
// wide, which offers no A4 (a size is offered only when smaller than the
// largest page both ways) and so starts at its largest page.  The largest
// page, 8.5 x 14 in, is 5100 x 8400 dots at 600 dpi; read at 300 dpi it is
// 215.9 x 355.6 mm, at most 14149222 (x) and 23304601 (y) as SANE_Fixed.
// The A4-wide scanner's 9920 dots at 1200 dpi are 4960 at 600 dpi and
// 2480 / 300 * 25.4 = 209.97 mm, 13760812 as SANE_Fixed.  A size the device
// does not offer is refused.
TEST_F(BackendE2E, EveryValueLiesInsideItsConstraint)
{
    struct Device {
        const char* name;
        bool simulation;
        std::vector<std::string> scenario;
        std::vector<std::string> sizes; // offered, in order
        const char* size;               // at open
        saneclient::Word max_x, max_y;
    };
    const std::vector<std::string> legal_wide = {"Auto Size", "A4", "A5",  "A5R",     "A6",          "A6R",
                                                 "B5",        "B6", "B6R", "Maximum", "User Defined"};
    const Device devices[] = {
        {"scanner", false, {"--sheets", "1"}, legal_wide, "A4", 14149222, 23304601},
        {"simulation", true, {"--sheets", "1"}, legal_wide, "A4", 14149222, 23304601},
        {"A4-wide scanner",
         false,
         {"--sheets", "1", "--max-width", "9920"},
         {"Auto Size", "A5", "A6", "A6R", "B5", "B6", "B6R", "Maximum", "User Defined"},
         "Maximum",
         13760812,
         23304601},
    };
    for (const Device& device : devices) {
        SCOPED_TRACE(device.name);
        if (device.simulation)
            qortest::Touch(root_("/tmp/simulation.log"));
        Launch(device.scenario);
        ExpectValuesInsideConstraints(*client_, "at open");
        const std::vector<std::optional<saneclient::Descriptor>> options = client_->descriptors();
        const saneclient::Descriptor& size = *options[static_cast<std::size_t>(client_->index("Size"))];
        std::vector<std::string> sizes;
        for (const saneclient::Text& t : size.strings)
            sizes.push_back(t.value_or(""));
        EXPECT_EQ(sizes, device.sizes);
        EXPECT_EQ(client_->get_text("Size"), device.size);
        for (const char* name : {"tl-x", "br-x", "tl-y", "br-y"}) {
            const saneclient::Descriptor& area = *options[static_cast<std::size_t>(client_->index(name))];
            EXPECT_EQ(area.max, name[3] == 'x' ? device.max_x : device.max_y) << name;
        }
        for (const std::string& choice : sizes) {
            ASSERT_EQ(client_->set_text("Size", choice).status, 0) << choice;
            EXPECT_EQ(client_->get_text("Size"), choice);
            ExpectValuesInsideConstraints(*client_, "after " + choice);
        }
        EXPECT_EQ(client_->set_text("Size", "LEGAL").status, 4);
        EXPECT_EQ(client_->get_text("Size"), "User Defined");
        Finish();
        std::filesystem::remove(root_("/tmp/simulation.log"));
    }
}

// An image's sheet at the scan resolution comes back with automatic size
// pixel for pixel: an A4-wide sheet of 2480 pixels at 300 dpi, as long as
// the smallest sheet the feeder takes (2 inches), keeps its last column.
TEST_F(BackendE2E, AutoSizeGivesAnImagesSheetItsEveryPixel)
{
    qortest::TempRoot root;
    const int width = 2480, height = 600;
    scanemu::Raster strip(width, height, 1, 200);
    for (int y = 0; y < height; ++y)
        strip.Row(y)[width - 1] = 0; // the last column dark
    const std::string path = (root.path() / "strip.pgm").string();
    ASSERT_TRUE(scanemu::WritePnm(path, strip));
    Launch({"--sheets", "1", "--content", "file:" + path});
    ASSERT_EQ(client_->set_text("mode", "Gray").status, 0);
    ASSERT_EQ(client_->set_word("resolution", 300).status, 0);
    ASSERT_EQ(client_->set_text("ScanMode", "Simplex").status, 0);
    ASSERT_EQ(client_->set_text("Size", "Auto Size").status, 0);
    StartReply s = client_->start();
    ASSERT_EQ(s.status, 0);
    Page page;
    ParamsReply p;
    ASSERT_NO_FATAL_FAILURE(TakePage(s, &page, &p));
    EXPECT_EQ(p.pixels_per_line, width);
    EXPECT_EQ(p.lines, height);
    const scanemu::Raster got = ToRaster(p, page);
    if (got.width == width) {
        EXPECT_LT(got.Row(height / 2)[width - 1], 100); // the dark column, not paper
    }
    client_->cancel();
    Finish();
}

// A client that takes page 1 of an auto-scan batch and asks for nothing
// more: the scan thread reads ahead until it waits for a sheet slot.  The
// driver holds at most three sheets, the page handed out among them (one
// for colour simplex above 400 dpi, colour duplex above 300 dpi, and gray
// or black-and-white duplex above 400 dpi).  With the scanner's scan-ahead
// on, the emulator keeps the sheet it presents next and `--ahead` (2) more
// in its paper path; above 400 dpi the scanner's scan-ahead is off and the
// driver feeds each sheet itself, after it got the sheet's slot.  So while
// the client stalls, the sheets beyond the page handed out are at most the
// two the driver reads ahead and the three in the paper path.  Ending the
// batch draws in and reads no further sheet: at the link's close the
// emulator's record shows the sheets the driver read, and the paper path's
// ejected unread.
TEST_F(BackendE2E, AStalledClientKeepsTheReadAheadWithinItsSheets)
{
    constexpr long kPaperPath = 1 + 2; // the sheet presented next and --ahead 2
    constexpr int kScanAheadDpi = 400; // the scanner's scan-ahead is off above
    struct Stall {
        const char* mode;
        int dpi;
        bool duplex;
        long sheets_held; // by the driver, the page handed out among them
    };
    const Stall stalls[] = {
        {"Gray", 100, false, 3},         // the default figure
        {"Gray", 600, false, 3},         // gray simplex at any resolution
        {"Gray", 400, true, 3},          // gray duplex up to 400 dpi
        {"Gray", 600, true, 1},          // gray duplex above 400 dpi
        {"Black & White", 600, true, 1}, // black-and-white duplex above 400 dpi
        {"Color", 400, false, 3},        // colour simplex up to 400 dpi
        {"Color", 600, false, 1},        // colour simplex above 400 dpi
        {"Color", 300, true, 3},         // colour duplex up to 300 dpi
        {"Color", 400, true, 1},         // colour duplex above 300 dpi
    };
    for (const Stall& st : stalls) {
        SCOPED_TRACE(std::string(st.mode) + " " + std::to_string(st.dpi) + (st.duplex ? " duplex" : " simplex"));
        // The device library's log shows the scan thread waiting for a slot.
        const std::filesystem::path vs_log = root_("/tmp/vs.log");
        std::filesystem::remove(vs_log);
        qortest::Touch(vs_log);
        // Small sheets keep the pages at 600 dpi small.
        Launch({"--sheets", "12", "--ahead", "2", "--size", "60x60", "--mode", "color", "--duplex"});
        ASSERT_EQ(client_->set_word("auto scan", 1).status, 0);
        ASSERT_EQ(client_->set_text("mode", st.mode).status, 0);
        ASSERT_EQ(client_->set_word("resolution", st.dpi).status, 0);
        ASSERT_EQ(client_->get_word("resolution"), st.dpi);
        ASSERT_EQ(client_->set_text("ScanMode", st.duplex ? "Duplex" : "Simplex").status, 0);
        ASSERT_EQ(client_->set_text("Size", "Auto Size").status, 0);
        StartReply s = client_->start();
        ASSERT_EQ(s.status, 0);
        // Stalled: page 1's data stays unread, no further start comes.  Wait
        // until the scan thread asks for the slot of the sheet after the
        // ones it may hold and does not get it.
        EXPECT_TRUE(qortest::WaitFor([&] {
            const std::string log = qortest::ReadFile(vs_log);
            const long asked = Occurrences(log, "CSequenceCtrl::page_lock() start");
            return asked > st.sheets_held && asked > Occurrences(log, "CSequenceCtrl::page_lock() end");
        })) << "the scan thread never waited for a sheet slot";
        Finish();
        const std::string counters = CountersOf(Record());
        const long paper_path = st.dpi > kScanAheadDpi ? 0 : kPaperPath;
        EXPECT_EQ(Counter(counters, "started"), st.sheets_held) << counters;
        EXPECT_EQ(Counter(counters, "finished"), st.sheets_held) << counters;
        EXPECT_EQ(Counter(counters, "fed"), st.sheets_held + paper_path) << counters;
        EXPECT_EQ(Counter(counters, "ejected"), paper_path) << counters;
    }
}

} // namespace
