// The scanner's vendor page (basic resolutions, largest window) as the
// virtual scanner reads it at the open and at a scan's start.  An answer is
// taken only when it came whole, makes sense and a second answer agrees (or,
// after the open, it agrees with the open's); one that is never so fails
// the open, or the start before any window is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "VSFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace vendor_page_test {

using Strings = std::vector<std::string>;

namespace {

// The emulator's page: 10200 x 16800 pixels at 1200 dpi, so 5100 x 8400 at
// 600 dpi, and with the automatic size a window of 10200 x 16800 units at
// its 1200 units per inch.
constexpr long kWidth600 = 5100;
constexpr long kLength600 = 8400;
constexpr uint32_t kWindowWidth = 10200;
constexpr uint32_t kWindowLength = 16800;

using qortest::VendorPageReply;

class VendorPageTest : public qortest::VSJobsTest {
protected:
    long VendorPageReads()
    {
        Strings sent = Sent();
        return std::count(sent.begin(), sent.end(), "INQUIRY VPD");
    }
};

} // namespace

// One damaged answer at each vendor-page read of a session (the open's two,
// the largest width's and length's, the flatbed choice's and the window's
// at the scan's start), and two at the open's first: noise, an answer cut
// inside each field the driver keeps, or a plausible wrong value (a basic x
// resolution of 300, a largest window of 6.7 x 10 in).  The open succeeds, the largest size is the
// scanner's, and the scan's windows are built from the scanner's page.
TEST_F(VendorPageTest, OneOrTwoDamagedAnswersCostNothing)
{
    struct Case {
        std::string what;
        scanemu::ReplyKind kind;
        long arg;
        std::vector<uint8_t> bytes;
    };
    const Case kinds[] = {
        {"noise", scanemu::ReplyKind::Garbage, -1, {}},
        {"cut before the basic resolutions", scanemu::ReplyKind::Short, 4, {}},
        {"cut inside the basic x resolution", scanemu::ReplyKind::Short, 6, {}},
        {"cut inside the basic y resolution", scanemu::ReplyKind::Short, 8, {}},
        {"cut inside the window width", scanemu::ReplyKind::Short, 22, {}},
        {"cut inside the window length", scanemu::ReplyKind::Short, 26, {}},
        {"cut before the flatbed flag", scanemu::ReplyKind::Short, 31, {}},
        {"a basic x resolution of 300", scanemu::ReplyKind::Bytes, 5, {0x01, 0x2C}},
        {"a largest width of 8000 pixels", scanemu::ReplyKind::Bytes, 20, {0x00, 0x00, 0x1F, 0x40}},
        {"a largest length of 12000 pixels", scanemu::ReplyKind::Bytes, 24, {0x00, 0x00, 0x2E, 0xE0}},
    };
    struct Where {
        long occurrence, times;
    };
    for (const Case& c : kinds)
        for (const Where w :
             {Where{1, 1}, Where{2, 1}, Where{3, 1}, Where{4, 1}, Where{5, 1}, Where{6, 1}, Where{1, 2}}) {
            SCOPED_TRACE(c.what + " at read " + std::to_string(w.occurrence) + ", " + std::to_string(w.times) +
                         " time(s)");
            scanemu::Scenario s;
            s.replies = {VendorPageReply(c.kind, w.occurrence, w.times, c.arg)};
            s.replies[0].bytes = c.bytes;
            ASSERT_EQ(VS2_OK, Create(s));
            EXPECT_EQ(kWidth600, vs().get(VS_MAX_WIDTH_600DPI));
            EXPECT_EQ(kLength600, vs().get(VS_MAX_LENGTH_600DPI));
            ASSERT_NO_FATAL_FAILURE(ExpectFullWindows(kWindowWidth, kWindowLength));
            vs_.reset();
        }
}

// A page that makes no sense however often it is read fails the open with
// a line in the log that says why; a page that a scanner of the family may
// send opens the device.
TEST_F(VendorPageTest, APageThatNeverMakesSenseFailsTheOpen)
{
    struct Case {
        const char* what;
        std::function<void(scanemu::Scenario&)> edit;
        bool opens;
        const char* told = "made no sense at 4 reads in a row"; // what the user reads when it fails
    };
    const Case cases[] = {
        {"noise at every read",
         [](scanemu::Scenario& s) { s.replies = {VendorPageReply(scanemu::ReplyKind::Garbage, 1, 0)}; }, false},
        {"cut short at every read",
         [](scanemu::Scenario& s) { s.replies = {VendorPageReply(scanemu::ReplyKind::Short, 1, 0, 26)}; }, false,
         "did not come whole and the same twice in 4 reads (the last came short)"},
        {"noise at three reads",
         [](scanemu::Scenario& s) { s.replies = {VendorPageReply(scanemu::ReplyKind::Garbage, 1, 3)}; }, false,
         "did not come whole and the same twice in 4 reads"},
        {"no basic x resolution", [](scanemu::Scenario& s) { s.basic_xdpi = 0; }, false},
        {"no basic y resolution", [](scanemu::Scenario& s) { s.basic_ydpi = 0; }, false},
        {"a basic resolution of 60000 dpi", [](scanemu::Scenario& s) { s.basic_xdpi = 60000; }, false},
        {"no window width", [](scanemu::Scenario& s) { s.max_width = 0; }, false},
        {"a negative window width", [](scanemu::Scenario& s) { s.max_width = -10200; }, false},
        {"a window 50 in wide", [](scanemu::Scenario& s) { s.max_width = 50 * 1200; }, false},
        {"no window length", [](scanemu::Scenario& s) { s.max_length = 0; }, false},
        {"a window 200 in long", [](scanemu::Scenario& s) { s.max_length = 200 * 1200; }, false},
        {"the emulator's own page", [](scanemu::Scenario&) {}, true},
        {"600 dpi, letter",
         [](scanemu::Scenario& s) {
             s.basic_xdpi = s.basic_ydpi = 600;
             s.max_width = 5100;
             s.max_length = 6600;
         },
         true},
        {"A3 at 1200 dpi",
         [](scanemu::Scenario& s) {
             s.max_width = 14040;
             s.max_length = 19840;
         },
         true},
        {"long paper, 100 in at 300 dpi",
         [](scanemu::Scenario& s) {
             s.basic_xdpi = s.basic_ydpi = 300;
             s.max_width = 2550;
             s.max_length = 30000;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scanemu::Scenario s;
        c.edit(s);
        const std::size_t logged = Log().size();
        testing::internal::CaptureStderr();
        const long r = Create(s);
        const std::string user = testing::internal::GetCapturedStderr();
        const bool told = Log().find("the scanner's vendor page was not confirmed", logged) != std::string::npos;
        const bool told_user = user.find(std::string("the scanner's description of itself (its resolutions and "
                                                     "largest page) ") +
                                         c.told) != std::string::npos;
        if (c.opens) {
            EXPECT_EQ(VS2_OK, r);
            EXPECT_FALSE(told);
            EXPECT_FALSE(told_user) << user;
        } else {
            EXPECT_EQ(VS2_INITERROR, r);
            EXPECT_TRUE(told);
            EXPECT_TRUE(told_user) << user;
            EXPECT_GT(VendorPageReads(), 1);
        }
        vs_.reset();
    }
}

// Every read after the probe's makes no sense: the largest size reads 0,
// and the scan's start fails before any window or SCAN is sent, so no sheet
// is fed; the user is told why at each.
TEST_F(VendorPageTest, APageThatMakesNoSenseAtTheStartSendsNoWindow)
{
    scanemu::Scenario s;
    s.replies = {VendorPageReply(scanemu::ReplyKind::Garbage, 3, 0)};
    ASSERT_EQ(VS2_OK, Create(s));
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, vs().get(VS_MAX_WIDTH_600DPI));
    EXPECT_EQ(0, vs().get(VS_MAX_LENGTH_600DPI));
    // The largest size is read at the open: the user learns why it fails.
    const std::string user = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, user.find("the scanner's description of itself (its resolutions and largest page) "
                                           "made no sense at 3 reads in a row"))
        << user;
    Forget();
    testing::internal::CaptureStderr();
    EXPECT_EQ(VS2_DEVICE_NOT_FOUND, vs().scan());
    const std::string at_start = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, at_start.find("the scanner's description of itself (its resolutions and largest "
                                               "page) made no sense at 3 reads in a row"))
        << at_start;
    EXPECT_NE(std::string::npos, at_start.find(kUnstartedAdvice)) << at_start;
    Strings sent = Sent();
    EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "SET WINDOW"));
    EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "SCAN"));
    EXPECT_FALSE(Journal("batch start"));
    EXPECT_NE(std::string::npos, Log().find("the scanner's vendor page makes no sense"));
}

} // namespace vendor_page_test
