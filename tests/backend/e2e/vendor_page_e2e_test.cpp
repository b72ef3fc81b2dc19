// The scanner's vendor page (basic resolutions and largest window) garbled
// at the open, end to end through our own SANE client and the scanner
// emulator: noise under a good status in one answer costs nothing, since
// the page is read again; noise in every answer fails the open.  No sheet
// is ever fed only to be ejected for values read wrong.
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

// One garbled answer of the open (the settings' read, or the largest size
// the driver API reads next): every page of the batch comes, in order, and
// no sheet is ejected; simplex and duplex, "auto scan" on and off, gray and
// colour.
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
        const std::string counters = CountersOf(Record());
        EXPECT_EQ(Counter(counters, "fed"), kSheets) << counters;
        EXPECT_EQ(Counter(counters, "delivered"), kSheets * sides) << counters;
        EXPECT_EQ(Counter(counters, "ejected"), 0) << counters;
    }
}

// Every answer garbled: the open fails with an input/output error, and no
// sheet is fed.
TEST_F(VendorPageE2E, EveryAnswerGarbledFailsTheOpenBeforeAnySheet)
{
    ASSERT_NO_FATAL_FAILURE(LaunchUnopened({"--sheets", std::to_string(kSheets), "--reply", "garbage@0x12/0xF0^1*0"}));
    EXPECT_EQ(client_->open(std::string("")).status, kIoError);
    client_->exit();
    EXPECT_EQ(proc_->wait(), 0);
    const std::string counters = CountersOf(Record());
    EXPECT_EQ(Counter(counters, "fed"), 0) << counters;
    EXPECT_EQ(Counter(counters, "ejected"), 0) << counters;
}

} // namespace
} // namespace vendor_page_e2e_test
