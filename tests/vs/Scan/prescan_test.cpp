// The prescan job through the driver core against the scanner emulator
// (everything on the test's thread): the first run scans, a replay scans
// nothing and runs the image-processing hook again with the settings of the
// moment, only front pages are shown, and a flatbed-only unit's batch after
// a prescan hands the prescanned page over without threads.  Also the
// model's white-scan job.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Raster.h"
#include "vs/Command/ScanCmd.h"
#include "vs/Command/Window.h"
#include "vs/Driver/Settings.h"
#include "vs/Image/Img.h"
#include "vs/Scan/IPage.h"
#include "vs/Sequence/HookFactory.h"
#include "vs/Tamor_LLiPm/WhiteScan.h"
#include "vs/support/DriverFixture.h"
#include "vs/support/ScanSetup.h"
#include "vs/support/SenseText.h"
#include "vs/support/WrappedLLiPmCtrl.h"
#include "support/ReferenceRoads.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace prescan_test {

using qortest::ScanSetup;
using Strings = std::vector<std::string>;

namespace {

const auto APPLICATION = CSettings::DIRECTION_APPLICATION;
const auto FRONT = CSettings::SIDE_FRONT;

// The model's hook, recording each run of its generic chain with the
// application's brightness at that moment.
Strings* g_record = nullptr;

class RecordingCtrl : public qortest::WrappedLLiPmCtrl {
public:
    explicit RecordingCtrl(CQorDriver* driver) : WrappedLLiPmCtrl(driver), driver_(driver) {}
    bool NormalFilter(void* out, void* in) override
    {
        g_record->push_back("normal " + std::to_string(driver_->settings()->brightness_from_application(FRONT)));
        return WrappedLLiPmCtrl::NormalFilter(out, in);
    }

private:
    CQorDriver* driver_;
};

ILLiPmCtrl* NewRecordingCtrl(CQorDriver* driver) { return qortest::NewWrapped<RecordingCtrl>(driver); }

class PrescanTest : public qortest::DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        g_record = &record_;
        SetLLiPmCtrlFactoryForTest(&NewRecordingCtrl);
    }
    void TearDown() override
    {
        driver_.reset();
        SetLLiPmCtrlFactoryForTest(nullptr);
        g_record = nullptr;
        DriverTest::TearDown();
    }

    // A prescan is one sheet: the application's scan-ahead is off.
    void Prepare(int sheets, ScanSetup setup, const std::vector<std::string>& extra = {})
    {
        scanemu::ScenarioBuilder b;
        std::vector<std::string> args = {"--sheets", std::to_string(sheets)};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string err;
        ASSERT_TRUE(b.ApplyArgs(args, &err)) << err;
        ASSERT_EQ(0, Probe(b.Build()));
        setup_ = setup;
        qortest::Configure(*driver_, setup);
    }
    int Prescan()
    {
        CScanCmd scan;
        scan.Duplex(setup_.duplex);
        return driver_->Prescan(scan);
    }
    // The next page: "<side> <width>x<height>", "none" (0 without a page),
    // or "error K/AA/QQ".
    std::string Page(IPage** out = nullptr)
    {
        IPage* page = nullptr;
        const int r = driver_->get_image(&page);
        if (out != nullptr)
            *out = page;
        if (r != 0) {
            CSenseCmd sense;
            driver_->get_error(sense);
            return "error " + qortest::SenseText(sense);
        }
        if (page == nullptr)
            return "none";
        return std::to_string(driver_->current_side()) + " " + std::to_string(page->width()) + "x" +
               std::to_string(page->height());
    }
    // Whether a gray page equals the reference road of a prescan replay of a
    // delivery at the front's brightness (the settings here ask for no edge
    // emphasis: the tone curve alone).
    testing::AssertionResult Shows(IPage* page, std::size_t delivery, int brightness = 128)
    {
        auto sides = scanner_->core.Deliveries();
        if (page == nullptr || delivery >= sides.size())
            return testing::AssertionFailure() << "no page or no delivery";
        const qortest::RefPage ref = qortest::RefReplayOfStream(*sides[delivery]->stream, false, brightness, false);
        if (ref.width != page->width() || ref.height != page->height())
            return testing::AssertionFailure() << "page " << page->width() << "x" << page->height() << ", reference "
                                               << ref.width << "x" << ref.height;
        long wrong = 0;
        for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x)
                wrong += page->img()[y * page->sync() + x] != ref.pixels[std::size_t(y) * ref.width + x];
        if (wrong == 0)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << wrong << " pixels differ from the reference";
    }

    ScanSetup setup_;
    Strings record_;
};

ScanSetup OneSheet(bool duplex = false)
{
    ScanSetup s;
    s.scanahead = false;
    s.duplex = duplex;
    return s;
}

TEST_F(PrescanTest, ReplayScansNothingAndUsesTheNewSettings)
{
    Prepare(2, OneSheet());
    ASSERT_EQ(0, Prescan());
    IPage* page = nullptr;
    EXPECT_EQ("0 100x150", Page(&page));
    EXPECT_TRUE(Shows(page, 0)) << "the page is the sheet's front";
    driver_->release_image();
    EXPECT_EQ((Strings{"normal 128"}), record_);

    driver_->settings()->window_cmd_front(APPLICATION).brightness(200);
    Forget();
    ASSERT_EQ(0, Prescan());
    EXPECT_EQ((Strings{}), Sent()) << "a replay sends nothing to the scanner";
    EXPECT_EQ((Strings{"normal 128", "normal 200"}), record_);
    EXPECT_EQ("0 100x150", Page(&page));
    EXPECT_TRUE(Shows(page, 0, 200)) << "the replay takes the new brightness";
    EXPECT_EQ(1u, scanner_->core.Deliveries().size());
}

TEST_F(PrescanTest, ScannerDeliversThePrescanWithoutGamma)
{
    Prepare(1, OneSheet());
    ASSERT_EQ(0, Prescan());
    for (int side : {0, 1}) {
        std::vector<uint8_t> page6 = scanner_->core.ScanParameter(6, side);
        ASSERT_GT(page6.size(), 12u);
        EXPECT_EQ(9, page6[11]) << "gamma mode, side " << side;
        EXPECT_EQ(9, page6[12]) << "colour gamma mode, side " << side;
    }
}

TEST_F(PrescanTest, DuplexPrescanShowsOnlyTheFront)
{
    Prepare(1, OneSheet(true), {"--duplex"});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "replay");
        ASSERT_EQ(0, Prescan());
        Strings pages;
        for (int i = 0; i < 4; ++i) {
            pages.push_back(Page());
            driver_->release_image();
        }
        EXPECT_EQ((Strings{"0 100x150", "none", "error 5/3A/00", "error 5/3A/00"}), pages);
    }
    EXPECT_EQ(2u, scanner_->core.Deliveries().size()) << "the sheet was scanned once, both sides";
}

TEST_F(PrescanTest, PaperQueryAfterThePrescanKeepsTheJob)
{
    Prepare(1, OneSheet());
    ASSERT_EQ(0, Prescan());
    EXPECT_EQ("0 100x150", Page());
    driver_->release_image();
    EXPECT_EQ("error 5/3A/00", Page());
    // The feed and its sense go to the scanner past the command procedures,
    // which would end the job that is asking.
    Forget();
    bool paper = true;
    EXPECT_EQ(5, driver_->has_paper(paper));
    EXPECT_FALSE(paper);
    EXPECT_EQ((Strings{"OBJECT POSITION 1", "SENSE"}), Sent());
    ASSERT_TRUE(driver_->prescan());
    ASSERT_EQ(0, Prescan());
    EXPECT_EQ("0 100x150", Page());
}

TEST_F(PrescanTest, FlatbedBatchAfterPrescanHandsThePageOverWithoutThreads)
{
    Prepare(0, OneSheet(), {"--config", "flatbed"});
    // The document lies on the glass.
    std::vector<unsigned char> page2(16, 0);
    page2[6] = 0x10;
    ASSERT_EQ(0, qortest::SetParam(*driver_, 2, page2));
    ASSERT_EQ(0, Prescan());
    IPage* prescanned = nullptr;
    EXPECT_EQ("0 100x150", Page(&prescanned));
    driver_->release_image();

    Forget();
    ASSERT_EQ(0, qortest::StartScan(*driver_, false));
    for (const std::string& c : Sent())
        EXPECT_TRUE(c.rfind("READ 00", 0) != 0 && c != "SCAN") << "no scan thread ran: " << c;
    IPage* page = nullptr;
    EXPECT_EQ("0 100x150", Page(&page));
    EXPECT_TRUE(Shows(page, 0));
    driver_->release_image();
    EXPECT_EQ("error 5/3A/00", Page());
    EXPECT_EQ(1u, scanner_->core.Deliveries().size());
}

TEST_F(PrescanTest, WhiteScanHasNoPage)
{
    Prepare(1, OneSheet());
    ASSERT_EQ(0, driver_->white_scan());
    EXPECT_EQ("error 5/2C/00", Page());
    driver_->release_image();
}

TEST_F(PrescanTest, WhiteImageRecordOfTheWindow)
{
    struct Case {
        bool duplex;
        long width_px;
    } cases[] = {{false, 300}, {true, 600}};
    Prepare(1, OneSheet());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duplex ? "duplex" : "simplex");
        driver_->settings()->scan_cmd(CSettings::DIRECTION_SCANNER).Duplex(c.duplex);
        CWindow window;
        window.xdpi(300);
        window.ydpi(200);
        window.width(1200); // one inch at the emulator's unit of 1/1200 inch
        window.length(2400);
        window.image_composition(5);
        window.bpp(24);
        Qor::LLiPm::CImg img;
        ASSERT_EQ(0, make_data_for_whiteimage(driver_.get(), img, window));
        const Qor::tagIMAGEINFO* r = img;
        EXPECT_EQ(c.width_px, r->lWidth);
        EXPECT_EQ(400, r->lHeight);
        EXPECT_EQ(8, r->lBps);
        EXPECT_EQ(3, r->lSpp);
        EXPECT_EQ(Qor::IMG_ORDER_PIXEL, r->ulRGBOrder);
        EXPECT_EQ(c.width_px * 3 * 400, static_cast<long>(r->tImageSize));
    }
}

} // namespace

} // namespace prescan_test
