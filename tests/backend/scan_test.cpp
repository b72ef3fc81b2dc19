// Scan control of the device object over the test driver library: when a
// start starts the scanner, how pages are read, the Pmx-to-SANE statuses,
// the parameter record, the user-defined area and the open/close life.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PmxDefs.h"
#include "backend/PmxCore.h"
#include "backend/SaneTypes.h"
#include "support/DeviceFixture.h"
#include "support/PmxScript.h"
#include "testpmx/TestPmxPage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace scan_test {

namespace {

using backendtest::DeviceFixture;
using backendtest::EndOfPages;
using backendtest::Fail;
using backendtest::PageFault;
using backendtest::Set;

class ScanTest : public DeviceFixture {
protected:
    // Drains the page through sane_read in pieces of at most max bytes.
    std::vector<unsigned char> ReadAll(SANE_Int max, SANE_Status* end)
    {
        std::vector<unsigned char> page;
        std::vector<unsigned char> buf(static_cast<std::size_t>(max));
        for (;;) {
            SANE_Int n = -1;
            SANE_Status s = dev_->sane_read(nullptr, buf.data(), max, &n);
            if (s != SANE_STATUS_GOOD) {
                *end = s;
                return page;
            }
            EXPECT_GT(n, 0);
            EXPECT_LE(n, max);
            page.insert(page.end(), buf.begin(), buf.begin() + n);
        }
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (const std::string& line : pmx_->Record())
            out.push_back(line.substr(0, line.find(' ')));
        return out;
    }
    // Six starts over the script's five reads, the read at start fault_at
    // failing with fault: the start answers fault and holds no page (the
    // client cancels then when cancel is set), the others give the queued
    // pages in order, and start 6 finds no documents.  started: whether
    // PmxStartScanA is called at starts 1..6.
    void ExpectStarts(const std::string& script, std::size_t fault_at, SANE_Status fault,
                      const std::vector<bool>& started, bool cancel)
    {
        const std::size_t starts = 6;
        Open(script);
        long served = 0;
        for (std::size_t i = 1; i <= starts; ++i) {
            const SANE_Status expected = i == fault_at ? fault : i == starts ? SANE_STATUS_NO_DOCS : SANE_STATUS_GOOD;
            long before = pmx_->Count("PmxStartScanA");
            ASSERT_EQ(dev_->sane_start(nullptr), expected) << "start " << i;
            EXPECT_EQ(pmx_->Count("PmxStartScanA") - before, started[i - 1] ? 1 : 0) << "start " << i;
            if (expected != SANE_STATUS_GOOD) {
                EXPECT_EQ(pmx_->HeldPages(), 0) << "start " << i;
                if (i == fault_at && cancel)
                    dev_->sane_cancel(nullptr);
                continue;
            }
            SANE_Int n = -1;
            unsigned char b[16];
            ASSERT_EQ(dev_->sane_read(nullptr, b, sizeof b, &n), SANE_STATUS_GOOD);
            ASSERT_EQ(n, 16);
            EXPECT_EQ(b[0], TestPmxPageByte(served++, 0)) << "start " << i;
        }
        dev_->sane_cancel(nullptr);
    }
    // The batches of the fault tables: the start whose read fails, and
    // whether PmxStartScanA is called at starts 1..6 after a fault that
    // ends the batch, or after a page that fails while the batch goes on.
    struct FaultMode {
        const char* what;
        std::string settings;
        std::size_t fault_at;
        std::vector<bool> batch_ended;
        std::vector<bool> page_failed;
    };
    static std::vector<FaultMode> FaultModes()
    {
        const bool T = true;
        const bool F = false;
        const std::string duplex = Set(PMXP_FEEDER, 1);
        const std::string ahead = Set(PMXP_READAHEAD, 1);
        return {
            {"simplex", "", 3, {T, T, T, T, T, T}, {T, T, T, T, T, T}},
            {"duplex, fault at a front", duplex, 3, {T, F, T, T, F, T}, {T, F, T, F, T, F}},
            {"duplex, fault at a back", duplex, 2, {T, F, T, F, T, F}, {T, F, T, F, T, F}},
            {"read-ahead", ahead, 3, {T, F, F, T, F, F}, {T, F, F, F, F, F}},
            {"read-ahead duplex, fault at a front", ahead + duplex, 3, {T, F, F, T, F, F}, {T, F, F, F, F, F}},
            {"read-ahead duplex, fault at a back", ahead + duplex, 2, {T, F, T, F, F, F}, {T, F, F, F, F, F}},
            {"flatbed",
             Set(PMXP_DOCUMENT_PLACE, PMX_DOCUMENT_PLACE_FLATBED),
             3,
             {T, T, T, T, T, T},
             {T, T, T, T, T, T}},
        };
    }
    // The script of ExpectStarts: five pages, the read at start fault_at
    // answering fault instead.
    static std::string Reads(const std::string& settings, std::size_t fault_at, const std::string& fault)
    {
        const std::string page = "page 8 2 1 8\n";
        std::string script = settings;
        for (std::size_t i = 1; i < 6; ++i)
            script += i == fault_at ? fault : page;
        return script;
    }
};

TEST_F(ScanTest, StartDecisionTable)
{
    struct Row {
        const char* what;
        std::string script;
        std::vector<SANE_Status> results;  // of starts 1..5
        std::vector<bool> scanner_started; // PmxStartScanA called at starts 1..5
    };
    const std::string pages = "page 8 2 1 8\npage 8 2 1 8\npage 8 2 1 8\npage 8 2 1 8\npage 8 2 1 8\n";
    const std::vector<SANE_Status> good(5, SANE_STATUS_GOOD);
    const Row rows[] = {
        {"flatbed",
         Set(PMXP_DOCUMENT_PLACE, PMX_DOCUMENT_PLACE_FLATBED) + Set(PMXP_READAHEAD, 1) + Set(PMXP_FEEDER, 1),
         good,
         {true, true, true, true, true}},
        {"read-ahead", Set(PMXP_READAHEAD, 1) + Set(PMXP_FEEDER, 1), good, {true, false, false, false, false}},
        {"duplex", Set(PMXP_FEEDER, 1), good, {true, false, true, false, true}},
        {"simplex", "", good, {true, true, true, true, true}},
        {"read-ahead, first call fails",
         Set(PMXP_READAHEAD, 1) + Fail("PmxStartScanA", PMX_NOMEM, 1),
         {SANE_STATUS_NO_MEM, SANE_STATUS_GOOD, SANE_STATUS_GOOD, SANE_STATUS_GOOD, SANE_STATUS_GOOD},
         {true, true, false, false, false}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Open(pages + r.script);
        for (int i = 0; i < 5; ++i) {
            long before = pmx_->Count("PmxStartScanA");
            EXPECT_EQ(dev_->sane_start(nullptr), r.results[i]) << "start " << i + 1;
            EXPECT_EQ(pmx_->Count("PmxStartScanA") - before, r.scanner_started[i] ? 1 : 0) << "start " << i + 1;
        }
        dev_->sane_cancel(nullptr);
    }
}

TEST_F(ScanTest, PagesAreReadInPiecesThenEndOfFile)
{
    Open("page 40 25 1 8\npage 10 3 3 8\n");
    SANE_Parameters p{};
    ASSERT_EQ(dev_->sane_start(nullptr), SANE_STATUS_GOOD);
    ASSERT_EQ(dev_->sane_get_parameters(nullptr, &p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.format, SANE_FRAME_GRAY);
    EXPECT_EQ(p.bytes_per_line, 40);
    EXPECT_EQ(p.pixels_per_line, 40);
    EXPECT_EQ(p.lines, 25);
    EXPECT_EQ(p.depth, 8);
    EXPECT_EQ(p.last_frame, 1);
    SANE_Status end = SANE_STATUS_GOOD;
    std::vector<unsigned char> page = ReadAll(300, &end);
    EXPECT_EQ(end, SANE_STATUS_EOF);
    ASSERT_EQ(page.size(), 1000u);
    for (unsigned long i = 0; i < page.size(); ++i)
        ASSERT_EQ(page[i], TestPmxPageByte(0, i)) << i;
    // Reading on after the end keeps answering end of file.
    SANE_Int n = -1;
    unsigned char b[4];
    EXPECT_EQ(dev_->sane_read(nullptr, b, sizeof b, &n), SANE_STATUS_EOF);

    ASSERT_EQ(dev_->sane_start(nullptr), SANE_STATUS_GOOD);
    ASSERT_EQ(dev_->sane_get_parameters(nullptr, &p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.format, SANE_FRAME_RGB);
    EXPECT_EQ(p.bytes_per_line, 30);
    page = ReadAll(1 << 20, &end);
    EXPECT_EQ(page.size(), 90u);
    EXPECT_EQ(page[0], TestPmxPageByte(1, 0));
    // The second start released the first page.
    EXPECT_EQ(pmx_->HeldPages(), 1);
    dev_->sane_cancel(nullptr);
    EXPECT_EQ(pmx_->HeldPages(), 0);
}

// The transfer thread's reads point into the held page itself: the records
// follow each other through the page, none is copied into the buffer, and
// the statuses around them are sane_read's.
TEST_F(ScanTest, TransferReadsPointIntoTheHeldPage)
{
    Open("page 40 25 1 8\npage 8 2 1 8\n");
    ASSERT_EQ(dev_->sane_start(nullptr), SANE_STATUS_GOOD);
    unsigned char buffer[300];
    std::vector<unsigned char> page;
    const SANE_Byte* next = nullptr;
    SANE_Status end = SANE_STATUS_GOOD;
    for (;;) {
        const SANE_Byte* data = nullptr;
        SANE_Int n = -1;
        end = dev_->read_record(buffer, sizeof buffer, &data, &n);
        if (end != SANE_STATUS_GOOD)
            break;
        ASSERT_NE(data, nullptr);
        EXPECT_NE(data, buffer);
        if (next != nullptr) {
            EXPECT_EQ(data, next);
        }
        ASSERT_GT(n, 0);
        ASSERT_LE(n, static_cast<SANE_Int>(sizeof buffer));
        next = data + n;
        page.insert(page.end(), data, data + n);
    }
    EXPECT_EQ(end, SANE_STATUS_EOF);
    ASSERT_EQ(page.size(), 1000u);
    for (unsigned long i = 0; i < page.size(); ++i)
        ASSERT_EQ(page[i], TestPmxPageByte(0, i)) << i;
    const SANE_Byte* data = nullptr;
    SANE_Int n = -1;
    EXPECT_EQ(dev_->read_record(buffer, sizeof buffer, &data, &n), SANE_STATUS_EOF);
    // A read that takes nothing is refused and leaves the page where it was.
    ASSERT_EQ(dev_->sane_start(nullptr), SANE_STATUS_GOOD);
    EXPECT_EQ(dev_->read_record(buffer, 0, &data, &n), SANE_STATUS_INVAL);
    ASSERT_EQ(dev_->read_record(buffer, sizeof buffer, &data, &n), SANE_STATUS_GOOD);
    EXPECT_EQ(n, 16);
    EXPECT_EQ(data[0], TestPmxPageByte(1, 0));

    dev_->sane_cancel(nullptr);
    EXPECT_EQ(dev_->read_record(buffer, sizeof buffer, &data, &n), SANE_STATUS_NO_MEM);
    Open("");
    ASSERT_EQ(dev_->sane_start(nullptr), SANE_STATUS_NO_DOCS);
    EXPECT_EQ(dev_->read_record(buffer, sizeof buffer, &data, &n), SANE_STATUS_NO_DOCS);
    dev_->sane_cancel(nullptr);
}

// A start that finds no next page ends the batch there: it answers NO_DOCS
// (the request loop then replies with no data port), holds no page, and a
// read after it answers NO_DOCS as well.  Every page before it was a start
// that answered GOOD, so a client counts exactly the pages it received.
// When the feeder holds sheets again, the next start starts the scanner
// and reads the next page, after a cancel or without one.
TEST_F(ScanTest, NoNextPageAnswersNoDocumentsAtTheStart)
{
    const SANE_Status G = SANE_STATUS_GOOD;
    const SANE_Status N = SANE_STATUS_NO_DOCS;
    const std::string page = "page 8 2 1 8\n";
    const std::string duplex = Set(PMXP_FEEDER, 1);
    const std::string ahead = Set(PMXP_READAHEAD, 1);
    struct Row {
        const char* what;
        std::string script;                // the batch, its end, and the sheets loaded after it
        std::vector<SANE_Status> results;  // of the starts of the batch
        std::vector<bool> scanner_started; // PmxStartScanA called at these starts
    };
    const Row rows[] = {
        {"simplex, the scanner finds no paper at the first start",
         Fail("PmxStartScanA", PMX_NOPAPER, 1) + page,
         {N},
         {true}},
        {"simplex, the scanner answers no page at the first start",
         Fail("PmxStartScanA", PMX_NOPAGE, 1) + page,
         {N},
         {true}},
        {"simplex, the first read finds no page", EndOfPages(PMX_NOPAGE) + page, {N}, {true}},
        {"simplex, three sheets",
         page + page + page + EndOfPages(PMX_NOPAPER) + page,
         {G, G, G, N},
         {true, true, true, true}},
        {"duplex, two sheets, the scanner finds no third",
         duplex + page + page + page + page + Fail("PmxStartScanA", PMX_NOPAPER, 3) + page,
         {G, G, G, G, N},
         {true, false, true, false, true}},
        {"duplex, two sheets, the read finds no third",
         duplex + page + page + page + page + EndOfPages(PMX_NOPAGE) + page,
         {G, G, G, G, N},
         {true, false, true, false, true}},
        {"duplex, no page after the first front", duplex + page + EndOfPages(PMX_NOPAGE) + page, {G, N}, {true, false}},
        {"read-ahead duplex, two sheets",
         ahead + duplex + page + page + page + page + EndOfPages(PMX_NOPAGE) + page,
         {G, G, G, G, N},
         {true, false, false, false, false}},
        {"read-ahead, nothing in the feeder", ahead + EndOfPages(PMX_NOPAPER) + page, {N}, {true}},
        {"flatbed, the glass is empty at the second start",
         Set(PMXP_DOCUMENT_PLACE, PMX_DOCUMENT_PLACE_FLATBED) + page + EndOfPages(PMX_NOPAGE) + page,
         {G, N},
         {true, true}},
    };
    for (bool cancel : {false, true}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + (cancel ? ", cancel" : ", no cancel") + " before the next start");
            Open(r.script);
            long served = 0;
            for (std::size_t i = 0; i < r.results.size(); ++i) {
                long before = pmx_->Count("PmxStartScanA");
                ASSERT_EQ(dev_->sane_start(nullptr), r.results[i]) << "start " << i + 1;
                EXPECT_EQ(pmx_->Count("PmxStartScanA") - before, r.scanner_started[i] ? 1 : 0) << "start " << i + 1;
                served += r.results[i] == G ? 1 : 0;
            }
            EXPECT_EQ(pmx_->HeldPages(), 0);
            SANE_Int n = -1;
            unsigned char b[16];
            EXPECT_EQ(dev_->sane_read(nullptr, b, sizeof b, &n), SANE_STATUS_NO_DOCS);

            if (cancel)
                dev_->sane_cancel(nullptr);
            long before = pmx_->Count("PmxStartScanA");
            ASSERT_EQ(dev_->sane_start(nullptr), G) << "the start after sheets were loaded";
            EXPECT_EQ(pmx_->Count("PmxStartScanA") - before, 1);
            ASSERT_EQ(dev_->sane_read(nullptr, b, sizeof b, &n), G);
            ASSERT_EQ(n, 16);
            EXPECT_EQ(b[0], TestPmxPageByte(served, 0));
            dev_->sane_cancel(nullptr);
        }
    }
}

// A fault of the page read that ends the scanner's batch (the feeder stopped
// on the paper, an open cover, a fault of the scanner) ends it as no next
// page does: the start that meets it answers the fault and holds no page,
// and the next start, finding no page of that batch, starts the scanner
// again and reads on, with a cancel between or without one.  Four pages,
// the read at one start fails (in duplex at a front, the third read, or at
// a back, the second); the six starts give the four pages around the
// fault, then no documents.
TEST_F(ScanTest, AFaultOfThePageReadEndsTheBatch)
{
    struct Fault {
        int pmx;
        SANE_Status sane;
    };
    const Fault faults[] = {
        {PMX_JAM, SANE_STATUS_JAMMED},           {PMX_DOUBLEFEED, SANE_STATUS_JAMMED},
        {PMX_SKEWFEED, SANE_STATUS_JAMMED},      {PMX_STAPLEDETECTED, SANE_STATUS_JAMMED},
        {PMX_COVEROPEN, SANE_STATUS_COVER_OPEN}, {PMX_HARDERROR, SANE_STATUS_IO_ERROR},
        {PMX_UNKNOWN, SANE_STATUS_IO_ERROR},
    };
    for (bool cancel : {false, true}) {
        for (const FaultMode& m : FaultModes()) {
            for (const Fault& f : faults) {
                SCOPED_TRACE(std::string(m.what) + ", Pmx " + std::to_string(f.pmx) +
                             (cancel ? ", cancel after the fault" : ""));
                ExpectStarts(Reads(m.settings, m.fault_at, EndOfPages(f.pmx)), m.fault_at, f.sane, m.batch_ended,
                             cancel);
            }
        }
    }
}

// A page that fails on its way while the batch goes on (damaged, or its read
// failed on the link): the start that meets it answers an I/O error and
// holds no page; the next start reads the next page of the same batch and
// starts the scanner only where it would have without the fault.
TEST_F(ScanTest, APageFaultKeepsTheBatchItsPages)
{
    for (const FaultMode& m : FaultModes()) {
        SCOPED_TRACE(m.what);
        ExpectStarts(Reads(m.settings, m.fault_at, PageFault(PMX_HARDERROR)), m.fault_at, SANE_STATUS_IO_ERROR,
                     m.page_failed, false);
    }
}

TEST_F(ScanTest, PmxResultsMapToSaneStatus)
{
    struct Row {
        int pmx;
        SANE_Status sane;
    };
    const Row rows[] = {{PMX_COVEROPEN, SANE_STATUS_COVER_OPEN},   {PMX_JAM, SANE_STATUS_JAMMED},
                        {PMX_DRIVERBUSY, SANE_STATUS_DEVICE_BUSY}, {PMX_CANCEL, SANE_STATUS_CANCELLED},
                        {PMX_NOMEM, SANE_STATUS_NO_MEM},           {PMX_HARDERROR, SANE_STATUS_IO_ERROR},
                        {PMX_DOUBLEFEED, SANE_STATUS_JAMMED},      {PMX_UNKNOWN, SANE_STATUS_IO_ERROR},
                        {PMX_BADPARM, SANE_STATUS_INVAL}};
    for (const char* entry : {"PmxStartScanA", "PmxReadPage"}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(entry) + " " + std::to_string(r.pmx));
            TearDown();
            SetUp();
            Open("page 8 2 1 8\n" + Fail(entry, r.pmx, 1));
            EXPECT_EQ(dev_->sane_start(nullptr), r.sane);
            dev_->sane_cancel(nullptr);
        }
    }
}

// Every Pmx result code and the status a client sees for it: the feeder
// stopping on the paper is a jam, a fault of the scanner or of its link an
// input/output error, and only a request that was itself wrong is invalid.
TEST(PmxStatusTable, EveryCodeMapsToTheStatusOfWhatItMeans)
{
    struct Row {
        long pmx;
        SANE_Status sane;
    };
    const Row rows[] = {
        {0, SANE_STATUS_GOOD},           // PMX_OK
        {1, SANE_STATUS_NO_DOCS},        // PMX_NOPAGE
        {2, SANE_STATUS_IO_ERROR},       // PMX_NODEVICE
        {3, SANE_STATUS_INVAL},          // PMX_BADPARMNO
        {4, SANE_STATUS_INVAL},          // PMX_BADFILE
        {5, SANE_STATUS_INVAL},          // PMX_BADPARM
        {6, SANE_STATUS_NO_DOCS},        // PMX_NOPAPER
        {7, SANE_STATUS_JAMMED},         // PMX_JAM
        {8, SANE_STATUS_COVER_OPEN},     // PMX_COVEROPEN
        {9, SANE_STATUS_IO_ERROR},       // PMX_POWERON
        {10, SANE_STATUS_INVAL},         // PMX_BADFILE0
        {11, SANE_STATUS_INVAL},         // PMX_BADFILE1
        {12, SANE_STATUS_IO_ERROR},      // PMX_COUNTONLY
        {13, SANE_STATUS_IO_ERROR},      // PMX_COUNTMISS
        {14, SANE_STATUS_CANCELLED},     // PMX_ABORTED
        {15, SANE_STATUS_IO_ERROR},      // PMX_RESFAIL
        {16, SANE_STATUS_IO_ERROR},      // PMX_NOTREADY
        {17, SANE_STATUS_IO_ERROR},      // PMX_HARDERROR
        {18, SANE_STATUS_IO_ERROR},      // PMX_NOTSELECTED
        {19, SANE_STATUS_IO_ERROR},      // PMX_NEWFILE
        {20, SANE_STATUS_JAMMED},        // PMX_DOUBLEFEED
        {21, SANE_STATUS_JAMMED},        // PMX_SKEWFEED
        {22, SANE_STATUS_IO_ERROR},      // PMX_FILMEND
        {23, SANE_STATUS_IO_ERROR},      // PMX_NOCAMERA
        {24, SANE_STATUS_IO_ERROR},      // PMX_BADLOGFILE
        {25, SANE_STATUS_IO_ERROR},      // PMX_FILMERROR
        {26, SANE_STATUS_NO_MEM},        // PMX_NOMEM
        {27, SANE_STATUS_IO_ERROR},      // PMX_UNKNOWN
        {28, SANE_STATUS_IO_ERROR},      // PMX_ENDOFPAGE
        {29, SANE_STATUS_CANCELLED},     // PMX_CANCEL
        {30, SANE_STATUS_IO_ERROR},      // PMX_NOCARTRIDGE
        {31, SANE_STATUS_IO_ERROR},      // PMX_COUNTMISSTOOMANY
        {32, SANE_STATUS_IO_ERROR},      // PMX_COUNTMISSTOOFEW
        {33, SANE_STATUS_JAMMED},        // PMX_STAPLEDETECTED
        {34, SANE_STATUS_IO_ERROR},      // PMX_DELIVERYFULL
        {35, SANE_STATUS_IO_ERROR},      // PMX_DETECTED_BATCHSEP
        {36, SANE_STATUS_IO_ERROR},      // PMX_COMM
        {37, SANE_STATUS_IO_ERROR},      // PMX_SCANNER_NOMEM
        {38, SANE_STATUS_JAMMED},        // PMX_FEEDERRORDETECTED
        {39, SANE_STATUS_IO_ERROR},      // PMX_CONNECT_ERROR_WIFI
        {40, SANE_STATUS_IO_ERROR},      // PMX_CONNECT_ERROR_USB
        {1000, SANE_STATUS_IO_ERROR},    // PMX_SOFTWARE
        {1001, SANE_STATUS_IO_ERROR},    // PMX_NOTFINDMODULE
        {1002, SANE_STATUS_DEVICE_BUSY}, // PMX_DRIVERBUSY
        {1003, SANE_STATUS_INVAL},       // PMX_SEQUENCEERR
        // Codes outside the table come from a library that knows more
        // than this backend: a fault below it, not a wrong request.
        {41, SANE_STATUS_IO_ERROR},
        {999, SANE_STATUS_IO_ERROR},
        {-1, SANE_STATUS_IO_ERROR},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.sane, pmx_to_sane_status(r.pmx)) << "Pmx code " << r.pmx;
}

TEST_F(ScanTest, ParametersBeforeAStartComeFromTheSettings)
{
    Open();
    SANE_Parameters p{};
    // Colour A4 at 300 dpi: 2480 x 3507 dots.
    ASSERT_EQ(SetText("mode", "Color"), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("Size", "A4"), SANE_STATUS_GOOD);
    ASSERT_EQ(dev_->sane_get_parameters(nullptr, &p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.format, SANE_FRAME_RGB);
    EXPECT_EQ(p.last_frame, 1);
    EXPECT_EQ(p.bytes_per_line, 7440);
    EXPECT_EQ(p.pixels_per_line, 2480);
    EXPECT_EQ(p.lines, 3507);
    EXPECT_EQ(p.depth, 8);

    // Black and white, 2481 dots wide: (2481 + 7) / 8 = 311 bytes a line.
    ASSERT_EQ(SetText("mode", "Black & White"), SANE_STATUS_GOOD);
    ASSERT_EQ(dev_->pmxcore()->set(PMXP_IMAGEWIDTH, 2481), PMX_OK);
    ASSERT_EQ(dev_->sane_get_parameters(nullptr, &p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.format, SANE_FRAME_GRAY);
    EXPECT_EQ(p.bytes_per_line, 311);
    EXPECT_EQ(p.pixels_per_line, 2481);
    EXPECT_EQ(p.depth, 1);

    ASSERT_EQ(SetText("mode", "Gray"), SANE_STATUS_GOOD);
    ASSERT_EQ(dev_->sane_get_parameters(nullptr, &p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.bytes_per_line, 2481);
    EXPECT_EQ(p.depth, 8);
}

TEST_F(ScanTest, UserDefinedAreaIsPushedAtStart)
{
    Open("page 8 2 1 8\npage 8 2 1 8\n");
    ASSERT_EQ(SetText("mode", "Gray"), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("Size", "User Defined"), SANE_STATUS_GOOD);
    // 10 mm to 110 mm across, 20.5 mm to 120.25 mm down, at 300 dpi:
    //   trunc(300 * 10 / 25.4) = 118, trunc(300 * 110 / 25.4) = 1299 -> width 1181
    //   trunc(300 * 20.5 / 25.4) = 242, trunc(300 * 120.25 / 25.4) = 1420 -> length 1178
    ASSERT_EQ(SetWord("tl-x", 10 << 16), SANE_STATUS_GOOD);
    ASSERT_EQ(SetWord("br-x", 110 << 16), SANE_STATUS_GOOD);
    ASSERT_EQ(SetWord("tl-y", (20 << 16) + 0x8000), SANE_STATUS_GOOD);
    ASSERT_EQ(SetWord("br-y", (120 << 16) + 0x4000), SANE_STATUS_GOOD);

    SANE_Parameters p{};
    ASSERT_EQ(dev_->sane_get_parameters(nullptr, &p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.pixels_per_line, 1181);
    EXPECT_EQ(p.bytes_per_line, 1181);
    EXPECT_EQ(p.lines, 1178);

    std::size_t before = pmx_->Record().size();
    ASSERT_EQ(dev_->sane_start(nullptr), SANE_STATUS_GOOD);
    std::vector<std::string> calls = pmx_->Record();
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(before));
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
              (std::vector<std::string>{"PmxParSetA 40 118", "PmxParSetA 41 242", "PmxParSetA 180 1181",
                                        "PmxParSetA 181 1178", "PmxStartScanA"}));

    // An empty area refuses the start and sets nothing.
    dev_->sane_cancel(nullptr);
    ASSERT_EQ(SetWord("br-y", (20 << 16) + 0x8000), SANE_STATUS_GOOD);
    before = pmx_->Record().size();
    EXPECT_EQ(dev_->sane_start(nullptr), SANE_STATUS_INVAL);
    EXPECT_EQ(dev_->sane_get_parameters(nullptr, &p), SANE_STATUS_INVAL);
    EXPECT_EQ(pmx_->Record().size(), before);
}

TEST_F(ScanTest, CancelAndCloseEndTheBatchWhileTheCoreRuns)
{
    Open("page 8 2 1 8\npage 8 2 1 8\n");
    ASSERT_EQ(dev_->sane_start(nullptr), SANE_STATUS_GOOD);
    EXPECT_EQ(pmx_->HeldPages(), 1);
    std::size_t before = Names().size();
    EXPECT_EQ(dev_->sane_cancel(nullptr), SANE_STATUS_GOOD);
    EXPECT_EQ(pmx_->HeldPages(), 0);
    // The batch ends before the page goes back, so that the page's slot
    // lets the core read no further sheet.
    std::vector<std::string> calls = Names();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()),
              (std::vector<std::string>{"PmxFlashScannedImage", "PmxReleaseImage"}));

    // A read without scan object.
    SANE_Int n = 0;
    unsigned char b[4];
    EXPECT_EQ(dev_->sane_read(nullptr, b, sizeof b, &n), SANE_STATUS_NO_MEM);

    // Close while a page is held: the batch is aborted and the page goes
    // back before the core ends.
    ASSERT_EQ(dev_->sane_start(nullptr), SANE_STATUS_GOOD);
    before = Names().size();
    EXPECT_EQ(dev_->sane_close(nullptr), SANE_STATUS_GOOD);
    calls = Names();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()),
              (std::vector<std::string>{"PmxFlashScannedImage", "PmxReleaseImage", "PmxTerminate", "PmxUninit"}));
    EXPECT_FALSE(dev_->has_device());
}

TEST_F(ScanTest, OpenCloseAndReopen)
{
    Open();
    EXPECT_EQ(dev_->sane_close(nullptr), SANE_STATUS_GOOD);
    SANE_Handle h = nullptr;
    ASSERT_EQ(dev_->sane_open("", &h), SANE_STATUS_GOOD);
    // Opening again ends the running core before it starts a new one.
    ASSERT_EQ(dev_->sane_open("", &h), SANE_STATUS_GOOD);
    EXPECT_EQ(Names(), (std::vector<std::string>{"PmxInit", "PmxProbeEx", "PmxParSetA", "PmxParSetA", "PmxTerminate",
                                                 "PmxUninit", "PmxInit", "PmxProbeEx", "PmxParSetA", "PmxParSetA",
                                                 "PmxTerminate", "PmxUninit", "PmxInit", "PmxProbeEx", "PmxParSetA",
                                                 "PmxParSetA"}));
    EXPECT_EQ(GetWord(""), 17);
}

TEST_F(ScanTest, NothingOpenAnswersFailures)
{
    Make(Fail("PmxProbeEx", PMX_UNKNOWN));
    SANE_Parameters p{};
    EXPECT_EQ(dev_->sane_get_parameters(nullptr, &p), SANE_STATUS_INVAL);
    EXPECT_EQ(dev_->sane_start(nullptr), SANE_STATUS_INVAL);
    EXPECT_EQ(dev_->sane_cancel(nullptr), SANE_STATUS_GOOD);
    SANE_Handle h = nullptr;
    EXPECT_EQ(dev_->sane_open("", &h), SANE_STATUS_IO_ERROR);
    EXPECT_EQ(dev_->sane_start(nullptr), SANE_STATUS_INVAL);
    EXPECT_EQ(dev_->get_option_descriptor(nullptr, 0), nullptr);
    // After the failed probe, close ends only what began.
    EXPECT_TRUE(dev_->has_device());
    EXPECT_EQ(dev_->sane_close(nullptr), SANE_STATUS_GOOD);
    EXPECT_EQ(Names(), (std::vector<std::string>{"PmxInit", "PmxProbeEx", "PmxUninit"}));
}

} // namespace

} // namespace scan_test
