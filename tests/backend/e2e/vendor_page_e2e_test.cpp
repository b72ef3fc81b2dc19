// The scanner's replies that size every window, garbled at the open, end to
// end through our own SANE client and the scanner emulator: the vendor page
// (basic resolutions and largest window), read by the settings (the
// session's first vendor-page INQUIRY) and for the largest width and length
// the driver API keeps (the second and third), and the mode page's unit of
// measurement (the session's first MODE SENSE).  Noise under a good status
// in one or two answers of a read costs nothing, since the reply is read
// again; noise in all three answers of any one read fails the open, says
// why, and feeds no sheet.  No sheet is ever fed only to be lost for values
// read wrong.
#include "BackendE2E.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace vendor_page_e2e_test {
namespace {

using namespace backende2e;

class VendorPageE2E : public BackendE2E {
protected:
    static constexpr int kDpi = 100;
    static constexpr int kSheets = 3;
    static constexpr int kIoError = 9;
};

// One or two garbled answers at a read of the open: every page of the batch
// comes, in order, and no sheet is ejected; simplex and duplex, "auto scan"
// on and off, gray and colour.
TEST_F(VendorPageE2E, OneGarbledAnswerCostsNothing)
{
    struct Case {
        const char* reply;
        bool duplex, ahead;
        const char* mode;
    };
    const Case cases[] = {
        {"garbage@0x12/0xF0^2*1", false, false, "Gray"}, {"garbage@0x12/0xF0^2*1", false, true, "Gray"},
        {"garbage@0x12/0xF0^2*1", true, false, "Gray"},  {"garbage@0x12/0xF0^2*1", true, true, "Color"},
        {"garbage@0x12/0xF0^1*1", false, true, "Gray"},  {"garbage@0x12/0xF0^1*1", true, false, "Color"},
        {"garbage@0x12/0xF0^1*2", true, true, "Gray"},   {"garbage@0x12/0xF0^2*2", false, false, "Color"},
        {"garbage@0x12/0xF0^3*2", true, true, "Gray"},   {"garbage@0x12/0xF0^3*2", false, false, "Gray"},
        {"garbage@0x1A^1*1", false, false, "Gray"},      {"garbage@0x1A^1*1", false, true, "Color"},
        {"garbage@0x1A^1*1", true, false, "Color"},      {"garbage@0x1A^1*1", true, true, "Gray"},
        {"garbage@0x1A^1*2", true, true, "Color"},       {"garbage@0x1A^1*2", false, false, "Gray"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + (c.duplex ? " duplex" : " simplex") +
                     (c.ahead ? " auto scan " : " sheet by sheet ") + c.mode);
        std::vector<std::string> scenario = {"--sheets", std::to_string(kSheets), "--reply", c.reply};
        if (c.duplex)
            scenario.push_back("--duplex");
        scanemu::Scenario sc;
        ASSERT_NO_FATAL_FAILURE(LaunchGrayBatch(scenario, kDpi, c.duplex, c.ahead, &sc));
        ASSERT_EQ(client_->set_text("mode", c.mode).status, 0);
        const int sides = c.duplex ? 2 : 1;
        for (int sheet = 1; sheet <= kSheets; ++sheet)
            for (int side = 0; side < sides; ++side) {
                SCOPED_TRACE("sheet " + std::to_string(sheet) + " side " + std::to_string(side));
                ASSERT_NO_FATAL_FAILURE(ExpectPageOf(client_->start(), sc, sheet, side, kDpi));
            }
        ExpectFeederEmpty();
        client_->cancel();
        Finish();
        const std::string record = Record();
        const std::string counters = CountersOf(record);
        EXPECT_EQ(Counter(counters, "fed"), kSheets) << counters;
        EXPECT_EQ(Counter(counters, "delivered"), kSheets * sides) << counters;
        EXPECT_EQ(Counter(counters, "ejected"), 0) << counters;
        EXPECT_GT(Occurrences(record, ": reply garbage"), 0) << "the fault never fired";
    }
}

// All three answers of one read of the open garbled, or every answer: the
// open fails with an input/output error, the user is told why, and no sheet
// is fed.
TEST_F(VendorPageE2E, EveryAnswerOfAReadGarbledFailsTheOpenBeforeAnySheet)
{
    struct Case {
        const char* reply;
        const char* told; // what the user reads of the cause
    };
    const char kDescription[] =
        "QorVSLinux: the scanner's description of itself (its resolutions and largest page) made no sense at 3 reads";
    const char kUnit[] = "QorVSLinux: the scanner's unit of measurement (its mode page) made no sense at 3 reads";
    const char kNotOpened[] = "veltis_backend: the device library could not open the scanner, model Tamor-60 "
                              "(PmxProbeEx error 36); no sheet was fed";
    const Case cases[] = {
        {"garbage@0x12/0xF0^1*0", kDescription},
        {"garbage@0x12/0xF0^1*3", kDescription},
        {"garbage@0x12/0xF0^2*3", kDescription},
        {"garbage@0x12/0xF0^3*3", kDescription},
        {"garbage@0x1A^1*3", kUnit},
        {"garbage@0x1A^1*0", kUnit},
    };
    capture_stderr_ = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ASSERT_NO_FATAL_FAILURE(LaunchUnopened({"--sheets", std::to_string(kSheets), "--reply", c.reply}));
        EXPECT_EQ(client_->open(std::string("")).status, kIoError);
        client_->exit();
        EXPECT_EQ(proc_->wait(), 0);
        const std::string told = proc_->stderr_text();
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        EXPECT_NE(told.find(kNotOpened), std::string::npos) << told;
        const std::string counters = CountersOf(Record());
        EXPECT_EQ(Counter(counters, "fed"), 0) << counters;
        EXPECT_EQ(Counter(counters, "ejected"), 0) << counters;
    }
}

// An open that failed leaves nothing behind: the hundredth open after as
// many failed ones (the mode page garbled at all three reads of each)
// opens the scanner, and its scan gives the first sheet's page.
TEST_F(VendorPageE2E, AnOpenAfterAHundredFailedOnesScans)
{
    constexpr int kFailedOpens = 100;
    constexpr int kReadsPerOpen = 3;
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
    // Each failed open read its mode page three times.
    EXPECT_EQ(Occurrences(record, ": reply garbage"), kFailedOpens * kReadsPerOpen);
    const std::string counters = CountersOf(record);
    EXPECT_EQ(Counter(counters, "fed"), 1) << counters;
    EXPECT_EQ(Counter(counters, "ejected"), 0) << counters;
}

} // namespace
} // namespace vendor_page_e2e_test
