// The scanner's vendor page (basic resolutions, largest window) as the
// virtual scanner reads it at the open and at a scan's start: a page that
// no scanner of the family sends is read again; one that still makes no
// sense fails the open, or the start before any window is sent.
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

// One answer that makes no sense, at each vendor-page read of a session:
// the probe's, the largest width's and length's, the flatbed choice's and
// the window's at the scan's start.  Noise or an answer cut short, the open
// succeeds, the largest size is the scanner's, and the scan's windows are
// built from the page read again.
TEST_F(VendorPageTest, OneAnswerThatMakesNoSenseIsReadAgain)
{
    struct Case {
        const char* what;
        scanemu::ReplyKind kind;
        long kept;
    };
    const Case kinds[] = {
        {"noise", scanemu::ReplyKind::Garbage, -1},
        {"cut short before the basic resolutions", scanemu::ReplyKind::Short, 4},
        {"cut short before the window size", scanemu::ReplyKind::Short, 16},
    };
    for (const Case& c : kinds)
        for (long occurrence = 1; occurrence <= 5; ++occurrence) {
            SCOPED_TRACE(std::string(c.what) + " at read " + std::to_string(occurrence));
            scanemu::Scenario s;
            s.replies = {VendorPageReply(c.kind, occurrence, 1, c.kept)};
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
    };
    const Case cases[] = {
        {"noise at every read",
         [](scanemu::Scenario& s) { s.replies = {VendorPageReply(scanemu::ReplyKind::Garbage, 1, 0)}; }, false},
        {"cut short at every read",
         [](scanemu::Scenario& s) { s.replies = {VendorPageReply(scanemu::ReplyKind::Short, 1, 0, 4)}; }, false},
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
        const bool told = Log().find("the scanner's vendor page makes no sense", logged) != std::string::npos;
        const bool told_user = user.find("the scanner's description of itself (its resolutions and largest page) "
                                         "made no sense at 3 reads in a row") != std::string::npos;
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
// is fed.
TEST_F(VendorPageTest, APageThatMakesNoSenseAtTheStartSendsNoWindow)
{
    scanemu::Scenario s;
    s.replies = {VendorPageReply(scanemu::ReplyKind::Garbage, 2, 0)};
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
    EXPECT_EQ(VS2_DEVICE_NOT_FOUND, vs().scan());
    Strings sent = Sent();
    EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "SET WINDOW"));
    EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "SCAN"));
    EXPECT_FALSE(Journal("batch start"));
    EXPECT_NE(std::string::npos, Log().find("the scanner's vendor page makes no sense"));
}

} // namespace vendor_page_test
