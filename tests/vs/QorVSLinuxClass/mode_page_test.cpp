// The scanner's measurement-units page (MODE SENSE) as the virtual scanner
// reads it at the open, where the driver keeps its divisor for every window
// of the session, and at a scan's start.  An answer is taken only when it
// came whole, makes sense and a second answer agrees (at a start: when it
// agrees with the open's): one or two damaged answers of a read cost
// nothing; more fail the open, or the start before any window is sent.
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

// Reads of the page before the driver gives up: at the open two answers
// alike and two damaged ones; at a start one answer alike the open's and
// two damaged ones.
constexpr long kOpenReads = 4;
constexpr long kStartReads = 3;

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

// A plausible wrong divisor at bytes 8-9 of one answer: 1181 (0x049D).
scanemu::ReplyRule Plausible(long occurrence)
{
    scanemu::ReplyRule rule = ModePageReply(scanemu::ReplyKind::Bytes, occurrence, 1, 8);
    rule.bytes = {0x04, 0x9D};
    return rule;
}

// One or two damaged answers (noise, a plausible wrong divisor, an answer
// cut short at any length) at the open's reads or at a scan's start: the
// open succeeds, the session keeps the scanner's own unit, and the windows
// are sized in it.
TEST_F(ModePageTest, OneOrTwoDamagedAnswersCostNothing)
{
    struct Case {
        std::string what;
        int mud;
        scanemu::ReplyRule reply;
    };
    std::vector<Case> cases = {
        {"noise at the open's first read", 1200, ModePageReply(scanemu::ReplyKind::Garbage, 1, 1)},
        {"noise at the open's first two reads", 1200, ModePageReply(scanemu::ReplyKind::Garbage, 1, 2)},
        {"noise at the open's second read", 600, ModePageReply(scanemu::ReplyKind::Garbage, 2, 1)},
        {"noise at the start", 1200, ModePageReply(scanemu::ReplyKind::Garbage, 3, 1)},
        {"noise twice at the start", 600, ModePageReply(scanemu::ReplyKind::Garbage, 3, 2)},
        {"1181 at the open's first read", 1200, Plausible(1)},
        {"1181 at the open's second read", 600, Plausible(2)},
        {"1181 at the start", 1200, Plausible(3)},
    };
    // Cut at every length of its 12 bytes; 10 and 11 keep the divisor whole.
    for (int mud : {1200, 600})
        for (long kept = 0; kept <= 11; ++kept)
            cases.push_back({"cut to " + std::to_string(kept) + " bytes at the open, unit 1/" + std::to_string(mud),
                             mud, ModePageReply(scanemu::ReplyKind::Short, 1, 1, kept)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scanemu::Scenario s;
        s.mud = c.mud;
        s.replies = {c.reply};
        ASSERT_EQ(VS2_OK, Create(s));
        EXPECT_EQ(c.mud, driver().settings()->mud());
        ASSERT_NO_FATAL_FAILURE(ExpectFullWindowsIn(c.mud));
        vs_.reset();
    }
}

// A scanner whose unit is not the family's usual 1/1200 in opens, and its
// windows are sized in its own unit; the open reads the page twice.
TEST_F(ModePageTest, AScannersOwnUnitIsKept)
{
    for (int mud : {600, 4800, 100, 1181}) {
        SCOPED_TRACE(mud);
        scanemu::Scenario s;
        s.mud = mud;
        ASSERT_EQ(VS2_OK, Create(s));
        EXPECT_EQ(mud, driver().settings()->mud());
        EXPECT_EQ(2, Reads());
        ASSERT_NO_FATAL_FAILURE(ExpectFullWindowsIn(mud));
        vs_.reset();
    }
}

// Damaged at every read of the open (noise, a divisor no scanner sends, cut
// short), or at three of them: the open fails after its reads, before any
// window is read, and the user is told why.
TEST_F(ModePageTest, AnAnswerNeverConfirmedFailsTheOpen)
{
    const char kTold[] = "QorVSLinux: the scanner's unit of measurement (its mode page) ";
    struct Case {
        const char* what;
        long mud; // the scenario's divisor
        scanemu::ReplyRule reply;
        const char* told;
    };
    const Case cases[] = {
        {"noise at every read", 1200, ModePageReply(scanemu::ReplyKind::Garbage, 1, 0), "made no sense at 4 reads"},
        {"a divisor of 99", 99, {}, "made no sense at 4 reads in a row (measurement unit divisor 99)"},
        {"a divisor of 60000", 60000, {}, "made no sense at 4 reads in a row (measurement unit divisor 60000)"},
        {"cut short at every read", 1200, ModePageReply(scanemu::ReplyKind::Short, 1, 0, 9),
         "did not come whole and the same twice in 4 reads (the last came short)"},
        {"noise at three reads", 1200, ModePageReply(scanemu::ReplyKind::Garbage, 1, 3),
         "did not come whole and the same twice in 4 reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scanemu::Scenario s;
        s.mud = static_cast<int>(c.mud);
        if (c.reply.match.opcode >= 0)
            s.replies = {c.reply};
        testing::internal::CaptureStderr();
        const long r = Create(s);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(VS2_INITERROR, r);
        EXPECT_EQ(kOpenReads, Reads());
        EXPECT_NE(std::string::npos, told.find(std::string(kTold) + c.told)) << told;
        EXPECT_NE(std::string::npos, told.find(kUnopenedAdvice)) << told;
        Strings sent = Sent();
        EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "GET WINDOW 0")) << "the probe went on";
        vs_.reset();
    }
}

// Every read after the open's makes no sense: the scan's start fails
// before any window or SCAN is sent, so no sheet is fed, and the user is
// told why.
TEST_F(ModePageTest, AnAnswerNeverConfirmedAtTheStartSendsNoWindow)
{
    scanemu::Scenario s;
    s.replies = {ModePageReply(scanemu::ReplyKind::Garbage, 3, 0)};
    ASSERT_EQ(VS2_OK, Create(s));
    Forget();
    testing::internal::CaptureStderr();
    EXPECT_EQ(VS2_DEVICE_NOT_FOUND, vs().scan());
    const std::string told = testing::internal::GetCapturedStderr();
    Strings sent = Sent();
    EXPECT_EQ(kStartReads, std::count(sent.begin(), sent.end(), "MODE SENSE"));
    EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "SET WINDOW"));
    EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "SCAN"));
    EXPECT_FALSE(Journal("batch start"));
    EXPECT_NE(std::string::npos, told.find("QorVSLinux: the scanner's unit of measurement (its mode page) made no "
                                           "sense at 3 reads in a row"))
        << told;
    EXPECT_NE(std::string::npos, told.find(kUnstartedAdvice)) << told;
}

} // namespace mode_page_test
