// The decompression, image-processing and compression stages alone, each
// run to its end on a queue filled by hand, with a scripted hook and no
// threads.  The driver core is probed on the scanner emulator only for its
// settings copy, which the tests set as the application and the model would.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vs/Driver/Settings.h"
#include "vs/Image/JpegCodec.h"
#include "vs/Sequence/CmpSequence.h"
#include "vs/Sequence/DecmpSequence.h"
#include "vs/Sequence/EndSequence.h"
#include "vs/Sequence/IPSequence.h"
#include "vs/Sequence/SequenceCtrl.h"
#include "vs/support/DriverFixture.h"
#include "vs/support/FakeLLiPmCtrl.h"
#include "vs/support/StageMessages.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace stages_test {

using qortest::Collect;
using qortest::Emitted;
using qortest::Push;
using qortest::PushError;
using qortest::PushPage;
using Strings = std::vector<std::string>;
typedef CStreamCmd S;

namespace {

// The driver keeps the window and scan commands once per direction. The tests set SCANNER for what
// the device sends and APPLICATION for what the caller asked for, and the two may differ, as the
// compression types set in SetUp do.
const auto SCANNER = CSettings::DIRECTION_SCANNER;
const auto APPLICATION = CSettings::DIRECTION_APPLICATION;

// Holds a stage's two ends, in_ and out_, and the script that steers the fake image-processing
// hook. A test fills in_ completely, calls proc() on its own thread, then reads out_. The settings
// have to be final before the first call of Ctrl() or IP(), because the control record is built
// from them.
class StagesTest : public qortest::DriverTest {
public:
    void SetUp() override
    {
        DriverTest::SetUp();
        // settings() goes through driver_, so the probe has to come first. If it fails, the ASSERT
        // leaves SetUp and gtest doesn't run the test body.
        ASSERT_EQ(0, Probe());
        // The model's scanner sends JPEG: whole decoded pages reach the
        // image stage.
        settings().window_cmd_front(SCANNER).compression_type(0x80);
        // Pages stay uncompressed unless a test asks for more; only the compression test overrides
        // this.
        settings().window_cmd_front(APPLICATION).compression_type(0);
        Duplex(false);
    }

    CSettings& settings() { return *driver_->settings(); }
    CQorDriver* driver() { return driver_.get(); }
    // Sets both directions, so that scanner and application agree on the number of sides. Call it
    // before Ctrl(), or reset ctrl_ afterwards, since a record that exists already was made from
    // the old settings.
    void Duplex(bool on)
    {
        settings().scan_cmd(APPLICATION).Duplex(on);
        settings().scan_cmd(SCANNER).Duplex(on);
    }
    // The control record of a job of this model (one image per side),
    // made after the settings are.
    CSequenceCtrl& Ctrl()
    {
        // Built on first use. A test that changes settings between its cases calls ctrl_.reset(),
        // and the next call here builds a new record from the current settings, with its counters
        // back at their start.
        if (!ctrl_)
            ctrl_ = qortest::ModelCtrl(driver_.get());
        return *ctrl_;
    }
    std::unique_ptr<CIPSequence> IP()
    {
        // The hook works on script_ itself: the tests set fail_tag and blank there before the run
        // and read the recorded calls from it afterwards.
        return std::make_unique<CIPSequence>(driver_.get(), &Ctrl(), in_, out_, new qortest::FakeLLiPmCtrl(script_));
    }
    // A batch of pages 1..n on side 0, ended as the scan stage ends it.
    void Batch(int n)
    {
        Push(in_, MSG_START_BATCH);
        for (int tag = 1; tag <= n; ++tag)
            PushPage(in_, 0, tag);
        // Running out of paper is the normal end of a batch, so the expected events of a full
        // batch close with "error 5/3A/00", then "end".
        PushError(in_, &CSenseCmd::nopaper);
        Push(in_, MSG_END_BATCH);
    }

    // These members are public because the stage-making lambdas in InputRunningDryEndsEveryStage
    // reach them through a StagesTest reference, which protected access would refuse in a derived
    // test class.
    CQorMsgQueue in_;
    CQorMsgQueue out_;
    qortest::HookScript script_;
    // Null until Ctrl() is first called, and again after a reset.
    std::unique_ptr<CSequenceCtrl> ctrl_;
};

TEST_F(StagesTest, APageThePipelineCannotProcessFailsAloneAndTheBatchGoesOn)
{
    Batch(5);
    // Page 3 leaves neither a "page 0:3" nor a "/" behind: its error event stands in for the whole
    // page, between the "/" of page 2 and the start of page 4.
    script_.fail_tag = 3;
    IP()->proc();

    // A page the pipeline cannot process is damaged, not a lack of memory;
    // it ends in its error, and the pages after it follow.
    EXPECT_EQ((Strings{"start", "page 0:1", "/", "page 0:2", "/", "page error B/4B/00", "page 0:4", "/", "page 0:5",
                       "/", "error 5/3A/00", "end"}),
              Collect(out_).events);
    // The stage has to read on to the end of the batch after the failure; messages left here would
    // mean that it gave up early.
    EXPECT_EQ(0, in_.size());
    // A single damaged page must not touch the job's state. An out-of-memory failure does, as
    // DecompressionFailureEndsTheBatch shows with is_internal_error().
    EXPECT_FALSE(Ctrl().is_stopbatch());
    EXPECT_FALSE(Ctrl().is_internal_error());
    EXPECT_FALSE(Ctrl().page_control_forced());
}

TEST_F(StagesTest, APageFailureReachesTheCallerInItsPlace)
{
    Batch(5);
    script_.fail_tag = 3;
    // The scanner is as far ahead as the read-ahead limit lets it.
    for (int i = 0; i < CSequenceCtrl::kScanAhead; ++i)
        Ctrl().page_lock();
    // The stages run one after the other, each to its end, on a chain of queues: in_ to out_ here,
    // out_ to last in the compression stage, and last is what the end sequence hands to the
    // caller. The order matters, since each stage needs its input complete before it starts.
    IP()->proc();
    CQorMsgQueue last;
    CCmpSequence(driver_.get(), &Ctrl(), out_, last).proc();
    CEndSequence end(last, driver_.get(), &Ctrl());

    // The tags in the order the caller should see them; 0 stands in the place of page 3, which
    // fails.
    for (int tag : {1, 2, 0, 4, 5}) {
        SCOPED_TRACE(tag);
        IPage* page = nullptr;
        if (tag == 0) {
            // The failed page: its error, and its sheet's slot back.
            const long slots = Ctrl().page_count();
            EXPECT_EQ(5, end.image(&page));
            CSenseCmd sense;
            driver_->get_error(sense);
            EXPECT_EQ("B/4B/00", qortest::SenseText(sense));
            EXPECT_EQ(slots - 1, Ctrl().page_count());
            // Scanning goes on after a page error, so the caller can ask for pages 4 and 5. After
            // the batch's final error below, which image() reports with the same 5, scanning() is
            // false.
            EXPECT_TRUE(end.scanning());
            continue;
        }
        ASSERT_EQ(0, end.image(&page));
        ASSERT_NE(nullptr, page);
        // The first byte of a test image is its tag, which shows that the right page arrived and
        // not just the right number of pages.
        EXPECT_EQ(tag, page->img()[0]);
        end.release_image();
    }
    IPage* page = nullptr;
    EXPECT_EQ(5, end.image(&page));
    CSenseCmd sense;
    driver_->get_error(sense);
    EXPECT_EQ("5/3A/00", qortest::SenseText(sense));
    long buffered = -1, error = -1;
    Ctrl().get_image_status(buffered, error);
    // No page waits any more, as the caller has taken the four good ones, while the error
    // indicator stays set by the end of the paper.
    EXPECT_EQ(0, buffered);
    EXPECT_EQ(5, error);
    EXPECT_FALSE(end.scanning());
}

TEST_F(StagesTest, BlankPagesAreDroppedOrReported)
{
    struct Case {
        bool report;
        Strings events;
        long skipped;
    } cases[] = {
        {false, {"start", "page 0:1", "/", "page 0:3", "/", "error 5/3A/00", "end"}, 1},
        {true, {"start", "page 0:1", "/", "page 0:2", "/", "page 0:3", "/", "error 5/3A/00", "end"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report ? "report" : "skip");
        // Skipping is on in both cases; detect_blank_page alone decides whether blank page 2 is
        // dropped or delivered with a mark.
        settings().scan_option_cmd(APPLICATION).skip_blank_page(true);
        settings().scan_option_cmd(APPLICATION).detect_blank_page(c.report);
        // A new record per case, so that the skipped count and the page count of the first case
        // don't leak into the second.
        ctrl_.reset();
        script_.blank = {2};
        // The scanner is as far ahead as the read-ahead limit lets it.
        for (int i = 0; i < CSequenceCtrl::kScanAhead; ++i)
            Ctrl().page_lock();
        Batch(3);
        IP()->proc();
        Emitted e = Collect(out_);
        EXPECT_EQ(c.events, e.events);
        EXPECT_EQ(c.skipped, Ctrl().skipped_paper_count());
        // A dropped page gives its sheet's slot back at once.
        EXPECT_EQ(2 * CSequenceCtrl::kScanAhead - c.skipped, Ctrl().page_count());
        ASSERT_EQ(c.report ? 3u : 2u, e.infos.size());
        for (std::size_t page = 0; page < e.infos.size(); ++page) {
            CStreamCmd* info = e.Info(page, S::TYPE_INFORMATION, S::ID_IMAGE_INFORMATION);
            ASSERT_NE(nullptr, info);
            // The index counts delivered pages. In the report case index 1 is page 2 and has to
            // carry the mark; in the skip case index 1 is page 3 and must not.
            EXPECT_EQ(c.report && page == 1, info->image_is_blankpage_front()) << "page " << page;
        }
    }
}

// With rapid recovery a page whose image was complete is still delivered, and the double feed is
// reported inside it, before its "/". If the page is blank and skipped, or its image never came,
// the error stands alone.
TEST_F(StagesTest, RapidRecoveryDoubleFeedFollowsItsPage)
{
    struct Case {
        const char* name;
        bool blank;       // the double-fed page is blank (and skipped)
        bool image_ended; // the double feed came after the page's image
        Strings events;
    } cases[] = {
        {"page", false, true, {"start", "page 0:1", "/", "page 0:2", "error 3/81/01", "/", "end"}},
        {"blank page", true, true, {"start", "page 0:1", "/", "error 3/81/01", "end"}},
        {"image READ", false, false, {"start", "page 0:1", "/", "error 3/81/01", "end"}},
    };
    settings().scan_option_cmd(APPLICATION).skip_blank_page(true);
    settings().scan_option_cmd(APPLICATION).error_recovery_ex(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script_.blank = c.blank ? std::set<int>{2} : std::set<int>{};
        Push(in_, MSG_START_BATCH);
        PushPage(in_, 0, 1);
        // The second sheet as the scan stage leaves it at a double feed.
        in_.push(std::make_unique<CStartPageMsg>(0));
        Push(in_, MSG_START_IMAGE);
        // Without this part the second sheet stops right after the start of its image, with no
        // piece of it queued.
        if (c.image_ended) {
            in_.push(std::make_unique<CImgMsg>(qortest::TagImage(2)));
            Push(in_, MSG_END_IMAGE);
            Push(in_, MSG_START_INFO);
            in_.push(std::make_unique<CInfoMsg>(qortest::Read(S::TYPE_AREA_INFORMATION, S::ID_IMAGE_AREA)));
        }
        // The error arrives in place of the end of the information and of the page, so the stage
        // itself has to close the page.
        PushError(in_, &CSenseCmd::doublefeed);
        Push(in_, MSG_END_BATCH);
        IP()->proc();
        EXPECT_EQ(c.events, Collect(out_).events);
    }
}

// Much the same input as the "page" case above, but with error_recovery_ex left alone. Page 2 is
// dropped although its image was complete, and only the error goes downstream.
TEST_F(StagesTest, DoubleFeedWithoutRapidRecoveryEndsThePageAtOnce)
{
    Push(in_, MSG_START_BATCH);
    PushPage(in_, 0, 1);
    in_.push(std::make_unique<CStartPageMsg>(0));
    Push(in_, MSG_START_IMAGE);
    in_.push(std::make_unique<CImgMsg>(qortest::TagImage(2)));
    Push(in_, MSG_END_IMAGE);
    Push(in_, MSG_START_INFO);
    PushError(in_, &CSenseCmd::doublefeed);
    Push(in_, MSG_END_BATCH);
    IP()->proc();
    EXPECT_EQ((Strings{"start", "page 0:1", "/", "error 3/81/01", "end"}), Collect(out_).events);
}

TEST_F(StagesTest, InformationReachesThePipelineAndTheBackBitComesOut)
{
    Duplex(true);
    settings().scan_option_cmd(APPLICATION).skip_blank_page(true);
    Push(in_, MSG_START_BATCH);
    PushPage(in_, 0, 1);
    // A back page whose scanner sent no paper information.
    in_.push(std::make_unique<CStartPageMsg>(1));
    Push(in_, MSG_START_IMAGE);
    in_.push(std::make_unique<CImgMsg>(qortest::TagImage(2)));
    Push(in_, MSG_END_IMAGE);
    Push(in_, MSG_START_INFO);
    in_.push(std::make_unique<CInfoMsg>(qortest::Read(S::TYPE_AREA_INFORMATION, S::ID_IMAGE_AREA)));
    // An information message may carry no record. The stage has to pass over it and still deliver
    // page "1:2".
    in_.push(std::make_unique<CInfoMsg>(nullptr));
    Push(in_, MSG_END_INFO);
    Push(in_, MSG_END_PAGE);
    Push(in_, MSG_END_BATCH);
    IP()->proc();

    // Each page's side is set before the pipeline is prepared for it.
    EXPECT_EQ((Strings{"init1 null", "side 0", "init1", "paper 0 4", "margin 0", "edges", "filter 1", "side 1", "init1",
                       "paper 1 0", "filter 2"}),
              script_.calls);
    Emitted e = Collect(out_);
    EXPECT_EQ((Strings{"start", "page 0:1", "/", "page 1:2", "/", "end"}), e.events);
    ASSERT_EQ(2u, e.infos.size());
    for (long side : {0, 1}) {
        CStreamCmd* info = e.Info(side, S::TYPE_INFORMATION, S::ID_IMAGE_INFORMATION);
        ASSERT_NE(nullptr, info);
        // The side in the outgoing image information is 0 for the front and 1 for the back,
        // matching the order of the pages.
        EXPECT_EQ(side, info->image_is());
        // The pipeline's READs follow the scanner's.
        EXPECT_NE(nullptr, e.Info(side, S::TYPE_AREA_INFORMATION, S::ID_FOUR_POINTS_AFTER));
        EXPECT_NE(nullptr, e.Info(side, S::TYPE_PATCH_CODE, 0));
        EXPECT_NE(nullptr, e.Info(side, S::TYPE_INFORMATION, S::ID_MICR_DATA));
    }
    // What the scanner didn't send is not made up: the back page leaves without paper information.
    EXPECT_EQ(nullptr, e.Info(1, S::TYPE_AREA_INFORMATION, S::ID_PAPER_INFORMATION));
}

// The dimensions of a JPEG stream, or {-1, -1}.
std::pair<long, long> JpegSize(const Qor::LLiPm::CImg& img)
{
    const Qor::tagIMAGEINFO* info = img;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jmp_buf jb;
    createDecompErrorMgr(&cinfo, &err, &jb);
    if (initJpegDecompress(&cinfo, info->lpImage, info->tImageSize, 0) != 0)
        return {-1, -1};
    // Copied out before the decoder is destroyed. No scanline is read, as the dimensions are known
    // once decompression has been set up.
    std::pair<long, long> size(cinfo.output_width, cinfo.output_height);
    // Destroying is allowed with scanlines still unread, where jpeg_finish_decompress would raise
    // an error.
    jpeg_destroy_decompress(&cinfo);
    return size;
}

// A page becomes JPEG only if the application asks for it and the samples have 8 bits. A 1-bit
// page passes through as pixels even with compression type 0x80, and so does a gray page when none
// was asked for.
TEST_F(StagesTest, CompressionEncodesWhatJpegHoldsAndCountsPages)
{
    struct Case {
        const char* name;
        long compression;
        long bps, spp;
        bool jpeg;
    } cases[] = {
        {"gray", 0x80, 8, 1, true},
        {"colour", 0x80, 8, 3, true},
        {"1 bit", 0x80, 1, 1, false},
        {"gray, not asked", 0, 8, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings().window_cmd_front(APPLICATION).compression_type(c.compression);
        settings().window_cmd_front(APPLICATION).compression_argument(80);
        // The record has to see this case's compression type, and its count of buffered pages has
        // to start again for the 2 expected below.
        ctrl_.reset();
        Push(in_, MSG_START_BATCH);
        for (int tag : {0x40, 0x41}) {
            // A page start, one whole image and a page end are enough for this stage; it needs no
            // marks around the image and no information.
            in_.push(std::make_unique<CStartPageMsg>(0));
            in_.push(std::make_unique<CImgMsg>(qortest::TagImage(tag, c.bps, c.spp)));
            Push(in_, MSG_END_PAGE);
        }
        Push(in_, MSG_END_BATCH);
        CCmpSequence(driver_.get(), &Ctrl(), in_, out_).proc();

        Emitted e = Collect(out_);
        ASSERT_EQ(2u, e.images.size());
        for (const auto& img : e.images) {
            const Qor::tagIMAGEINFO* info = *img;
            if (c.jpeg) {
                EXPECT_EQ(Qor::IMG_ORDER_JPEG, info->ulRGBOrder);
                EXPECT_EQ(std::make_pair(qortest::kTagWidth, qortest::kTagHeight), JpegSize(*img));
            } else {
                EXPECT_EQ(Qor::IMG_ORDER_PIXEL, info->ulRGBOrder);
                EXPECT_EQ(c.bps, info->lBps);
            }
        }
        long buffered = -1, error = -1, done = -1;
        Ctrl().get_image_status(buffered, error);
        Ctrl().get_imageinfo_status(done);
        // Both pages count as buffered because nobody takes them from the queue. The information
        // status is 1 after two pages, so it doesn't count them.
        EXPECT_EQ(2, buffered);
        EXPECT_EQ(0, error);
        EXPECT_EQ(1, done);
    }
}

TEST_F(StagesTest, ErrorPassingCompressionSetsTheErrorIndicator)
{
    Push(in_, MSG_START_BATCH);
    // Starting from -1 makes an output that is never written fail the checks for 0.
    long error = -1, buffered = -1, done = -1;
    Ctrl().get_image_status(buffered, error);
    Ctrl().get_imageinfo_status(done);
    EXPECT_EQ(0, error);
    EXPECT_EQ(0, done);
    PushError(in_, &CSenseCmd::jam);
    Push(in_, MSG_END_BATCH);
    CCmpSequence(driver_.get(), &Ctrl(), in_, out_).proc();
    Ctrl().get_image_status(buffered, error);
    // The indicator is set as the error passes through the stage, before any caller has taken it
    // from the queue.
    EXPECT_EQ(5, error);
    EXPECT_EQ((Strings{"start", "error 3/80/00", "end"}), Collect(out_).events);
}

TEST_F(StagesTest, InputRunningDryEndsEveryStage)
{
    struct Case {
        const char* name;
        // A function rather than a finished stage, so that each stage is built only when its case
        // runs.
        std::function<std::unique_ptr<IMidSequence>(StagesTest&)> make;
    } cases[] = {
        {"decompression",
         [](StagesTest& t) {
             return std::make_unique<CDecmpSequence>(t.driver(), &t.Ctrl(), t.in_, t.out_,
                                                     new qortest::FakeLLiPmCtrl(t.script_));
         }},
        {"image processing", [](StagesTest& t) { return t.IP(); }},
        {"compression",
         [](StagesTest& t) { return std::make_unique<CCmpSequence>(t.driver(), &t.Ctrl(), t.in_, t.out_); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A queue never bounded runs dry without an end of the batch: the
        // stage ends the batch downstream itself.
        Push(in_, MSG_START_BATCH);
        // The stage lives only for this statement and is gone before its output is checked.
        c.make(*this)->proc();
        EXPECT_EQ((Strings{"start", "end"}), Collect(out_).events);
    }
}

TEST_F(StagesTest, DecompressionGathersPiecesAndSetsTheSide)
{
    struct Case {
        bool duplex;
        long side_in;
        // A one-sided job puts every page on side 0, even if the page start says side 1; a
        // two-sided job keeps the side it was given.
        long side_out;
    } cases[] = {{false, 1, 0}, {true, 0, 0}, {true, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "duplex " << c.duplex << " side " << c.side_in);
        Duplex(c.duplex);
        ctrl_.reset();
        // The script collects calls over all cases, so without this the second case would also see
        // those of the first.
        script_.calls.clear();
        Push(in_, MSG_START_BATCH);
        in_.push(std::make_unique<CStartPageMsg>(c.side_in));
        Push(in_, MSG_START_IMAGE);
        for (int tag : {7, 8, 9})
            in_.push(std::make_unique<CImgMsg>(qortest::TagImage(tag)));
        Push(in_, MSG_END_IMAGE);
        Push(in_, MSG_END_PAGE);
        Push(in_, MSG_END_BATCH);
        CDecmpSequence(driver_.get(), &Ctrl(), in_, out_, new qortest::FakeLLiPmCtrl(script_)).proc();
        // The first piece opens the image, the others are added to it, and the end of the image
        // completes it. The finished page carries tag 7, as its data begins with that of the first
        // piece.
        EXPECT_EQ((Strings{"init_decmp", "first 7", "middle 8", "middle 9", "last 7"}), script_.calls);
        EXPECT_EQ((Strings{"start", "page " + std::to_string(c.side_out) + ":7", "/", "end"}), Collect(out_).events);
    }
}

TEST_F(StagesTest, DecompressionFailureEndsTheBatch)
{
    script_.fail_tag = 8;
    script_.out_of_memory = true; // stays an out-of-memory error
    Push(in_, MSG_START_BATCH);
    // Both sheets hold the failing piece 8, yet one error comes out: after the first failure the
    // second sheet and the out-of-paper error are read and dropped.
    for (int sheet = 0; sheet < 2; ++sheet) {
        in_.push(std::make_unique<CStartPageMsg>(0));
        Push(in_, MSG_START_IMAGE);
        for (int tag : {7, 8})
            in_.push(std::make_unique<CImgMsg>(qortest::TagImage(tag)));
        Push(in_, MSG_END_IMAGE);
    }
    PushError(in_, &CSenseCmd::nopaper);
    Push(in_, MSG_END_BATCH);
    CDecmpSequence(driver_.get(), &Ctrl(), in_, out_, new qortest::FakeLLiPmCtrl(script_)).proc();
    EXPECT_EQ((Strings{"start", "error 5/55/00", "end"}), Collect(out_).events);
    EXPECT_EQ(0, in_.size());
    // Running out of memory counts against the job as a whole, unlike an image that can't be
    // decoded, which the next test shows to cost just its page.
    EXPECT_TRUE(Ctrl().is_internal_error());
}

// A sheet whose image the decompression stage cannot decode, or whose image
// the scan stage ended with the page's error after a first piece: that page
// ends in its error, its rest is dropped, and the next sheet's image is
// decoded afresh.
TEST_F(StagesTest, AnImageThatCannotBeDecodedFailsItsPageOnly)
{
    struct Case {
        const char* name;
        bool scan_stage_error; // the scan stage ends the page after piece 7
        const char* error;
    } cases[] = {
        {"the second piece cannot be decoded", false, "page error B/4B/00"},
        {"the link failed the image's second READ", true, "page error B/08/00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new script also clears the calls and settings of the case before.
        script_ = qortest::HookScript();
        script_.fail_tag = 8;
        Push(in_, MSG_START_BATCH);
        in_.push(std::make_unique<CStartPageMsg>(0));
        Push(in_, MSG_START_IMAGE);
        in_.push(std::make_unique<CImgMsg>(qortest::TagImage(7)));
        // Here piece 8 is never queued, so the scripted decoding failure can't occur and the
        // page's error comes from the scan stage alone.
        if (c.scan_stage_error) {
            qortest::PushScannerInfo(in_);
            CSenseCmd sense;
            sense.link_fault();
            in_.push(std::make_unique<CPageErrorMsg>(sense));
        } else {
            in_.push(std::make_unique<CImgMsg>(qortest::TagImage(8)));
            Push(in_, MSG_END_IMAGE);
            qortest::PushScannerInfo(in_);
            Push(in_, MSG_END_PAGE);
        }
        in_.push(std::make_unique<CStartPageMsg>(0));
        Push(in_, MSG_START_IMAGE);
        // If piece 7 of the failed sheet were still held, this page would come out as "page 0:7";
        // "page 0:5" proves that gathering began anew.
        for (int tag : {5, 6})
            in_.push(std::make_unique<CImgMsg>(qortest::TagImage(tag)));
        Push(in_, MSG_END_IMAGE);
        qortest::PushScannerInfo(in_);
        Push(in_, MSG_END_PAGE);
        PushError(in_, &CSenseCmd::nopaper);
        Push(in_, MSG_END_BATCH);
        CDecmpSequence(driver_.get(), &Ctrl(), in_, out_, new qortest::FakeLLiPmCtrl(script_)).proc();
        EXPECT_EQ((Strings{"start", c.error, "page 0:5", "/", "error 5/3A/00", "end"}), Collect(out_).events);
        EXPECT_EQ(0, in_.size());
        // The record is shared by both cases, so neither failure may leave a mark on it.
        EXPECT_FALSE(Ctrl().is_internal_error());
        EXPECT_FALSE(Ctrl().is_stopbatch());
    }
}

} // namespace

} // namespace stages_test
