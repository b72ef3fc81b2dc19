// Scan control of the virtual scanner with scan-job doubles: scan and
// prescan starts and their failures, pages handed out and released, the end
// of a batch, abort with and without the sheet eject, stop and scanning.
#include <gtest/gtest.h>

#include <algorithm>

#include "VSFixture.h"
#include "vs/Command/SenseCmd.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace vs_scan_test {

using Strings = std::vector<std::string>;

namespace {

class VSScanTest : public qortest::VSJobsTest {
protected:
    void SetUp() override
    {
        VSJobsTest::SetUp();
        ASSERT_EQ(VS2_OK, Create());
    }
    // The held error as the caller's REQUEST SENSE reports it.
    CSenseCmd HeldSense()
    {
        CSenseCmd sense;
        EXPECT_EQ(0, driver().CommandRead(sense));
        return sense;
    }
};

} // namespace

TEST_F(VSScanTest, PagesOfABatchThenNoPage)
{
    jobs_.pages = {std::vector<unsigned char>(10, 0x11), std::vector<unsigned char>(4, 0x22)};
    ASSERT_EQ(VS2_OK, vs().scan());
    EXPECT_TRUE(Journal("batch start"));
    EXPECT_EQ(1, vs().scanning());

    for (long size : {10L, 4L}) {
        IVSImage* page = nullptr;
        ASSERT_EQ(VS2_OK, vs().image(&page));
        ASSERT_NE(nullptr, page);
        EXPECT_EQ(size, page->size());
        EXPECT_EQ(size, page->width());
        EXPECT_EQ(1, page->height());
        EXPECT_EQ(size, page->sync());
        EXPECT_EQ(8, page->bps());
        EXPECT_EQ(1, page->spp());
        EXPECT_EQ(300, page->xdpi());
        EXPECT_EQ(300, page->ydpi());
        EXPECT_EQ(0, page->cmp());
        EXPECT_EQ(75, page->quality());
        EXPECT_EQ(size == 10 ? 0x11 : 0x22, page->image()[0]);
        EXPECT_EQ(0, page->set(1, 2));
        EXPECT_EQ(0, page->get(1));
        EXPECT_EQ(0, page->Release());
    }
    EXPECT_EQ(2, std::count(jobs_.journal.begin(), jobs_.journal.end(), "batch release"));

    // The end of the batch: the no-paper sense, and nothing handed out.
    IVSImage* none = reinterpret_cast<IVSImage*>(0x1);
    EXPECT_EQ(VS2_NOPAGE, vs().image(&none));
    EXPECT_EQ(reinterpret_cast<IVSImage*>(0x1), none);
    // The sense stays held for the caller.
    CSenseCmd sense = HeldSense();
    EXPECT_EQ(5, sense.sense_key());
    EXPECT_EQ(0x3A, sense.additional_sense_code());
    EXPECT_EQ(VS2_INITERROR, vs().image(nullptr));
}

TEST_F(VSScanTest, FailedStartReportsTheHeldSense)
{
    // No batch job can be made: out of memory.
    tagDRIVER_FACTORIES_FOR_TEST f{};
    f.batch = [](CQorDriver*, IScan* prescan) -> IScan* {
        delete prescan;
        return nullptr;
    };
    SetDriverFactoriesForTest(&f);
    EXPECT_EQ(VS2_NOMEM, vs().scan());
    CSenseCmd sense = HeldSense();
    EXPECT_EQ(5, sense.sense_key());
    EXPECT_EQ(0x55, sense.additional_sense_code());
    EXPECT_NE(std::string::npos, Log().find("m_driver->CommandWrite(scan command) error"));
}

TEST_F(VSScanTest, RefusedSettingsFailBeforeTheWindows)
{
    struct Case {
        const char* name;
        long id, value;
        long expected;
    } cases[] = {
        {"negative x position", VS_XPOS, -1, VS2_HARDERROR},
        {"no resolution", VS_DPI, 0, VS2_HARDERROR},
        {"negative resolution", VS_DPI, -300, VS2_HARDERROR},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(VS2_OK, Create());
        vs().set(c.id, c.value);
        Forget();
        EXPECT_EQ(c.expected, vs().scan()) << c.name;
        Strings sent = Sent();
        EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "SET WINDOW")) << c.name;
        EXPECT_EQ(1, std::count(sent.begin(), sent.end(), "SET PARAM 02/0")) << c.name;
        EXPECT_FALSE(Journal("batch start")) << c.name;
    }
    // A scanner whose vendor page after the probe's two has no basic resolution.
    scanemu::Scenario s;
    s.replies = {qortest::VendorPageReply(scanemu::ReplyKind::Short, 3, 0, 4)};
    ASSERT_EQ(VS2_OK, Create(s));
    Forget();
    EXPECT_EQ(VS2_DEVICE_NOT_FOUND, vs().scan());
    Strings sent = Sent();
    EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "SET WINDOW"));
}

TEST_F(VSScanTest, PrescanThenScanTakesItOver)
{
    vs().set(VS_FOLIO, 1);
    ASSERT_EQ(VS2_OK, vs().prescan());
    EXPECT_TRUE(Journal("prescan start"));
    EXPECT_FALSE(Journal("batch start"));
    // The prescan SCAN stays with the library.
    Strings sent = Sent();
    EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "SCAN"));
    ASSERT_EQ(VS2_OK, vs().scan());
    EXPECT_TRUE(Journal("batch made after prescan"));
    std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("[VS]////////PRESCAN START(1)"));
    EXPECT_NE(std::string::npos, log.find("[VS]CVS::prescan() end"));
}

TEST_F(VSScanTest, AbortEjectsTheSheetWhenTheLastPageSaysSo)
{
    for (long status : {6L, 0L, 5L}) {
        ASSERT_EQ(VS2_OK, Create());
        jobs_.status = status;
        ASSERT_EQ(VS2_OK, vs().scan());
        Forget();
        jobs_.journal.clear();
        EXPECT_EQ(VS2_OK, vs().abort());
        EXPECT_TRUE(Journal("batch abort")) << status;
        Strings sent = Sent();
        if (status == 6) {
            EXPECT_EQ((Strings{"OBJECT POSITION 4"}), sent);
        } else {
            EXPECT_TRUE(sent.empty()) << status;
        }
        EXPECT_EQ(0, vs().scanning());
    }
}

TEST_F(VSScanTest, StopAndScanning)
{
    EXPECT_EQ(0, vs().scanning());
    EXPECT_EQ(VS2_OK, vs().stop());
    ASSERT_EQ(VS2_OK, vs().scan());
    jobs_.scanning = false;
    EXPECT_EQ(0, vs().scanning());
    jobs_.scanning = true;
    EXPECT_EQ(1, vs().scanning());
    EXPECT_EQ(VS2_OK, vs().stop());
    EXPECT_TRUE(Journal("batch stopbatch"));
}

} // namespace vs_scan_test
