// Faults of the bridge link at the commands of a sheet, and a link that is
// lost, end to end through our own SANE client and the scanner emulator.
// The client starts one page after another without a cancel, as a client
// that asks again after an error does.
#include "BackendE2E.h"

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>

namespace {

using namespace backende2e;

// One command of the emulator's record.
struct Recorded {
    std::vector<int> cdb;
    long finished = 0; // sheets finished once the command was done
};

std::vector<Recorded> RecordedCommands(const std::string& record)
{
    std::vector<Recorded> out;
    std::istringstream lines(record);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("cmd ", 0) != 0)
            continue;
        Recorded r;
        const std::size_t at = line.find(" cdb=") + 5;
        std::istringstream bytes(line.substr(at, line.find(' ', at) - at));
        std::string byte;
        while (std::getline(bytes, byte, '.'))
            r.cdb.push_back(std::stoi(byte, nullptr, 16));
        r.finished = Counter(line, "finished");
        out.push_back(r);
    }
    return out;
}

// The emulator's selector of a command: operation code, CDB byte 2 and
// CDB bytes 4-5.
std::string Selector(const std::vector<int>& cdb)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%02X/0x%02X/0x%04X", cdb[0], cdb[2], (cdb[4] << 8) | cdb[5]);
    return text;
}

class LinkFaultE2E : public BackendE2E {
protected:
    static constexpr int kDpi = 100;
    static constexpr int kSheets = 3;
    static constexpr int kIoError = 9;

    void LaunchBatch(const std::vector<std::string>& faults, bool duplex, bool ahead, scanemu::Scenario* sc)
    {
        std::vector<std::string> scenario = {"--sheets", std::to_string(kSheets)};
        if (duplex)
            scenario.push_back("--duplex");
        scenario.insert(scenario.end(), faults.begin(), faults.end());
        LaunchGrayBatch(scenario, kDpi, duplex, ahead, sc);
    }

    // The emulator's selector with its occurrence (^K) of every command
    // that sheet 2 cost in a clean batch: from the one after sheet 1 was
    // done to the one that ended sheet 2.
    std::vector<std::string> CommandsOfTheSecondSheet(bool duplex, bool ahead)
    {
        scanemu::Scenario sc;
        LaunchBatch({}, duplex, ahead, &sc);
        for (int n = 0; n < kSheets * (duplex ? 2 : 1); ++n) {
            StartReply s = client_->start();
            EXPECT_EQ(s.status, 0);
            Page page;
            ParamsReply p;
            TakePage(s, &page, &p);
        }
        ExpectFeederEmpty();
        client_->cancel();
        Finish();
        const std::vector<Recorded> commands = RecordedCommands(Record());
        std::vector<std::string> out;
        std::map<std::string, int> seen;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const std::string selector = Selector(commands[i].cdb);
            const int occurrence = ++seen[selector];
            if (i > 0 && commands[i - 1].finished == 1)
                out.push_back(selector + "^" + std::to_string(occurrence));
        }
        return out;
    }

    // Every page of the batch, in order, and then an empty feeder.
    void ExpectEveryPage(const scanemu::Scenario& sc, int sides)
    {
        for (int sheet = 1; sheet <= kSheets; ++sheet)
            for (int side = 0; side < sides; ++side) {
                SCOPED_TRACE("sheet " + std::to_string(sheet) + " side " + std::to_string(side));
                ASSERT_NO_FATAL_FAILURE(ExpectPageOf(client_->start(), sc, sheet, side, kDpi));
            }
        ExpectFeederEmpty();
    }

    // The page of a start that answered GOOD is the given side of the
    // sheet.  The sheets of every run are the same whatever its fault, so
    // each reference is rendered once.
    void ExpectSide(const StartReply& s, const scanemu::Scenario& sc, int sheet, int side, bool duplex)
    {
        ASSERT_EQ(s.status, 0);
        Page page;
        ParamsReply p;
        ASSERT_NO_FATAL_FAILURE(TakePage(s, &page, &p));
        const scanemu::Raster got = ToRaster(p, page);
        const auto key = std::make_tuple(sheet, side, duplex, got.width, got.height, got.components);
        auto ref = references_.find(key);
        if (ref == references_.end()) {
            scanemu::Raster made;
            std::string err;
            ASSERT_TRUE(e2e::Reference(sc, sheet, side, kDpi, got.width, got.height, got.components, &made, &err))
                << err;
            ref = references_.emplace(key, std::move(made)).first;
        }
        EXPECT_LE(scanemu::MeanAbsDiff(got, ref->second), kMaxMeanDiff) << "sheet " << sheet << " side " << side;
    }

    enum class Outcome {
        Page,
        Error,
        PageOrError
    };

    // A start for every side of the batch, each a page of its side or an
    // input/output error as want(sheet, side) allows; then an empty feeder,
    // the end of the session, and every sheet fed a page or an error per
    // side.
    void ExpectEverySide(const scanemu::Scenario& sc, int sides, const std::function<Outcome(int, int)>& want,
                         int sheets = kSheets)
    {
        long handed = 0, told = 0;
        for (int sheet = 1; sheet <= sheets; ++sheet)
            for (int side = 0; side < sides; ++side) {
                SCOPED_TRACE("sheet " + std::to_string(sheet) + " side " + std::to_string(side));
                const Outcome w = want(sheet, side);
                const StartReply s = client_->start();
                if (w == Outcome::Error || (w == Outcome::PageOrError && s.status != 0)) {
                    EXPECT_EQ(s.status, kIoError);
                    EXPECT_EQ(s.port, -1);
                    told += s.status == kIoError ? 1 : 0;
                    continue;
                }
                ASSERT_NO_FATAL_FAILURE(ExpectSide(s, sc, sheet, side, sides == 2));
                ++handed;
            }
        ExpectFeederEmpty();
        client_->cancel();
        Finish();
        const std::string record = Record();
        const std::string counters = CountersOf(record);
        EXPECT_EQ(Counter(counters, "fed"), sheets) << counters;
        EXPECT_EQ(Counter(counters, "fed") * sides, handed + told) << counters;
    }

private:
    std::map<std::tuple<int, int, bool, int, int, int>, scanemu::Raster> references_;
};

// Every kind of fault the emulator plays, at each command that sheet 2
// costs in a clean batch (SCAN, the image READ, REQUEST SENSE, each
// page-information READ, DISCARD, the panel READ, and in a batch of one
// sheet a scan (no "auto scan") also the settings, the feed and the end of
// the scan).  A fault costs at most the pages of its sheet, each told at its
// place; every other page comes, in order, as in a clean run, and every
// sheet fed is a page or an error per side.  A fault the scanner and the
// library can get past (a command the link or the scanner refused, sent or
// asked again) costs no page at all, and no error is told.
//
// The kinds the link's own resend absorbs do not depend on the command or
// the mode: they run over a simplex "auto scan" sheet.  Faults of the data
// and the scanner's refusals run in both "auto scan" modes; without it a
// sheet is a scan of its own, which every command's link faults cover, and
// its settings once, in simplex.
class SheetCommandFaultE2E : public LinkFaultE2E {
protected:
    enum class Cost {
        None,    // every page comes, no error is told
        ItsSheet // at most sheet 2's sides fail, each at its place
    };
    enum class Commands {
        All,
        DataIn,     // READs and REQUEST SENSE: the commands with data to damage
        Information // page-information READs, REQUEST SENSE and DISCARD
    };
    enum class Modes {
        SimplexAutoScan, // the link's resend: the same for every mode
        AutoScan,
        All
    };
    struct Kind {
        const char* option;
        const char* rule; // %C: the command's selector with its occurrence
        Commands commands;
        Modes modes;
        Cost cost;
        Cost cost_at_sense; // at REQUEST SENSE, whose reply is told only once
        const char* fired;  // what the emulator's record notes each time the fault is played
        int times;          // how often it is played
    };

    static bool StartsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

    // The commands that set a scan up (inquiries, scan parameters, mode
    // sense and windows), as opposed to those of the sheet itself.
    static bool SetsUp(const std::string& selector)
    {
        for (const char* op : {"0x12/", "0xE4/", "0xE5/", "0x1A/", "0x24/"})
            if (StartsWith(selector, op))
                return true;
        return false;
    }

    static bool Takes(Commands which, const std::string& selector)
    {
        const bool read = StartsWith(selector, "0x28/");
        const bool sense = StartsWith(selector, "0x03/");
        switch (which) {
        case Commands::All: return true;
        case Commands::DataIn: return read || sense;
        case Commands::Information:
            return sense || StartsWith(selector, "0xC4/") ||
                   (read && !StartsWith(selector, "0x28/0x00/") && !StartsWith(selector, "0x28/0x84/"));
        }
        return false;
    }

    static bool RunsIn(Modes which, bool duplex, bool ahead)
    {
        switch (which) {
        case Modes::SimplexAutoScan: return ahead && !duplex;
        case Modes::AutoScan: return ahead;
        case Modes::All: return true;
        }
        return false;
    }

    void Sweep(bool duplex, bool ahead)
    {
        const Kind kinds[] = {
            {"--link", "status@%C*1", Commands::All, Modes::SimplexAutoScan, Cost::None, Cost::None, ": link status ",
             1},
            {"--link", "status@%C*3", Commands::All, Modes::SimplexAutoScan, Cost::None, Cost::None, ": link status ",
             3},
            // The go-ahead word of a refusal: error 5 marked by bit 7.
            {"--link", "refuse@%C*1", Commands::All, Modes::SimplexAutoScan, Cost::None, Cost::None, ": go-ahead 133\n",
             1},
            {"--link", "garbage-answer@%C*1", Commands::All, Modes::SimplexAutoScan, Cost::None, Cost::None,
             ": go-ahead 2122219134\n", 1},
            {"--link", "resend@%C*1", Commands::All, Modes::SimplexAutoScan, Cost::None, Cost::None,
             ": go-ahead 1 (send again)", 1},
            {"--link", "status@%C*4", Commands::All, Modes::All, Cost::ItsSheet, Cost::ItsSheet, ": link status ", 4},
            {"--link", "garbage-status@%C*1", Commands::All, Modes::All, Cost::ItsSheet, Cost::ItsSheet,
             ": scanner status ", 1},
            {"--reply", "short@%C*1", Commands::DataIn, Modes::AutoScan, Cost::ItsSheet, Cost::ItsSheet,
             ": reply short", 1},
            {"--reply", "garbage@%C*1", Commands::DataIn, Modes::AutoScan, Cost::ItsSheet, Cost::ItsSheet,
             ": reply garbage", 1},
            {"--fail", "%C*1=5/24/00", Commands::Information, Modes::AutoScan, Cost::None, Cost::ItsSheet,
             ": fail 5/24/00", 1},
            {"--fail", "%C*1=4/44/00", Commands::Information, Modes::AutoScan, Cost::None, Cost::ItsSheet,
             ": fail 4/44/00", 1},
        };
        const int sides = duplex ? 2 : 1;
        const std::vector<std::string> commands = CommandsOfTheSecondSheet(duplex, ahead);
        ASSERT_FALSE(commands.empty());
        for (const std::string& command : commands) {
            // The settings of a scan are the same in duplex.
            if (duplex && SetsUp(command))
                continue;
            for (const Kind& kind : kinds) {
                if (!Takes(kind.commands, command) || !RunsIn(kind.modes, duplex, ahead))
                    continue;
                std::string rule = kind.rule;
                rule.replace(rule.find("%C"), 2, command);
                const Cost cost = StartsWith(command, "0x03/") ? kind.cost_at_sense : kind.cost;
                RunOne({kind.option, rule}, duplex, ahead, sides, cost, kind);
            }
        }
    }

    void RunOne(const std::vector<std::string>& fault, bool duplex, bool ahead, int sides, Cost cost, const Kind& kind)
    {
        SCOPED_TRACE(fault[0] + " " + fault[1]);
        scanemu::Scenario sc;
        ASSERT_NO_FATAL_FAILURE(LaunchBatch(fault, duplex, ahead, &sc));
        ASSERT_NO_FATAL_FAILURE(ExpectEverySide(sc, sides, [&](int sheet, int) {
            return cost == Cost::ItsSheet && sheet == 2 ? Outcome::PageOrError : Outcome::Page;
        }));
        const std::string record = Record();
        // A row whose fault never fired would test nothing.
        EXPECT_EQ(Occurrences(record, kind.fired), kind.times) << "the fault did not fire as asked";
        const std::string counters = CountersOf(record);
        // Every sheet fed left the scanner, read to its end or ejected.
        EXPECT_EQ(Counter(counters, "finished") + Counter(counters, "ejected"), kSheets) << counters;
        if (cost == Cost::None) {
            EXPECT_EQ(Counter(counters, "started"), kSheets) << counters;
            EXPECT_EQ(Counter(counters, "finished"), kSheets) << counters;
            EXPECT_EQ(Counter(counters, "delivered"), kSheets * sides) << counters;
            EXPECT_EQ(Counter(counters, "ejected"), 0) << counters;
        } else {
            // At most sheet 2 lost: every other sheet read whole.
            EXPECT_GE(Counter(counters, "started"), kSheets - 1) << counters;
            EXPECT_GE(Counter(counters, "finished"), kSheets - 1) << counters;
            EXPECT_GE(Counter(counters, "delivered"), (kSheets - 1) * sides) << counters;
            EXPECT_LE(Counter(counters, "ejected"), 1) << counters;
        }
    }
};

TEST_F(SheetCommandFaultE2E, SimplexReadAheadLosesNoPage) { Sweep(false, true); }
TEST_F(SheetCommandFaultE2E, DuplexReadAheadLosesNoPage) { Sweep(true, true); }
TEST_F(SheetCommandFaultE2E, SimplexSheetBySheetLosesNoPage) { Sweep(false, false); }
TEST_F(SheetCommandFaultE2E, DuplexSheetBySheetLosesNoPage) { Sweep(true, false); }

// Faults the link survives but that sending the command again cannot mend:
// a scanner status lost on the way back (the command was done, its outcome
// is not known), and refusals that outlast every send.  Sheet 2's front is
// hit.  A page whose data or information did not come fails at its place;
// every other page comes in order; and when sheets are lost, each side the
// scanner drew in is a page or an error told at its place.
class SurvivedFaultE2E : public LinkFaultE2E {
protected:
    enum class Cost {
        None,        // every page comes
        ThatPage,    // sheet 2's front fails
        FromThatPage // every side from sheet 2's front on fails
    };
    struct Row {
        const char* what;
        // The emulator's options; %N is the number of sheet 2's front image
        // among the images, %S of the SCAN and %F of the feed that start its
        // reading (the batch's, with read-ahead).
        std::vector<std::string> options;
        Cost cost;
    };

    void Run(bool duplex)
    {
        const std::vector<Row> rows = {
            {"image-area READ, status lost", {"--link", "garbage-status@0x28/0x80/0x0000^%N*1"}, Cost::None},
            {"margins READ, status lost", {"--link", "garbage-status@0x28/0x80/0x0001^%N*1"}, Cost::None},
            {"edge READ, status lost", {"--link", "garbage-status@0x28/0x9B^%N*1"}, Cost::None},
            {"eject READ, status lost", {"--link", "garbage-status@0x28/0xA1^%N*1"}, Cost::None},
            {"paper-length READ, status lost", {"--link", "garbage-status@0x28/0x80/0x0004^%N*1"}, Cost::None},
            {"DISCARD, status lost", {"--link", "garbage-status@0xC4^%N*1"}, Cost::None},
            {"SCAN, status lost", {"--link", "garbage-status@0x1B^%S*1"}, Cost::None},
            {"the feed, status lost", {"--link", "garbage-status@0x31^%F*1"}, Cost::None},
            {"REQUEST SENSE at the end of the image, status lost",
             {"--link", "garbage-status@0x03^%N*1"},
             Cost::ThatPage},
            // Four sends of each: the image READ fails, and so does the
            // first READ of the rest of the image, which the next one reads.
            {"the image READ and the first READ of its rest refused at every send",
             {"--link", "status@0x28/0x00^%N*8"},
             Cost::ThatPage},
            {"image-area READs refused from then on", {"--link", "status@0x28/0x80/0x0000^%N*0"}, Cost::FromThatPage},
            {"image READs refused from then on", {"--link", "status@0x28/0x00^%N*0"}, Cost::FromThatPage},
        };
        // Each row on its own: a row that fails does not hide the next.
        for (const Row& r : rows)
            for (bool ahead : {true, false})
                RunRow(r, duplex, ahead);
    }

    void RunRow(const Row& r, bool duplex, bool ahead)
    {
        SCOPED_TRACE(std::string(r.what) + (ahead ? ", auto scan" : ""));
        const int sides = duplex ? 2 : 1;
        const int front = sides + 1; // sheet 2's front among the images
        // Without read-ahead each sheet has its batch: two feeds, SCAN and
        // at the end ABORT (OBJECT POSITION as the feeds).
        const std::pair<const char*, int> marks[] = {{"%N", front}, {"%S", ahead ? 1 : 2}, {"%F", ahead ? 1 : 4}};
        std::vector<std::string> options;
        for (std::string o : r.options) {
            for (const auto& [mark, n] : marks)
                if (const std::size_t at = o.find(mark); at != std::string::npos)
                    o.replace(at, 2, std::to_string(n));
            options.push_back(o);
        }
        scanemu::Scenario sc;
        ASSERT_NO_FATAL_FAILURE(LaunchBatch(options, duplex, ahead, &sc));
        ExpectEverySide(sc, sides, [&](int sheet, int side) {
            const bool fails =
                (r.cost == Cost::ThatPage && sheet == 2 && side == 0) || (r.cost == Cost::FromThatPage && sheet >= 2);
            return fails ? Outcome::Error : Outcome::Page;
        });
    }
};

TEST_F(SurvivedFaultE2E, EverySimplexSideIsAPageOrAnErrorAtItsPlace) { Run(false); }
TEST_F(SurvivedFaultE2E, EveryDuplexSideIsAPageOrAnErrorAtItsPlace) { Run(true); }

// How many sheets a scanner draws in ahead of the one it reads is its own,
// and its batch information says it.  Sheet 2's image READs are refused at
// every send, and so are the READs of the rest of its image, so that the
// library ends the read-ahead batch there and the scanner ejects the sheets
// it drew in behind sheet 2: each of them is told at its place, whether the
// scanner feeds two, three or four sheets ahead, and the next batch starts
// with the first sheet left in the hopper, its pages at their own places.
TEST_F(LinkFaultE2E, EverySheetTheScannerDrewInAheadIsToldAtItsPlace)
{
    constexpr int kMany = 8;
    // Four sends each of the image READ and of three READs of its rest.
    constexpr int kRefusedSends = 16;
    for (bool duplex : {false, true})
        for (int ahead : {2, 3, 4}) {
            SCOPED_TRACE(std::string(duplex ? "duplex" : "simplex") + ", " + std::to_string(ahead) + " sheets ahead");
            const int sides = duplex ? 2 : 1;
            const int front = sides + 1; // sheet 2's front among the images
            std::vector<std::string> scenario = {
                "--sheets", std::to_string(kMany),
                "--ahead",  std::to_string(ahead),
                "--link",   "status@0x28/0x00^" + std::to_string(front) + "*" + std::to_string(kRefusedSends)};
            if (duplex)
                scenario.push_back("--duplex");
            scanemu::Scenario sc;
            ASSERT_NO_FATAL_FAILURE(LaunchGrayBatch(scenario, kDpi, duplex, true, &sc));
            ASSERT_NO_FATAL_FAILURE(ExpectEverySide(
                sc, sides,
                [&](int sheet, int) { return sheet >= 2 && sheet <= 2 + ahead ? Outcome::Error : Outcome::Page; },
                kMany));
            // Sheet 2 and those behind it, never read.
            const std::string counters = CountersOf(Record());
            EXPECT_EQ(Counter(counters, "ejected"), 1 + ahead) << counters;
        }
}

// Many failed pages in one session: 40 sheets whose image-area READs the
// link refuses from sheet 2 on.  Without read-ahead each sheet is a batch of
// its own, started again after the fault of the last; with it, one batch
// fails page after page and gives each sheet slot back.  The 40th sheet is
// told at its place as the 2nd was, and the feeder then reads empty.
TEST_F(LinkFaultE2E, TheFortiethFailedPageIsToldAsTheFirst)
{
    constexpr int kMany = 40;
    for (bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "auto scan" : "sheet by sheet");
        scanemu::Scenario sc;
        ASSERT_NO_FATAL_FAILURE(LaunchGrayBatch(
            {"--sheets", std::to_string(kMany), "--link", "status@0x28/0x80/0x0000^2*0"}, kDpi, false, ahead, &sc));
        ASSERT_NO_FATAL_FAILURE(ExpectPageOf(client_->start(), sc, 1, 0, kDpi));
        for (int sheet = 2; sheet <= kMany; ++sheet) {
            const StartReply s = client_->start();
            EXPECT_EQ(s.status, kIoError) << "sheet " << sheet;
            EXPECT_EQ(s.port, -1) << "sheet " << sheet;
        }
        ExpectFeederEmpty();
        client_->cancel();
        Finish();
        const std::string record = Record();
        const std::string counters = CountersOf(record);
        EXPECT_EQ(Counter(counters, "fed"), kMany) << counters;
        EXPECT_EQ(Counter(counters, "finished"), kMany) << counters;
        EXPECT_EQ(Counter(counters, "ejected"), 0) << counters;
    }
}

// Eject answers with bits besides eject done and double feed, which mean
// nothing, simplex and duplex, with "auto scan" and without.  A scanner
// that sets every such bit in every answer scans a clean batch as one that
// sets none: every page in order, and every sheet fed, started, finished and
// its sides delivered, none ejected unread or faulted.  So does one that
// sets the sense block's free bits of byte 2 (besides the key and the
// incorrect length) in every sense, the end of each image's among them.
// Eject answers that
// come as noise from sheet 2's front on fail each page from there at its
// place with an I/O error (three asks each, not the eject's two minutes and
// not a jam), and the batch goes on to the empty feeder.
class EjectBitsE2E : public LinkFaultE2E {
protected:
    void Run(const std::function<std::string(int sides)>& rule, const char* option, Outcome from_sheet_two)
    {
        for (bool duplex : {false, true})
            for (bool ahead : {true, false}) {
                SCOPED_TRACE(std::string(duplex ? "duplex" : "simplex") + (ahead ? ", auto scan" : ""));
                const int sides = duplex ? 2 : 1;
                scanemu::Scenario sc;
                ASSERT_NO_FATAL_FAILURE(LaunchBatch({option, rule(sides)}, duplex, ahead, &sc));
                ExpectEverySide(sc, sides, [&](int sheet, int) { return sheet >= 2 ? from_sheet_two : Outcome::Page; });
                const std::string record = Record();
                const std::string counters = CountersOf(record);
                for (const char* sheets : {"fed", "started", "finished"})
                    EXPECT_EQ(Counter(counters, sheets), kSheets) << sheets << counters;
                EXPECT_EQ(Counter(counters, "delivered"), kSheets * sides) << counters;
                EXPECT_EQ(Counter(counters, "ejected"), 0) << counters;
                EXPECT_EQ(Counter(counters, "faulted"), 0) << counters;
            }
    }
};

TEST_F(EjectBitsE2E, EveryBitOfNoMeaningSetScansAsACleanBatch)
{
    Run([](int) { return "0x7EFF"; }, "--eject-bits", Outcome::Page);
}

TEST_F(EjectBitsE2E, SenseBitsOfNoMeaningInEverySenseScanAsACleanBatch)
{
    Run([](int) { return "0xD0"; }, "--sense-bits", Outcome::Page);
}

TEST_F(EjectBitsE2E, EjectAnswersOfNoiseFailTheirPagesAtTheirPlaces)
{
    Run([](int sides) { return "garbage@0x28/0xA1^" + std::to_string(sides + 1) + "*0"; }, "--reply", Outcome::Error);
}

// The link is lost while pages are read ahead: the bridge closes in the
// middle of sheet 3's image READ, or answers sheet 2's image READ with more
// bytes than were asked.  The pages read whole before the break come first,
// each whole and in order; then the next start answers an I/O error, and
// the backend ends with code 2.  With the read-ahead of "auto scan" and
// without.
class LinkLossE2E : public LinkFaultE2E {
protected:
    struct Loss {
        const char* what;
        std::string option;
        std::string rule; // %N: the number of the sheet's first image READ
        int sheet;        // the sheet whose image READ breaks the link
    };

    void Run(bool duplex)
    {
        const int sides = duplex ? 2 : 1;
        const Loss losses[] = {
            {"the bridge closes in the middle of the image READ", "--link", "close@0x28/0x00^%N*1", 3},
            {"the bridge answers the image READ with more than asked", "--reply", "long@0x28/0x00^%N*1", 2},
        };
        for (const Loss& loss : losses) {
            for (bool ahead : {true, false}) {
                SCOPED_TRACE(std::string(loss.what) + (ahead ? ", auto scan" : ""));
                std::string rule = loss.rule;
                rule.replace(rule.find("%N"), 2, std::to_string(sides * (loss.sheet - 1) + 1));
                scanemu::Scenario sc;
                ASSERT_NO_FATAL_FAILURE(LaunchBatch({loss.option, rule}, duplex, ahead, &sc));
                for (int sheet = 1; sheet < loss.sheet; ++sheet)
                    for (int side = 0; side < sides; ++side) {
                        SCOPED_TRACE("sheet " + std::to_string(sheet) + " side " + std::to_string(side));
                        ASSERT_NO_FATAL_FAILURE(ExpectPageOf(client_->start(), sc, sheet, side, kDpi));
                    }
                const StartReply s = client_->start();
                EXPECT_EQ(s.status, kIoError);
                EXPECT_EQ(s.port, -1);
                EXPECT_EQ(proc_->wait(), 2);
                EXPECT_TRUE(qortest::WaitFor([&] { return std::filesystem::exists(record_file()); }));
            }
        }
    }
};

// Lost while the device is opened (the link closed, or a reply longer than
// asked, which breaks it for good): the open answers an I/O error, the user
// reads that the link was lost, and the backend ends with code 2.
TEST_F(LinkLossE2E, ALinkLostAtTheOpenIsToldThenTheBackendEnds)
{
    const std::vector<std::string> faults[] = {{"--link", "close@0x12"}, {"--reply", "long@0x1A"}};
    capture_stderr_ = true;
    for (const std::vector<std::string>& fault : faults) {
        SCOPED_TRACE(fault[1]);
        ASSERT_NO_FATAL_FAILURE(LaunchUnopened(fault));
        EXPECT_EQ(client_->open(std::string("")).status, kIoError);
        EXPECT_EQ(proc_->wait(), 2);
        EXPECT_TRUE(qortest::WaitFor([&] { return std::filesystem::exists(record_file()); }));
        const std::string told = proc_->stderr_text();
        EXPECT_NE(told.find("veltis_backend: the link to the scanner was lost while the device library opened it, "
                            "model Tamor-60 (PmxProbeEx error 36); no sheet was fed"),
                  std::string::npos)
            << told;
    }
}

// Lost while the client asks for no more pages: with "auto scan" the
// driver reads sheet 2 ahead while the client holds page 1, and the bridge
// closes in the middle of that image READ.  No start meets the loss; the
// client ends as it would after a last page, and the backend still ends
// with code 2, whether the client's end is the exit request or the end of
// its input, and whether or not the device was closed first.
TEST_F(LinkLossE2E, ALinkLostAfterTheLastPageAskedForStillEndsTheBackendWithTwo)
{
    struct Ending {
        const char* what;
        bool cancel, close, exit; // the requests sent, in this order
    };
    const Ending endings[] = {
        {"cancel, close, exit", true, true, true},
        {"cancel, exit", true, false, true},
        {"close, exit", false, true, true},
        {"cancel, close, end of input", true, true, false},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        scanemu::Scenario sc;
        ASSERT_NO_FATAL_FAILURE(LaunchBatch({"--link", "close@0x28/0x00^2*1"}, false, true, &sc));
        ASSERT_NO_FATAL_FAILURE(ExpectPageOf(client_->start(), sc, 1, 0, kDpi));
        // The emulator writes its record once the link has closed.
        ASSERT_TRUE(qortest::WaitFor([&] { return std::filesystem::exists(record_file()); }));
        if (e.cancel) {
            EXPECT_EQ(client_->cancel(), 0);
        }
        if (e.close) {
            EXPECT_EQ(client_->close(), 0);
        }
        if (e.exit)
            client_->exit();
        else
            proc_->close_channel();
        EXPECT_EQ(proc_->wait(), 2);
        EXPECT_NE(Record().find("link closed after"), std::string::npos);
    }
}

TEST_F(LinkLossE2E, ThePagesReadWholeComeFirstInSimplex) { Run(false); }
TEST_F(LinkLossE2E, ThePagesReadWholeComeFirstInDuplex) { Run(true); }

} // namespace
