// The scanner's replies that size every window, damaged at the open or at a
// scan's start, end to end through our own SANE client and the scanner
// emulator: the vendor page (basic resolutions and largest window), read
// twice by the settings (the session's first and second vendor-page
// INQUIRY) and once each for the largest width and length the driver API
// keeps (the third and fourth), and the mode page's unit of measurement
// (the session's first two MODE SENSEs).  The open keeps a value only once
// a second whole answer agrees with it, so one or two damaged answers of a
// read (noise, an answer cut short at any length, a plausible wrong value)
// cost nothing: every page is the one a clean session gives, byte for byte.
// Damaged at every read, the open fails, says why, and feeds no sheet; a
// start whose reads are all damaged fails before any sheet, and says why.
#include "BackendE2E.h"

#include <map>

// A namespace of the file's own: it builds in one unit with other tests.
namespace vendor_page_e2e_test {
namespace {

using namespace backende2e;

constexpr int kDpi = 100;
constexpr int kSheets = 3;
constexpr int kIoError = 9;

// One way to scan the batch.
struct Way {
    bool duplex, ahead;
    const char* mode;
    std::string Name() const
    {
        return std::string(duplex ? "duplex" : "simplex") + (ahead ? ", auto scan, " : ", sheet by sheet, ") + mode;
    }
};
// The n-th of the eight ways: simplex and duplex, "auto scan" on and off,
// gray and colour.
Way WayOf(std::size_t n) { return {(n & 1) != 0, (n & 2) != 0, (n & 4) != 0 ? "Color" : "Gray"}; }

// A batch's pages as they came, and the emulator's record.
struct Batch {
    std::vector<std::vector<unsigned char>> pages;
    std::string record;
};

class VendorPageE2E : public BackendE2E {
protected:
    // Scans the scenario's whole batch the given way (every page answered
    // GOOD, then the feeder empty) into *out.  With check, each page is
    // also compared with the emulator's reference of its side.
    void ScanBatch(std::vector<std::string> scenario, const Way& w, bool check, Batch* out)
    {
        scenario.insert(scenario.begin(), {"--sheets", std::to_string(kSheets)});
        if (w.duplex)
            scenario.push_back("--duplex");
        scanemu::Scenario sc;
        ASSERT_NO_FATAL_FAILURE(LaunchGrayBatch(scenario, kDpi, w.duplex, w.ahead, &sc));
        ASSERT_EQ(client_->set_text("mode", w.mode).status, 0);
        const int sides = w.duplex ? 2 : 1;
        for (int sheet = 1; sheet <= kSheets; ++sheet)
            for (int side = 0; side < sides; ++side) {
                SCOPED_TRACE("sheet " + std::to_string(sheet) + " side " + std::to_string(side));
                const StartReply s = client_->start();
                ASSERT_EQ(s.status, 0);
                Page page;
                ParamsReply p;
                ASSERT_NO_FATAL_FAILURE(TakePage(s, &page, &p));
                if (check)
                    ExpectPageIs(page, p, sc, sheet, side, kDpi);
                out->pages.push_back(std::move(page.data));
            }
        ExpectFeederEmpty();
        client_->cancel();
        Finish();
        out->record = Record();
        const std::string counters = CountersOf(out->record);
        EXPECT_EQ(Counter(counters, "fed"), kSheets) << counters;
        EXPECT_EQ(Counter(counters, "delivered"), kSheets * sides) << counters;
        EXPECT_EQ(Counter(counters, "ejected"), 0) << counters;
    }

    // A clean session's pages on a scanner of the given unit, scanned the
    // given way (each once, checked against the reference).
    const Batch& Clean(const std::string& mud, const Way& w)
    {
        const std::string key = mud + " " + w.Name();
        auto it = clean_.find(key);
        if (it == clean_.end()) {
            Batch b;
            ScanBatch({"--mud", mud}, w, true, &b);
            it = clean_.emplace(key, std::move(b)).first;
        }
        return it->second;
    }

    struct Damage {
        std::string reply;
        std::string mud = "1200";
        long times = 1; // answers damaged
    };
    // Each damaged answer, scanned the n-th way for the n-th row: every
    // page as in a clean session, every sheet fed once, none ejected, and
    // the damage done.
    void ExpectNothingLost(const std::vector<Damage>& rows, const char* fired, const char* key = "--reply")
    {
        for (std::size_t n = 0; n < rows.size(); ++n) {
            const Way w = WayOf(n);
            SCOPED_TRACE(rows[n].reply + " on a scanner of 1/" + rows[n].mud + " in, " + w.Name());
            const Batch& clean = Clean(rows[n].mud, w);
            Batch got;
            ASSERT_NO_FATAL_FAILURE(ScanBatch({"--mud", rows[n].mud, key, rows[n].reply}, w, false, &got));
            ASSERT_EQ(got.pages.size(), clean.pages.size());
            for (std::size_t page = 0; page < got.pages.size(); ++page)
                EXPECT_TRUE(got.pages[page] == clean.pages[page]) << "page " << page + 1 << " differs";
            EXPECT_EQ(Occurrences(got.record, fired), rows[n].times) << "the damage was not done";
        }
    }

    // The open fails with an input/output error, the user reads `told`
    // and that no sheet was fed, and none was.
    void ExpectOpenFails(const std::vector<std::string>& scenario, const std::string& told)
    {
        const char kNotOpened[] = "veltis_backend: the device library could not open the scanner, model Tamor-60 "
                                  "(PmxProbeEx error 36); no sheet was fed";
        capture_stderr_ = true;
        std::vector<std::string> all = {"--sheets", std::to_string(kSheets)};
        all.insert(all.end(), scenario.begin(), scenario.end());
        ASSERT_NO_FATAL_FAILURE(LaunchUnopened(all));
        EXPECT_EQ(client_->open(std::string("")).status, kIoError);
        client_->exit();
        EXPECT_EQ(proc_->wait(), 0);
        const std::string said = proc_->stderr_text();
        EXPECT_NE(said.find(told), std::string::npos) << said;
        EXPECT_NE(said.find(kNotOpened), std::string::npos) << said;
        const std::string counters = CountersOf(Record());
        EXPECT_EQ(Counter(counters, "fed"), 0) << counters;
        EXPECT_EQ(Counter(counters, "ejected"), 0) << counters;
    }

    std::map<std::string, Batch> clean_;
};

const char kDescription[] = "QorVSLinux: the scanner's description of itself (its resolutions and largest page) ";
const char kUnit[] = "QorVSLinux: the scanner's unit of measurement (its mode page) ";

// One or two answers of noise at a read of the open: every page of the
// batch comes, in order, and no sheet is ejected; simplex and duplex,
// "auto scan" on and off, gray and colour.
TEST_F(VendorPageE2E, OneGarbledAnswerCostsNothing)
{
    const std::vector<Damage> rows = {
        {"garbage@0x12/0xF0^1*1"},
        {"garbage@0x12/0xF0^2*1"},
        {"garbage@0x12/0xF0^3*1"},
        {"garbage@0x12/0xF0^4*1"},
        {"garbage@0x12/0xF0^1*2", "1200", 2},
        {"garbage@0x12/0xF0^2*2", "1200", 2},
        {"garbage@0x12/0xF0^3*2", "1200", 2},
        {"garbage@0x1A^1*1"},
        {"garbage@0x1A^2*1", "600"},
        {"garbage@0x1A^1*2", "600", 2},
    };
    ExpectNothingLost(rows, ": reply garbage");
}

// The mode page cut once at the open, to each length from none of its 12
// bytes to all but the last: on a scanner that counts 1/1200 in and on one
// that counts 1/600 in (where a divisor read as 0, 1200, would make every
// window twice its size), every page is as in a clean session.
TEST_F(VendorPageE2E, TheModePageCutOnceAtTheOpenCostsNothing)
{
    std::vector<Damage> rows;
    for (const char* mud : {"1200", "600"})
        for (int kept = 0; kept <= 11; ++kept)
            rows.push_back({"short@0x1A^1*1:" + std::to_string(kept), mud});
    ExpectNothingLost(rows, ": reply short");
}

// The vendor page cut once inside each field the open keeps (the basic x
// and y resolutions at bytes 5-8, the largest width and length at 20-27),
// at each of the open's four reads.
TEST_F(VendorPageE2E, TheVendorPageCutOnceAtTheOpenCostsNothing)
{
    std::vector<Damage> rows;
    for (int read = 1; read <= 4; ++read)
        for (int kept : {6, 8, 22, 26})
            rows.push_back({"short@0x12/0xF0^" + std::to_string(read) + "*1:" + std::to_string(kept)});
    ExpectNothingLost(rows, ": reply short");
}

// A plausible wrong value once at the open: a unit of 1/1181 in (0x049D)
// for the scanner's 1/1200 or 1/600, a basic resolution of 300 dpi (0x012C)
// for its 1200, a largest width of 4000 or 8000 pixels or a largest length
// of 12000 for its 10200 x 16800, at the first read and at later ones.
TEST_F(VendorPageE2E, APlausibleWrongValueOnceAtTheOpenCostsNothing)
{
    const std::vector<Damage> rows = {
        {"bytes@0x1A^1*1:8=049D"},           {"bytes@0x1A^2*1:8=049D", "600"},    {"bytes@0x1A^1*1:8=049D", "600"},
        {"bytes@0x12/0xF0^1*1:5=012C"},      {"bytes@0x12/0xF0^2*1:5=012C"},      {"bytes@0x12/0xF0^3*1:5=012C"},
        {"bytes@0x12/0xF0^4*1:7=012C"},      {"bytes@0x12/0xF0^1*1:20=00000FA0"}, {"bytes@0x12/0xF0^3*1:20=00001F40"},
        {"bytes@0x12/0xF0^4*1:24=00002EE0"},
    };
    ExpectNothingLost(rows, ": reply bytes");
}

// Scanners that count 100, 1181 and 4800 units an inch scan every page.
TEST_F(VendorPageE2E, ScannersOfEveryUnitScanEveryPage)
{
    std::size_t n = 0;
    for (const char* mud : {"100", "1181", "4800"}) {
        SCOPED_TRACE(mud);
        Batch b;
        ASSERT_NO_FATAL_FAILURE(ScanBatch({"--mud", mud}, WayOf(n++), true, &b));
    }
}

// Every answer of a read of the open damaged, or three of them: the open
// fails with an input/output error, the user is told why, and no sheet is
// fed.
TEST_F(VendorPageE2E, EveryAnswerOfAReadDamagedFailsTheOpenBeforeAnySheet)
{
    struct Case {
        const char* reply;
        std::string told; // what the user reads of the cause
    };
    const Case cases[] = {
        {"garbage@0x12/0xF0^1*0", std::string(kDescription) + "made no sense at 4 reads in a row"},
        {"garbage@0x12/0xF0^1*3", std::string(kDescription) + "did not come whole and the same twice in 4 reads"},
        {"garbage@0x12/0xF0^3*3", std::string(kDescription) + "made no sense at 3 reads in a row"},
        {"garbage@0x12/0xF0^4*3", std::string(kDescription) + "made no sense at 3 reads in a row"},
        {"short@0x12/0xF0^1*0:26", std::string(kDescription) + "did not come whole and the same twice in 4 reads "
                                                               "(the last came short)"},
        {"short@0x12/0xF0^3*0:6", std::string(kDescription) + "did not come whole and the same twice in 3 reads "
                                                              "(the last came short)"},
        {"garbage@0x1A^1*3", std::string(kUnit) + "did not come whole and the same twice in 4 reads"},
        {"garbage@0x1A^1*0", std::string(kUnit) + "made no sense at 4 reads in a row"},
        {"short@0x1A^1*0:9", std::string(kUnit) + "did not come whole and the same twice in 4 reads (the last came "
                                                  "short)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ExpectOpenFails({"--reply", c.reply}, c.told);
    }
}

// A link fault at every send of the open's vendor-page or mode-page reads:
// no answer came, and the user is told so, not that the scanner refused.
TEST_F(VendorPageE2E, NoAnswerAtTheOpenIsToldAsNone)
{
    struct Case {
        const char* link;
        const char* page; // the page as the user reads it
    };
    for (const Case& c : {Case{"status@0x12/0xF0^1*0", kDescription}, Case{"garbage-status@0x1A^1*0", kUnit}}) {
        SCOPED_TRACE(c.link);
        ExpectOpenFails({"--link", c.link}, std::string(c.page) + "did not come at 4 reads in a row");
    }
}

// A link fault once at a read of the open (a scanner status word of noise,
// which the link does not send again): the answer is asked for again, and
// every page is as in a clean session.
TEST_F(VendorPageE2E, NoAnswerOnceAtTheOpenCostsNothing)
{
    std::vector<Damage> rows;
    for (const char* link :
         {"garbage-status@0x1A^1*1", "garbage-status@0x1A^2*1", "garbage-status@0x12/0xF0^1*1",
          "garbage-status@0x12/0xF0^2*1", "garbage-status@0x12/0xF0^3*1", "garbage-status@0x12/0xF0^4*1"})
        rows.push_back({link});
    ExpectNothingLost(rows, ": scanner status 7", "--link");
}

// Every read of a start damaged, after a clean open: each start fails
// before any sheet moves, the device library says which reply and what to
// try, and the backend that no sheet was fed.
TEST_F(VendorPageE2E, AStartWhoseReadsAreAllDamagedSaysWhyAndFeedsNothing)
{
    struct Case {
        const char* reply;
        std::string told;
    };
    const Case cases[] = {
        {"garbage@0x1A^3*0", std::string(kUnit) + "made no sense at 3 reads in a row"},
        {"garbage@0x12/0xF0^5*0", std::string(kDescription) + "made no sense at 3 reads in a row"},
        {"short@0x12/0xF0^5*0:22", std::string(kDescription) + "did not come whole and the same twice in 3 reads "
                                                               "(the last came short)"},
    };
    const char kNotStarted[] = "the scan does not start and no sheet was fed";
    const char kBackend[] = "veltis_backend: the scan could not start (I/O error, PmxStartScanA error";
    capture_stderr_ = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        scanemu::Scenario sc;
        ASSERT_NO_FATAL_FAILURE(
            LaunchGrayBatch({"--sheets", std::to_string(kSheets), "--reply", c.reply}, kDpi, false, true, &sc));
        for (int start = 1; start <= 2; ++start) {
            const StartReply s = client_->start();
            EXPECT_EQ(s.status, kIoError) << "start " << start;
            EXPECT_EQ(s.port, -1);
        }
        client_->cancel();
        Finish();
        const std::string said = proc_->stderr_text();
        EXPECT_NE(said.find(c.told), std::string::npos) << said;
        EXPECT_NE(said.find(kNotStarted), std::string::npos) << said;
        EXPECT_EQ(Occurrences(said, kBackend), 2) << said;
        const std::string counters = CountersOf(Record());
        EXPECT_EQ(Counter(counters, "fed"), 0) << counters;
        EXPECT_EQ(Counter(counters, "ejected"), 0) << counters;
    }
}

// An open that failed leaves nothing behind: the hundredth open after as
// many failed ones (the mode page garbled at all four reads of each)
// opens the scanner, and its scan gives the first sheet's page.
TEST_F(VendorPageE2E, AnOpenAfterAHundredFailedOnesScans)
{
    constexpr int kFailedOpens = 100;
    constexpr int kReadsPerOpen = 4;
    const std::string reply = "garbage@0x1A^1*" + std::to_string(kFailedOpens * kReadsPerOpen);
    const std::vector<std::string> scenario = {"--sheets", "1", "--reply", reply};
    scanemu::Scenario sc;
    std::string err;
    ASSERT_TRUE(e2e::ScenarioOf(scenario, &sc, &err)) << err;
    ASSERT_NO_FATAL_FAILURE(LaunchUnopened(scenario));
    for (int n = 1; n <= kFailedOpens; ++n)
        ASSERT_EQ(client_->open(std::string("")).status, kIoError) << "open " << n;
    ASSERT_EQ(client_->open(std::string("")).status, 0);
    client_->descriptors();
    ASSERT_EQ(client_->set_text("mode", "Gray").status, 0);
    ASSERT_EQ(client_->set_word("resolution", kDpi).status, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectPageOf(client_->start(), sc, 1, 0, kDpi));
    client_->cancel();
    Finish();
    const std::string record = Record();
    // Each failed open read its mode page four times.
    EXPECT_EQ(Occurrences(record, ": reply garbage"), kFailedOpens * kReadsPerOpen);
    const std::string counters = CountersOf(record);
    EXPECT_EQ(Counter(counters, "fed"), 1) << counters;
    EXPECT_EQ(Counter(counters, "ejected"), 0) << counters;
}

} // namespace
} // namespace vendor_page_e2e_test
