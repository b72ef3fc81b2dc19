// A batch that takes a prescan over, through CreateVS against the scanner
// emulator: the prescanned page comes first (only the sides the batch asks
// for), then the batch's own sheets; the replayed page holds none of the
// batch's read-ahead slots, so the limit holds as for any batch; a prescan
// whose sheet ended in a double feed under rapid recovery has its sheet
// ejected at the start.  Every test runs under a watchdog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/WaitFor.h"
#include "vs/support/EngineFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace prescan_batch_mt_test {

using qortest::EnginePage;
using qortest::EngineParams;
using Strings = std::vector<std::string>;

namespace {

class PrescanBatchTest : public qortest::EngineTest {
protected:
    // Prescans with the sides of the prescan, hands the page back, and
    // returns how many pages the prescan showed.
    void Prescan(bool duplex)
    {
        vs().set(VS_SIDE, duplex ? 1 : 0);
        ASSERT_EQ(VS2_OK, vs().prescan());
        EnginePage page;
        ASSERT_EQ(VS2_OK, NextPage(page));
        prescanned_ = page;
        last_->Release();
        last_ = nullptr;
    }
    // Starts the batch with the sides asked.
    void Scan(bool duplex)
    {
        vs().set(VS_SIDE, duplex ? 1 : 0);
        pages_per_sheet_ = duplex ? 2 : 1;
        sheets_before_ = Started();
        ASSERT_EQ(VS2_OK, vs().scan());
    }

    EnginePage prescanned_;
};

TEST_F(PrescanBatchTest, PrescannedPageComesFirstAndTheLimitHolds)
{
    struct Case {
        const char* name;
        bool prescan_duplex;
        bool batch_duplex;
        long replayed;                  // pages of the prescanned sheet in the batch
        std::vector<std::size_t> shows; // the emulator's deliveries, in page order
    } cases[] = {
        {"simplex, simplex", false, false, 1, {0, 1, 2, 3, 4, 5}},
        {"duplex, duplex", true, true, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"duplex, simplex", true, false, 1, {0, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qortest::Watchdog dog(c.name);
        Prepare({"--sheets", "6", "--duplex"}, EngineParams{});
        Prescan(c.prescan_duplex);
        EXPECT_TRUE(EqualsRoad(prescanned_, *scanner_->core.Deliveries()[0], true));
        slotless_pages_ = c.replayed;
        Scan(c.batch_duplex);
        std::vector<EnginePage> pages;
        for (long i = 0; i < c.replayed; ++i) {
            pages.emplace_back();
            ASSERT_EQ(VS2_OK, NextPage(pages.back()));
            Release(6);
        }
        // The batch has taken all its slots; the replayed pages gave none
        // back, so no further sheet starts until a page of the batch goes.
        const long full = sheets_before_ + limit_;
        EXPECT_TRUE(qortest::WaitFor([&] { return Started() >= full; }));
        EXPECT_FALSE(qortest::WaitFor([&] { return Started() > full; }, std::chrono::seconds(1)))
            << "a replayed page gave a slot back";
        EXPECT_EQ(VS2_NOPAGE, ReadAll(6, pages));
        ExpectShows(pages, c.shows, static_cast<std::size_t>(c.replayed));
        EXPECT_EQ(0, violations_) << "more sheets started than the read-ahead limit allows";
        vs_.reset();
    }
}

// A caller of the device library may leave the windows' brightness and
// contrast unset (0): the prescanned page then takes no tone curve (the
// pipeline's empty tables would make it black) and is, in every mode, the
// road of what the scanner sent.
TEST_F(PrescanBatchTest, PrescanWithoutBrightnessOrContrastGivesTheScannersPage)
{
    for (qortest::EngineMode mode : {qortest::ENGINE_BW, qortest::ENGINE_GRAY, qortest::ENGINE_COLOUR}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        qortest::Watchdog dog("prescan, tone unset");
        EngineParams p;
        p.mode = mode;
        p.tone = false;
        p.dpi = 400; // colour pages equal their road above 300 dpi
        Strings args = {"--sheets", "1"};
        if (mode == qortest::ENGINE_COLOUR)
            args.insert(args.end(), {"--mode", "color"});
        Prepare(args, p);
        Prescan(false);
        EXPECT_TRUE(EqualsRoad(prescanned_, *scanner_->core.Deliveries()[0], true));
        vs_.reset();
    }
}

// A scanner that sends a prescanned side one line shorter than its window
// (a whole, valid stream): in every mode the page of that side has the
// lines the scanner sent, announced so, as a replay and as a page of the
// batch that takes the prescan over; the other pages keep the window's size.
TEST_F(PrescanBatchTest, APrescannedSideALineShortGivesThePageOfTheLinesSent)
{
    struct Case {
        qortest::EngineMode mode;
        bool duplex;
        const char* damage;
        std::size_t short_page; // index of the batch's page from the short side
    } cases[] = {
        {qortest::ENGINE_BW, false, "short@1", 0},     {qortest::ENGINE_GRAY, false, "short@1", 0},
        {qortest::ENGINE_COLOUR, false, "short@1", 0}, {qortest::ENGINE_GRAY, true, "short@1", 0},
        {qortest::ENGINE_BW, true, "short@1:back", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.duplex ? " duplex " : " simplex ") << c.damage);
        qortest::Watchdog dog("prescan, short side");
        EngineParams p;
        p.mode = c.mode;
        p.dpi = 400; // colour pages equal their road above 300 dpi
        Strings args = {"--sheets", "2", "--duplex", "--damage", c.damage};
        if (c.mode == qortest::ENGINE_COLOUR)
            args.insert(args.end(), {"--mode", "color"});
        Prepare(args, p);
        for (int run = 0; run < 2; ++run) { // the prescan, then a replay: the front
            SCOPED_TRACE(run == 0 ? "prescan" : "replay");
            Prescan(c.duplex);
            EXPECT_EQ(p.width, prescanned_.width);
            EXPECT_EQ(c.short_page == 0 ? p.length - 1 : p.length, prescanned_.height);
            EXPECT_EQ(prescanned_.sync * prescanned_.height, prescanned_.size);
            EXPECT_TRUE(EqualsRoad(prescanned_, *scanner_->core.Deliveries()[0], true));
        }
        const long replayed = c.duplex ? 2 : 1;
        slotless_pages_ = replayed;
        Scan(c.duplex);
        std::vector<EnginePage> pages;
        EXPECT_EQ(VS2_NOPAGE, ReadAll(2, pages));
        ExpectShows(pages, c.duplex ? std::vector<std::size_t>{0, 1, 2, 3} : std::vector<std::size_t>{0, 1},
                    static_cast<std::size_t>(replayed));
        for (std::size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(p.width, pages[i].width) << "page " << i;
            EXPECT_EQ(i == c.short_page ? p.length - 1 : p.length, pages[i].height) << "page " << i;
            EXPECT_EQ(pages[i].sync * pages[i].height, pages[i].size) << "page " << i;
        }
        vs_.reset();
    }
}

TEST_F(PrescanBatchTest, DoubleFedPrescanSheetIsEjectedAtTheStart)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool eject;
    } cases[] = {
        {"double feed", {"--sheets", "3", "--fault", "doublefeed@1:eject"}, true},
        {"plain", {"--sheets", "3"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qortest::Watchdog dog(c.name);
        EngineParams p;
        p.rapid_recovery = true;
        Prepare(c.args, p);
        Prescan(false);
        EXPECT_EQ(c.eject ? 6 : 0, vs().get(VS_LASTPAGE_STATUS));
        Forget();
        slotless_pages_ = 1;
        Scan(false);
        const Strings sent = Sent();
        const bool ejected = std::find(sent.begin(), sent.end(), "OBJECT POSITION 4") != sent.end();
        EXPECT_EQ(c.eject, ejected);
        EnginePage first;
        ASSERT_EQ(VS2_OK, NextPage(first));
        EXPECT_TRUE(Shows(first, *scanner_->core.Deliveries()[0])) << "the prescanned page first";
        Release(3, false);
        vs().abort();
        vs_.reset();
    }
}

} // namespace

} // namespace prescan_batch_mt_test
