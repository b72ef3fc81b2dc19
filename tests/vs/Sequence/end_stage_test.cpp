// The end stage alone on a last queue filled by hand, without threads: the
// pages in order, the information READs of the current page, errors as the
// driver's held sense, the end of scanning, and paper after a refill.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vs/Driver/Settings.h"
#include "vs/QorVSLinuxClass/VSFixture.h"
#include "vs/Sequence/EndSequence.h"
#include "vs/Sequence/ReplayedPage.h"
#include "vs/Sequence/SequenceCtrl.h"
#include "vs/support/DriverFixture.h"
#include "vs/support/StageMessages.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace end_stage_test {

using qortest::Push;
using qortest::PushError;
using qortest::PushFinishedPage;
using Strings = std::vector<std::string>;
typedef CStreamCmd S;

namespace {

const auto APPLICATION = CSettings::DIRECTION_APPLICATION;

// The queue is never given init(), so it does not block: a test must push the messages it needs
// before it asks the stage for a page. Start comes first, since the settings, the control and the
// stage all use the driver it probes.
class EndStageTest : public qortest::DriverTest {
protected:
    void SetUp() override { DriverTest::SetUp(); }

    // Turns rapid recovery and duplex off, so a test that needs either sets it after this call. It
    // may be called again within a test, once the stage and the control of the previous driver are
    // gone.
    void Start(scanemu::Scenario s = {})
    {
        ASSERT_EQ(0, Probe(std::move(s)));
        settings().scan_option_cmd(APPLICATION).error_recovery_ex(false);
        for (auto d : {CSettings::DIRECTION_SCANNER, APPLICATION})
            settings().scan_cmd(d).Duplex(false);
    }
    CSettings& settings() { return *driver_->settings(); }
    // Made on first use, so a test can still change settings between Start and the first call.
    CSequenceCtrl& Ctrl()
    {
        if (!ctrl_)
            ctrl_ = qortest::ModelCtrl(driver_.get());
        return *ctrl_;
    }
    // The stage works on q_ and keeps the same control that the tests lock and count on, so a test
    // can check one through the other.
    CEndSequence& End()
    {
        if (!end_)
            end_ = std::make_unique<CEndSequence>(q_, driver_.get(), &Ctrl());
        return *end_;
    }
    // The tag of the next page, -1 when none came, or -(result) - 100.
    int NextTag()
    {
        IPage* page = nullptr;
        const int r = End().image(&page);
        if (r != 0)
            return -r - 100;
        return page != nullptr ? page->img()[0] : -1;
    }
    std::string HeldSense()
    {
        CSenseCmd sense;
        driver_->get_error(sense);
        return qortest::SenseText(sense);
    }
    // An information READ of the current page through the end stage; its
    // result, and the READ in out.
    int Information(long type, long qualifier, std::unique_ptr<CStreamCmd>& out)
    {
        out.reset(new CStreamCmd(type, qualifier));
        return End().image_information(*out);
    }

    // The order matters: members are destroyed from the last to the first, so the stage goes
    // before the control and the queue it was built on.
    CQorMsgQueue q_;
    std::unique_ptr<CSequenceCtrl> ctrl_;
    std::unique_ptr<CEndSequence> end_;
};

TEST_F(EndStageTest, PagesInOrderUntilTheBatchEnds)
{
    Start();
    // These locks stand for the slots the scan side would have taken; here nothing else takes
    // them.
    for (int i = 0; i < CSequenceCtrl::kScanAhead; ++i)
        Ctrl().page_lock();
    Push(q_, MSG_START_BATCH);
    for (int tag : {1, 2, 3})
        PushFinishedPage(q_, 0, tag);
    PushError(q_, &CSenseCmd::nopaper);
    Push(q_, MSG_END_BATCH);

    for (int tag : {1, 2, 3}) {
        IPage* first = nullptr;
        IPage* again = nullptr;
        ASSERT_EQ(0, End().image(&first));
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(tag, first->img()[0]);
        ASSERT_EQ(0, End().image(&again));
        EXPECT_EQ(first, again) << "a page not released is handed out again";
        End().release_image();
        End().release_image(); // a second release gives nothing back
    }
    // The count stands at 2 x kScanAhead after the locks and falls by one for each page given
    // back. Three pages bring it to kScanAhead, so this number of tags belongs to a kScanAhead of
    // 3.
    EXPECT_EQ(CSequenceCtrl::kScanAhead, Ctrl().page_count()) << "each page gave its slot back once";
    EXPECT_EQ(-105, NextTag());
    EXPECT_EQ("5/3A/00", HeldSense());
    EXPECT_FALSE(End().scanning());
    // The call that met the error also took the end of the batch behind it.
    EXPECT_EQ(0, q_.size());
    EXPECT_EQ(-105, NextTag()) << "no paper again, without reading";
}

// No end of batch is queued, so the stage has to stop by the settings and the pages it has given:
// after one page in simplex, after the back side in duplex.
TEST_F(EndStageTest, ScanAheadOffStopsAfterTheLastPageOfTheSheet)
{
    struct Case {
        bool duplex;
        std::vector<bool> scanning_after; // after each page
    } cases[] = {{false, {false}}, {true, {true, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duplex ? "duplex" : "simplex");
        Start();
        settings().scan_both_cmd(APPLICATION).batch(false);
        settings().scan_cmd(APPLICATION).Duplex(c.duplex);
        // Two pages are queued in simplex too; the second must stay unread, which the comparison
        // with left checks.
        for (long side = 0; side < 2; ++side)
            PushFinishedPage(q_, side, static_cast<int>(side + 1));
        for (std::size_t i = 0; i < c.scanning_after.size(); ++i) {
            EXPECT_EQ(static_cast<int>(i + 1), NextTag());
            EXPECT_EQ(c.scanning_after[i], End().scanning());
            End().release_image();
        }
        const long left = q_.size();
        EXPECT_EQ(-105, NextTag());
        EXPECT_EQ(left, q_.size()) << "no paper at once, without reading";
        // The stage goes first because it holds the control's address, and both go before the next
        // Start probes a new driver.
        end_.reset();
        ctrl_.reset();
        // The page left over from the simplex case would otherwise be the first one of the duplex
        // case.
        qortest::Collect(q_);
    }
}

TEST_F(EndStageTest, ErrorGivesItsCodeAndFreesWhatFollows)
{
    Start();
    PushFinishedPage(q_, 0, 1);
    PushError(q_, &CSenseCmd::jam);
    // The rest of the sheet after a failed SCAN, then the end.
    PushFinishedPage(q_, 0, 2);
    Push(q_, MSG_END_BATCH);
    EXPECT_EQ(1, NextTag());
    End().release_image();
    // A jam gives the same result, 5, as no paper; only the held sense tells them apart.
    EXPECT_EQ(-105, NextTag());
    EXPECT_EQ("3/80/00", HeldSense());
    // The page with tag 2 and the end of the batch were taken by the call that reported the jam,
    // and that page is never handed out.
    EXPECT_EQ(0, q_.size());
    EXPECT_FALSE(End().scanning());
}

TEST_F(EndStageTest, RapidRecoveryKeepsThePageWithLastPageStatusSix)
{
    Start();
    settings().scan_option_cmd(APPLICATION).error_recovery_ex(true);
    Ctrl().increment_paper_count();
    // The page is built by hand because the double feed has to lie between the end of its
    // information and its end.
    q_.push(std::make_unique<CStartPageMsg>(0));
    q_.push(std::make_unique<CImgMsg>(qortest::TagImage(1)));
    Push(q_, MSG_START_INFO);
    Push(q_, MSG_END_INFO);
    PushError(q_, &CSenseCmd::doublefeed);
    Push(q_, MSG_END_PAGE);
    Push(q_, MSG_END_BATCH);

    EXPECT_EQ(1, NextTag());
    EXPECT_TRUE(driver_->is_double_feed_error());
    std::unique_ptr<CStreamCmd> batch;
    ASSERT_EQ(0, Information(S::TYPE_INFORMATION, S::ID_BATCH_INFORMATION, batch));
    EXPECT_EQ(6, batch->status_is());
    EXPECT_EQ(1, batch->paper_counter2());
    End().release_image();
    // Here the call succeeds with a null page, unlike the -105 of a batch ended by no paper or a
    // jam.
    EXPECT_EQ(-1, NextTag()) << "the end of the batch, with the double feed held";
    EXPECT_TRUE(driver_->is_double_feed_error());
}

TEST_F(EndStageTest, InformationOfTheCurrentPage)
{
    Start();
    Ctrl().increment_paper_count();
    Ctrl().increment_paper_count();
    Ctrl().increment_skipped_paper_count();
    q_.push(std::make_unique<CStartPageMsg>(0));
    q_.push(std::make_unique<CImgMsg>(qortest::TagImage(1)));
    Push(q_, MSG_START_INFO);
    q_.push(std::make_unique<CInfoMsg>(nullptr));
    CStreamCmd* margins = qortest::Read(S::TYPE_AREA_INFORMATION, S::ID_MARGINS);
    margins->margin_left(1234);
    q_.push(std::make_unique<CInfoMsg>(margins));
    Push(q_, MSG_END_INFO);
    Push(q_, MSG_END_PAGE);
    PushError(q_, &CSenseCmd::nopaper);
    Push(q_, MSG_END_BATCH);

    std::unique_ptr<CStreamCmd> read;
    // Before the page: its information is read with it.
    ASSERT_EQ(0, Information(S::TYPE_AREA_INFORMATION, S::ID_MARGINS, read));
    EXPECT_EQ(1234, read->margin_left()) << "the null entry is passed over";
    EXPECT_EQ(1, NextTag());
    // The page carries no such READ, so the request fails with a sense of its own and the page
    // stays current.
    EXPECT_EQ(5, Information(S::TYPE_AREA_INFORMATION, S::ID_FOUR_POINTS_AFTER, read));
    EXPECT_EQ("5/26/00", HeldSense());

    End().release_image();
    EXPECT_EQ(-105, NextTag());
    // After the last page: the counters of the batch as they were at its end.
    ASSERT_EQ(0, Information(S::TYPE_INFORMATION, S::ID_BATCH_INFORMATION, read));
    EXPECT_EQ(2, read->paper_counter2());
    EXPECT_EQ(1, read->skipped_paper_counter());
    // A batch that ended by no paper reports 0, where the double feed kept by rapid recovery
    // reports 6.
    EXPECT_EQ(0, read->status_is());
}

TEST_F(EndStageTest, ReplayedPageGivesNoSlotBack)
{
    Start();
    for (int i = 0; i < CSequenceCtrl::kScanAhead; ++i)
        Ctrl().page_lock();
    // Only the type of the start message marks the page as replayed; its image is an ordinary one.
    q_.push(std::make_unique<CReplayedStartPageMsg>(0));
    q_.push(std::make_unique<CImgMsg>(qortest::TagImage(1)));
    Push(q_, MSG_END_PAGE);
    PushFinishedPage(q_, 0, 2);
    EXPECT_EQ(1, NextTag());
    End().release_image();
    // Still the full count after the locks; the ordinary page that follows lowers it by one.
    EXPECT_EQ(2 * CSequenceCtrl::kScanAhead, Ctrl().page_count());
    EXPECT_EQ(2, NextTag());
    End().release_image();
    EXPECT_EQ(2 * CSequenceCtrl::kScanAhead - 1, Ctrl().page_count());
}

TEST_F(EndStageTest, PaperAfterNoPaperAndARefill)
{
    // The first feed finds the hopper empty; then a sheet is put in.
    scanemu::Scenario s;
    s.sheets.resize(1);
    // The rule fails OBJECT POSITION once, so the second feed finds the sheet that was there all
    // along.
    s.fails.push_back(qortest::FailOn(0x31, -1, -1, scanemu::sense::kNoPaper, 1));
    Start(s);
    PushError(q_, &CSenseCmd::nopaper);
    Push(q_, MSG_END_BATCH);
    // Drops the commands Start caused, so that Sent lists only those of has_paper.
    Forget();

    // Starts as the opposite of the expected answer, so the check fails if has_paper leaves it
    // untouched.
    bool paper = true;
    EXPECT_EQ(5, End().has_paper(paper));
    EXPECT_FALSE(paper);
    EXPECT_EQ("5/3A/00", HeldSense());
    EXPECT_EQ((Strings{"OBJECT POSITION 1", "SENSE"}), Sent());

    Forget();
    EXPECT_EQ(0, End().has_paper(paper));
    EXPECT_TRUE(paper);
    // No SENSE this time, as the feed succeeded.
    EXPECT_EQ((Strings{"OBJECT POSITION 1"}), Sent());
}

} // namespace

} // namespace end_stage_test
