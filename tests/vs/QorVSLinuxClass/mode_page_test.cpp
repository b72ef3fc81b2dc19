// The scanner's measurement-units page (MODE SENSE) as the virtual scanner
// reads it at the open, where the driver keeps its divisor for every window
// of the session, and at a scan's start: a divisor no scanner of the family
// sends is read again; one that still makes no sense fails the open, or the
// start before any window is sent.
#include <gtest/gtest.h>

#include <algorithm>

#include "VSFixture.h"
#include "vs/Command/Mode.h"
#include "vs/Command/ModePage.h"
#include "vs/Driver/Settings.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace mode_page_test {

using Strings = std::vector<std::string>;

namespace {

// The emulator's largest window: 10200 x 16800 pixels at its basic 1200
// dpi, that is 8.5 x 14 in.
constexpr double kWidthInch = 8.5;
constexpr double kLengthInch = 14;

using qortest::ModePageReply;

// A measurement-units page answer: page code byte and divisor field.
CMode Page(unsigned char page_code, unsigned short divisor)
{
    CMode page;
    page.data()[4] = page_code;
    page.data()[8] = static_cast<unsigned char>(divisor >> 8);
    page.data()[9] = static_cast<unsigned char>(divisor & 0xFF);
    return page;
}

class ModePageTest : public qortest::VSJobsTest {
protected:
    long Reads()
    {
        Strings sent = Sent();
        return std::count(sent.begin(), sent.end(), "MODE SENSE");
    }
    // Starts an automatic-size scan: both windows are the largest window,
    // in units of `mud` per inch.
    void ExpectFullWindowsIn(long mud) { ExpectFullWindows(uint32_t(kWidthInch * mud), uint32_t(kLengthInch * mud)); }
};

} // namespace

// What makes sense of a divisor: 0 (the scanner's default unit) in any
// answer; else 100 to 4800 units per inch in an answer whose page code is
// the measurement-units page's (3, in bits 0-5; bit 7 is the scanner's "savable" flag).
TEST(ModePage, ADivisorNoScannerSendsMakesNoSense)
{
    struct Case {
        unsigned char page_code;
        unsigned short divisor;
        bool sensible;
    };
    const Case cases[] = {
        {0x03, 1200, true},   {0x03, 0, true},     {0x00, 0, true},     {0x3F, 0, true},     {0x03, 100, true},
        {0x03, 4800, true},   {0x83, 600, true},   {0x03, 99, false},   {0x03, 4801, false}, {0x03, 1, false},
        {0x03, 65535, false}, {0x00, 1200, false}, {0x0F, 1200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("page code " + std::to_string(c.page_code) + ", divisor " + std::to_string(c.divisor));
        EXPECT_EQ(c.sensible, mode_page::nonsense(Page(c.page_code, c.divisor)) == nullptr);
    }
}

// One or two answers of noise, or cut short, at the probe's read or at a
// scan's start: the open succeeds, the session keeps the scanner's own
// unit, and the windows are sized in it.
TEST_F(ModePageTest, AnAnswerThatMakesNoSenseIsReadAgain)
{
    struct Case {
        const char* what;
        scanemu::ReplyKind kind;
        long occurrence, times, kept;
    };
    const Case cases[] = {
        {"noise at the probe", scanemu::ReplyKind::Garbage, 1, 1, -1},
        {"noise twice at the probe", scanemu::ReplyKind::Garbage, 1, 2, -1},
        {"noise at the start", scanemu::ReplyKind::Garbage, 2, 1, -1},
        {"noise twice at the start", scanemu::ReplyKind::Garbage, 2, 2, -1},
        // Cut short before the divisor: the scanner's default unit, 1200.
        {"cut short at the probe", scanemu::ReplyKind::Short, 1, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scanemu::Scenario s;
        s.replies = {ModePageReply(c.kind, c.occurrence, c.times, c.kept)};
        ASSERT_EQ(VS2_OK, Create(s));
        EXPECT_EQ(1200, driver().settings()->mud());
        ASSERT_NO_FATAL_FAILURE(ExpectFullWindowsIn(1200));
        vs_.reset();
    }
}

// A scanner whose unit is not the family's usual 1/1200 in opens, and its
// windows are sized in its own unit.
TEST_F(ModePageTest, AScannersOwnUnitIsKept)
{
    for (int mud : {600, 4800, 100}) {
        SCOPED_TRACE(mud);
        scanemu::Scenario s;
        s.mud = mud;
        ASSERT_EQ(VS2_OK, Create(s));
        EXPECT_EQ(mud, driver().settings()->mud());
        EXPECT_EQ(1, Reads());
        ASSERT_NO_FATAL_FAILURE(ExpectFullWindowsIn(mud));
        vs_.reset();
    }
}

// Noise at every read of the probe, or a divisor no scanner sends: the open
// fails after three reads, and the user is told why.
TEST_F(ModePageTest, AnAnswerThatNeverMakesSenseFailsTheOpen)
{
    struct Case {
        const char* what;
        long mud; // the scenario's divisor
        bool garbled;
    };
    const Case cases[] = {
        {"noise at every read", 1200, true},
        {"a divisor of 99", 99, false},
        {"a divisor of 60000", 60000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scanemu::Scenario s;
        s.mud = static_cast<int>(c.mud);
        if (c.garbled)
            s.replies = {ModePageReply(scanemu::ReplyKind::Garbage, 1, 0)};
        const std::size_t logged = Log().size();
        testing::internal::CaptureStderr();
        const long r = Create(s);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(VS2_INITERROR, r);
        EXPECT_EQ(mode_page::kReads, Reads());
        EXPECT_NE(std::string::npos, Log().find("the scanner's mode page makes no sense", logged));
        EXPECT_NE(std::string::npos, told.find("the scanner's unit of measurement (its mode page) made no sense at 3"))
            << told;
        Strings sent = Sent();
        EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "GET WINDOW 0")) << "the probe went on";
        vs_.reset();
    }
}

// Every read after the probe's makes no sense: the scan's start fails
// before any window or SCAN is sent, so no sheet is fed.
TEST_F(ModePageTest, AnAnswerThatMakesNoSenseAtTheStartSendsNoWindow)
{
    scanemu::Scenario s;
    s.replies = {ModePageReply(scanemu::ReplyKind::Garbage, 2, 0)};
    ASSERT_EQ(VS2_OK, Create(s));
    Forget();
    EXPECT_EQ(VS2_DEVICE_NOT_FOUND, vs().scan());
    Strings sent = Sent();
    EXPECT_EQ(mode_page::kReads, std::count(sent.begin(), sent.end(), "MODE SENSE"));
    EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "SET WINDOW"));
    EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "SCAN"));
    EXPECT_FALSE(Journal("batch start"));
}

} // namespace mode_page_test
